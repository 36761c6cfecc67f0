/*
 * Builds the fixed-size, modal, teal fuses dialog entirely from the column tables: two heading
 * labels per column and one check box per fuseBox(i), stored in m_boxes at that same index.
 * Because m_boxes and FuseChecks share that order, checks() and setChecks() copy marks straight
 * across. The free functions move the marks to and from the global fuse bytes through
 * ChecksFromFuseBytes and FuseBytesFromChecks. A device layout changes only captions and enabled
 * states, never the marks.
 */
#include "fuses/UnitFormConfigBits.h"

#include "ui/WindowStyle.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>

namespace varnex::fuses
{

namespace
{

using ui::kAqua;
using ui::kTeal;

// The label belongs to parent through Qt's parent-child tree, so callers may drop the pointer.
// Every heading is 60 pixels wide and kHeadingHeight tall.
QLabel* headingLabel(QWidget* parent, const char* text, int x, int y)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    QFont font = ui::ArialFont(13);
    font.setItalic(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->setGeometry(x, y, 60, kHeadingHeight);
    return label;
}

} // namespace

TfrmConfigBits::TfrmConfigBits(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmConfigBits"));
    setWindowTitle(QStringLiteral(" Configuration Fuses Setting"));
    setModal(true);
    setFixedSize(kConfigBitsClientWidth, kConfigBitsClientHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kTeal);
    setPalette(pal);

    for (const FuseColumnSpec& col : kFuseColumns) {
        // mid(3) drops the "chk" of the prefix, so the boot-lock headings are named lblBLHead1 and
        // lblBLHead2.
        const QString stem = QString::fromLatin1(col.prefix).mid(3); // "BL", "EF", "HF", "LF"
        headingLabel(this, col.heading1, col.x, kHeadingTopY)
            ->setObjectName(QStringLiteral("lbl%1Head1").arg(stem));
        headingLabel(this, col.heading2, col.x, kHeadingBottomY)
            ->setObjectName(QStringLiteral("lbl%1Head2").arg(stem));
    }

    // Aqua for the boxes that can be changed; a box a layout fixes (SPIEN, an unused bit)
    // keeps the style's grey so it does not look clickable.
    QPalette boxPal = pal;
    // Only the Active and Inactive groups turn aqua. The Disabled group keeps the style's colours,
    // which is what greys out a box that a layout disables.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        boxPal.setColor(group, QPalette::WindowText, kAqua);
        boxPal.setColor(group, QPalette::ButtonText, kAqua);
    }
    for (int i = 0; i < kFuseBoxCount; ++i) {
        const FuseBox b = fuseBox(i);
        auto* chk = new QCheckBox(QString::fromLatin1(b.designCaption), this);
        chk->setObjectName(QString::fromLatin1(b.name.data()));
        chk->setGeometry(b.x, b.y, b.width, b.height);
        chk->setFont(ui::ArialFont(kBoxFontPixels));
        chk->setPalette(boxPal);
        chk->setFocusPolicy(Qt::ClickFocus); // no box is a tab stop
        m_boxes[i] = chk;
    }
}

QCheckBox* TfrmConfigBits::box(FuseColumn column, uint8_t bit) const
{
    // fuseBoxIndex(High, 5) is 4 + 8 + (7 - 5) = 14. BootLock bit 7 lies outside 5..2 and gives
    // -1, hence nullptr.
    const int index = fuseBoxIndex(column, bit);
    return index < 0 ? nullptr : m_boxes[index];
}

FuseChecks TfrmConfigBits::checks() const
{
    FuseChecks result{};
    for (int i = 0; i < kFuseBoxCount; ++i)
        result[i] = m_boxes[i]->isChecked();
    return result;
}

void TfrmConfigBits::setChecks(const FuseChecks& checks)
{
    for (int i = 0; i < kFuseBoxCount; ++i)
        m_boxes[i]->setChecked(checks[i]);
}

void TfrmConfigBits::applyLayout(const FuseLayout& layout)
{
    // Every box gets its enabled state and every fuse box its caption, so nothing of the
    // previous device's layout survives; check marks are left alone.
    for (int i = 0; i < kFuseBoxCount; ++i) {
        const FuseBoxLabel label = labelForBox(layout, i);
        m_boxes[i]->setEnabled(label.enabled);
        // Only boot-lock boxes get a nullptr caption, so the BLB captions set at construction
        // stay.
        if (label.caption != nullptr)
            m_boxes[i]->setText(QString::fromLatin1(label.caption));
    }
}

void TfrmConfigBits::showEvent(QShowEvent* event)
{
    // Centred on every showing, before QDialog's own show handling runs.
    ui::CentreOnScreen(*this);
    QDialog::showEvent(event);
}

void RefreshConfigBits(TfrmConfigBits& form)
{
    form.setChecks(ChecksFromFuseBytes());
}

void UpdateConfigFuseBytes(const TfrmConfigBits& form)
{
    FuseBytesFromChecks(form.checks());
}

void SetupConfigInfo(TfrmConfigBits& form, const devices::DeviceInfo& device)
{
    // A device without a layout leaves the previous device's captions and enabled states in place.
    if (device.fuseLayout)
        form.applyLayout(*device.fuseLayout);
}

void SetupConfigInfo4433(TfrmConfigBits& form)
{
    // These three helpers only pick fixed catalogue rows; SetupConfigInfo does the work.
    SetupConfigInfo(form, devices::kDevices[devices::kAt90S4433]);
}

void SetupConfigInfoMega8(TfrmConfigBits& form)
{
    SetupConfigInfo(form, devices::kDevices[devices::kAtMega8]);
}

void SetupConfigInfoTiny26(TfrmConfigBits& form)
{
    SetupConfigInfo(form, devices::kDevices[devices::kAtTiny26]);
}

} // namespace varnex::fuses
