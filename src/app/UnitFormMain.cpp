#include "app/UnitFormMain.h"

#include "app/Busy.h"
#include "app/ErrorReport.h"
#include "app/UnitFormAbout.h"
#include "app/UnitFormSplash.h"
#include "buffer/AtomicFile.h"
#include "buffer/Checksum.h"
#include "buffer/IntelHex.h"
#include "buffer/Settings.h"
#include "buffer/UnitFormDispBuf.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/UserDialogs.h"
#include "devices/Catalogue.h"
#include "devices/Dispatch.h"
#include "fuses/UnitFormConfigBits.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"
#include "ui/WindowStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>
#include <array>

namespace varnex::app
{

using namespace varnex::core;
using core::BoxKind;

namespace
{

const QString kOk = QStringLiteral("OK");

// The title text the status bar shows when the buffer matches no file.
const QString kNoFileStatus = QStringLiteral("  Varnex - 3v0");

constexpr int kClientWidth = 385;
constexpr int kClientHeight = 343;

const QColor kBlue(0x00, 0x00, 0xFF);

struct ButtonLayout {
    QPushButton* TfrmMain::*member;
    const char* name;
    int left, top, width, height;
    const char* caption;
    const char* hint;
};

const std::array<ButtonLayout, 11> kButtons{{
    {&TfrmMain::cmdRead, "cmdRead", 24, 24, 81, 25, "&Read", "Read uController"},
    {&TfrmMain::cmdWrite, "cmdWrite", 24, 64, 81, 25, "&Write", "Program uController"},
    {&TfrmMain::cmdOpenFile, "cmdOpenFile", 24, 104, 81, 25, "&Open File", "Open Hex File"},
    {&TfrmMain::cmdSaveFile, "cmdSaveFile", 24, 144, 81, 25, "S&ave File", "Save Buffer to Hex File"},
    {&TfrmMain::cmdDispBuffer, "cmdDispBuffer", 24, 184, 81, 25, "Disp &Buffer", "Display Buffer Contents"},
    {&TfrmMain::cmdVerify, "cmdVerify", 128, 24, 81, 25, "&Verify", "Compare uController with Buffer"},
    {&TfrmMain::cmdLockBits, "cmdLockBits", 128, 64, 81, 25, "Write &LBs", "Program Lock & Fuse Bits"},
    {&TfrmMain::cmdSignature, "cmdSignature", 128, 104, 81, 25, "&Signature", "Read ID & Fuse Data"},
    {&TfrmMain::cmdReloadFile, "cmdReloadFile", 128, 144, 81, 25, "Reloa&d File", "Reload Current Hex File"},
    {&TfrmMain::cmdAbout, "cmdAbout", 128, 184, 81, 25, "Abo&ut", "About Varnex"},
    {&TfrmMain::cmdConfigBits, "cmdConfigBits", 270, 200, 72, 25, "&Config Bits", "Set Configuration Bits"},
}};

QString withoutAccessKey(const char* caption)
{
    return QString::fromLatin1(caption).remove(u'&');
}

// The colour of live text only: a disabled control (Config Bits, a greyed third lock box)
// keeps the style's grey, so it does not look as if it would answer a click.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
        palette.setColor(group, QPalette::ButtonText, colour);
    }
    widget->setPalette(palette);
}

void describe(QWidget* widget, const QString& name, const QString& hint)
{
    widget->setAccessibleName(name);
    if (!hint.isEmpty()) {
        widget->setToolTip(hint);
        widget->setAccessibleDescription(hint);
    }
}

// The file name without its folder, upper case, as the status bar and the reload box show it.
QString shownFileName(const QString& path)
{
    return QFileInfo(path).fileName().toUpper();
}

FileDialogSpec hexFileDialog(const QString& title)
{
    return {title,
            {QStringLiteral("Hex File (*.hex)"), QStringLiteral("All Files (*.*)")},
            QStringLiteral("hex"),
            HexFileDir};
}

void box(const QString& text, const QString& caption, BoxKind kind)
{
    Dialogs().messageBox(caption, text, kind);
}

} // namespace

QString SignatureFieldStart()
{
    return QStringLiteral(" 00 00 00");
}

QString CalibrationFieldStart()
{
    return QStringLiteral("00 00 00 00");
}

QString HexFileStatusText(const QString& hexFilePath)
{
    if (hexFilePath.isEmpty())
        return kNoFileStatus;
    return QStringLiteral(" Hex File :  ") + shownFileName(hexFilePath);
}

// ---------------------------------------------------------------------------------------------
// Creation

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    createControls();
    connectControls();
    InstallWindowSink(this);
    // FormCreate
    InitProgrammer();
    InitForm1();
}

TfrmMain::~TfrmMain()
{
    if (&Window() == static_cast<WindowSink*>(this))
        InstallWindowSink(nullptr);
}

void TfrmMain::attachWindows(TfrmAbout* about, TfrmSplash* splash, fuses::TfrmConfigBits* configBits,
                             buffer::TfrmDispBuf* dispBuf)
{
    m_about = about;
    m_splash = splash;
    m_configBits = configBits;
    m_dispBuf = dispBuf;
}

void TfrmMain::createControls()
{
    setWindowTitle(kMainWindowTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(ui::ArialFont(12));
    setTextColour(this, Qt::black);

    for (const ButtonLayout& spec : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(spec.caption), this);
        button->setObjectName(QString::fromLatin1(spec.name));
        button->setGeometry(spec.left, spec.top, spec.width, spec.height);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        describe(button, withoutAccessKey(spec.caption), QString::fromLatin1(spec.hint));
        this->*spec.member = button;
    }
    cmdConfigBits->setEnabled(false);
    cmdConfigBits->setFocusPolicy(Qt::ClickFocus);

    cboType = new QComboBox(this);
    cboType->setObjectName(QStringLiteral("cboType"));
    cboType->setEditable(false);
    cboType->setGeometry(239, 25, 129, 23);
    for (const devices::DeviceInfo& device : devices::kDevices)
        cboType->addItem(QString::fromLatin1(device.listText));
    cboType->setFont(ui::ArialFont(12, true));
    {
        QPalette palette = cboType->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Button, Qt::white);
        palette.setColor(QPalette::Text, kBlue);
        palette.setColor(QPalette::ButtonText, kBlue);
        cboType->setPalette(palette);
    }
    cboType->setFocusPolicy(Qt::ClickFocus);
    describe(cboType, QStringLiteral("Device"), QStringLiteral("Select uController"));

    fraProgBits = new QGroupBox(QStringLiteral(" Lock Bits "), this);
    fraProgBits->setObjectName(QStringLiteral("fraProgBits"));
    fraProgBits->setGeometry(246, 66, 117, 117);
    fraProgBits->setFocusPolicy(Qt::NoFocus);
    describe(fraProgBits, QStringLiteral("Lock Bits"), QString());
    struct BoxLayout {
        QCheckBox* TfrmMain::*member;
        const char* name;
        int top;
        const char* caption;
    };
    const BoxLayout boxes[] = {{&TfrmMain::chkLB1, "chkLB1", 28, " Lock Bit-1"},
                               {&TfrmMain::chkLB2, "chkLB2", 57, " Lock Bit-2"},
                               {&TfrmMain::chkLB3, "chkLB3", 86, " Lock Bit-3"}};
    for (const BoxLayout& spec : boxes) {
        auto* check = new QCheckBox(QString::fromLatin1(spec.caption), fraProgBits);
        check->setObjectName(QString::fromLatin1(spec.name));
        check->setGeometry(16, spec.top, 81, 17);
        check->setFocusPolicy(Qt::ClickFocus);
        describe(check, QString::fromLatin1(spec.caption).trimmed(), QString());
        this->*spec.member = check;
    }

    struct ReadOutLayout {
        QLabel* TfrmMain::*label;
        QLineEdit* TfrmMain::*field;
        const char* labelName;
        const char* fieldName;
        int top;
        int labelWidth;
        const char* caption;
    };
    const ReadOutLayout readOuts[] = {
        {&TfrmMain::Label1, &TfrmMain::edtCSdata, "Label1", "edtCSdata", 227, 85, "Buffer CheckSum"},
        {&TfrmMain::Label2, &TfrmMain::edtSig, "Label2", "edtSig", 254, 82, "Device Signature"},
        {&TfrmMain::Label3, &TfrmMain::edtCalib, "Label3", "edtCalib", 281, 81, "Calibration Bytes"},
    };
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(12);
    courier.setStyleHint(QFont::TypeWriter);
    // The read-outs show upper case whatever they are given.
    courier.setCapitalization(QFont::AllUppercase);
    const QColor menuBackground = QApplication::palette("QMenu").color(QPalette::Window);
    for (const ReadOutLayout& spec : readOuts) {
        auto* label = new QLabel(QString::fromLatin1(spec.caption), this);
        label->setObjectName(QString::fromLatin1(spec.labelName));
        label->setFont(ui::ArialFont(11));
        // The widths are those the labels take in the original font; they size themselves to
        // their text, so a substitute font with slightly wider glyphs does not clip the last
        // letter. They never reach the field beside them (x 126).
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) + 1;
        label->setGeometry(25, spec.top + 1, std::clamp(textWidth, int(spec.labelWidth), 100), 14);
        setTextColour(label, ui::kNavy);
        this->*spec.label = label;

        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(spec.fieldName));
        field->setGeometry(126, spec.top, 85, 19);
        field->setReadOnly(true);
        // Not a tab stop; a click focuses it without selecting the text.
        field->setFocusPolicy(Qt::ClickFocus);
        field->setFont(courier);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, kBlue);
        palette.setColor(QPalette::Base, menuBackground);
        field->setPalette(palette);
        label->setBuddy(field);
        describe(field, QString::fromLatin1(spec.caption), QString());
        this->*spec.field = field;
    }
    describe(edtCSdata, edtCSdata->accessibleName(), QStringLiteral("24 Bit Checksum"));

    stsBar = new QStatusBar(this);
    stsBar->setObjectName(QStringLiteral("stsBar"));
    stsBar->setSizeGripEnabled(false);
    stsBar->setGeometry(0, kClientHeight - 25, kClientWidth, 25);
    stsBarText = new QLabel(stsBar);
    stsBarText->setObjectName(QStringLiteral("stsBarText"));
    stsBarText->setFont(ui::ArialFont(12));
    setTextColour(stsBarText, kBlue);
    stsBarText->setAccessibleName(QStringLiteral("Status"));
    stsBar->addWidget(stsBarText, 1);

    pgsBar = new QProgressBar(this);
    pgsBar->setObjectName(QStringLiteral("pgsBar"));
    pgsBar->setGeometry(192, 323, 190, 17);
    pgsBar->setTextVisible(false);
    pgsBar->setMinimum(0);
    pgsBar->setValue(0);
    pgsBar->setAccessibleName(QStringLiteral("Progress"));
    pgsBar->hide();
    pgsBar->raise();

    // Keyboard tab order; the device list, the boxes, Config Bits and the read-outs are no stops.
    QWidget* order[] = {cmdOpenFile,   cmdRead,     cmdWrite,    cmdVerify, cmdSignature,
                        cmdReloadFile, cmdLockBits, cmdSaveFile, cmdAbout,  cmdDispBuffer};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TfrmMain::connectControls()
{
    // Every handler runs under the general error report; a window left half way through a
    // command (progress bar shown, status text replaced) is put back first.
    auto guard = [this](void (TfrmMain::*handler)()) {
        return [this, handler] {
            RunGuarded([&] {
                try {
                    (this->*handler)();
                } catch (...) {
                    endProgress();
                    throw;
                }
            });
        };
    };
    connect(cmdRead, &QPushButton::clicked, this, guard(&TfrmMain::cmdReadClick));
    connect(cmdWrite, &QPushButton::clicked, this, guard(&TfrmMain::cmdWriteClick));
    connect(cmdVerify, &QPushButton::clicked, this, guard(&TfrmMain::cmdVerifyClick));
    connect(cmdSignature, &QPushButton::clicked, this, guard(&TfrmMain::cmdSignatureClick));
    connect(cmdLockBits, &QPushButton::clicked, this, guard(&TfrmMain::cmdLockBitsClick));
    connect(cmdDispBuffer, &QPushButton::clicked, this, guard(&TfrmMain::cmdDispBufferClick));
    connect(cmdReloadFile, &QPushButton::clicked, this, guard(&TfrmMain::cmdReloadFileClick));
    connect(cmdOpenFile, &QPushButton::clicked, this, guard(&TfrmMain::cmdOpenFileClick));
    connect(cmdSaveFile, &QPushButton::clicked, this, guard(&TfrmMain::cmdSaveFileClick));
    connect(cmdAbout, &QPushButton::clicked, this, guard(&TfrmMain::cmdAboutClick));
    connect(cmdConfigBits, &QPushButton::clicked, this, guard(&TfrmMain::cmdConfigBitsClick));
    // Only a change made by the user runs cboTypeChange: InitForm1 selects with signals blocked.
    connect(cboType, qOverload<int>(&QComboBox::currentIndexChanged), this, guard(&TfrmMain::cboTypeChange));
    // `clicked` comes from the user only, so UpdateLbDisp setting a tick writes nothing back.
    connect(chkLB1, &QCheckBox::clicked, this, guard(&TfrmMain::chkLB1Click));
    connect(chkLB2, &QCheckBox::clicked, this, guard(&TfrmMain::chkLB2Click));
    connect(chkLB3, &QCheckBox::clicked, this, guard(&TfrmMain::chkLB3Click));
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TfrmMain::InitProgrammer()
{
    DataBuffer.fill(kErasedCell);                               // buffer erased
    FuseLowByte = FuseHighByte = FuseExtByte = LockByte = 0xFF; // fuse bytes unprogrammed
    DeviceType = 0;                                             // first device in the list
    // A settings file (or the hex file it names) that fails to load is shown once; start-up
    // goes on with the values read so far, so the cable, the timer and the window are always
    // set up.
    RunGuarded([] { buffer::LoadSettings(); }); // device, lock bits, port, hex file
    // A device outside the list would leave no DeviceSize at all.
    if (!devices::SelectedDevice())
        DeviceType = 0;
    link::DetectCable();    // the cable's port
    link::TimerStart(0xB0); // the delay timer
    link::ReleaseTarget();  // cable lines released
}

void TfrmMain::InitForm1()
{
    UpdateHexFilename();                    // status bar: the file name
    devices::SetDeviceSize();               // the device's size
    UpdateLbDisp();                         // lock boxes and Config Bits
    GetFilePath();                          // folder of the hex file
    selectDeviceInList();                   // device list
    refreshChecksumField();                 // checksum field
    pgsBar->setMaximum(DeviceSize);         // progress bar range
    edtSig->setText(SignatureFieldStart()); // signature and calibration fields
    edtCalib->setText(CalibrationFieldStart());
    const QString calibrationHint = QStringLiteral("Osc calibration bytes\nat address 0 to 3");
    edtCalib->setToolTip(calibrationHint); // calibration field hint
    edtCalib->setAccessibleDescription(calibrationHint);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        ui::CentreOnScreen(*this, screen());
    }
    FormShow();
}

void TfrmMain::FormShow()
{
    // The splash shows once; after its first close it stays gone.
    if (m_splash)
        m_splash->show();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
    emit closed();
}

void TfrmMain::FormClose()
{
    // A settings file that cannot be written is reported, but must not keep the program from
    // ending or the timer from being given back.
    RunGuarded([] { buffer::SaveSettings(); });
    link::TimerStop();
}

// ---------------------------------------------------------------------------------------------
// Read-outs

void TfrmMain::selectDeviceInList()
{
    const QSignalBlocker blocker(cboType);
    cboType->setCurrentIndex(DeviceType);
}

void TfrmMain::refreshChecksumField()
{
    edtCSdata->setText(buffer::ChecksumText(buffer::ComputeBufferChecksum(), 2));
}

void TfrmMain::UpdateHexFilename()
{
    UpdateStatusBar(HexFileStatusText(HexFilePath));
}

void TfrmMain::GetFilePath()
{
    if (HexFilePath.isEmpty())
        return;
    HexFileDir = HexFilePath.left(HexFilePath.lastIndexOf(u'/') + 1);
}

void TfrmMain::UpdateProgressBar(uint16_t position)
{
    pgsBar->setValue(std::min<int>(position, pgsBar->maximum()));
    pgsBar->repaint();
}

void TfrmMain::UpdateStatusBar(const QString& text)
{
    stsBarText->setText(text);
    stsBarText->repaint();
}

void TfrmMain::SetSignatureText(const QString& text)
{
    edtSig->setText(text);
}

void TfrmMain::SetCalibrationText(const QString& text)
{
    edtCalib->setText(text);
}

QString TfrmMain::checksumFieldText() const
{
    return edtCSdata->text();
}

void TfrmMain::setChecksumFieldText(const QString& text)
{
    edtCSdata->setText(text);
}

void TfrmMain::UpdateLbDisp()
{
    chkLB1->setChecked(LockBitSelection & 0x01);
    chkLB2->setChecked(LockBitSelection & 0x02);
    chkLB1->setEnabled(true);
    chkLB2->setEnabled(true);
    const devices::DeviceInfo* device = devices::SelectedDevice();
    if (!device)
        return;
    chkLB3->setText(QString::fromLatin1(device->lb3Caption));
    chkLB3->setAccessibleName(QString::fromLatin1(device->lb3Caption).trimmed());
    chkLB3->setEnabled(device->lb3Enabled);
    if (device->lb3Enabled)
        chkLB3->setChecked(LockBitSelection & 0x04);
    cmdConfigBits->setEnabled(device->configBits);
}

void TfrmMain::cboTypeChange()
{
    DeviceType = static_cast<uint16_t>(std::max(cboType->currentIndex(), 0)); // the device picked
    devices::SetDeviceSize();                                                 // its size
    pgsBar->setMaximum(DeviceSize);                                           // progress bar range
    if (m_dispBuf)                                                            // buffer window's scroll range
        m_dispBuf->ScrollBar1->setMaximum(DeviceSize - 256);
    UpdateLbDisp();                         // lock boxes and Config Bits
    refreshChecksumField();                 // checksum of the new range
    edtSig->setText(SignatureFieldStart()); // signature and calibration fields
    edtCalib->setText(CalibrationFieldStart());
    FuseLowByte = FuseHighByte = FuseExtByte = LockByte = 0xFF; // fuse bytes unprogrammed
}

void TfrmMain::chkLBClick(QCheckBox* box, uint16_t bit)
{
    if (box->isChecked())
        LockBitSelection |= bit;
    else
        LockBitSelection &= static_cast<uint16_t>(~bit);
    UpdateLbDisp();
}

void TfrmMain::chkLB1Click()
{
    chkLBClick(chkLB1, 0x01);
}

void TfrmMain::chkLB2Click()
{
    chkLBClick(chkLB2, 0x02);
}

void TfrmMain::chkLB3Click()
{
    chkLBClick(chkLB3, 0x04);
}

// ---------------------------------------------------------------------------------------------
// The fuse dialog's conversions

void TfrmMain::RefreshConfigBits()
{
    if (m_configBits)
        fuses::RefreshConfigBits(*m_configBits);
}

void TfrmMain::UpdateConfigFuseBytes()
{
    if (m_configBits)
        fuses::UpdateConfigFuseBytes(*m_configBits);
}

void TfrmMain::SetupConfigInfo()
{
    const devices::DeviceInfo* device = devices::SelectedDevice();
    if (m_configBits && device)
        fuses::SetupConfigInfo(*m_configBits, *device);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmMain::showProgress(bool reset, const QString& text)
{
    if (reset)
        pgsBar->setValue(0);
    pgsBar->show();
    m_savedStatus = stsBarText->text();
    m_progressShown = true;
    UpdateStatusBar(text);
}

void TfrmMain::endProgress()
{
    if (!m_progressShown)
        return;
    m_progressShown = false;
    pgsBar->hide();
    UpdateStatusBar(m_savedStatus);
}

// The lock bits the selected device's lock procedure acts on: Lock Bit-1 and Lock Bit-2, and
// bit 2 only where the third box is live (Lock Bit-3 of the AT89S devices, FSTRT of the
// AT90S8535). A greyed tick kept from another device, or a bit no box shows (a settings file
// can hold any number), never reaches the chip, so it must not make a command report lock
// bits as programmed.
uint16_t TfrmMain::selectedLockBits() const
{
    const devices::DeviceInfo* device = devices::SelectedDevice();
    const bool thirdBoxLive = device && device->lb3Enabled;
    return LockBitSelection & (thirdBoxLive ? 0x07 : 0x03);
}

void TfrmMain::cmdReadClick()
{
    BusyScope busy;                                       // windows take no input
    showProgress(true, QStringLiteral(" Reading . . .")); // bar shown, status text
    devices::ReadDevice();                                // chip into the buffer
    endProgress();                                        // bar hidden, status back
    busy.end();                                           // windows take input again
    GetFilePath();                                        // the buffer matches no file now
    HexFilePath.clear();
    UpdateHexFilename();
    refreshChecksumField();       // checksum field
    if (!StatusMessage.isEmpty()) // result box
        box(StatusMessage, QStringLiteral("  Read"), BoxKind::Information);
    else
        box(QStringLiteral("Data Reading Complete"), QStringLiteral("  Read"), BoxKind::Information);
}

void TfrmMain::cmdWriteClick()
{
    BusyScope busy;                                           // windows take no input
    showProgress(true, QStringLiteral(" Programming . . .")); // bar shown, status text
    UpdateConfigFuseBytes();                                  // fuse bytes from the dialog's boxes
    devices::WriteDevice();                                   // erase, program, verify, lock and fuse bits
    endProgress();                                            // bar hidden, status back
    busy.end();                                               // windows take input again
    const QString caption = QStringLiteral("  Write");        // result box
    if (StatusMessage != kOk)
        box(StatusMessage, caption, BoxKind::Error);
    else if (cmdConfigBits->isEnabled())
        box(QStringLiteral("Programming/Verify OK\rLock & Fuse Bits Programmed"), caption,
            BoxKind::Information);
    else if (selectedLockBits() != 0)
        box(QStringLiteral("Programming/Verify OK\rLock Bits Programmed"), caption, BoxKind::Information);
    else
        box(QStringLiteral("Programming/Verify OK"), caption, BoxKind::Information);
}

void TfrmMain::cmdVerifyClick()
{
    BusyScope busy;                                          // windows take no input
    showProgress(false, QStringLiteral(" Verifying . . .")); // bar shown, status text
    devices::VerifyDevice();                                 // chip against the buffer
    endProgress();                                           // bar hidden, status back
    busy.end();                                              // windows take input again
    box(StatusMessage == kOk ? QStringLiteral("Verify OK") : StatusMessage, QStringLiteral("  Verify"),
        BoxKind::Information); // result box
}

void TfrmMain::cmdSignatureClick()
{
    devices::ReadSignature(); // signature, lock, fuse and calibration bytes
    UpdateLbDisp();           // lock boxes follow the chip
    box(StatusMessage, QStringLiteral("  Signature"), BoxKind::Information); // result box
}

void TfrmMain::cmdLockBitsClick()
{
    const QString caption = QStringLiteral("  Lock Bits");
    if (selectedLockBits() == 0 && !cmdConfigBits->isEnabled()) { // nothing to program
        box(QStringLiteral("No Lock Bit is Selected"), caption, BoxKind::Information);
        return;
    }
    BusyScope busy;           // windows take no input
    UpdateConfigFuseBytes();  // fuse bytes from the dialog's boxes
    devices::WriteLockBits(); // lock and fuse bits
    busy.end();               // windows take input again
    if (StatusMessage != kOk) // result box
        box(StatusMessage, caption, BoxKind::Information);
    else if (cmdConfigBits->isEnabled())
        box(QStringLiteral("Lock & Fuse Bits are Programmed"), caption, BoxKind::Information);
    else
        box(QStringLiteral("Lock Bits are Programmed"), caption, BoxKind::Information);
}

void TfrmMain::cmdDispBufferClick()
{
    if (!m_dispBuf)
        return;
    m_dispBuf->UpdateGridDisp(
        static_cast<uint16_t>(m_dispBuf->ScrollBar1->value())); // grid at the scroll position
    m_dispBuf->exec();                                          // the buffer window, modal
}

// LoadHexFile, with a field that does not convert ending the load like the loader's own
// failures: the caller then erases the device range, so no half-loaded buffer stays under a
// stale checksum and a file name it no longer matches.
void TfrmMain::loadHexFileOrFail()
{
    try {
        buffer::LoadHexFile();
    } catch (const ConversionError& e) {
        StatusMessage = e.text();
    }
}

void TfrmMain::loadFailed(const QString& caption)
{
    buffer::EraseDeviceRange();
    GetFilePath();
    HexFilePath.clear();
    UpdateHexFilename();
    refreshChecksumField();
    box(StatusMessage, caption, BoxKind::Warning);
}

void TfrmMain::cmdReloadFileClick()
{
    if (HexFilePath.isEmpty()) // no file to reload
        return;
    loadHexFileOrFail();        // the file into the buffer
    if (StatusMessage == kOk) { // loaded: checksum and box
        refreshChecksumField();
        box(shownFileName(HexFilePath) + QStringLiteral("  reload OK"), QStringLiteral("  Reload File"),
            BoxKind::Plain);
        return;
    }
    loadFailed(QStringLiteral("  Reload File")); // failed: range erased, file dropped
}

void TfrmMain::cmdOpenFileClick()
{
    const std::optional<QString> chosen =
        Dialogs().openFileName(hexFileDialog(QStringLiteral("Open Hex File")));
    if (!chosen || chosen->isEmpty()) // no file picked
        return;
    const QString previous = HexFilePath;
    HexFilePath = *chosen; // the file picked
    try {
        loadHexFileOrFail(); // the file into the buffer
    } catch (const FileError&) {
        // Nothing was read: the buffer still matches the file it matched before.
        HexFilePath = previous;
        throw;
    }
    GetFilePath();              // its folder
    if (StatusMessage == kOk) { // loaded: status bar and checksum
        UpdateHexFilename();
        refreshChecksumField();
        return;
    }
    loadFailed(QStringLiteral("  Open File")); // failed: range erased, file dropped
}

void TfrmMain::cmdSaveFileClick()
{
    const std::optional<QString> chosen =
        Dialogs().saveFileName(hexFileDialog(QStringLiteral("Save Hex File")));
    if (!chosen || chosen->isEmpty()) // no name given
        return;
    QString name = *chosen; // the name, with .hex added
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".hex");
    // Decided on the name itself, not on what it leads to: a dangling link is a file to
    // overwrite. A target the writer refuses (another user's link, a pipe) asks nothing and
    // takes the failure path below with the refusal's text.
    const buffer::SaveTarget target = buffer::InspectSaveTarget(name);
    if (target.refusal.isEmpty() && target.exists && // over-write question
        Dialogs().messageBox(QStringLiteral("  Save File"), QStringLiteral("Over-write exiting file"),
                             BoxKind::Warning, BoxButtons::YesNo, BoxAnswer::No) != BoxAnswer::Yes)
        return; // declined: HexFilePath and the status bar still name the buffer's file
    HexFilePath = name;
    try {
        buffer::SaveHexFile(); // the buffer to the file
    } catch (const FileError& e) {
        // The old file is left whole; the save takes the failure path with the platform's text.
        StatusMessage = e.text();
    }
    GetFilePath();              // its folder
    if (StatusMessage == kOk) { // saved: status bar
        UpdateHexFilename();
        return;
    }
    HexFilePath.clear(); // failed: no file, error box
    UpdateHexFilename();
    box(StatusMessage, QStringLiteral("  Save File"), BoxKind::Error);
}

void TfrmMain::cmdAboutClick()
{
    if (m_about)
        m_about->exec();
}

void TfrmMain::cmdConfigBitsClick()
{
    if (!m_configBits)
        return;
    RefreshConfigBits();     // boxes from the fuse bytes
    SetupConfigInfo();       // the device's captions and greyed boxes
    m_configBits->exec();    // the user ticks
    UpdateConfigFuseBytes(); // fuse bytes from the boxes, however the dialog was closed
}

} // namespace varnex::app
