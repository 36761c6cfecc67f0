#pragma once
// How the program for real hardware reaches the I/O ports, chosen once at start-up: direct
// port I/O when the process may (root or CAP_SYS_RAWIO), else ppdev for each parallel port
// the kernel exposes, else nothing (every read floats high, so no cable is found).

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
    // Started through sudo (or set-user-ID root), the process could not become the invoking
    // user again. It must not go on as root: ObtainPortAccess() prints problem and ends the
    // process.
    bool fatal = false;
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

// Called first thing in main(), before any window or file is opened; main() installs the
// bus (link::InstallPortBus) and, for AccessKind::None, shows problem once in a plain box.
// When started as root through sudo (or as a set-user-ID root executable) it drops to the
// invoking user right after obtaining the ports and points HOME, USER, LOGNAME and XDG_RUNTIME_DIR at that
// user, so whatever the windowing library keeps lands in the user's home, not root's; if the drop fails it
// prints the reason on stderr and ends the process (status 1).
PortAccess ObtainPortAccess();

// The choice itself, on the given calls; it never ends the process.
PortAccess choosePortAccess(const SystemCalls& sys);

} // namespace varnex::platform
