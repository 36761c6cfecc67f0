#pragma once
// The desktop's message boxes, file dialogs and alert sound behind core::UserDialogs.

#include "core/UserDialogs.h"

namespace varnex::app
{

// A carriage return in a message is a line break on screen; "\r\n" counts as one break.
QString messageBoxText(const QString& text);

class QtDialogs final : public core::UserDialogs
{
  public:
    core::BoxAnswer messageBox(const QString& caption, const QString& text, core::BoxKind kind,
                               core::BoxButtons buttons = core::BoxButtons::Ok,
                               core::BoxAnswer defaultAnswer = core::BoxAnswer::Ok) override;
    std::optional<QString> openFileName(const core::FileDialogSpec& spec) override;
    std::optional<QString> saveFileName(const core::FileDialogSpec& spec) override;
    void beep() override;
};

} // namespace varnex::app
