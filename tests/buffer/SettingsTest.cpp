/*
 * Tests the settings file: the eight lines SaveSettings writes, how LoadSettings reads them back
 * into the shared globals, the reload of the hex file the fourth line names, and which folder the
 * file is read from and written to. Every test starts from ResetSharedState with the settings
 * folder pointed at a fresh temporary folder, and TearDown points it away again so no later test
 * inherits it. Load tests write a file, call LoadSettings, catch ConversionError and then compare
 * every global through expectValues and the data buffer through bufferErased or cell by cell.
 */
#include "FileFixtures.h"

#include "buffer/IntelHex.h"
#include "buffer/Settings.h"
#include "core/Errors.h"
#include "core/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace varnex;
using namespace varnex::core;
using namespace varnex::testing;
using buffer::LoadSettings;
using buffer::SaveSettings;

namespace
{

// The eight values in the order the settings file stores them: device type, lock bits, port, hex
// path, then the extended, high and low fuse bytes and the lock byte.
struct SettingsValues {
    uint16_t deviceType;
    uint16_t lockBits;
    uint16_t port;
    QString hexPath;
    uint16_t ext, high, low, lock;
};

// Reads the globals in file order, so an expected value written in braces lists the values as the
// file's lines do.
SettingsValues currentValues()
{
    return {DeviceType,  LockBitSelection, LptBasePort, HexFilePath,
            FuseExtByte, FuseHighByte,     FuseLowByte, LockByte};
}

// Field by field rather than one comparison, so a failure names the value that differs.
void expectValues(const SettingsValues& want)
{
    const SettingsValues got = currentValues();
    EXPECT_EQ(got.deviceType, want.deviceType);
    EXPECT_EQ(got.lockBits, want.lockBits);
    EXPECT_EQ(got.port, want.port);
    EXPECT_EQ(got.hexPath, want.hexPath);
    EXPECT_EQ(got.ext, want.ext);
    EXPECT_EQ(got.high, want.high);
    EXPECT_EQ(got.low, want.low);
    EXPECT_EQ(got.lock, want.lock);
}

// What a fresh start leaves before the settings are read.
const SettingsValues kStart{0, 0, 0x378, QString(), 0xFF, 0xFF, 0xFF, 0xFF};

// True only if each cell of DataBuffer equals kErasedCell; a load that names no hex file, or one
// that is refused, must leave the buffer like this.
bool bufferErased()
{
    for (uint16_t cell : DataBuffer)
        if (cell != kErasedCell)
            return false;
    return true;
}

class SettingsTest : public ::testing::Test
{
  protected:
    // The reset comes first so values a previous test left in the globals cannot satisfy this
    // test's expectations.
    void SetUp() override
    {
        ResetSharedState();
        ASSERT_TRUE(m_dir.isValid());
        buffer::SetSettingsDirectory(m_dir.path());
    }
    // An empty folder leaves the temporary folder, which is removed with the fixture, out of any
    // later test.
    void TearDown() override { buffer::SetSettingsDirectory(QString()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString settingsFile() const { return path(buffer::kSettingsFileName); }
    void writeSettings(const QByteArray& text) const { writeBytes(settingsFile(), text); }

    QTemporaryDir m_dir;
};

TEST_F(SettingsTest, SavedFileHoldsTheEightLines)
{
    DeviceType = 1; // AT89S52
    LockBitSelection = 0;
    LptBasePort = 0x378;
    SaveSettings();
    EXPECT_EQ(readBytes(settingsFile()), QByteArray("1\r\n0\r\n888\r\n\r\n255\r\n255\r\n255\r\n255\r\n"));

    // Worked values for the second save: 0x3BC is 956, 0xD9 is 217, 0xE1 is 225 and 0x3C is 60.
    DeviceType = 9;
    LockBitSelection = 3;
    LptBasePort = 0x3BC;
    HexFilePath = "/home/bench/blink.hex";
    FuseExtByte = 0xFF;
    FuseHighByte = 0xD9;
    FuseLowByte = 0xE1;
    LockByte = 0x3C;
    SaveSettings();
    EXPECT_EQ(readBytes(settingsFile()),
              QByteArray("9\r\n3\r\n956\r\n/home/bench/blink.hex\r\n255\r\n217\r\n225\r\n60\r\n"));
}

struct LoadCase {
    const char* name;
    QByteArray file;
    SettingsValues values;
    const char* failure; // nullptr: no conversion failure
};

TEST_F(SettingsTest, LoadReadsTheLinesInOrderAndStopsAtABadNumber)
{
    // '$' marks a hexadecimal number ($3BC is 956); wider values keep their low 16 bits (70000
    // gives 4464, -1 gives 0xFFFF). A device type of 65537 would narrow to 1, yet the expected
    // value is 0, so the range is checked before narrowing. On a failure the lines read so far
    // keep their values and the rest keep the reset values, and a blank after a number is not
    // trimmed.
    const LoadCase cases[] = {
        {"all eight lines",
         "9\r\n5\r\n632\r\n\r\n255\r\n217\r\n225\r\n60\r\n",
         {9, 5, 632, "", 255, 217, 225, 60},
         nullptr},
        {"LF line ends, lines after the eighth ignored",
         "10\n3\n956\n\n1\n2\n3\n4\nrubbish\n",
         {10, 3, 956, "", 1, 2, 3, 4},
         nullptr},
        {"CR line ends", "9\r5\r632\r\r255\r217\r225\r60\r", {9, 5, 632, "", 255, 217, 225, 60}, nullptr},
        {"hexadecimal marks and values wider than 16 bits",
         "$A\r\n7\r\n$3BC\r\n\r\n70000\r\n-1\r\n$1FF\r\n0\r\n",
         {10, 7, 956, "", 70000 & 0xFFFF, 0xFFFF, 0x1FF, 0},
         nullptr},
        {"device type 11 starts on device 0",
         "11\r\n1\r\n888\r\n\r\n1\r\n2\r\n3\r\n4\r\n",
         {0, 1, 888, "", 1, 2, 3, 4},
         nullptr},
        {"device type -1 starts on device 0",
         "-1\r\n1\r\n888\r\n\r\n1\r\n2\r\n3\r\n4\r\n",
         {0, 1, 888, "", 1, 2, 3, 4},
         nullptr},
        {"device type 65537 starts on device 0",
         "65537\r\n1\r\n888\r\n\r\n1\r\n2\r\n3\r\n4\r\n",
         {0, 1, 888, "", 1, 2, 3, 4},
         nullptr},
        {"short file: line 5 missing",
         "3\r\n1\r\n888\r\n",
         {3, 1, 888, "", 0xFF, 0xFF, 0xFF, 0xFF},
         "'' is not a valid integer value"},
        {"non-numeric line 6",
         "6\r\n2\r\n632\r\n\r\n255\r\nabc\r\n1\r\n1\r\n",
         {6, 2, 632, "", 255, 0xFF, 0xFF, 0xFF},
         "'abc' is not a valid integer value"},
        {"empty line 1", "\r\n1\r\n888\r\n", kStart, "'' is not a valid integer value"},
        {"blank after a number", "4 \r\n", kStart, "'4 ' is not a valid integer value"},
        {"empty file", "", kStart, "'' is not a valid integer value"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the globals so a value from the case before cannot hide a line the load
        // failed to assign.
        ResetSharedState();
        writeSettings(c.file);
        // An optional, because a failure whose text is empty must still count as a failure.
        std::optional<QString> failure;
        try {
            LoadSettings();
        } catch (const ConversionError& e) {
            failure = e.text();
        }
        if (c.failure != nullptr) {
            EXPECT_EQ(failure.value_or("<no failure>"), QString(c.failure));
        } else {
            EXPECT_FALSE(failure.has_value()) << failure.value_or("").toStdString();
        }
        expectValues(c.values);
        // None of these files names a hex file, so the buffer stays erased whatever the numbers
        // do.
        EXPECT_TRUE(bufferErased());
    }
}

TEST_F(SettingsTest, NoSettingsFileKeepsTheStartValues)
{
    // Without a file LoadSettings throws nothing and changes nothing.
    LoadSettings();
    expectValues(kStart);
    EXPECT_TRUE(bufferErased());
}

TEST_F(SettingsTest, TheNamedHexFileIsReloadedOrForgotten)
{
    const QByteArray good = record(0x0000, 0, {0x12, 0x34}) + "\r\n:00000001FF\r\n";
    QByteArray badChecksum = record(0x0010, 0, {0xAB, 0xCD});
    // The last character always changes ('0' becomes '1', anything else becomes '0'), so this
    // record is guaranteed to be corrupted.
    badChecksum[badChecksum.size() - 1] = badChecksum.endsWith('0') ? '1' : '0';
    writeBytes(path("good.hex"), good);
    // A valid record at 0 comes before the broken one at 0x10; the expected cells show that both
    // records' bytes are stored even though the load reports the checksum error.
    writeBytes(path("bad checksum.hex"), record(0x0000, 0, {0x55}) + "\r\n" + badChecksum + "\r\n");
    QDir(m_dir.path()).mkdir("folder.hex");

    struct Case {
        const char* name;
        QString hexPath;
        QString keptPath; // HexFilePath afterwards
        QString status;   // StatusMessage afterwards
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        {"valid file restores the buffer", path("good.hex"), path("good.hex"), "OK", {{0, 0x12}, {1, 0x34}}},
        {"checksum error keeps the partial cells and the path",
         path("bad checksum.hex"),
         path("bad checksum.hex"),
         "Data Checksum Error . . .",
         {{0x00, 0x55}, {0x10, 0xAB}, {0x11, 0xCD}}},
        {"deleted file is forgotten", path("deleted.hex"), "", "before", {}},
        {"a folder is forgotten", path("folder.hex"), "", "before", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        // A marker that shows whether loading wrote a status: it survives only when no hex file
        // was read, as for the missing file and the folder.
        StatusMessage = "before";
        writeSettings("8\r\n4\r\n888\r\n" + c.hexPath.toUtf8() + "\r\n255\r\n255\r\n255\r\n255\r\n");
        LoadSettings();
        EXPECT_EQ(DeviceType, 8);
        EXPECT_EQ(HexFilePath, c.keptPath);
        EXPECT_EQ(StatusMessage, c.status);
        // Listed cells must hold their value and every other cell 0xFF; ASSERT stops at the first
        // wrong cell instead of reporting thousands.
        for (std::size_t i = 0; i < kBufferCells; ++i) {
            int want = 0xFF;
            for (const auto& [cell, value] : c.cells)
                if (static_cast<std::size_t>(cell) == i)
                    want = value;
            ASSERT_EQ(DataBuffer[i], want) << "cell " << i;
        }
    }
}

TEST_F(SettingsTest, ABadNumberAfterThePathLoadsNoHexFileAndForgetsIt)
{
    writeBytes(path("good.hex"), record(0x0000, 0, {0x12}) + "\r\n");
    writeSettings("2\r\n1\r\n888\r\n" + path("good.hex").toUtf8() + "\r\n255\r\nxyz\r\n");
    EXPECT_THROW(LoadSettings(), ConversionError);
    expectValues({2, 1, 888, "", 255, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(bufferErased());
}

TEST_F(SettingsTest, AHexFileThatFailsToConvertAtStartUpKeepsItsCellsAndPath)
{
    writeBytes(path("broken.hex"), record(0x0000, 0, {0x21}) + "\r\n:01000100ZZ00\r\n");
    writeSettings("5\r\n0\r\n888\r\n" + path("broken.hex").toUtf8() + "\r\n255\r\n255\r\n255\r\n255\r\n");
    try {
        LoadSettings();
        ADD_FAILURE() << "no conversion failure";
    } catch (const ConversionError& e) {
        // The '$' in the text shows the bad byte pair is converted as a '$' hexadecimal number,
        // the same form the settings lines accept.
        EXPECT_EQ(e.text(), QString("'$ZZ' is not a valid integer value"));
    }
    // The settings lines were read before the hex file failed, and the first record's byte at cell
    // 0 stays while cell 1 is never reached.
    EXPECT_EQ(DeviceType, 5);
    EXPECT_EQ(HexFilePath, path("broken.hex"));
    EXPECT_EQ(DataBuffer[0], 0x21);
    EXPECT_EQ(DataBuffer[1], 0xFF);
}

TEST_F(SettingsTest, SaveAndLoadGiveBackTheValues)
{
    const struct {
        const char* name;
        QString hexName; // inside the temporary folder; empty: no hex file
    } cases[] = {
        {"no hex file", ""}, {"plain name", "a.hex"}, {"blanks and non-ASCII letters", "Prüfung µC 1.hex"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        const QString hex = c.hexName.isEmpty() ? QString() : path(c.hexName);
        if (!hex.isEmpty())
            writeBytes(hex, record(0x0003, 0, {0x99}) + "\r\n:00000001FF\r\n");
        const SettingsValues saved{10, 6, 0x278, hex, 0xFE, 0xDF, 0x62, 0xFC};
        DeviceType = saved.deviceType;
        LockBitSelection = saved.lockBits;
        LptBasePort = saved.port;
        HexFilePath = saved.hexPath;
        FuseExtByte = saved.ext;
        FuseHighByte = saved.high;
        FuseLowByte = saved.low;
        LockByte = saved.lock;
        SaveSettings();

        ResetSharedState();
        LoadSettings();
        expectValues(saved);
        EXPECT_EQ(DataBuffer[3], hex.isEmpty() ? 0xFF : 0x99);
    }
}

TEST_F(SettingsTest, APathWithALineBreakIsNotRemembered)
{
    DeviceType = 7;
    HexFilePath = path("two\nlines.hex");
    FuseLowByte = 0x11;
    SaveSettings();
    EXPECT_EQ(readBytes(settingsFile()), QByteArray("7\r\n0\r\n888\r\n\r\n255\r\n255\r\n17\r\n255\r\n"));
    ResetSharedState();
    LoadSettings();
    expectValues({7, 0, 888, "", 0xFF, 0xFF, 0x11, 0xFF});
}

TEST_F(SettingsTest, SaveMakesAMissingFolder)
{
    const QString folder = path("config/varnex");
    buffer::SetSettingsDirectory(folder);
    // Two folder levels are missing, so the save must create parents as well; the contents are the
    // reset values.
    SaveSettings();
    EXPECT_EQ(readBytes(QDir(folder).filePath(buffer::kSettingsFileName)),
              QByteArray("0\r\n0\r\n888\r\n\r\n255\r\n255\r\n255\r\n255\r\n"));
}

TEST_F(SettingsTest, AFailedSaveLeavesTheOldFileAndThrowsThePlatformText)
{
    const QByteArray old = "3\r\n0\r\n888\r\n\r\n255\r\n255\r\n255\r\n255\r\n";
    writeSettings(old);
    writeBytes(path("plain"), "not a folder");
    DeviceType = 9;

    struct Case {
        const char* name;
        QString dir;
        bool fullDisk;
        // EFBIG, not ENOSPC: the full disk is imitated with a file-size limit.
        int error;
    } cases[] = {
        {"folder is a regular file", path("plain"), false, ENOTDIR},
        {"disk full while writing", m_dir.path(), true, EFBIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buffer::SetSettingsDirectory(c.dir);
        try {
            // The limit is destroyed with the try block, before the handler and the reads below
            // run, so only the save itself is limited; eight bytes are fewer than any eight-line
            // file.
            std::optional<FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(8);
            SaveSettings();
            ADD_FAILURE() << "no file error";
        } catch (const FileError& e) {
            // The thrown text is the platform's message for the error number, with nothing added.
            EXPECT_EQ(e.text(), QString::fromLocal8Bit(std::strerror(c.error)));
        }
        EXPECT_EQ(readBytes(settingsFile()), old);
        EXPECT_EQ(readBytes(path("plain")), QByteArray("not a folder"));
        // Only the old settings file and the plain file remain, so a failed save leaves no
        // temporary file behind.
        EXPECT_EQ(filesIn(m_dir.path()), QString("Vivez_Varnex.set plain"));
    }
}

// ---- Where the file lives ---------------------------------------------------------------

TEST_F(SettingsTest, TheFileLivesBesideTheProgramUnlessThatFolderIsReadOnly)
{
    enum Where { None, Beside, Config };
    const struct {
        const char* name;
        bool besideWritable;
        bool besideExists, configExists;
        // write is where a save goes; read is the file a load opens, None when no file exists.
        Where write, read;
    } cases[] = {
        {"writable folder, no file yet", true, false, false, Beside, None},
        {"writable folder, file beside", true, true, false, Beside, Beside},
        {"writable folder, only a configuration file", true, false, true, Beside, Config},
        {"writable folder, both: beside wins", true, true, true, Beside, Beside},
        {"read-only folder, no file yet", false, false, false, Config, None},
        {"read-only folder, shipped file beside", false, true, false, Config, Beside},
        {"read-only folder, both: the saved one wins", false, true, true, Config, Config},
        {"read-only folder, only a configuration file", false, false, true, Config, Config},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets new folders, so files written in an earlier case cannot change this
        // case's answer.
        const QString beside = path(QStringLiteral("bin%1").arg(round));
        const QString config = path(QStringLiteral("config%1").arg(round++));
        QDir().mkpath(beside);
        QDir().mkpath(config);
        if (c.besideExists)
            writeBytes(QDir(beside).filePath(buffer::kSettingsFileName), "1");
        if (c.configExists)
            writeBytes(QDir(config).filePath(buffer::kSettingsFileName), "2");
        // The writable flag is passed in rather than probed, so no folder has to be made
        // read-only.
        const buffer::SettingsPlaces places{beside, c.besideWritable, config};
        const auto fileOf = [&](Where where) {
            return where == None
                       ? QString()
                       : QDir(where == Beside ? beside : config).filePath(buffer::kSettingsFileName);
        };
        EXPECT_EQ(buffer::SettingsWritePath(places), fileOf(c.write));
        EXPECT_EQ(buffer::SettingsReadPath(places), fileOf(c.read));
    }
}

TEST_F(SettingsTest, WithoutAnApplicationObjectTheProgramFolderIsTheExecutables)
{
    // The executable's own name is looked for in the reported folder to show it is the folder that
    // holds the test program.
    const buffer::SettingsPlaces places = buffer::DefaultSettingsPlaces();
    EXPECT_TRUE(QFileInfo(QDir(places.executableDir).filePath("test_buffer")).isFile())
        << places.executableDir.toStdString();
}

} // namespace
