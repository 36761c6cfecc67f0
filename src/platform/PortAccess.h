#pragma once
// How the program for real hardware reaches the I/O ports, chosen once at start-up: direct
// port I/O when the process may (root or CAP_SYS_RAWIO), else ppdev for each parallel port
// the kernel exposes, else nothing (every read floats high, so no cable is found). Then the
// process gives up whatever let it take them: root returns to the user who started it, and
// every capability set is emptied. The ports stay open (ioperm's bitmap and the ppdev
// descriptors survive both).

#include "core/Globals.h"
#include "link/PortBus.h"

#include <QString>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace varnex::platform
{

enum class AccessKind { DirectIo, Ppdev, None };

struct PortAccess {
    AccessKind kind = AccessKind::None;
    std::unique_ptr<link::PortBus> bus; // never null
    QString problem;                    // for AccessKind::None: the text of the one plain box
    // Started through sudo, pkexec or doas (or set-user-ID root), the process could not become
    // the invoking user again, or started with capabilities it could not give them all up. It
    // must not go on with them: ObtainPortAccess() prints problem and ends the process.
    bool fatal = false;
    // The process started with more rights than its user has (through sudo, pkexec or doas,
    // set-user-ID, or with capabilities). The rights are gone, but the ports it took are not:
    // nothing the user names may be loaded into it (LimitPluginSources).
    bool privilegedStart = false;
};

// The capability sets of the process, one bit per capability number.
struct CapabilitySets {
    uint64_t effective = 0, permitted = 0, inheritable = 0, ambient = 0;
    bool any() const { return (effective | permitted | inheritable | ambient) != 0; }
};

// The operating-system calls the choice of access makes. The program uses hostCalls();
// tests put in their own, so every way of the choice runs without permission or hardware.
// Each call reports failure as the system call would: -1 (or false) with errno set.
struct SystemCalls {
    int (*ioperm)(unsigned long from, unsigned long count, int turnOn);
    uint8_t (*inb)(uint16_t port);
    void (*outb)(uint8_t value, uint16_t port);

    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* arg);

    const char* (*getenv)(const char* name);
    uid_t (*getuid)();
    uid_t (*geteuid)();
    gid_t (*getgid)();
    gid_t (*getegid)();
    // The supplementary groups of the user with this uid (primary group gid included).
    bool (*userGroups)(uid_t uid, gid_t gid, std::vector<gid_t>* groups);
    int (*setgroups)(size_t count, const gid_t* groups);
    int (*setgid)(gid_t gid);
    int (*setuid)(uid_t uid);
    // The login name and home folder of the user with this uid; false when the user database
    // has no entry for it.
    bool (*userAccount)(uid_t uid, std::string* name, std::string* home);
    int (*setenv)(const char* name, const char* value, int overwrite);
    int (*unsetenv)(const char* name);
    // The uid and primary group of the user with this login name, or of the user with this
    // uid (name nullptr); false when the user database has no entry.
    bool (*userIds)(const char* name, uid_t* uid, gid_t* gid);
    // The capability sets (libcap's cap_get_proc and cap_get_ambient).
    int (*readCapabilities)(CapabilitySets* sets);
    // Empties the ambient, effective, permitted and inheritable sets (libcap's
    // cap_reset_ambient and cap_set_proc with an empty set).
    int (*clearCapabilities)();
    // getauxval(AT_SECURE): the kernel started the process with rights its caller does not
    // have (set-user-ID, set-group-ID, file capabilities).
    bool (*secureStart)();

    // Where the kernel lists its parallel ports (<procRoot>/sys/dev/parport/parportN/base-addr)
    // and where their ppdev nodes live (<devRoot>/parportN).
    std::string procRoot = "/proc";
    std::string devRoot = "/dev";
    // Where the per-user runtime folders live (<runRoot>/user/<uid>).
    std::string runRoot = "/run";
};

const SystemCalls& hostCalls();

// The parallel-port bases the program knows, in the order the cable is looked for.
using core::kLptBases;

// Called first thing in main(), before the application object, any window or file; main()
// installs the bus (link::InstallPortBus) and, for AccessKind::None, shows problem once in a
// plain box. When started as root through sudo, pkexec or doas (or as a set-user-ID root
// executable) it drops to the invoking user right after obtaining the ports and points HOME,
// USER, LOGNAME and XDG_RUNTIME_DIR at that user, so whatever the windowing library keeps
// lands in the user's home, not root's; started with capabilities it empties every
// capability set. After a privileged start it also applies LimitPluginSources. If any of
// this fails it prints the reason on stderr and ends the process (status 1).
PortAccess ObtainPortAccess(int argc, char** argv);

// The choice itself, on the given calls; it never ends the process.
PortAccess choosePortAccess(const SystemCalls& sys);

// For a process that holds port rights after a privileged start: the windowing library may
// load plugins from the system's plugin folder only. Unsets QT_PLUGIN_PATH,
// QT_QPA_PLATFORM_PLUGIN_PATH, QT_QPA_PLATFORMTHEME, QT_STYLE_OVERRIDE and GTK_MODULES, sets
// the library paths to the system plugin folder, and refuses the arguments -platformpluginpath
// and -plugin (with one or two dashes, "=value" or not). Returns an empty string, or the
// reason the start is refused. Must run before the application object is made.
QString LimitPluginSources(const SystemCalls& sys, int argc, char** argv);

} // namespace varnex::platform
