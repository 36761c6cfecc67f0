/*
 * Reads and writes a virtual chip's program memory and EEPROM as Intel HEX text. LoadChipHex takes
 * the whole file through readWhole, then parses each record with hexByte and places its data bytes
 * by address into program memory or, past its end, into EEPROM. ChipHexText lays the two memories
 * end to end in that same address space and emits 16-byte data records and an end record.
 * SaveChipHex writes that text to a file.
 */
#include "bench/ChipHex.h"

#include <QFile>
#include <QTextStream>

namespace varnex::bench
{

namespace
{
// The largest image is 34,816 cells; even one byte a record with comments between records stays
// far below this. Anything longer (a device such as /dev/zero) is not a chip image.
constexpr qint64 kLargestFile = 16 * 1024 * 1024;

// Ok, or why two hex digits could not be read: Short when the line ends first, NotHex for any
// other character.
enum class Field { Ok, Short, NotHex };

// Reads the two characters at pos as one byte, high digit first, so "3F" gives 3*16+15 = 63. out
// is written only on Ok.
Field hexByte(const QByteArray& line, int pos, uint8_t& out)
{
    if (pos + 2 > line.size())
        return Field::Short;
    int v = 0;
    for (int k = 0; k < 2; ++k) {
        const char c = line[pos + k];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return Field::NotHex;
        v = v * 16 + digit;
    }
    out = static_cast<uint8_t>(v);
    return Field::Ok;
}

// The whole file, read until its end rather than until atEnd() says so: a pipe (a shell's
// process substitution) or a FIFO reports its end before its writer has written anything.
bool readWhole(const QString& path, QByteArray& text, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    // Reads in 64 KiB chunks and checks the size cap after each append, so the text can pass
    // kLargestFile by up to one chunk before it is rejected.
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = f.read(chunk, sizeof chunk);
        if (n < 0) {
            error = f.errorString();
            return false;
        }
        if (n == 0)
            return true;
        text.append(chunk, n);
        if (text.size() > kLargestFile) {
            error = QStringLiteral("longer than %1 bytes: not a chip image").arg(kLargestFile);
            return false;
        }
    }
}
} // namespace

bool LoadChipHex(ChipBase& chip, const QString& path, QString& error)
{
    QByteArray text;
    if (!readWhole(path, text, error))
        return false;
    auto& program = chip.programMemory();
    auto& eeprom = chip.eeprom();
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        // Line feeds alone or carriage return and line feed, from any tool.
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        auto fieldError = [&](Field f) {
            error = f == Field::Short ? QStringLiteral("line %1: short record").arg(lineNo)
                                      : QStringLiteral("line %1: not a hexadecimal digit").arg(lineNo);
            return false;
        };
        if (!line.startsWith(':')) {
            error = QStringLiteral("line %1: not an Intel HEX record").arg(lineNo);
            return false;
        }
        uint8_t head[4]; // count, address high, address low, type
        for (int k = 0; k < 4; ++k)
            if (const Field f = hexByte(line, 1 + 2 * k, head[k]); f != Field::Ok)
                return fieldError(f);
        const uint8_t count = head[0], hi = head[1], lo = head[2], type = head[3];
        // An end-of-file record (type 1) stops the load, so any lines after it are ignored. Other
        // record types are skipped without reading their data or checksum.
        if (type == 1)
            break;
        if (type != 0)
            continue;
        uint8_t sum = count + hi + lo + type;
        // The address is 32-bit, so a record's bytes keep counting past 0xFFFF instead of wrapping
        // to 0.
        uint32_t address = (hi << 8) | lo;
        for (int i = 0; i < count; ++i, ++address) {
            uint8_t byte;
            if (const Field f = hexByte(line, 9 + 2 * i, byte); f != Field::Ok)
                return fieldError(f);
            sum += byte;
            // There is one address space: addresses below programMemory().size() go to program
            // memory and the rest continue into EEPROM. With 8192 bytes of program memory, 0x2005
            // lands in eeprom[5]. Bytes stored before a failing byte in the same record stay
            // stored.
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
        if (const Field f = hexByte(line, 9 + 2 * count, check); f != Field::Ok)
            return fieldError(f);
        // Count, address, type, data and checksum must add to 0 modulo 256. sum wraps as uint8_t,
        // and the cast keeps the comparison at 8 bits.
        if (static_cast<uint8_t>(sum + check) != 0) {
            error = QStringLiteral("line %1: checksum error").arg(lineNo);
            return false;
        }
    }
    return true;
}

QByteArray ChipHexText(const ChipBase& chip)
{
    std::vector<uint8_t> image = chip.programMemory();
    image.insert(image.end(), chip.eeprom().begin(), chip.eeprom().end());
    QString text;
    for (std::size_t a = 0; a < image.size(); a += 16) {
        const std::size_t n = std::min<std::size_t>(16, image.size() - a);
        // The checksum starts from the count and both address bytes. The record type is 00 and
        // adds nothing.
        uint8_t sum = static_cast<uint8_t>(n + (a >> 8) + (a & 0xFF));
        QString line = QStringLiteral(":%1%2")
                           .arg(uint(n), 2, 16, QLatin1Char('0'))
                           .arg(static_cast<uint>(a), 4, 16, QLatin1Char('0')) +
                       QStringLiteral("00");
        for (std::size_t i = 0; i < n; ++i) {
            line += QStringLiteral("%1").arg(uint(image[a + i]), 2, 16, QLatin1Char('0'));
            sum += image[a + i];
        }
        // Two's complement of the sum: a sum of 0x3C gives 0xC4, so all bytes of the record add to
        // 0x100, which is 0 modulo 256.
        line += QStringLiteral("%1").arg(uint(static_cast<uint8_t>(-sum)), 2, 16, QLatin1Char('0'));
        text += line.toUpper() + QStringLiteral("\r\n");
    }
    text += QStringLiteral(":00000001FF\r\n");
    return text.toLatin1();
}

bool SaveChipHex(const ChipBase& chip, const QString& path, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = f.errorString();
        return false;
    }
    const QByteArray text = ChipHexText(chip);
    // A short write and a failed flush both count as failure, and the truncated file may then hold
    // part of the image.
    if (f.write(text) != text.size() || !f.flush()) {
        error = f.errorString();
        return false;
    }
    return true;
}

} // namespace varnex::bench
