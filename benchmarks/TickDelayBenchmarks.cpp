// The tick delay on the host clock: DelayTicks against the 8254 channel-2 model running on
// the host's monotonic clock (what the program uses where it may not touch the timer
// itself). Real durations, median and 99th percentile. Goals on an idle machine:
// DelayTicks(13) (10.9 us; it ends 15 ticks, 12.6 us, after the count's high byte) within
// 13.9 us at the median and 20 us at the 99th percentile; DelayTicks(29829) (25.0 ms) within
// 25.0 to 25.2 ms.

#include "link/PortBus.h"
#include "link/TickDelay.h"
#include "pit/HostTimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace varnex;

namespace
{

// Only the timer ports, answered as the ppdev bus answers them (pit::HostTimer: the modelled
// accesses take no time); everything else is an empty bus.
class HostTimerBus final : public link::PortBus
{
  public:
    void out(uint16_t port, uint8_t value) override { m_timer.out(port, value); }
    uint8_t in(uint16_t port) override { return m_timer.in(port); }

  private:
    pit::HostTimer m_timer;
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
