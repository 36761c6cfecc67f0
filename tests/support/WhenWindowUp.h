#pragma once
// Acting on a modal window from inside its own event loop. On a loaded machine the window may
// not be up at the first turn of that loop, so the check repeats every millisecond for up to
// kWindowWaitMs. A window that never comes up is a failure, and a window that an action left
// open (a failed assertion inside it) is closed, so no test waits forever on a modal loop.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace varnex::test
{

constexpr int kWindowWaitMs = 10000;

// Runs `act` once `find` returns a window.
inline void whenWindowUp(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
{
    auto* poll = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, started, find, act] {
        QWidget* window = find();
        if (!window && started->elapsed() < kWindowWaitMs)
            return;
        poll->stop();
        poll->deleteLater();
        if (!window) {
            ADD_FAILURE() << "the window did not come up within " << kWindowWaitMs << " ms";
            return;
        }
        act(window);
        if (window->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        }
    });
    poll->start(1);
}

// The application's active modal window, whichever it is.
inline void whenModal(std::function<void(QWidget*)> act)
{
    whenWindowUp([] { return QApplication::activeModalWidget(); }, std::move(act));
}

// This window, once it is shown.
inline void whenShown(QWidget* window, std::function<void(QWidget*)> act)
{
    whenWindowUp([window] { return window->isVisible() ? window : nullptr; }, std::move(act));
}

} // namespace varnex::test
