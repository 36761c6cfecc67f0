// Feeds arbitrary bytes to the Intel HEX loader as a file, and saves what loads "OK" to a
// real file (temporary file, fsync, rename, folder fsync) and loads it back: the file commands'
// whole path. Each input costs two file writes and syncs, so this runs at a few hundred
// inputs a second; fuzz_hexfile covers the loader itself in memory. The loader may report a
// result text or throw a CommandError; anything else (a crash, an out-of-bounds store,
// undefined behaviour, a store outside the buffer) is a finding. A file that loads "OK" must
// come back unchanged through the save and a second load.
#include "buffer/IntelHex.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "devices/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace varnex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("input.hex"));
    static const QString copy = QDir(dir.path()).filePath(QStringLiteral("saved.hex"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    core::ResetSharedState();
    core::DeviceType = 9;
    devices::SetDeviceSize();
    core::HexFilePath = path;
    try {
        buffer::LoadHexFile();
    } catch (const core::CommandError&) {
        return 0;
    }
    for (uint16_t cell : core::DataBuffer)
        if (cell > 0xFF)
            __builtin_trap();
    if (core::StatusMessage != QLatin1String("OK"))
        return 0;

    // Round trip of the device range.
    const auto loaded = core::DataBuffer;
    core::HexFilePath = copy;
    buffer::SaveHexFile();
    std::fill(core::DataBuffer.begin(), core::DataBuffer.end(), core::kErasedCell);
    buffer::LoadHexFile();
    if (core::StatusMessage != QLatin1String("OK"))
        __builtin_trap();
    if (!std::equal(loaded.begin(), loaded.begin() + core::DeviceSize, core::DataBuffer.begin()))
        __builtin_trap();
    return 0;
}
