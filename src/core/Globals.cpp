/*
 * Defines the shared variables with the same start values that ResetSharedState() restores, so a
 * reset process matches a fresh one.
 */
#include "core/Globals.h"

namespace varnex::core
{

std::array<uint16_t, kBufferCells> DataBuffer;
uint16_t DeviceType = 0;
uint16_t DeviceSize = 0;
uint32_t BufferChecksum = 0;
QString StatusMessage;
uint16_t LockBitSelection = 0;
uint16_t FuseLowByte = 0xFF;
uint16_t FuseHighByte = 0xFF;
uint16_t FuseExtByte = 0xFF;
uint16_t LockByte = 0xFF;
QString HexFilePath;
QString HexFileDir;
std::array<uint16_t, 4> CommandBytes{};
std::array<uint16_t, 4> ResponseBytes{};
std::array<uint16_t, 4> SignatureBytes{};
std::array<uint16_t, 4> CalibrationBytes{};
uint16_t LptBasePort = kDefaultLptBase;
uint16_t PortLatch = 0;
bool FillDone = false;

namespace
{
// The buffer starts erased even before the first reset, like the rest of the start values.
struct InitialFill {
    // Runs during static initialisation, after DataBuffer in this file; without it the array would
    // start as all zeros instead of erased cells until the first reset.
    InitialFill() { DataBuffer.fill(kErasedCell); }
} initialFill;
} // namespace

void ResetSharedState()
{
    DataBuffer.fill(kErasedCell);
    DeviceType = 0;
    DeviceSize = 0;
    BufferChecksum = 0;
    StatusMessage.clear();
    LockBitSelection = 0;
    // 0xFF leaves every fuse and lock bit unprogrammed, since a 0 bit means programmed.
    FuseLowByte = FuseHighByte = FuseExtByte = LockByte = 0xFF;
    HexFilePath.clear();
    HexFileDir.clear();
    CommandBytes.fill(0);
    ResponseBytes.fill(0);
    SignatureBytes.fill(0);
    CalibrationBytes.fill(0);
    LptBasePort = kDefaultLptBase;
    PortLatch = 0;
    FillDone = false;
}

} // namespace varnex::core
