#pragma once
// The one-line progress bar varnex-cli draws on a terminal's stderr: the phase, a bar, the
// percent, the time since the phase began and the time it still needs at its present rate.

#include <QString>
#include <cstdint>

namespace varnex::cli
{

enum class Phase { Erase, Program, Eeprom, Verify, LockBits, Read };

const char* PhaseName(Phase phase);

// "program   [##########----------]  50%  0:04 elapsed  0:04 left"; fraction 0..1 (a
// negative fraction: not known, shown without bar, percent and time left).
QString ProgressText(Phase phase, double fraction, int64_t elapsedMs);

// Decides when the line is redrawn: at most every kMinRedrawMs, and at once on a new phase.
class RedrawLimiter
{
  public:
    static constexpr int64_t kMinRedrawMs = 100; // 10 redraws a second
    // True when a line given at nowMs for phase should be drawn.
    bool shouldDraw(Phase phase, int64_t nowMs);

  private:
    bool m_drawn = false;
    Phase m_phase = Phase::Erase;
    int64_t m_lastMs = 0;
};

} // namespace varnex::cli
