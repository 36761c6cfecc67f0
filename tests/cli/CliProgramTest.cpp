// varnex-cli end to end: the built program against the bench, as a script runs it.
#include "CliSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <sys/resource.h>

namespace
{

using namespace clitest;

QString boxText(const QJsonObject& line, int k = 0)
{
    return line[QStringLiteral("boxes")].toArray().at(k).toObject()[QStringLiteral("text")].toString();
}

struct DeviceCase {
    const char* device;
    std::size_t size;
    std::size_t eepromBase; // == size without EEPROM
    const char* sig;
    const char* writeMessage;
    const char* lockMessage;
};

class CliDevices : public ::testing::TestWithParam<DeviceCase>
{
};

TEST_P(CliDevices, EveryCommandWithJson)
{
    const DeviceCase c = GetParam();
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    const QString out = dir.filePath(QStringLiteral("out.hex"));
    const QString dump = dir.filePath(QStringLiteral("chip.hex"));
    const QByteArray image = hexImage(sampleImage(c.size, c.eepromBase, 11));
    ASSERT_TRUE(writeFile(in, image));
    const QString device = QString::fromLatin1(c.device);
    const RunResult r =
        runCli({"--bench", device, "--device", device, "--lock-bits", "1", "--json", "--chip-dump", dump,
                "write:" + in, "verify:" + in, "read:" + out, "signature", "lockbits"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    ASSERT_EQ(r.json.size(), 5) << r.out.toStdString();
    const char* commands[] = {"write:", "verify:", "read:", "signature", "lockbits"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(r.json[i][QStringLiteral("command")].toString().startsWith(QLatin1String(commands[i])));
        EXPECT_EQ(r.json[i][QStringLiteral("exit_status")].toInt(), 0);
        EXPECT_EQ(r.json[i][QStringLiteral("sig")].toString(), QString::fromLatin1(c.sig));
        EXPECT_GT(r.json[i][QStringLiteral("port_accesses")].toInteger(), 0);
        EXPECT_EQ(r.json[i][QStringLiteral("virtual_us")].toInteger(),
                  r.json[i][QStringLiteral("port_accesses")].toInteger());
    }
    EXPECT_EQ(boxText(r.json[0]), QString::fromLatin1(c.writeMessage));
    EXPECT_EQ(
        r.json[0][QStringLiteral("boxes")].toArray().at(0).toObject()[QStringLiteral("caption")].toString(),
        QStringLiteral("  Write"));
    EXPECT_EQ(boxText(r.json[1]), QStringLiteral("Verify OK"));
    EXPECT_EQ(boxText(r.json[2]), QStringLiteral("Data Reading Complete"));
    EXPECT_EQ(r.json[2][QStringLiteral("checksum")].toString(),
              r.json[0][QStringLiteral("checksum")].toString());
    EXPECT_TRUE(boxText(r.json[3]).startsWith(QStringLiteral("Signature Bytes")))
        << boxText(r.json[3]).toStdString();
    EXPECT_EQ(boxText(r.json[4]), QString::fromLatin1(c.lockMessage));
    EXPECT_EQ(r.json[4][QStringLiteral("lock_bits")].toInt(), 1);

    EXPECT_EQ(readFile(out), image);  // the read, saved as Save File saves
    EXPECT_EQ(readFile(dump), image); // what the chip holds, by the bench's own writer
}

INSTANTIATE_TEST_SUITE_P(
    Devices, CliDevices,
    ::testing::Values(DeviceCase{"AT89S52", 0x2000, 0x2000, " 1E 52 06",
                                 "Programming/Verify OK\rLock Bits Programmed", "Lock Bits are Programmed"},
                      DeviceCase{"AT90S2313", 0x880, 0x800, " 1E 91 01",
                                 "Programming/Verify OK\rLock Bits Programmed", "Lock Bits are Programmed"},
                      DeviceCase{"ATmega8", 0x2200, 0x2000, " 1E 93 07",
                                 "Programming/Verify OK\rLock & Fuse Bits Programmed",
                                 "Lock & Fuse Bits are Programmed"}),
    [](const auto& info) { return std::string(info.param.device); });

TEST(CliProgram, PlainOutputIsTheWindowsTexts)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    ASSERT_TRUE(writeFile(in, hexImage(sampleImage(0x2200, 0x2000, 5))));
    const RunResult r =
        runCli({"--bench", "ATmega8", "--device", "ATmega8", "write:" + in, "verify:" + in, "signature"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString()); // no terminal: no progress line
    EXPECT_EQ(r.out, QStringLiteral("Programming/Verify OK\n"
                                    "Lock & Fuse Bits Programmed\n"
                                    "Verify OK\n"
                                    "Signature Bytes Info\n"
                                    "For  ATmega8\n"
                                    "\n"
                                    "Byte-1         1E\n"
                                    "Byte-2         93\n"
                                    "Byte-3         07\n"
                                    "Device Signature  1E 93 07\n"
                                    "Calibration Bytes A3 A8 AC B0\n"
                                    "Fuse Bytes        low E1  high D9\n"
                                    "Lock Byte         FF\n"));
    const RunResult quiet =
        runCli({"--bench", "ATmega8", "--device", "ATmega8", "--chip-load", in, "--quiet", "verify:" + in});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, QString());
}

TEST(CliProgram, VerifyMismatchIsExitOneWithTheAddressAndBytes)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    std::vector<uint8_t> cells(0x880, 0xFF);
    for (int i = 0; i < 16; ++i)
        cells[i] = static_cast<uint8_t>(0x10 + i);
    ASSERT_TRUE(writeFile(in, hexImage(cells)));
    // The chip holds the file; the board flips bit 0 of the third memory byte read.
    const RunResult r = runCli({"--bench", "AT90S2313", "--device", "AT90S2313", "--chip-load", in, "--fault",
                                "flip-bit:3:0", "verify:" + in});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnex-cli: verify:") + in +
                                 QStringLiteral(": Buffer Verify Error @ Address  00")))
        << r.err.toStdString();
    const RunResult clean =
        runCli({"--bench", "AT90S2313", "--device", "AT90S2313", "--chip-load", in, "verify:" + in});
    EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    EXPECT_EQ(clean.out, QStringLiteral("Verify OK\n"));
}

TEST(CliProgram, NoCableStopsBeforeAnyCommand)
{
    const RunResult none =
        runCli({"--bench", "ATmega8", "--device", "ATmega8", "--cable", "none", "--json", "signature"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, QString());
    EXPECT_EQ(none.err, QStringLiteral("varnex-cli: Programmer Hardware not found . . .\n"
                                       "varnex-cli: no cable answers at 0x378, 0x278 or 0x3BC\n"));
    // A named base must answer itself; auto finds the cable wherever it is.
    const RunResult elsewhere =
        runCli({"--bench", "ATmega8", "--device", "ATmega8", "--port", "0x278", "signature"});
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_EQ(elsewhere.err, QStringLiteral("varnex-cli: Programmer Hardware not found . . .\n"
                                            "varnex-cli: no cable answers at 0x278\n"));
    const RunResult there = runCli({"--bench", "ATmega8", "--device", "ATmega8", "--cable", "0x278", "--port",
                                    "0x278", "--quiet", "signature"});
    EXPECT_EQ(there.exitCode, 0) << there.err.toStdString();
    const RunResult found =
        runCli({"--bench", "ATmega8", "--device", "ATmega8", "--cable", "0x3BC", "--quiet", "signature"});
    EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
}

TEST(CliProgram, EmptySocketAndWrongChipAreRefusedBeforeAnyErase)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    const QString dump = dir.filePath(QStringLiteral("chip.hex"));
    ASSERT_TRUE(writeFile(in, hexImage(sampleImage(0x2200, 0x2000, 9))));
    const RunResult empty = runCli({"--bench", "none", "--device", "ATmega8", "write:" + in});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, QStringLiteral("varnex-cli: write:%1: No response from uC . . .\n").arg(in));

    // The ATtiny26 in the socket holds a program that must survive.
    const QByteArray tiny = hexImage(sampleImage(0x880, 0x800, 4));
    const QString tinyFile = dir.filePath(QStringLiteral("tiny.hex"));
    ASSERT_TRUE(writeFile(tinyFile, tiny));
    for (const char* verb : {"write:", "verify:", "read:"}) {
        const RunResult wrong = runCli({"--bench", "ATtiny26", "--device", "ATmega8", "--chip-load", tinyFile,
                                        "--chip-dump", dump, QLatin1String(verb) + in});
        EXPECT_EQ(wrong.exitCode, 1) << verb;
        EXPECT_EQ(wrong.err,
                  QStringLiteral("varnex-cli: %1%2: expected 1E 93 07 (ATmega8), found 1E 91 09 (ATtiny26)\n")
                      .arg(QLatin1String(verb), in))
            << verb;
        EXPECT_EQ(readFile(dump), tiny) << verb;
    }
    // --force skips the check: the write goes ahead and fails only at the verify pass.
    const RunResult forced = runCli({"--bench", "ATtiny26", "--device", "ATmega8", "--force", "--fuses",
                                     "E1,D9", "--quiet", "write:" + in});
    EXPECT_EQ(forced.exitCode, 1);
    EXPECT_TRUE(forced.err.contains(QStringLiteral("Buffer Verify Error @ Address  0000")))
        << forced.err.toStdString();
}

TEST(CliProgram, EachLoaderMessageStopsBeforeTheChipIsTouched)
{
    QTemporaryDir dir;
    struct Bad {
        const char* name;
        QByteArray content;
        const char* message;
    };
    const Bad cases[] = {
        {"format.hex", "10000000FF\r\n", "Invalid Hex File Format . . ."},
        {"range.hex", ":01880000AA00\r\n:00000001FF\r\n", "Address out of range . . ."},
        {"checksum.hex", ":0100000011EF\r\n:00000001FF\r\n", "Data Checksum Error . . ."},
        {"field.hex", ":01000000G1FF\r\n", "'$G1' is not a valid integer value"},
    };
    for (const Bad& b : cases) {
        const QString path = dir.filePath(QLatin1String(b.name));
        ASSERT_TRUE(writeFile(path, b.content));
        const RunResult r = runCli({"--bench", "AT89S52", "--device", "AT89S52", "--json", "write:" + path});
        EXPECT_EQ(r.exitCode, 1) << b.name;
        ASSERT_EQ(r.json.size(), 1) << b.name << r.out.toStdString();
        EXPECT_EQ(boxText(r.json[0]), QLatin1String(b.message)) << b.name;
        EXPECT_EQ(r.json[0][QStringLiteral("port_accesses")].toInteger(), 0) << b.name;
        EXPECT_EQ(r.json[0][QStringLiteral("checksum")].toString(), QStringLiteral("  1FE000")) << b.name;
        EXPECT_EQ(r.err, QString()) << b.name; // JSON carries it
        const RunResult plain = runCli({"--bench", "AT89S52", "--device", "AT89S52", "verify:" + path});
        EXPECT_EQ(plain.exitCode, 1);
        EXPECT_EQ(plain.err,
                  QStringLiteral("varnex-cli: verify:%1: %2\n").arg(path, QLatin1String(b.message)));
    }
    const QString missing = dir.filePath(QStringLiteral("missing.hex"));
    const RunResult r = runCli({"--bench", "AT89S52", "--device", "AT89S52", "write:" + missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("varnex-cli: write:%1: No such file or directory\n").arg(missing));
}

TEST(CliProgram, LockBitsWithNothingSelectedAsksTheChipNothing)
{
    const RunResult r = runCli({"--bench", "AT89S52", "--device", "AT89S52", "--json", "lockbits"});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.json.size(), 1);
    EXPECT_EQ(boxText(r.json[0]), QStringLiteral("No Lock Bit is Selected"));
    EXPECT_EQ(r.json[0][QStringLiteral("port_accesses")].toInteger(), 0);
}

TEST(CliProgram, BadUsageHelpAndVersion)
{
    const RunResult bad = runCli({"--device", "ATmega8", "--bench", "ATmega8", "erase"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, QString());
    EXPECT_EQ(bad.err, QStringLiteral("varnex-cli: unknown command 'erase'\n"
                                      "Try 'varnex-cli --help' for more information.\n"));
    const RunResult help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(
        help.out.startsWith(QStringLiteral("Usage: varnex-cli --device NAME [OPTION]... COMMAND...\n")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("130 interrupted")));
    const RunResult version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("varnex-cli " VARNEX_VERSION "\n"));
    // Chip-load for an empty socket is bad usage, as in the bench runner.
    const RunResult noChip =
        runCli({"--device", "ATmega8", "--bench", "none", "--chip-load", "x.hex", "signature"});
    EXPECT_EQ(noChip.exitCode, 2);
}

TEST(CliProgram, FusesSetWithTheOptionAndLockoutRefused)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    const QString dump = dir.filePath(QStringLiteral("chip.hex"));
    ASSERT_TRUE(writeFile(in, hexImage(sampleImage(0x2200, 0x2000, 3))));
    // Set: the signature read after the write finds the new bytes in the chip.
    const RunResult set = runCli({"--bench", "ATmega8", "--device", "ATmega8", "--fuses", "E4,D1", "--json",
                                  "write:" + in, "signature"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    ASSERT_EQ(set.json.size(), 2);
    EXPECT_EQ(set.json[1][QStringLiteral("fuses")].toArray(), (QJsonArray{0xE4, 0xD1, 0xFF, 0xFF}));
    // Kept: without --fuses the chip's factory bytes go back.
    const RunResult kept =
        runCli({"--bench", "ATmega8", "--device", "ATmega8", "--json", "write:" + in, "signature"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_EQ(kept.json[1][QStringLiteral("fuses")].toArray(), (QJsonArray{0xE1, 0xD9, 0xFF, 0xFF}));
    // Lockout: refused before the chip is touched (its memories stay erased).
    const RunResult lockout = runCli({"--bench", "ATmega8", "--device", "ATmega8", "--fuses", "E1,59",
                                      "--chip-dump", dump, "write:" + in});
    EXPECT_EQ(lockout.exitCode, 2);
    EXPECT_TRUE(lockout.err.contains(QStringLiteral("RSTDISBL"))) << lockout.err.toStdString();
    const RunResult allowed = runCli({"--bench", "ATtiny26", "--device", "ATtiny26", "--fuses", "E1,E7",
                                      "--allow-lockout", "--json", "lockbits", "signature"});
    // A blank buffer: the ATtiny26's lock step would send its defaults, not E1,E7.
    EXPECT_EQ(allowed.exitCode, 1);
    EXPECT_TRUE(allowed.err.contains(QStringLiteral("the buffer is blank (every cell FF): the ATtiny26's "
                                                    "lock-bit step would program the fuse bytes E1,F7 "
                                                    "instead of E1,E7")))
        << allowed.err.toStdString();
    const RunResult blankLocks =
        runCli({"--bench", "ATmega8", "--device", "ATmega8", "--lock-bits", "3", "lockbits"});
    EXPECT_EQ(blankLocks.exitCode, 1);
    EXPECT_TRUE(blankLocks.err.endsWith(QStringLiteral("would program no lock bits\n")))
        << blankLocks.err.toStdString();
}

// Under a file-size limit (ulimit -f) the files the run writes fail as on a full disk: the run
// is not ended by SIGXFSZ, says which file failed, ends with status 1, and the dump, trace and
// read file of an earlier run stay whole.
TEST(CliProgram, AFileSizeLimitFailsTheSavesAndKeepsEarlierFiles)
{
    QTemporaryDir dir;
    const QString read = dir.filePath(QStringLiteral("read.hex"));
    const QString dump = dir.filePath(QStringLiteral("dump.hex"));
    const QString vcd = dir.filePath(QStringLiteral("run.vcd"));
    for (const QString& f : {read, dump, vcd})
        ASSERT_TRUE(clitest::writeFile(f, "earlier\r\n"));

    QProcess p;
    p.setChildProcessModifier([] {
        // 8 KB: less than an ATmega8's saved range or dump (544 lines, 24 KB) and its trace.
        rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(clitest::programPath("varnex-cli"),
            {QStringLiteral("--bench"), QStringLiteral("ATmega8"), QStringLiteral("--device"),
             QStringLiteral("ATmega8"), QStringLiteral("--chip-dump"), dump, QStringLiteral("--vcd"), vcd,
             QStringLiteral("read:") + read});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("--chip-dump %1: File too large").arg(dump)))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("cannot write %1: File too large").arg(vcd)))
        << err.toStdString();
    for (const QString& f : {read, dump, vcd})
        EXPECT_EQ(clitest::readFile(f), "earlier\r\n") << f.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' '),
              QStringLiteral("dump.hex read.hex run.vcd"));
}

TEST(CliProgram, InterruptedWriteReleasesTheTargetAndExits130)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    const QString vcd = dir.filePath(QStringLiteral("run.vcd"));
    ASSERT_TRUE(writeFile(in, hexImage(sampleImage(0x2200, 0x2000, 8))));
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        QProcess p;
        // Real-time pacing: the write takes about 29 s; the signal comes well inside it.
        p.start(programPath("varnex-cli"),
                {"--bench", "ATmega8", "--device", "ATmega8", "--pace", "real", "--vcd", vcd, "write:" + in});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(1500);
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(20000)) << "no stop after signal " << signal;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130) << signal;
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(
            err,
            QStringLiteral(
                "varnex-cli: interrupted: the target is released; the chip's contents are now unknown\n"));

        const std::vector<Change> changes = vcdChanges(readFile(vcd));
        ASSERT_FALSE(changes.empty());
        // Released: RESET low, RELEASE high (the cable drives nothing), SCK and MOSI low.
        EXPECT_FALSE(finalLevel(changes, QStringLiteral("RESET"))) << signal;
        EXPECT_TRUE(finalLevel(changes, QStringLiteral("RELEASE"))) << signal;
        EXPECT_FALSE(finalLevel(changes, QStringLiteral("SCK"))) << signal;
        EXPECT_FALSE(finalLevel(changes, QStringLiteral("MOSI"))) << signal;
        // Stopped between instructions: whole 4-byte instructions only (32 clocks each), and
        // well before the write's end (29 virtual s).
        int rising = 0;
        bool sck = false;
        for (const Change& c : changes)
            if (c.wire == QLatin1String("SCK")) {
                rising += c.level && !sck;
                sck = c.level;
            }
        EXPECT_GT(rising, 32 * 10);
        EXPECT_EQ(rising % 32, 0) << rising;
        EXPECT_LT(changes.back().ns, 20'000'000'000ull);
    }
}

// The serial instructions on the cable: MOSI sampled at each rising SCK edge, 32 edges an
// instruction (every ATmega8 instruction is 4 bytes), with the time of its first edge.
struct Instruction {
    uint64_t ns;
    std::array<uint8_t, 4> bytes;
};

std::vector<Instruction> instructions(const std::vector<Change>& changes)
{
    std::vector<Instruction> out;
    bool mosi = false, sck = false;
    int bits = 0;
    Instruction current{};
    for (const Change& c : changes) {
        if (c.wire == QLatin1String("MOSI")) {
            mosi = c.level;
        } else if (c.wire == QLatin1String("SCK")) {
            if (c.level && !sck) {
                if (bits == 0)
                    current = Instruction{c.ns, {}};
                current.bytes[bits / 8] = static_cast<uint8_t>(current.bytes[bits / 8] << 1 | (mosi ? 1 : 0));
                if (++bits == 32) {
                    out.push_back(current);
                    bits = 0;
                }
            }
            sck = c.level;
        }
    }
    return out;
}

// The command line's Write sends what the window's Write sends: same cable changes at the
// same virtual times, from start-up to the end of the run.
TEST(CliProgram, WireEqualsTheWindowsWrite)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    const QString cliVcd = dir.filePath(QStringLiteral("cli.vcd"));
    const QString cliSigVcd = dir.filePath(QStringLiteral("cli-sig.vcd"));
    const QString windowVcd = dir.filePath(QStringLiteral("window.vcd"));
    ASSERT_TRUE(writeFile(in, hexImage(sampleImage(0x2200, 0x2000, 21))));
    const RunResult cli = runCli({"--bench", "ATmega8", "--device", "ATmega8", "--fuses", "E1,F9", "--force",
                                  "--vcd", cliVcd, "--quiet", "write:" + in});
    ASSERT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    // SPIEN's box cannot be ticked: F9 is the high byte the window sends with BOOTSZ1/0 ticked.
    const RunResult window = runProgram("varnex-bench-run", {"--device", "ATmega8", "--fuses", "E1,F9,FF,FF",
                                                             "--vcd", windowVcd, "open:" + in, "write"});
    ASSERT_EQ(window.exitCode, 0) << window.err.toStdString();
    const QByteArray a = readFile(cliVcd);
    const QByteArray b = readFile(windowVcd);
    ASSERT_GT(a.size(), 100000);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the two VCD files differ";
    const std::vector<Change> windowChanges = vcdChanges(b);
    EXPECT_EQ(vcdChanges(a), windowChanges);
    ASSERT_GT(instructions(windowChanges).size(), 17000u); // a full write went over the wire

    // Without --force the signature read comes in front; the write's instructions follow as
    // the window sends them, each starting a constant time later (within the 8254's phase:
    // a missing or extra wait of even 1 ms would show). Programming Enable and Chip Erase
    // carry in bytes 3 and 4 whatever the instruction before left there, which the chips
    // ignore; after the signature read that is something else.
    const RunResult checked = runCli(
        {"--bench", "ATmega8", "--device", "ATmega8", "--fuses", "E1,F9", "--vcd", cliSigVcd, "write:" + in});
    ASSERT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    const std::vector<Instruction> window4 = instructions(windowChanges);
    const std::vector<Instruction> cli4 = instructions(vcdChanges(readFile(cliSigVcd)));
    // Enable, three signature bytes, fuse low and high, four calibration bytes, lock bits.
    const std::vector<std::array<uint8_t, 2>> signatureRead = {
        {0xAC, 0x53}, {0x30, 0x00}, {0x30, 0x00}, {0x30, 0x00}, {0x50, 0x00}, {0x58, 0x08},
        {0x38, 0x00}, {0x38, 0x00}, {0x38, 0x00}, {0x38, 0x00}, {0x58, 0x00}};
    ASSERT_EQ(cli4.size(), window4.size() + signatureRead.size());
    for (std::size_t i = 0; i < signatureRead.size(); ++i) {
        EXPECT_EQ(cli4[i].bytes[0], signatureRead[i][0]) << i;
        EXPECT_EQ(cli4[i].bytes[1], signatureRead[i][1]) << i;
    }
    const std::size_t extra = signatureRead.size();
    const int64_t shift = int64_t(cli4[extra].ns) - int64_t(window4[0].ns);
    EXPECT_GT(shift, 100'000'000); // the read's own enable and release take 150 ms
    for (std::size_t i = 0; i < window4.size(); ++i) {
        const Instruction& w = window4[i];
        const Instruction& c = cli4[i + extra];
        const bool leftovers = w.bytes[0] == 0xAC && (w.bytes[1] == 0x53 || w.bytes[1] == 0x80);
        const std::size_t compared = leftovers ? 2 : 4;
        for (std::size_t k = 0; k < compared; ++k)
            ASSERT_EQ(c.bytes[k], w.bytes[k]) << "instruction " << i << " byte " << k;
        ASSERT_LT(std::abs(int64_t(c.ns) - int64_t(w.ns) - shift), 50'000) << "instruction " << i;
    }
}

} // namespace

namespace
{

using namespace clitest;

// On a terminal: one progress line on stderr, redrawn in place, per phase, at most ten
// times a second plus once per new phase, and wiped at the end. `script` gives the program
// a terminal.
TEST(CliProgress, OneLinePerPhaseOnATerminalOnly)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    const QString log = dir.filePath(QStringLiteral("tty.log"));
    ASSERT_TRUE(writeFile(in, hexImage(sampleImage(0x2200, 0x2000, 6))));
    const QString command =
        QStringLiteral("%1 --bench ATmega8 --device ATmega8 write:%2").arg(programPath("varnex-cli"), in);
    QProcess p;
    QElapsedTimer wall;
    wall.start();
    p.start(QStringLiteral("script"), {"-qefc", command, log});
    ASSERT_TRUE(p.waitForFinished(60000));
    const qint64 ms = wall.elapsed();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString tty = QString::fromUtf8(readFile(log));
    int draws = 0;
    QStringList phases;
    for (const QString& part : tty.split(u'\r')) {
        if (!part.endsWith(QLatin1String("\x1b[K")) || part.size() <= 3)
            continue;
        ++draws;
        const QString phase = part.left(10).trimmed();
        if (phases.isEmpty() || phases.last() != phase)
            phases << phase;
    }
    EXPECT_EQ(phases, (QStringList{"erase", "program", "EEPROM", "verify", "lock bits"}))
        << tty.toStdString();
    EXPECT_GE(draws, 5);
    // Ten timed redraws a second of the run at most, and one per phase.
    EXPECT_LE(draws, 10 * (ms / 1000 + 1) + 5) << ms << " ms: " << tty.toStdString();
    EXPECT_TRUE(tty.contains(QStringLiteral("\r\x1b[KProgramming/Verify OK"))) << tty.toStdString();

    // --quiet: none.
    QProcess q;
    q.start(QStringLiteral("script"), {"-qefc", command + QStringLiteral(" --quiet"), log});
    ASSERT_TRUE(q.waitForFinished(60000));
    EXPECT_FALSE(QString::fromUtf8(readFile(log)).contains(QStringLiteral("\x1b[K")));
}

} // namespace
