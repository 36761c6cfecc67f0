// Feeds arbitrary bytes to the Intel HEX loader in memory (the code the file commands run
// after reading the file). The loader may report a result text or throw a CommandError;
// anything else (a crash, an out-of-bounds store, undefined behaviour, a cell above 0xFF) is a
// finding. A text that loads "OK" must also come back unchanged through the saver's text and a
// second load: the device range the user saves is the one the next load restores.
// fuzz_hexfile_save runs the same round trip through real files, about 40 times slower.
#include "buffer/IntelHex.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "devices/Catalogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace varnex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    core::ResetSharedState();
    core::DeviceType = 9;
    devices::SetDeviceSize();
    try {
        buffer::LoadHexText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const core::CommandError&) {
        return 0;
    }
    for (uint16_t cell : core::DataBuffer)
        if (cell > 0xFF)
            __builtin_trap();
    if (core::StatusMessage != QLatin1String("OK"))
        return 0;

    const auto loaded = core::DataBuffer;
    const QByteArray saved = buffer::SavedHexText();
    std::fill(core::DataBuffer.begin(), core::DataBuffer.end(), core::kErasedCell);
    buffer::LoadHexText(saved);
    if (core::StatusMessage != QLatin1String("OK"))
        __builtin_trap();
    if (!std::equal(loaded.begin(), loaded.begin() + core::DeviceSize, core::DataBuffer.begin()))
        __builtin_trap();
    return 0;
}
