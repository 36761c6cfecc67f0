#include "platform/PortAccess.h"
#include "platform/DirectIoBus.h"
#include "platform/PpdevBus.h"

#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

// After sys/ioctl.h, whose macros it uses.
#include <linux/ppdev.h>

namespace varnex::platform
{

namespace
{

// ---- the host's calls -------------------------------------------------------------------

uint8_t hostInb(uint16_t port)
{
    return ::inb(port);
}

void hostOutb(uint8_t value, uint16_t port)
{
    ::outb(value, port);
}

int hostOpen(const char* path, int flags)
{
    return ::open(path, flags);
}

const char* hostGetenv(const char* name)
{
    return std::getenv(name);
}

uid_t hostGetuid()
{
    return ::getuid();
}

uid_t hostGeteuid()
{
    return ::geteuid();
}

gid_t hostGetgid()
{
    return ::getgid();
}

gid_t hostGetegid()
{
    return ::getegid();
}

int hostSetgid(gid_t gid)
{
    return ::setgid(gid);
}

int hostSetuid(uid_t uid)
{
    return ::setuid(uid);
}

int hostClose(int fd)
{
    return ::close(fd);
}

int hostIoperm(unsigned long from, unsigned long count, int turnOn)
{
    return ::ioperm(from, count, turnOn);
}

// PPCLAIM sleeps until the port is free, so a port held by another program (a second Varnex,
// a print job) would keep the start-up waiting, without a window, for ever. A one-shot
// SIGALRM, installed without SA_RESTART, interrupts that sleep after kClaimWaitMs; the claim
// then counts as refused with EBUSY.
constexpr long kClaimWaitMs = 1000;

void onClaimAlarm(int) {}

int claimWithinBound(int fd, void* arg)
{
    struct sigaction interrupting = {};
    struct sigaction previousAction = {};
    interrupting.sa_handler = onClaimAlarm;
    sigemptyset(&interrupting.sa_mask);
    interrupting.sa_flags = 0;
    sigaction(SIGALRM, &interrupting, &previousAction);
    sigset_t alarmOnly, previousMask;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, &previousMask);
    itimerval bound{};
    bound.it_value.tv_sec = kClaimWaitMs / 1000;
    bound.it_value.tv_usec = (kClaimWaitMs % 1000) * 1000;
    setitimer(ITIMER_REAL, &bound, nullptr);

    const int result = ::ioctl(fd, PPCLAIM, arg);
    const int err = errno;

    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGALRM, &previousAction, nullptr);
    errno = (result != 0 && err == EINTR) ? EBUSY : err;
    return result;
}

int hostIoctl(int fd, unsigned long request, void* arg)
{
    if (request == PPCLAIM)
        return claimWithinBound(fd, arg);
    return ::ioctl(fd, request, arg);
}

bool hostUserAccount(uid_t uid, std::string* name, std::string* home)
{
    std::vector<char> text(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, text.data(), text.size(), &found) != 0 || found == nullptr)
        return false;
    *name = found->pw_name != nullptr ? found->pw_name : "";
    *home = found->pw_dir != nullptr ? found->pw_dir : "";
    return !name->empty();
}

bool hostUserGroups(uid_t uid, gid_t gid, std::vector<gid_t>* groups)
{
    groups->assign(1, gid);
    std::string name, home;
    if (!hostUserAccount(uid, &name, &home))
        return true; // a uid without a name has no supplementary groups to keep
    int count = 32;
    for (int attempt = 0; attempt < 8; ++attempt) {
        groups->resize(static_cast<std::size_t>(count));
        int n = count;
        if (getgrouplist(name.c_str(), gid, groups->data(), &n) >= 0) {
            groups->resize(static_cast<std::size_t>(n));
            return true;
        }
        count = n > count ? n : count * 2; // too small: n says how many there are
    }
    errno = ENOMEM;
    return false;
}

int hostSetgroups(size_t count, const gid_t* groups)
{
    return ::setgroups(count, groups);
}

int hostSetenv(const char* name, const char* value, int overwrite)
{
    return ::setenv(name, value, overwrite);
}

int hostUnsetenv(const char* name)
{
    return ::unsetenv(name);
}

const SystemCalls kHostCalls{
    hostIoperm, hostInb,         hostOutb,   hostOpen,     hostClose,      hostIoctl,     hostGetenv,
    hostGetuid, hostGeteuid,     hostGetgid, hostGetegid,  hostUserGroups, hostSetgroups, hostSetgid,
    hostSetuid, hostUserAccount, hostSetenv, hostUnsetenv, "/proc",        "/dev",        "/run"};

// ---- messages ---------------------------------------------------------------------------

// Lines of a message box are separated by a single carriage return.
const QString kLineBreak = QStringLiteral("\r");

QString hex4(uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// ---- parallel ports the kernel exposes --------------------------------------------------

struct ExposedPort {
    uint16_t base;
    int index; // N of parportN
};

// <procRoot>/sys/dev/parport/parportN/base-addr holds "base<TAB>high-base" in decimal.
std::vector<ExposedPort> exposedPorts(const std::string& procRoot)
{
    namespace fs = std::filesystem;
    std::vector<ExposedPort> found;
    std::error_code ec;
    const fs::path dir = fs::path(procRoot) / "sys" / "dev" / "parport";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string prefix = "parport";
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(it->path() / "base-addr");
        unsigned long base = 0;
        if (!(file >> base) || base > 0xFFFF)
            continue;
        found.push_back({static_cast<uint16_t>(base), std::stoi(digits)});
    }
    return found;
}

// ---- giving up root after a start through sudo -----------------------------------------

bool parseId(const char* text, unsigned long* value)
{
    if (text == nullptr || *text == '\0')
        return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || v >= 0xFFFFFFFFul) // (uid_t)-1 means "no change" to setuid
        return false;
    *value = v;
    return true;
}

// sudo passes root's HOME, USER and LOGNAME on and no XDG_RUNTIME_DIR: the windowing library
// would look for its settings and caches under /root, which the user may not write. The
// runtime folder is the user's own when the login manager made one, else left to the library.
void pointEnvironmentAtUser(const SystemCalls& sys, uid_t uid)
{
    std::string name, home;
    if (sys.userAccount(uid, &name, &home)) {
        if (!home.empty())
            sys.setenv("HOME", home.c_str(), 1);
        sys.setenv("USER", name.c_str(), 1);
        sys.setenv("LOGNAME", name.c_str(), 1);
    }
    const std::string runtime = sys.runRoot + "/user/" + std::to_string(uid);
    std::error_code ec;
    if (std::filesystem::is_directory(runtime, ec))
        sys.setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else
        sys.unsetenv("XDG_RUNTIME_DIR");
}

// Empty when the process is now the invoking user (or was never root through sudo), else
// the reason it is not.
QString dropToSudoUser(const SystemCalls& sys, bool* setUserId)
{
    *setUserId = false;
    if (sys.geteuid() != 0)
        return {};
    uid_t uid = 0;
    gid_t gid = 0;
    if (sys.getuid() != 0) {
        // A set-user-ID root executable: the one who started it is the real user. SUDO_UID and
        // SUDO_GID are then whatever that user put in the environment and name nobody.
        *setUserId = true;
        uid = sys.getuid();
        gid = sys.getgid();
    } else {
        const char* uidText = sys.getenv("SUDO_UID");
        const char* gidText = sys.getenv("SUDO_GID");
        if (uidText == nullptr && gidText == nullptr)
            return {}; // root by login, not by sudo: nobody to return to
        unsigned long uidValue = 0, gidValue = 0;
        if (!parseId(uidText, &uidValue) || !parseId(gidText, &gidValue))
            return QStringLiteral("SUDO_UID and SUDO_GID do not name a user and group");
        uid = static_cast<uid_t>(uidValue);
        gid = static_cast<gid_t>(gidValue);
        if (uid == 0)
            return {}; // sudo was run by root itself
    }

    auto failed = [](const char* step) {
        return QStringLiteral("%1: %2").arg(QLatin1String(step), systemError(errno));
    };
    std::vector<gid_t> groups;
    if (!sys.userGroups(uid, gid, &groups))
        return failed("getgrouplist");
    if (sys.setgroups(groups.size(), groups.data()) != 0)
        return failed("setgroups");
    if (sys.setgid(gid) != 0)
        return failed("setgid");
    if (sys.setuid(uid) != 0)
        return failed("setuid");
    if (sys.getuid() != uid || sys.geteuid() != uid || sys.getgid() != gid || sys.getegid() != gid)
        return QStringLiteral("the user and group did not change");
    if (sys.setuid(0) == 0)
        return QStringLiteral("root could be regained after the switch");
    pointEnvironmentAtUser(sys, uid);
    return {};
}

// ---- the choice -------------------------------------------------------------------------

std::unique_ptr<link::PortBus> emptyBus()
{
    // Nothing on it: writes vanish, reads float high, as on an ISA bus with no card.
    class EmptyBus final : public link::PortBus
    {
      public:
        void out(uint16_t, uint8_t) override {}
        uint8_t in(uint16_t) override { return 0xFF; }
    };
    return std::make_unique<EmptyBus>();
}

PortAccess chooseBus(const SystemCalls& sys)
{
    PortAccess access;
    const std::vector<PortRange> ranges = directIoRanges();
    if (openDirectIo(sys, ranges)) {
        access.kind = AccessKind::DirectIo;
        access.bus = std::make_unique<DirectIoBus>(sys, ranges);
        return access;
    }
    const int directError = errno;
    QStringList details;
    if (sys.geteuid() == 0)
        details << QStringLiteral("Direct port access was refused: %1.").arg(systemError(directError));

    const std::vector<ExposedPort> exposed = exposedPorts(sys.procRoot);
    std::vector<ClaimedPort> claimed;
    bool anyExposed = false;
    for (uint16_t base : kLptBases) {
        for (const ExposedPort& port : exposed) {
            if (port.base != base)
                continue;
            anyExposed = true;
            const std::string path = sys.devRoot + "/parport" + std::to_string(port.index);
            const QString where =
                QStringLiteral("%1 (port %2)").arg(QString::fromStdString(path), hex4(base));
            const int fd = sys.open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                if (err == ENOENT)
                    details
                        << QStringLiteral("%1 is missing: the driver module ppdev is not loaded.").arg(where);
                else if (err == EACCES || err == EPERM)
                    details << QStringLiteral("%1 may not be opened: %2.").arg(where, systemError(err));
                else
                    details << QStringLiteral("%1 could not be opened: %2.").arg(where, systemError(err));
                break;
            }
            if (sys.ioctl(fd, PPCLAIM, nullptr) != 0) {
                details << QStringLiteral("%1 is in use by another program or driver (the printer driver lp, "
                                          "say): %2.")
                               .arg(where, systemError(errno));
                sys.close(fd);
                break;
            }
            // Another program may have left the data lines turned round to input; the cable
            // needs them driven.
            int forward = 0;
            sys.ioctl(fd, PPDATADIR, &forward);
            claimed.push_back({base, fd});
            break;
        }
    }
    if (!claimed.empty()) {
        access.kind = AccessKind::Ppdev;
        access.bus = std::make_unique<PpdevBus>(sys, std::move(claimed));
        return access;
    }
    if (!anyExposed)
        details << QStringLiteral(
            "The system shows no parallel port at 0378, 0278 or 03BC (the driver modules "
            "parport_pc and ppdev are not loaded, or the PC has no such port).");
    QStringList lines;
    lines << QStringLiteral("Varnex has no access to the parallel port, so it cannot reach the programmer.");
    lines << details;
    lines << QStringLiteral("To get access, join the group lp (sudo usermod -aG lp $USER) and log in again, "
                            "or start Varnex with sudo.");
    access.kind = AccessKind::None;
    access.bus = emptyBus();
    access.problem = lines.join(kLineBreak);
    return access;
}

} // namespace

const SystemCalls& hostCalls()
{
    return kHostCalls;
}

PortAccess choosePortAccess(const SystemCalls& sys)
{
    PortAccess access = chooseBus(sys);
    // The ports are ours now (ioperm's bitmap and open ppdev descriptors survive setuid), so
    // the rest of the run can be the user's: files saved belong to them.
    bool setUserId = false;
    const QString dropFailure = dropToSudoUser(sys, &setUserId);
    if (dropFailure.isEmpty())
        return access;
    PortAccess refused;
    refused.bus = emptyBus();
    refused.fatal = true;
    const QString how = setUserId
                            ? QStringLiteral("Varnex runs set-user-ID root but could not become the user who "
                                             "started it")
                            : QStringLiteral("Varnex was started with sudo but could not become the invoking "
                                             "user again");
    refused.problem = QStringLiteral("%1 (%2).%3It does not run as root: start it again.")
                          .arg(how, dropFailure, kLineBreak);
    return refused; // access goes out of scope here: ports released, descriptors closed
}

PortAccess ObtainPortAccess()
{
    PortAccess access = choosePortAccess(hostCalls());
    if (access.fatal) {
        QString text = access.problem;
        text.replace(kLineBreak, QStringLiteral("\n"));
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::exit(EXIT_FAILURE);
    }
    return access;
}

} // namespace varnex::platform
