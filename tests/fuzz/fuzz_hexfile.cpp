// Feeds arbitrary bytes to the Intel HEX loader in memory (the code the file commands run on
// the file's lines). The loader may report one of its result texts or throw a CommandError;
// anything else (a crash, an out-of-bounds store, undefined behaviour, a cell above 0xFF, an
// unknown result) is a finding. The save and reload of what loads "OK" is fuzz_hexfile_save's
// part: each round trip writes and parses 544 lines, which would cap this target at about
// 1,500 inputs a second.
#include "buffer/IntelHex.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "devices/Catalogue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace varnex;

namespace
{

// The harness's own walks over the 34,816 buffer cells are kept out of the coverage and
// address instrumentation (the cells are a plain array, always in bounds): traced, they cost
// more than the load itself.
#define VARNEX_UNTRACED __attribute__((no_sanitize("coverage", "address")))

VARNEX_UNTRACED void eraseBuffer()
{
    static const auto erased = [] {
        std::array<uint16_t, core::kBufferCells> cells;
        cells.fill(core::kErasedCell);
        return cells;
    }();
    std::memcpy(core::DataBuffer.data(), erased.data(), sizeof erased);
}

// Four cells at a time: no high byte may be set anywhere.
VARNEX_UNTRACED bool everyCellIsAByte()
{
    static_assert(sizeof core::DataBuffer % sizeof(uint64_t) == 0);
    uint64_t any = 0;
    for (std::size_t i = 0; i < sizeof core::DataBuffer; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, reinterpret_cast<const char*>(core::DataBuffer.data()) + i, sizeof word);
        any |= word;
    }
    return (any & 0xFF00FF00FF00FF00ull) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    eraseBuffer();
    core::StatusMessage.clear();
    core::DeviceType = 9;
    devices::SetDeviceSize();
    try {
        buffer::LoadHexText(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const core::CommandError&) {
        return 0;
    }
    if (!everyCellIsAByte())
        __builtin_trap();
    // The result is one of the loader's texts.
    if (core::StatusMessage != QLatin1String("OK") && core::StatusMessage != buffer::kInvalidHexFormat &&
        core::StatusMessage != buffer::kAddressOutOfRange &&
        core::StatusMessage != buffer::kDataChecksumError)
        __builtin_trap();
    return 0;
}
