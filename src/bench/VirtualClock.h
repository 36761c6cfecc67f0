#pragma once
// Time on the bench. By default time moves only with port accesses: each access costs a fixed
// number of ns (1000 ns, about an ISA bus cycle to a parallel port), so a run is exact,
// repeatable and as fast as the host can go. In pacing mode virtual time is held to the host's
// monotonic clock, so a window driven by the bench shows the speed of real hardware.

#include "pit/TimeSource.h"

#include <chrono>
#include <cstdint>

namespace varnex::bench
{

class VirtualClock final : public pit::TimeSource
{
  public:
    static constexpr uint64_t kDefaultAccessNs = 1000;

    uint64_t nowNs() override { return m_now; }

    // One port access: time moves by the access cost; returns the time at which the access
    // has completed, which is the time the bench stamps on it.
    uint64_t access()
    {
        m_now += m_accessNs;
        if (m_paced)
            pace();
        return m_now;
    }

    // Moves time forward without an access (a test waiting for a chip, say).
    void advance(uint64_t ns)
    {
        m_now += ns;
        if (m_paced)
            pace();
    }

    void setAccessNs(uint64_t ns) { m_accessNs = ns; }
    uint64_t accessNs() const { return m_accessNs; }

    // Pacing on: from now on virtual time never runs ahead of host time (each access waits
    // until the host has caught up) and jumps forward when the host has run ahead (the
    // window repainted, the process was descheduled).
    void setPaced(bool paced);
    bool paced() const { return m_paced; }

    void reset()
    {
        m_now = 0;
        setPaced(m_paced);
    }

  private:
    void pace();

    uint64_t m_now = 0;
    uint64_t m_accessNs = kDefaultAccessNs;
    bool m_paced = false;
    // Host time that corresponds to virtual time m_pacedFromNs.
    std::chrono::steady_clock::time_point m_hostOrigin{};
    uint64_t m_pacedFromNs = 0;
};

} // namespace varnex::bench
