// The run in-process against a bench whose chip is preset as the bench program cannot preset
// it (fuse and lock bytes), so that what the command line programs back can be read off the chip.
#include "cli/CliRun.h"
#include "CliSupport.h"
#include "bench/BenchBus.h"
#include "bench/TargetBoard.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

using namespace varnex;
using namespace clitest;

class CliRunFuses : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeFile(file, hexImage(sampleImage(0x2200, 0x2000, 2))));
        bus.plug(board);
        // A chip someone set up: internal 8 MHz clock, EESAVE and a 2048-word boot section,
        // and locked (Lock Bit-1, -2 and BLB01 programmed).
        board.chip().setFuseLow(0xE4);
        board.chip().setFuseHigh(0xD1);
        board.chip().setLockBits(0xF8);
    }

    int run(cli::Options o)
    {
        o.device = 9;
        o.quiet = true;
        o.commands = {cli::Command{cli::Verb::Write, file, "write:" + file}};
        QTextStream out(&outText);
        QTextStream err(&errText);
        return cli::RunCommands(o, &bus, out, err, false);
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("in.hex"));
    bench::BenchBus bus;
    bench::TargetBoard board{bench::ChipModel::ATmega8};
    QString outText;
    QString errText;
};

TEST_F(CliRunFuses, WithoutFusesTheChipsOwnGoBackAndNoLockBitIsCarriedOver)
{
    ASSERT_EQ(run({}), cli::kExitOk) << errText.toStdString();
    EXPECT_EQ(board.chip().fuseLow(), 0xE4);
    EXPECT_EQ(board.chip().fuseHigh(), 0xD1);
    // The erase cleared the lock bits and nothing programmed them again.
    EXPECT_EQ(board.chip().lockBits() | 0xC0, 0xFF);
}

TEST_F(CliRunFuses, FusesAndLockBitsFromTheOptions)
{
    cli::Options o;
    o.fuses = cli::FuseBytes{0xE1, 0xD9};
    o.lockBits = 0x06; // Lock Bit-2, BLB01
    ASSERT_EQ(run(o), cli::kExitOk) << errText.toStdString();
    EXPECT_EQ(board.chip().fuseLow(), 0xE1);
    EXPECT_EQ(board.chip().fuseHigh(), 0xD9);
    EXPECT_EQ(board.chip().lockBits() | 0xC0, 0xF9);
}

TEST_F(CliRunFuses, AStopAskedBeforeStartUpTouchesNothing)
{
    cli::RequestStop();
    const int status = run({});
    cli::ClearStopForTests();
    EXPECT_EQ(status, cli::kExitInterrupted);
    EXPECT_EQ(board.chip().fuseHigh(), 0xD1);
    EXPECT_EQ(bus.clock().nowNs(), 0u);
}

} // namespace
