#pragma once
// Faults a target board can be given, for tests and demonstrations, each with a stable
// spelling that a board window or a command line can use (kFaultSpellings below):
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

// Every fault once: its spelling, the arguments it takes after a colon, the words a window
// shows for it, and what its arguments must be. Parser, texts, the Target Board's list and
// usage texts all read this table.
struct FaultSpelling {
    FaultKind kind;
    const char* name;    // "flip-bit"
    const char* args;    // "K:B"; "" for a fault without arguments
    const char* label;   // "Bit B flipped in the K-th byte read"
    const char* expects; // "K:B, K from 1, B from 0 to 7"; "" without arguments
    bool oneShot;        // fires once, then the board is as without it
};

inline constexpr FaultSpelling kFaultSpellings[] = {
    {FaultKind::EmptySocket, "empty", "", "Empty socket", "", false},
    {FaultKind::PowerOff, "power-off", "", "Power off", "", false},
    {FaultKind::PulledAfter, "pulled-after", "N", "Chip pulled after N instructions",
     "N, a number of instructions from 0", true},
    {FaultKind::MisoStuck0, "miso-stuck-0", "", "MISO stuck at 0", "", false},
    {FaultKind::MisoStuck1, "miso-stuck-1", "", "MISO stuck at 1", "", false},
    {FaultKind::FlipBit, "flip-bit", "K:B", "Bit B flipped in the K-th byte read",
     "K:B, K from 1, B from 0 to 7", true},
    {FaultKind::WrongChip, "wrong-chip", "NAME", "Another chip in the socket",
     "NAME, a chip such as AT90S2313", false},
    {FaultKind::NoClock, "no-clock", "", "No clock on the board", "", false},
};

const FaultSpelling& SpellingOf(FaultKind kind);

// nullopt for a spelling not listed above (or a number out of range); then `problem`, when
// given, says why: "flip-bit needs K:B, K from 1, B from 0 to 7" for arguments that do not
// fit, "'gremlins' is not a fault this board knows." for a name that is not in the table.
std::optional<BoardFault> ParseFault(std::string_view text, std::string* problem = nullptr);
std::string FaultText(const BoardFault& fault);

// The spellings as a usage text lists them: "empty, power-off, pulled-after:N, ...".
std::string FaultSpellingsList();

} // namespace varnex::bench
