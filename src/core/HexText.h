#pragma once
// Hexadecimal as every window, message and file of the program writes it: upper case, padded
// with zeros to at least `digits` digits (more when the value needs them).

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace varnex::core
{

QString HexText(uint32_t value, int digits);
// The same digits appended to `text` (Intel HEX records are built as bytes).
void AppendHex(QByteArray& text, uint32_t value, int digits);

} // namespace varnex::core
