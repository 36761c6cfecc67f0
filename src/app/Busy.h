#pragma once
// While a device operation runs on the window's thread the window must stay alive (repaint,
// move its progress bar, answer the desktop) but take no input, so no second command can start
// and no click is replayed once the operation ends.

#include <QObject>

class QEvent;
class QWidget;

namespace varnex::app
{

// Swallows user input (mouse, keys, wheel, touch, the window's close box) for every object
// while it is installed on the application.
class InputBlocker final : public QObject
{
  public:
    bool eventFilter(QObject* watched, QEvent* event) override;
    static bool isBlocked(const QEvent* event);
};

// A window that stands for the world outside the program (the bench's target board: power,
// the socket, faults) and so takes input while an operation runs; everything else does not.
void TakeInputWhileBusy(QWidget* window);

// From construction to end(): the wait pointer, input blocked, and a keep-alive hook that lets
// the link's busy waits process paint and expose events (core::KeepAlive, every 20 ms of host
// time at most).
class BusyScope
{
  public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    void end(); // normal pointer, input taken again

  private:
    bool m_active = true;
};

// What the keep-alive hook does while a BusyScope is active: window-system and paint events
// are processed, input is swallowed.
void ProcessPaintEventsOnly();

} // namespace varnex::app
