/*
 * Implements core::UserDialogs with the desktop's QMessageBox and QFileDialog, each run modally
 * over the active window. messageBox maps the box kind to an icon and shows the text as plain
 * text, with carriage returns turned into line breaks. It answers Yes or No only for a YesNo box,
 * and Ok otherwise. Both file choosers share one dialog routine, which returns no value when the
 * dialog is cancelled.
 */
#include "app/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace varnex::app
{

using core::BoxAnswer;
using core::BoxButtons;
using core::BoxKind;

QString messageBoxText(const QString& text)
{
    QString shown = text;
    // Pairs are replaced first so "\r\n" becomes a single break, then lone "\r": "a\r\nb\rc" gives
    // "a\nb\nc".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

namespace
{

QMessageBox::Icon iconOf(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Information:
        return QMessageBox::Information;
    case BoxKind::Error:
        return QMessageBox::Critical;
    case BoxKind::Warning:
        return QMessageBox::Warning;
    case BoxKind::Question:
        return QMessageBox::Question;
    case BoxKind::Plain:
        break;
    }
    // Plain, and any value outside the listed kinds, shows no icon.
    return QMessageBox::NoIcon;
}

std::optional<QString> runFileDialog(const core::FileDialogSpec& spec, bool save)
{
    QFileDialog dialog(QApplication::activeWindow(), spec.title, spec.initialDir);
    dialog.setNameFilters(spec.filters);
    dialog.setDefaultSuffix(spec.defaultSuffix);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The Save File command asks about overwriting itself, with its own words.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // The name field is free: a missing file is reported by the loader.
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no selection yields an empty string rather than nullopt; callers
    // treat both as no file chosen.
    return chosen.isEmpty() ? QString() : chosen.front();
}

} // namespace

BoxAnswer QtDialogs::messageBox(const QString& caption, const QString& text, BoxKind kind, BoxButtons buttons,
                                BoxAnswer defaultAnswer)
{
    QMessageBox box(iconOf(kind), caption, messageBoxText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Plain text, so markup-like characters in a message show as typed.
    box.setTextFormat(Qt::PlainText);
    if (buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultAnswer == BoxAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
        // Escape counts as No.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int result = box.exec();
    if (buttons == BoxButtons::YesNo)
        return result == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    return BoxAnswer::Ok;
}

std::optional<QString> QtDialogs::openFileName(const core::FileDialogSpec& spec)
{
    return runFileDialog(spec, false);
}

std::optional<QString> QtDialogs::saveFileName(const core::FileDialogSpec& spec)
{
    return runFileDialog(spec, true);
}

void QtDialogs::beep()
{
    QApplication::beep();
}

} // namespace varnex::app
