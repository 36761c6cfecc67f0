#include "app/Application.h"

#include "app/ErrorReport.h"
#include "app/QtDialogs.h"
#include "core/UserDialogs.h"
#include "link/PortBus.h"

#include <csignal>

namespace varnex::app
{

VarnexApplication::VarnexApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Past a file-size limit (ulimit -f) a write raises SIGXFSZ, which would end the program
    // with an unsaved buffer; ignored, the write fails with "File too large" like a full
    // disk, the save reports it and the old file stays whole.
    std::signal(SIGXFSZ, SIG_IGN);
    SetApplicationTitle();
}

bool VarnexApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void SetApplicationTitle()
{
    // The desktop knows the running program by its application name (the window class on
    // X11). The program's own title, " Varnex", captions its boxes; it is not made the display
    // name, because the desktop would then append it to every window's title ("  Varnex —
    //  Varnex").
    QCoreApplication::setApplicationName(QStringLiteral("Varnex"));
}

std::unique_ptr<AppWindows> CreateWindows()
{
    auto windows = std::make_unique<AppWindows>();
    windows->frmMain = std::make_unique<TfrmMain>();
    windows->frmAbout = std::make_unique<TfrmAbout>();
    windows->frmSplash = std::make_unique<TfrmSplash>();
    windows->frmConfigBits = std::make_unique<fuses::TfrmConfigBits>();
    windows->frmDispBuf = std::make_unique<buffer::TfrmDispBuf>(*windows->frmMain);
    windows->frmFillBuffer = std::make_unique<buffer::TfrmFillBuffer>();
    windows->frmDispBuf->setFillBuffer(windows->frmFillBuffer.get());
    windows->frmMain->attachWindows(windows->frmAbout.get(), windows->frmSplash.get(),
                                    windows->frmConfigBits.get(), windows->frmDispBuf.get());
    return windows;
}

int RunApplication(link::PortBus& bus, const StartOptions& options)
{
    SetApplicationTitle();
    QtDialogs dialogs;
    core::InstallDialogs(&dialogs);
    link::InstallPortBus(&bus);
    if (!options.accessProblem.isEmpty())
        core::Dialogs().messageBox(kApplicationTitle, options.accessProblem, core::BoxKind::Plain);

    std::unique_ptr<AppWindows> windows = CreateWindows();
    if (options.extend)
        options.extend(*windows);
    // Closing the main window ends the program even while another window is still up (the
    // splash within its 5000 ms, a bench window): its FormClose has saved the settings and
    // given back the timer, so nothing could run on.
    QObject::connect(windows->frmMain.get(), &TfrmMain::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    windows->frmMain->show();
    const int result = QApplication::exec();

    windows.reset();
    link::InstallPortBus(nullptr);
    core::InstallDialogs(nullptr);
    return result;
}

} // namespace varnex::app
