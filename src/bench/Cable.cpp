/*
 * Puts a chip in the socket and tells it the cable's present levels at once.
 */
#include "bench/Cable.h"

namespace varnex::bench
{

void Cable::plug(SocketChip* chip, uint64_t nowNs)
{
    m_chip = chip;
    if (m_chip)
        m_chip->setPins(m_pins, nowNs);
}

} // namespace varnex::bench
