// While a device operation runs the window repaints but takes no input; a failure that escapes
// a command or any event handler is shown in an error box and the program goes on.

#include "AppFixture.h"

#include "app/Busy.h"
#include "app/ErrorReport.h"
#include "bench/TargetBoard.h"
#include "core/Errors.h"
#include "core/Liveness.h"
#include "core/UserDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

using namespace varnex;
using namespace varnex::core;

namespace
{

class PaintCounter : public QWidget
{
  public:
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

void postClick(QWidget* target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

class ResponsivenessTest : public apptest::AppFixture
{
};

TEST_F(ResponsivenessTest, KeepAliveRepaintsButDropsInput)
{
    PaintCounter canvas;
    canvas.resize(100, 40);
    QPushButton button("Press");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    canvas.show();
    button.show();
    QCoreApplication::processEvents();
    // Without an operation running, a posted click is a click: the probe itself works.
    postClick(&button);
    QCoreApplication::processEvents();
    ASSERT_EQ(clicks, 1);

    {
        app::BusyScope busy;
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        canvas.paints = 0;
        canvas.update();
        postClick(&button);
        // The link calls KeepAlive from its busy waits; at least 100 ms of them here, and on
        // until the repaint has come through (a loaded machine may hold the thread back for
        // longer than that), up to 10 s.
        QElapsedTimer elapsed;
        elapsed.start();
        while ((elapsed.elapsed() < 100 || canvas.paints == 0) && elapsed.elapsed() < 10000)
            KeepAlive();
        EXPECT_GT(canvas.paints, 0);
        EXPECT_EQ(clicks, 1);
        busy.end();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The click that arrived meanwhile is gone, not replayed.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    postClick(&button);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 2);
}

TEST_F(ResponsivenessTest, BlockedEventsAreInputOnly)
{
    struct Row {
        QEvent::Type type;
        bool blocked;
    } rows[] = {{QEvent::MouseButtonPress, true}, {QEvent::MouseButtonRelease, true},
                {QEvent::KeyPress, true},         {QEvent::Wheel, true},
                {QEvent::Paint, false},           {QEvent::UpdateRequest, false},
                {QEvent::Timer, false},           {QEvent::Close, false}};
    for (const Row& row : rows) {
        std::unique_ptr<QEvent> event;
        switch (row.type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            event = std::make_unique<QMouseEvent>(row.type, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                                                  Qt::LeftButton, Qt::NoModifier);
            break;
        case QEvent::KeyPress:
            event = std::make_unique<QKeyEvent>(row.type, Qt::Key_R, Qt::AltModifier);
            break;
        case QEvent::Wheel:
            event = std::make_unique<QWheelEvent>(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120),
                                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            break;
        default:
            // A close the program asks for itself (the splash's timer) is not the user's.
            event = std::make_unique<QEvent>(row.type);
            break;
        }
        EXPECT_EQ(app::InputBlocker::isBlocked(event.get()), row.blocked) << row.type;
    }
}

TEST_F(ResponsivenessTest, LongReadKeepsProcessingEventsAndIgnoresClicks)
{
    bench::TargetBoard board(bench::ChipModel::AT89S53);
    bus->plug(board);
    start();
    pickDevice(2);
    main().show();
    QCoreApplication::processEvents();
    dialogs.boxes.clear();

    // Queued before the click: runs when the window next processes events. If that happens
    // only after the read, the status text is back to the file state by then.
    QString statusWhileQueuedRan;
    QMetaObject::invokeMethod(
        &main(), [&] { statusWhileQueuedRan = statusText(); }, Qt::QueuedConnection);
    postClick(control<QPushButton>("cmdWrite"));
    click("cmdRead");
    EXPECT_EQ(statusWhileQueuedRan, " Reading . . .");
    QCoreApplication::processEvents();
    // Only the read's box: the click on Write during the read started nothing.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "  Read");
    main().hide();
    windows.reset();
    bus->unplug();
}

// An object whose event handler fails as a command can.
class Failing : public QObject
{
  public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw CommandError("File access denied");
        if (e->type() == QEvent::User + 1)
            throw std::runtime_error("out of range");
        return QObject::event(e);
    }
};

TEST_F(ResponsivenessTest, FailureInAnyEventHandlerIsShownAndTheProgramGoesOn)
{
    Failing failing;
    QEvent first(QEvent::User);
    QCoreApplication::sendEvent(&failing, &first);
    QEvent second(static_cast<QEvent::Type>(QEvent::User + 1));
    QCoreApplication::sendEvent(&failing, &second);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].caption, " Varnex");
    EXPECT_EQ(dialogs.boxes[0].text, "File access denied");
    EXPECT_EQ(dialogs.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.boxes[1].text, "out of range");
}

TEST_F(ResponsivenessTest, FileFailureEndsTheCommandInAnErrorBox)
{
    start();
    writeFile("Prog.hex", ":0400100001020304E2\r\n:00000001FF\r\n");
    dialogs.fileNames.push_back(path("Prog.hex"));
    click("cmdOpenFile");
    dialogs.boxes.clear();
    QFile::remove(path("Prog.hex"));
    DataBuffer[0x10] = 0x77;
    click("cmdReloadFile");
    const ShownBox shown = onlyBox();
    EXPECT_EQ(shown.caption, " Varnex");
    EXPECT_EQ(shown.kind, BoxKind::Error);
    EXPECT_FALSE(shown.text.isEmpty());
    // The command ended at the failure: nothing after the load ran.
    EXPECT_EQ(DataBuffer[0x10], 0x77);
    EXPECT_EQ(HexFilePath, path("Prog.hex"));
    EXPECT_EQ(statusText(), " Hex File :  PROG.HEX");
    // And the window works on.
    click("cmdLockBits");
    EXPECT_EQ(onlyBox().text, "No Lock Bit is Selected");
}

TEST_F(ResponsivenessTest, ClosingSavesSettingsEvenWhenTheyCannotBeWritten)
{
    start();
    pickDevice(1);
    main().close();
    EXPECT_TRUE(readFile(buffer::kSettingsFileName).startsWith("1\r\n0\r\n888\r\n\r\n255\r\n"));

    // A settings folder that is a plain file: the failure is reported, the window still closes.
    writeFile("notadir", "x");
    buffer::SetSettingsDirectory(path("notadir"));
    windows.reset();
    start();
    dialogs.boxes.clear();
    main().show();
    EXPECT_TRUE(main().close());
    EXPECT_FALSE(main().isVisible());
    const ShownBox shown = onlyBox();
    EXPECT_EQ(shown.caption, " Varnex");
    EXPECT_EQ(shown.kind, BoxKind::Error);
}

} // namespace
