// A trace of one SpiTransfer4, exported as VCD, read back by an SPI decoder (mode 0, MSB
// first): it must show the bytes the PC sent and the bytes the chip answered.

#include "LinkBench.h"
#include "bench/Vcd.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>
#include <sstream>

namespace varnex::test
{
namespace
{

struct Decoded {
    std::vector<uint8_t> mosi, miso;
};

// An SPI mode-0 decoder over the VCD text: both data lines sampled at each rising SCK edge,
// eight bits to a byte, MSB first. Written from the VCD format alone.
Decoded decodeVcd(const std::string& vcd)
{
    std::map<std::string, std::string> idToName;
    std::map<std::string, bool> level;
    Decoded d;
    uint8_t mo = 0, mi = 0;
    int bits = 0;
    bool inDefs = true;
    std::istringstream in(vcd);
    std::string line;
    while (std::getline(in, line)) {
        if (inDefs) {
            std::istringstream w(line);
            std::string tok, type, width, id, name;
            w >> tok;
            if (tok == "$var" && (w >> type >> width >> id >> name))
                idToName[id] = name;
            if (tok == "$enddefinitions")
                inDefs = false;
            continue;
        }
        if (line.empty() || line[0] == '#' || line[0] == '$')
            continue;
        const bool v = line[0] == '1';
        const std::string name = idToName[line.substr(1)];
        if (name == "SCK" && v && !level["SCK"]) {
            mo = static_cast<uint8_t>((mo << 1) | (level["MOSI"] ? 1 : 0));
            mi = static_cast<uint8_t>((mi << 1) | (level["MISO"] ? 1 : 0));
            if (++bits == 8) {
                d.mosi.push_back(mo);
                d.miso.push_back(mi);
                bits = 0;
            }
        }
        level[name] = v;
    }
    return d;
}

class TraceDecodeTest : public LinkBench
{
  protected:
    void SetUp() override
    {
        LinkBench::SetUp();
        link::TimerStart(0xB0);
        link::ReleaseTarget();
        bus.plug(chip);
        chip.replies = {0x00, 0xAC, 0x53, 0x1E};
        core::CommandBytes = {0x30, 0x00, 0x02, 0x00};
        // Hold the target, then trace exactly one instruction.
        core::PortLatch = 0x80;
        link::PortWrite(core::LptBasePort, core::PortLatch);
        trace.clear();
        link::SpiTransfer4();
        vcd = trace.vcd(0x378, 0x80);
    }
    std::string vcd;
    const std::vector<uint8_t> sent{0x30, 0x00, 0x02, 0x00};
    const std::vector<uint8_t> answered{0x00, 0xAC, 0x53, 0x1E};
};

TEST_F(TraceDecodeTest, HeaderNamesOneWirePerLine)
{
    EXPECT_NE(vcd.find("$timescale 1 ns $end"), std::string::npos);
    for (const char* name : {"SCK", "MOSI", "MISO", "RESET", "RELEASE", "D0", "PE"})
        EXPECT_NE(vcd.find(std::string(" ") + name + " $end"), std::string::npos) << name;
    ASSERT_EQ(core::ResponseBytes, (std::array<uint16_t, 4>{0x00, 0xAC, 0x53, 0x1E}));
}

TEST_F(TraceDecodeTest, ModeZeroDecoderSeesSentAndAnsweredBytes)
{
    const Decoded d = decodeVcd(vcd);
    EXPECT_EQ(d.mosi, sent);
    EXPECT_EQ(d.miso, answered);
}

// The same trace through sigrok-cli's SPI decoder, when it is installed (scripts/deps.sh).
std::vector<uint8_t> sigrokBytes(const QString& program, const QString& file, const char* annotation)
{
    QProcess p;
    p.start(program, {"-i", file, "-I", "vcd:downsample=100", "-P",
                      "spi:clk=SCK:mosi=MOSI:miso=MISO:cpol=0:cpha=0:bitorder=msb-first:wordsize=8", "-A",
                      QString("spi=") + annotation});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "sigrok-cli did not finish";
        return {};
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::vector<uint8_t> bytes;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // "spi-1: AC"
        const QString value = line.section(':', -1).trimmed();
        bool ok = false;
        const uint v = value.toUInt(&ok, 16);
        EXPECT_TRUE(ok && v <= 0xFF) << line.toStdString();
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

TEST_F(TraceDecodeTest, SigrokSpiDecoderSeesSentAndAnsweredBytes)
{
    const QString sigrok = QStandardPaths::findExecutable("sigrok-cli");
    if (sigrok.isEmpty())
        GTEST_SKIP() << "sigrok-cli not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("transfer.vcd");
    ASSERT_TRUE(bench::WriteTextFile(file, vcd));
    EXPECT_EQ(sigrokBytes(sigrok, file, "mosi-data"), sent);
    EXPECT_EQ(sigrokBytes(sigrok, file, "miso-data"), answered);
}

} // namespace
} // namespace varnex::test
