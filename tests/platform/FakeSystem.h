#pragma once
// A pretend operating system for the port-access choice: ioperm, device files, ioctls and
// the process identity, with a log of every call in order, and a temporary /proc tree with
// the parallel ports the kernel would list.

#include "platform/PortAccess.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace varnex::platform::testing
{

struct FakeSystem {
    // ioperm: the errno it fails with (0 = never fails), from its iopermFailAtCall-th
    // request to turn ports on (counted from 1).
    int iopermErrno = 0;
    int iopermFailAtCall = 1;
    int iopermCalls = 0;
    std::set<uint16_t> permitted; // ports ioperm has turned on and not off

    // Device files by name under dev/ ("parport0"): errno of open (0 = opens; a name not
    // listed does not exist) and errno of PPCLAIM (not listed = claimed).
    std::map<std::string, int> openErrno;
    std::map<std::string, int> claimErrno;
    std::map<int, std::string> openFds; // fd -> path, while open
    int nextFd = 10;
    std::map<int, uint8_t> statusByte; // what PPRSTATUS hands back, per fd
    std::map<int, uint8_t> dataByte;   // last PPWDATA, per fd
    bool ioctlFails = false;           // every data/status ioctl fails (device gone)
    std::set<std::string> cableOn;     // nodes with the cable: status bit 5 follows data D0

    std::map<uint16_t, uint8_t> portValue; // what inb reads

    // Identity: real, effective and saved ids as the kernel keeps them.
    uid_t ruid = 1000, euid = 1000, suid = 1000;
    gid_t rgid = 1000, egid = 1000, sgid = 1000;
    std::vector<gid_t> groups;
    std::map<std::string, std::string> env;
    std::vector<gid_t> userGroups{1000, 7, 24}; // what the group database says of the user
    struct Account {
        std::string name, home;
        gid_t gid = 1000; // primary group
    };
    std::map<uid_t, Account> accounts{{1000, {"ada", "/home/ada"}}}; // the user database
    int setgroupsErrno = 0, setgidErrno = 0, setuidErrno = 0;
    bool setuidKeepsSavedRoot = false;  // a broken switch that leaves root within reach
    bool setgidKeepsSavedGroup = false; // the same for the group: the saved gid stays

    // Capability sets, as cap_get_proc and cap_get_ambient read them. Clearing empties them
    // unless it fails with capClearErrno (nothing changes) or leaves capsLeftAfterClear (a
    // clear that reports success but does not take: a kernel or libcap fault).
    CapabilitySets caps;
    int capClearErrno = 0;
    std::optional<CapabilitySets> capsLeftAfterClear;
    int capReadErrno = 0;
    bool secure = false; // getauxval(AT_SECURE)

    std::vector<std::string> log; // "ioperm 378 3 1", "open /dev/parport0", "setuid 1000"...

    std::filesystem::path root; // holds proc/, dev/ and run/
    void exposePort(int index, const std::string& baseAddrText);
    void makeRuntimeDir(uid_t uid); // run/user/<uid>, as a login manager makes it

    SystemCalls calls() const; // the calls, bound to this object
};

// The one FakeSystem the calls act on (function pointers carry no object).
FakeSystem& fake();
void resetFake();

std::string hex(unsigned value);

} // namespace varnex::platform::testing
