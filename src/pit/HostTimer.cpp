#include "pit/HostTimer.h"

namespace varnex::pit
{

void HostTimer::out(uint16_t port, uint8_t value)
{
    switch (port) {
    case VirtualPit::kPortCounter2:
        m_pit.writeCounter(value);
        return;
    case VirtualPit::kPortControl:
        m_pit.writeControl(value);
        return;
    case VirtualPit::kPortSystemControl:
        m_pit.writeSystemControl(value);
        return;
    default:
        return;
    }
}

uint8_t HostTimer::in(uint16_t port)
{
    switch (port) {
    case VirtualPit::kPortCounter2:
        // A count written just now is not in the counting element before its load tick; the
        // PC's bus never reads that early (see HostTimer.h), so neither does the model.
        if (const auto loadTick = m_pit.pendingLoadTick())
            while (VirtualPit::ticksAt(m_clock.nowNs()) < *loadTick) {
            }
        return m_pit.readCounter();
    case VirtualPit::kPortSystemControl:
        return m_pit.readSystemControl();
    default:
        return 0xFF;
    }
}

} // namespace varnex::pit
