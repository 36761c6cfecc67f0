#pragma once
// Files the tests of the programs write and read back: whole files as bytes, and hex images
// of a device range as the program saves them.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace varnex::testing
{

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every 16-cell line of the cells, CRLF, as the program saves a device range.
inline QByteArray hexImage(const std::vector<uint8_t>& cells)
{
    QByteArray out;
    for (std::size_t a = 0; a < cells.size(); a += 16) {
        uint8_t sum = static_cast<uint8_t>(16 + (a >> 8) + (a & 0xFF));
        QByteArray line = QStringLiteral(":10%1").arg(a, 4, 16, QLatin1Char('0')).toUpper().toLatin1() + "00";
        for (std::size_t i = a; i < a + 16; ++i) {
            line += QByteArray::number(cells[i] | 0x100, 16).mid(1).toUpper();
            sum += cells[i];
        }
        line += QByteArray::number(static_cast<uint8_t>(-sum) | 0x100, 16).mid(1).toUpper();
        out += line + "\r\n";
    }
    return out + ":00000001FF\r\n";
}

// Program data in the first 1,500 cells, a blank middle, EEPROM data from eepromBase.
inline std::vector<uint8_t> sampleImage(std::size_t size, std::size_t eepromBase, uint32_t seed)
{
    std::vector<uint8_t> cells(size, 0xFF);
    QRandomGenerator rng(seed);
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 1500); ++i)
        cells[i] = static_cast<uint8_t>(rng.bounded(256));
    for (std::size_t i = eepromBase; i < size; ++i)
        cells[i] = static_cast<uint8_t>(rng.bounded(256));
    return cells;
}

} // namespace varnex::testing
