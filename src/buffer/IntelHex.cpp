#include "buffer/IntelHex.h"

#include "buffer/AtomicFile.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/HexText.h"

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

// The field of `width` characters at 1-based `position`; a line that ends early gives a
// shorter or empty field, which fails the conversion with the characters there are.
int hexField(const QString& line, int position, int width)
{
    return HexFieldToInt(line.mid(position - 1, width));
}

// Reads records until one ends the load; returns the result text.
QString loadRecords(QFile& file)
{
    QByteArray raw;
    while (ReadTextLine(file, raw, kLongestRecord)) {
        if (raw.isEmpty())
            continue;
        // One character per byte, so positions count bytes whatever the file's encoding.
        const QString line = QString::fromLatin1(raw);
        if (line[0] != u':')
            return kInvalidHexFormat;

        const int type = hexField(line, 8, 2);
        if (type == kEndRecord)
            return QStringLiteral("OK");
        if (type != kDataRecord)
            continue; // segment, linear-address and start records: not used, not checked

        const int count = hexField(line, 2, 2);
        int address = hexField(line, 4, 4);
        uint8_t sum = static_cast<uint8_t>(count + (address >> 8) + (address & 0xFF));
        for (int i = 0; i < count; ++i) {
            if (address >= static_cast<int>(kBufferCells))
                return kAddressOutOfRange;
            const int value = hexField(line, 10 + 2 * i, 2);
            DataBuffer[address] = static_cast<uint16_t>(value);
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

void SaveHexFile()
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
    WriteFileAtomically(HexFilePath, text);
    StatusMessage = QStringLiteral("OK");
}

void EraseDeviceRange()
{
    const uint32_t end = std::min<uint32_t>(DeviceSize, kBufferCells);
    std::fill(DataBuffer.begin(), DataBuffer.begin() + end, kErasedCell);
}

} // namespace varnex::buffer
