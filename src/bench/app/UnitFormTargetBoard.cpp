/*
 * Builds the Target Board window over a BenchRig. Each control change pushes one setting into the
 * rig, and save() then writes the whole setup to m_setupPath and forces the chip view to redraw.
 * showSetup copies the rig's setup back into the controls with their change signals blocked, so
 * filling the controls does not fire the handlers. A 250 ms timer calls refresh, which redraws the
 * counters, stores the setup again when fired faults were dropped, and rebuilds the chip dump only
 * when the instruction count has changed. The trace button starts a recording, and when pressed
 * again it stops it and writes the VCD through WriteFileAtomically.
 */
#include "bench/app/UnitFormTargetBoard.h"

#include "app/Busy.h"
#include "bench/ChipFactory.h"
#include "buffer/AtomicFile.h"
#include "core/Errors.h"
#include "core/UserDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace varnex::bench
{

namespace
{
// Returns a dump of bytes under a title line, 16 bytes to a row, each row starting with its offset
// in four uppercase hex digits (offset 16 is shown as "0010").
QString hexBytes(const std::vector<uint8_t>& bytes, const QString& title)
{
    QString s = title + QLatin1Char('\n');
    for (std::size_t a = 0; a < bytes.size(); a += 16) {
        s += QStringLiteral("%1 ").arg(a, 4, 16, QLatin1Char('0')).toUpper();
        for (std::size_t i = a; i < std::min(bytes.size(), a + 16); ++i)
            s += QStringLiteral(" %1").arg(uint(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
        s += QLatin1Char('\n');
    }
    return s;
}

// Two uppercase hex digits, so 10 is shown as "0A".
QString byteText(uint8_t v)
{
    return QStringLiteral("%1").arg(uint(v), 2, 16, QLatin1Char('0')).toUpper();
}
} // namespace

TfrmTargetBoard::TfrmTargetBoard(BenchRig& rig, QString setupPath, QWidget* parent)
    : QWidget(parent), m_rig(rig), m_setupPath(std::move(setupPath))
{
    setObjectName(QStringLiteral("frmTargetBoard"));
    setWindowTitle(QStringLiteral(" Target Board"));
    // The board is the physical world: power, socket and faults change while the program's
    // own windows wait for an operation to end.
    app::TakeInputWhileBusy(this);
    auto* layout = new QVBoxLayout(this);

    auto* boardBox = new QGroupBox(QStringLiteral("Board"), this);
    auto* form = new QFormLayout(boardBox);
    cboChip = new QComboBox(boardBox);
    cboChip->setObjectName(QStringLiteral("cboChip"));
    // The item index equals the ChipModel value. The extra item at index kChipModelCount stands
    // for an empty socket, which cboChipChange and showSetup both rely on.
    for (int m = 0; m < kChipModelCount; ++m)
        cboChip->addItem(QString::fromLatin1(ChipModelName(static_cast<ChipModel>(m))));
    cboChip->addItem(QStringLiteral("(empty socket)"));
    form->addRow(QStringLiteral("&Chip in the socket:"), cboChip);
    chkPower = new QCheckBox(QStringLiteral("&Power on"), boardBox);
    chkPower->setObjectName(QStringLiteral("chkPower"));
    form->addRow(QString(), chkPower);
    cboCable = new QComboBox(boardBox);
    cboCable->setObjectName(QStringLiteral("cboCable"));
    // Item i is kCablePorts[i], and the item after the last port means unplugged.
    for (const uint16_t base : kCablePorts)
        cboCable->addItem(CableBaseText(base));
    cboCable->addItem(QStringLiteral("Unplugged"));
    cboCable->setToolTip(
        QStringLiteral("Where the cable is plugged. The program looks for it at start-up only."));
    form->addRow(QStringLiteral("C&able on port:"), cboCable);
    cboPacing = new QComboBox(boardBox);
    cboPacing->setObjectName(QStringLiteral("cboPacing"));
    // Index 0 means paced, both here and in cboPacingChange and showSetup.
    cboPacing->addItems({QStringLiteral("Real time"), QStringLiteral("As fast as possible")});
    form->addRow(QStringLiteral("Pac&ing:"), cboPacing);
    layout->addWidget(boardBox);

    auto* faultBox = new QGroupBox(QStringLiteral("Faults"), this);
    auto* faultLayout = new QVBoxLayout(faultBox);
    auto* faultRow = new QHBoxLayout;
    cboFault = new QComboBox(faultBox);
    cboFault->setObjectName(QStringLiteral("cboFault"));
    // The items follow the order of kFaultSpellings, so a combo index is also an index into that
    // table.
    for (const FaultSpelling& f : kFaultSpellings)
        cboFault->addItem(QString::fromLatin1(f.label));
    edtFaultArgs = new QLineEdit(faultBox);
    edtFaultArgs->setObjectName(QStringLiteral("edtFaultArgs"));
    edtFaultArgs->setMaximumWidth(90);
    // Access keys are one a control: C chip, P power, A cable, I pacing, Y apply, L clear,
    // R trace. A key two controls share only moves the focus between them.
    cmdApplyFault = new QPushButton(QStringLiteral("Appl&y"), faultBox);
    cmdApplyFault->setObjectName(QStringLiteral("cmdApplyFault"));
    faultRow->addWidget(cboFault, 1);
    faultRow->addWidget(edtFaultArgs);
    faultRow->addWidget(cmdApplyFault);
    faultLayout->addLayout(faultRow);
    lstFaults = new QListWidget(faultBox);
    lstFaults->setObjectName(QStringLiteral("lstFaults"));
    lstFaults->setMaximumHeight(70);
    faultLayout->addWidget(lstFaults);
    cmdClearFaults = new QPushButton(QStringLiteral("C&lear faults"), faultBox);
    cmdClearFaults->setObjectName(QStringLiteral("cmdClearFaults"));
    faultLayout->addWidget(cmdClearFaults);
    layout->addWidget(faultBox);

    txtChip = new QPlainTextEdit(this);
    txtChip->setObjectName(QStringLiteral("txtChip"));
    txtChip->setReadOnly(true);
    txtChip->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtChip->setMinimumSize(430, 200);
    layout->addWidget(txtChip, 1);

    auto* bottom = new QHBoxLayout;
    lblCounters = new QLabel(this);
    lblCounters->setObjectName(QStringLiteral("lblCounters"));
    // The counters grow by many digits in a long session; they take the width the window
    // has (two short lines fit it) and never widen the window past the screen's edge.
    lblCounters->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblCounters->setToolTip(
        QStringLiteral("Port time: the bench's clock, which moves only with port accesses "
                       "(1 us each; held to real time when paced)"));
    cmdTrace = new QPushButton(QStringLiteral("&Record trace"), this);
    cmdTrace->setObjectName(QStringLiteral("cmdTrace"));
    cmdTrace->setCheckable(true);
    cmdTrace->setToolTip(QStringLiteral("Record the cable lines; press again to save them as a VCD file"));
    bottom->addWidget(lblCounters, 1);
    bottom->addWidget(cmdTrace);
    layout->addLayout(bottom);

    // The controls show the loaded setup before any handler is connected.
    showSetup();
    connect(cboChip, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cboChipChange(); });
    // The handler is tied to clicked, not toggled, so setChecked in showSetup does not change the
    // power.
    connect(chkPower, &QCheckBox::clicked, this, [this] { chkPowerClick(); });
    connect(cboCable, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cboCableChange(); });
    connect(cboPacing, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cboPacingChange(); });
    connect(cboFault, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        // Arguments of one fault mean nothing to another; an empty field shows the new hint.
        edtFaultArgs->clear();
        edtFaultArgs->setPlaceholderText(QString::fromLatin1(kFaultSpellings[i].args));
        // A fault whose args text is empty takes no arguments, so the field is disabled.
        edtFaultArgs->setEnabled(*kFaultSpellings[i].args != 0);
    });
    // The combo already sits at 0 after its items are added. Moving to 1 and back makes the signal
    // fire for index 0, which sets the hint and enabled state for the first fault. This needs at
    // least two spellings.
    cboFault->setCurrentIndex(1);
    cboFault->setCurrentIndex(0);
    connect(cmdApplyFault, &QPushButton::clicked, this, [this] { cmdApplyFaultClick(); });
    connect(edtFaultArgs, &QLineEdit::returnPressed, this, [this] { cmdApplyFaultClick(); });
    connect(cmdClearFaults, &QPushButton::clicked, this, [this] { cmdClearFaultsClick(); });
    connect(cmdTrace, &QPushButton::clicked, this, [this] { cmdTraceClick(); });

    // Counters while the program is idle; during a command the window only repaints.
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_timer.start();
    // Shows the counters at once instead of after the first 250 ms tick.
    refresh();
}

TfrmTargetBoard::~TfrmTargetBoard()
{
    // A recording still running when the window goes away is stopped with an empty name.
    if (m_rig.tracing())
        m_rig.stopTrace(QString());
}

void TfrmTargetBoard::showSetup()
{
    const BoardSetup& s = m_rig.setup();
    const QSignalBlocker b1(cboChip), b2(cboCable), b3(cboPacing);
    // An empty socket (no chip value) selects the last item.
    cboChip->setCurrentIndex(s.chip ? static_cast<int>(*s.chip) : kChipModelCount);
    chkPower->setChecked(s.powered);
    const auto* port = std::find(std::begin(kCablePorts), std::end(kCablePorts), s.cableBase);
    // std::find returns the end for a base not in the list, such as kCableUnplugged. End minus
    // begin is the list's size, which is the index of the "Unplugged" item.
    cboCable->setCurrentIndex(static_cast<int>(port - std::begin(kCablePorts))); // last: unplugged
    cboPacing->setCurrentIndex(s.paced ? 0 : 1);
    lstFaults->clear();
    lstFaults->addItems(s.faults);
}

void TfrmTargetBoard::save()
{
    SaveBoardSetup(m_setupPath, m_rig.setup());
    // A count the chip is unlikely to show, so the next refresh rebuilds the chip view.
    m_shownInstructions = UINT32_MAX;
    refresh();
}

void TfrmTargetBoard::cboChipChange()
{
    const int i = cboChip->currentIndex();
    m_rig.setChip(i < kChipModelCount ? std::optional<ChipModel>(static_cast<ChipModel>(i)) : std::nullopt);
    save();
}

void TfrmTargetBoard::chkPowerClick()
{
    m_rig.setPowered(chkPower->isChecked());
    save();
}

void TfrmTargetBoard::cboCableChange()
{
    const int i = cboCable->currentIndex();
    // An index past the last port selects kCableUnplugged.
    m_rig.setCableBase(i < static_cast<int>(std::size(kCablePorts)) ? kCablePorts[i] : kCableUnplugged);
    save();
}

void TfrmTargetBoard::cboPacingChange()
{
    m_rig.setPaced(cboPacing->currentIndex() == 0);
    save();
}

void TfrmTargetBoard::cmdApplyFaultClick()
{
    const FaultSpelling& f = kFaultSpellings[cboFault->currentIndex()];
    QString spelling = QString::fromLatin1(f.name);
    // The spelling is the fault's name alone, or the name, a colon and the trimmed field text. For
    // example, a field holding " 5 " adds ":5".
    if (*f.args)
        spelling += QLatin1Char(':') + edtFaultArgs->text().trimmed();
    QString problem;
    // When the rig refuses the fault, its reason is shown in a warning box and nothing is saved.
    if (!m_rig.addFault(spelling, &problem)) {
        core::Dialogs().messageBox(QStringLiteral(" Target Board"), problem, core::BoxKind::Warning);
        return;
    }
    // The list is rebuilt from the rig, so it shows the fault as the rig recorded it.
    showSetup();
    save();
}

void TfrmTargetBoard::cmdClearFaultsClick()
{
    m_rig.clearFaults();
    showSetup();
    save();
}

void TfrmTargetBoard::cmdTraceClick()
{
    // The click has already toggled the check state, so a checked button means a recording is
    // starting.
    if (cmdTrace->isChecked()) {
        m_rig.startTrace();
        cmdTrace->setText(QStringLiteral("Stop && save trace"));
        return;
    }
    core::FileDialogSpec spec{
        QStringLiteral("Save Trace"),
        {QStringLiteral("Value Change Dump (*.vcd)"), QStringLiteral("All Files (*.*)")},
        QStringLiteral("vcd"),
        QString()};
    const auto name = core::Dialogs().saveFileName(spec);
    // The recording ends after the dialog whether or not a name was chosen. traceVcd is read only
    // after this stop.
    m_rig.stopTrace(QString());
    if (name && !name->isEmpty()) {
        // Through the program's own writer: an earlier trace of that name is replaced only by a
        // complete one.
        try {
            // Only core::FileError is caught and shown. Any other exception leaves this handler.
            buffer::WriteFileAtomically(*name, QByteArray::fromStdString(m_rig.traceVcd()));
        } catch (const core::FileError& e) {
            core::Dialogs().messageBox(QStringLiteral(" Target Board"),
                                       QStringLiteral("The trace could not be written: %1").arg(e.text()),
                                       core::BoxKind::Error);
        }
    }
    // The click has already unchecked the button, so only its text needs resetting.
    cmdTrace->setText(QStringLiteral("&Record trace"));
}

QString TfrmTargetBoard::chipView() const
{
    const ChipBase& chip = m_rig.board().chip();
    // The board's chip is shown even when it is out of the socket, and the title line then says
    // so.
    QString s = QStringLiteral("%1%2\n").arg(
        QString::fromLatin1(chip.name()),
        m_rig.board().chipInSocket() ? QString() : QStringLiteral(" (not in the socket)"));
    s += QStringLiteral("Signature   %1 %2 %3\n")
             .arg(byteText(chip.signature(0)), byteText(chip.signature(1)), byteText(chip.signature(2)));
    s += QStringLiteral("Calibration %1 %2 %3 %4\n")
             .arg(byteText(chip.calibration(0)), byteText(chip.calibration(1)), byteText(chip.calibration(2)),
                  byteText(chip.calibration(3)));
    s += QStringLiteral("Fuses       low %1  high %2\n")
             .arg(byteText(chip.fuseLow()), byteText(chip.fuseHigh()));
    s += QStringLiteral("Lock bits   %1\n\n").arg(byteText(chip.lockBits()));
    s += hexBytes(chip.programMemory(), QStringLiteral("Program memory"));
    // The EEPROM section is added only for chips that have an EEPROM.
    if (!chip.eeprom().empty())
        s += QLatin1Char('\n') + hexBytes(chip.eeprom(), QStringLiteral("EEPROM"));
    return s;
}

void TfrmTargetBoard::refresh()
{
    const ChipBase& chip = m_rig.board().chip();
    if (m_rig.dropFiredFaults()) {
        showSetup();
        // The file is written directly instead of through save(), which would reset
        // m_shownInstructions and call refresh again from inside refresh.
        SaveBoardSetup(m_setupPath, m_rig.setup());
    }
    // The bench's clock moves only with port accesses, so it stands still while the program is
    // idle: the label names it after what moves it.
    lblCounters->setText(QStringLiteral("Instructions %1 (lost %2)   Port time %3 s\nPort accesses %4%5")
                             .arg(chip.totalInstructions())
                             .arg(chip.lostCount())
                             .arg(static_cast<double>(m_rig.virtualNs()) / 1e9, 0, 'f', 3)
                             .arg(m_rig.portAccesses())
                             .arg(m_rig.traceTruncated() ? QStringLiteral("   trace full") : QString()));
    // The dump is rebuilt only after the chip has run instructions, because setPlainText resets
    // the scroll position. The scroll value is saved first and put back afterwards.
    if (chip.totalInstructions() != m_shownInstructions) {
        m_shownInstructions = chip.totalInstructions();
        const int scroll = txtChip->verticalScrollBar() ? txtChip->verticalScrollBar()->value() : 0;
        txtChip->setPlainText(chipView());
        txtChip->verticalScrollBar()->setValue(scroll);
    }
}

} // namespace varnex::bench
