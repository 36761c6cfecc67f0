// The target board's faults, their spellings, and the chip's instruction counts.

#include "ChipBench.h"

#include "bench/BoardFault.h"

namespace varnex::test
{
namespace
{

using bench::ChipModel;
using bench::FaultKind;

// Each case must round-trip: the text parses to the listed kind, count and bit, and FaultText
// prints the parsed fault back as the same text, so parsing and printing have to change together.
// A count or bit that a kind does not take is expected to be 0.
TEST(FaultSpelling, ParsesAndPrintsEveryKind)
{
    const struct {
        const char* text;
        FaultKind kind;
        uint32_t count;
        uint8_t bit;
    } cases[] = {
        {"empty", FaultKind::EmptySocket, 0, 0},
        {"power-off", FaultKind::PowerOff, 0, 0},
        {"pulled-after:12", FaultKind::PulledAfter, 12, 0},
        {"miso-stuck-0", FaultKind::MisoStuck0, 0, 0},
        {"miso-stuck-1", FaultKind::MisoStuck1, 0, 0},
        {"flip-bit:300:7", FaultKind::FlipBit, 300, 7},
        {"wrong-chip:AT90S2313", FaultKind::WrongChip, 0, 0},
        {"no-clock", FaultKind::NoClock, 0, 0},
    };
    for (const auto& c : cases) {
        const auto f = bench::ParseFault(c.text);
        ASSERT_TRUE(f.has_value()) << c.text;
        EXPECT_EQ(f->kind, c.kind) << c.text;
        EXPECT_EQ(f->count, c.count) << c.text;
        EXPECT_EQ(f->bit, c.bit) << c.text;
        // For wrong-chip this means FaultText prints the chip name in the table's capitalisation.
        EXPECT_EQ(bench::FaultText(*f), c.text);
    }
    // The chip name is accepted in lower case, while the fault name itself is matched exactly
    // ("Empty" is rejected below).
    EXPECT_EQ(bench::ParseFault("wrong-chip:atmega8")->chip, ChipModel::ATmega8);
}

// The rejected texts cover empty input, a wrongly capitalised name, missing, negative or
// trailing-garbage numbers, a count too large for uint32_t (12345678901 is above 4294967295),
// flip-bit with one argument, K of 0 or B of 8, an unknown chip, a missing chip name, an unknown
// stuck level and a trailing space.
TEST(FaultSpelling, RejectsWhatIsNotAFault)
{
    for (const char* text :
         {"", "Empty", "pulled-after:", "pulled-after:-1", "pulled-after:1x", "pulled-after:12345678901",
          "flip-bit:1", "flip-bit:0:1", "flip-bit:1:8", "flip-bit:1:", "wrong-chip:AT90S9999",
          "wrong-chip:", "miso-stuck-2", "no-clock "}) {
        // The quotes make the empty text and the trailing space visible in a failure message.
        EXPECT_FALSE(bench::ParseFault(text).has_value()) << '"' << text << '"';
    }
}

// A fault named right with arguments that do not fit says what they must be; any other text
// says that the board does not know it.
TEST(FaultSpelling, SaysWhatAFaultsArgumentsMustBe)
{
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"flip-bit:1", "flip-bit needs K:B, K from 1, B from 0 to 7"},
        {"flip-bit:0:1", "flip-bit needs K:B, K from 1, B from 0 to 7"},
        {"flip-bit:1:8", "flip-bit needs K:B, K from 1, B from 0 to 7"},
        {"flip-bit", "flip-bit needs K:B, K from 1, B from 0 to 7"},
        {"pulled-after:lots", "pulled-after needs N, a number of instructions from 0"},
        {"wrong-chip:AT90S9999", "wrong-chip needs NAME, a chip such as AT90S2313"},
        {"no-clock:3", "no-clock takes no arguments"},
        {"gremlins", "'gremlins' is not a fault this board knows."},
        {"Empty", "'Empty' is not a fault this board knows."},
    };
    // A known name with bad arguments yields that fault's usage text; an unknown or wrongly
    // capitalised name yields the quoted name instead.
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(bench::ParseFault(c.text, &problem).has_value()) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

// Each table entry gets a sample text built from its argument pattern. The sample must parse to
// the entry's kind and print back unchanged, and SpellingOf must return that same entry, compared
// by address.
TEST(FaultSpelling, EveryFaultInTheTableParsesBackToItsKind)
{
    for (const bench::FaultSpelling& f : bench::kFaultSpellings) {
        std::string text = f.name;
        // Only the patterns N, K:B, NAME and "" are known here; a new pattern fails the
        // EXPECT_STREQ until a case is added.
        if (std::string(f.args) == "N")
            text += ":5";
        else if (std::string(f.args) == "K:B")
            text += ":2:3";
        else if (std::string(f.args) == "NAME")
            text += ":ATmega8";
        else
            EXPECT_STREQ(f.args, "") << f.name << ": arguments no case here covers";
        const auto parsed = bench::ParseFault(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->kind, f.kind) << text;
        EXPECT_EQ(bench::FaultText(*parsed), text);
        EXPECT_EQ(&bench::SpellingOf(f.kind), &f);
    }
    // The expected string joins each name with its arguments in table order, so reordering
    // kFaultSpellings also breaks this line.
    EXPECT_EQ(bench::FaultSpellingsList(), "empty, power-off, pulled-after:N, miso-stuck-0, miso-stuck-1, "
                                           "flip-bit:K:B, wrong-chip:NAME, no-clock");
}

class BoardFaults : public ChipBench
{
  protected:
    // Inserts a fresh chip of model m, then applies the parsed fault to the new board, so each
    // call replaces both the board and its faults.
    bench::TargetBoard& insertWith(ChipModel m, const char* fault)
    {
        bench::TargetBoard& b = insert(m);
        const auto f = bench::ParseFault(fault);
        EXPECT_TRUE(f.has_value()) << fault;
        b.applyFault(*f);
        return b;
    }
};

// An empty socket, a board without power and MISO stuck high look the same from the PC: enter
// fails, every response byte is 0xFF and the MISO status bit reads 1. Both an AT89S52 and an
// ATmega8 are tried because enter checks a different acknowledge byte for each family.
TEST_F(BoardFaults, NothingAnswersFromAnEmptyOrUnpoweredBoard)
{
    for (const char* fault : {"empty", "power-off", "miso-stuck-1"}) {
        for (ChipModel m : {ChipModel::AT89S52, ChipModel::ATmega8}) {
            insertWith(m, fault);
            EXPECT_FALSE(enter(m)) << fault;
            EXPECT_EQ(spi4(0x30, 0x00, 0x00, 0x00), (Bytes4{0xFF, 0xFF, 0xFF, 0xFF})) << fault;
            EXPECT_TRUE(misoLine()) << fault;
        }
    }
}

// With MISO held low every response byte is 0, so the acknowledge that enter checks fails even
// though the chip received the enable.
TEST_F(BoardFaults, MisoStuckLowReadsZeros)
{
    insertWith(ChipModel::ATmega8, "miso-stuck-0");
    EXPECT_FALSE(enter(ChipModel::ATmega8));
    EXPECT_EQ(spi4(0x30, 0x00, 0x00, 0x00), (Bytes4{0, 0, 0, 0}));
    // The chip itself is fine and took the instruction.
    EXPECT_TRUE(chip().inProgrammingMode());
}

// 0x33 is written, and with the power off a read gives 0xFF as from an empty board. Once power is
// back the chip is out of programming mode, so it needs a release and a new enable, and then the
// 0x33 reads back.
TEST_F(BoardFaults, PowerOffKeepsMemoryAndPowerOnStartsTheChipAfresh)
{
    bench::TargetBoard& b = insert(ChipModel::AT90S2313);
    ASSERT_TRUE(enter(ChipModel::AT90S2313));
    writeProgram(0, 0x33);
    b.setPowered(false);
    EXPECT_EQ(readProgram(0), 0xFF);
    b.setPowered(true);
    EXPECT_FALSE(chip().inProgrammingMode());
    link::ReleaseTarget();
    ASSERT_TRUE(enter(ChipModel::AT90S2313));
    EXPECT_EQ(readProgram(0), 0x33);
}

// pulled-after:3 lets the chip take three instructions. The enable is one, and each AT89S51
// readProgram is a single four-byte instruction. After the third the chip is out of the socket:
// the next read gives 0xFF and its total stays at 3.
TEST_F(BoardFaults, PulledChipAnswersNoMoreAfterItsLastInstruction)
{
    insertWith(ChipModel::AT89S51, "pulled-after:3");
    // The byte is set directly in memory so that a read from the chip (0x42) can be told apart
    // from the 0xFF of an empty bus.
    chip().programMemory()[0] = 0x42;
    ASSERT_TRUE(enter(ChipModel::AT89S51)); // instruction 1
    EXPECT_EQ(readProgram(0), 0x42);        // 2
    EXPECT_EQ(readProgram(0), 0x42);        // 3, then out
    EXPECT_FALSE(board->chipInSocket());
    EXPECT_EQ(readProgram(0), 0xFF);
    EXPECT_EQ(chip().totalInstructions(), 3u);
}

// flip-bit:3:6 changes only the third byte read, counting from 1. Address 2 gives 0xFF with bit 6
// (0x40) flipped, which is 0xBF, and the reads before and after it are untouched.
TEST_F(BoardFaults, FlipBitChangesOnlyTheKthByteRead)
{
    insertWith(ChipModel::ATmega8, "flip-bit:3:6");
    ASSERT_TRUE(enter(ChipModel::ATmega8));
    EXPECT_EQ(spi4(0x30, 0x00, 0x00, 0x00)[3], 0x1E); // signature reads do not count
    const uint8_t expected[] = {0xFF, 0xFF, 0xBF, 0xFF, 0xFF};
    for (uint32_t a = 0; a < 5; ++a) {
        EXPECT_EQ(readProgram(a), expected[a]) << "read " << a + 1;
    }
    EXPECT_EQ(chip().programMemory()[2], 0xFF); // the chip's memory is untouched
}

// wrong-chip puts another model in the socket. An AT90S2313 where an ATmega8 is expected is still
// an AVR, so the enable succeeds, but the signature reads give the AT90S2313's bytes 1 and 2.
TEST_F(BoardFaults, WrongChipShowsItsOwnSignature)
{
    insertWith(ChipModel::ATmega8, "wrong-chip:AT90S2313");
    ASSERT_TRUE(enter(ChipModel::ATmega8)); // same family: it enters and echoes
    EXPECT_EQ(spi4(0x30, 0x00, 0x01, 0x00)[3], 0x91);
    EXPECT_EQ(spi4(0x30, 0x00, 0x02, 0x00)[3], 0x01);

    // The AT89S8252 is in a different family from the expected AT89S51, so the AT89S51 enable's
    // check for 0x69 fails.
    insertWith(ChipModel::AT89S51, "wrong-chip:AT89S8252");
    EXPECT_FALSE(enter(ChipModel::AT89S51));
}

TEST_F(BoardFaults, NoClockSilencesChipsWhoseFusesAskForOne)
{
    // The AT89S and AT90S parts always run from the board's crystal.
    for (ChipModel m : {ChipModel::AT89S52, ChipModel::AT89S8252, ChipModel::AT90S8515}) {
        insertWith(m, "no-clock");
        // The return value is not used because enter returns true for the AT89S8252 whatever
        // happens, so the chip's own mode is what the test checks.
        enter(m);
        EXPECT_FALSE(chip().inProgrammingMode()) << bench::ChipModelName(m);
    }
    // The ATmega8 leaves the factory on its internal RC oscillator: it works until the
    // fuses select a crystal, and from the next reset on it is silent.
    insertWith(ChipModel::ATmega8, "no-clock");
    ASSERT_TRUE(enter(ChipModel::ATmega8));
    // The fuse takes effect in the chip at once (the read below gives 0xEF), but the lack of a
    // clock only matters from the next entry.
    spi4(0xAC, 0xA0, 0x00, 0xEF); // CKSEL 1111: external crystal
    wait(kWaitAvrWrite);
    EXPECT_EQ(spi4(0x50, 0x00, 0x00, 0x00)[3], 0xEF);
    link::ReleaseTarget();
    EXPECT_FALSE(enter(ChipModel::ATmega8));
    EXPECT_EQ(chip().fuseLow(), 0xEF);
}

// The ATtiny26 is paged, so each writeProgram is a page load plus a page write, which makes two of
// each. 0x99 is not an instruction and counts as Unknown. The total is 1+1+2+2+1+1+1+1+1 = 11, and
// with no faults applied nothing is lost.
TEST_F(BoardFaults, CountsInstructionsByKind)
{
    insert(ChipModel::ATtiny26);
    ASSERT_TRUE(enter(ChipModel::ATtiny26));
    erase();
    writeProgram(0, 0x01); // load + page write
    writeProgram(1, 0x02);
    readProgram(0);
    writeEeprom(0, 0x03);
    readEeprom(0);
    spi4(0x30, 0x00, 0x00, 0x00);
    spi4(0x99, 0x00, 0x00, 0x00);
    const auto& c = chip();
    EXPECT_EQ(c.count(bench::InstructionKind::ProgrammingEnable), 1u);
    EXPECT_EQ(c.count(bench::InstructionKind::ChipErase), 1u);
    EXPECT_EQ(c.count(bench::InstructionKind::LoadPage), 2u);
    EXPECT_EQ(c.count(bench::InstructionKind::WritePage), 2u);
    EXPECT_EQ(c.count(bench::InstructionKind::ReadProgram), 1u);
    EXPECT_EQ(c.count(bench::InstructionKind::WriteEeprom), 1u);
    EXPECT_EQ(c.count(bench::InstructionKind::ReadEeprom), 1u);
    EXPECT_EQ(c.count(bench::InstructionKind::ReadSignature), 1u);
    EXPECT_EQ(c.count(bench::InstructionKind::Unknown), 1u);
    EXPECT_EQ(c.totalInstructions(), 11u);
    EXPECT_EQ(c.lostCount(), 0u);
}

} // namespace
} // namespace varnex::test

namespace varnex::test
{
namespace
{

// Returns the kinds of the board's faults in list order, so the tests can compare order too.
std::vector<FaultKind> kindsOf(const bench::TargetBoard& b)
{
    std::vector<FaultKind> kinds;
    for (const bench::BoardFault& f : b.faults())
        kinds.push_back(f.kind);
    return kinds;
}

// One-shot faults leave the list once they have fired; the lasting ones stay.
TEST_F(BoardFaults, FiredOneShotFaultsLeaveTheList)
{
    // A wrong chip of the same model: a lasting fault that leaves the chip answering.
    bench::TargetBoard& b = insertWith(ChipModel::AT89S51, "wrong-chip:AT89S51");
    b.applyFault(*bench::ParseFault("flip-bit:2:0"));
    // Instructions are counted from the enable. Read 2 is instruction 3 and gets the flip; read 3
    // is instruction 4 and pulls the chip.
    b.applyFault(*bench::ParseFault("pulled-after:4"));
    chip().programMemory()[0] = 0x42;
    ASSERT_TRUE(enter(ChipModel::AT89S51)); // instruction 1
    EXPECT_EQ(readProgram(0), 0x42);        // read 1
    // dropFiredFaults reports whether it removed anything; here neither one-shot fault has fired.
    EXPECT_FALSE(b.dropFiredFaults()) << "nothing has fired yet";
    EXPECT_EQ(readProgram(0), 0x43); // read 2: bit 0 flipped
    // The flip has fired, so it is removed, and the remaining faults keep their order.
    EXPECT_TRUE(b.dropFiredFaults());
    EXPECT_EQ(kindsOf(b), (std::vector<FaultKind>{FaultKind::WrongChip, FaultKind::PulledAfter}));
    EXPECT_EQ(readProgram(0), 0x42); // instruction 4, then out
    EXPECT_FALSE(b.chipInSocket());
    EXPECT_TRUE(b.dropFiredFaults());
    EXPECT_EQ(kindsOf(b), std::vector<FaultKind>{FaultKind::WrongChip});
    EXPECT_FALSE(b.dropFiredFaults());
    // A chip put in afterwards sees no flip.
    b.insertChip(ChipModel::AT89S51);
    chip().programMemory()[0] = 0x42;
    ASSERT_TRUE(enter(ChipModel::AT89S51));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readProgram(0), 0x42) << i;
}

// A second wrong-chip takes out the first entry and is added at the end of the list, so the list
// holds two faults, in the order miso-stuck-1 then wrong-chip:ATtiny26, and the socket holds an
// ATtiny26.
TEST_F(BoardFaults, ASecondWrongChipReplacesTheFirst)
{
    bench::TargetBoard& b = insertWith(ChipModel::AT89S52, "wrong-chip:ATmega8");
    b.applyFault(*bench::ParseFault("miso-stuck-1"));
    b.applyFault(*bench::ParseFault("wrong-chip:ATtiny26"));
    EXPECT_EQ(chip().model(), ChipModel::ATtiny26);
    ASSERT_EQ(b.faults().size(), 2u);
    EXPECT_EQ(bench::FaultText(b.faults()[0]), "miso-stuck-1");
    EXPECT_EQ(bench::FaultText(b.faults()[1]), "wrong-chip:ATtiny26");
}

} // namespace
} // namespace varnex::test
