#pragma once
// Channel 2 of an 8254 interval timer with the PC's system control port 0x61, clocked at
// 1,193,182 Hz from a TimeSource. The model is lazy: it keeps the state of the last event and
// works the count out from the tick number when the PC reads, so a running channel costs
// nothing between accesses.
//
// What it models (what the program relies on and what a PC does with it):
// - control words at 0x43 for channel 2 (read/load low, high or low-then-high byte; modes
//   0..5; the binary/BCD bit is stored but counts are binary); the counter-latch command for
//   channel 2 (0x80) and the read-back command; commands for channels 0 and 1 (0x00 among
//   them) leave channel 2 alone, so channel 2 is then read while it runs;
// - mode 0: writing the first byte of a low-then-high count stops the count; the full count
//   is loaded one tick after its last byte and then counts down through 0 and on through
//   0xFFFF; the gate (0x61 bit 0) suspends counting; OUT goes high at 0;
// - mode 3 (and 2): a square wave (rate generator) reloading from the count; a gate held low
//   stops the count, and rising again reloads it one tick later;
// - modes 1, 4 and 5 count like mode 0 (nothing here triggers them);
// - unlatched reads of a low-then-high channel alternate low byte, high byte;
// - port 0x61: bits 0..3 are written by the PC (bit 0 the channel 2 gate, bit 1 the speaker
//   data); bits 4..7 are status bits whose level a test presets (setSystemControl), as a PC
//   reports refresh toggles and OUT2 there.

#include "pit/TimeSource.h"

#include <cstdint>
#include <optional>

namespace varnex::pit
{

class VirtualPit
{
  public:
    static constexpr uint32_t kHz = 1193182;
    static constexpr uint16_t kPortCounter2 = 0x42;
    static constexpr uint16_t kPortControl = 0x43;
    static constexpr uint16_t kPortSystemControl = 0x61;

    explicit VirtualPit(TimeSource& time) : m_time(&time) {}

    // Ticks of the 1,193,182 Hz clock that have happened by time ns.
    static uint64_t ticksAt(uint64_t ns)
    {
        return (ns / 1000000000u) * kHz + (ns % 1000000000u) * kHz / 1000000000u;
    }

    void writeControl(uint8_t value);
    void writeCounter(uint8_t value);
    uint8_t readCounter();
    void writeSystemControl(uint8_t value);
    uint8_t readSystemControl() const { return m_port61; }

    // Presets what port 0x61 reads (all eight bits), e.g. 0x32 or 0x33; the gate follows bit 0.
    void setSystemControl(uint8_t value);

    // For tests: the count as the counting element holds it now, the gate, the mode, OUT.
    uint16_t countNow();
    bool gate() const { return (m_port61 & 0x01) != 0; }
    bool speakerEnabled() const { return (m_port61 & 0x02) != 0; }
    uint8_t mode() const { return m_mode; }
    bool out();

    // Power-up: mode 0, no count loaded, count 0, gate closed, 0x61 = 0.
    void reset();

    // The tick at which a count already written takes effect in a mode-0 style count (one
    // tick after its last byte), or nothing when no such load is waiting. A caller whose
    // accesses take no time uses it to avoid reading the count before it is loaded.
    std::optional<uint64_t> pendingLoadTick() const;

  private:
    enum class Access : uint8_t { Latch = 0, Low = 1, High = 2, LowHigh = 3 };

    uint64_t tickNow() { return ticksAt(m_time->nowNs()); }
    bool periodic() const { return m_mode == 2 || m_mode == 3; }
    void advanceTo(uint64_t tick);
    void rebase(uint64_t tick);
    void hold(uint64_t tick);
    void countComplete(uint64_t tick);
    void changePort61(uint8_t value);
    uint16_t valueAt(uint64_t tick) const;
    bool outAt(uint64_t tick) const;
    uint32_t period() const { return m_cr == 0 ? 0x10000u : m_cr; }

    TimeSource* m_time;
    uint8_t m_port61 = 0;

    uint8_t m_mode = 0;
    bool m_bcd = false;
    Access m_access = Access::LowHigh;
    bool m_writeHigh = false; // next count byte written is the high byte
    bool m_readHigh = false;  // next unlatched read gives the high byte
    uint16_t m_cr = 0;        // count register: the count last written
    uint8_t m_crLow = 0;      // low byte waiting for its high byte

    // Counting element. From m_anchorTick on it counts (when m_running and the gate is
    // open): mode 0 style down from m_anchorValue, periodic modes from the reload at
    // m_anchorTick with period m_cr.
    bool m_running = false;
    uint64_t m_anchorTick = 0;
    uint16_t m_anchorValue = 0;
    uint32_t m_runPeriod = 0x10000u; // count in use by a periodic mode, ticks
    bool m_outLevel = false;         // OUT at m_anchorTick (and while not running)
    uint32_t m_ticksToOut = 0;       // mode 0: ticks from m_anchorTick until OUT rises
    bool m_hasCount = false;         // a count was written since the control word

    bool m_loadPending = false; // a count takes effect at m_loadTick
    uint64_t m_loadTick = 0;
    bool m_newPeriodPending = false; // periodic mode: new count taken at the next reload

    bool m_latched = false;
    bool m_latchReadHigh = false;
    uint16_t m_latch = 0;
    bool m_statusLatched = false;
    uint8_t m_status = 0;
    bool m_nullCount = true;
};

} // namespace varnex::pit
