// The bench runner end to end: the real program, offscreen, against virtual chips, driven as a
// script would drive it.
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

namespace
{

QString runnerPath()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).dir().filePath(
        QStringLiteral("varnex-bench-run"));
}

struct RunResult {
    int exitCode = -1;
    QList<QJsonObject> lines;
    QString err;
};

RunResult runBench(const QStringList& args)
{
    QProcess p;
    p.start(runnerPath(), args);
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

// A hex file as the program writes it: every 16-cell line of the device range, CRLF.
QByteArray hexImage(const std::vector<uint8_t>& cells)
{
    QByteArray out;
    for (std::size_t a = 0; a < cells.size(); a += 16) {
        uint8_t sum = static_cast<uint8_t>(16 + (a >> 8) + (a & 0xFF));
        QByteArray line = QStringLiteral(":10%1").arg(a, 4, 16, QLatin1Char('0')).toUpper().toLatin1() + "00";
        for (std::size_t i = a; i < a + 16; ++i) {
            line += QByteArray::number(cells[i] | 0x100, 16).mid(1).toUpper();
            sum += cells[i];
        }
        line += QByteArray::number(static_cast<uint8_t>(-sum) | 0x100, 16).mid(1).toUpper();
        out += line + "\r\n";
    }
    return out + ":00000001FF\r\n";
}

// Program data in the first part of program memory, a blank middle, EEPROM data.
std::vector<uint8_t> sampleImage(std::size_t size, std::size_t eepromBase, uint32_t seed)
{
    std::vector<uint8_t> cells(size, 0xFF);
    QRandomGenerator rng(seed);
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 1500); ++i)
        cells[i] = static_cast<uint8_t>(rng.bounded(256));
    for (std::size_t i = eepromBase; i < size; ++i)
        cells[i] = static_cast<uint8_t>(rng.bounded(256));
    return cells;
}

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
    const RunResult r = runBench({QStringLiteral("--device"), QString::fromLatin1(c.device), QStringLiteral("--chip-dump"), dump,
                            QStringLiteral("open:") + in, QStringLiteral("write"), QStringLiteral("verify"),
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
    EXPECT_EQ(r.lines[5][QStringLiteral("checksum")].toString(), r.lines[1][QStringLiteral("checksum")].toString());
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
                         ::testing::Values(Case{"ATmega8", 0x2200, 0x2000, "Programming/Verify OK\rLock & Fuse Bits Programmed"},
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
    EXPECT_EQ(r.lines[1][QStringLiteral("boxes")].toArray().at(0).toObject()[QStringLiteral("caption")].toString(),
              QStringLiteral("  Signature"));
}

TEST(BenchRun, NoCableAndNoChipAreReported)
{
    // No cable: start-up says so in a plain box; a write then fails with an error box.
    const RunResult r = runBench({QStringLiteral("--cable"), QStringLiteral("none"), QStringLiteral("write")});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.lines.size(), 2);
    const QJsonObject box = r.lines[0][QStringLiteral("boxes")].toArray().at(0).toObject();
    EXPECT_EQ(box[QStringLiteral("kind")].toString(), QStringLiteral("plain"));
    EXPECT_EQ(box[QStringLiteral("text")].toString(),
              QStringLiteral("Programmer Hardware not found . . .\rPrinter Port set to default LPT-1"));
    const QJsonObject fail = r.lines[1][QStringLiteral("boxes")].toArray().at(0).toObject();
    EXPECT_EQ(fail[QStringLiteral("kind")].toString(), QStringLiteral("error"));
    EXPECT_EQ(fail[QStringLiteral("text")].toString(), QStringLiteral("No response from uC . . ."));

    const RunResult empty = runBench({QStringLiteral("--device"), QStringLiteral("9"), QStringLiteral("--chip"),
                                QStringLiteral("none"), QStringLiteral("read")});
    EXPECT_EQ(empty.exitCode, 0); // a failed read is told with an information box
    EXPECT_EQ(boxText(empty.lines[1]), QStringLiteral("No response from uC . . ."));
}

TEST(BenchRun, LockBitsAndFusesAreSetAsAUserWould)
{
    QTemporaryDir dir;
    const RunResult r = runBench({QStringLiteral("--device"), QStringLiteral("ATmega8"), QStringLiteral("--lock-bits"),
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
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("frobnicate")},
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

} // namespace
