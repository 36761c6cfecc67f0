#include "buffer/AtomicFile.h"

#include "core/Errors.h"

#include <QFile>
#include <QFileDevice>
#include <QIODevice>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace varnex::buffer
{

using core::FileError;

namespace
{

int (*g_sync)(int) = ::fsync;

QString platformText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a save to a path ends up: the last name the links lead to, and what is there now.
struct Resolved {
    std::string path;     // the name the new file is renamed to
    bool exists = false;  // the path given names something (a file or a link)
    bool oldFile = false; // a regular file is at `path` and is replaced
    struct stat old {
    };
    QString refusal;
};

// The same number of links the kernel follows before it gives up with ELOOP.
constexpr int kMostLinks = 40;

Resolved resolve(const QString& given)
{
    Resolved r;
    std::string path = QFile::encodeName(given).toStdString();
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat st {
        };
        if (::lstat(path.c_str(), &st) != 0) {
            const int err = errno;
            if (err != ENOENT) {
                r.refusal = platformText(err);
                return r;
            }
            // Nothing there (or a link that leads nowhere yet): a new file is made at the end.
            r.path = path;
            return r;
        }
        r.exists = true;
        if (S_ISREG(st.st_mode)) {
            r.path = path;
            r.oldFile = true;
            r.old = st;
            return r;
        }
        if (S_ISDIR(st.st_mode)) {
            r.refusal = platformText(EISDIR);
            return r;
        }
        if (!S_ISLNK(st.st_mode)) {
            // A pipe would block the save or feed a reader; a device node or a socket would
            // become a plain file and stop being what other programs expect there.
            r.refusal = QStringLiteral("Not a regular file");
            return r;
        }
        // Another user's link in a shared folder (/tmp) may point at any file of this user's:
        // as the kernel's protected_symlinks rule, only links of the user or of the folder's
        // owner are followed.
        const std::string folder = folderOf(path);
        struct stat folderStat {
        };
        if (::stat(folder.c_str(), &folderStat) != 0) {
            r.refusal = platformText(errno);
            return r;
        }
        if (st.st_uid != ::geteuid() && st.st_uid != folderStat.st_uid) {
            r.refusal =
                QStringLiteral("%1 is a symbolic link that belongs to another user: it is not followed")
                    .arg(given);
            return r;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            r.refusal = platformText(errno);
            return r;
        }
        target.resize(static_cast<std::size_t>(n));
        path = !target.empty() && target[0] == '/' ? target : folder + "/" + target;
    }
    r.refusal = platformText(ELOOP);
    return r;
}

// The mode a new file gets from open(2) with 0666: what the umask leaves of it.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Removes the temporary file and throws the error that ended the save.
[[noreturn]] void abandon(int fd, const std::string& temporary, int err)
{
    if (fd >= 0)
        ::close(fd);
    ::unlink(temporary.c_str());
    throw FileError(platformText(err));
}

} // namespace

SaveTarget InspectSaveTarget(const QString& path)
{
    const Resolved r = resolve(path);
    return {r.exists, r.refusal};
}

void SetSyncCallForTesting(int (*sync)(int fd))
{
    g_sync = sync != nullptr ? sync : ::fsync;
}

void WriteFileAtomically(const QString& path, const QByteArray& data)
{
    const Resolved target = resolve(path);
    if (!target.refusal.isEmpty())
        throw FileError(target.refusal);

    // The temporary file beside the target, so that the rename stays inside one file system.
    const std::string folder = folderOf(target.path);
    std::string temporary = folder + "/" + nameOf(target.path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw FileError(platformText(errno));

    // Root saving over a user's file leaves it the user's; the mode is the old file's, or
    // what a plain create would have given. Neither can fail in a way that harms the data
    // (a FAT stick takes no owners), so their results are not examined.
    if (target.oldFile) {
        if (::geteuid() == 0)
            (void)!::fchown(fd, target.old.st_uid, target.old.st_gid);
        ::fchmod(fd, target.old.st_mode & 07777);
    } else {
        ::fchmod(fd, newFileMode());
    }

    // A full disk or a file-size limit first shortens a write and fails only the next one,
    // which carries the platform's text ("No space left on device", "File too large"; the
    // programs ignore SIGXFSZ so that the limit shows here instead of ending the process).
    const char* next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, next, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abandon(fd, temporary, n < 0 ? errno : ENOSPC);
        next += n;
        left -= n;
    }
    if (g_sync(fd) != 0)
        abandon(fd, temporary, errno);
    if (::close(fd) != 0)
        abandon(-1, temporary, errno);
    if (::rename(temporary.c_str(), target.path.c_str()) != 0)
        abandon(-1, temporary, errno);

    // The rename lives in the folder: until the folder reaches the disk a power cut can bring
    // back the old file, or no file, after the save was reported done.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        throw FileError(platformText(errno));
    const int synced = g_sync(folderFd);
    const int syncError = errno;
    ::close(folderFd);
    // Some file systems cannot sync a folder at all (EINVAL); the file itself is on disk.
    if (synced != 0 && syncError != EINVAL)
        throw FileError(platformText(syncError));
}

bool ReadTextLine(QIODevice& file, QByteArray& line, int keep)
{
    // Emptied but not freed: the next line reuses the room of the last one.
    line.resize(0);
    bool readAny = false;
    char c = 0;
    // The file is read buffered, so one byte at a time costs no system call.
    while (file.getChar(&c)) {
        readAny = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            // CR LF, or a CR alone as some older editors end their lines: without this a
            // whole CR-ended file would be one line, of which only the first record counts.
            char next = 0;
            if (file.getChar(&next) && next != '\n')
                file.ungetChar(next);
            break;
        }
        if (line.size() < keep)
            line.append(c);
    }
    if (const auto* device = qobject_cast<const QFileDevice*>(&file);
        device != nullptr && device->error() != QFileDevice::NoError)
        throw FileError(device->errorString());
    return readAny;
}

} // namespace varnex::buffer
