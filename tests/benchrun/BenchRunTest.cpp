// The bench runner end to end: the real program, offscreen, against virtual chips, driven as a
// script would drive it.
#include "support/FileImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString runnerPath()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
        .dir()
        .filePath(QStringLiteral("varnex-bench-run"));
}

struct RunResult {
    int exitCode = -1;
    QList<QJsonObject> lines;
    QString err;
};

RunResult collect(QProcess& p)
{
    EXPECT_TRUE(p.waitForFinished(120000)) << "runner did not finish";
    RunResult r;
    r.exitCode = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError e{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << line.toStdString();
        r.lines << doc.object();
    }
    return r;
}

RunResult runBench(const QStringList& args, const QString& workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(runnerPath(), args);
    return collect(p);
}

using varnex::testing::hexImage;
using varnex::testing::readFile;
using varnex::testing::sampleImage;
using varnex::testing::writeFile;

QString boxText(const QJsonObject& line, int k = 0)
{
    return line[QStringLiteral("boxes")].toArray().at(k).toObject()[QStringLiteral("text")].toString();
}

struct Case {
    const char* device;
    std::size_t size;
    std::size_t eepromBase; // == size when there is no EEPROM
    const char* writeMessage;
};

class BenchRunRoundTrip : public ::testing::TestWithParam<Case>
{
};

TEST_P(BenchRunRoundTrip, OpenWriteVerifyReadSaveGivesTheSameFile)
{
    const Case c = GetParam();
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    const QString out = dir.filePath(QStringLiteral("out.hex"));
    const QString dump = dir.filePath(QStringLiteral("chip.hex"));
    const QByteArray image = hexImage(sampleImage(c.size, c.eepromBase, 7));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
    }
    const RunResult r =
        runBench({QStringLiteral("--device"), QString::fromLatin1(c.device), QStringLiteral("--chip-dump"),
                  dump, QStringLiteral("open:") + in, QStringLiteral("write"), QStringLiteral("verify"),
                  QStringLiteral("clear"), QStringLiteral("read"), QStringLiteral("save:") + out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 7);
    EXPECT_EQ(r.lines[0][QStringLiteral("command")].toString(), QStringLiteral("startup"));
    EXPECT_EQ(r.lines[1][QStringLiteral("status_bar")].toString(), QStringLiteral(" Hex File :  IN.HEX"));
    EXPECT_EQ(boxText(r.lines[2]), QString::fromLatin1(c.writeMessage));
    EXPECT_GT(r.lines[2][QStringLiteral("port_accesses")].toInteger(), 100000);
    EXPECT_EQ(boxText(r.lines[3]), QStringLiteral("Verify OK"));
    EXPECT_EQ(boxText(r.lines[4], 0), QStringLiteral("Clear Data Buffer")); // answered Yes
    EXPECT_EQ(boxText(r.lines[4], 1), QStringLiteral("Data Buffer Cleared"));
    EXPECT_EQ(boxText(r.lines[5]), QStringLiteral("Data Reading Complete"));
    EXPECT_EQ(r.lines[5][QStringLiteral("checksum")].toString(),
              r.lines[1][QStringLiteral("checksum")].toString());
    EXPECT_TRUE(r.lines[6][QStringLiteral("boxes")].toArray().isEmpty());

    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), image);
    // The chip holds the same image, written by the bench's own writer.
    QFile chip(dump);
    ASSERT_TRUE(chip.open(QIODevice::ReadOnly));
    EXPECT_EQ(chip.readAll(), image);
}

INSTANTIATE_TEST_SUITE_P(Devices, BenchRunRoundTrip,
                         ::testing::Values(Case{"ATmega8", 0x2200, 0x2000,
                                                "Programming/Verify OK\rLock & Fuse Bits Programmed"},
                                           Case{"AT89S52", 0x2000, 0x2000, "Programming/Verify OK"}),
                         [](const auto& info) { return std::string(info.param.device); });

TEST(BenchRun, StartupLineShowsTheFreshWindow)
{
    const RunResult r = runBench({QStringLiteral("signature")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 2);
    const QJsonObject& s = r.lines[0];
    EXPECT_EQ(s[QStringLiteral("checksum")].toString(), QStringLiteral("  0FF000"));
    EXPECT_EQ(s[QStringLiteral("status_bar")].toString(), QStringLiteral("  Varnex - 3v0"));
    EXPECT_EQ(s[QStringLiteral("sig")].toString(), QStringLiteral(" 00 00 00"));
    EXPECT_EQ(s[QStringLiteral("calib")].toString(), QStringLiteral("00 00 00 00"));
    EXPECT_EQ(s[QStringLiteral("fuses")].toArray(), (QJsonArray{255, 255, 255, 255}));
    // The AT89S51 in the socket answers its signature.
    EXPECT_EQ(r.lines[1][QStringLiteral("sig")].toString(), QStringLiteral(" 1E 51 06"));
    EXPECT_EQ(
        r.lines[1][QStringLiteral("boxes")].toArray().at(0).toObject()[QStringLiteral("caption")].toString(),
        QStringLiteral("  Signature"));
}

TEST(BenchRun, NoCableAndNoChipAreReported)
{
    // No cable: start-up says so in a plain box; a write then fails with an error box.
    const RunResult r =
        runBench({QStringLiteral("--cable"), QStringLiteral("none"), QStringLiteral("write")});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.lines.size(), 2);
    const QJsonObject box = r.lines[0][QStringLiteral("boxes")].toArray().at(0).toObject();
    EXPECT_EQ(box[QStringLiteral("kind")].toString(), QStringLiteral("plain"));
    EXPECT_EQ(box[QStringLiteral("text")].toString(),
              QStringLiteral("Programmer Hardware not found . . .\rPrinter Port set to default LPT-1"));
    const QJsonObject fail = r.lines[1][QStringLiteral("boxes")].toArray().at(0).toObject();
    EXPECT_EQ(fail[QStringLiteral("kind")].toString(), QStringLiteral("error"));
    EXPECT_EQ(fail[QStringLiteral("text")].toString(), QStringLiteral("No response from uC . . ."));

    const RunResult empty =
        runBench({QStringLiteral("--device"), QStringLiteral("9"), QStringLiteral("--chip"),
                  QStringLiteral("none"), QStringLiteral("read")});
    EXPECT_EQ(empty.exitCode, 0); // a failed read is told with an information box
    EXPECT_EQ(boxText(empty.lines[1]), QStringLiteral("No response from uC . . ."));
}

TEST(BenchRun, LockBitsAndFusesAreSetAsAUserWould)
{
    QTemporaryDir dir;
    const RunResult r =
        runBench({QStringLiteral("--device"), QStringLiteral("ATmega8"), QStringLiteral("--lock-bits"),
                  QStringLiteral("7"), QStringLiteral("--fuses"), QStringLiteral("E4,D9,FF,EF"),
                  QStringLiteral("fill:0:F:12"), QStringLiteral("lockbits"), QStringLiteral("signature")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Lock Bit-3 is greyed on an ATmega8: only the first two boxes take the tick.
    EXPECT_EQ(r.lines[0][QStringLiteral("lock_bits")].toInt(), 3);
    EXPECT_EQ(boxText(r.lines[2]), QStringLiteral("Lock & Fuse Bits are Programmed"));
    // Read back from the chip: fuse bytes and the lock byte with LB1, LB2 and BLB01 programmed.
    const QJsonArray fuses = r.lines[3][QStringLiteral("fuses")].toArray();
    EXPECT_EQ(fuses[0].toInt(), 0xE4);
    EXPECT_EQ(fuses[1].toInt(), 0xD9);
    EXPECT_EQ(fuses[3].toInt(), 0xEC);
    EXPECT_EQ(r.lines[3][QStringLiteral("lock_bits")].toInt(), 3);
}

TEST(BenchRun, BadUsageExitsWithTwo)
{
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("frobnicate")},
          QStringList{QStringLiteral("--device"), QStringLiteral("Z80"), QStringLiteral("read")},
          QStringList{QStringLiteral("fill:0:G:1")}, QStringList{QStringLiteral("open")},
          QStringList{QStringLiteral("--fault"), QStringLiteral("gremlins"), QStringLiteral("read")}}) {
        const RunResult r = runBench(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
        EXPECT_TRUE(r.err.contains(QLatin1String("usage:")));
    }
}

TEST(BenchRun, VcdRecordsTheCable)
{
    QTemporaryDir dir;
    const QString vcd = dir.filePath(QStringLiteral("run.vcd"));
    const RunResult r = runBench({QStringLiteral("--vcd"), vcd, QStringLiteral("signature")});
    ASSERT_EQ(r.exitCode, 0);
    QFile f(vcd);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("$timescale 1 ns"));
    for (const char* wire : {"SCK", "MOSI", "MISO", "RESET", "RELEASE", "D0", "PE"})
        EXPECT_TRUE(text.contains(QByteArray(" ") + wire + " $end")) << wire;
}

// The fill dialog's fields take 4, 4 and 2 digits and drop the rest; the runner must type the
// value, not the spelling, or "000FF" fills up to F.
TEST(BenchRun, FillTakesTheValueWhateverItsSpelling)
{
    const struct {
        const char* spelled;
        const char* plain;
    } kCases[] = {{"fill:0:000FF:0", "fill:0:FF:0"},
                  {"fill:00010:0001F:0A5", "fill:10:1F:A5"},
                  {"fill:0:fff:00c", "fill:0:FFF:C"}};
    for (const auto& c : kCases) {
        const RunResult spelled = runBench({QString::fromLatin1(c.spelled)});
        const RunResult plain = runBench({QString::fromLatin1(c.plain)});
        ASSERT_EQ(spelled.exitCode, 0) << c.spelled;
        ASSERT_EQ(spelled.lines.size(), 2) << c.spelled;
        ASSERT_EQ(plain.lines.size(), 2) << c.plain;
        EXPECT_EQ(boxText(spelled.lines[1]), QStringLiteral("Data Buffer Filled")) << c.spelled;
        EXPECT_EQ(spelled.lines[1][QStringLiteral("checksum")].toString(),
                  plain.lines[1][QStringLiteral("checksum")].toString())
            << c.spelled;
    }
}

// Saving over a file asks "Over-write exiting file" with a warning icon; the runner answers Yes
// and the save goes on, so the run has not failed.
TEST(BenchRun, SavingOverAFileIsNoFailure)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.hex"));
    const RunResult r = runBench({QStringLiteral("fill:0:F:11"), QStringLiteral("save:") + out,
                                  QStringLiteral("fill:0:F:22"), QStringLiteral("save:") + out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 5);
    const QJsonObject question = r.lines[4][QStringLiteral("boxes")].toArray().at(0).toObject();
    EXPECT_EQ(question[QStringLiteral("text")].toString(), QStringLiteral("Over-write exiting file"));
    EXPECT_EQ(question[QStringLiteral("kind")].toString(), QStringLiteral("warning"));
    EXPECT_TRUE(readFile(out).startsWith(":10000000" + QByteArray(32, '2')));
}

// Under a file-size limit (ulimit -f) every file the runner writes fails as on a full disk:
// the program goes on (SIGXFSZ is ignored), reports each failure, ends with status 1, and the
// files of an earlier run stay whole.
RunResult runLimited(const QStringList& args, rlim_t bytes)
{
    QProcess p;
    p.setChildProcessModifier([bytes] {
        rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(runnerPath(), args);
    RunResult r = collect(p);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    return r;
}

TEST(BenchRun, AFileSizeLimitFailsTheSavesAndKeepsEarlierFiles)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.hex"));
    const QString dump = dir.filePath(QStringLiteral("dump.hex"));
    const QString settings = dir.filePath(QStringLiteral("settings"));
    QDir(dir.path()).mkdir(QStringLiteral("settings"));
    ASSERT_TRUE(writeFile(out, "earlier save\r\n"));
    ASSERT_TRUE(writeFile(dump, "earlier dump\r\n"));
    // ATmega8: a saved file and a chip dump are 544 lines, 24 KB each.
    const RunResult r = runLimited({QStringLiteral("--device"), QStringLiteral("ATmega8"),
                                    QStringLiteral("--settings-dir"), settings, QStringLiteral("--chip-dump"),
                                    dump, QStringLiteral("fill:0:1FFF:5A"), QStringLiteral("save:") + out},
                                   8192);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 3);
    const QJsonArray boxes = r.lines[2][QStringLiteral("boxes")].toArray();
    ASSERT_FALSE(boxes.isEmpty());
    const QJsonObject failure = boxes.last().toObject();
    EXPECT_EQ(failure[QStringLiteral("text")].toString(), QStringLiteral("File too large"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("--chip-dump %1: File too large").arg(dump)))
        << r.err.toStdString();
    EXPECT_EQ(readFile(out), "earlier save\r\n");
    EXPECT_EQ(readFile(dump), "earlier dump\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' '),
              QStringLiteral("dump.hex out.hex"));
}

TEST(BenchRun, AVcdThatCannotBeWrittenWholeKeepsTheEarlierOne)
{
    QTemporaryDir dir;
    const QString vcd = dir.filePath(QStringLiteral("run.vcd"));
    const QString settings = dir.filePath(QStringLiteral("settings"));
    QDir(dir.path()).mkdir(QStringLiteral("settings"));
    ASSERT_TRUE(writeFile(vcd, "earlier trace\n"));
    const RunResult r = runLimited({QStringLiteral("--settings-dir"), settings, QStringLiteral("--vcd"), vcd,
                                    QStringLiteral("signature")},
                                   2048);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot write %1").arg(vcd))) << r.err.toStdString();
    EXPECT_EQ(readFile(vcd), "earlier trace\n");
}

// A folder given with --settings-dir carries the program's state from one run to the next, as
// the settings file does between a user's sessions: the device (and so the chip in the socket),
// the lock-bit choice and the hex file, which start-up loads again from wherever it runs.
TEST(BenchRun, SettingsDirCarriesTheSessionToTheNextRun)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings"));
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    ASSERT_TRUE(
        writeFile(QDir(first).filePath(QStringLiteral("in.hex")), hexImage(sampleImage(0x2200, 0x2000, 3))));

    const RunResult one = runBench({QStringLiteral("--settings-dir"), settings, QStringLiteral("--device"),
                                    QStringLiteral("ATmega8"), QStringLiteral("--lock-bits"),
                                    QStringLiteral("1"), QStringLiteral("open:in.hex")},
                                   first);
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    ASSERT_EQ(one.lines.size(), 2);
    const QString loaded = one.lines[1][QStringLiteral("checksum")].toString();

    const RunResult two =
        runBench({QStringLiteral("--settings-dir"), settings, QStringLiteral("signature")}, second);
    ASSERT_EQ(two.exitCode, 0) << two.err.toStdString();
    ASSERT_EQ(two.lines.size(), 2);
    EXPECT_EQ(two.lines[0][QStringLiteral("status_bar")].toString(), QStringLiteral(" Hex File :  IN.HEX"));
    EXPECT_EQ(two.lines[0][QStringLiteral("checksum")].toString(), loaded);
    EXPECT_EQ(two.lines[0][QStringLiteral("lock_bits")].toInt(), 1);
    // The socket holds the device the program came up with.
    EXPECT_EQ(two.lines[1][QStringLiteral("sig")].toString(), QStringLiteral(" 1E 93 07"));

    // Not a folder: bad usage, before anything runs.
    const RunResult bad = runBench({QStringLiteral("--settings-dir"),
                                    QDir(first).filePath(QStringLiteral("in.hex")), QStringLiteral("read")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.lines.isEmpty());
}

// --chip-load reads files from other tools (line feeds, lower case, long and unordered
// records) and refuses, with exit status 2 and a reason, what it cannot take.
TEST(BenchRun, ChipLoadTakesForeignFilesAndRefusesBadOnes)
{
    QTemporaryDir dir;
    const std::vector<uint8_t> cells = sampleImage(0x1000, 0x1000, 11); // AT89S51: no EEPROM
    QByteArray foreign;
    for (std::size_t a = 0x1000; a > 0;) {
        const std::size_t n = std::min<std::size_t>(a, 200);
        a -= n;
        QByteArray rec = QByteArray::number(static_cast<int>(n) | 0x100, 16).mid(1) +
                         QByteArray::number(static_cast<int>(a) | 0x10000, 16).mid(1) + "00";
        uint8_t sum = static_cast<uint8_t>(n + (a >> 8) + (a & 0xFF));
        for (std::size_t i = a; i < a + n; ++i) {
            rec += QByteArray::number(cells[i] | 0x100, 16).mid(1);
            sum += cells[i];
        }
        foreign += ":" + rec + QByteArray::number(static_cast<uint8_t>(-sum) | 0x100, 16).mid(1) + "\n";
    }
    const QString good = dir.filePath(QStringLiteral("foreign.hex"));
    const QString dump = dir.filePath(QStringLiteral("dump.hex"));
    ASSERT_TRUE(writeFile(good, foreign + ":00000001ff\n"));
    const RunResult ok = runBench(
        {QStringLiteral("--chip-load"), good, QStringLiteral("--chip-dump"), dump, QStringLiteral("read")});
    ASSERT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(readFile(dump), hexImage(cells));

    const struct {
        const char* content;
        const char* reason;
    } kBad[] = {
        {"10000000\n", "line 1: not an Intel HEX record"},
        {":00000001FF extra\n", nullptr}, // an end record ends the file: accepted
        {"\n:0400000001020304GG\n", "line 2: not a hexadecimal digit"},
        {":0400000001020304\n", "line 1: short record"},
        {":0400000001020304FF\n", "line 1: checksum error"},
        {":01100000AA45\n", "line 1: address 1000 is not in the chip"},
    };
    for (const auto& c : kBad) {
        const QString path = dir.filePath(QStringLiteral("bad.hex"));
        ASSERT_TRUE(writeFile(path, c.content));
        const RunResult r = runBench({QStringLiteral("--chip-load"), path, QStringLiteral("read")});
        if (c.reason == nullptr) {
            EXPECT_EQ(r.exitCode, 0) << c.content << r.err.toStdString();
            continue;
        }
        EXPECT_EQ(r.exitCode, 2) << c.content;
        EXPECT_TRUE(r.lines.isEmpty()) << c.content;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.reason))) << c.content << " gave: " << r.err.toStdString();
    }
}

// A pipe (a shell's process substitution) says it is at its end before its writer has written;
// the image must still arrive. A device without end must be refused, not read forever.
TEST(BenchRun, ChipLoadReadsPipesAndRefusesEndlessFiles)
{
    std::signal(SIGPIPE, SIG_IGN); // a runner that closes the pipe early must fail the test, not end it
    QTemporaryDir dir;
    const std::vector<uint8_t> cells = sampleImage(0x1000, 0x1000, 5);
    const QByteArray image = hexImage(cells);
    const QString fifo = dir.filePath(QStringLiteral("image.fifo"));
    const QString dump = dir.filePath(QStringLiteral("dump.hex"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QProcess p;
    p.start(runnerPath(), {QStringLiteral("--chip-load"), fifo, QStringLiteral("--chip-dump"), dump,
                           QStringLiteral("read")});
    int fd = -1;
    for (int tries = 0; tries < 1000 && fd < 0; ++tries) { // until the runner opens its end
        fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            ::usleep(10000);
    }
    ASSERT_GE(fd, 0) << "the runner never opened the pipe";
    qint64 written = 0;
    while (written < image.size()) {
        const ssize_t n =
            ::write(fd, image.constData() + written, static_cast<size_t>(image.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    const RunResult r = collect(p);
    EXPECT_EQ(written, image.size());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(dump), image);

    const RunResult endless =
        runBench({QStringLiteral("--chip-load"), QStringLiteral("/dev/zero"), QStringLiteral("read")});
    EXPECT_EQ(endless.exitCode, 2);
    EXPECT_TRUE(endless.lines.isEmpty());
    EXPECT_TRUE(endless.err.contains(QLatin1String("--chip-load /dev/zero")));
}

// An empty socket has no memories: presetting or saving them is refused rather than done on a
// chip that is not there.
TEST(BenchRun, ChipFilesNeedAChipInTheSocket)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("image.hex"));
    const QString dump = dir.filePath(QStringLiteral("dump.hex"));
    ASSERT_TRUE(writeFile(image, hexImage(sampleImage(0x1000, 0x1000, 1))));
    const QStringList kEmptySockets[] = {{QStringLiteral("--chip"), QStringLiteral("none")},
                                         {QStringLiteral("--fault"), QStringLiteral("empty")}};
    for (const QStringList& socket : kEmptySockets) {
        for (const QStringList& file : {QStringList{QStringLiteral("--chip-dump"), dump},
                                        QStringList{QStringLiteral("--chip-load"), image}}) {
            const RunResult r = runBench(socket + file + QStringList{QStringLiteral("read")});
            EXPECT_EQ(r.exitCode, 2) << (socket + file).join(u' ').toStdString();
            EXPECT_TRUE(r.lines.isEmpty());
            EXPECT_TRUE(r.err.contains(QLatin1String("no chip in the socket")));
            EXPECT_FALSE(QFile::exists(dump));
        }
    }
}

struct Vcd {
    QMap<char, char> initial; // wire id -> '0'/'1' from $dumpvars
    uint64_t lastNs = 0;
    QByteArray mosi, miso; // bytes shifted on SCK rising edges, 8 edges a byte
};

Vcd decodeVcd(const QByteArray& text)
{
    Vcd v;
    QMap<char, char> level;
    bool inDump = false, started = false;
    QList<int> mosiBits, misoBits;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "$dumpvars") {
            inDump = started = true;
            continue;
        }
        if (!started || line.isEmpty())
            continue;
        if (line == "$end") {
            inDump = false;
            continue;
        }
        if (line.startsWith('#')) {
            v.lastNs = line.mid(1).toULongLong();
            continue;
        }
        const char value = line[0], wire = line[1];
        if (inDump)
            v.initial[wire] = value;
        if (!inDump && wire == 's' && level.value('s') == '0' && value == '1') {
            mosiBits << (level.value('o') == '1');
            misoBits << (level.value('i') == '1');
        }
        level[wire] = value;
    }
    for (int i = 0; i + 8 <= mosiBits.size(); i += 8) {
        int m = 0, s = 0;
        for (int k = 0; k < 8; ++k) {
            m = m * 2 + mosiBits[i + k];
            s = s * 2 + misoBits[i + k];
        }
        v.mosi += char(m);
        v.miso += char(s);
    }
    return v;
}

// The VCD covers the whole run (a full ATmega8 read is 11.5 virtual s), starts from the cable's
// power-up levels, and shows the instructions the chip took and what it answered.
TEST(BenchRun, VcdHoldsTheWholeRunAsTheChipSawIt)
{
    QTemporaryDir dir;
    const QString vcd = dir.filePath(QStringLiteral("run.vcd"));
    const RunResult r =
        runBench({QStringLiteral("--device"), QStringLiteral("ATmega8"), QStringLiteral("--vcd"), vcd,
                  QStringLiteral("signature"), QStringLiteral("read")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 3);
    const Vcd v = decodeVcd(readFile(vcd));

    uint64_t beforeReadUs = 0;
    for (int i = 0; i < 2; ++i)
        beforeReadUs += r.lines[i][QStringLiteral("virtual_us")].toInteger();
    const uint64_t readUs = r.lines[2][QStringLiteral("virtual_us")].toInteger();
    EXPECT_GT(v.lastNs, (beforeReadUs + readUs * 9 / 10) * 1000) << "the trace ends early";

    // Data register 0 at power-up: every line low, the release line (active low) driving.
    for (char wire : {'s', 'o', 'r', 'l', 'd'})
        EXPECT_EQ(v.initial.value(wire), '0') << wire;

    // Read Signature Byte is 30 00 0b 00; the byte comes back during the fourth byte.
    const QByteArray kSig[3] = {QByteArray("\x30\x00\x00\x00", 4), QByteArray("\x30\x00\x01\x00", 4),
                                QByteArray("\x30\x00\x02\x00", 4)};
    const char kAnswers[3] = {'\x1E', '\x93', '\x07'};
    for (int b = 0; b < 3; ++b) {
        const int at = v.mosi.indexOf(kSig[b]);
        ASSERT_GE(at, 0) << "signature byte " << b << " never asked";
        EXPECT_EQ(v.miso[at + 3], kAnswers[b]) << "signature byte " << b;
    }
}

} // namespace
