// Device operations on the simulated bench.
//
// Bench speed: virtual seconds simulated per CPU second (goal at least 50), for a full
// ATmega8 write plus verify and a full AT89S52 read.
//
// Fidelity of cost: for every device and full Read, Write and Verify, the port accesses and
// the virtual time the bench spent against what the operation's own stream implies on a PC
// whose port accesses take 1 us: its parallel-port accesses, 3 accesses to load each tick
// delay's count, and for each DelayTicks(n) the polls (4 accesses) until the count has run
// out (see CountingBus). On the bench, time moves only with accesses, so the virtual time is
// the access count times the access cost and both deviations agree.
// The goal is within 1 %.

#include "BenchRigs.h"

#include "core/Globals.h"
#include "devices/Catalogue.h"
#include "devices/Dispatch.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace varnex;
using namespace varnex::benchmarks;

namespace
{

enum class Op { Read, Write, Verify };

void runOp(Op op)
{
    switch (op) {
    case Op::Read:
        devices::ReadDevice();
        break;
    case Op::Write:
        devices::WriteDevice();
        break;
    case Op::Verify:
        devices::VerifyDevice();
        break;
    }
}

bool succeeded(Op op)
{
    return op == Op::Read ? core::StatusMessage.isEmpty() : core::StatusMessage == QLatin1String("OK");
}

void BM_WriteAndVerifyATmega8(benchmark::State& state)
{
    double virtualSeconds = 0;
    for (auto _ : state) {
        Rig rig(devices::kAtMega8);
        FillDeviceRange(3);
        const uint64_t start = rig.bus.clock().nowNs();
        devices::WriteDevice();
        if (core::StatusMessage != QLatin1String("OK"))
            state.SkipWithError("write failed");
        devices::VerifyDevice();
        if (core::StatusMessage != QLatin1String("OK"))
            state.SkipWithError("verify failed");
        virtualSeconds += (rig.bus.clock().nowNs() - start) * 1e-9;
    }
    state.counters["virtual_s_per_cpu_s"] = benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
    state.counters["virtual_s"] = benchmark::Counter(virtualSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WriteAndVerifyATmega8)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadAT89S52(benchmark::State& state)
{
    double virtualSeconds = 0;
    for (auto _ : state) {
        Rig rig(devices::kAt89S52);
        const uint64_t start = rig.bus.clock().nowNs();
        devices::ReadDevice();
        if (!core::StatusMessage.isEmpty())
            state.SkipWithError("read failed");
        virtualSeconds += (rig.bus.clock().nowNs() - start) * 1e-9;
    }
    state.counters["virtual_s_per_cpu_s"] = benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
    state.counters["virtual_s"] = benchmark::Counter(virtualSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadAT89S52)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CostFidelity(benchmark::State& state)
{
    const auto type = static_cast<uint16_t>(state.range(0));
    const auto op = static_cast<Op>(state.range(1));
    for (auto _ : state) {
        Rig rig(type);
        FillDeviceRange(5);
        if (op != Op::Write) {
            // The chip already holds the buffer: Read and Verify go through every cell.
            devices::WriteDevice();
            rig.counter.clear();
        }
        const uint64_t start = rig.bus.clock().nowNs();
        runOp(op);
        if (!succeeded(op))
            state.SkipWithError(core::StatusMessage.toStdString().c_str());
        const double virtualNs = static_cast<double>(rig.bus.clock().nowNs() - start);
        const CountingBus& c = rig.counter;
        const uint64_t accessNs = rig.bus.clock().accessNs();
        const double setup = 3.0 * static_cast<double>(c.delays());
        const double impliedAccesses =
            static_cast<double>(c.linkAccesses()) + setup + static_cast<double>(c.impliedPollAccesses());
        const double impliedNs = impliedAccesses * static_cast<double>(accessNs);
        const double accesses = static_cast<double>(c.accesses());
        state.counters["accesses"] = accesses;
        state.counters["implied_accesses"] = impliedAccesses;
        state.counters["access_dev_pct"] = 100.0 * (accesses - impliedAccesses) / impliedAccesses;
        state.counters["virtual_s"] = virtualNs * 1e-9;
        state.counters["implied_s"] = impliedNs * 1e-9;
        state.counters["time_dev_pct"] = 100.0 * (virtualNs - impliedNs) / impliedNs;
    }
}

void fidelityArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"device", "op"});
    for (int d = 0; d < devices::kDeviceCount; ++d)
        for (int op = 0; op < 3; ++op)
            b->Args({d, op});
}
BENCHMARK(BM_CostFidelity)->Apply(fidelityArgs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
