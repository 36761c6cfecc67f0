// The five operations over the procedures: a missing answer on every operation, the write's
// lock-bit step, the lock step's closing release, and a device type naming no device.

#include "devices/Dispatch.h"
#include "DeviceFixture.h"

using namespace varnex;
using namespace varnex::core;
using namespace varnex::test;

namespace
{

using Operation = void (*)();

struct NamedOperation {
    const char* name;
    Operation run;
    std::vector<std::string> wire; // with no answer from the chip
};

const NamedOperation kOperations[] = {
    {"read", devices::ReadDevice, {"enter", "release"}},
    {"verify", devices::VerifyDevice, {"enter", "release"}},
    {"write", devices::WriteDevice, {"enter", "release"}}, // no erase, no lock step
    {"signature", devices::ReadSignature, {"enter", "release"}},
    {"lock", devices::WriteLockBits, {"enter", "release", "release"}}, // the dispatch releases again
};

// Every device that tests its answer (all but AT89S53, AT89S8252 and AT90S1200).
const uint16_t kCheckedDevices[] = {0, 1, 5, 6, 7, 8, 9, 10};

class DispatchTest : public DeviceTest
{
};

TEST_F(DispatchTest, NoAnswerStopsEveryOperationBeforeItTouchesChipOrBuffer)
{
    for (uint16_t type : kCheckedDevices) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(devices::kDevices[type].name) + " " + op.name);
            SetUp();
            select(type);
            wire.setResponder(emptySocket()); // MISO floats high: FF in every slot
            for (std::size_t i = 0; i < kBufferCells; ++i)
                DataBuffer[i] = static_cast<uint16_t>(i & 0xFF);
            BufferChecksum = 12345;
            LockBitSelection = 0x07;
            FuseLowByte = 0x12;
            FuseHighByte = 0x34;
            LockByte = 0x3C;

            op.run();

            EXPECT_EQ(StatusMessage, "No response from uC . . .");
            EXPECT_EQ(wire.transcript(), op.wire);
            for (std::size_t i = 0; i < kBufferCells; ++i)
                ASSERT_EQ(DataBuffer[i], i & 0xFF) << "cell " << i;
            EXPECT_EQ(LockBitSelection, 0x07);
            EXPECT_EQ(FuseLowByte, 0x12);
            EXPECT_EQ(FuseHighByte, 0x34);
            EXPECT_EQ(LockByte, 0x3C);
            EXPECT_EQ(wire.lastData(), 0x08) << "target released";
            TearDown();
        }
    }
}

// An AVR whose answer is there but wrong (the AT90S1200's byte 3 is not looked at).
TEST_F(DispatchTest, AnAnswerOtherThanTheEchoIsNoAnswer)
{
    select(5);
    wire.setResponder(
        [](const std::array<uint8_t, 4>&, int slot) -> uint8_t { return slot == 2 ? 0x52 : 0x53; });
    devices::ReadDevice();
    EXPECT_EQ(StatusMessage, "No response from uC . . .");
    EXPECT_EQ(wire.transcript(), (std::vector<std::string>{"enter", "release"}));
}

TEST_F(DispatchTest, SuccessfulWritePausesThenRunsTheLockStepWhoseResultStands)
{
    select(5); // AT90S2313, data in the buffer, Lock Bit-2 selected
    DataBuffer[0] = 0x12;
    LockBitSelection = 0x02;
    chipMirroringBuffer();
    StatusMessage = "stale";

    devices::WriteDevice();

    EXPECT_EQ(StatusMessage, "OK");
    const auto lines = wire.transcript();
    const std::vector<std::string> tail = {"status  Verifying . . .",
                                           "release",
                                           "wait 29829",
                                           "wait 29829",
                                           "wait 29829",
                                           "wait 29829",
                                           "enter",
                                           "AC E2 7F 12",
                                           "wait 5966",
                                           "release"};
    auto status = std::find(lines.begin(), lines.end(), "status  Verifying . . .");
    ASSERT_NE(status, lines.end());
    std::vector<std::string> got;
    for (auto it = status; it != lines.end(); ++it)
        if (it->rfind("20 ", 0) != 0 && it->rfind("28 ", 0) != 0 && it->rfind("A0 ", 0) != 0 &&
            it->rfind("bar", 0) != 0)
            got.push_back(*it);
    EXPECT_EQ(got, tail);
}

TEST_F(DispatchTest, LockStepRunsAfterAWriteEvenWithNothingSelected)
{
    select(0);
    chipMirroringBuffer();
    devices::WriteDevice();
    EXPECT_EQ(StatusMessage, "OK");
    const auto lines = withoutReadsAndBars(wire);
    const std::vector<std::string> tail(lines.end() - 11, lines.end());
    // The write's release, the 100 ms pause, three lock periods with nothing programmed, and
    // the dispatch's own release closing the last one.
    EXPECT_EQ(tail,
              (std::vector<std::string>{"release", "wait 29829", "wait 29829", "wait 29829", "wait 29829",
                                        "enter", "release", "enter", "release", "enter", "release"}));
}

TEST_F(DispatchTest, FailedWriteSkipsPauseAndLockBits)
{
    select(5);
    DataBuffer[0x10] = 0x00;
    LockBitSelection = 0x03;
    // The chip keeps nothing: every read gives FF.
    wire.setResponder(avrChip([](const std::array<uint8_t, 4>&) -> uint8_t { return 0xFF; }));

    devices::WriteDevice();

    EXPECT_EQ(StatusMessage,
              "Buffer Verify Error @ Address  0008\rData Read Low Byte  =  FF\rProg Data Low Byte  =  00");
    const auto lines = wire.transcript();
    EXPECT_EQ(lines.back(), "release");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "enter"), 2)
        << "first entry and the re-entry after erase only";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "wait 29829"), 0);
}

TEST_F(DispatchTest, TheSharedProceduresServeBothDevicesOfAPair)
{
    // AT90S8515 and AT90S8535: one read procedure, own signature procedures (the 8535 reads
    // its fuse and lock byte as well).
    for (uint16_t type : {uint16_t(7), uint16_t(8)}) {
        SetUp();
        select(type);
        wire.setResponder(avrChip([](const std::array<uint8_t, 4>&) -> uint8_t { return 0x00; }));
        devices::ReadDevice();
        EXPECT_EQ(wire.instructions().size(), 4096u * 2 + 512) << type;
        wire.clear();
        devices::ReadSignature();
        EXPECT_EQ(wire.instructions().size(), type == 7 ? 3u : 5u) << type;
        TearDown();
    }
}

TEST_F(DispatchTest, DeviceTypeOutsideTheListSendsNothingAndClaimsNoSuccess)
{
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        SetUp();
        DeviceType = 11;
        StatusMessage = "OK"; // left by an earlier file load, say
        op.run();
        EXPECT_EQ(StatusMessage, "No device selected . . .") << "an earlier OK is not this result";
        const std::vector<std::string> expected = op.run == devices::WriteLockBits
                                                      ? std::vector<std::string>{"release"}
                                                      : std::vector<std::string>{};
        EXPECT_EQ(wire.transcript(), expected);
        TearDown();
    }
}

} // namespace
