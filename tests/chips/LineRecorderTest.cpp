// The recorder where the cable meets the board: edges as they happen, MISO as the chip drives
// it, and a cap that counts edges.
#include "bench/LineRecorder.h"
#include "ChipBench.h"

#include <map>
#include <sstream>

namespace varnex::test
{
namespace
{

using bench::ChipModel;
using bench::Line;
using bench::LineLevels;

struct Edge {
    uint64_t ns;
    char wire;
    bool level;
};

std::vector<Edge> edgesOf(const std::string& vcd)
{
    std::vector<Edge> edges;
    std::istringstream in(vcd.substr(vcd.find("$end\n", vcd.find("$dumpvars")) + 5));
    std::string line;
    uint64_t now = 0;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (line[0] == '#')
            now = std::stoull(line.substr(1));
        else
            edges.push_back({now, line[1], line[0] == '1'});
    }
    return edges;
}

using LineRecording = ChipBench;

// A mode-0 chip changes MISO on SCK's falling edge: every MISO edge in the recording sits at
// the time of an SCK fall (or of RESET, which starts the chip afresh), whether or not the PC
// read the status register then, and the bytes decoded at SCK's rising edges are the
// instruction and the chip's answer.
TEST_F(LineRecording, MisoEdgesComeWithTheChipsOwnClockEdges)
{
    insert(ChipModel::ATmega8);
    bus.startRecording();
    ASSERT_TRUE(enter(ChipModel::ATmega8));
    EXPECT_EQ(spi4(0x30, 0x00, 0x00, 0x00)[3], 0x1E);
    EXPECT_EQ(spi4(0x30, 0x00, 0x01, 0x00)[3], 0x93);
    const std::vector<Edge> edges = edgesOf(bus.recorder().vcd());

    std::map<uint64_t, std::string> at; // wires that changed at each time, with their level
    for (const Edge& e : edges)
        at[e.ns] += std::string(1, e.wire) + (e.level ? '1' : '0');
    int misoEdges = 0;
    for (const Edge& e : edges) {
        if (e.wire != 'i')
            continue;
        ++misoEdges;
        const std::string& here = at[e.ns];
        EXPECT_TRUE(here.find("s0") != std::string::npos || here.find('r') != std::string::npos)
            << "MISO changed at " << e.ns << " ns with " << here;
    }
    EXPECT_GT(misoEdges, 4);

    // Bytes shifted on the rising edges.
    std::vector<uint8_t> mosi, miso;
    bool sck = false, mo = false, mi = true;
    int bits = 0;
    uint8_t o = 0, i = 0;
    for (const Edge& e : edges) {
        if (e.wire == 'o')
            mo = e.level;
        if (e.wire == 'i')
            mi = e.level;
        if (e.wire != 's')
            continue;
        if (!sck && e.level) {
            o = uint8_t(o << 1 | mo);
            i = uint8_t(i << 1 | mi);
            if (++bits % 8 == 0) {
                mosi.push_back(o);
                miso.push_back(i);
            }
        }
        sck = e.level;
    }
    ASSERT_GE(mosi.size(), 12u);
    const std::size_t n = mosi.size();
    EXPECT_EQ((std::vector<uint8_t>(mosi.end() - 8, mosi.end())),
              (std::vector<uint8_t>{0x30, 0x00, 0x00, 0x00, 0x30, 0x00, 0x01, 0x00}));
    EXPECT_EQ(miso[n - 5], 0x1E);
    EXPECT_EQ(miso[n - 1], 0x93);
}

TEST(LineRecorder, TheCapCountsEdges)
{
    bench::LineRecorder r(4);
    LineLevels l;
    r.start(0, l);
    l.level[int(Line::Sck)] = l.level[int(Line::Mosi)] = l.level[int(Line::Miso)] = true;
    r.observe(10, l); // three edges in one observation
    EXPECT_EQ(r.edges(), 3u);
    EXPECT_FALSE(r.truncated());
    r.observe(20, l); // no edge
    EXPECT_EQ(r.edges(), 3u);
    l.level[int(Line::Sck)] = false;
    r.observe(30, l);
    EXPECT_EQ(r.edges(), 4u);
    EXPECT_FALSE(r.truncated());
    l.level[int(Line::Sck)] = true;
    r.observe(40, l);
    EXPECT_EQ(r.edges(), 4u);
    EXPECT_TRUE(r.truncated());
    const std::string vcd = r.vcd();
    EXPECT_NE(vcd.find("#30\n0s\n"), std::string::npos) << vcd;
    EXPECT_EQ(vcd.find("#40"), std::string::npos) << vcd;
}

} // namespace
} // namespace varnex::test
