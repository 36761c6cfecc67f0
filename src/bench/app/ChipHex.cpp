/*
 * Reads and writes a chip's program memory and EEPROM as Intel HEX text, treating both as one
 * address range in which the EEPROM bytes follow the last program byte. LoadChipHex checks each
 * record's header with hexByte, stores data bytes one at a time and stops at the end record.
 * SaveChipHex joins both memories into one image and writes it as 16-byte data records followed by
 * an end record. Both return false and set the error string when they fail.
 */
#include "bench/app/ChipHex.h"

#include <QFile>
#include <QTextStream>

namespace varnex::bench
{

namespace
{
bool hexByte(const QString& line, int pos, uint8_t& out)
{
    // pos is the offset of the first of two hex digits, so both must fit before the end of the
    // line.
    if (pos + 2 > line.size())
        return false;
    bool ok = false;
    // toUInt clears ok on a digit that is not hex. Two digits are at most 0xFF, so the cast loses
    // nothing.
    const uint v = line.mid(pos, 2).toUInt(&ok, 16);
    out = static_cast<uint8_t>(v);
    return ok;
}
} // namespace

bool LoadChipHex(ChipBase& chip, const QString& path, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = f.errorString();
        return false;
    }
    auto& program = chip.programMemory();
    auto& eeprom = chip.eeprom();
    int lineNo = 0;
    while (!f.atEnd()) {
        // trimmed removes the line end, so files with either "\r\n" or "\n" line ends parse the
        // same.
        const QString line = QString::fromLatin1(f.readLine()).trimmed();
        ++lineNo;
        if (line.isEmpty())
            continue;
        uint8_t count, hi, lo, type;
        if (!line.startsWith(u':') || !hexByte(line, 1, count) || !hexByte(line, 3, hi) || !hexByte(line, 5, lo) ||
            !hexByte(line, 7, type)) {
            error = QStringLiteral("line %1: not an Intel HEX record").arg(lineNo);
            return false;
        }
        // Type 1 is the end-of-file record. Lines after it are not read, and its own checksum is
        // not checked.
        if (type == 1)
            break;
        // Record types other than 0 and 1 are skipped without a checksum check, so addresses never
        // go past the 16-bit field.
        if (type != 0)
            continue;
        // The running checksum starts with the four header bytes and wraps modulo 256 in uint8_t.
        uint8_t sum = count + hi + lo + type;
        uint32_t address = (hi << 8) | lo;
        for (int i = 0; i < count; ++i, ++address) {
            uint8_t byte;
            if (!hexByte(line, 9 + 2 * i, byte)) {
                error = QStringLiteral("line %1: short record").arg(lineNo);
                return false;
            }
            sum += byte;
            // With 1024 program bytes, address 0x0400 is stored in eeprom[0] and 0x0401 in
            // eeprom[1].
            if (address < program.size()) {
                program[address] = byte;
            } else if (address - program.size() < eeprom.size()) {
                eeprom[address - program.size()] = byte;
            } else {
                error = QStringLiteral("line %1: address %2 is not in the chip")
                            .arg(lineNo)
                            .arg(address, 4, 16, QLatin1Char('0'));
                return false;
            }
        }
        uint8_t check;
        // Header, data and check byte must add up to 0 modulo 256. The record's data bytes are
        // already stored when this check fails.
        if (!hexByte(line, 9 + 2 * count, check) || static_cast<uint8_t>(sum + check) != 0) {
            error = QStringLiteral("line %1: checksum error").arg(lineNo);
            return false;
        }
    }
    return true;
}

bool SaveChipHex(const ChipBase& chip, const QString& path, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = f.errorString();
        return false;
    }
    // A copy of the program memory, so appending the EEPROM leaves the chip unchanged.
    std::vector<uint8_t> image = chip.programMemory();
    image.insert(image.end(), chip.eeprom().begin(), chip.eeprom().end());
    QTextStream out(&f);
    for (std::size_t a = 0; a < image.size(); a += 16) {
        const std::size_t n = std::min<std::size_t>(16, image.size() - a);
        // The type byte 00 adds nothing to the sum, so the sum starts with the count and the two
        // address bytes.
        uint8_t sum = static_cast<uint8_t>(n + (a >> 8) + (a & 0xFF));
        QString line = QStringLiteral(":%1%2")
                           .arg(uint(n), 2, 16, QLatin1Char('0'))
                           .arg(static_cast<uint>(a), 4, 16, QLatin1Char('0')) +
                       QStringLiteral("00");
        for (std::size_t i = 0; i < n; ++i) {
            line += QStringLiteral("%1").arg(uint(image[a + i]), 2, 16, QLatin1Char('0'));
            sum += image[a + i];
        }
        // The two's complement of the sum makes the whole record add up to zero. For example, a
        // sum of 0x2C gives a check byte of 0xD4.
        line += QStringLiteral("%1").arg(uint(static_cast<uint8_t>(-sum)), 2, 16, QLatin1Char('0'));
        out << line.toUpper() << "\r\n";
    }
    out << ":00000001FF\r\n";
    out.flush();
    // The stream buffers its output, so the flush must come before the file's error state is read.
    if (f.error() != QFile::NoError) {
        error = f.errorString();
        return false;
    }
    return true;
}

} // namespace varnex::bench
