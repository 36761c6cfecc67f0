#include "buffer/UnitFormDispBuf.h"

#include "buffer/BufferHost.h"
#include "buffer/Checksum.h"
#include "buffer/UnitFormFillBuffer.h"
#include "core/Globals.h"
#include "core/HexText.h"
#include "core/UserDialogs.h"
#include "ui/WindowStyle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <vector>

namespace varnex::buffer
{

using namespace varnex::core;

namespace
{

constexpr int kGridLines = 17; // one header line and 16 data lines, each way
constexpr int kCellPixels = 18;
constexpr int kAddressColumnPixels = 36; // column 0: a blank and four address digits
constexpr int kRowCells = 16;            // one grid row, one small scroll step
constexpr int kPageCells = 256;          // one grid page, one large scroll step
constexpr uint16_t kRowStartMask = 0x7FF0;

QFont fontPixels(const char* family, int pixels)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    return font;
}

QTableWidgetItem* fixedItem()
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(QGuiApplication::palette().button());
    return item;
}

// The checksum field as the main window shows it, leading blanks stripped, read as hex.
bool fieldSum(const QString& text, uint32_t& sum)
{
    bool ok = false;
    const QString digits = text.trimmed();
    sum = digits.toUInt(&ok, 16);
    return ok && !digits.isEmpty();
}

} // namespace

TfrmDispBuf::TfrmDispBuf(BufferHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_host(host)
{
    setObjectName(QStringLiteral("frmDispBuf"));
    setWindowTitle(QStringLiteral(" Buffer Hex Display"));
    setModal(true);
    setFixedSize(385, 384);

    strGrid = new QTableWidget(kGridLines, kGridLines, this);
    strGrid->setObjectName(QStringLiteral("strGrid"));
    strGrid->setGeometry(10, 11, 364, 327);
    strGrid->setFont(fontPixels("Tahoma", 11));
    QPalette gridPal = strGrid->palette();
    gridPal.setColor(QPalette::Text, ui::kNavy);
    strGrid->setPalette(gridPal);
    // The grid draws its own header row and column; the view's headers would also hold
    // every column at their minimum section width, wider than an 18-pixel cell.
    strGrid->horizontalHeader()->setMinimumSectionSize(1);
    strGrid->verticalHeader()->setMinimumSectionSize(1);
    strGrid->horizontalHeader()->hide();
    strGrid->verticalHeader()->hide();
    strGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An 18-pixel cell is narrower than two digits plus the view's text margins, so the view
    // would show an ellipsis instead of the byte. The cell clips, not the text margin: two
    // centred digits (about 14 pixels) and a blank plus four digits in the 36-pixel column fit.
    strGrid->setTextElideMode(Qt::ElideNone);
    strGrid->setWordWrap(false);
    strGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strGrid->setSelectionMode(QAbstractItemView::NoSelection);
    strGrid->setFocusPolicy(Qt::NoFocus);
    for (int r = 0; r < kGridLines; ++r)
        strGrid->setRowHeight(r, kCellPixels);
    for (int c = 0; c < kGridLines; ++c)
        strGrid->setColumnWidth(c, kCellPixels);
    for (int r = 0; r < kGridLines; ++r) {
        for (int c = 0; c < kGridLines; ++c) {
            QTableWidgetItem* item = (r == 0 || c == 0) ? fixedItem() : new QTableWidgetItem;
            if (r > 0 && c > 0)
                item->setFlags(Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignCenter);
            strGrid->setItem(r, c, item);
        }
    }

    ScrollBar1 = new QScrollBar(Qt::Vertical, this);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->setGeometry(354, 13, 18, 323);
    ScrollBar1->setSingleStep(kRowCells);
    ScrollBar1->setPageStep(kPageCells);
    ScrollBar1->setMinimum(0);

    struct ButtonSpec {
        QPushButton** button;
        const char* name;
        const char* caption;
        int left;
    };
    const ButtonSpec kButtons[] = {
        {&cmdClrBuffer, "cmdClrBuffer", "Clear &Buffer", 32},
        {&cmdFillBuffer, "cmdFillBuffer", "&Fill Buffer", 153},
        {&cmdClose, "cmdClose", "&Close", 270},
    };
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(spec.caption), this);
        button->setObjectName(QString::fromLatin1(spec.name));
        button->setGeometry(spec.left, 350, 75, 23);
        button->setFont(ui::ArialFont(11));
        button->setAutoDefault(false);
        *spec.button = button;
    }

    // The grid has no scroll bar of its own; the wheel over it would otherwise do nothing.
    strGrid->viewport()->installEventFilter(this);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TfrmDispBuf::ScrollBar1Scroll);
    connect(cmdClrBuffer, &QPushButton::clicked, this, &TfrmDispBuf::cmdClrBufferClick);
    connect(cmdFillBuffer, &QPushButton::clicked, this, &TfrmDispBuf::cmdFillBufferClick);
    connect(cmdClose, &QPushButton::clicked, this, &TfrmDispBuf::cmdCloseClick);

    // FormCreate
    InitDataGrid();
    ScrollBar1->setMaximum(DeviceSize > kPageCells ? DeviceSize - kPageCells : 0);
}

void TfrmDispBuf::setFillBuffer(TfrmFillBuffer* fill)
{
    m_fill = fill;
}

TfrmFillBuffer* TfrmDispBuf::fillBuffer()
{
    if (m_fill == nullptr)
        m_fill = new TfrmFillBuffer(this);
    return m_fill;
}

void TfrmDispBuf::InitDataGrid()
{
    strGrid->setColumnWidth(0, kAddressColumnPixels);
    strGrid->item(0, 0)->setText(QString());
    for (int c = 1; c < kGridLines; ++c)
        strGrid->item(0, c)->setText(core::HexText(c - 1, 2));
}

void TfrmDispBuf::UpdateGridDisp(uint16_t start)
{
    const uint32_t first = start & kRowStartMask;
    for (int r = 1; r < kGridLines; ++r) {
        const uint32_t rowAddress = first + kRowCells * (r - 1);
        strGrid->item(r, 0)->setText(QStringLiteral(" ") + core::HexText(rowAddress, 4));
        for (int c = 1; c < kGridLines; ++c) {
            const uint32_t cell = rowAddress + (c - 1);
            // 0x7FF0 + 255 stays below the 0x8800 cells of the buffer.
            strGrid->item(r, c)->setText(core::HexText(DataBuffer[cell] & 0xFF, 2));
        }
    }
}

void TfrmDispBuf::ScrollBar1Scroll()
{
    UpdateGridDisp(uint16_t(ScrollBar1->value()));
}

void TfrmDispBuf::cmdClrBufferClick()
{
    const QString caption = QStringLiteral("  Clear Buffer");
    if (Dialogs().messageBox(caption, QStringLiteral("Clear Data Buffer"), BoxKind::Question,
                             BoxButtons::YesNo, BoxAnswer::No) != BoxAnswer::Yes)
        return;
    for (uint32_t cell = 0; cell < DeviceSize && cell < kBufferCells; ++cell)
        DataBuffer[cell] = kErasedCell;
    m_host.GetFilePath();
    HexFilePath.clear();
    m_host.setChecksumFieldText(ChecksumText(ComputeBufferChecksum(), 1));
    UpdateGridDisp(uint16_t(ScrollBar1->value()));
    m_host.UpdateHexFilename();
    Dialogs().messageBox(caption, QStringLiteral("Data Buffer Cleared"), BoxKind::Information);
}

void TfrmDispBuf::cmdFillBufferClick()
{
    TfrmFillBuffer* fill = fillBuffer();
    FillDone = false;
    fill->preset(QStringLiteral("0000"), core::HexText(DeviceSize > 0 ? DeviceSize - 1u : 0u, 4),
                 QStringLiteral("FF"));

    // A fill can change cells without changing the sum (0x01 over 0x00 here, 0x00 over 0x01
    // there), so what is compared is the cells themselves, not only the checksum.
    const std::vector<uint16_t> before(DataBuffer.begin(), DataBuffer.begin() + DeviceSize);
    fill->exec();
    UpdateGridDisp(uint16_t(ScrollBar1->value()));
    if (!FillDone)
        return;

    const bool cellsChanged = !std::equal(before.begin(), before.end(), DataBuffer.begin());
    const uint32_t sum = ComputeBufferChecksum();
    uint32_t shown = 0;
    const bool sumChanged = !fieldSum(m_host.checksumFieldText(), shown) || shown != sum;
    if (cellsChanged || sumChanged) {
        m_host.GetFilePath();
        HexFilePath.clear();
        m_host.setChecksumFieldText(ChecksumText(sum, 1));
        m_host.UpdateHexFilename();
    }
    Dialogs().messageBox(QStringLiteral("  Fill Buffer"), QStringLiteral("Data Buffer Filled"),
                         BoxKind::Plain);
}

void TfrmDispBuf::cmdCloseClick()
{
    hide();
}

bool TfrmDispBuf::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == strGrid->viewport() && event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(ScrollBar1, event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmDispBuf::showEvent(QShowEvent* event)
{
    ui::CentreOnScreen(*this);
    QDialog::showEvent(event);
}

} // namespace varnex::buffer
