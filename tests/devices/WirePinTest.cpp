// The wire of every device operation, pinned. For each of the eleven devices a full Write,
// Verify, Read, Signature and Write Lock Bits run on the bench against a virtual chip; the
// cable's RESET, SCK, MOSI and release edges are recorded with their virtual times (ns), the
// instructions are decoded from SCK and MOSI, and the tick count of every wait is kept. The record is
// compared with wire-golden.txt: one line per operation (digest of every edge and its time, counts, the end
// time, the result) and one per programming-mode period (its span, counts, digest and the run-length of its
// instruction opcodes), so a mismatch names the period that moved.
//
// A change of a single command byte or of a single wait changes the digest of the period it
// falls in and every time after it. After an intended change of the wire, rewrite the record
// with VARNEX_WIRE_GOLDEN_UPDATE=1 (the run then fails once, saying so) and review the diff.

#include "bench/BenchBus.h"
#include "bench/TargetBoard.h"
#include "buffer/Checksum.h"
#include "core/Globals.h"
#include "devices/Catalogue.h"
#include "devices/Dispatch.h"
#include "link/PortIo.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace varnex;
using namespace varnex::core;

namespace
{

// Data register lines the cable passes on: release (D3), SCK (D4), MOSI (D5), RESET (D7).
constexpr uint8_t kRelease = 0x08;
constexpr uint8_t kSck = 0x10;
constexpr uint8_t kMosi = 0x20;
constexpr uint8_t kReset = 0x80;
constexpr uint8_t kLines = kRelease | kSck | kMosi | kReset;

uint64_t fnv(uint64_t h, uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return h;
}
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

std::string hex64(uint64_t v)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// A programming-mode period: from the release line going low to its going high again.
struct Period {
    uint64_t startNs = 0;
    uint64_t endNs = 0;
    uint64_t edges = 0;
    uint64_t instructions = 0;
    uint64_t hash = kFnvStart;
    std::string opcodes; // run-length of byte 1 of the instructions, "AC 40*12 48*12"
    int lastOpcode = -1;
    unsigned run = 0;

    void opcode(uint8_t op)
    {
        if (op == lastOpcode) {
            ++run;
            return;
        }
        flush();
        lastOpcode = op;
        run = 1;
    }
    void flush()
    {
        if (lastOpcode < 0)
            return;
        // The first opcodes of a period are what a reader needs to place it; long periods are
        // told by their digest.
        if (opcodes.size() < 160) {
            char buf[24];
            if (run == 1)
                std::snprintf(buf, sizeof buf, "%s%02X", opcodes.empty() ? "" : " ", lastOpcode);
            else
                std::snprintf(buf, sizeof buf, "%s%02X*%u", opcodes.empty() ? "" : " ", lastOpcode, run);
            opcodes += buf;
        } else if (opcodes.back() != '.') {
            opcodes += " ...";
        }
        lastOpcode = -1;
        run = 0;
    }
};

// Sits between the link and the bench and records the cable lines as the data register
// drives them, stamped with the bench's virtual time.
class EdgeRecorder final : public link::PortBus
{
  public:
    EdgeRecorder(bench::BenchBus& inner, uint16_t dataPort) : m_inner(inner), m_dataPort(dataPort) {}

    void setInstructionLength(int n) { m_length = n; }

    void out(uint16_t port, uint8_t value) override
    {
        m_inner.out(port, value);
        if (port == m_dataPort)
            dataWrite(value & kLines, m_inner.clock().nowNs());
        else if (port == link::kPortTimerCounter2)
            timerWrite(value);
    }
    uint8_t in(uint16_t port) override { return m_inner.in(port); }

    // Starts a new operation's record.
    void begin()
    {
        m_edges = 0;
        m_instructions = 0;
        m_waits = 0;
        m_hash = kFnvStart;
        m_periods.clear();
    }
    std::string record(const std::string& head) const
    {
        std::ostringstream s;
        s << head << " edges=" << m_edges << " instr=" << m_instructions << " waits=" << m_waits
          << " end_ns=" << m_lastNs << " hash=" << hex64(m_hash) << '\n';
        for (std::size_t i = 0; i < m_periods.size(); ++i) {
            const Period& p = m_periods[i];
            s << "  p" << i << ' ' << p.startNs << ".." << p.endNs << " edges=" << p.edges
              << " instr=" << p.instructions << " hash=" << hex64(p.hash) << " : " << p.opcodes << '\n';
        }
        return s.str();
    }
    // Closes an open period (an operation that leaves the target driven ends it here).
    void end()
    {
        if (m_inPeriod)
            closePeriod(m_lastNs);
    }

  private:
    void closePeriod(uint64_t ns)
    {
        Period& p = m_periods.back();
        p.endNs = ns;
        p.flush();
        m_inPeriod = false;
    }

    // A wait's count goes to channel 2 low byte then high byte. The count itself is pinned, not
    // only the time it takes: one tick (0.84 us) less can end a wait on the same poll of the
    // timer (four accesses, 4 us on the bench) and so leave every edge where it was.
    void timerWrite(uint8_t value)
    {
        if (!m_timerHighNext) {
            m_timerLow = value;
            m_timerHighNext = true;
            return;
        }
        m_timerHighNext = false;
        const uint64_t ticks = m_timerLow | (uint64_t(value) << 8);
        ++m_waits;
        m_hash = fnv(m_hash, ticks << 32);
        if (m_inPeriod)
            m_periods.back().hash = fnv(m_periods.back().hash, ticks << 32);
    }

    void dataWrite(uint8_t lines, uint64_t ns)
    {
        const uint8_t before = m_lines;
        if (lines == before)
            return;
        m_lines = lines;
        m_lastNs = ns;
        ++m_edges;
        m_hash = fnv(fnv(m_hash, ns), lines);

        if ((before & kRelease) && !(lines & kRelease)) {
            m_periods.emplace_back();
            m_periods.back().startNs = ns;
            m_inPeriod = true;
            m_bit = m_byte = 0;
        }
        if (m_inPeriod) {
            Period& p = m_periods.back();
            ++p.edges;
            p.hash = fnv(fnv(p.hash, ns), lines);
        }
        if (!(before & kRelease) && (lines & kRelease)) {
            closePeriod(ns);
            return;
        }
        if ((before ^ lines) & kReset)
            m_bit = m_byte = 0; // a reset pulse starts the framing again
        if (!m_inPeriod || !(lines & kSck) || (before & kSck))
            return;

        // Rising SCK: the chip samples MOSI.
        m_shift = static_cast<uint8_t>((m_shift << 1) | ((lines & kMosi) ? 1 : 0));
        if (++m_bit < 8)
            return;
        m_bit = 0;
        if (m_byte == 0)
            m_opcode = m_shift;
        if (++m_byte < m_length)
            return;
        m_byte = 0;
        ++m_instructions;
        ++m_periods.back().instructions;
        m_periods.back().opcode(m_opcode);
    }

    bench::BenchBus& m_inner;
    uint16_t m_dataPort;
    int m_length = 4;

    uint8_t m_lines = kRelease;
    uint64_t m_lastNs = 0;
    uint64_t m_edges = 0;
    uint64_t m_instructions = 0;
    uint64_t m_waits = 0;
    bool m_timerHighNext = false;
    uint8_t m_timerLow = 0;
    uint64_t m_hash = kFnvStart;
    std::vector<Period> m_periods;
    bool m_inPeriod = false;
    int m_bit = 0;
    int m_byte = 0;
    uint8_t m_shift = 0;
    uint8_t m_opcode = 0;
};

// Program and EEPROM data with blank cells, a blank run of 256 cells (whole pages on the page
// devices) and 00 bytes.
void fillPattern(const devices::DeviceInfo& d)
{
    DataBuffer.fill(0xFF);
    for (uint32_t i = 0; i < d.size; ++i) {
        uint16_t v = static_cast<uint16_t>((i * 29 + (i >> 7) * 3 + 1) & 0xFF);
        if (i % 5 == 2 || (i >= 256 && i < 512))
            v = 0xFF;
        DataBuffer[i] = v;
    }
    buffer::ComputeBufferChecksum();
}

// Fuse values the chips leave the factory with, so the lock step after a write leaves the
// chip's clock as it was.
void factoryFuses(const std::string& name)
{
    FuseLowByte = FuseHighByte = LockByte = 0xFF;
    if (name == "AT90S4433")
        FuseLowByte = 0xDA;
    if (name == "ATmega8") {
        FuseLowByte = 0xE1;
        FuseHighByte = 0xD9;
    }
    if (name == "ATtiny26") {
        FuseLowByte = 0xE1;
        FuseHighByte = 0xF7;
    }
}

uint64_t bufferDigest(uint32_t cells)
{
    uint64_t h = kFnvStart;
    for (uint32_t i = 0; i < cells; ++i)
        h = fnv(h, DataBuffer[i]);
    return h;
}

std::string shownStatus()
{
    std::string s = StatusMessage.toStdString();
    for (char& c : s)
        if (c == '\r')
            c = '|';
    return '"' + s + '"';
}

// Runs the five operations on one device and returns their record.
std::string wireOf(uint16_t type)
{
    const devices::DeviceInfo& d = devices::kDevices[type];
    ResetSharedState();
    bench::BenchBus bus;
    bench::TargetBoard board(static_cast<bench::ChipModel>(type));
    EdgeRecorder recorder(bus, LptBasePort);
    recorder.setInstructionLength(d.family == devices::Family::At89S53 ? 3 : 4);
    link::InstallPortBus(&recorder);
    link::TimerStart(0xB0);
    link::ReleaseTarget();
    DeviceType = type;
    devices::SetDeviceSize();
    bus.plug(board);

    fillPattern(d);
    factoryFuses(d.name);
    const std::string device = d.name;
    std::string out;
    auto run = [&](const char* op, void (*operation)(), const std::string& extra) {
        recorder.begin();
        operation();
        recorder.end();
        out += recorder.record(device + ' ' + op + " status=" + shownStatus() + extra);
    };

    run("write", devices::WriteDevice, "");
    run("verify", devices::VerifyDevice, "");
    DataBuffer.fill(0xFF);
    recorder.begin();
    devices::ReadDevice();
    recorder.end();
    out +=
        recorder.record(device + " read status=" + shownStatus() + " buffer=" + hex64(bufferDigest(d.size)));
    run("signature", devices::ReadSignature, "");
    LockBitSelection = 0x07;
    run("lockbits", devices::WriteLockBits, "");

    bus.unplug();
    link::InstallPortBus(nullptr);
    return out;
}

std::string goldenPath()
{
    return VARNEX_WIRE_GOLDEN;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

TEST(WirePin, EveryOperationOfEveryDeviceSendsTheRecordedEdgesAtTheRecordedTimes)
{
    std::string record;
    for (uint16_t type = 0; type < devices::kDeviceCount; ++type)
        record += wireOf(type);

    if (std::getenv("VARNEX_WIRE_GOLDEN_UPDATE")) {
        std::ofstream(goldenPath(), std::ios::binary) << record;
        FAIL() << "wrote " << goldenPath()
               << "; review the diff and run again without VARNEX_WIRE_GOLDEN_UPDATE";
    }

    std::ifstream in(goldenPath(), std::ios::binary);
    ASSERT_TRUE(in) << "no record at " << goldenPath();
    std::stringstream golden;
    golden << in.rdbuf();
    const auto want = lines(golden.str());
    const auto got = lines(record);
    // Every differing line is listed, up to a screenful: the first names the period where the
    // wire first moved; later ones show how far the change reaches.
    int shown = 0;
    for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 12; ++i) {
        const std::string w = i < want.size() ? want[i] : "(none)";
        const std::string g = i < got.size() ? got[i] : "(none)";
        if (w != g) {
            ADD_FAILURE() << "line " << i + 1 << "\n  recorded: " << w << "\n  now:      " << g;
            ++shown;
        }
    }
    EXPECT_EQ(want.size(), got.size());
}

} // namespace
