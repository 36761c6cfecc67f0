// The device operations against the virtual chips on the simulated bench: what reaches the
// chip, what comes back into the buffer, and the bench's faults on every operation.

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

using namespace varnex;
using namespace varnex::core;

namespace
{

const char* const kNoResponse = "No response from uC . . .";

bench::ChipModel modelOf(uint16_t type)
{
    return static_cast<bench::ChipModel>(type);
}

// Factory fuse values in the program's sense, so the lock step after a write leaves the
// chip's clock as it was (a different CKSEL would silence it on a board without a crystal).
void factoryFuses(uint16_t type)
{
    FuseLowByte = FuseHighByte = LockByte = 0xFF;
    if (type == devices::kAt90S4433)
        FuseLowByte = 0xDA;
    if (type == devices::kAtMega8) {
        FuseLowByte = 0xE1;
        FuseHighByte = 0xD9;
    }
    if (type == devices::kAtTiny26) {
        FuseLowByte = 0xE1;
        FuseHighByte = 0xF7;
    }
}

// Program and EEPROM data with blank cells, a blank run of 256 cells (whole pages on the
// page devices) and 00 bytes.
void fillPattern(const devices::DeviceInfo& d)
{
    DataBuffer.fill(0xFF);
    for (uint32_t i = 0; i < d.size; ++i) {
        uint16_t v = static_cast<uint16_t>((i * 37 + (i >> 8) * 5 + 3) & 0xFF);
        if (i % 7 == 3 || (i >= 512 && i < 768))
            v = 0xFF;
        DataBuffer[i] = v;
    }
    buffer::ComputeBufferChecksum();
}

class BenchTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetSharedState();
        link::InstallPortBus(&m_bus);
        link::TimerStart(0xB0);
        link::ReleaseTarget();
    }
    void TearDown() override
    {
        m_bus.unplug();
        link::InstallPortBus(nullptr);
    }
    void use(bench::TargetBoard& board, uint16_t type)
    {
        DeviceType = type;
        devices::SetDeviceSize();
        m_bus.plug(board);
    }
    void expectReleased()
    {
        EXPECT_EQ(PortLatch, 0x08);
        EXPECT_EQ(m_bus.cable().data(), 0x08);
        EXPECT_FALSE(m_bus.cable().pins().driven);
    }

    bench::BenchBus m_bus;
};

TEST_F(BenchTest, EveryDeviceIsWrittenVerifiedAndReadBackIntoAnErasedBuffer)
{
    for (uint16_t type = 0; type < devices::kDeviceCount; ++type) {
        const auto& d = devices::kDevices[type];
        SCOPED_TRACE(d.name);
        bench::TargetBoard board(modelOf(type));
        use(board, type);
        fillPattern(d);
        factoryFuses(type);
        const auto image = DataBuffer;

        devices::WriteDevice();
        EXPECT_EQ(StatusMessage, "OK");
        expectReleased();
        const auto& chip = board.chip();
        EXPECT_EQ(chip.lostCount(), 0u) << "an instruction reached the chip while it was busy";
        ASSERT_EQ(chip.programMemory().size(), d.programCells);
        for (uint32_t i = 0; i < d.programCells; ++i)
            ASSERT_EQ(chip.programMemory()[i], image[i]) << "program byte " << i;
        ASSERT_EQ(chip.eeprom().size(), d.eepromCells);
        for (uint32_t e = 0; e < d.eepromCells; ++e)
            ASSERT_EQ(chip.eeprom()[e], image[d.eepromBase + e]) << "EEPROM byte " << e;

        devices::VerifyDevice();
        EXPECT_EQ(StatusMessage, "OK");
        expectReleased();

        DataBuffer.fill(0xFF);
        devices::ReadDevice();
        EXPECT_EQ(StatusMessage, "");
        EXPECT_EQ(DataBuffer, image);
        expectReleased();
        m_bus.unplug();
    }
}

// Chips that need the datasheet's longest busy times (the program never polls): every byte,
// fuse and lock write must still land. The AT90S4433 and AT90S8535 need up to 20 ms per write,
// the ATmega8 9 ms per EEPROM byte; a shorter wait loses the next instruction.
TEST_F(BenchTest, ChipsAtTheirDatasheetBusyTimesTakeEveryWriteFuseAndLockBit)
{
    const uint16_t types[] = {devices::kAt89S51,   devices::kAt89S52,   devices::kAt89S53,
                              devices::kAt89S8252, devices::kAt90S4433, devices::kAt90S8535,
                              devices::kAtMega8};
    for (uint16_t type : types) {
        const auto& d = devices::kDevices[type];
        SCOPED_TRACE(d.name);
        bench::TargetBoard board(modelOf(type));
        board.setTiming(bench::ChipTiming::Datasheet);
        use(board, type);
        DataBuffer.fill(0xFF);
        // Runs of consecutive bytes, so each write follows the last one after its wait alone.
        for (uint32_t i = 0; i < 48; ++i)
            DataBuffer[i] = static_cast<uint16_t>(i * 5 + 1);
        for (uint32_t e = 0; e < std::min<uint32_t>(d.eepromCells, 8); ++e)
            DataBuffer[d.eepromBase + e] = static_cast<uint16_t>(0xA0 + e);
        buffer::ComputeBufferChecksum();
        factoryFuses(type);
        LockBitSelection = 0x01; // Lock Bit-1
        LockByte = 0xFE;         // ATmega8: LB1 from the lock byte
        const auto image = DataBuffer;

        devices::WriteDevice();

        EXPECT_EQ(StatusMessage, "OK");
        EXPECT_EQ(board.chip().lostCount(), 0u) << "an instruction reached the chip while it was busy";
        const std::vector<uint8_t> program(image.begin(), image.begin() + d.programCells);
        const std::vector<uint8_t> eeprom(image.begin() + d.eepromBase,
                                          image.begin() + d.eepromBase + d.eepromCells);
        EXPECT_EQ(board.chip().programMemory(), program);
        EXPECT_EQ(board.chip().eeprom(), eeprom);
        EXPECT_EQ(board.chip().lockBits() & 0x01, 0) << "Lock Bit-1 programmed";
        expectReleased();
        m_bus.unplug();
    }
}

TEST_F(BenchTest, LockBitsTakenByTheChipAndReadBackBySignature)
{
    struct LockCase {
        uint16_t type;
        uint16_t selection;
        uint8_t chipLock; // the chip's lock bits afterwards, 0 = programmed
    };
    const LockCase cases[] = {
        {0, 0x03, 0xFC}, {1, 0x07, 0xF8}, {5, 0x01, 0xFE}, {6, 0x02, 0xFD}, {10, 0x03, 0xFC},
    };
    // Devices whose lock bits a signature read brings back (the AT90S2313 has no lock read).
    auto readsLockBack = [](uint16_t type) { return type != devices::kAt90S2313; };
    for (const auto& c : cases) {
        SCOPED_TRACE(devices::kDevices[c.type].name);
        bench::TargetBoard board(modelOf(c.type));
        use(board, c.type);
        DataBuffer[0] = 0x00;
        buffer::ComputeBufferChecksum();
        factoryFuses(c.type);
        LockBitSelection = c.selection;
        devices::WriteLockBits();
        EXPECT_EQ(StatusMessage, "OK");
        EXPECT_EQ(board.chip().lockBits() & 0x07, c.chipLock & 0x07);
        expectReleased();

        if (readsLockBack(c.type)) {
            LockBitSelection = 0;
            devices::ReadSignature();
            EXPECT_EQ(LockBitSelection & 0x03, c.selection & 0x03) << "boxes follow the chip";
            expectReleased();
        }
        m_bus.unplug();
        DataBuffer.fill(0xFF);
    }
}

TEST_F(BenchTest, SignatureOfEveryChipThatCanTellIt)
{
    const std::pair<uint16_t, const char*> cases[] = {
        {0, " 1E 51 06"}, {1, " 1E 52 06"}, {4, " 1E 90 01"}, {5, " 1E 91 01"},  {6, " 1E 92 03"},
        {7, " 1E 93 01"}, {8, " 1E 93 03"}, {9, " 1E 93 07"}, {10, " 1E 91 09"},
    };
    for (const auto& [type, sig] : cases) {
        SCOPED_TRACE(devices::kDevices[type].name);
        bench::TargetBoard board(modelOf(type));
        use(board, type);
        devices::ReadSignature();
        EXPECT_TRUE(StatusMessage.contains(QStringLiteral("Byte-1         ") + QString(sig).mid(1, 2)));
        EXPECT_EQ(QStringLiteral(" %1 %2 %3")
                      .arg(SignatureBytes[0], 2, 16, QLatin1Char('0'))
                      .arg(SignatureBytes[1], 2, 16, QLatin1Char('0'))
                      .arg(SignatureBytes[2], 2, 16, QLatin1Char('0'))
                      .toUpper(),
                  sig);
        expectReleased();
        m_bus.unplug();
    }
}

// Faults that leave no chip answering: every device with an answer test says so on every
// operation, with the buffer and the fuse bytes untouched.
TEST_F(BenchTest, SilentTargetGivesNoResponseOnEveryOperation)
{
    const char* faults[] = {"empty", "power-off", "miso-stuck-0", "miso-stuck-1", "no-clock"};
    using Op = void (*)();
    const std::pair<const char*, Op> ops[] = {{"read", devices::ReadDevice},
                                              {"write", devices::WriteDevice},
                                              {"verify", devices::VerifyDevice},
                                              {"signature", devices::ReadSignature},
                                              {"lock", devices::WriteLockBits}};
    for (uint16_t type : {0, 1, 5, 6, 7, 8}) {
        for (const char* fault : faults) {
            for (const auto& [opName, op] : ops) {
                SCOPED_TRACE(std::string(devices::kDevices[type].name) + " " + fault + " " + opName);
                bench::TargetBoard board(modelOf(type));
                board.applyFault(*bench::ParseFault(fault));
                use(board, type);
                for (uint32_t i = 0; i < DeviceSize; ++i)
                    DataBuffer[i] = static_cast<uint16_t>(i & 0x7F);
                buffer::ComputeBufferChecksum();
                factoryFuses(type);
                const auto before = DataBuffer;
                const uint16_t fuseLow = FuseLowByte;
                StatusMessage = "OK";

                op();

                EXPECT_EQ(StatusMessage, kNoResponse);
                EXPECT_EQ(DataBuffer, before);
                EXPECT_EQ(FuseLowByte, fuseLow);
                expectReleased();
                EXPECT_EQ(board.chip().programMemory()[0], 0xFF) << "nothing written";
                m_bus.unplug();
            }
        }
    }
}

// Faults that let the chip answer but corrupt or lose what it takes: a write or a verify
// ends in "OK" only when the chip in the socket really holds the data (a wrong chip of the
// same instruction set can), else in a message naming the failure.
TEST_F(BenchTest, FaultsDuringAWriteNeverEndInOk)
{
    const char* faults[] = {"pulled-after:40",      "flip-bit:5:3", "wrong-chip:AT89S8252",
                            "wrong-chip:AT90S2313", "empty",        "miso-stuck-0"};
    for (uint16_t type = 0; type < devices::kDeviceCount; ++type) {
        for (const char* fault : faults) {
            if (std::string(fault) == std::string("wrong-chip:") + devices::kDevices[type].name)
                continue;
            SCOPED_TRACE(std::string(devices::kDevices[type].name) + " " + fault);
            bench::TargetBoard board(modelOf(type));
            board.applyFault(*bench::ParseFault(fault));
            use(board, type);
            DataBuffer.fill(0xFF);
            for (uint32_t i = 0; i < 64; ++i)
                DataBuffer[i] = static_cast<uint16_t>(i);
            buffer::ComputeBufferChecksum();
            factoryFuses(type);
            LockBitSelection = 0x01;

            auto chipHoldsBuffer = [&board]() {
                const auto& mem = board.chip().programMemory();
                if (!board.chipInSocket() || mem.size() < 64)
                    return false;
                for (uint32_t i = 0; i < 64; ++i)
                    if (mem[i] != DataBuffer[i])
                        return false;
                return true;
            };

            devices::WriteDevice();
            if (StatusMessage == "OK") {
                EXPECT_TRUE(chipHoldsBuffer()) << "OK without the data in the chip";
            } else {
                EXPECT_TRUE(StatusMessage == kNoResponse ||
                            StatusMessage.startsWith("Program Verify Error @ Address  ") ||
                            StatusMessage.startsWith("Buffer Verify Error @ Address  "))
                    << StatusMessage.toStdString();
                EXPECT_EQ(board.chip().lockBits(), 0xFF) << "no lock bits after a failed write";
            }
            expectReleased();

            // A flip hits one read of the write's pass only; the verify then reads clean.
            const bool flip = std::string(fault).rfind("flip-bit", 0) == 0;
            devices::VerifyDevice();
            if (StatusMessage == "OK" && !flip) {
                EXPECT_TRUE(chipHoldsBuffer()) << "OK without the data in the chip";
            }
            expectReleased();
            m_bus.unplug();
        }
    }
}

TEST_F(BenchTest, FlippedBitIsReportedAtItsCellWithTheByteAsRead)
{
    // The 5th memory read of a verify is AT89S cell 4, AVR word 2 low byte (cell 4).
    struct FlipCase {
        uint16_t type;
        const char* message;
    };
    const FlipCase cases[] = {
        {0, "Buffer Verify Error @ Address  0004\rData Read  =  0C\rProg Data   =  04"},
        {2, "Buffer Verify Error @ Address  0004\rData Read  =  0C\rProg Data   =  04"},
        {9, "Buffer Verify Error @ Address  0002\rData Read Low Byte  =  0C\rProg Data Low Byte  =  04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(devices::kDevices[c.type].name);
        bench::TargetBoard board(modelOf(c.type));
        use(board, c.type);
        for (uint32_t i = 0; i < 64; ++i)
            DataBuffer[i] = static_cast<uint16_t>(i);
        buffer::ComputeBufferChecksum();
        factoryFuses(c.type);
        devices::WriteDevice();
        ASSERT_EQ(StatusMessage, "OK");
        board.applyFault(*bench::ParseFault("flip-bit:5:3"));
        devices::VerifyDevice();
        EXPECT_EQ(StatusMessage, c.message);
        expectReleased();
        m_bus.unplug();
        DataBuffer.fill(0xFF);
    }
}

} // namespace
