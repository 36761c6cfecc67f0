#include "bench/TracingBus.h"
#include "bench/Vcd.h"

namespace varnex::bench
{

TracingBus::TracingBus(link::PortBus& inner, pit::TimeSource& time)
    : m_inner(inner), m_time(time), m_startNs(time.nowNs())
{
    // About one SpiTransfer4 and its waits; grows as needed.
    m_trace.reserve(4096);
}

void TracingBus::clear()
{
    m_trace.clear();
    m_startNs = m_time.nowNs();
}

std::string TracingBus::vcd(uint16_t lptBase, uint8_t initialData) const
{
    return CableVcd(m_trace, lptBase, m_startNs, initialData);
}

} // namespace varnex::bench
