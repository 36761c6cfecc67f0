/*
 * Records edges of the cable lines as packed 64-bit entries and renders them as a value change
 * dump. start fixes the initial levels and time. observe calls record only while recording and
 * only when some level differs. vcd replays the entries after the initial dump.
 */
#include "bench/LineRecorder.h"

namespace varnex::bench
{

namespace
{
// Indexed by the Line enum's value, with kIds giving each wire its one-character VCD identifier.
constexpr const char* kNames[kLineCount] = {"SCK", "MOSI", "MISO", "RESET", "RELEASE", "D0", "PE"};
constexpr char kIds[kLineCount] = {'s', 'o', 'i', 'r', 'l', 'd', 'p'};
} // namespace

bool LineLevels::operator==(const LineLevels& o) const
{
    for (int i = 0; i < kLineCount; ++i)
        if (level[i] != o.level[i])
            return false;
    return true;
}

void LineRecorder::start(uint64_t nowNs, const LineLevels& levels)
{
    m_edges.clear();
    m_start = m_levels = levels;
    m_startNs = nowNs;
    m_recording = true;
    m_truncated = false;
}

void LineRecorder::record(uint64_t nowNs, const LineLevels& levels)
{
    for (int i = 0; i < kLineCount; ++i) {
        if (levels.level[i] == m_levels.level[i])
            continue;
        // At the cap the recording ends for good: later changes, including the remaining wires of
        // this call, are dropped, and truncated() reports it.
        if (m_edges.size() >= m_maxEdges) {
            m_truncated = true;
            m_recording = false;
            return;
        }
        // For example, ns 2000, MISO (index 2) going high packs to 32000 | 4 | 1 = 32005.
        m_edges.push_back(nowNs << 4 | uint64_t(i) << 1 | (levels.level[i] ? 1 : 0));
        m_levels.level[i] = levels.level[i];
    }
}

std::string LineRecorder::vcd() const
{
    std::string out;
    out.reserve(256 + m_edges.size() * 12);
    out += "$version Varnex bench trace $end\n$timescale 1 ns $end\n$scope module cable $end\n";
    for (int w = 0; w < kLineCount; ++w)
        out += std::string("$var wire 1 ") + kIds[w] + ' ' + kNames[w] + " $end\n";
    out += "$upscope $end\n$enddefinitions $end\n";
    out += '#' + std::to_string(m_startNs) + "\n$dumpvars\n";
    for (int w = 0; w < kLineCount; ++w)
        out += std::string(1, m_start.level[w] ? '1' : '0') + kIds[w] + '\n';
    out += "$end\n";
    uint64_t current = m_startNs;
    for (const uint64_t e : m_edges) {
        const uint64_t ns = e >> 4;
        // A time stamp line is written only when the time moves, so changes at the same ns share
        // one.
        if (ns != current) {
            out += '#' + std::to_string(ns) + '\n';
            current = ns;
        }
        out += (e & 1) ? '1' : '0';
        out += kIds[(e >> 1) & 7];
        out += '\n';
    }
    // A last time stamp, so a viewer shows the final levels for a while.
    out += '#' + std::to_string(current + 1000) + '\n';
    return out;
}

} // namespace varnex::bench
