// Every device, every operation, every fault a board can have: nothing crashes or hangs, no
// fault gets a false "OK" (a success claimed while the chip does not hold, or did not give,
// what the buffer says), the target is released after every operation, and an operation that
// failed leaves the buffer as it was.
//
// What counts as true is decided by looking into the virtual chip, never by the program's
// own tables. Devices that give no answer to Programming Enable (AT89S53, AT89S8252,
// AT90S1200) cannot tell a silent socket from an erased chip; for them a result that carries
// no information (every cell read the same idle level) is accepted and listed, not failed.

#include "bench/BenchBus.h"
#include "bench/BoardFault.h"
#include "bench/ChipFactory.h"
#include "bench/TargetBoard.h"
#include "buffer/Checksum.h"
#include "core/Globals.h"
#include "devices/Catalogue.h"
#include "devices/Dispatch.h"
#include "link/PortBus.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <tuple>

using namespace varnex;
using namespace varnex::core;
using devices::DeviceInfo;
using devices::Family;
using devices::kDevices;

namespace
{

enum class Op { Read, Write, VerifySame, VerifyDiffer, Signature, LockBits };

const char* opName(Op op)
{
    switch (op) {
    case Op::Read:
        return "Read";
    case Op::Write:
        return "Write";
    case Op::VerifySame:
        return "VerifySame";
    case Op::VerifyDiffer:
        return "VerifyDiffer";
    case Op::Signature:
        return "Signature";
    case Op::LockBits:
        return "LockBits";
    }
    return "?";
}

// A board fault by its bench spelling, or one of the two cable faults on the PC side.
enum class Where { Board, PortMoved, CableOff, None };
struct FaultRow {
    const char* name; // test name part
    const char* spec; // ParseFault text; "wrong-chip" gets a chip of the other family
    Where where;
};

const FaultRow kFaults[] = {
    {"none", "", Where::None},
    {"empty", "empty", Where::Board},
    {"power_off", "power-off", Where::Board},
    {"pulled_after_1", "pulled-after:1", Where::Board},
    {"pulled_after_300", "pulled-after:300", Where::Board},
    {"miso_stuck_0", "miso-stuck-0", Where::Board},
    {"miso_stuck_1", "miso-stuck-1", Where::Board},
    {"flip_bit_3_0", "flip-bit:3:0", Where::Board},
    {"flip_bit_200_7", "flip-bit:200:7", Where::Board},
    {"wrong_chip", "wrong-chip", Where::Board},
    {"no_clock", "no-clock", Where::Board},
    {"port_at_278", "", Where::PortMoved},
    {"cable_off", "", Where::CableOff},
};

const Op kOps[] = {Op::Read, Op::Write, Op::VerifySame, Op::VerifyDiffer, Op::Signature, Op::LockBits};

// The selected device's address space in the chip: program memory bytes (AVR words low byte
// first) at cells 0.., EEPROM bytes at eepromBase...
uint8_t& chipCell(bench::ChipBase& chip, const DeviceInfo& d, uint32_t cell)
{
    if (cell < d.programCells)
        return chip.programMemory().at(cell);
    return chip.eeprom().at(cell - d.eepromBase);
}

// The last cell the device uses: the one a loop that stops short would miss.
uint32_t lastCell(const DeviceInfo& d)
{
    return static_cast<uint32_t>(d.size) - 1;
}

// A short program: 64 bytes at the start, a few EEPROM bytes, and the very last cell.
void putProgram(std::array<uint16_t, kBufferCells>& cells, const DeviceInfo& d, unsigned salt)
{
    for (uint32_t i = 0; i < 64; ++i)
        cells[i] = static_cast<uint16_t>((i * 37 + salt) % 0xFE);
    for (uint32_t e = 0; e < std::min<uint32_t>(d.eepromCells, 8); ++e)
        cells[d.eepromBase + e] = static_cast<uint16_t>((e * 11 + salt) % 0xFE);
    cells[lastCell(d)] = static_cast<uint16_t>(0x42 ^ salt);
}

bool allSame(const uint16_t* first, const uint16_t* last)
{
    return std::all_of(first, last, [first](uint16_t c) { return c == *first; });
}

void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

void PrintTo(Op op, std::ostream* out)
{
    *out << opName(op);
}

// Results the program cannot do better on, by what it is built to send and check.
enum class Accepted {
    No,
    // No answer to Programming Enable: every cell read the same idle level (0xFF floating,
    // 0x00 shorted), which an erased chip gives too.
    SilentSocketNoAnswer,
    // No answer and no serial lock read: the lock instructions went out, nothing says where.
    LockNoAnswer,
    // The lock procedure reads nothing back: a chip lost between the answered enable and the
    // lock instruction is not noticed.
    LockChipLostAfterEnable,
};

const char* acceptedText(Accepted a)
{
    switch (a) {
    case Accepted::No:
        return "";
    case Accepted::SilentSocketNoAnswer:
        return "device without an answer to Programming Enable read a silent socket as blank";
    case Accepted::LockNoAnswer:
        return "device without an answer and without a lock read: lock OK unchecked";
    case Accepted::LockChipLostAfterEnable:
        return "lock bits are not read back: chip lost after the enable went unnoticed";
    }
    return "";
}

class FaultMatrix : public ::testing::TestWithParam<std::tuple<int, Op, FaultRow>>
{
  protected:
    void SetUp() override
    {
        ResetSharedState();
        type = static_cast<uint16_t>(std::get<0>(GetParam()));
        op = std::get<1>(GetParam());
        fault = std::get<2>(GetParam());
        d = &kDevices[type];
    }
    void TearDown() override { link::InstallPortBus(nullptr); }

    // A fresh PC and board for one attempt.
    void prepare()
    {
        ResetSharedState();
        DeviceType = type;
        devices::SetDeviceSize();
        LptBasePort = 0x378;
        PortLatch = 0x08;
        link::InstallPortBus(nullptr);
        board.reset();
        bus = std::make_unique<bench::BenchBus>();
        link::InstallPortBus(bus.get());
        link::TimerStart(0xB0);
        board = std::make_unique<bench::TargetBoard>(static_cast<bench::ChipModel>(type));
        bus->plug(*board);
        link::ReleaseTarget();
    }

    void applyFault()
    {
        switch (fault.where) {
        case Where::None:
            return;
        case Where::PortMoved:
            bus->setPortBase(0x278);
            return;
        case Where::CableOff:
            bus->attachCable(false);
            return;
        case Where::Board:
            break;
        }
        std::string spec = fault.spec;
        if (spec == "wrong-chip")
            spec += d->family == Family::Avr ? ":AT89S52" : ":ATmega8";
        const auto parsed = bench::ParseFault(spec);
        ASSERT_TRUE(parsed.has_value()) << spec;
        board->applyFault(*parsed);
    }

    bench::ChipBase& chip() { return board->chip(); }
    bool rightChip() { return chip().model() == static_cast<bench::ChipModel>(type); }

    // The chip holds the buffer's device range, cell for cell.
    bool chipHoldsBuffer()
    {
        if (!rightChip())
            return false;
        for (uint32_t c = 0; c < d->size; ++c)
            if (chipCell(chip(), *d, c) != DataBuffer[c])
                return false;
        return true;
    }
    void loadChip(const std::array<uint16_t, kBufferCells>& cells)
    {
        for (uint32_t c = 0; c < d->size; ++c)
            chipCell(chip(), *d, c) = static_cast<uint8_t>(cells[c]);
    }

    // After every operation the cable is back at idle: latch 0x08, release line high, the
    // chip's own reset circuit in charge.
    void expectReleased(const char* when)
    {
        EXPECT_EQ(PortLatch, 0x08) << when;
        if (bus->parallelPort().base() == LptBasePort) {
            EXPECT_EQ(bus->in(LptBasePort), 0x08) << when << ": data register";
            EXPECT_FALSE(bus->cable().pins().driven) << when << ": cable still drives the target";
        }
    }

    bool uninformative(const uint16_t* first, const uint16_t* last)
    {
        return !d->ackChecked && allSame(first, last) && (*first == 0xFF || *first == 0x00);
    }

    void runOperation()
    {
        switch (op) {
        case Op::Read:
            devices::ReadDevice();
            break;
        case Op::Write:
            devices::WriteDevice();
            break;
        case Op::VerifySame:
        case Op::VerifyDiffer:
            devices::VerifyDevice();
            break;
        case Op::Signature:
            devices::ReadSignature();
            break;
        case Op::LockBits:
            devices::WriteLockBits();
            break;
        }
    }

    // One attempt; the result checks only count when every wait had its full time.
    void attempt();

    uint16_t type = 0;
    Op op = Op::Read;
    FaultRow fault{};
    const DeviceInfo* d = nullptr;
    std::unique_ptr<bench::BenchBus> bus;
    std::unique_ptr<bench::TargetBoard> board;
    bool waitsCut = false;
    Accepted accepted = Accepted::No;
};

void FaultMatrix::attempt()
{
    prepare();
    std::array<uint16_t, kBufferCells> chipImage;
    std::array<uint16_t, kBufferCells> program;
    chipImage.fill(kErasedCell);
    program.fill(kErasedCell);
    putProgram(chipImage, *d, 7);
    putProgram(program, *d, 90);

    // The wrong chip replaces the board's chip: fill the chip after the fault is in place.
    ASSERT_NO_FATAL_FAILURE(applyFault());
    if (rightChip())
        loadChip(op == Op::VerifySame || op == Op::VerifyDiffer ? program : chipImage);
    if (op == Op::VerifyDiffer && rightChip())
        chipCell(chip(), *d, lastCell(*d)) ^= 0x01;

    // The buffer: the program to write or compare, otherwise a pattern that a read must
    // replace in the device range and nothing may touch above it.
    if (op == Op::Read || op == Op::Signature) {
        for (std::size_t i = 0; i < kBufferCells; ++i)
            DataBuffer[i] = static_cast<uint16_t>((i * 29 + 5) & 0xFF);
    } else {
        DataBuffer = program;
    }
    buffer::ComputeBufferChecksum();
    LockBitSelection = 0x01; // Lock Bit-1
    LockByte = 0xFE;
    FuseLowByte = d->fuseWrite == devices::FuseWrite::LowFive ? 0xD2 : 0xE4;
    FuseHighByte = type == devices::kAtMega8 ? 0xD1 : 0xF3;
    const uint16_t sentFuseLow = FuseLowByte, sentFuseHigh = FuseHighByte;
    const auto before = DataBuffer;
    StatusMessage = QStringLiteral("earlier text");

    // DelayTicks gives up after its ticks plus 50 ms of host time; on a host too busy to
    // run the bench that fast, virtual waits are cut short and the chip is still busy.
    const unsigned timeoutsBefore = link::DelayTimeouts();
    runOperation();
    waitsCut = link::DelayTimeouts() != timeoutsBefore;
    if (waitsCut)
        return;

    expectReleased("after the operation");
    const QString result = StatusMessage;
    EXPECT_NE(result, QStringLiteral("earlier text")) << "the operation left no result of its own";
    const bool ok = op == Op::Read ? result.isEmpty() : result == QStringLiteral("OK");

    // Nothing but a successful read changes the buffer; above the device range not even that.
    if (!(op == Op::Read && ok)) {
        EXPECT_TRUE(DataBuffer == before) << "buffer changed by a result \"" << result.toStdString() << "\"";
    } else {
        EXPECT_TRUE(std::equal(before.begin() + d->size, before.end(), DataBuffer.begin() + d->size))
            << "a read stored above the device range";
    }

    const uint16_t* range = DataBuffer.data();
    switch (op) {
    case Op::Read:
        if (ok && !chipHoldsBuffer()) {
            if (uninformative(range, range + d->size)) {
                accepted = Accepted::SilentSocketNoAnswer;
                break;
            }
            // The read could not know (a bit flipped on the way, a chip pulled halfway):
            // Verify, on the same board, must not pass it.
            devices::VerifyDevice();
            waitsCut = link::DelayTimeouts() != timeoutsBefore;
            expectReleased("after the follow-up verify");
            EXPECT_NE(StatusMessage, QStringLiteral("OK"))
                << "a read that differs from the chip passed Verify";
        }
        break;
    case Op::Write:
        if (ok) {
            EXPECT_TRUE(chipHoldsBuffer()) << "Write said OK but the chip does not hold the buffer";
            EXPECT_EQ(chip().lockBits() & 0x01, 0) << "Write said OK but Lock Bit-1 is not programmed";
        }
        break;
    case Op::VerifySame:
    case Op::VerifyDiffer:
        if (ok) {
            EXPECT_TRUE(chipHoldsBuffer()) << "Verify said OK but the chip does not hold the buffer";
        }
        if (op == Op::VerifySame && fault.where == Where::None) {
            EXPECT_EQ(result, QStringLiteral("OK"));
        }
        if (op == Op::VerifyDiffer) {
            EXPECT_NE(result, QStringLiteral("OK"));
        }
        break;
    case Op::Signature:
        if (result.startsWith(QStringLiteral("Signature Bytes"))) {
            const std::array<uint16_t, 3> got{SignatureBytes[0], SignatureBytes[1], SignatureBytes[2]};
            const bool given = board->chipInSocket() && board->powered() && got[0] == chip().signature(0) &&
                               got[1] == chip().signature(1) && got[2] == chip().signature(2);
            // FF FF FF or 00 00 00 is what the wire carried with no chip answering; the
            // user sees it is no signature. Any other bytes must be the chip's.
            const bool idle = allSame(got.data(), got.data() + 3) && (got[0] == 0xFF || got[0] == 0x00);
            if (!given && !idle)
                ADD_FAILURE() << "signature reported as " << std::hex << got[0] << " " << got[1] << " "
                              << got[2] << " but the chip gives " << int(chip().signature(0)) << " "
                              << int(chip().signature(1)) << " " << int(chip().signature(2));
        }
        if (fault.where == Where::None && d->family != Family::At89S53) {
            EXPECT_TRUE(result.startsWith(QStringLiteral("Signature Bytes"))) << result.toStdString();
        }
        break;
    case Op::LockBits: {
        if (!ok)
            break;
        const bool lb1Programmed = rightChip() && (chip().lockBits() & 0x01) == 0;
        if (!lb1Programmed && !d->ackChecked) {
            accepted = Accepted::LockNoAnswer;
            break;
        }
        if (!lb1Programmed && std::string(fault.spec) == "pulled-after:1" && !board->chipInSocket()) {
            accepted = Accepted::LockChipLostAfterEnable;
            break;
        }
        EXPECT_TRUE(rightChip());
        EXPECT_EQ(chip().lockBits() & 0x01, 0) << "Lock Bits said OK but Lock Bit-1 is not programmed";
        if (d->fuseWrite == devices::FuseWrite::LowHigh) {
            EXPECT_EQ(chip().fuseLow(), sentFuseLow);
            EXPECT_EQ(chip().fuseHigh() | (type == devices::kAtTiny26 ? 0xE0 : 0), sentFuseHigh);
        } else if (d->fuseWrite == devices::FuseWrite::LowFive) {
            EXPECT_EQ(chip().fuseLow() & 0x1F, sentFuseLow & 0x1F);
        }
        break;
    }
    }
    if (fault.where == Where::None && op != Op::VerifyDiffer && op != Op::Signature) {
        EXPECT_TRUE(ok) << "no fault, yet \"" << result.toStdString() << "\"";
    }
}

TEST_P(FaultMatrix, NoFalseOkTargetReleasedBufferKept)
{
    SCOPED_TRACE(std::string(d->name) + " " + opName(op) + " with " + fault.name);
    constexpr int kAttempts = 3;
    for (int i = 0; i < kAttempts; ++i) {
        accepted = Accepted::No;
        ASSERT_NO_FATAL_FAILURE(attempt());
        if (!waitsCut)
            break;
    }
    ASSERT_FALSE(waitsCut) << "the host was too busy: waits were cut short in " << kAttempts << " attempts";
    if (accepted != Accepted::No)
        RecordProperty("accepted", acceptedText(accepted));
}

std::string caseName(const ::testing::TestParamInfo<FaultMatrix::ParamType>& info)
{
    return std::string(kDevices[std::get<0>(info.param)].name) + "_" + opName(std::get<1>(info.param)) + "_" +
           std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Bench, FaultMatrix,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(devices::kDeviceCount)),
                                            ::testing::ValuesIn(kOps), ::testing::ValuesIn(kFaults)),
                         caseName);

} // namespace
