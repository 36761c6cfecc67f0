/*
 * Turns fault spellings such as "flip-bit:3:1" into BoardFault values and back, reading every
 * name, argument shape and error wording from kFaultSpellings. ParseFault splits the text at the
 * first colon and finds the row whose name matches. It parses arguments only for the three kinds
 * that take them. FaultText writes the same name-colon-arguments shape with plain decimal numbers.
 * FaultSpellingsList joins the rows into a usage line.
 */
#include "bench/BoardFault.h"

#include "bench/ChipFactory.h"

namespace varnex::bench
{

namespace
{

// Decimal digits only, no sign, at most 9 of them (no overflow).
std::optional<uint32_t> parseCount(std::string_view text)
{
    // Nine digits keep the value at most 999,999,999, so value * 10 never wraps a uint32_t.
    // Leading zeros count toward the nine, so "0000000007" is refused.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

} // namespace

const FaultSpelling& SpellingOf(FaultKind kind)
{
    for (const FaultSpelling& f : kFaultSpellings)
        if (f.kind == kind)
            return f;
    // A kind with no row in the table falls back to the first row.
    return kFaultSpellings[0];
}

std::optional<BoardFault> ParseFault(std::string_view text, std::string* problem)
{
    // Without a colon, npos makes substr take the whole text as the name.
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const FaultSpelling* spelling = nullptr;
    // Names are compared whole, so "flip" matches no row.
    for (const FaultSpelling& f : kFaultSpellings)
        if (name == f.name)
            spelling = &f;
    auto refuse = [&](std::string why) -> std::optional<BoardFault> {
        if (problem)
            *problem = std::move(why);
        return std::nullopt;
    };
    if (!spelling)
        return refuse("'" + std::string(text) + "' is not a fault this board knows.");
    // args is "" for faults without arguments; these accept only the bare name, so "power-off:1"
    // is refused.
    const bool takesArgs = *spelling->args != 0;
    const std::string needs = std::string(spelling->name) + " needs " + spelling->expects;
    if (!takesArgs)
        return colon == std::string_view::npos ? std::optional<BoardFault>(BoardFault{spelling->kind})
                                               : refuse(std::string(spelling->name) + " takes no arguments");
    if (colon == std::string_view::npos)
        return refuse(needs);
    // Everything after the first colon; for flip-bit it still holds the second colon.
    const std::string_view rest = text.substr(colon + 1);
    BoardFault f;
    f.kind = spelling->kind;
    switch (spelling->kind) {
    case FaultKind::PulledAfter: {
        const auto n = parseCount(rest);
        if (!n)
            return refuse(needs);
        f.count = *n;
        return f;
    }
    case FaultKind::FlipBit: {
        const std::size_t second = rest.find(':');
        if (second == std::string_view::npos)
            return refuse(needs);
        const auto k = parseCount(rest.substr(0, second));
        const auto b = parseCount(rest.substr(second + 1));
        // setReadBitFlip treats a K of 0 as never, and a B above 7 is outside a byte, so
        // "flip-bit:0:3" and "flip-bit:2:8" are refused, while "flip-bit:2:7" passes.
        if (!k || !b || *k == 0 || *b > 7)
            return refuse(needs);
        f.count = *k;
        f.bit = static_cast<uint8_t>(*b);
        return f;
    }
    case FaultKind::WrongChip: {
        const auto model = ChipModelFromName(rest);
        if (!model)
            return refuse(needs);
        f.chip = *model;
        return f;
    }
    // A kind whose row lists arguments but that has no case here is refused.
    default:
        return refuse(needs);
    }
}

std::string FaultText(const BoardFault& fault)
{
    std::string text = SpellingOf(fault.kind).name;
    switch (fault.kind) {
    case FaultKind::PulledAfter:
        return text + ":" + std::to_string(fault.count);
    case FaultKind::FlipBit:
        return text + ":" + std::to_string(fault.count) + ":" + std::to_string(fault.bit);
    case FaultKind::WrongChip:
        return text + ":" + ChipModelName(fault.chip);
    default:
        return text;
    }
}

std::string FaultSpellingsList()
{
    std::string list;
    for (const FaultSpelling& f : kFaultSpellings) {
        if (!list.empty())
            list += ", ";
        list += f.name;
        // The argument shape is added only where a fault takes one, giving "pulled-after:N" beside
        // plain "empty".
        if (*f.args)
            list += std::string(":") + f.args;
    }
    return list;
}

} // namespace varnex::bench
