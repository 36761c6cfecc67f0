#include "pit/VirtualPit.h"

namespace varnex::pit
{

void VirtualPit::reset()
{
    m_port61 = 0;
    m_mode = 0;
    m_bcd = false;
    m_access = Access::LowHigh;
    m_writeHigh = m_readHigh = false;
    m_cr = 0;
    m_crLow = 0;
    m_runPeriod = 0x10000u;
    m_running = false;
    m_anchorTick = 0;
    m_anchorValue = 0;
    m_outLevel = false;
    m_ticksToOut = 0;
    m_hasCount = false;
    m_loadPending = false;
    m_loadTick = 0;
    m_latched = m_latchReadHigh = m_statusLatched = false;
    m_latch = 0;
    m_status = 0;
    m_nullCount = true;
}

// Applies a count load that has fallen due by tick.
void VirtualPit::advanceTo(uint64_t tick)
{
    if (!m_loadPending || tick < m_loadTick)
        return;
    if (periodic() && !gate())
        return; // a periodic mode loads when the gate opens (rescheduled there)
    m_loadPending = false;
    m_nullCount = false;
    m_running = true;
    m_anchorTick = m_loadTick;
    m_runPeriod = period();
    m_anchorValue = m_cr;
    if (periodic()) {
        m_outLevel = true;
    } else {
        // OUT rises when the count reaches 0: after m_cr ticks, or 65536 for a count of 0.
        m_outLevel = false;
        m_ticksToOut = m_runPeriod;
    }
}

uint16_t VirtualPit::valueAt(uint64_t tick) const
{
    if (!m_running)
        return m_anchorValue;
    const uint64_t j = tick - m_anchorTick;
    if (!periodic()) {
        if (!gate())
            return m_anchorValue;
        return static_cast<uint16_t>(m_anchorValue - j);
    }
    if (m_mode == 2) // counts P, P-1, .. 1, then reloads
        return static_cast<uint16_t>(m_runPeriod - j % m_runPeriod);
    // Mode 3 counts down by two each tick through both halves of the wave. An odd count
    // runs as the even count below it (the real part stretches one half by a tick).
    const uint32_t even = m_runPeriod & ~1u;
    const uint32_t half = even / 2 ? even / 2 : 1;
    return static_cast<uint16_t>(even - 2 * (j % half));
}

bool VirtualPit::outAt(uint64_t tick) const
{
    if (!m_running)
        return m_outLevel;
    const uint64_t j = tick - m_anchorTick;
    if (!periodic()) {
        if (m_outLevel || !gate())
            return m_outLevel;
        return j >= m_ticksToOut;
    }
    const uint64_t phase = j % m_runPeriod;
    if (m_mode == 2)
        return phase != m_runPeriod - 1; // low for the one tick before each reload
    return phase < (m_runPeriod + 1) / 2;
}

// Mode 0 style counting: takes the count and OUT at tick as the new starting point, so the
// gate or a hold can change from there on.
void VirtualPit::rebase(uint64_t tick)
{
    advanceTo(tick);
    if (!m_running)
        return;
    const uint16_t v = valueAt(tick);
    m_outLevel = outAt(tick);
    if (!m_outLevel && !periodic() && gate())
        m_ticksToOut -= static_cast<uint32_t>(tick - m_anchorTick);
    m_anchorValue = v;
    m_anchorTick = tick;
}

// Stops the counting element where it stands; it keeps its value until a count is loaded.
void VirtualPit::hold(uint64_t tick)
{
    rebase(tick);
    m_running = false;
    m_loadPending = false;
}

void VirtualPit::writeControl(uint8_t value)
{
    const uint8_t channel = value >> 6;
    const uint64_t t = tickNow();
    if (channel == 3) {
        // Read-back: bit 3 selects channel 2; bit 5 = 0 latches the count, bit 4 = 0 the status.
        if ((value & 0x08) == 0)
            return;
        advanceTo(t);
        if ((value & 0x10) == 0 && !m_statusLatched) {
            m_status =
                static_cast<uint8_t>((outAt(t) ? 0x80 : 0) | (m_nullCount ? 0x40 : 0) |
                                     (static_cast<uint8_t>(m_access) << 4) | (m_mode << 1) | (m_bcd ? 1 : 0));
            m_statusLatched = true;
        }
        if ((value & 0x20) == 0 && !m_latched) {
            m_latch = valueAt(t);
            m_latched = true;
            m_latchReadHigh = false;
        }
        return;
    }
    if (channel != 2)
        return; // channels 0 and 1 are not modelled; their commands do not reach channel 2
    const auto access = static_cast<Access>((value >> 4) & 3);
    if (access == Access::Latch) {
        if (!m_latched) {
            advanceTo(t);
            m_latch = valueAt(t);
            m_latched = true;
            m_latchReadHigh = false;
        }
        return;
    }
    hold(t);
    m_access = access;
    m_mode = (value >> 1) & 7;
    if (m_mode > 5)
        m_mode -= 4; // 6 and 7 are aliases of 2 and 3
    m_bcd = (value & 1) != 0;
    m_writeHigh = m_readHigh = false;
    m_latched = m_statusLatched = false;
    m_nullCount = true;
    m_hasCount = false;
    // A control word sets OUT low in mode 0, high in every other mode.
    m_outLevel = m_mode != 0;
}

void VirtualPit::writeCounter(uint8_t value)
{
    const uint64_t t = tickNow();
    switch (m_access) {
    case Access::Low:
        m_cr = value;
        break;
    case Access::High:
        m_cr = static_cast<uint16_t>(value << 8);
        break;
    default:
        if (!m_writeHigh) {
            m_crLow = value;
            m_writeHigh = true;
            if (!periodic()) {
                // Mode 0: the first byte stops the count and sets OUT low at once.
                hold(t);
                m_outLevel = false;
            }
            return;
        }
        m_writeHigh = false;
        m_cr = static_cast<uint16_t>(m_crLow | (value << 8));
        break;
    }
    countComplete(t);
}

// A whole count has been written at tick.
void VirtualPit::countComplete(uint64_t tick)
{
    m_nullCount = true;
    m_hasCount = true;
    if (!periodic()) {
        hold(tick);
        m_outLevel = false;
        m_loadPending = true;
        m_loadTick = tick + 1; // loaded on the next clock, which does not count it down
        return;
    }
    advanceTo(tick);
    m_loadPending = true;
    if (!m_running) {
        m_loadTick = tick + 1;
    } else {
        // A running wave takes the new count at its next reload.
        const uint64_t j = tick - m_anchorTick;
        m_loadTick = m_anchorTick + (j / m_runPeriod + 1) * m_runPeriod;
    }
}

uint8_t VirtualPit::readCounter()
{
    if (m_statusLatched) {
        m_statusLatched = false;
        return m_status;
    }
    if (m_latched) {
        const bool high = m_access == Access::High || (m_access == Access::LowHigh && m_latchReadHigh);
        if (m_access == Access::LowHigh && !m_latchReadHigh)
            m_latchReadHigh = true;
        else
            m_latched = false;
        return static_cast<uint8_t>(high ? m_latch >> 8 : m_latch);
    }
    const uint64_t t = tickNow();
    advanceTo(t);
    const uint16_t v = valueAt(t);
    bool high = m_access == Access::High;
    if (m_access == Access::LowHigh) {
        high = m_readHigh;
        m_readHigh = !m_readHigh;
    }
    return static_cast<uint8_t>(high ? v >> 8 : v);
}

void VirtualPit::changePort61(uint8_t value)
{
    const bool wasOpen = gate();
    if (wasOpen == ((value & 0x01) != 0)) {
        m_port61 = value;
        return;
    }
    const uint64_t t = tickNow();
    if (periodic()) {
        advanceTo(t);
        if (wasOpen) {
            // Gate low stops the wave with OUT high.
            if (m_running) {
                m_anchorValue = valueAt(t);
                m_running = false;
            }
            m_outLevel = true;
            m_port61 = value;
            return;
        }
        m_port61 = value;
        // Gate high reloads the count on the next clock, if a count was ever written.
        if (m_hasCount) {
            m_running = false;
            m_loadPending = true;
            m_loadTick = t + 1;
        }
        return;
    }
    rebase(t);
    m_port61 = value;
}

void VirtualPit::writeSystemControl(uint8_t value)
{
    // Bits 4..7 read back status, not what was written.
    changePort61(static_cast<uint8_t>((m_port61 & 0xF0) | (value & 0x0F)));
}

void VirtualPit::setSystemControl(uint8_t value)
{
    changePort61(value);
}

uint16_t VirtualPit::countNow()
{
    const uint64_t t = tickNow();
    advanceTo(t);
    return valueAt(t);
}

bool VirtualPit::out()
{
    const uint64_t t = tickNow();
    advanceTo(t);
    return outAt(t);
}

std::optional<uint64_t> VirtualPit::pendingLoadTick() const
{
    // A periodic mode with its gate closed loads only when the gate opens: nothing to wait for.
    if (!m_loadPending || (periodic() && !gate()))
        return std::nullopt;
    return m_loadTick;
}

} // namespace varnex::pit
