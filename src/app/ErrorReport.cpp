/*
 * Shows an error report as an error box captioned with the application's title.
 */
#include "app/ErrorReport.h"

#include "core/UserDialogs.h"

namespace varnex::app
{

void ShowErrorReport(const QString& text)
{
    core::Dialogs().messageBox(kApplicationTitle, text, core::BoxKind::Error);
}

} // namespace varnex::app
