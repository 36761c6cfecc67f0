// The command line's own rules, without a chip: arguments, signatures, fuse and lock-bit
// rules, the progress line.
#include "cli/CliOptions.h"
#include "cli/FuseRules.h"
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace
{

using namespace varnex::cli;

// Puts the program name in front, as argv carries it, so ParseCommandLine sees the list a shell
// would hand it. args is taken by value, so the caller's list is left as it was.
ParseResult parse(QStringList args)
{
    args.prepend(QStringLiteral("varnex-cli"));
    return ParseCommandLine(args);
}

TEST(CliArguments, CommandsAndOptionsInOrder)
{
    // All options come before the commands, the device name is in lower case, and the fuse text
    // mixes cases ("e4,D1"). This shows that names and hex digits are read regardless of case, and
    // that commands may follow one another in any number.
    const ParseResult r =
        parse({"--device", "atmega8", "--port", "0x278", "--lock-bits", "0x3C", "--fuses", "e4,D1", "--json",
               "--quiet", "--force", "write:a.hex", "verify:b.hex", "read:c.hex", "signature", "lockbits"});
    ASSERT_EQ(r.action, ParseResult::Action::Run) << r.error.toStdString();
    const Options& o = r.options;
    // "atmega8" resolves to catalogue index 9, the same index StateTest lists for ATmega8.
    EXPECT_EQ(o.device, 9);
    EXPECT_EQ(o.port, std::optional<uint16_t>(0x278));
    EXPECT_EQ(o.lockBits, std::optional<int>(0x3C));
    ASSERT_TRUE(o.fuses);
    EXPECT_EQ(o.fuses->low, 0xE4);
    EXPECT_EQ(o.fuses->high, 0xD1);
    // bench stays false because --bench was not given, even though every other flag was.
    EXPECT_TRUE(o.json && o.quiet && o.force && !o.bench);
    ASSERT_EQ(o.commands.size(), 5);
    const Verb verbs[] = {Verb::Write, Verb::Verify, Verb::Read, Verb::Signature, Verb::LockBits};
    // Verbs written without ":FILE" carry an empty file name, not a null one.
    const char* files[] = {"a.hex", "b.hex", "c.hex", "", ""};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(o.commands[i].verb, verbs[i]) << i;
        EXPECT_EQ(o.commands[i].file, QString::fromLatin1(files[i])) << i;
    }
    // text keeps the argument exactly as typed, next to the split verb and file.
    EXPECT_EQ(o.commands[0].text, QStringLiteral("write:a.hex"));
}

TEST(CliArguments, DeviceByIndexAndAutoPortAndBench)
{
    // Here the device is given as an index, and --fault is repeated. The bench-only options
    // (--pace, --cable, --fault, --vcd) are accepted because --bench comes first.
    const ParseResult r =
        parse({"--device", "1", "--port", "auto", "--bench", "AT89S52", "--pace", "real", "--cable", "none",
               "--fault", "miso-stuck-0", "--fault", "flip-bit:3:0", "--vcd", "x.vcd", "signature"});
    ASSERT_EQ(r.action, ParseResult::Action::Run) << r.error.toStdString();
    EXPECT_EQ(r.options.device, 1);
    // "auto" leaves the optional port empty instead of holding an address.
    EXPECT_FALSE(r.options.port);
    EXPECT_TRUE(r.options.bench && r.options.realPace);
    // "--cable none" is stored as 0.
    EXPECT_EQ(r.options.cable, 0);
    // Repeated --fault values are gathered in the order given.
    EXPECT_EQ(r.options.faults, (QStringList{"miso-stuck-0", "flip-bit:3:0"}));
    EXPECT_EQ(r.options.vcd, QStringLiteral("x.vcd"));
}

TEST(CliArguments, HelpAndVersionWinOverEverythingElse)
{
    // --help and --version decide the action before any other argument is checked. Here "--device
    // nonsense" would otherwise be a usage error.
    EXPECT_EQ(parse({"--help"}).action, ParseResult::Action::Help);
    EXPECT_EQ(parse({"--device", "nonsense", "--version"}).action, ParseResult::Action::Version);
    // The version line is built from the VARNEX_VERSION macro and ends in a newline.
    EXPECT_EQ(VersionText(), QStringLiteral("varnex-cli " VARNEX_VERSION "\n"));
    EXPECT_TRUE(HelpText().startsWith(QStringLiteral("Usage: varnex-cli --device NAME")));
}

struct BadUsage {
    QStringList args;
    const char* error;
};

TEST(CliArguments, BadUsageIsNamed)
{
    // Each row must give Action::Usage with exactly this message. "11" fails because the catalogue
    // indices run from 0 to 10. "1D9" fails because each fuse byte takes two hex digits. The
    // lock-bit ranges differ by device: 0 to 63 on the ATmega8 (six bits), 0 to 7 on the AT89S52,
    // 0 to 3 on the ATtiny26. --vcd without --bench is refused, and so is a second --device.
    const BadUsage cases[] = {
        {{"write:a.hex"}, "--device is required: say which device to program"},
        {{"--device", "ATmega9", "signature"}, "unknown device 'ATmega9'"},
        {{"--device", "11", "signature"}, "unknown device '11'"},
        {{"--device", "ATmega8"}, "no command given"},
        {{"--device", "ATmega8", "erase"}, "unknown command 'erase'"},
        {{"--device", "ATmega8", "write"}, "'write' needs a file: write:FILE"},
        {{"--device", "ATmega8", "signature:x"}, "'signature:x' takes no file"},
        {{"--device", "ATmega8", "--port", "0x3F8", "signature"}, "--port takes auto, 0x378, 0x278 or 0x3BC"},
        {{"--device", "AT89S52", "--fuses", "E1,D9", "signature"},
         "the AT89S52 has no fuse bytes: --fuses is for the AT90S4433, ATmega8 and ATtiny26"},
        {{"--device", "ATmega8", "--fuses", "E1", "signature"}, "--fuses takes LOW,HIGH in hex (E1,D9)"},
        {{"--device", "ATmega8", "--fuses", "E1,1D9", "signature"}, "--fuses takes LOW,HIGH in hex (E1,D9)"},
        {{"--device", "ATmega8", "--lock-bits", "64", "signature"},
         "--lock-bits takes 0 to 63 on the ATmega8 (bits 0, 1: Lock Bit-1, -2; bits 2 to 5: BLB01, BLB02, "
         "BLB11, BLB12)"},
        {{"--device", "AT89S52", "--lock-bits", "8", "signature"}, "--lock-bits takes 0 to 7"},
        {{"--device", "ATtiny26", "--lock-bits", "4", "signature"},
         "the ATtiny26 has no Lock Bit-3: --lock-bits takes 0 to 3"},
        {{"--device", "ATmega8", "--lock-bits", "x", "signature"}, "--lock-bits takes a number"},
        {{"--device", "ATmega8", "--vcd", "a.vcd", "signature"},
         "--pace, --cable, --fault, --chip-load, --chip-dump and --vcd need --bench"},
        {{"--device", "ATmega8", "--bench", "ATmega9", "signature"}, "unknown chip 'ATmega9' for --bench"},
        {{"--device", "ATmega8", "--bench", "none", "--pace", "slow", "signature"},
         "--pace takes fast or real"},
        {{"--device", "ATmega8", "--bench", "none", "--cable", "0x3F8", "signature"},
         "--cable takes 0x378, 0x278, 0x3BC or none"},
        {{"--device", "ATmega8", "--bench", "none", "--fault", "smoke", "signature"},
         "unknown fault 'smoke'"},
        {{"--device", "ATmega8", "--device", "ATtiny26", "signature"}, "--device given more than once"},
        {{"--device", "ATmega8", "--frobnicate", "signature"}, "Unknown option 'frobnicate'."},
    };
    // The joined arguments are streamed with each failure, so a failing row can be told from the
    // others.
    for (const BadUsage& c : cases) {
        const ParseResult r = parse(c.args);
        EXPECT_EQ(r.action, ParseResult::Action::Usage) << c.args.join(u' ').toStdString();
        EXPECT_EQ(r.error.toStdString(), c.error) << c.args.join(u' ').toStdString();
    }
}

TEST(CliArguments, LockoutFusesNeedAllowLockout)
{
    // RSTDISBL is bit 7 of the ATmega8's high byte and bit 4 of the ATtiny26's.
    const ParseResult m8 = parse({"--device", "ATmega8", "--fuses", "E1,59", "signature"});
    // A fuse bit reads 0 when programmed. 0x59 is 0101 1001, so bit 7 (RSTDISBL on the ATmega8) is
    // 0, and the parse stops unless --allow-lockout is given.
    ASSERT_EQ(m8.action, ParseResult::Action::Usage);
    // The message quotes the option as typed and the high byte in hex before naming the fuse.
    EXPECT_TRUE(m8.error.startsWith(QStringLiteral("--fuses E1,59: high fuse byte 59 programs RSTDISBL")))
        << m8.error.toStdString();
    EXPECT_TRUE(m8.error.endsWith(QStringLiteral("give --allow-lockout to program it all the same")));
    // 0xE7 is 1110 0111, so bit 4 (RSTDISBL on the ATtiny26) is programmed.
    EXPECT_EQ(parse({"--device", "ATtiny26", "--fuses", "E1,E7", "signature"}).action,
              ParseResult::Action::Usage);
    // Bit 4 of the ATmega8 (CKOPT) and bit 7 of the ATtiny26 (unused) are no lockout.
    EXPECT_EQ(parse({"--device", "ATmega8", "--fuses", "E1,C9", "signature"}).action,
              ParseResult::Action::Run);
    // 0xC9 (1100 1001) programs only bit 4 on the ATmega8, and 0x77 (0111 0111) programs only bit
    // 7 on the ATtiny26. Neither is the lockout bit of its chip.
    EXPECT_EQ(parse({"--device", "ATtiny26", "--fuses", "E1,77", "signature"}).action,
              ParseResult::Action::Run);
    const ParseResult allowed =
        parse({"--device", "ATmega8", "--fuses", "E1,59", "--allow-lockout", "signature"});
    ASSERT_EQ(allowed.action, ParseResult::Action::Run) << allowed.error.toStdString();
    // With the override, the dangerous byte is kept unchanged, not cleaned.
    EXPECT_EQ(allowed.options.fuses->high, 0x59);
}

TEST(CliRules, SignaturesFromTheDataSheets)
{
    struct Row {
        const char* device;
        std::optional<Signature> signature;
    };
    const Row rows[] = {
        {"AT89S51", Signature{0x1E, 0x51, 0x06}},
        {"AT89S52", Signature{0x1E, 0x52, 0x06}},
        {"AT89S53", std::nullopt},
        {"AT89S8252", std::nullopt},
        {"AT90S1200", Signature{0x1E, 0x90, 0x01}},
        {"AT90S2313", Signature{0x1E, 0x91, 0x01}},
        {"AT90S4433", Signature{0x1E, 0x92, 0x03}},
        {"AT90S8515", Signature{0x1E, 0x93, 0x01}},
        {"AT90S8535", Signature{0x1E, 0x93, 0x03}},
        {"ATmega8", Signature{0x1E, 0x93, 0x07}},
        {"ATtiny26", Signature{0x1E, 0x91, 0x09}},
    };
    // ExpectedSignature gives nullopt for the AT89S53 and AT89S8252, so those chips have no
    // signature to compare.
    for (const Row& row : rows) {
        // DeviceFromText returns an optional catalogue index. A name missing from the list would
        // stop the loop at the ASSERT.
        const std::optional<int> d = DeviceFromText(QString::fromLatin1(row.device));
        ASSERT_TRUE(d) << row.device;
        EXPECT_EQ(ExpectedSignature(*d), row.signature) << row.device;
    }
}

TEST(CliRules, SignatureMismatchNamesBothChips)
{
    // The found bytes are looked up in the same signature table, so a known chip is named. Bytes
    // matching no entry are called "no device in the list".
    EXPECT_EQ(SignatureMismatch(9, {0x1E, 0x91, 0x09}),
              QStringLiteral("expected 1E 93 07 (ATmega8), found 1E 91 09 (ATtiny26)"));
    EXPECT_EQ(SignatureMismatch(1, {0xFF, 0xFF, 0xFF}),
              QStringLiteral("expected 1E 52 06 (AT89S52), found FF FF FF (no device in the list)"));
    // An empty QString means no mismatch. The caller can test isEmpty() instead of comparing text.
    EXPECT_EQ(SignatureMismatch(9, {0x1E, 0x93, 0x07}), QString());
    // No serial signature: nothing to compare.
    EXPECT_EQ(SignatureMismatch(2, {0x00, 0x00, 0x00}), QString());
}

TEST(CliRules, LockStateAsTheFuseDialogBuildsIt)
{
    // ATmega8: Lock Bit-1, -2 in bits 0, 1; BLB01..BLB12 in bits 2..5; bits 6, 7 stay 1.
    EXPECT_EQ(LockStateFor(9, 0).lockByte, 0xFF);
    // On the ATmega8 the lock byte is 0xFF with each chosen bit cleared: 0x03 gives 0xFC, and 0x24
    // clears bits 2 and 5, giving 0xDB. The selection keeps only bits 0 and 1, so 0x24 yields a
    // selection of 0.
    EXPECT_EQ(LockStateFor(9, 0x03).lockByte, 0xFC);
    EXPECT_EQ(LockStateFor(9, 0x03).selection, 0x03);
    EXPECT_EQ(LockStateFor(9, 0x24).lockByte, 0xDB);
    EXPECT_EQ(LockStateFor(9, 0x24).selection, 0x00);
    // Elsewhere the boxes are the selection; the lock byte follows Lock Bit-1 and -2 only.
    EXPECT_EQ(LockStateFor(1, 0x05).selection, 0x05);
    // On the ATtiny26 (index 10), choosing 0x02 clears bit 1: 0xFF becomes 0xFD.
    EXPECT_EQ(LockStateFor(10, 0x02).lockByte, 0xFD);
}

TEST(CliRules, BlankBufferTellsWhatTheLockStepWouldSend)
{
    // ATmega8 defaults E1,D9; AT90S4433 DA (low five bits sent); AT89S52 has no fuses.
    EXPECT_EQ(BlankBufferProblem(9, {0xE1, 0xD9}, 0), QString());
    // A blank buffer makes the lock step program the device's default fuses. So a request for
    // E4,D9 on the ATmega8 is reported with the bytes that would go out instead.
    EXPECT_EQ(BlankBufferProblem(9, {0xE4, 0xD9}, 0),
              QStringLiteral("the buffer is blank (every cell FF): the ATmega8's lock-bit step would program "
                             "the fuse bytes E1,D9 instead of E4,D9"));
    // Three requested lock bits would be lost, because the blank buffer's lock step programs none.
    EXPECT_EQ(BlankBufferProblem(9, {0xE1, 0xD9}, 3),
              QStringLiteral("the buffer is blank (every cell FF): the ATmega8's lock-bit step would program "
                             "no lock bits"));
    // Only the low five bits of the AT90S4433 fuse count. 0xFA and the default 0xDA both end in
    // 11010, so there is no problem. 0xD9 ends in 11001, so there is one.
    EXPECT_EQ(BlankBufferProblem(6, {0xFA, 0xFF}, 0), QString());
    EXPECT_FALSE(BlankBufferProblem(6, {0xD9, 0xFF}, 0).isEmpty());
    EXPECT_EQ(BlankBufferProblem(1, {0x00, 0x00}, 7), QString());
}

TEST(CliProgress, LineShowsPhaseBarPercentAndTimes)
{
    // The phase name is padded to ten characters, the bar has 20 cells, and the percentage is
    // right-aligned in three. Time left is elapsed times (1 − f) / f. For 4000 ms at 0.5 that
    // gives 0:04. For 61000 ms at 0.25 it gives 183000 ms, shown as 3:03.
    EXPECT_EQ(ProgressText(Phase::Program, 0.5, 4000),
              QStringLiteral("program   [##########----------]  50%  0:04 elapsed  0:04 left"));
    EXPECT_EQ(ProgressText(Phase::Eeprom, 0.25, 61000),
              QStringLiteral("EEPROM    [#####---------------]  25%  1:01 elapsed  3:03 left"));
    // At fraction 0 the time left cannot be derived, so it is left out.
    EXPECT_EQ(ProgressText(Phase::Verify, 0.0, 0),
              QStringLiteral("verify    [--------------------]   0%  0:00 elapsed"));
    // 2500 ms shows as 0:02, because seconds are cut down, not rounded.
    EXPECT_EQ(ProgressText(Phase::Read, 1.0, 2500),
              QStringLiteral("read      [####################] 100%  0:02 elapsed  0:00 left"));
    // A negative fraction marks a phase with no measurable progress. Only the name and the elapsed
    // time are shown.
    EXPECT_EQ(ProgressText(Phase::Erase, -1, 500), QStringLiteral("erase     0:00 elapsed"));
    EXPECT_EQ(ProgressText(Phase::LockBits, -1, 1500), QStringLiteral("lock bits 0:01 elapsed"));
}

TEST(CliProgress, AtMostTenRedrawsASecondButEveryNewPhaseAtOnce)
{
    RedrawLimiter limiter;
    int drawn = 0;
    // shouldDraw returns a bool, added here as 0 or 1.
    for (int64_t ms = 0; ms < 1000; ++ms)
        drawn += limiter.shouldDraw(Phase::Program, ms);
    // Over 1000 ms of the same phase, ten draws means one per 100 ms.
    EXPECT_EQ(drawn, 10);
    // A change of phase draws at once, whatever the time since the last draw.
    EXPECT_TRUE(limiter.shouldDraw(Phase::Verify, 1001));
    // 1050 is only 49 ms after the draw at 1001. 1101 is 100 ms after it, so that call draws.
    EXPECT_FALSE(limiter.shouldDraw(Phase::Verify, 1050));
    EXPECT_TRUE(limiter.shouldDraw(Phase::Verify, 1101));
}

} // namespace
