/*
 * Parses the integer syntax of command fields: an optional sign, an optional '$' for hexadecimal,
 * then at least one digit. Anything else, or a value beyond 32 bits, throws ConversionError naming
 * the whole text. HexFieldToInt reuses the same path by prefixing '$'.
 */
#include "core/Errors.h"

namespace varnex::core
{

ConversionError::ConversionError(const QString& field)
    : CommandError(QStringLiteral("'%1' is not a valid integer value").arg(field))
{
}

int32_t StrToInt(const QString& text)
{
    int i = 0;
    const int n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    // The '$' must follow the sign: "-$10" gives -16, while "$-10" fails.
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    }
    if (i >= n)
        throw ConversionError(text);
    int64_t value = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            throw ConversionError(text);
        // The decimal limit 0x80000000 lets "-2147483648" through; "2147483648" passes here and is
        // then rejected below.
        value = value * (hex ? 16 : 10) + digit;
        // Out of the 32-bit range is a conversion failure too (hex may use all 32 bits).
        if (value > (hex ? int64_t(0xFFFFFFFF) : int64_t(0x80000000)))
            throw ConversionError(text);
    }
    if (negative)
        value = -value;
    if (!hex && value > 0x7FFFFFFF)
        throw ConversionError(text);
    // Hexadecimal wraps through uint32_t, so "$FFFFFFFF" gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t HexFieldToInt(const QString& field)
{
    // A field carrying its own sign fails, because the '$' then comes before the sign.
    return StrToInt(QStringLiteral("$") + field);
}

} // namespace varnex::core
