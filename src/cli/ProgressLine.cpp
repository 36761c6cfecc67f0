/*
 * Builds the text of the progress line and decides when to redraw it. ProgressText depends only on
 * its arguments. RedrawLimiter keeps just the last drawn phase and time, so a caller draws a line
 * only when shouldDraw returns true. A nowMs smaller than the last drawn time in the same phase
 * suppresses the redraw.
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cmath>

namespace varnex::cli
{

namespace
{

constexpr int kBarCells = 20;

QString minutesSeconds(int64_t ms)
{
    // Negative times show as 0:00; 125400 ms gives 125 s, "2:05".
    const int64_t s = std::max<int64_t>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

const char* PhaseName(Phase phase)
{
    switch (phase) {
    case Phase::Erase:
        return "erase";
    case Phase::Program:
        return "program";
    case Phase::Eeprom:
        return "EEPROM";
    case Phase::Verify:
        return "verify";
    case Phase::LockBits:
        return "lock bits";
    case Phase::Read:
        break;
    }
    // Reached by Read and by any value outside the enumerators.
    return "read";
}

QString ProgressText(Phase phase, double fraction, int64_t elapsedMs)
{
    // A field width of -10 pads the name on the right to 10 characters, so the bars of all phases
    // start in one column.
    QString line = QStringLiteral("%1").arg(QLatin1String(PhaseName(phase)), -10);
    if (fraction < 0)
        return line + QStringLiteral("%1 elapsed").arg(minutesSeconds(elapsedMs));
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Rounding down means a full bar and 100% come only at exactly 1.0: 0.999 gives 19 cells and
    // 99%.
    const int filled = static_cast<int>(std::floor(fraction * kBarCells));
    const int percent = static_cast<int>(std::floor(fraction * 100));
    line += QLatin1Char('[') + QString(filled, u'#') + QString(kBarCells - filled, u'-') + QLatin1Char(']');
    // The percent is right-aligned to width 3. The time left is elapsed*(1-f)/f: a fraction of
    // 0.25 after 3000 ms gives 9000 ms, "0:09 left".
    line += QStringLiteral(" %1%  %2 elapsed").arg(percent, 3).arg(minutesSeconds(elapsedMs));
    // Time left at the rate so far; not guessed before anything is done.
    if (fraction > 0)
        line += QStringLiteral("  %1 left")
                    .arg(minutesSeconds(
                        static_cast<int64_t>(std::llround(elapsedMs * (1.0 - fraction) / fraction))));
    return line;
}

bool RedrawLimiter::shouldDraw(Phase phase, int64_t nowMs)
{
    // The first call always draws, and a new phase draws at once. In the same phase a draw needs
    // 100 ms since the last one: after drawing at 0, a call at 50 is refused and one at 150 is
    // drawn.
    if (m_drawn && phase == m_phase && nowMs - m_lastMs < kMinRedrawMs)
        return false;
    m_drawn = true;
    m_phase = phase;
    m_lastMs = nowMs;
    return true;
}

} // namespace varnex::cli
