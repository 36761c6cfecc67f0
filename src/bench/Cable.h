#pragma once
// The programming cable between the parallel port and the target socket. Data register bits:
// D0 loop-back (to status bit 5), D3 release line, D4 SCK, D5 MOSI, D7 RESET. While D3 is high
// the cable's buffer drives nothing and the PC reads MISO as 1; while it is low RESET, SCK and
// MOSI follow the data register and MISO passes through. An empty socket leaves MISO floating
// (read as 1).

#include "bench/Socket.h"

#include <cstdint>

namespace varnex::bench
{

// How the detection loop (D0 to status bit 5, pin 2 to pin 12) is wired.
enum class LoopWire {
    Wired,     // bit 5 follows D0: a working cable
    OpenHigh,  // broken wire or no cable: the status input floats, bit 5 reads 1
    ShortedLow // shorted to ground: bit 5 reads 0
};

class Cable
{
  public:
    static constexpr uint8_t kD0 = 0x01;
    static constexpr uint8_t kRelease = 0x08;
    static constexpr uint8_t kSck = 0x10;
    static constexpr uint8_t kMosi = 0x20;
    static constexpr uint8_t kReset = 0x80;
    static constexpr uint8_t kStatusPe = 0x20;
    static constexpr uint8_t kStatusAck = 0x40;
    // Status bits 0..4 read 1 (reserved bits and the undriven ERROR and SELECT inputs float
    // high); bit 7 is the inverted BUSY input, which floats high and so reads 0.
    static constexpr uint8_t kStatusIdle = 0x1F;

    // Puts a chip in the socket (nullptr empties it). The chip is told the present levels at
    // once, as a chip pressed into a live socket sees them. Not owned.
    void plug(SocketChip* chip, uint64_t nowNs);
    void unplug() { m_chip = nullptr; }
    SocketChip* chip() const { return m_chip; }

    void setLoopWire(LoopWire wire) { m_loop = wire; }
    LoopWire loopWire() const { return m_loop; }

    // The PC wrote the data register.
    void writeData(uint8_t value, uint64_t nowNs)
    {
        m_data = value;
        const PinLevels pins = levelsFor(value);
        if (samePins(pins, m_pins))
            return;
        m_pins = pins;
        if (m_chip)
            m_chip->setPins(m_pins, nowNs);
    }

    // The status register as the PC reads it.
    uint8_t status(uint64_t nowNs) const
    {
        uint8_t s = kStatusIdle;
        if (loopLevel())
            s |= kStatusPe;
        if (misoLevel(nowNs))
            s |= kStatusAck;
        return s;
    }

    // MISO at the PC's status input.
    bool misoLevel(uint64_t nowNs) const
    {
        if (!m_pins.driven || !m_chip)
            return true;
        return m_chip->miso(nowNs);
    }

    uint8_t data() const { return m_data; }
    const PinLevels& pins() const { return m_pins; }

    // Power-up: data register 0 (the release line is active low, so the lines are driven
    // low). The chip stays plugged and is told if its levels change.
    void reset(uint64_t nowNs) { writeData(0, nowNs); }

  private:
    static PinLevels levelsFor(uint8_t data)
    {
        PinLevels p{};
        p.driven = (data & kRelease) == 0;
        if (p.driven) {
            p.reset = (data & kReset) != 0;
            p.sck = (data & kSck) != 0;
            p.mosi = (data & kMosi) != 0;
        }
        return p;
    }
    static bool samePins(const PinLevels& a, const PinLevels& b)
    {
        return a.driven == b.driven && a.reset == b.reset && a.sck == b.sck && a.mosi == b.mosi;
    }
    bool loopLevel() const
    {
        switch (m_loop) {
        case LoopWire::Wired:
            return (m_data & kD0) != 0;
        case LoopWire::OpenHigh:
            return true;
        case LoopWire::ShortedLow:
            return false;
        }
        return true;
    }

    SocketChip* m_chip = nullptr;
    LoopWire m_loop = LoopWire::Wired;
    uint8_t m_data = 0;
    // A data register of 0 drives all lines low: the release line D3 is active low.
    PinLevels m_pins = levelsFor(0);
};

} // namespace varnex::bench
