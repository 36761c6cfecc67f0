#include "bench/VirtualClock.h"

namespace varnex::bench
{

void VirtualClock::setPaced(bool paced)
{
    m_paced = paced;
    m_hostOrigin = std::chrono::steady_clock::now();
    m_pacedFromNs = m_now;
}

void VirtualClock::pace()
{
    using namespace std::chrono;
    for (;;) {
        const auto hostNs =
            static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now() - m_hostOrigin).count());
        const uint64_t hostNow = m_pacedFromNs + hostNs;
        if (hostNow >= m_now) {
            // The host ran ahead: virtual time follows it, so a delay measured on the
            // virtual timer lasts as long as on the host.
            m_now = hostNow;
            return;
        }
        // Virtual time is ahead by less than one access (1 us by default): spin, since a
        // sleep would overshoot by far more than that.
    }
}

} // namespace varnex::bench
