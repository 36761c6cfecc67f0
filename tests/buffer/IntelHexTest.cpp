/*
 * Exercises the Intel HEX loader and saver through the program's shared globals. Each test sets
 * DeviceType, HexFilePath, DataBuffer or StatusMessage, calls LoadHexFile, LoadHexText or
 * SaveHexFile, and then checks the status text, every buffer cell and the bytes on disk. The
 * HexFileTest fixture owns a temporary folder for the files and resets the shared state before
 * each test; table-driven tests reset it again before each case because all their cases run inside
 * one fixture. Expected buffers are sparse maps of changed cells, with every unlisted cell taken
 * as 0xFF. Failures that are not reported as a status text are expected as a thrown
 * ConversionError or FileError, which leaves StatusMessage as it was.
 */
#include "FileFixtures.h"

#include "buffer/Checksum.h"
#include "buffer/IntelHex.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "devices/Catalogue.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

using namespace varnex;
using namespace varnex::core;
using namespace varnex::testing;
using buffer::LoadHexFile;
using buffer::SaveHexFile;

namespace
{

using Cells = std::map<int, int>; // cell -> value; every other cell is expected at 0xFF

// Maps consecutive cells from address onward to data; address 0x10 with {7, 8} gives {0x10: 7,
// 0x11: 8}.
Cells cellsFrom(int address, const std::vector<uint8_t>& data)
{
    Cells cells;
    for (std::size_t i = 0; i < data.size(); ++i)
        cells[address + static_cast<int>(i)] = data[i];
    return cells;
}

// Returns a copy of a with b laid over it, so on a shared cell the value from b wins.
Cells merged(Cells a, const Cells& b)
{
    for (const auto& [cell, value] : b)
        a[cell] = value;
    return a;
}

// Every cell of the whole buffer against the expectation, reporting the first few misses.
void expectBuffer(const Cells& expected)
{
    // Stops after five mismatches, so a wholly wrong buffer of tens of thousands of cells yields
    // five messages instead of one per cell.
    int misses = 0;
    for (std::size_t i = 0; i < kBufferCells && misses < 5; ++i) {
        const auto it = expected.find(static_cast<int>(i));
        // A cell absent from the map must still hold the erased value 0xFF.
        const int want = it == expected.end() ? 0xFF : it->second;
        if (DataBuffer[i] != want) {
            ADD_FAILURE() << "cell 0x" << std::hex << i << " is 0x" << DataBuffer[i] << ", expected 0x"
                          << want;
            ++misses;
        }
    }
}

QByteArray withWrongChecksum(QByteArray line)
{
    // Reads the last two hex digits as the checksum and puts back that value plus one, wrapped to
    // a byte, so FF becomes 00 and the line misses its check by exactly one.
    const int last = line.right(2).toInt(nullptr, 16);
    line.chop(2);
    return line + QByteArray::number((last + 1) & 0xFF, 16).rightJustified(2, '0').toUpper();
}

QString platformText(int error)
{
    // The expected text of a FileError: the C library's message for the errno value, decoded in
    // the local 8-bit encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}

// Each test gets its own QTemporaryDir, removed with the fixture, so files from one test never
// meet those of another.
class HexFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Puts the shared globals back to their starting state; the tests expect an all-0xFF
        // buffer after it.
        ResetSharedState();
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    void selectDevice(uint16_t type)
    {
        DeviceType = type;
        // Must follow every change of DeviceType, since the save, checksum and erase tests below
        // rely on DeviceSize matching the selected device.
        devices::SetDeviceSize();
    }

    // Writes `content` as a file and loads it.
    void load(const QByteArray& content)
    {
        // LoadHexFile takes no argument and reads the global path, so the path has to be set
        // before the call.
        HexFilePath = path("in.hex");
        writeBytes(HexFilePath, content);
        LoadHexFile();
    }

    QTemporaryDir m_dir;
};

// ---- Loading: results and the cells they leave -----------------------------------------

struct LoadCase {
    const char* name;
    QByteArray file;
    QString status;
    Cells cells;
};

// The cases show the loader's rules: reading stops at the first end record, a record's data bytes
// are stored before its checksum is checked, a bad line ends the load but keeps what earlier
// records stored, lower-case digits and CR, LF or CRLF line ends are accepted, and the buffer ends
// at 0x8800, so a 16-byte record at 0x87F8 stores only its first eight bytes before reporting the
// address as out of range.
std::vector<LoadCase> loadCases()
{
    // A complete end record with CRLF; the CR case uses end.left(11) to take it without its line
    // end.
    const QByteArray end = ":00000001FF\r\n";
    const QByteArray r1 = record(0x0000, 0, {0x11, 0x22});
    const QByteArray r2 = record(0x0010, 0, {0x33});
    const QByteArray r3 = record(0x0020, 0, {0x44, 0x55});
    // The cells r1, r2 and r3 store together, shared by the line-end and address-order cases.
    const Cells r123 = {{0x00, 0x11}, {0x01, 0x22}, {0x10, 0x33}, {0x20, 0x44}, {0x21, 0x55}};
    return {
        {"empty file", "", "OK", {}},
        {"only empty lines", "\r\n\n\r\n", "OK", {}},
        {"end record first; malformed lines after it are never read",
         end + ":10ZZ\r\n" + record(0, 0, {1, 2}) + "\r\n",
         "OK",
         {}},
        {"end record's other fields are not examined", ":ZZZZZZ01\r\n" + r1 + "\r\n", "OK", {}},
        {"types 02 to 05 skipped unchecked; data after 04 at its 16-bit address",
         ":02000002123400\r\n:040000030000000000\r\n:02000004000100\r\n:04000005000000CD00\r\n"
         ":ZZZZZZ05\r\n" +
             record(0x0010, 0, {0xAA, 0xBB}) + "\r\n" + end,
         "OK",
         {{0x10, 0xAA}, {0x11, 0xBB}}},
        {"record 8 cells below the buffer end stores 8 bytes",
         record(0x87F8, 0, bytesFrom(0x40, 16)) + "\r\n", buffer::kAddressOutOfRange,
         cellsFrom(0x87F8, bytesFrom(0x40, 8))},
        {"record at 0x8800 stores nothing",
         record(0x8800, 0, {1, 2}) + "\r\n",
         buffer::kAddressOutOfRange,
         {}},
        {"record at 0xFFFF stores nothing", record(0xFFFF, 0, {1}) + "\r\n", buffer::kAddressOutOfRange, {}},
        {"count 00 with a right checksum stores nothing", record(0x1234, 0, {}) + "\r\n" + end, "OK", {}},
        {"count 00 with a wrong checksum", ":0012340000\r\n", buffer::kDataChecksumError, {}},
        {"wrong checksum: the record's bytes are already stored, later lines unread",
         withWrongChecksum(record(0x0100, 0, {1, 2, 3})) + "\r\n" + record(0x0200, 0, {9}) + "\r\n",
         buffer::kDataChecksumError,
         {{0x100, 1}, {0x101, 2}, {0x102, 3}}},
        {"blank before the colon", " " + r1 + "\r\n", buffer::kInvalidHexFormat, {}},
        {"a line of blanks is not empty", "   \r\n", buffer::kInvalidHexFormat, {}},
        {"a bad line keeps what earlier records stored",
         r1 + "\r\nX\r\n" + r2 + "\r\n",
         buffer::kInvalidHexFormat,
         {{0x00, 0x11}, {0x01, 0x22}}},
        {"lower-case digits",
         record(0x1AB0, 0, {0xAB, 0xCD, 0xEF}).toLower() + "\r\n",
         "OK",
         {{0x1AB0, 0xAB}, {0x1AB1, 0xCD}, {0x1AB2, 0xEF}}},
        {"LF line ends", r1 + "\n" + r2 + "\n" + r3 + "\n:00000001FF\n", "OK", r123},
        {"mixed line ends, last line without one and no end record", r1 + "\r\n" + r2 + "\n" + r3, "OK",
         r123},
        {"CR line ends", r1 + "\r" + r2 + "\r" + r3 + "\r" + end.left(11) + "\r", "OK", r123},
        {"CR, CRLF and LF mixed, with an empty line", r1 + "\r\r\n" + r2 + "\n" + r3 + "\r" + end, "OK",
         r123},
        {"records out of address order", r3 + "\r\n" + r1 + "\r\n" + r2 + "\r\n" + end, "OK", r123},
        {"a 255-byte record", record(0x1000, 0, bytesFrom(0, 255)) + "\r\n" + end, "OK",
         cellsFrom(0x1000, bytesFrom(0, 255))},
        {"32-byte records behind an extended linear address record",
         record(0, 4, {0, 0}) + "\r\n" + record(0x0000, 0, bytesFrom(0x80, 32)) + "\r\n" +
             record(0x0020, 0, bytesFrom(0xA0, 32)) + "\r\n" + record(0, 3, {0, 0, 0, 0}) + "\r\n" + end,
         "OK", merged(cellsFrom(0, bytesFrom(0x80, 32)), cellsFrom(0x20, bytesFrom(0xA0, 32)))},
        {"characters after the checksum are not looked at",
         record(0x0005, 0, {7}) + " ; note\r\n" + end,
         "OK",
         {{0x05, 7}}},
        {"a later record overwrites an earlier one",
         record(0x30, 0, {1, 2}) + "\r\n" + record(0x31, 0, {9}) + "\r\n",
         "OK",
         {{0x30, 1}, {0x31, 9}}},
    };
}

TEST_F(HexFileTest, LoadResultsAndStoredCells)
{
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        // A sentinel: a different status afterwards proves the load wrote its own result; in the
        // throwing tests below, an unchanged one proves the status was left alone.
        StatusMessage = "earlier";
        load(c.file);
        EXPECT_EQ(StatusMessage, c.status);
        expectBuffer(c.cells);
    }
}

// Extended segment (02) and linear (04) address records move the data records after them.
// A zero base (what many linkers write first) changes nothing; the EEPROM section a linker
// places at 0x810000 ends the load as out of range instead of landing on cell 0.
TEST_F(HexFileTest, ExtendedAddressRecordsMoveTheDataAfterThem)
{
    const QByteArray end = ":00000001FF\r\n";
    const QByteArray flash = record(0x0000, 0, {0x0C, 0x94, 0x2A, 0x00}) + "\r\n";
    const QByteArray eeprom = record(0x0000, 0, {0xDE, 0xAD}) + "\r\n";
    const Cells flashCells = cellsFrom(0, {0x0C, 0x94, 0x2A, 0x00});
    // Segment bases count in steps of 16 and linear bases in steps of 65536: segment base 0x0870
    // puts address 0x00FE at cell 0x87FE, so of bytes 1, 2, 3 only two fit below 0x8800 before the
    // load reports out of range, and linear base 0x0081 sends the EEPROM data to 0x810000.
    const struct {
        const char* name;
        QByteArray file;
        QString status;
        Cells cells;
    } cases[] = {
        {"linear base 0 before the data", record(0, 4, {0x00, 0x00}) + "\r\n" + flash + end, "OK",
         flashCells},
        {"segment base 0 before the data", record(0, 2, {0x00, 0x00}) + "\r\n" + flash + end, "OK",
         flashCells},
        {"EEPROM behind linear base 0x0081", flash + record(0, 4, {0x00, 0x81}) + "\r\n" + eeprom + end,
         buffer::kAddressOutOfRange, flashCells},
        {"segment base 0x0100: cells from 0x1000",
         record(0, 2, {0x01, 0x00}) + "\r\n" + record(0x0010, 0, {0x11, 0x22}) + "\r\n" + end,
         "OK",
         {{0x1010, 0x11}, {0x1011, 0x22}}},
        {"segment base 0x0870: a record that crosses the buffer end stores up to it",
         record(0, 2, {0x08, 0x70}) + "\r\n" + record(0x00FE, 0, {1, 2, 3}) + "\r\n" + end,
         buffer::kAddressOutOfRange,
         {{0x87FE, 1}, {0x87FF, 2}}},
        {"a later base 0 puts the data back at its 16-bit address",
         record(0, 2, {0x01, 0x00}) + "\r\n" + record(0x0000, 0, {0x33}) + "\r\n" + record(0, 4, {0, 0}) +
             "\r\n" + record(0x0000, 0, {0x44}) + "\r\n" + end,
         "OK",
         {{0x1000, 0x33}, {0x0000, 0x44}}},
        {"linear base 1: nothing stored",
         record(0, 4, {0x00, 0x01}) + "\r\n" + record(0x0000, 0, {0x55}) + "\r\n" + end,
         buffer::kAddressOutOfRange,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        StatusMessage = "earlier";
        load(c.file);
        EXPECT_EQ(StatusMessage, c.status);
        expectBuffer(c.cells);
    }
}

// The file commands read through the same loader as the in-memory entry: one text, one
// result, one buffer.
TEST_F(HexFileTest, InMemoryLoadMatchesTheFileLoad)
{
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        load(c.file);
        // Keeps the file load's result; DataBuffer is a std::array, so the next line copies every
        // cell.
        const QString fromFile = StatusMessage;
        const auto cellsFromFile = DataBuffer;
        ResetSharedState();
        // The same text through the in-memory entry, after a fresh reset so that only this call
        // shapes the outcome.
        buffer::LoadHexText(c.file);
        EXPECT_EQ(StatusMessage, fromFile);
        // Compares with == inside EXPECT_TRUE so that a mismatch does not print the whole buffer.
        EXPECT_TRUE(DataBuffer == cellsFromFile);
    }
    // The save side of the same rule: the file written must equal SavedHexText byte for byte for
    // the same device and buffer.
    selectDevice(9);
    DataBuffer[0x1234] = 0x42;
    HexFilePath = path("out.hex");
    SaveHexFile();
    EXPECT_EQ(readBytes(HexFilePath), buffer::SavedHexText());
}

TEST_F(HexFileTest, LoadOverlaysTheBufferAndLeavesTheChecksumToTheCaller)
{
    selectDevice(4); // AT90S1200, 1088 cells
    DataBuffer[0] = 0x00;
    DataBuffer[1] = 0x01;
    DataBuffer[0x2000] = 0x5A; // far above the device range
    // Records the checksum before the load; loading must not recompute it, so BufferChecksum still
    // holds this value afterwards.
    buffer::ComputeBufferChecksum();
    const uint32_t before = BufferChecksum;

    // Each record overwrites only its own cell; 0x0500 lies beyond the 1088-cell device yet is
    // still stored, while cells 0 and 0x2000 keep their earlier values.
    load(record(0x0001, 0, {0x77}) + "\r\n" + record(0x0500, 0, {0x66}) + "\r\n:00000001FF\r\n");

    EXPECT_EQ(StatusMessage, "OK");
    expectBuffer({{0x0000, 0x00}, {0x0001, 0x77}, {0x0500, 0x66}, {0x2000, 0x5A}});
    EXPECT_EQ(BufferChecksum, before);
}

// ---- Loading: conversion failures ------------------------------------------------------

struct ConversionCase {
    const char* name;
    QByteArray file;
    QString text;
    Cells cells;
};

TEST_F(HexFileTest, FieldsThatAreNotHexEndTheLoadWithTheFieldInTheText)
{
    // Each expected text is the failing field with '$' put in front; a field cut short by the line
    // end shows as '$' alone. Data bytes that come before the bad field are already stored, as the
    // cells show.
    const ConversionCase cases[] = {
        {"colon alone", ":\r\n", "'$' is not a valid integer value", {}},
        {"line ends before the type", ":1000\r\n", "'$' is not a valid integer value", {}},
        {"bad type", ":000000G0\r\n", "'$G0' is not a valid integer value", {}},
        {"bad count", ":G1000000\r\n", "'$G1' is not a valid integer value", {}},
        {"sign in the count", ":-1000000\r\n", "'$-1' is not a valid integer value", {}},
        {"blank in the count", ": 1000000\r\n", "'$ 1' is not a valid integer value", {}},
        {"bad address", ":0100X000\r\n", "'$00X0' is not a valid integer value", {}},
        {"bad data byte after a good one",
         ":03000000AABGCC00\r\n",
         "'$BG' is not a valid integer value",
         {{0x00, 0xAA}}},
        {"blank inside the data", ":0400000011 22\r\n", "'$ 2' is not a valid integer value", {{0x00, 0x11}}},
        {"checksum missing",
         ":020000001122\r\n",
         "'$' is not a valid integer value",
         {{0x00, 0x11}, {0x01, 0x22}}},
        {"earlier records stay",
         record(0x40, 0, {5}) + "\r\n:0100000G\r\n",
         "'$0G' is not a valid integer value",
         {{0x40, 5}}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        StatusMessage = "earlier";
        try {
            load(c.file);
            ADD_FAILURE() << "no conversion failure";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.text(), c.text);
        }
        // The exception leaves the loader before any status is set, so the sentinel survives.
        EXPECT_EQ(StatusMessage, "earlier");
        expectBuffer(c.cells);
    }
}

// ---- Loading: files that cannot be read ------------------------------------------------

TEST_F(HexFileTest, FilesThatCannotBeOpenedThrowThePlatformText)
{
    // Target for the "a folder" case, whose message differs by platform and so is only required to
    // be non-empty.
    QDir(m_dir.path()).mkdir("folder");
    struct Case {
        const char* name;
        QString path;
        QString text; // empty: any non-empty text
    } cases[] = {
        {"missing file", path("gone.hex"), platformText(ENOENT)},
        {"missing folder", path("nowhere/x.hex"), platformText(ENOENT)},
        {"a folder", path("folder"), {}},
        // A device that never ends must not keep the window waiting for ever.
        {"an endless device", QStringLiteral("/dev/zero"), QStringLiteral("Not a regular file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        StatusMessage = "earlier";
        HexFilePath = c.path;
        try {
            LoadHexFile();
            ADD_FAILURE() << "no file error";
        } catch (const FileError& e) {
            if (c.text.isEmpty())
                EXPECT_FALSE(e.text().isEmpty());
            else
                EXPECT_EQ(e.text(), c.text);
        }
        EXPECT_EQ(StatusMessage, "earlier");
        // A load that cannot open its file must leave every cell erased.
        expectBuffer({});
    }
}

TEST_F(HexFileTest, AVeryLongLineWithoutLineEndsIsReadInBoundedPieces)
{
    // A data record followed by megabytes of junk on the same line, then a second record.
    QByteArray file = record(0x0000, 0, {0x12}) + QByteArray(4 * 1024 * 1024, 'x') + "\n" +
                      record(0x0001, 0, {0x34}) + "\n";
    // The junk follows the first record's checksum on the same line, where characters are never
    // parsed, so both records must still be stored after the 4 MB line.
    load(file);
    EXPECT_EQ(StatusMessage, "OK");
    expectBuffer({{0, 0x12}, {1, 0x34}});
}

// ---- Saving ----------------------------------------------------------------------------

QList<QByteArray> linesOf(const QByteArray& file)
{
    // A file ending in '\n' splits into a final empty piece, which is checked and then dropped.
    QList<QByteArray> lines = file.split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "file does not end with a line end";
    lines.removeLast();
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << "line without CR: " << line.constData();
        // Removes the CR so that each line is compared without its CRLF.
        line.chop(1);
    }
    return lines;
}

TEST_F(HexFileTest, SavedErasedBufferHasOneLinePerSixteenCellsAndTheEndLine)
{
    const struct {
        uint16_t type;
        int dataLines;
    } cases[] = {{4, 68}, {2, 768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(devices::kDevices[c.type].name);
        ResetSharedState();
        selectDevice(c.type);
        HexFilePath = path("erased.hex");
        SaveHexFile();
        EXPECT_EQ(StatusMessage, "OK");

        const QByteArray bytes = readBytes(HexFilePath);
        const QList<QByteArray> lines = linesOf(bytes);
        ASSERT_EQ(lines.size(), c.dataLines + 1);
        // Worked checksums: 0x10 + 16 × 0xFF = 4096, a multiple of 256, gives 00; the next line
        // adds 0x10 from its address, 4112 mod 256 = 16, and 256 − 16 = 0xF0.
        EXPECT_EQ(lines[0], ":10000000" + QByteArray(32, 'F') + "00");
        EXPECT_EQ(lines[1], ":10001000" + QByteArray(32, 'F') + "F0");
        for (int i = 0; i < c.dataLines; ++i)
            ASSERT_EQ(lines[i].size(), 43) << "line " << i;
        EXPECT_EQ(lines.last(), ":00000001FF");
        // Each data line is 43 characters plus CRLF, 45 bytes; the end line is 11 plus CRLF, 13
        // bytes.
        EXPECT_EQ(bytes.size(), c.dataLines * 45 + 13);
    }
}

TEST_F(HexFileTest, SavedLinesCarryCellsInUpperCaseAndTheirChecksum)
{
    selectDevice(9); // ATmega8: EEPROM image from cell 0x2000
    for (int i = 0; i < 16; ++i)
        DataBuffer[i] = static_cast<uint16_t>(i);
    DataBuffer[0x00A0] = 0xab;
    DataBuffer[0x2000] = 0x12;
    DataBuffer[0x2200] = 0x00; // first cell above the device range: not saved
    HexFilePath = path("pattern.hex");
    SaveHexFile();

    const QList<QByteArray> lines = linesOf(readBytes(HexFilePath));
    // 0x2200 cells / 16 = 0x220 data lines, plus the end line.
    ASSERT_EQ(lines.size(), 0x2200 / 16 + 1);
    EXPECT_EQ(lines[0], ":10000000000102030405060708090A0B0C0D0E0F78");
    // The lower-case 0xab is written as AB; the checksum is 0x10 + 0xA0 + 0xAB + 15 × 0xFF = 4172,
    // mod 256 = 76, and 256 − 76 = 0xB4.
    EXPECT_EQ(lines[0xA], ":1000A000AB" + QByteArray(30, 'F') + "B4");
    EXPECT_EQ(lines[0x200], ":1020000012" + QByteArray(30, 'F') + "CD");
    EXPECT_EQ(lines[0x21F], ":1021F000" + QByteArray(32, 'F') + "EF");
    EXPECT_EQ(lines.last(), ":00000001FF");
}

TEST_F(HexFileTest, SaveAndLoadGiveBackEveryDeviceRange)
{
    for (uint16_t type = 0; type < devices::kDeviceCount; ++type) {
        SCOPED_TRACE(devices::kDevices[type].name);
        ResetSharedState();
        selectDevice(type);
        for (uint32_t i = 0; i < DeviceSize; ++i)
            DataBuffer[i] = static_cast<uint16_t>((i * 7 + i / 256 + 3) & 0xFF);
        const std::array<uint16_t, kBufferCells> saved = DataBuffer;
        const uint32_t sum = buffer::ComputeBufferChecksum();
        HexFilePath = path(QStringLiteral("device%1.hex").arg(type));
        SaveHexFile();
        ASSERT_EQ(StatusMessage, "OK");

        // Resets before reloading so that the comparison proves the cells came from the file and
        // not from what the save left behind.
        ResetSharedState();
        selectDevice(type);
        HexFilePath = path(QStringLiteral("device%1.hex").arg(type));
        LoadHexFile();
        EXPECT_EQ(StatusMessage, "OK");
        EXPECT_TRUE(DataBuffer == saved);
        EXPECT_EQ(buffer::ComputeBufferChecksum(), sum);
    }
}

TEST_F(HexFileTest, SaveReplacesALongerOldFileWhole)
{
    selectDevice(4);
    HexFilePath = path("old.hex");
    // 100000 bytes, far more than the 3073 the save writes, so any tail left untruncated would
    // show.
    writeBytes(HexFilePath, QByteArray(100000, 'z'));
    SaveHexFile();
    const QByteArray bytes = readBytes(HexFilePath);
    EXPECT_EQ(bytes.size(), 68 * 45 + 13);
    EXPECT_TRUE(bytes.endsWith(":00000001FF\r\n"));
    // Only old.hex remains, so nothing written on the way is left in the folder.
    EXPECT_EQ(filesIn(m_dir.path()), QString("old.hex"));
}

TEST_F(HexFileTest, AFailedSaveLeavesTheOldFileAndThrowsThePlatformText)
{
    const QByteArray old = record(0, 0, {1, 2, 3}) + "\r\n:00000001FF\r\n";
    // A regular file named plain, used below as if it were a folder so that creating a file inside
    // it fails with ENOTDIR.
    writeBytes(path("plain"), "not a folder");
    writeBytes(path("kept.hex"), old);
    QDir(m_dir.path()).mkdir("folder.hex");

    struct Case {
        const char* name;
        uint16_t device;
        QString path;
        rlim_t room;  // bytes a file may grow to; 0: no limit
        QString text; // empty: any non-empty text
    } cases[] = {
        {"folder is a regular file", 2, path("plain/x.hex"), 0, platformText(ENOTDIR)},
        {"name of a folder", 2, path("folder.hex"), 0, {}},
        // 34 KB for the AT89S53, written past any buffer; 3 KB for the AT90S1200, which a
        // buffered writer would hold back until the file is closed.
        {"disk full while writing a large file", 2, path("kept.hex"), 4096, platformText(EFBIG)},
        {"disk full while writing a small file", 4, path("kept.hex"), 1024, platformText(EFBIG)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectDevice(c.device);
        StatusMessage = "earlier";
        HexFilePath = c.path;
        try {
            // Created inside the try block, so the size limit and the SIGXFSZ handler are restored
            // during unwinding, before the checks on disk below run.
            std::optional<FileSizeLimit> limit;
            if (c.room != 0)
                limit.emplace(c.room);
            SaveHexFile();
            ADD_FAILURE() << "no file error";
        } catch (const FileError& e) {
            if (c.text.isEmpty())
                EXPECT_FALSE(e.text().isEmpty());
            else
                EXPECT_EQ(e.text(), c.text);
        }
        EXPECT_EQ(StatusMessage, "earlier");
        // Every failing case must leave kept.hex byte for byte as written, including the two that
        // target it under a size limit.
        EXPECT_EQ(readBytes(path("kept.hex")), old);
        EXPECT_EQ(readBytes(path("plain")), "not a folder");
        EXPECT_TRUE(QFileInfo(path("folder.hex")).isDir());
        // No temporary file is left behind.
        EXPECT_EQ(filesIn(m_dir.path()), QString("kept.hex plain"));
    }
}

TEST_F(HexFileTest, CellsAboveTheDeviceRangeCountAndSaveOnlyOnALargerDevice)
{
    selectDevice(4); // AT90S1200: 1088 cells, the last 0x043F
    load(record(0x0000, 0, {0x00}) + "\r\n" + record(0x0500, 0, {0x12}) + "\r\n:00000001FF\r\n");
    ASSERT_EQ(StatusMessage, "OK");

    // The expected sum adds up the device range: 1088 cells at 0xFF less 255 for cell 0, which was
    // loaded as 0x00; cell 0x500 lies outside the range and does not count.
    EXPECT_EQ(buffer::ComputeBufferChecksum(), 1088u * 255 - 255);
    HexFilePath = path("small.hex");
    SaveHexFile();
    QList<QByteArray> lines = linesOf(readBytes(HexFilePath));
    ASSERT_EQ(lines.size(), 68 + 1);
    EXPECT_EQ(lines[0], ":1000000000" + QByteArray(30, 'F') + "FF");
    EXPECT_FALSE(lines.join('\n').contains(":100500")) << "cell 0x500 lies outside the AT90S1200";

    selectDevice(9); // ATmega8: 0x2200 cells, so cell 0x500 is back in the device range
    // With 0x2200 cells, cell 0x500 now counts, so its 0x12 lowers the sum by a further 0xFF −
    // 0x12.
    EXPECT_EQ(buffer::ComputeBufferChecksum(), 0x2200u * 255 - 255 - (0xFF - 0x12));
    HexFilePath = path("large.hex");
    SaveHexFile();
    lines = linesOf(readBytes(HexFilePath));
    ASSERT_EQ(lines.size(), 0x2200 / 16 + 1);
    // Checksum 0x10 + 0x05 + 0x12 + 15 × 0xFF = 3864, mod 256 = 24, and 256 − 24 = 0xE8.
    EXPECT_EQ(lines[0x50], ":1005000012" + QByteArray(30, 'F') + "E8");
}

TEST_F(HexFileTest, EraseDeviceRangeStopsAtTheDeviceSize)
{
    selectDevice(5); // AT90S2313, 2176 cells
    DataBuffer[0] = 0x00;
    DataBuffer[2175] = 0x00;
    DataBuffer[2176] = 0x00;
    // Cells 0 and 2175, the first and last in range, go back to 0xFF; cell 2176, the first beyond
    // the range, keeps its 0x00.
    buffer::EraseDeviceRange();
    expectBuffer({{2176, 0x00}});
}

} // namespace
