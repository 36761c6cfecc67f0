#pragma once
// A logic analyser clipped where the cable meets the board: it records every edge of the cable
// lines at the moment it happens, and MISO as the chip drives it, right after the pin edge that
// made the chip change it (a mode-0 chip changes MISO on SCK's falling edge). The PC-side loop
// (D0 to PE) is recorded with the cable. The bench bus tells it each time the lines may have
// changed: after every write of the data register and every read of the status register.
//
// One edge is one change of one wire; a recording keeps at most kMaxEdges of them, and what
// comes after is not recorded (truncated()).

#include <cstdint>
#include <string>
#include <vector>

namespace varnex::bench
{

enum class Line : uint8_t { Sck, Mosi, Miso, Reset, Release, D0, Pe };
constexpr int kLineCount = 7;

// The levels of the lines at one moment.
struct LineLevels {
    bool level[kLineCount] = {};
    bool operator==(const LineLevels& o) const;
};

class LineRecorder
{
  public:
    static constexpr std::size_t kMaxEdges = 8'000'000;

    explicit LineRecorder(std::size_t maxEdges = kMaxEdges) : m_maxEdges(maxEdges) {}

    // Starts a new recording from the levels as they are now.
    void start(uint64_t nowNs, const LineLevels& levels);
    void stop() { m_recording = false; }
    bool recording() const { return m_recording; }

    // The lines as they are at nowNs; records each wire that changed since.
    void observe(uint64_t nowNs, const LineLevels& levels)
    {
        if (m_recording && !(levels == m_levels))
            record(nowNs, levels);
    }

    bool truncated() const { return m_truncated; }
    std::size_t edges() const { return m_edges.size(); }

    // The recording as a value change dump, `$timescale 1 ns`, one 1-bit wire per line named
    // SCK, MOSI, MISO, RESET, RELEASE, D0 and PE.
    std::string vcd() const;

  private:
    void record(uint64_t nowNs, const LineLevels& levels);

    // ns << 4 | line << 1 | level: 8 bytes an edge.
    std::vector<uint64_t> m_edges;
    std::size_t m_maxEdges;
    LineLevels m_start;
    LineLevels m_levels;
    uint64_t m_startNs = 0;
    bool m_recording = false;
    bool m_truncated = false;
};

} // namespace varnex::bench
