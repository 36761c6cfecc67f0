#pragma once
// A bus decorator that records every access, with the time it completed, and forwards it.
// Put it between the link and any other bus to see exactly what went over the wire:
//
//     bench::BenchBus bench;
//     bench::TracingBus trace(bench, bench.clock());
//     link::InstallPortBus(&trace);
//     ... ; trace.accesses(), or WriteVcd(trace.vcd(0x378)) for a logic-analyser view.
//
// Nothing records anything unless this decorator is installed.

#include "bench/VirtualClock.h"
#include "link/PortBus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varnex::bench
{

struct TracedAccess {
    uint64_t ns; // time the access completed
    uint16_t port;
    uint8_t value; // written, or read
    bool write;

    bool operator==(const TracedAccess& o) const
    {
        return ns == o.ns && port == o.port && value == o.value && write == o.write;
    }
};

class TracingBus final : public link::PortBus
{
  public:
    TracingBus(link::PortBus& inner, pit::TimeSource& time);

    void out(uint16_t port, uint8_t value) override
    {
        m_inner.out(port, value);
        m_trace.push_back({m_time.nowNs(), port, value, true});
    }
    uint8_t in(uint16_t port) override
    {
        const uint8_t value = m_inner.in(port);
        m_trace.push_back({m_time.nowNs(), port, value, false});
        return value;
    }

    const std::vector<TracedAccess>& accesses() const { return m_trace; }
    uint64_t startNs() const { return m_startNs; }
    // Forgets what was recorded; the trace starts again now.
    void clear();

    // The cable lines on the parallel port at lptBase as a VCD text (see Vcd.h). initialData
    // is the data register when the trace started (0x08: idle).
    std::string vcd(uint16_t lptBase, uint8_t initialData = 0x08) const;

  private:
    link::PortBus& m_inner;
    pit::TimeSource& m_time;
    uint64_t m_startNs;
    std::vector<TracedAccess> m_trace;
};

} // namespace varnex::bench
