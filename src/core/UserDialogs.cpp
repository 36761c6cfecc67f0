/*
 * Keeps one installed UserDialogs pointer and falls back to a ScriptedDialogs, which records every
 * box and file dialog and pops its answers and names from the front of their queues.
 */
#include "core/UserDialogs.h"
#include "core/ScriptedDialogs.h"

namespace varnex::core
{

namespace
{
UserDialogs* installed = nullptr;

UserDialogs& fallback()
{
    // Built on first use, so Dialogs() works before anything is installed.
    static ScriptedDialogs dialogs;
    return dialogs;
}
} // namespace

QString boxKindName(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Information:
        return QStringLiteral("information");
    case BoxKind::Error:
        return QStringLiteral("error");
    case BoxKind::Warning:
        return QStringLiteral("warning");
    case BoxKind::Question:
        return QStringLiteral("question");
    case BoxKind::Plain:
        break;
    }
    return QStringLiteral("plain");
}

UserDialogs& Dialogs()
{
    return installed ? *installed : fallback();
}

void InstallDialogs(UserDialogs* dialogs)
{
    installed = dialogs;
}

BoxAnswer ScriptedDialogs::messageBox(const QString& caption, const QString& text, BoxKind kind,
                                      BoxButtons buttons, BoxAnswer defaultAnswer)
{
    BoxAnswer answer = BoxAnswer::Ok;
    // Only YesNo boxes take from the answers queue; an Ok box is recorded as Ok and leaves the
    // queue alone. With no queued answer, a default other than Yes gives No.
    if (buttons == BoxButtons::YesNo) {
        answer = defaultAnswer == BoxAnswer::Yes ? BoxAnswer::Yes : BoxAnswer::No;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
    }
    boxes.push_back({caption, text, kind, buttons, defaultAnswer, answer});
    return answer;
}

std::optional<QString> ScriptedDialogs::nextFileName(bool save, const FileDialogSpec& spec)
{
    // Recorded even when the queue is empty, in which case the dialog counts as cancelled; a
    // queued empty optional cancels too.
    fileDialogs.push_back({save, spec});
    if (fileNames.empty())
        return std::nullopt;
    auto name = fileNames.front();
    fileNames.pop_front();
    return name;
}

std::optional<QString> ScriptedDialogs::openFileName(const FileDialogSpec& spec)
{
    return nextFileName(false, spec);
}

std::optional<QString> ScriptedDialogs::saveFileName(const FileDialogSpec& spec)
{
    return nextFileName(true, spec);
}

void ScriptedDialogs::clear()
{
    answers.clear();
    fileNames.clear();
    boxes.clear();
    fileDialogs.clear();
    beeps = 0;
}

} // namespace varnex::core
