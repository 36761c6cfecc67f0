#pragma once
// The application frame shared by the programs: the application object with the last net of
// the general error report, the six windows in their start-up order, and the run loop. The
// bus the link talks to is a parameter, so the same frame drives real hardware or the bench.

#include "app/UnitFormAbout.h"
#include "app/UnitFormMain.h"
#include "app/UnitFormSplash.h"
#include "buffer/UnitFormDispBuf.h"
#include "buffer/UnitFormFillBuffer.h"
#include "fuses/UnitFormConfigBits.h"

#include <QApplication>
#include <functional>
#include <memory>

namespace varnex::link
{
class PortBus;
}

namespace varnex::app
{

// A failure that escapes any event handler ends up in an error box here instead of ending the
// process.
class VarnexApplication : public QApplication
{
  public:
    VarnexApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The name the desktop knows the running program by (see Application.cpp).
void SetApplicationTitle();

// The six windows, created in this order at start-up and destroyed in reverse. Only the main
// window is shown by the run loop; the others start hidden.
struct AppWindows {
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmAbout> frmAbout;
    std::unique_ptr<TfrmSplash> frmSplash;
    std::unique_ptr<fuses::TfrmConfigBits> frmConfigBits;
    std::unique_ptr<buffer::TfrmDispBuf> frmDispBuf;
    std::unique_ptr<buffer::TfrmFillBuffer> frmFillBuffer;
};

// Creates the six windows (the main window's creation runs InitProgrammer and InitForm1, so
// the bus and the dialogs must be installed first) and joins them up.
std::unique_ptr<AppWindows> CreateWindows();

struct StartOptions {
    QString accessProblem;                   // when not empty: shown once in a plain box first
    std::function<void(AppWindows&)> extend; // more windows (the bench's target board)
};

// Takes the title, installs the bus and the desktop's dialogs, creates the windows, shows the
// main window and runs until it is closed. Needs a VarnexApplication.
int RunApplication(link::PortBus& bus, const StartOptions& options = {});

} // namespace varnex::app
