#pragma once
// BufferChecksum: the plain sum of the selected device's cells, shown as six hex digits.

#include <QString>
#include <cstdint>

namespace varnex::buffer
{

// Sum of cells 0..DeviceSize-1; stored in BufferChecksum and returned.
uint32_t ComputeBufferChecksum();

// The sum as at least six upper-case hex digits behind `blanks` leading blanks: the main
// window uses two ("  0FF000"), the buffer dialogs one.
QString ChecksumText(uint32_t sum, int blanks);

} // namespace varnex::buffer
