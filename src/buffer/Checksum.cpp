/*
 * Adds up the selected device's DataBuffer cells, keeps the total in BufferChecksum, and renders a
 * total as padded hex text for the checksum fields.
 */
#include "buffer/Checksum.h"

#include "core/Globals.h"
#include "core/HexText.h"

namespace varnex::buffer
{

using namespace varnex::core;

uint32_t ComputeBufferChecksum()
{
    uint32_t sum = 0;
    // Only cells below DeviceSize count, so cells above the selected device never change the sum.
    for (uint32_t i = 0; i < DeviceSize; ++i)
        sum += DataBuffer[i];
    BufferChecksum = sum;
    return sum;
}

QString ChecksumText(uint32_t sum, int blanks)
{
    return QString(blanks, u' ') + core::HexText(sum, 6);
}

} // namespace varnex::buffer
