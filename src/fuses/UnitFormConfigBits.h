#pragma once
// The configuration fuses dialog: 28 check boxes in four columns (boot lock, extended, high
// and low fuse byte), a box checked exactly when its bit is programmed (0). Created once at
// start-up and kept for the whole run; shown modally by the Config Bits command, which then
// calls UpdateConfigFuseBytes however the dialog was closed.

#include "devices/Catalogue.h"
#include "fuses/FuseLayouts.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;

namespace varnex::fuses
{

class TfrmConfigBits : public QDialog
{
    Q_OBJECT
  public:
    explicit TfrmConfigBits(QWidget* parent = nullptr);

    // Box `index` in the order of fuseBox(index); object names chkBL5 .. chkLF0.
    QCheckBox* box(int index) const { return m_boxes.at(index); }
    QCheckBox* box(FuseColumn column, uint8_t bit) const;

    FuseChecks checks() const;
    void setChecks(const FuseChecks& checks);

    // Captions and enabled states of all 28 boxes from one layout table.
    void applyLayout(const FuseLayout& layout);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::array<QCheckBox*, kFuseBoxCount> m_boxes{};
};

// Bytes to boxes: every box checked exactly when its bit is 0 (LockByte bits 2..5 only).
void RefreshConfigBits(TfrmConfigBits& form);
// Boxes to bytes, see FuseBytesFromChecks.
void UpdateConfigFuseBytes(const TfrmConfigBits& form);
// The layout of the device's catalogue row; a device without one leaves the boxes as they are.
void SetupConfigInfo(TfrmConfigBits& form, const devices::DeviceInfo& device);
// Device layouts: AT90S4433, ATmega8, ATtiny26.
void SetupConfigInfo4433(TfrmConfigBits& form);
void SetupConfigInfoMega8(TfrmConfigBits& form);
void SetupConfigInfoTiny26(TfrmConfigBits& form);

} // namespace varnex::fuses
