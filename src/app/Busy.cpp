#include "app/Busy.h"

#include "core/Liveness.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace varnex::app
{

namespace
{
InputBlocker* blocker = nullptr;
int depth = 0;
constexpr char kTakesInputWhileBusy[] = "varnexTakesInputWhileBusy";
} // namespace

bool InputBlocker::isBlocked(const QEvent* event)
{
    if (event->isInputEvent())
        return true;
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // Only the desktop's close request; a window closing itself (the splash's timer)
        // goes on as usual.
        return event->spontaneous();
    default:
        return false;
    }
}

// Input reaches a widget through its top-level window's QWindow first, then the widget.
static bool takesInput(QObject* watched)
{
    QWidget* top = nullptr;
    if (auto* widget = qobject_cast<QWidget*>(watched)) {
        top = widget->window();
    } else if (auto* window = qobject_cast<QWindow*>(watched)) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window)
                top = w;
    }
    return top && top->property(kTakesInputWhileBusy).toBool();
}

void TakeInputWhileBusy(QWidget* window)
{
    window->setProperty(kTakesInputWhileBusy, true);
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event)
{
    if (isBlocked(event) && !takesInput(watched)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ProcessPaintEventsOnly()
{
    if (!blocker)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

BusyScope::BusyScope()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (depth++ == 0) {
        blocker = new InputBlocker;
        qApp->installEventFilter(blocker);
        core::SetKeepAliveHook(&ProcessPaintEventsOnly);
    }
}

BusyScope::~BusyScope()
{
    end();
}

void BusyScope::end()
{
    if (!m_active)
        return;
    m_active = false;
    if (--depth == 0) {
        core::SetKeepAliveHook({});
        // Input that reached the queue while the operation ran is dropped here, not replayed.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        qApp->removeEventFilter(blocker);
        delete blocker;
        blocker = nullptr;
    }
    QApplication::restoreOverrideCursor();
}

} // namespace varnex::app
