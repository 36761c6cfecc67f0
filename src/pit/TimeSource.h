#pragma once
// What time it is, for the 8254 model: the bench's virtual clock or the host's monotonic clock.

#include <chrono>
#include <cstdint>

namespace varnex::pit
{

// Anything that says what time it is, in ns since some fixed start. The 8254 model reads its
// time through this, so the same model runs on the bench clock and on the host clock.
class TimeSource
{
  public:
    virtual ~TimeSource() = default;
    virtual uint64_t nowNs() = 0;
};

// The host's monotonic clock, ns since construction.
class HostTimeSource final : public TimeSource
{
  public:
    HostTimeSource() : m_origin(std::chrono::steady_clock::now()) {}
    uint64_t nowNs() override;

  private:
    std::chrono::steady_clock::time_point m_origin;
};

} // namespace varnex::pit
