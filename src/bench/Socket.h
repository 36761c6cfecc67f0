#pragma once
// The target socket at the end of the cable. A virtual chip sees only pin levels, as
// silicon does: the cable calls setPins() whenever a level changes and asks miso() when the
// PC reads the status register.

#include <cstdint>

namespace varnex::bench
{

struct PinLevels {
    bool driven; // false: release line high, the cable drives nothing and the chip's own
                 // reset circuit holds RESET at its running level
    bool reset;  // levels as driven (meaningful only while driven)
    bool sck;
    bool mosi;
};

class SocketChip
{
  public:
    virtual ~SocketChip() = default;
    // Levels after a change, at virtual time nowNs (ns since the bench started).
    virtual void setPins(const PinLevels& pins, uint64_t nowNs) = 0;
    // MISO as the chip drives it; a chip that drives nothing returns true (floats high).
    virtual bool miso(uint64_t nowNs) = 0;
};

} // namespace varnex::bench
