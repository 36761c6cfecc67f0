#include "bench/BenchBus.h"

namespace varnex::bench
{

BenchBus::BenchBus(uint16_t portBase) : m_port(portBase)
{
    m_port.attach(&m_cable);
}

void BenchBus::reset()
{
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

} // namespace varnex::bench
