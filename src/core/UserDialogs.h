#pragma once
// Every message box, file dialog and alert sound of the program goes through this one
// interface. The windows install a Qt implementation; tests and the bench runner install
// ScriptedDialogs, which records what was shown and answers from a script.

#include <QString>
#include <QStringList>
#include <optional>

namespace varnex::core
{

// The program's own title: the caption of the boxes that belong to no command (the general
// error report, the missing-cable alert).
inline constexpr const char* kAppTitle = " Varnex";

enum class BoxKind { Information, Error, Warning, Question, Plain };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// "information", "error", ... as the bench runner prints them.
QString boxKindName(BoxKind kind);

struct FileDialogSpec {
    QString title;         // "Open Hex File"
    QStringList filters;   // "Hex File (*.hex)", "All Files (*.*)"
    QString defaultSuffix; // "hex", without the dot
    QString initialDir;    // HexFileDir; the name field always starts empty
};

class UserDialogs
{
  public:
    virtual ~UserDialogs() = default;
    // A carriage return in text is a line break. defaultAnswer matters for YesNo only.
    virtual BoxAnswer messageBox(const QString& caption, const QString& text, BoxKind kind,
                                 BoxButtons buttons = BoxButtons::Ok,
                                 BoxAnswer defaultAnswer = BoxAnswer::Ok) = 0;
    // The chosen file name, or nothing when the dialog was cancelled.
    virtual std::optional<QString> openFileName(const FileDialogSpec& spec) = 0;
    virtual std::optional<QString> saveFileName(const FileDialogSpec& spec) = 0;
    // The system's default alert sound.
    virtual void beep() = 0;
};

// The installed implementation. Until one is installed a ScriptedDialogs with an empty
// script answers (boxes are recorded, questions answered by their default button, file
// dialogs cancelled), so library code never finds no dialogs.
UserDialogs& Dialogs();
void InstallDialogs(UserDialogs* dialogs); // nullptr restores the default

} // namespace varnex::core
