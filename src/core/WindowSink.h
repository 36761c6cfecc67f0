#pragma once
// What the device procedures tell the main window while they run. The main window
// implements it; tests install a recorder. Until something is installed calls go nowhere.

#include <QString>
#include <cstdint>

namespace varnex::core
{

class WindowSink
{
  public:
    virtual ~WindowSink() = default;
    virtual void UpdateProgressBar(uint16_t position) = 0; // position in buffer cells
    virtual void UpdateStatusBar(const QString& text) = 0;
    virtual void UpdateLbDisp() = 0;
    // The signature read's read-outs (edtSig, edtCalib).
    virtual void SetSignatureText(const QString& text) = 0;
    virtual void SetCalibrationText(const QString& text) = 0;
};

WindowSink& Window();
void InstallWindowSink(WindowSink* sink); // nullptr restores the silent default

} // namespace varnex::core
