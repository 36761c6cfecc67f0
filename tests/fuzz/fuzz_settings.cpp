// Feeds arbitrary bytes to the settings reader in memory (the code LoadSettings runs on the
// file's lines). Conversion failures are expected (CommandError); crashes, hangs and undefined
// behaviour are findings. Settings that load must also survive the program's own save text:
// the next start reads back the same device, port, lock-bit choice and fuse bytes.
#include "buffer/Settings.h"
#include "core/Errors.h"
#include "core/Globals.h"

#include <array>
#include <cstddef>
#include <cstdint>

using namespace varnex;

namespace
{

std::array<uint16_t, 7> numbers()
{
    using namespace varnex::core;
    return {DeviceType, LockBitSelection, LptBasePort, FuseExtByte, FuseHighByte, FuseLowByte, LockByte};
}

// The start values LoadSettings reads over. Not ResetSharedState: its walk over the 34,816
// buffer cells, traced for coverage, would cost more than the read.
void resetSettingsValues()
{
    using namespace varnex::core;
    DeviceType = 0;
    LockBitSelection = 0;
    LptBasePort = 0x378;
    HexFilePath.clear();
    FuseExtByte = FuseHighByte = FuseLowByte = LockByte = 0xFF;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    resetSettingsValues();
    try {
        buffer::ReadSettingsText(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const core::CommandError&) {
        if (!core::HexFilePath.isEmpty())
            __builtin_trap(); // a bad line leaves no file named
        return 0;
    }
    if (core::DeviceType > 10)
        __builtin_trap();

    // Save and read back; the path line too, unless it holds a line break (not remembered).
    const auto first = numbers();
    const QString path = core::HexFilePath;
    const QByteArray saved = buffer::SettingsText();
    resetSettingsValues();
    try {
        buffer::ReadSettingsText(saved);
    } catch (const core::CommandError&) {
        __builtin_trap();
    }
    if (numbers() != first)
        __builtin_trap();
    if (!path.contains(u'\n') && !path.contains(u'\r') && core::HexFilePath != path)
        __builtin_trap();
    return 0;
}
