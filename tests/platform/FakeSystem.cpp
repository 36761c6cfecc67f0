/*
 * Implements the pretend system calls as free functions over one process-wide FakeSystem reached
 * through fake(), because a SystemCalls table holds plain function pointers and cannot carry an
 * object. Calls that touch a port, a device or the process identity append a text entry to the
 * log, while pure queries such as getenv, the id getters and PPRDATA log nothing. Each call then
 * looks at the configured errno fields to decide whether it fails, and otherwise updates the
 * fake's state the way the kernel would. resetFake must run before any call, since every call goes
 * through fake(); it also rebuilds the temporary proc and dev tree that calls() points the code
 * under test at.
 */
#include "FakeSystem.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

// After sys/ioctl.h, whose macros it uses.
#include <linux/ppdev.h>

namespace varnex::platform::testing
{

namespace
{

// The fake every call acts on. It is empty until the first resetFake, so resetFake must run before
// fake() or any fake call is used.
std::unique_ptr<FakeSystem> current;

// Sets errno and returns -1, the failing return of the C calls these stand in for, so the code
// under test reads the cause as it would from the real call.
int fail(int err)
{
    errno = err;
    return -1;
}

// Logs every request first. Only requests that turn ports on can fail, and only once iopermCalls
// reaches iopermFailAtCall: with 3, the first two are granted and the third fails. Because of the
// && order, the counter advances only while iopermErrno is set. Turning ports off always succeeds,
// so permitted shows whether a caller gave back what it got.
int fakeIoperm(unsigned long from, unsigned long count, int on)
{
    FakeSystem& f = fake();
    f.log.push_back("ioperm " + hex(from) + " " + std::to_string(count) + " " + std::to_string(on));
    if (on && f.iopermErrno != 0 && ++f.iopermCalls >= f.iopermFailAtCall)
        return fail(f.iopermErrno);
    // Ports are recorded one by one: from 0x378 with count 3 this marks 0x378, 0x379 and 0x37A.
    for (unsigned long p = from; p < from + count; ++p) {
        if (on)
            f.permitted.insert(static_cast<uint16_t>(p));
        else
            f.permitted.erase(static_cast<uint16_t>(p));
    }
    return 0;
}

uint8_t fakeInb(uint16_t port)
{
    FakeSystem& f = fake();
    f.log.push_back("inb " + hex(port));
    const auto it = f.portValue.find(port);
    // A port with no configured value reads 0x00.
    return it == f.portValue.end() ? 0x00 : it->second;
}

void fakeOutb(uint8_t value, uint16_t port)
{
    // Writes are only logged; they never change what inb reads back.
    fake().log.push_back("outb " + hex(port) + " " + hex(value));
}

// The attempt is logged even when it fails.
int fakeOpen(const char* path, int)
{
    FakeSystem& f = fake();
    f.log.push_back("open " + std::string(path));
    const std::string name = std::filesystem::path(path).filename().string();
    // Only names directly under root/dev can open, and only when openErrno has an entry for the
    // name with value 0. Descriptors count up from nextFd (10 at start) and are never reused, so
    // the first open gives 10 and the second gives 11.
    if (std::filesystem::path(path).parent_path() != f.root / "dev")
        return fail(ENOENT);
    const auto it = f.openErrno.find(name);
    if (it == f.openErrno.end())
        return fail(ENOENT);
    if (it->second != 0)
        return fail(it->second);
    const int fd = f.nextFd++;
    f.openFds[fd] = name;
    return fd;
}

int fakeClose(int fd)
{
    FakeSystem& f = fake();
    f.log.push_back("close " + std::to_string(fd));
    // Closing a descriptor that is not open fails with EBADF, so a second close shows up as an
    // error.
    return f.openFds.erase(fd) == 1 ? 0 : fail(EBADF);
}

int fakeIoctl(int fd, unsigned long request, void* arg)
{
    FakeSystem& f = fake();
    // Any request on an unknown descriptor fails with EBADF before anything is logged.
    if (f.openFds.count(fd) == 0)
        return fail(EBADF);
    auto* byte = static_cast<unsigned char*>(arg);
    switch (request) {
    case PPCLAIM: {
        f.log.push_back("claim " + std::to_string(fd));
        // Claim failures are keyed by node name, found through the name the descriptor was opened
        // with.
        const auto it = f.claimErrno.find(f.openFds[fd]);
        return it != f.claimErrno.end() && it->second != 0 ? fail(it->second) : 0;
    }
    case PPRELEASE:
        f.log.push_back("release " + std::to_string(fd));
        return 0;
    case PPDATADIR:
        f.log.push_back("datadir " + std::to_string(fd) + " " + std::to_string(*static_cast<int*>(arg)));
        return 0;
    case PPWDATA:
        f.log.push_back("wdata " + std::to_string(fd) + " " + hex(*byte));
        // The write is logged even when the device fails, but the byte is then not stored.
        if (f.ioctlFails)
            return fail(ENODEV);
        f.dataByte[fd] = *byte;
        return 0;
    case PPRDATA:
        if (f.ioctlFails)
            return fail(ENODEV);
        *byte = f.dataByte[fd];
        return 0;
    case PPRSTATUS:
        f.log.push_back("rstatus " + std::to_string(fd));
        if (f.ioctlFails)
            return fail(ENODEV);
        *byte = f.statusByte[fd];
        // With the cable on this node, status bit 5 mirrors data bit 0. For example, status 0x7F
        // with data 0x00 gives 0x5F, and with data 0x01 it gives 0x7F.
        if (f.cableOn.count(f.openFds[fd]))
            *byte = static_cast<unsigned char>((*byte & ~0x20) | ((f.dataByte[fd] & 0x01) << 5));
        return 0;
    default:
        return fail(ENOTTY);
    }
}

const char* fakeGetenv(const char* name)
{
    const auto it = fake().env.find(name);
    // The pointer points into the map's string, so it stays valid only until that entry changes.
    return it == fake().env.end() ? nullptr : it->second.c_str();
}

uid_t fakeGetuid()
{
    return fake().ruid;
}
uid_t fakeGeteuid()
{
    return fake().euid;
}
gid_t fakeGetgid()
{
    return fake().rgid;
}
gid_t fakeGetegid()
{
    return fake().egid;
}

// Always succeeds and ignores the ids it is given, handing back the configured list for any user.
bool fakeUserGroups(uid_t, gid_t, std::vector<gid_t>* groups)
{
    *groups = fake().userGroups;
    return true;
}

bool fakeUserAccount(uid_t uid, std::string* name, std::string* home)
{
    const auto it = fake().accounts.find(uid);
    if (it == fake().accounts.end())
        return false;
    *name = it->second.name;
    *home = it->second.home;
    return true;
}

int fakeSetenv(const char* name, const char* value, int overwrite)
{
    FakeSystem& f = fake();
    f.log.push_back("setenv " + std::string(name) + " " + value);
    // Follows setenv's overwrite rule: with overwrite 0 an existing value stays, though the
    // attempt is still logged.
    if (overwrite || f.env.count(name) == 0)
        f.env[name] = value;
    return 0;
}

int fakeUnsetenv(const char* name)
{
    fake().log.push_back("unsetenv " + std::string(name));
    fake().env.erase(name);
    return 0;
}

bool fakeUserIds(const char* name, uid_t* uid, gid_t* gid)
{
    for (const auto& [id, account] : fake().accounts) {
        // With a non-null name the search matches by name; otherwise it matches the uid already in
        // *uid. The first match in uid order fills in the uid and the primary gid.
        if (name != nullptr ? account.name == name : id == *uid) {
            *uid = id;
            *gid = account.gid;
            return true;
        }
    }
    return false;
}

int fakeReadCapabilities(CapabilitySets* sets)
{
    if (fake().capReadErrno != 0)
        return fail(fake().capReadErrno);
    *sets = fake().caps;
    return 0;
}

int fakeClearCapabilities()
{
    FakeSystem& f = fake();
    f.log.push_back("caps clear");
    if (f.capClearErrno != 0)
        return fail(f.capClearErrno);
    // A successful clear empties every set, unless capsLeftAfterClear gives what stays behind. A
    // failing clear leaves caps as they were.
    f.caps = f.capsLeftAfterClear.value_or(CapabilitySets{});
    return 0;
}

bool fakeSecureStart()
{
    return fake().secure;
}

int fakeSetgroups(size_t count, const gid_t* groups)
{
    FakeSystem& f = fake();
    std::string entry = "setgroups";
    for (size_t i = 0; i < count; ++i)
        entry += " " + std::to_string(groups[i]);
    f.log.push_back(entry);
    // The requested list is logged before any check. An effective uid other than 0 is refused
    // before setgroupsErrno is even looked at.
    if (f.euid != 0)
        return fail(EPERM);
    if (f.setgroupsErrno)
        return fail(f.setgroupsErrno);
    f.groups.assign(groups, groups + count);
    return 0;
}

int fakeSetgid(gid_t gid)
{
    FakeSystem& f = fake();
    f.log.push_back("setgid " + std::to_string(gid));
    if (f.setgidErrno)
        return fail(f.setgidErrno);
    // Without euid 0, only the real or the saved gid may be chosen.
    if (f.euid != 0 && gid != f.rgid && gid != f.sgid)
        return fail(EPERM);
    f.egid = gid;
    if (f.euid == 0) {
        f.rgid = gid;
        // setgidKeepsSavedGroup leaves the saved gid at its old value, 0 after a root start, so
        // the caller's check can see the group still within reach.
        if (!f.setgidKeepsSavedGroup)
            f.sgid = gid;
    }
    return 0;
}

// As the kernel does it: with euid 0 all three ids change; otherwise only the effective one,
// and only to the real or saved id.
int fakeSetuid(uid_t uid)
{
    FakeSystem& f = fake();
    f.log.push_back("setuid " + std::to_string(uid));
    if (f.setuidErrno)
        return fail(f.setuidErrno);
    if (f.euid == 0) {
        f.ruid = f.euid = uid;
        // setuidKeepsSavedRoot leaves suid at its old value, 0 after a root start, which is what
        // lets the code under test detect that root could be regained.
        if (!f.setuidKeepsSavedRoot)
            f.suid = uid;
        return 0;
    }
    if (uid != f.ruid && uid != f.suid)
        return fail(EPERM);
    f.euid = uid;
    return 0;
}

} // namespace

FakeSystem& fake()
{
    return *current;
}

void resetFake()
{
    // The fake being replaced hands on its directory, which is wiped. All tests of one process
    // therefore share one path named after its process id. Each fresh tree holds dev and
    // proc/sys/dev/parport/default, and exposePort adds parportN entries beside default.
    std::filesystem::path root;
    if (current) {
        root = current->root;
        std::filesystem::remove_all(root);
    } else {
        // The last test of a run leaves its tree behind, and process ids come round again: a
        // tree of an earlier process with this id must not show its ports to this one.
        root = std::filesystem::temp_directory_path() / ("varnex-platform-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
    }
    current = std::make_unique<FakeSystem>();
    current->root = root;
    std::filesystem::create_directories(root / "proc" / "sys" / "dev" / "parport" / "default");
    std::filesystem::create_directories(root / "dev");
}

void FakeSystem::makeRuntimeDir(uid_t uid)
{
    std::filesystem::create_directories(root / "run" / "user" / std::to_string(uid));
}

void FakeSystem::exposePort(int index, const std::string& baseAddrText)
{
    const auto dir = root / "proc" / "sys" / "dev" / "parport" / ("parport" + std::to_string(index));
    std::filesystem::create_directories(dir);
    // The text is written as given, so tests can supply malformed base addresses.
    std::ofstream(dir / "base-addr") << baseAddrText;
}

SystemCalls FakeSystem::calls() const
{
    // The table binds free functions that reach the fake through fake(), not through this object.
    // Only root is taken from this object, so the code under test reads the temporary tree instead
    // of the real /proc, /dev and /run.
    SystemCalls s{fakeIoperm,
                  fakeInb,
                  fakeOutb,
                  fakeOpen,
                  fakeClose,
                  fakeIoctl,
                  fakeGetenv,
                  fakeGetuid,
                  fakeGeteuid,
                  fakeGetgid,
                  fakeGetegid,
                  fakeUserGroups,
                  fakeSetgroups,
                  fakeSetgid,
                  fakeSetuid,
                  fakeUserAccount,
                  fakeSetenv,
                  fakeUnsetenv,
                  fakeUserIds,
                  fakeReadCapabilities,
                  fakeClearCapabilities,
                  fakeSecureStart,
                  {},
                  {},
                  {}};
    s.procRoot = (root / "proc").string();
    s.devRoot = (root / "dev").string();
    s.runRoot = (root / "run").string();
    return s;
}

std::string hex(unsigned value)
{
    char text[16];
    // Uppercase with no prefix or leading zeros: 0x0C gives "C", which is why a log entry reads
    // "outb 27A C".
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

} // namespace varnex::platform::testing
