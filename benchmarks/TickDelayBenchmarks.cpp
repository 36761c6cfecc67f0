// The tick delay on the host clock: DelayTicks against the 8254 channel-2 model running on
// the host's monotonic clock (what the program uses where it may not touch the timer
// itself). Real durations, median and 99th percentile. Goals: DelayTicks(13) (10.9 us)
// within 13 us at the 99th percentile; DelayTicks(29829) (25.0 ms) within 25.0 to 25.2 ms.

#include "bench/VirtualClock.h"
#include "bench/VirtualPit.h"
#include "link/PortBus.h"
#include "link/TickDelay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace varnex;

namespace
{

// Only the timer ports; everything else is an empty bus. Each access takes at least 1 us,
// as an ISA bus cycle to the PC's timer does (and as the ppdev bus's timer model paces it):
// DelayTicks' first poll must come after the count has been loaded, 838 ns after its high
// byte, or it sees the previous count, already run out.
class HostTimerBus final : public link::PortBus
{
  public:
    void out(uint16_t port, uint8_t value) override
    {
        busCycle();
        if (port == bench::VirtualPit::kPortCounter2)
            m_pit.writeCounter(value);
        else if (port == bench::VirtualPit::kPortControl)
            m_pit.writeControl(value);
        else if (port == bench::VirtualPit::kPortSystemControl)
            m_pit.writeSystemControl(value);
    }
    uint8_t in(uint16_t port) override
    {
        busCycle();
        if (port == bench::VirtualPit::kPortCounter2)
            return m_pit.readCounter();
        if (port == bench::VirtualPit::kPortSystemControl)
            return m_pit.readSystemControl();
        return 0xFF;
    }

  private:
    void busCycle()
    {
        uint64_t now = m_time.nowNs();
        while (now < m_lastNs + 1000)
            now = m_time.nowNs();
        m_lastNs = now;
    }
    uint64_t m_lastNs = 0;
    bench::HostTimeSource m_time;
    bench::VirtualPit m_pit{m_time};
};

double percentile(std::vector<double>& v, double p)
{
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

void BM_HostDelayTicks(benchmark::State& state)
{
    const auto ticks = static_cast<uint16_t>(state.range(0));
    const auto samples = static_cast<std::size_t>(state.range(1));
    HostTimerBus bus;
    link::InstallPortBus(&bus);
    link::TimerStart(0xB0);
    const unsigned timeoutsBefore = link::DelayTimeouts();
    std::vector<double> us;
    us.reserve(samples);
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            link::DelayTicks(ticks);
            const auto t1 = std::chrono::steady_clock::now();
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    link::InstallPortBus(nullptr);
    state.counters["nominal_us"] = ticks * 1e6 / link::kTimerHz;
    state.counters["median_us"] = percentile(us, 0.5);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["max_us"] = us.back();
    state.counters["timeouts"] = link::DelayTimeouts() - timeoutsBefore;
}
BENCHMARK(BM_HostDelayTicks)
    ->ArgNames({"ticks", "samples"})
    ->Args({13, 20000})
    ->Args({29829, 80})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
