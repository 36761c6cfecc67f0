/*
 * Routes window updates to the installed sink or, when none is installed, to a static SilentSink
 * whose methods do nothing.
 */
#include "core/WindowSink.h"

namespace varnex::core
{

namespace
{
class SilentSink final : public WindowSink
{
  public:
    void UpdateProgressBar(uint16_t) override {}
    void UpdateStatusBar(const QString&) override {}
    void UpdateLbDisp() override {}
    void SetSignatureText(const QString&) override {}
    void SetCalibrationText(const QString&) override {}
};

SilentSink silent;
WindowSink* installed = nullptr;
} // namespace

WindowSink& Window()
{
    return installed ? *installed : silent;
}

void InstallWindowSink(WindowSink* sink)
{
    installed = sink;
}

} // namespace varnex::core
