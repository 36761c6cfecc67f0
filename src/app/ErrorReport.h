#pragma once
// The application's general error report: a failure raised inside a command (a file that
// cannot be opened, a number that does not convert) ends that command and is shown in an
// error box with its text; the program goes on.

#include "core/Errors.h"
#include "core/UserDialogs.h"

#include <QString>
#include <exception>

namespace varnex::app
{

// The application's own title, the caption of the general error report.
inline const QString kApplicationTitle = QLatin1String(core::kAppTitle);
// The main window's title: the same, one blank further in.
inline const QString kMainWindowTitle = QLatin1Char(' ') + kApplicationTitle;

// An error box captioned with the application's title.
void ShowErrorReport(const QString& text);

// Runs one command; whatever it throws is shown by the general error report instead of
// leaving the event loop (which would end the process).
template <typename Command> void RunGuarded(Command&& command)
{
    try {
        command();
    } catch (const core::CommandError& e) {
        ShowErrorReport(e.text());
    } catch (const std::exception& e) {
        ShowErrorReport(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorReport(QStringLiteral("Unknown failure"));
    }
}

} // namespace varnex::app
