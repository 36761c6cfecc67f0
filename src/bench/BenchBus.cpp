/*
 * Connects the cable to the parallel port, sends the three timer ports to the 8254 model, and
 * samples the cable lines for the recorder; out() and in() in the header call timerOut, timerIn
 * and lineLevels.
 */
#include "bench/BenchBus.h"

namespace varnex::bench
{

BenchBus::BenchBus(uint16_t portBase) : m_port(portBase)
{
    m_port.attach(&m_cable);
}

void BenchBus::reset()
{
    // The clock is reset first so that the cable's reset takes its time from the restarted clock.
    m_clock.reset();
    m_pit.reset();
    m_port.reset();
    m_cable.reset(m_clock.nowNs());
}

void BenchBus::timerOut(uint16_t port, uint8_t value)
{
    switch (port) {
    case pit::VirtualPit::kPortCounter2:
        m_pit.writeCounter(value);
        break;
    case pit::VirtualPit::kPortControl:
        m_pit.writeControl(value);
        break;
    // Only the system control port reaches here, since callers pass only timer ports.
    default:
        m_pit.writeSystemControl(value);
        break;
    }
}

uint8_t BenchBus::timerIn(uint16_t port)
{
    switch (port) {
    case pit::VirtualPit::kPortCounter2:
        return m_pit.readCounter();
    case pit::VirtualPit::kPortControl:
        return 0xFF; // the control register cannot be read
    default:
        return m_pit.readSystemControl();
    }
}

LineLevels BenchBus::lineLevels(uint64_t nowNs)
{
    const uint8_t data = m_cable.data();
    LineLevels l;
    l.level[int(Line::Sck)] = data & Cable::kSck;
    l.level[int(Line::Mosi)] = data & Cable::kMosi;
    l.level[int(Line::Reset)] = data & Cable::kReset;
    l.level[int(Line::Release)] = data & Cable::kRelease;
    l.level[int(Line::D0)] = data & Cable::kD0;
    // An empty socket reads MISO as high.
    l.level[int(Line::Miso)] = m_cable.chip() ? m_cable.chip()->miso(nowNs) : true;
    l.level[int(Line::Pe)] = m_cable.status(nowNs) & Cable::kStatusPe;
    return l;
}

} // namespace varnex::bench
