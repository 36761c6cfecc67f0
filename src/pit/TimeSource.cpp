/*
 * Reports nanoseconds since construction from steady_clock, so readings never go backwards.
 */
#include "pit/TimeSource.h"

namespace varnex::pit
{

uint64_t HostTimeSource::nowNs()
{
    const auto d = std::chrono::steady_clock::now() - m_origin;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

} // namespace varnex::pit
