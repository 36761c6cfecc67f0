// Feeds arbitrary bytes to the settings reader as the settings file. Conversion and file
// failures are expected (CommandError); crashes, hangs and undefined behaviour are findings.
// Settings that load must also survive the program's own save: the next start reads back
// the same device, port, lock-bit choice and fuse bytes.
#include "buffer/Settings.h"
#include "core/Errors.h"
#include "core/Globals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const bool placed = [] {
        buffer::SetSettingsDirectory(dir.path());
        return true;
    }();
    (void)placed;
    {
        QFile f(QDir(dir.path()).filePath(buffer::kSettingsFileName));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    core::ResetSharedState();
    try {
        buffer::LoadSettings();
    } catch (const core::CommandError&) {
        return 0;
    }
    if (core::DeviceType > 10)
        __builtin_trap();

    // Save and read back. The hex path is left out: the fuzzer's paths name no file, and a
    // path that names none is forgotten on load.
    const auto first = numbers();
    core::HexFilePath.clear();
    buffer::SaveSettings();
    core::ResetSharedState();
    try {
        buffer::LoadSettings();
    } catch (const core::CommandError&) {
        __builtin_trap();
    }
    if (numbers() != first)
        __builtin_trap();
    return 0;
}
