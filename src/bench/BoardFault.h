#pragma once
// Faults a target board can be given, for tests and demonstrations, each with a stable
// spelling that a board window or a command line can use:
//   "empty"            no chip in the socket
//   "power-off"        the board has no supply
//   "pulled-after:N"   the chip is pulled out after it has taken N instructions
//   "miso-stuck-0"     MISO shorted low
//   "miso-stuck-1"     MISO stuck high
//   "flip-bit:K:B"     bit B (0..7) flipped in the K-th memory byte read (K from 1)
//   "wrong-chip:NAME"  the socket holds NAME ("AT90S2313") instead of the chosen chip
//   "no-clock"         no crystal or external clock on the board

#include "bench/ChipBase.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnex::bench
{

enum class FaultKind : uint8_t {
    EmptySocket,
    PowerOff,
    PulledAfter,
    MisoStuck0,
    MisoStuck1,
    FlipBit,
    WrongChip,
    NoClock,
};

struct BoardFault {
    FaultKind kind = FaultKind::EmptySocket;
    uint32_t count = 0;                  // pulled-after: N instructions; flip-bit: K, the read (from 1)
    uint8_t bit = 0;                     // flip-bit: bit 0..7
    ChipModel chip = ChipModel::AT89S51; // wrong-chip
};

// nullopt for a spelling not listed above (or a number out of range).
std::optional<BoardFault> ParseFault(std::string_view text);
std::string FaultText(const BoardFault& fault);

} // namespace varnex::bench
