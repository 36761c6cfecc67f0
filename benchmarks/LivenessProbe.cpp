// Window liveness: the longest gap between paint events the main window processed during a
// full ATmega8 write on the bench at real-time pacing. Something asks for a repaint every 5 ms
// (as a desktop's expose events or a moving progress bar would); the gap shows how long the
// window went without painting. Prints "longest_paint_gap_ms", "paint_events", "write_s".
#include "app/Application.h"
#include "app/UnitFormMain.h"
#include "bench/BenchRig.h"
#include "core/Globals.h"
#include "core/ScriptedDialogs.h"
#include "link/PortBus.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace varnex;

namespace
{
class PaintClock : public QObject
{
  public:
    explicit PaintClock(QElapsedTimer& clock) : m_clock(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            times.push_back(m_clock.nsecsElapsed());
        return QObject::eventFilter(watched, event);
    }
    std::vector<qint64> times;

  private:
    QElapsedTimer& m_clock;
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app::VarnexApplication application(argc, argv);
    bench::BenchRig rig;
    bench::BoardSetup setup;
    setup.chip = bench::ChipModel::ATmega8;
    setup.paced = false; // start-up at full speed; the write runs at real time
    rig.apply(setup);
    core::ScriptedDialogs dialogs;
    link::InstallPortBus(&rig.bus());
    core::InstallDialogs(&dialogs);
    auto windows = app::CreateWindows();
    app::TfrmMain& main = *windows->frmMain;
    main.cboType->setCurrentIndex(9);
    main.show();
    QCoreApplication::processEvents();

    // Every page holds data, so every page is loaded and written.
    for (uint32_t i = 0; i < core::DeviceSize; ++i)
        core::DataBuffer[i] = static_cast<uint16_t>((i * 7 + 3) & 0xFF);

    QElapsedTimer clock;
    clock.start();
    PaintClock paints(clock);
    main.installEventFilter(&paints);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &main, [&main] { main.update(); });
    repaint.start(5);

    rig.setPaced(true);
    const qint64 start = clock.nsecsElapsed();
    main.cmdWrite->click();
    const qint64 end = clock.nsecsElapsed();
    repaint.stop();

    qint64 longest = 0;
    qint64 previous = start;
    int count = 0;
    for (qint64 t : paints.times) {
        if (t < start || t > end)
            continue;
        longest = std::max(longest, t - previous);
        previous = t;
        ++count;
    }
    longest = std::max(longest, end - previous);
    const QString result = dialogs.boxes.empty() ? QString() : dialogs.boxes.back().text;
    std::printf("longest_paint_gap_ms %.1f\npaint_events %d\nwrite_s %.2f\nresult %s\n", longest / 1e6, count,
                (end - start) / 1e9, qPrintable(QString(result).replace(u'\r', u'/')));
    windows.reset();
    link::InstallPortBus(nullptr);
    core::InstallDialogs(nullptr);
    return 0;
}
