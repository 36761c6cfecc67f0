#include "bench/BoardFault.h"

#include "bench/ChipFactory.h"

namespace varnex::bench
{

namespace
{

// Decimal digits only, no sign, at most 9 of them (no overflow).
std::optional<uint32_t> parseCount(std::string_view text)
{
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

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::optional<BoardFault> ParseFault(std::string_view text)
{
    BoardFault f;
    if (text == "empty") {
        f.kind = FaultKind::EmptySocket;
        return f;
    }
    if (text == "power-off") {
        f.kind = FaultKind::PowerOff;
        return f;
    }
    if (text == "miso-stuck-0") {
        f.kind = FaultKind::MisoStuck0;
        return f;
    }
    if (text == "miso-stuck-1") {
        f.kind = FaultKind::MisoStuck1;
        return f;
    }
    if (text == "no-clock") {
        f.kind = FaultKind::NoClock;
        return f;
    }
    if (startsWith(text, "pulled-after:")) {
        const auto n = parseCount(text.substr(13));
        if (!n) {
            return std::nullopt;
        }
        f.kind = FaultKind::PulledAfter;
        f.count = *n;
        return f;
    }
    if (startsWith(text, "flip-bit:")) {
        const std::string_view rest = text.substr(9);
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        const auto k = parseCount(rest.substr(0, colon));
        const auto b = parseCount(rest.substr(colon + 1));
        if (!k || !b || *k == 0 || *b > 7) {
            return std::nullopt;
        }
        f.kind = FaultKind::FlipBit;
        f.count = *k;
        f.bit = static_cast<uint8_t>(*b);
        return f;
    }
    if (startsWith(text, "wrong-chip:")) {
        const auto model = ChipModelFromName(text.substr(11));
        if (!model) {
            return std::nullopt;
        }
        f.kind = FaultKind::WrongChip;
        f.chip = *model;
        return f;
    }
    return std::nullopt;
}

std::string FaultText(const BoardFault& fault)
{
    switch (fault.kind) {
    case FaultKind::EmptySocket:
        return "empty";
    case FaultKind::PowerOff:
        return "power-off";
    case FaultKind::PulledAfter:
        return "pulled-after:" + std::to_string(fault.count);
    case FaultKind::MisoStuck0:
        return "miso-stuck-0";
    case FaultKind::MisoStuck1:
        return "miso-stuck-1";
    case FaultKind::FlipBit:
        return "flip-bit:" + std::to_string(fault.count) + ":" + std::to_string(fault.bit);
    case FaultKind::WrongChip:
        return std::string("wrong-chip:") + ChipModelName(fault.chip);
    case FaultKind::NoClock:
        return "no-clock";
    }
    return {};
}

} // namespace varnex::bench
