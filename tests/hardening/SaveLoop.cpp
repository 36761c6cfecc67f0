/*
 * Puts the shared program state into one of two fixed versions and saves them in turn, so that a
 * child process killed mid-save leaves files that should match one of those versions. ApplyVersion
 * resets the state before it sets the device, buffer, port and fuse values, and SaveBoth writes
 * the files. RunSaveLoop alternates between the versions and signals once.
 */
#include "SaveLoop.h"

#include "buffer/IntelHex.h"
#include "buffer/Settings.h"
#include "core/Globals.h"
#include "devices/Catalogue.h"

#include <QDir>

#include <unistd.h>

#include <chrono>

namespace varnex::hardening
{

using namespace varnex::core;

void ApplyVersion(int version, const QString& folder)
{
    // Reset first so nothing from the previous version carries into this one.
    ResetSharedState();
    buffer::SetSettingsDirectory(folder);
    HexFilePath = QDir(folder).filePath(QStringLiteral("program.hex"));
    // ATmega8 (8,704 cells) against AT89S52 (8,192 cells).
    DeviceType = version == 0 ? 9 : 1;
    devices::SetDeviceSize();
    for (std::size_t i = 0; i < kBufferCells; ++i)
        DataBuffer[i] = static_cast<uint16_t>(version == 0 ? (i * 7 + 3) & 0xFF : (~(i * 13)) & 0xFF);
    LockBitSelection = version == 0 ? 3 : 5;
    LptBasePort = version == 0 ? 0x378 : 0x278;
    FuseExtByte = 0xFF;
    FuseHighByte = version == 0 ? 0xD9 : 0xC9;
    FuseLowByte = version == 0 ? 0xE1 : 0x3F;
    LockByte = version == 0 ? 0xFC : 0xFF;
}

void SaveBoth()
{
    buffer::SaveHexFile();
    buffer::SaveSettings();
}

int RunSaveLoop(const QString& folder, int readyFd, int maxSeconds)
{
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
    bool told = false;
    // XOR with 1 flips version 1, 0, 1, ... The deadline is checked only between pairs, so a pair
    // that has started always finishes.
    for (int version = 1; std::chrono::steady_clock::now() < stop; version ^= 1) {
        ApplyVersion(version, folder);
        SaveBoth();
        if (!told) {
            const char ready = 'R';
            // Sent only after a whole pair is on disk. A failed write makes exit code 3.
            if (write(readyFd, &ready, 1) != 1)
                return 3;
            told = true;
        }
    }
    return 0;
}

} // namespace varnex::hardening
