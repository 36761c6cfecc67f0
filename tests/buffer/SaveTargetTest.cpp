// Where a save lands and what it may replace, on real files in a temporary folder: links the
// kernel would not follow in a shared folder, things that are not regular files, the folder
// synced after the rename, and the old file's owner kept when root saves.

#include "FileFixtures.h"

#include "buffer/AtomicFile.h"
#include "core/Errors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace varnex;
using namespace varnex::testing;
using buffer::InspectSaveTarget;
using buffer::WriteFileAtomically;

namespace
{

// nobody and nogroup on Debian: an owner that is neither the user nor root.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

struct stat lstatOf(const QString& path)
{
    struct stat st {
    };
    ::lstat(local(path).c_str(), &st);
    return st;
}

class SaveTargetTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void symlink(const QString& target, const QString& name)
    {
        ASSERT_EQ(::symlink(local(target).c_str(), local(path(name)).c_str()), 0) << std::strerror(errno);
    }
    static bool root() { return ::geteuid() == 0; }

    QTemporaryDir m_dir;
};

// Each kind of thing a save may find at its path: whether the overwrite question is due,
// whether the save goes ahead, and what is left where.
TEST_F(SaveTargetTest, WhatIsThereDecidesTheQuestionAndWhetherTheSaveGoesAhead)
{
    writeBytes(path("old.hex"), "old\r\n");
    writeBytes(path("linked.hex"), "linked\r\n");
    symlink(path("linked.hex"), "own-link.hex");
    symlink(QStringLiteral("gone.hex"), "dangling.hex");
    symlink(QStringLiteral("/dev/null"), "to-null.hex");
    ASSERT_EQ(::mkfifo(local(path("fifo.hex")).c_str(), 0600), 0);
    QDir(m_dir.path()).mkdir("folder.hex");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = local(path("socket.hex"));
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const struct Case {
        const char* name;
        bool exists;
        QString refusal; // empty: the save goes ahead
        QString landsIn; // the file that holds the new bytes afterwards
    } cases[] = {
        {"nothing there", false, {}, "new.hex"},
        {"a regular file", true, {}, "old.hex"},
        {"the user's own link", true, {}, "linked.hex"},
        {"the user's own dangling link", true, {}, "gone.hex"},
        {"a FIFO", true, "Not a regular file", {}},
        {"a socket", true, "Not a regular file", {}},
        {"a link to a device node", true, "Not a regular file", {}},
        {"a folder", true, QString::fromLocal8Bit(std::strerror(EISDIR)), {}},
    };
    const char* names[] = {"new.hex",  "old.hex",    "own-link.hex", "dangling.hex",
                           "fifo.hex", "socket.hex", "to-null.hex",  "folder.hex"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString target = path(names[i]);
        const buffer::SaveTarget seen = InspectSaveTarget(target);
        EXPECT_EQ(seen.exists, c.exists);
        EXPECT_EQ(seen.refusal, c.refusal);
        try {
            WriteFileAtomically(target, "new\r\n");
            EXPECT_TRUE(c.refusal.isEmpty()) << "written";
        } catch (const core::FileError& e) {
            EXPECT_EQ(e.text(), c.refusal);
        }
        if (!c.landsIn.isEmpty()) {
            EXPECT_EQ(readBytes(path(c.landsIn)), "new\r\n");
        }
    }
    // Links stay links, and what they or the refused paths pointed at is as it was.
    EXPECT_TRUE(S_ISLNK(lstatOf(path("own-link.hex")).st_mode));
    EXPECT_TRUE(S_ISLNK(lstatOf(path("dangling.hex")).st_mode));
    EXPECT_TRUE(S_ISFIFO(lstatOf(path("fifo.hex")).st_mode));
    EXPECT_TRUE(S_ISSOCK(lstatOf(path("socket.hex")).st_mode));
    EXPECT_TRUE(S_ISCHR(lstatOf("/dev/null").st_mode));
    EXPECT_TRUE(S_ISDIR(lstatOf(path("folder.hex")).st_mode));
    ::close(sock);
    // No temporary file is left by the refused saves (the pipe and the socket are not files
    // to QDir).
    EXPECT_EQ(filesIn(m_dir.path()),
              "dangling.hex gone.hex linked.hex new.hex old.hex own-link.hex to-null.hex");
}

TEST_F(SaveTargetTest, ADeviceNodeIsNotReplaced)
{
    if (!root())
        GTEST_SKIP() << "making a device node needs root";
    const QString node = path("null.hex");
    ASSERT_EQ(::mknod(local(node).c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    EXPECT_EQ(InspectSaveTarget(node).refusal, "Not a regular file");
    EXPECT_THROW(WriteFileAtomically(node, "data"), core::FileError);
    EXPECT_TRUE(S_ISCHR(lstatOf(node).st_mode));
}

// In a sticky world-writable folder (/tmp) another user may plant a link to a file of this
// user's: the kernel (fs.protected_symlinks) follows it only for the link's owner or the
// folder's owner, and so does the save, everywhere.
TEST_F(SaveTargetTest, AnotherUsersLinkIsNotFollowed)
{
    if (!root())
        GTEST_SKIP() << "a link owned by another user needs root to make";
    const QString shared = path("shared");
    QDir(m_dir.path()).mkdir("shared");
    ::chmod(local(shared).c_str(), 01777);
    writeBytes(path("secret.hex"), "mine\r\n");
    const QString planted = shared + "/out.hex";
    ASSERT_EQ(::symlink(local(path("secret.hex")).c_str(), local(planted).c_str()), 0);
    ASSERT_EQ(::lchown(local(planted).c_str(), kOtherUser, kOtherGroup), 0);
    // The same link, dangling: it would create a file where the other user chose.
    const QString plantedDangling = shared + "/new.hex";
    ASSERT_EQ(::symlink(local(path("created.hex")).c_str(), local(plantedDangling).c_str()), 0);
    ASSERT_EQ(::lchown(local(plantedDangling).c_str(), kOtherUser, kOtherGroup), 0);

    for (const QString& link : {planted, plantedDangling}) {
        SCOPED_TRACE(link.toStdString());
        const QString refusal = link + " is a symbolic link that belongs to another user: it is not followed";
        EXPECT_EQ(InspectSaveTarget(link).refusal, refusal);
        try {
            WriteFileAtomically(link, "overwritten\r\n");
            ADD_FAILURE() << "followed";
        } catch (const core::FileError& e) {
            EXPECT_EQ(e.text(), refusal);
        }
    }
    EXPECT_EQ(readBytes(path("secret.hex")), "mine\r\n");
    EXPECT_FALSE(QFileInfo::exists(path("created.hex")));

    // The folder's owner's links are the folder's own.
    ASSERT_EQ(::chown(local(shared).c_str(), kOtherUser, kOtherGroup), 0);
    EXPECT_EQ(InspectSaveTarget(planted).refusal, "");
    WriteFileAtomically(planted, "through the owner's link\r\n");
    EXPECT_EQ(readBytes(path("secret.hex")), "through the owner's link\r\n");
}

// Root's links get no exception: for a user saving in a sticky folder of a third user, a link
// root left there is neither the user's nor the folder owner's, and the kernel would not
// follow it either.
TEST_F(SaveTargetTest, RootsLinkInAnotherUsersFolderIsNotFollowed)
{
    if (!root())
        GTEST_SKIP() << "acting as another user needs root";
    constexpr uid_t kFolderOwner = 1000;
    ASSERT_EQ(::chmod(local(m_dir.path()).c_str(), 0755), 0);
    const QString shared = path("shared");
    QDir(m_dir.path()).mkdir("shared");
    ASSERT_EQ(::chown(local(shared).c_str(), kFolderOwner, kFolderOwner), 0);
    ASSERT_EQ(::chmod(local(shared).c_str(), 01777), 0);
    const QString planted = shared + "/out.hex";
    symlink(path("secret.hex"), "shared/out.hex");

    ASSERT_EQ(::seteuid(kOtherUser), 0) << std::strerror(errno);
    const QString refusal = InspectSaveTarget(planted).refusal;
    ASSERT_EQ(::seteuid(0), 0) << std::strerror(errno);
    EXPECT_EQ(refusal, planted + " is a symbolic link that belongs to another user: it is not followed");
}

TEST_F(SaveTargetTest, RootKeepsTheOldFilesOwnerGroupAndMode)
{
    if (!root())
        GTEST_SKIP() << "only root can save over another user's file";
    const QString file = path("users.hex");
    writeBytes(file, "old\r\n");
    ASSERT_EQ(::chown(local(file).c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(local(file).c_str(), 0640), 0);
    WriteFileAtomically(file, "new\r\n");
    const struct stat st = lstatOf(file);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kOtherGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes(file), "new\r\n");
}

TEST_F(SaveTargetTest, ANewFileGetsTheModeTheUmaskLeaves)
{
    const mode_t old = ::umask(027);
    WriteFileAtomically(path("fresh.hex"), "x");
    ::umask(old);
    EXPECT_EQ(lstatOf(path("fresh.hex")).st_mode & 07777, 0640u);
}

// What the sync call saw: the descriptor's kind and inode, and the file's bytes at that moment.
struct Synced {
    bool folder;
    ino_t inode;
    QByteArray fileThen;
};
std::vector<Synced> g_synced;
QString g_watched;

int recordingSync(int fd)
{
    struct stat st {
    };
    ::fstat(fd, &st);
    g_synced.push_back({S_ISDIR(st.st_mode), st.st_ino, readBytes(g_watched)});
    return ::fsync(fd);
}

TEST_F(SaveTargetTest, TheFolderIsSyncedAfterTheRename)
{
    g_synced.clear();
    g_watched = path("synced.hex");
    writeBytes(g_watched, "old");
    buffer::SetSyncCallForTesting(recordingSync);
    WriteFileAtomically(g_watched, "new");
    buffer::SetSyncCallForTesting(nullptr);

    ASSERT_EQ(g_synced.size(), 2u);
    EXPECT_FALSE(g_synced[0].folder) << "the temporary file first";
    EXPECT_EQ(g_synced[0].fileThen, "old") << "before the rename";
    EXPECT_TRUE(g_synced[1].folder);
    EXPECT_EQ(g_synced[1].inode, lstatOf(m_dir.path()).st_ino) << "the folder that holds the file";
    EXPECT_EQ(g_synced[1].fileThen, "new") << "after the rename";
}

// A file-size limit (ulimit -f) stops a write part-way as a full disk does; with SIGXFSZ
// ignored, as the programs do, the writer reports it and the old file stays whole.
TEST_F(SaveTargetTest, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile)
{
    const QByteArray old = "old contents\r\n";
    writeBytes(path("limited.hex"), old);
    try {
        FileSizeLimit limit(4096);
        WriteFileAtomically(path("limited.hex"), QByteArray(64 * 1024, 'x'));
        ADD_FAILURE() << "no file error";
    } catch (const core::FileError& e) {
        EXPECT_EQ(e.text(), QString::fromLocal8Bit(std::strerror(EFBIG)));
    }
    EXPECT_EQ(readBytes(path("limited.hex")), old);
    EXPECT_EQ(filesIn(m_dir.path()), "limited.hex");
}

} // namespace
