#include "platform/PortAccess.h"
#include "platform/DirectIoBus.h"
#include "platform/PpdevBus.h"

#include "core/HexText.h"

#include <QCoreApplication>
#include <QLibraryInfo>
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
#include <sys/auxv.h>
#include <sys/capability.h>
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

bool hostUserIds(const char* name, uid_t* uid, gid_t* gid)
{
    std::vector<char> text(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int err = name != nullptr ? getpwnam_r(name, &entry, text.data(), text.size(), &found)
                                    : getpwuid_r(*uid, &entry, text.data(), text.size(), &found);
    if (err != 0 || found == nullptr)
        return false;
    *uid = found->pw_uid;
    *gid = found->pw_gid;
    return true;
}

int hostReadCapabilities(CapabilitySets* sets)
{
    cap_t caps = cap_get_proc();
    if (caps == nullptr)
        return -1;
    *sets = {};
    // Every capability the running kernel knows, not only those this libcap was built with.
    const cap_value_t known = std::min<cap_value_t>(cap_max_bits(), 64);
    for (cap_value_t c = 0; c < known; ++c) {
        const uint64_t bit = uint64_t(1) << c;
        cap_flag_value_t value = CAP_CLEAR;
        if (cap_get_flag(caps, c, CAP_EFFECTIVE, &value) == 0 && value == CAP_SET)
            sets->effective |= bit;
        if (cap_get_flag(caps, c, CAP_PERMITTED, &value) == 0 && value == CAP_SET)
            sets->permitted |= bit;
        if (cap_get_flag(caps, c, CAP_INHERITABLE, &value) == 0 && value == CAP_SET)
            sets->inheritable |= bit;
        // -1: a kernel without ambient capabilities, where none can be held.
        if (cap_get_ambient(c) > 0)
            sets->ambient |= bit;
    }
    cap_free(caps);
    return 0;
}

int hostClearCapabilities()
{
    // Ambient first: the kernel drops it anyway once permitted or inheritable lose a bit, but
    // a refusal to clear it should show as its own failure.
    int result = 0, err = 0;
    if (cap_reset_ambient() != 0) {
        result = -1;
        err = errno;
    }
    cap_t empty = cap_init();
    if (empty == nullptr)
        return -1;
    if (cap_set_proc(empty) != 0 && result == 0) {
        result = -1;
        err = errno;
    }
    cap_free(empty);
    errno = err;
    return result;
}

bool hostSecureStart()
{
    return getauxval(AT_SECURE) != 0;
}

const SystemCalls kHostCalls{hostIoperm,
                             hostInb,
                             hostOutb,
                             hostOpen,
                             hostClose,
                             hostIoctl,
                             hostGetenv,
                             hostGetuid,
                             hostGeteuid,
                             hostGetgid,
                             hostGetegid,
                             hostUserGroups,
                             hostSetgroups,
                             hostSetgid,
                             hostSetuid,
                             hostUserAccount,
                             hostSetenv,
                             hostUnsetenv,
                             hostUserIds,
                             hostReadCapabilities,
                             hostClearCapabilities,
                             hostSecureStart,
                             "/proc",
                             "/dev",
                             "/run"};

// ---- messages ---------------------------------------------------------------------------

// Lines of a message box are separated by a single carriage return.
const QString kLineBreak = QStringLiteral("\r");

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

// How the process came to run as root with somebody else behind it.
enum class RootStart { None, Sudo, Pkexec, Doas, SetUserId };

const char* toolName(RootStart how)
{
    switch (how) {
    case RootStart::Pkexec:
        return "pkexec";
    case RootStart::Doas:
        return "doas";
    default:
        return "sudo";
    }
}

// Who started the process as root: sudo leaves SUDO_UID and SUDO_GID, pkexec PKEXEC_UID, doas
// DOAS_USER (each checked in that order: sudo sets its own whatever came in). Empty when that
// names a user of the user database (or nobody: a root login), else why not. A name the
// database does not know would leave the run with root's home: refused like a garbled one.
QString invokingUser(const SystemCalls& sys, RootStart* how, uid_t* uid, gid_t* gid)
{
    const char* uidText = sys.getenv("SUDO_UID");
    const char* gidText = sys.getenv("SUDO_GID");
    if (uidText != nullptr || gidText != nullptr) {
        *how = RootStart::Sudo;
        const QString refusal = QStringLiteral("SUDO_UID and SUDO_GID do not name a user and group");
        unsigned long uidValue = 0, gidValue = 0;
        if (!parseId(uidText, &uidValue) || !parseId(gidText, &gidValue))
            return refusal;
        *uid = static_cast<uid_t>(uidValue);
        *gid = static_cast<gid_t>(gidValue);
        uid_t knownUid = *uid;
        gid_t knownGid = 0;
        if (*uid != 0 && !sys.userIds(nullptr, &knownUid, &knownGid))
            return refusal;
        return {};
    }
    if (const char* pkexecUid = sys.getenv("PKEXEC_UID")) {
        *how = RootStart::Pkexec;
        unsigned long value = 0;
        if (!parseId(pkexecUid, &value))
            return QStringLiteral("PKEXEC_UID does not name a user");
        *uid = static_cast<uid_t>(value);
        // pkexec passes no group: the user's primary group from the database.
        if (*uid != 0 && !sys.userIds(nullptr, uid, gid))
            return QStringLiteral("PKEXEC_UID does not name a user");
        return {};
    }
    if (const char* doasUser = sys.getenv("DOAS_USER")) {
        *how = RootStart::Doas;
        if (*doasUser == '\0' || !sys.userIds(doasUser, uid, gid))
            return QStringLiteral("DOAS_USER does not name a user");
        return {};
    }
    *how = RootStart::None;
    return {};
}

// Empty when the process is now the invoking user (or was never root on somebody's behalf),
// else the reason it is not.
QString dropRoot(const SystemCalls& sys, RootStart* how)
{
    *how = RootStart::None;
    if (sys.geteuid() != 0)
        return {};
    const gid_t rootGroup = sys.getegid();
    uid_t uid = 0;
    gid_t gid = 0;
    if (sys.getuid() != 0) {
        // A set-user-ID root executable: the one who started it is the real user. SUDO_UID and
        // SUDO_GID are then whatever that user put in the environment and name nobody.
        *how = RootStart::SetUserId;
        uid = sys.getuid();
        gid = sys.getgid();
    } else {
        const QString refusal = invokingUser(sys, how, &uid, &gid);
        if (!refusal.isEmpty())
            return refusal;
        if (uid == 0)
            *how = RootStart::None; // the tool was run by root itself
        if (*how == RootStart::None)
            return {}; // nobody to return to
    }

    auto failed = [](const char* step) {
        return QStringLiteral("%1: %2").arg(QLatin1String(step), systemError(errno));
    };
    // A set-user-ID start keeps the groups exec gave it, which are the caller's: whoever
    // started it with fewer (setpriv --clear-groups, a service's SupplementaryGroups=) must
    // not get the database's back. Root from sudo, pkexec or doas has root's groups: those
    // are replaced with the user's.
    if (*how != RootStart::SetUserId) {
        std::vector<gid_t> groups;
        if (!sys.userGroups(uid, gid, &groups))
            return failed("getgrouplist");
        if (sys.setgroups(groups.size(), groups.data()) != 0)
            return failed("setgroups");
    }
    if (sys.setgid(gid) != 0)
        return failed("setgid");
    if (sys.setuid(uid) != 0)
        return failed("setuid");
    if (sys.getuid() != uid || sys.geteuid() != uid || sys.getgid() != gid || sys.getegid() != gid)
        return QStringLiteral("the user and group did not change");
    if (sys.setuid(0) == 0)
        return QStringLiteral("root could be regained after the switch");
    if (rootGroup != gid && sys.setgid(rootGroup) == 0)
        return QStringLiteral("the group %1 could be regained after the switch").arg(rootGroup);
    pointEnvironmentAtUser(sys, uid);
    return {};
}

QString capabilityText(const CapabilitySets& sets)
{
    return QStringLiteral("effective %1, permitted %2, inheritable %3, ambient %4")
        .arg(sets.effective, 16, 16, QLatin1Char('0'))
        .arg(sets.permitted, 16, 16, QLatin1Char('0'))
        .arg(sets.inheritable, 16, 16, QLatin1Char('0'))
        .arg(sets.ambient, 16, 16, QLatin1Char('0'));
}

// Empties every capability set of a process that is not root and reads them back. Empty when
// they are empty now, else why not; *held tells whether any was set before.
QString dropCapabilities(const SystemCalls& sys, bool* held)
{
    CapabilitySets before;
    *held = sys.readCapabilities(&before) != 0 || before.any();
    const int cleared = sys.clearCapabilities();
    const int clearError = errno;
    CapabilitySets after;
    if (sys.readCapabilities(&after) != 0)
        return QStringLiteral("cap_get_proc: %1").arg(systemError(errno));
    if (!after.any())
        return {};
    if (cleared != 0)
        return QStringLiteral("cap_set_proc: %1").arg(systemError(clearError));
    return QStringLiteral("still held after clearing: %1").arg(capabilityText(after));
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
    bool modulesMissing = false; // no port listed, or a listed port without its ppdev node
    for (uint16_t base : kLptBases) {
        for (const ExposedPort& port : exposed) {
            if (port.base != base)
                continue;
            anyExposed = true;
            const std::string path = sys.devRoot + "/parport" + std::to_string(port.index);
            const QString where =
                QStringLiteral("%1 (port %2)").arg(QString::fromStdString(path), core::HexText(base, 4));
            const int fd = sys.open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                if (err == ENOENT) {
                    modulesMissing = true;
                    details
                        << QStringLiteral("%1 is missing: the driver module ppdev is not loaded.").arg(where);
                } else if (err == EACCES || err == EPERM)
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
    if (!anyExposed) {
        modulesMissing = true;
        details << QStringLiteral(
            "The system shows no parallel port at 0378, 0278 or 03BC (the driver modules "
            "parport_pc and ppdev are not loaded, or the PC has no such port).");
    }
    if (modulesMissing)
        details << QStringLiteral("To load the driver modules: sudo modprobe parport_pc ppdev");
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
    // The ports are ours now (ioperm's bitmap and open ppdev descriptors survive setuid and
    // the loss of every capability), so the rest of the run can be the user's: files saved
    // belong to them, and nothing the user controls runs with rights the user lacks.
    RootStart how = RootStart::None;
    const QString dropFailure = dropRoot(sys, &how);
    QString capabilityFailure;
    bool heldCapabilities = false;
    // Root by login keeps root's capabilities: that is what root is.
    if (dropFailure.isEmpty() && sys.geteuid() != 0)
        capabilityFailure = dropCapabilities(sys, &heldCapabilities);
    if (dropFailure.isEmpty() && capabilityFailure.isEmpty()) {
        access.privilegedStart = how != RootStart::None || heldCapabilities || sys.secureStart();
        return access;
    }
    PortAccess refused;
    refused.bus = emptyBus();
    refused.fatal = true;
    if (!dropFailure.isEmpty()) {
        const QString from =
            how == RootStart::SetUserId
                ? QStringLiteral("Varnex runs set-user-ID root but could not become the user who started it")
                : QStringLiteral("Varnex was started with %1 but could not become the invoking user again")
                      .arg(QLatin1String(toolName(how)));
        refused.problem = QStringLiteral("%1 (%2).%3It does not run as root: start it again.")
                              .arg(from, dropFailure, kLineBreak);
    } else {
        refused.problem =
            QStringLiteral("Varnex could not give up the capabilities it was started with (%1).%2"
                           "It does not run with them: start it again.")
                .arg(capabilityFailure, kLineBreak);
    }
    return refused; // access goes out of scope here: ports released, descriptors closed
}

QString LimitPluginSources(const SystemCalls& sys, int argc, char** argv)
{
    // Each of these names code, or a folder of code, that Qt or the GTK theme would load into
    // the process.
    for (const char* name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORMTHEME",
                             "QT_STYLE_OVERRIDE", "GTK_MODULES"})
        sys.unsetenv(name);
    // Qt reads both one- and two-dash forms of its options.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (arg.compare(0, 2, "--") == 0)
            arg.erase(0, 1);
        const std::string option = arg.substr(0, arg.find('='));
        if (option == "-platformpluginpath" || option == "-plugin")
            return QStringLiteral(
                       "Varnex was started with rights its user does not have, so it loads no plugins "
                       "named at start-up: %1 is refused.")
                .arg(QString::fromLocal8Bit(argv[i]));
    }
    // Only the system's plugin folder: not the folder of the executable, which the user may
    // own (a copy given capabilities), nor anything added to the list later.
    QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    return {};
}

PortAccess ObtainPortAccess(int argc, char** argv)
{
    PortAccess access = choosePortAccess(hostCalls());
    QString stop = access.fatal ? access.problem : QString();
    if (stop.isEmpty() && access.privilegedStart)
        stop = LimitPluginSources(hostCalls(), argc, argv);
    if (!stop.isEmpty()) {
        stop.replace(kLineBreak, QStringLiteral("\n"));
        std::fprintf(stderr, "%s\n", stop.toLocal8Bit().constData());
        std::exit(EXIT_FAILURE);
    }
    return access;
}

} // namespace varnex::platform
