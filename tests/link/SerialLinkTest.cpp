// Cable detection, the serial transfers and the enable and release sequences, as the bytes
// the PC puts on the parallel port and what a chip in the socket receives.

#include "link/SerialLink.h"
#include "LinkBench.h"
#include "core/Liveness.h"
#include "link/TickDelay.h"

#include <functional>

namespace varnex::test
{
namespace
{

using bench::LoopWire;
using bench::VirtualParallelPort;

const QString kNotFound = "Programmer Hardware not found . . .\rPrinter Port set to default LPT-1";

struct DetectCase {
    const char* what;
    uint16_t portBase; // where the bench's port is; kNoPort for none
    bool cableAttached;
    LoopWire loop;
    uint16_t expectedBase;
    bool expectBox;
};

class DetectCableTest : public LinkBench, public ::testing::WithParamInterface<DetectCase>
{
};

TEST_P(DetectCableTest, TakesOnlyAPortWhoseBitFiveFollowsD0)
{
    const DetectCase c = GetParam();
    bus.setPortBase(c.portBase);
    bus.attachCable(c.cableAttached);
    bus.cable().setLoopWire(c.loop);
    core::LptBasePort = 0x3BC; // as the settings file may have left it

    link::DetectCable();

    EXPECT_EQ(core::LptBasePort, c.expectedBase);
    if (c.expectBox) {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].caption, " Varnex");
        EXPECT_EQ(dialogs.boxes[0].text, kNotFound);
        EXPECT_EQ(dialogs.boxes[0].kind, core::BoxKind::Plain);
        EXPECT_EQ(dialogs.boxes[0].buttons, core::BoxButtons::Ok);
    } else {
        EXPECT_TRUE(dialogs.boxes.empty());
    }
    // Each base tried is D0 up, status read, D0 down, status read; nothing else is touched.
    std::vector<bench::TracedAccess> want;
    for (uint16_t base : {0x378, 0x278, 0x3BC}) {
        want.push_back({0, base, 0x01, true});
        want.push_back({0, uint16_t(base + 1), 0, false});
        want.push_back({0, base, 0x00, true});
        want.push_back({0, uint16_t(base + 1), 0, false});
        if (base == c.expectedBase && !c.expectBox)
            break;
    }
    const auto& got = trace.accesses();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].port, want[i].port);
        EXPECT_EQ(got[i].write, want[i].write);
        if (want[i].write) {
            EXPECT_EQ(got[i].value, want[i].value);
        }
    }
    EXPECT_EQ(core::PortLatch, 0); // D0 ends low
}

INSTANTIATE_TEST_SUITE_P(
    Ports, DetectCableTest,
    ::testing::Values(DetectCase{"cable on LPT1", 0x378, true, LoopWire::Wired, 0x378, false},
                      DetectCase{"cable on LPT2", 0x278, true, LoopWire::Wired, 0x278, false},
                      DetectCase{"cable on the 0x3BC port", 0x3BC, true, LoopWire::Wired, 0x3BC, false},
                      DetectCase{"bit 5 stuck high", 0x278, true, LoopWire::OpenHigh, 0x378, true},
                      DetectCase{"bit 5 stuck low", 0x3BC, true, LoopWire::ShortedLow, 0x378, true},
                      DetectCase{"port without cable", 0x378, false, LoopWire::Wired, 0x378, true},
                      DetectCase{"no port at all", VirtualParallelPort::kNoPort, true, LoopWire::Wired, 0x378,
                                 true}));

class TransferTest : public LinkBench
{
  protected:
    void SetUp() override
    {
        LinkBench::SetUp();
        link::TimerStart(0xB0);
        link::ReleaseTarget();
        bus.plug(chip);
        // Hold the target as an enable would, without the enable's own instruction.
        core::PortLatch = 0x80;
        link::PortWrite(core::LptBasePort, core::PortLatch);
        trace.clear();
    }
};

// The data-register writes a transfer of these bytes makes from latch, three per bit.
std::vector<uint8_t> transferWrites(uint8_t latch, std::initializer_list<uint8_t> bytes)
{
    std::vector<uint8_t> w;
    for (uint8_t b : bytes)
        for (int i = 7; i >= 0; --i) {
            latch = static_cast<uint8_t>(((b >> i) & 1) ? latch | 0x20 : latch & ~0x20);
            w.push_back(latch);
            w.push_back(latch | 0x10);
            w.push_back(latch);
        }
    return w;
}

struct TransferCase {
    const char* what;
    int bytes; // 4 or 3
    std::array<uint16_t, 4> command;
    std::vector<uint8_t> replies;
    std::vector<uint8_t> expectReceived;
    std::array<uint16_t, 4> expectResponse;
};

TEST_F(TransferTest, SendsLowBytesMsbFirstAndReadsTheChipsAnswer)
{
    const TransferCase cases[] = {
        {"4 bytes",
         4,
         {0xAC, 0x53, 0x00, 0x00},
         {0x12, 0x34, 0x56, 0x78},
         {0xAC, 0x53, 0x00, 0x00},
         {0x12, 0x34, 0x56, 0x78}},
        {"a cell above 0xFF sends its low byte",
         4,
         {0x20, 0x01, 0x178, 0xFF},
         {0xFF, 0x20, 0x01, 0x81},
         {0x20, 0x01, 0x78, 0xFF},
         {0xFF, 0x20, 0x01, 0x81}},
        {"3 bytes leave ResponseBytes[3]",
         3,
         {0xAC, 0x53, 0x5A, 0x00},
         {0x00, 0xA5, 0x01},
         {0xAC, 0x53, 0x5A},
         {0x00, 0xA5, 0x01, 0x1234}},
        {"bit patterns",
         4,
         {0x80, 0x01, 0x55, 0xAA},
         {0x01, 0x80, 0xAA, 0x55},
         {0x80, 0x01, 0x55, 0xAA},
         {0x01, 0x80, 0xAA, 0x55}},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedChip chip; // a fresh chip per instruction
        chip.replies = c.replies;
        bus.plug(chip);
        core::CommandBytes = c.command;
        // Old answers, with junk above the low byte, must not leak into the new ones.
        core::ResponseBytes = {0xFFFF, 0xFF00, 0x00FF, 0x1234};
        const auto commandBefore = core::CommandBytes;
        trace.clear();

        if (c.bytes == 4)
            link::SpiTransfer4();
        else
            link::SpiTransfer3();

        EXPECT_EQ(chip.received, c.expectReceived);
        EXPECT_EQ(core::ResponseBytes, c.expectResponse);
        EXPECT_EQ(core::CommandBytes, commandBefore);
        std::vector<uint8_t> bytesSent;
        for (int k = 0; k < c.bytes; ++k)
            bytesSent.push_back(static_cast<uint8_t>(c.command[k]));
        std::vector<uint8_t> want;
        uint8_t latch = 0x80;
        for (uint8_t b : bytesSent) {
            auto w = transferWrites(latch, {b});
            want.insert(want.end(), w.begin(), w.end());
            latch = w.back();
        }
        EXPECT_EQ(dataWrites(), want);
        // MOSI keeps the last bit sent.
        EXPECT_EQ(core::PortLatch, latch);
        EXPECT_EQ((core::PortLatch & 0x20) != 0, (bytesSent.back() & 1) != 0);
        bus.unplug();
    }
}

// Each bit: MOSI, SCK up, 13 ticks, status read, SCK down, 13 ticks. The sample is taken at
// the end of the high phase, so a chip whose MISO settles late in it is still read right.
TEST_F(TransferTest, SamplesMisoAtTheEndOfTheClockHighPhase)
{
    chip.replies = {0xC3, 0x3C, 0x96, 0x69};
    chip.misoDelayNs = 9000; // valid 9 us after the rising edge; the high phase lasts 10.9 us
    core::CommandBytes = {0x30, 0x00, 0x01, 0x00};
    link::SpiTransfer4();
    EXPECT_EQ(core::ResponseBytes, (std::array<uint16_t, 4>{0xC3, 0x3C, 0x96, 0x69}));

    const auto& a = trace.accesses();
    int bits = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].write && a[i].port == 0x378 && (a[i].value & 0x10)))
            continue;
        // From SCK up to the status read: at least 13 ticks, and no other data write.
        size_t j = i + 1;
        while (j < a.size() && a[j].port != 0x379 && a[j].port != 0x378)
            ++j;
        ASSERT_LT(j, a.size());
        EXPECT_EQ(a[j].port, 0x379) << "status read before SCK goes down";
        EXPECT_GE(pit::VirtualPit::ticksAt(a[j].ns) - pit::VirtualPit::ticksAt(a[i].ns), 13u + 2);
        size_t k = j + 1;
        while (k < a.size() && a[k].port != 0x378)
            ++k;
        ASSERT_LT(k, a.size());
        EXPECT_EQ(a[k].value & 0x10, 0) << "SCK down right after the sample";
        ++bits;
    }
    EXPECT_EQ(bits, 32);
}

// The three enables from the idle state: their data-register writes, the 25 ms pauses
// (29829 ticks: 0x85, 0x74 to port 0x42) and the instruction the chip receives.
struct EnableCase {
    const char* what;
    std::function<void()> enable;
    std::vector<uint8_t> before; // data writes before the instruction
    int pausesBefore;
    int instructionBytes;
    uint8_t holdLatch; // latch during the instruction, before MOSI
};

TEST_F(TransferTest, EnablesFromIdle)
{
    const EnableCase cases[] = {
        {"AVR", link::EnterProgModeAvr, {0x80, 0x00}, 2, 4, 0x00},
        {"AT89S51/52", link::EnterProgMode89, {0x00, 0x80}, 3, 4, 0x80},
        {"AT89S53/8252", link::EnterProgMode89x3, {0x00, 0x80}, 2, 3, 0x80},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(c.what);
        link::ReleaseTarget();
        chip.received.clear();
        // Cells 2 and 3 keep what the previous instruction left there.
        core::CommandBytes = {0x20, 0x01, 0x5E, 0xE7};
        trace.clear();

        c.enable();

        EXPECT_EQ(core::CommandBytes, (std::array<uint16_t, 4>{0xAC, 0x53, 0x5E, 0xE7}));
        const std::vector<uint8_t> wantReceived = c.instructionBytes == 4
                                                      ? std::vector<uint8_t>{0xAC, 0x53, 0x5E, 0xE7}
                                                      : std::vector<uint8_t>{0xAC, 0x53, 0x5E};
        EXPECT_EQ(chip.received, wantReceived);

        std::vector<uint8_t> want = c.before;
        const auto bits = c.instructionBytes == 4 ? transferWrites(c.holdLatch, {0xAC, 0x53, 0x5E, 0xE7})
                                                  : transferWrites(c.holdLatch, {0xAC, 0x53, 0x5E});
        want.insert(want.end(), bits.begin(), bits.end());
        EXPECT_EQ(dataWrites(), want);

        // Long pauses: count the 29829-tick loads, before the first MOSI write and after the last.
        const auto& a = trace.accesses();
        int before = 0, after = 0, dataSeen = 0;
        const int totalData = static_cast<int>(want.size());
        for (size_t i = 0; i + 2 < a.size(); ++i) {
            if (a[i].write && a[i].port == 0x378)
                ++dataSeen;
            if (a[i].write && a[i].port == 0x42 && a[i].value == 0x85 && a[i + 2].value == 0x74) {
                if (dataSeen == static_cast<int>(c.before.size()))
                    ++before;
                else if (dataSeen == totalData)
                    ++after;
                else
                    ADD_FAILURE() << "25 ms pause inside the instruction";
            }
        }
        EXPECT_EQ(before, c.pausesBefore);
        EXPECT_EQ(after, 1);
    }
}

TEST_F(TransferTest, ReleaseIdlesTheCableThenPausesFiftyMilliseconds)
{
    core::PortLatch = 0xB1;
    const uint64_t start = bus.clock().nowNs();
    link::ReleaseTarget();
    EXPECT_EQ(dataWrites(), std::vector<uint8_t>{0x08});
    EXPECT_EQ(core::PortLatch, 0x08);
    EXPECT_FALSE(bus.cable().pins().driven);
    std::vector<uint8_t> loads;
    for (const auto& a : at(0x42))
        if (a.write)
            loads.push_back(a.value);
    EXPECT_EQ(loads, (std::vector<uint8_t>{0x85, 0x74, 0x85, 0x74}));
    const uint64_t ticks = pit::VirtualPit::ticksAt(bus.clock().nowNs() - start);
    EXPECT_GE(ticks, 2u * (29829 + 2));
    EXPECT_LE(ticks, 2u * (29829 + 2 + 10));
}

} // namespace
} // namespace varnex::test

namespace varnex::test
{
namespace
{

// A program that stops on a signal throws from the instruction hook: the link must call it
// once per instruction, before the first bit, so that a stop never cuts an instruction short.
TEST_F(TransferTest, InstructionHookRunsBeforeEachInstructionAndCanStopIt)
{
    int calls = 0;
    std::size_t writesAtCall = 0;
    core::SetInstructionHook([&] {
        ++calls;
        writesAtCall = dataWrites().size();
    });
    core::CommandBytes = {0x30, 0x00, 0x01, 0x00};
    link::SpiTransfer4();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(writesAtCall, 0u); // before the first bit
    link::SpiTransfer3();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(writesAtCall, 4u * 8 * 3); // after the whole first instruction, 3 writes a bit

    struct Stop {
    };
    core::SetInstructionHook([] { throw Stop{}; });
    trace.clear();
    EXPECT_THROW(link::SpiTransfer4(), Stop);
    EXPECT_TRUE(trace.accesses().empty()); // not one bit of the stopped instruction went out
    core::SetInstructionHook({});
    link::SpiTransfer4();
    EXPECT_EQ(dataWrites().size(), 4u * 8 * 3);
}

// The one-base cable test DetectCable runs: true only where bit 5 follows D0, and the base is
// left where it looked.
TEST_F(TransferTest, CableAnswersOnlyAtThePortItIsOn)
{
    bus.cable().setLoopWire(LoopWire::Wired);
    EXPECT_TRUE(link::CableAnswersAt(0x378));
    EXPECT_FALSE(link::CableAnswersAt(0x278));
    EXPECT_EQ(core::LptBasePort, 0x278);
    bus.cable().setLoopWire(LoopWire::OpenHigh);
    EXPECT_FALSE(link::CableAnswersAt(0x378));
    EXPECT_TRUE(dialogs.boxes.empty()); // the box is DetectCable's alone
}

} // namespace
} // namespace varnex::test
