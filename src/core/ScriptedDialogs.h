#pragma once
// A UserDialogs that shows nothing: it records every box, answers questions from a queue
// (then with the box's default button) and file dialogs from a queue of names (then
// cancelled), and counts beeps.

#include "core/UserDialogs.h"

#include <deque>
#include <vector>

namespace varnex::core
{

struct ShownBox {
    QString caption;
    QString text;
    BoxKind kind;
    BoxButtons buttons;
    BoxAnswer defaultAnswer;
    BoxAnswer answer;
};

struct ShownFileDialog {
    bool save;
    FileDialogSpec spec;
};

class ScriptedDialogs : public UserDialogs
{
  public:
    BoxAnswer messageBox(const QString& caption, const QString& text, BoxKind kind, BoxButtons buttons,
                         BoxAnswer defaultAnswer) override;
    std::optional<QString> openFileName(const FileDialogSpec& spec) override;
    std::optional<QString> saveFileName(const FileDialogSpec& spec) override;
    void beep() override { ++beeps; }

    // Script: answers to Yes/No boxes, and names for the file dialogs (an empty optional
    // cancels the dialog).
    std::deque<BoxAnswer> answers;
    std::deque<std::optional<QString>> fileNames;

    std::vector<ShownBox> boxes;
    std::vector<ShownFileDialog> fileDialogs;
    int beeps = 0;

    void clear();

  private:
    std::optional<QString> nextFileName(bool save, const FileDialogSpec& spec);
};

} // namespace varnex::core
