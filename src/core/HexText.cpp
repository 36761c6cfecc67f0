/*
 * Formats numbers as zero-padded upper-case hex, with width() fixing how many digits both writers
 * produce.
 */
#include "core/HexText.h"

namespace varnex::core
{

namespace
{

constexpr char kDigits[] = "0123456789ABCDEF";

// Digits `value` needs, at least `digits`; 8 at most for 32 bits.
int width(uint32_t value, int digits)
{
    int needed = 1;
    for (uint32_t v = value >> 4; v != 0; v >>= 4)
        ++needed;
    return needed > digits ? needed : digits;
}

} // namespace

QString HexText(uint32_t value, int digits)
{
    const int n = width(value, digits);
    QString text(n, u'0');
    // Starts from all zeros and stops once value runs out; HexText(0x1A, 4) writes A, then 1,
    // giving "001A".
    for (int i = n - 1; i >= 0 && value != 0; --i, value >>= 4)
        text[i] = QLatin1Char(kDigits[value & 0xF]);
    return text;
}

void AppendHex(QByteArray& text, uint32_t value, int digits)
{
    const int n = width(value, digits);
    for (int i = n - 1; i >= 0; --i)
        text.append(kDigits[(value >> (4 * i)) & 0xF]);
}

} // namespace varnex::core
