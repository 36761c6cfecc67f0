// A program killed while it saves must leave the user's files as they were before that save
// or as that save meant them, whole: never a short or mixed file. A child process saves the
// hex file and the settings file over and over, alternating between two known versions; it
// is killed with SIGKILL at random moments, and each time both files on disk must equal one
// of the two versions byte for byte, and the next start must read them without a complaint.

#include "SaveLoop.h"

#include "buffer/Settings.h"
#include "core/Errors.h"
#include "core/Globals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <thread>

using namespace varnex;
using namespace varnex::core;
using hardening::ApplyVersion;
using hardening::SaveBoth;

namespace
{

constexpr int kKills = 60;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

std::string selfPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    return std::string(buf, static_cast<std::size_t>(n));
}

// 0 or 1 when `bytes` is exactly that version, -1 otherwise.
int whichVersion(const QByteArray& bytes, const std::array<QByteArray, 2>& versions)
{
    for (int v = 0; v < 2; ++v)
        if (bytes == versions[v])
            return v;
    return -1;
}

// A child running the save loop in `folder`; its ready byte comes through a pipe.
class SaveChild
{
  public:
    SaveChild(const std::string& exe, const QString& folder)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const QByteArray dir = folder.toLocal8Bit();
        m_pid = fork();
        if (m_pid == 0) {
            // A child must not outlive a test run that died.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl(exe.c_str(), exe.c_str(), hardening::kSaveLoopArgument, dir.constData(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        m_readFd = fds[0];
    }
    ~SaveChild()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_readFd >= 0)
            close(m_readFd);
    }

    bool started() const { return m_pid > 0 && m_readFd >= 0; }
    // Blocks until the first pair of saves is on disk; false when the child ended first.
    bool waitReady()
    {
        char byte = 0;
        return read(m_readFd, &byte, 1) == 1 && byte == 'R';
    }
    // SIGKILL and reap; true when it was the kill that ended the child.
    bool killNow()
    {
        kill(m_pid, SIGKILL);
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, 0);
        m_pid = -1;
        return done > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

  private:
    pid_t m_pid = -1;
    int m_readFd = -1;
};

class InterruptedSaveTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetSharedState();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { buffer::SetSettingsDirectory(QString()); }

    QString hexPath() const { return m_dir.filePath(QStringLiteral("program.hex")); }
    QString settingsPath() const { return m_dir.filePath(buffer::kSettingsFileName); }

    QTemporaryDir m_dir;
};

TEST_F(InterruptedSaveTest, KilledSaveLeavesOldOrNewFileWhole)
{
    const std::string exe = selfPath();
    ASSERT_FALSE(exe.empty());

    // Both versions as the program writes them, and how long one pair of saves takes here
    // (the kill moments are spread over a few pairs).
    std::array<QByteArray, 2> hexVersions, settingsVersions;
    const auto t0 = std::chrono::steady_clock::now();
    for (int v : {1, 0}) {
        ApplyVersion(v, m_dir.path());
        SaveBoth();
        hexVersions[v] = readAll(hexPath());
        settingsVersions[v] = readAll(settingsPath());
    }
    const auto pairUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() /
        2;
    ASSERT_NE(hexVersions[0], hexVersions[1]);
    ASSERT_NE(settingsVersions[0], settingsVersions[1]);
    ASSERT_NE(hexVersions[0].size(), hexVersions[1].size());

    std::random_device seedSource;
    const unsigned seed = seedSource();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", one pair of saves " + std::to_string(pairUs) + " us");
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delayUs(0, std::max<long>(3 * pairUs, 2000));

    std::array<int, 2> hexSeen{}, settingsSeen{};
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        {
            SaveChild child(exe, m_dir.path());
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.waitReady()) << "the save loop ended before its first pair of saves";
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
            ASSERT_TRUE(child.killNow()) << "the save loop ended by itself instead of being killed";
        }

        const int hex = whichVersion(readAll(hexPath()), hexVersions);
        const int settings = whichVersion(readAll(settingsPath()), settingsVersions);
        ASSERT_NE(hex, -1) << "hex file is neither version, " << readAll(hexPath()).size() << " bytes";
        ASSERT_NE(settings, -1) << "settings file is neither version:\n"
                                << readAll(settingsPath()).toStdString();
        ++hexSeen[hex];
        ++settingsSeen[settings];

        // The next start reads what is there without a complaint, and the buffer is the
        // hex file's version in the device range the settings name.
        ResetSharedState();
        buffer::SetSettingsDirectory(m_dir.path());
        ASSERT_NO_THROW(buffer::LoadSettings());
        EXPECT_EQ(StatusMessage, QStringLiteral("OK"));
        EXPECT_EQ(HexFilePath, hexPath());
        EXPECT_EQ(FuseLowByte, settings == 0 ? 0xE1 : 0x3F);
        const uint16_t loadedType = DeviceType;
        const std::array<uint16_t, kBufferCells> loaded = DataBuffer;
        ApplyVersion(hex, m_dir.path());
        const std::size_t hexCells = DeviceSize;
        for (std::size_t i = 0; i < hexCells; ++i)
            ASSERT_EQ(loaded[i], DataBuffer[i]) << "cell " << i;
        EXPECT_EQ(loadedType, settings == 0 ? 9 : 1);
    }
    // Both versions turned up: the kills did land while the loop was saving.
    EXPECT_GT(hexSeen[0] + settingsSeen[0], 0);
    EXPECT_GT(hexSeen[1] + settingsSeen[1], 0);
    // A kill inside a save leaves that save's temporary file behind (the old file stays
    // whole, which is what counts); their number shows how many kills hit a save mid-write.
    const int leftovers = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size() - 2;
    std::cout << "one pair of saves " << pairUs << " us; hex file found as version 0/1: " << hexSeen[0] << "/"
              << hexSeen[1] << ", settings: " << settingsSeen[0] << "/" << settingsSeen[1]
              << "; kills inside a write: " << leftovers << "\n";
}

} // namespace
