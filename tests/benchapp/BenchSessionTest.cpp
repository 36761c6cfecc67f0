// A whole varnex-bench session, as a user runs it: the bench keeps the program's settings in
// its own folder, and a board never set up before holds the device the main window starts on.
#include "app/Application.h"
#include "bench/BenchRig.h"
#include "bench/app/BenchProgram.h"
#include "bench/app/UnitFormTargetBoard.h"
#include "buffer/Settings.h"
#include "core/Globals.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace varnex::bench
{
namespace
{

// What a file holds, or that it is not there.
struct FileState {
    bool exists = false;
    QByteArray bytes;
    bool operator==(const FileState& o) const { return exists == o.exists && bytes == o.bytes; }
};

FileState stateOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return {true, f.readAll()};
}

void writeSettings(const QString& dir, int device)
{
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(buffer::kSettingsFileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(device) + "\r\n0\r\n888\r\n\r\n255\r\n255\r\n255\r\n255\r\n");
}

class BenchSessionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        core::ResetSharedState();
        // The folders follow the application's name: the program's, as its start-up sets it.
        m_oldName = QCoreApplication::applicationName();
        app::SetApplicationTitle();
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        QCoreApplication::setApplicationName(m_oldName);
        core::ResetSharedState();
    }

    // The session of the program as shipped (its own default folders), driven by `during`
    // once the windows are up; then the user closes the main window.
    int runSession(const std::function<void(app::AppWindows&, TfrmTargetBoard&, BenchRig&)>& during)
    {
        BenchProgramOptions options;
        options.setupPath = DefaultBoardSetupPath();
        options.settingsDir = BenchSettingsDirectory();
        options.started = [&](app::AppWindows& w, TfrmTargetBoard& board, BenchRig& rig) {
            during(w, board, rig);
            QTimer::singleShot(0, w.frmMain.get(), [main = w.frmMain.get()] { main->close(); });
        };
        return RunBenchProgram(options);
    }

    QTemporaryDir home;

  private:
    QString m_oldName;
    QByteArray m_oldConfig;
};

TEST_F(BenchSessionTest, ASessionLeavesTheProgramsSettingsUntouched)
{
    const buffer::SettingsPlaces real = buffer::DefaultSettingsPlaces();
    // The program's file in the configuration folder says ATmega8; the one beside the program
    // (this test's folder) is left as it is, there or not.
    writeSettings(real.userConfigDir, 9);
    const QString beside = QDir(real.executableDir).filePath(buffer::kSettingsFileName);
    const QString inConfig = QDir(real.userConfigDir).filePath(buffer::kSettingsFileName);
    const FileState besideBefore = stateOf(beside);
    const FileState configBefore = stateOf(inConfig);

    int startDevice = -1;
    runSession([&](app::AppWindows& w, TfrmTargetBoard&, BenchRig&) {
        startDevice = w.frmMain->cboType->currentIndex();
        w.frmMain->cboType->setCurrentIndex(10); // ATtiny26
    });

    EXPECT_EQ(startDevice, 0) << "the bench read the program's settings file";
    EXPECT_TRUE(stateOf(beside) == besideBefore) << beside.toStdString();
    EXPECT_TRUE(stateOf(inConfig) == configBefore) << inConfig.toStdString();
    const FileState own = stateOf(QDir(BenchSettingsDirectory()).filePath(buffer::kSettingsFileName));
    ASSERT_TRUE(own.exists) << "the session's settings were not written in the bench's folder";
    EXPECT_TRUE(own.bytes.startsWith("10\r\n"));
    EXPECT_NE(QDir(BenchSettingsDirectory()).absolutePath(), QDir(real.userConfigDir).absolutePath());
    EXPECT_NE(QDir(BenchSettingsDirectory()).absolutePath(), QDir(real.executableDir).absolutePath());
}

TEST_F(BenchSessionTest, AFreshBoardHoldsTheDeviceTheMainWindowStartsWith)
{
    writeSettings(BenchSettingsDirectory(), 9); // the last bench session ended on ATmega8
    ASSERT_FALSE(QFileInfo::exists(DefaultBoardSetupPath()));
    std::optional<ChipModel> inSocket;
    int shown = -1;
    runSession([&](app::AppWindows&, TfrmTargetBoard& board, BenchRig& rig) {
        if (rig.board().chipInSocket())
            inSocket = rig.board().chip().model();
        shown = board.cboChip->currentIndex();
    });
    ASSERT_TRUE(inSocket.has_value());
    EXPECT_EQ(*inSocket, ChipModel::ATmega8);
    EXPECT_EQ(shown, static_cast<int>(ChipModel::ATmega8));
}

TEST_F(BenchSessionTest, ABoardSetUpBeforeKeepsItsOwnChip)
{
    writeSettings(BenchSettingsDirectory(), 9);
    BoardSetup setup;
    setup.chip = ChipModel::AT90S2313;
    ASSERT_TRUE(SaveBoardSetup(DefaultBoardSetupPath(), setup));
    std::optional<ChipModel> inSocket;
    runSession(
        [&](app::AppWindows&, TfrmTargetBoard&, BenchRig& rig) { inSocket = rig.board().chip().model(); });
    ASSERT_TRUE(inSocket.has_value());
    EXPECT_EQ(*inSocket, ChipModel::AT90S2313);
}

} // namespace
} // namespace varnex::bench
