#include "buffer/IntelHex.h"

#include "buffer/AtomicFile.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/HexText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace varnex::buffer
{

using namespace varnex::core;

namespace
{

// The longest record: ":" + count, address, type (8 digits) + 255 data bytes + checksum,
// 521 characters. Anything after the checksum field is never looked at.
constexpr int kLongestRecord = 1 + 8 + 2 * 255 + 2;

constexpr uint8_t kDataRecord = 0x00;
constexpr uint8_t kEndRecord = 0x01;
constexpr uint8_t kSegmentAddressRecord = 0x02; // base = value x 16
constexpr uint8_t kLinearAddressRecord = 0x04;  // base = value x 65536

// 0..15 for a hexadecimal digit of either case, else -1.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The base an extended address record sets for the data records after it, or -1 when the
// line is not a well-formed one (count 02, address 0000, four digits, right checksum): such a
// line is skipped unchecked as before, so files that loaded keep loading the same cells.
int64_t extendedBase(const QByteArray& line, uint8_t type)
{
    // ":02" "0000" type, four value digits, two checksum digits: 15 characters.
    if (line.size() < 15 || line.mid(1, 6) != "020000")
        return -1;
    auto digits = [&line](int from, int count) {
        uint value = 0;
        for (int i = from; i < from + count; ++i) {
            const int d = hexDigit(line[i]);
            if (d < 0)
                return -1;
            value = value * 16 + static_cast<uint>(d);
        }
        return static_cast<int>(value);
    };
    const int value = digits(9, 4);
    const int check = digits(13, 2);
    if (value < 0 || check < 0 || static_cast<uint8_t>(2 + type + (value >> 8) + (value & 0xFF) + check) != 0)
        return -1;
    return type == kSegmentAddressRecord ? int64_t(value) * 16 : int64_t(value) * 65536;
}

// The field of `width` characters at 1-based `position`; a line that ends early gives a
// shorter or empty field, which fails the conversion with the characters there are.
int hexField(const QByteArray& line, int position, int width)
{
    // A field of hexadecimal digits, the case of nearly every field, is converted in place:
    // the conversion's own path allocates three strings per field, which made a whole-buffer
    // load cost milliseconds. Anything else takes that path for its exact failure text.
    const int from = position - 1;
    if (from + width <= line.size()) {
        int value = 0;
        bool digits = true;
        for (int i = from; i < from + width && digits; ++i) {
            const int d = hexDigit(line[i]);
            digits = d >= 0;
            value = value * 16 + d;
        }
        if (digits)
            return value;
    }
    return HexFieldToInt(QString::fromLatin1(line.mid(from, width)));
}

// Reads records until one ends the load; returns the result text.
QString loadRecords(QIODevice& file)
{
    QByteArray line;
    // Added to every data record's address: set by extended segment (02) and extended linear
    // (04) address records. avr-objcopy puts a 04 record with 0x0081 before EEPROM bytes it
    // places at 0x810000; ignoring it would load them over the program memory from cell 0.
    int64_t base = 0;
    // Positions count bytes whatever the file's encoding; a field's characters go into a
    // failure text as Latin-1, one character per byte.
    while (ReadTextLine(file, line, kLongestRecord)) {
        if (line.isEmpty())
            continue;
        if (line[0] != ':')
            return kInvalidHexFormat;

        const int type = hexField(line, 8, 2);
        if (type == kEndRecord)
            return QStringLiteral("OK");
        if (type == kSegmentAddressRecord || type == kLinearAddressRecord) {
            if (const int64_t newBase = extendedBase(line, static_cast<uint8_t>(type)); newBase >= 0)
                base = newBase;
            continue;
        }
        if (type != kDataRecord)
            continue; // start records and unknown types: not used, not checked

        const int count = hexField(line, 2, 2);
        const int offset = hexField(line, 4, 4);
        uint8_t sum = static_cast<uint8_t>(count + (offset >> 8) + (offset & 0xFF));
        int64_t address = base + offset;
        for (int i = 0; i < count; ++i) {
            if (address >= static_cast<int64_t>(kBufferCells))
                return kAddressOutOfRange;
            const int value = hexField(line, 10 + 2 * i, 2);
            DataBuffer[static_cast<std::size_t>(address)] = static_cast<uint16_t>(value);
            sum = static_cast<uint8_t>(sum + value);
            ++address;
        }
        const int checksum = hexField(line, 10 + 2 * count, 2);
        if (static_cast<uint8_t>(sum + checksum) != 0)
            return kDataChecksumError;
    }
    return QStringLiteral("OK");
}

void appendHexByte(QByteArray& text, unsigned value)
{
    AppendHex(text, value & 0xFF, 2);
}

} // namespace

void LoadHexText(const QByteArray& text)
{
    QBuffer memory;
    memory.setData(text);
    memory.open(QIODevice::ReadOnly);
    StatusMessage = loadRecords(memory);
}

void LoadHexFile()
{
    QFile file(HexFilePath);
    // A device or a pipe (say /dev/zero picked in the file dialog) may never end: only
    // regular files are read.
    const QFileInfo info(HexFilePath);
    if (info.exists() && !info.isFile())
        throw FileError(info.isDir() ? QStringLiteral("Is a directory")
                                     : QStringLiteral("Not a regular file"));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString());
    // A conversion or read failure unwinds through ~QFile, which closes the file first.
    const QString result = loadRecords(file);
    file.close();
    StatusMessage = result;
}

QByteArray SavedHexText()
{
    // Whole 16-cell lines of the device range; DeviceSize is a multiple of 16 and never
    // beyond the buffer, the bound only guards the array.
    const uint32_t end = std::min<uint32_t>(DeviceSize, kBufferCells) & ~0xFu;
    QByteArray text;
    text.reserve(static_cast<int>(end / 16 * 45 + 13));
    for (uint32_t a = 0; a < end; a += 16) {
        text.append(":10");
        appendHexByte(text, a >> 8);
        appendHexByte(text, a & 0xFF);
        text.append("00");
        unsigned sum = 16 + (a >> 8) + (a & 0xFF);
        for (uint32_t i = 0; i < 16; ++i) {
            const unsigned value = DataBuffer[a + i] & 0xFF;
            appendHexByte(text, value);
            sum += value;
        }
        appendHexByte(text, (256 - sum % 256) % 256);
        text.append("\r\n");
    }
    text.append(":00000001FF\r\n");
    return text;
}

void SaveHexFile()
{
    WriteFileAtomically(HexFilePath, SavedHexText());
    StatusMessage = QStringLiteral("OK");
}

void EraseDeviceRange()
{
    const uint32_t end = std::min<uint32_t>(DeviceSize, kBufferCells);
    std::fill(DataBuffer.begin(), DataBuffer.begin() + end, kErasedCell);
}

} // namespace varnex::buffer
