// The desktop's boxes and file dialogs as the user gets them: icon, text with its line
// breaks, buttons and which one Enter presses; the file dialogs' title, filters and folder.

#include "app/QtDialogs.h"
#include "core/Globals.h"
#include "support/WhenWindowUp.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

using namespace varnex;
using core::BoxAnswer;
using core::BoxButtons;
using core::BoxKind;

namespace
{

// Each test gets a new fixture object, so every test has its own dialogs instance.
class QtDialogsTest : public ::testing::Test
{
  protected:
    // The dialogs member is built before SetUp runs, so the reset comes after its construction.
    void SetUp() override { core::ResetSharedState(); }

    app::QtDialogs dialogs;
};

TEST_F(QtDialogsTest, CarriageReturnIsALineBreak)
{
    EXPECT_EQ(app::messageBoxText("Programming/Verify OK\rLock Bits Programmed"),
              "Programming/Verify OK\nLock Bits Programmed");
    // A "\r\n" pair gives one line break, not two, and a lone "\r" gives one too.
    EXPECT_EQ(app::messageBoxText("a\r\nb\rc"), "a\nb\nc");
    // Text without a carriage return comes back unchanged.
    EXPECT_EQ(app::messageBoxText("Verify OK"), "Verify OK");
}

TEST_F(QtDialogsTest, BoxesShowCaptionTextIconAndButtons)
{
    struct Row {
        BoxKind kind;
        QMessageBox::Icon icon;
        BoxButtons buttons;
        BoxAnswer defaultAnswer;
        BoxAnswer expected; // what pressing Enter (the default button) gives
    } rows[] = {
        {BoxKind::Information, QMessageBox::Information, BoxButtons::Ok, BoxAnswer::Ok, BoxAnswer::Ok},
        {BoxKind::Error, QMessageBox::Critical, BoxButtons::Ok, BoxAnswer::Ok, BoxAnswer::Ok},
        {BoxKind::Warning, QMessageBox::Warning, BoxButtons::YesNo, BoxAnswer::No, BoxAnswer::No},
        {BoxKind::Question, QMessageBox::Question, BoxButtons::YesNo, BoxAnswer::Yes, BoxAnswer::Yes},
        {BoxKind::Plain, QMessageBox::NoIcon, BoxButtons::Ok, BoxAnswer::Ok, BoxAnswer::Ok},
    };
    for (const Row& row : rows) {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // The handler is set up before the call that opens the box, because that call does not
        // return until the handler's click has answered it.
        test::whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A fatal assertion inside the lambda only leaves the lambda, so the expectations
            // below still run against the empty values.
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            // Clicking the default button stands for Enter, so the answer shows which button the
            // default answer selected.
            box->defaultButton()->click();
        });
        const BoxAnswer answer =
            dialogs.messageBox("  Save File", "first\rsecond", row.kind, row.buttons, row.defaultAnswer);
        SCOPED_TRACE(static_cast<int>(row.kind));
        EXPECT_EQ(caption, "  Save File");
        EXPECT_EQ(text, "first\nsecond");
        EXPECT_EQ(icon, row.icon);
        // YesNo must show exactly Yes and No, and every other choice shows Ok alone.
        EXPECT_EQ(buttons, row.buttons == BoxButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No)
                                                            : QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(answer, row.expected);
    }
}

TEST_F(QtDialogsTest, FileDialogsShowTitleFiltersFolderAndCancelToNothing)
{
    // The directory is removed when the test ends, so the dialogs open on a folder that really
    // exists.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const core::FileDialogSpec spec{
        "Save Hex File", {"Hex File (*.hex)", "All Files (*.*)"}, "hex", dir.path() + "/"};
    for (bool save : {false, true}) {
        QString title, suffix, folder;
        QStringList filters;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        // This starts true, so the save case fails if the handler never ran.
        bool confirmsOverwrite = true;
        test::whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            folder = dialog->directory().absolutePath();
            mode = dialog->acceptMode();
            confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            // Rejecting is the user's Cancel, which must come back as an empty optional.
            dialog->reject();
        });
        const std::optional<QString> chosen = save ? dialogs.saveFileName(spec) : dialogs.openFileName(spec);
        SCOPED_TRACE(save ? "save" : "open");
        EXPECT_FALSE(chosen.has_value());
        EXPECT_EQ(title, "Save Hex File");
        EXPECT_EQ(filters, spec.filters);
        EXPECT_EQ(suffix, "hex");
        // QDir normalises both sides, dropping the trailing slash before comparing absolute paths.
        EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
        EXPECT_EQ(mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // The save dialog leaves the overwrite question to the command, in its own words.
        EXPECT_EQ(confirmsOverwrite, !save);
    }
}

} // namespace
