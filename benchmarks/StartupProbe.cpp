// Start-up probe: the whole program on the simulated bench, from process launch to the first
// paint of the main window, then it quits and reports its peak memory.
//
//     varnex_startup_probe <launch time, ns since the epoch>
//
// prints "startup_ms <ms from launch to first paint>" and "peak_rss_kib <KiB>". Settings go
// to a temporary folder, so the probe leaves nothing beside the program.

#include "app/Application.h"
#include "app/UnitFormMain.h"
#include "bench/BenchBus.h"
#include "bench/TargetBoard.h"
#include "buffer/Settings.h"

#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class FirstPaint : public QObject
{
  public:
    explicit FirstPaint(int64_t launchNs) : m_launchNs(launchNs) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::printf("startup_ms %.1f\n", static_cast<double>(nowNs() - m_launchNs) / 1e6);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    int64_t m_launchNs;
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    const int64_t launchNs = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : nowNs();
    varnex::app::VarnexApplication application(argc, argv);
    QTemporaryDir settings;
    varnex::buffer::SetSettingsDirectory(settings.path());

    varnex::bench::BenchBus bus;
    varnex::bench::TargetBoard board(varnex::bench::ChipModel::ATmega8);
    bus.plug(board);

    FirstPaint probe(launchNs);
    varnex::app::StartOptions options;
    options.extend = [&probe](varnex::app::AppWindows& windows) {
        windows.frmMain->installEventFilter(&probe);
    };
    const int result = varnex::app::RunApplication(bus, options);
    bus.unplug();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    return result;
}
