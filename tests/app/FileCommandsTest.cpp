// Open File, Reload File and Save File: what the buffer, the status bar, the checksum field,
// the file on disk and the boxes show after each.

#include "AppFixture.h"

#include "buffer/IntelHex.h"
#include "core/UserDialogs.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnex;
using namespace varnex::core;

namespace
{

// Four bytes 01 02 03 04 at cell 0x10.
const QByteArray kSmallFile = ":0400100001020304E2\r\n:00000001FF\r\n";

class FileCommandsTest : public apptest::AppFixture
{
  protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        start();
        dialogs.boxes.clear();
    }

    void open(const QString& name)
    {
        dialogs.fileNames.push_back(path(name));
        click("cmdOpenFile");
    }
    void save(const QString& name)
    {
        dialogs.fileNames.push_back(path(name));
        click("cmdSaveFile");
    }
};

TEST_F(FileCommandsTest, OpenValidFileOverlaysBufferAndShowsNoBox)
{
    writeFile("Prog.hex", kSmallFile);
    DataBuffer[0x20] = 0x55; // not named by the file: stays
    open("Prog.hex");
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(HexFilePath, path("Prog.hex"));
    EXPECT_EQ(statusText(), " Hex File :  PROG.HEX");
    EXPECT_EQ(DataBuffer[0x10], 0x01);
    EXPECT_EQ(DataBuffer[0x13], 0x04);
    EXPECT_EQ(DataBuffer[0x20], 0x55);
    // 0x1000 cells: 0x1000 x FF, less five FF cells, plus 01+02+03+04 and 55.
    EXPECT_EQ(fieldText("edtCSdata"), "  0FEB64");
    EXPECT_EQ(HexFileDir, dir.path() + "/");

    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    const ShownFileDialog& shown = dialogs.fileDialogs[0];
    EXPECT_FALSE(shown.save);
    EXPECT_EQ(shown.spec.title, "Open Hex File");
    EXPECT_EQ(shown.spec.filters, QStringList({"Hex File (*.hex)", "All Files (*.*)"}));
    EXPECT_EQ(shown.spec.defaultSuffix, "hex");
    EXPECT_EQ(shown.spec.initialDir, ""); // HexFileDir before the first file

    // The next dialog opens in the folder of that file.
    dialogs.fileNames.push_back(std::nullopt);
    click("cmdOpenFile");
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs.fileDialogs[1].spec.initialDir, dir.path() + "/");
}

TEST_F(FileCommandsTest, OpenCancelledOrEmptyNameChangesNothing)
{
    writeFile("Prog.hex", kSmallFile);
    open("Prog.hex");
    for (std::optional<QString> answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        dialogs.fileNames.push_back(answer);
        click("cmdOpenFile");
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(HexFilePath, path("Prog.hex"));
        EXPECT_EQ(statusText(), " Hex File :  PROG.HEX");
    }
}

// Loads that end without "OK": the loader's three texts and a field that does not convert.
struct LoadFailureRow {
    const char* what;
    QByteArray content;
    const char* text;
};

const LoadFailureRow kLoadFailures[] = {
    {"no start mark", ":0400100001020304E2\r\n0400200001020304E2\r\n", "Invalid Hex File Format . . ."},
    {"checksum", ":0400100001020304E3\r\n", "Data Checksum Error . . ."},
    {"address", ":048800000102030466\r\n", "Address out of range . . ."},
    {"conversion", ":0400100001020304E2\r\n:04002000010G0304D2\r\n", "'$0G' is not a valid integer value"},
    {"short line", ":0400100001020304E2\r\n:040020\r\n", "'$' is not a valid integer value"},
};

TEST_F(FileCommandsTest, OpenFailureErasesDeviceRangeAndDropsTheFile)
{
    writeFile("Good.hex", kSmallFile);
    for (const LoadFailureRow& row : kLoadFailures) {
        SCOPED_TRACE(row.what);
        open("Good.hex");
        DataBuffer[0x1000] = 0x42; // beyond the AT89S51's range: untouched by the erase
        writeFile("Bad.hex", row.content);
        open("Bad.hex");
        const ShownBox shown = onlyBox();
        EXPECT_EQ(shown.caption, "  Open File");
        EXPECT_EQ(shown.text, row.text);
        EXPECT_EQ(shown.kind, BoxKind::Warning);
        EXPECT_TRUE(HexFilePath.isEmpty());
        EXPECT_EQ(statusText(), "  Varnex - 3v0");
        EXPECT_EQ(DataBuffer[0x10], 0xFF);
        EXPECT_EQ(DataBuffer[0x1000], 0x42);
        EXPECT_EQ(fieldText("edtCSdata"), "  0FF000");
        EXPECT_EQ(HexFileDir, dir.path() + "/");
        DataBuffer[0x1000] = 0xFF;
    }
}

TEST_F(FileCommandsTest, ReloadFailureErasesDeviceRangeAndDropsTheFile)
{
    for (const LoadFailureRow& row : kLoadFailures) {
        SCOPED_TRACE(row.what);
        writeFile("Prog.hex", kSmallFile);
        open("Prog.hex");
        writeFile("Prog.hex", row.content); // the file changed on disk since
        click("cmdReloadFile");
        const ShownBox shown = onlyBox();
        EXPECT_EQ(shown.caption, "  Reload File");
        EXPECT_EQ(shown.text, row.text);
        EXPECT_EQ(shown.kind, BoxKind::Warning);
        EXPECT_TRUE(HexFilePath.isEmpty());
        EXPECT_EQ(statusText(), "  Varnex - 3v0");
        EXPECT_EQ(DataBuffer[0x10], 0xFF);
        EXPECT_EQ(fieldText("edtCSdata"), "  0FF000");
    }
}

TEST_F(FileCommandsTest, ReloadWithoutFileDoesNothing)
{
    DataBuffer[3] = 0;
    click("cmdReloadFile");
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(dialogs.fileDialogs.empty());
    EXPECT_EQ(DataBuffer[3], 0);
}

TEST_F(FileCommandsTest, ReloadRestoresTheFileAndSaysSo)
{
    writeFile("prog.hex", kSmallFile);
    open("prog.hex");
    DataBuffer[0x10] = 0x99;
    click("cmdReloadFile");
    const ShownBox shown = onlyBox();
    EXPECT_EQ(shown.caption, "  Reload File");
    EXPECT_EQ(shown.text, "PROG.HEX  reload OK");
    EXPECT_EQ(shown.kind, BoxKind::Plain);
    EXPECT_EQ(DataBuffer[0x10], 0x01);
    // 0x1000 x FF, less four FF cells, plus 01+02+03+04.
    EXPECT_EQ(fieldText("edtCSdata"), "  0FEC0E");
    EXPECT_EQ(HexFilePath, path("prog.hex"));
}

TEST_F(FileCommandsTest, OpenOfMissingFileIsReportedAndKeepsTheCurrentFile)
{
    writeFile("Prog.hex", kSmallFile);
    open("Prog.hex");
    open("Missing.hex");
    const ShownBox shown = onlyBox();
    EXPECT_EQ(shown.caption, " Varnex");
    EXPECT_EQ(shown.kind, BoxKind::Error);
    EXPECT_FALSE(shown.text.isEmpty());
    // Nothing was read, so the buffer still matches the file it matched.
    EXPECT_EQ(HexFilePath, path("Prog.hex"));
    EXPECT_EQ(statusText(), " Hex File :  PROG.HEX");
    EXPECT_EQ(DataBuffer[0x10], 0x01);
    // The program goes on: the next command runs normally.
    click("cmdReloadFile");
    EXPECT_EQ(onlyBox().text, "PROG.HEX  reload OK");
}

TEST_F(FileCommandsTest, SaveWithoutExtensionAddsHexAndShowsNoBox)
{
    DataBuffer[0] = 0x00;
    save("Out");
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(HexFilePath, path("Out.hex"));
    EXPECT_EQ(statusText(), " Hex File :  OUT.HEX");
    const QByteArray written = readFile("Out.hex");
    const QByteArray firstLine = ":1000000000" + QByteArray("FF").repeated(15) + "FF\r\n";
    EXPECT_TRUE(written.startsWith(firstLine)) << written.left(50).data();
    EXPECT_TRUE(written.endsWith(":00000001FF\r\n"));
    EXPECT_EQ(written.count('\n'), 0x1000 / 16 + 1);

    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.fileDialogs[0].save);
    EXPECT_EQ(dialogs.fileDialogs[0].spec.title, "Save Hex File");
    EXPECT_EQ(dialogs.fileDialogs[0].spec.filters, QStringList({"Hex File (*.hex)", "All Files (*.*)"}));
    EXPECT_EQ(dialogs.fileDialogs[0].spec.defaultSuffix, "hex");
}

// ".hex" is added only when the file name itself has no extension; a dot in a folder name
// does not count.
TEST_F(FileCommandsTest, SaveAddsHexOnlyToANameWithoutExtension)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("v1.2"));
    const struct {
        const char* chosen;
        const char* written;
    } rows[] = {{"v1.2/Out", "v1.2/Out.hex"}, {"Out.HEX", "Out.HEX"}, {"Out.bin", "Out.bin"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chosen);
        save(row.chosen);
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(HexFilePath, path(row.written));
        EXPECT_TRUE(readFile(row.written).endsWith(":00000001FF\r\n"));
        EXPECT_FALSE(QFileInfo::exists(path(row.written) + ".hex"));
    }
}

TEST_F(FileCommandsTest, OverwriteDeclinedLeavesFileAndCurrentFileAlone)
{
    writeFile("Prog.hex", kSmallFile);
    open("Prog.hex");
    writeFile("Other.hex", "keep me\r\n");
    dialogs.answers.push_back(BoxAnswer::No);
    save("Other");
    const ShownBox shown = onlyBox();
    EXPECT_EQ(shown.caption, "  Save File");
    EXPECT_EQ(shown.text, "Over-write exiting file");
    EXPECT_EQ(shown.kind, BoxKind::Warning);
    EXPECT_EQ(shown.buttons, BoxButtons::YesNo);
    EXPECT_EQ(shown.defaultAnswer, BoxAnswer::No);
    EXPECT_EQ(readFile("Other.hex"), "keep me\r\n");
    EXPECT_EQ(HexFilePath, path("Prog.hex"));
    EXPECT_EQ(statusText(), " Hex File :  PROG.HEX");
    // Reload File still reloads the buffer's own file, not the one declined.
    click("cmdReloadFile");
    EXPECT_EQ(onlyBox().text, "PROG.HEX  reload OK");
}

TEST_F(FileCommandsTest, OverwriteAcceptedReplacesTheFile)
{
    writeFile("Other.hex", "old\r\n");
    dialogs.answers.push_back(BoxAnswer::Yes);
    save("Other.hex");
    EXPECT_EQ(onlyBox().text, "Over-write exiting file");
    EXPECT_TRUE(readFile("Other.hex").startsWith(":10000000FFFF"));
    EXPECT_EQ(HexFilePath, path("Other.hex"));
    EXPECT_EQ(statusText(), " Hex File :  OTHER.HEX");
}

// The question is decided on the name itself: a dangling link is something that exists (the
// save would create the file it points at), so the user is asked first.
TEST_F(FileCommandsTest, SaveAsksBeforeWritingThroughADanglingLink)
{
    ASSERT_EQ(::symlink(QFile::encodeName(path("target.hex")).constData(),
                        QFile::encodeName(path("Link.hex")).constData()),
              0);
    dialogs.answers.push_back(BoxAnswer::No);
    save("Link.hex");
    EXPECT_EQ(onlyBox().text, "Over-write exiting file");
    EXPECT_FALSE(QFileInfo::exists(path("target.hex")));
}

// Another user's link in a shared folder, or a pipe: no question, nothing written, the
// failure path with the reason.
TEST_F(FileCommandsTest, SaveRefusesForeignLinksAndPipesWithoutAsking)
{
    writeFile("mine.hex", "mine\r\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.hex")).constData(), 0600), 0);
    std::vector<std::pair<QString, QString>> cases{{"pipe.hex", "Not a regular file"}};
    if (::geteuid() == 0) {
        const QByteArray link = QFile::encodeName(path("planted.hex"));
        ASSERT_EQ(::symlink(QFile::encodeName(path("mine.hex")).constData(), link.constData()), 0);
        ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
        cases.push_back(
            {"planted.hex",
             path("planted.hex") + " is a symbolic link that belongs to another user: it is not followed"});
    }
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name.toStdString());
        dialogs.boxes.clear();
        dialogs.answers.push_back(BoxAnswer::Yes); // would be taken by a question
        save(name);
        const ShownBox shown = onlyBox();
        EXPECT_EQ(shown.caption, "  Save File");
        EXPECT_EQ(shown.kind, BoxKind::Error);
        EXPECT_EQ(shown.text, text);
        EXPECT_TRUE(HexFilePath.isEmpty());
        dialogs.answers.clear();
    }
    EXPECT_EQ(readFile("mine.hex"), "mine\r\n");
}

TEST_F(FileCommandsTest, FailedSaveDropsTheFileAndSaysWhy)
{
    writeFile("Prog.hex", kSmallFile);
    open("Prog.hex");
    writeFile("plain", "a file, not a folder");
    save("plain/Out.hex"); // fails for root too
    const ShownBox shown = onlyBox();
    EXPECT_EQ(shown.caption, "  Save File");
    EXPECT_EQ(shown.kind, BoxKind::Error);
    EXPECT_FALSE(shown.text.isEmpty());
    EXPECT_NE(shown.text, "OK");
    EXPECT_TRUE(HexFilePath.isEmpty());
    EXPECT_EQ(statusText(), "  Varnex - 3v0");
    EXPECT_EQ(readFile("plain"), "a file, not a folder");
}

TEST_F(FileCommandsTest, SavedFileLoadsBackToTheSameChecksum)
{
    pickDevice(9);
    for (int i = 0; i < 0x2200; i += 7)
        DataBuffer[i] = static_cast<uint16_t>(i & 0xFF);
    main().setChecksumFieldText(QString());
    save("Round.hex");
    DataBuffer.fill(0xFF);
    open("Round.hex");
    EXPECT_TRUE(dialogs.boxes.empty());
    // Every seventh of the 0x2200 cells holds its address's low byte, the rest FF.
    EXPECT_EQ(fieldText("edtCSdata"), "  1F7292");
}

} // namespace
