// Intel HEX load and save of the whole 34,816-cell buffer (2,176 data lines).

#include "buffer/IntelHex.h"
#include "core/Globals.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace varnex;

namespace
{

// Fills every cell with a byte value (0 to 255), sets the device size to the whole buffer and
// points the hex path at the given file, so the save and the load cover all cells.
void fullBuffer(const QString& path)
{
    core::ResetSharedState();
    for (std::size_t i = 0; i < core::kBufferCells; ++i)
        core::DataBuffer[i] = static_cast<uint16_t>((i * 7 + 1) & 0xFF);
    core::DeviceSize = static_cast<uint16_t>(core::kBufferCells);
    core::HexFilePath = path;
}

void BM_SaveHexFullBuffer(benchmark::State& state)
{
    QTemporaryDir dir;
    fullBuffer(QDir(dir.path()).filePath(QStringLiteral("full.hex")));
    for (auto _ : state)
        buffer::SaveHexFile();
    // Items are cells, so the reported rate is cells per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(core::kBufferCells));
}
BENCHMARK(BM_SaveHexFullBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadHexFullBuffer(benchmark::State& state)
{
    QTemporaryDir dir;
    fullBuffer(QDir(dir.path()).filePath(QStringLiteral("full.hex")));
    // The file is written once before timing, so each timed load reads the same full image.
    buffer::SaveHexFile();
    for (auto _ : state) {
        buffer::LoadHexFile();
        if (core::StatusMessage != QLatin1String("OK"))
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(core::kBufferCells));
}
BENCHMARK(BM_LoadHexFullBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
