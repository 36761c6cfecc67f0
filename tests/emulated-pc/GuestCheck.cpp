// Runs inside the emulated PC, as root, against the machine's own 8254 and parallel port:
//   GuestCheck direct   ports through ioperm and in/out instructions, as the program takes
//                       them when it may
//   GuestCheck ppdev    ports through /dev/parport0 (the parport_pc and ppdev modules loaded),
//                       the timer on the host-clock model, as an ordinary user in group lp
//                       gets them; then a second claim of the held port, which must give up
//   GuestCheck privileged   as root: makes a set-user-ID root copy and a CAP_SYS_RAWIO copy
//                       of itself and starts each as user 1000 without groups ("report"
//                       mode): the ports taken, then /proc/self/status shows no privilege left
//   GuestCheck drop     as started through sudo (SUDO_UID and SUDO_GID set by the caller):
//                       the ports taken as root, then the process is the user, for good, with
//                       the ports still working and the user's home in the environment
// Prints one "PASS name: detail" or "FAIL name: detail" line per check and ends with
// "GUEST-DONE <mode> failures=N"; the exit status is the number of failures (capped at 100).

#include "core/Globals.h"
#include "core/ScriptedDialogs.h"
#include "link/PortBus.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"
#include "platform/DirectIoBus.h"
#include "platform/PortAccess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <grp.h>
#include <string>
#include <sys/capability.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace varnex;

namespace
{

int failures = 0;

void check(bool ok, const char* name, const std::string& detail)
{
    std::printf("%s %s: %s\n", ok ? "PASS" : "FAIL", name, detail.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

std::string hex(unsigned value, int digits = 2)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// DelayTicks(29829) is the 25 ms settling pause. Five runs, judged by their median, so one
// run stretched by the emulator's own scheduling does not decide.
void checkSettlingPause(const char* name)
{
    link::TimerStart(0xB0);
    const unsigned timeoutsBefore = link::DelayTimeouts();
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        const double start = monotonicMs();
        link::DelayTicks(link::kTicks25ms);
        ms.push_back(monotonicMs() - start);
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[2];
    std::string detail = "median " + std::to_string(median) + " ms of";
    for (double m : ms)
        detail += " " + std::to_string(m);
    check(median >= 22.5 && median <= 27.5, name, detail);
    check(link::DelayTimeouts() == timeoutsBefore, "delay-no-timeout",
          std::to_string(link::DelayTimeouts() - timeoutsBefore) + " waits gave up");
}

void checkCableSearch(core::ScriptedDialogs& dialogs)
{
    // The emulated port has nothing on pin 12 that follows pin 2: no cable.
    dialogs.clear();
    core::LptBasePort = 0x3BC;
    link::DetectCable();
    check(core::LptBasePort == 0x378, "cable-default-port", "LptBasePort " + hex(core::LptBasePort, 4));
    std::string text = dialogs.boxes.empty() ? std::string("(no box)") : dialogs.boxes[0].text.toStdString();
    std::replace(text.begin(), text.end(), '\r', '|');
    check(dialogs.boxes.size() == 1 &&
              dialogs.boxes[0].text ==
                  "Programmer Hardware not found . . .\rPrinter Port set to default LPT-1",
          "cable-message", text);
}

void checkTimerStop(link::PortBus& bus)
{
    link::TimerStop();
    const unsigned v = bus.in(0x61);
    check((v & 0x03) == 0, "timer-stop", "port 61 reads " + hex(v));
}

// The data register of a PC parallel port reads back what was written to it.
void checkDataRegister(link::PortBus& write, link::PortBus& read, const char* name)
{
    std::string detail;
    bool ok = true;
    for (unsigned value : {0x55u, 0xAAu, 0x08u, 0x00u}) {
        write.out(0x378, static_cast<uint8_t>(value));
        const unsigned back = read.in(0x378);
        detail += hex(value) + "->" + hex(back) + " ";
        ok = ok && back == value;
    }
    check(ok, name, detail);
}

int runDirect(core::ScriptedDialogs& dialogs)
{
    platform::PortAccess access = platform::ObtainPortAccess(0, nullptr);
    check(access.kind == platform::AccessKind::DirectIo, "access-direct",
          access.problem.isEmpty() ? std::string("ioperm granted") : access.problem.toStdString());
    if (access.kind != platform::AccessKind::DirectIo)
        return failures;
    link::InstallPortBus(access.bus.get());
    link::PortBus& bus = *access.bus;
    checkDataRegister(bus, bus, "lpt-data-readback");
    check(bus.in(0x279) == 0xFF, "no-port-at-0278", "status at 0279 reads " + hex(bus.in(0x279)));
    checkCableSearch(dialogs);
    checkSettlingPause("delay-25ms");
    checkTimerStop(bus);
    link::InstallPortBus(nullptr);
    return failures;
}

// Started through sudo: the ports are taken as root, then the process is the invoking user
// (uid and gid 1000 in the guest's user database, a member of lp) with no way back to root.
int runDrop()
{
    platform::PortAccess access = platform::ObtainPortAccess(0, nullptr);
    check(access.kind == platform::AccessKind::DirectIo, "drop-access-direct",
          access.problem.isEmpty() ? std::string("ioperm granted") : access.problem.toStdString());
    if (access.kind != platform::AccessKind::DirectIo)
        return failures;

    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    getresuid(&ruid, &euid, &suid);
    getresgid(&rgid, &egid, &sgid);
    gid_t groups[64];
    const int groupCount = getgroups(64, groups);
    std::string detail = "uid " + std::to_string(ruid) + "/" + std::to_string(euid) + "/" +
                         std::to_string(suid) + " gid " + std::to_string(rgid) + "/" + std::to_string(egid) +
                         "/" + std::to_string(sgid) + " groups";
    bool hasLp = false, hasRoot = false;
    for (int i = 0; i < groupCount; ++i) {
        detail += " " + std::to_string(groups[i]);
        hasLp = hasLp || groups[i] == 7;
        hasRoot = hasRoot || groups[i] == 0;
    }
    check(ruid == 1000 && euid == 1000 && suid == 1000 && rgid == 1000 && egid == 1000 && sgid == 1000 &&
              hasLp && !hasRoot,
          "drop-identity", detail);
    const int back = setuid(0);
    check(back == -1 && geteuid() == 1000, "drop-no-way-back",
          back == -1 ? std::string("setuid(0): ") + std::strerror(errno) : "setuid(0) succeeded");

    // ioperm's permission belongs to the process, not to root: the ports still answer.
    checkDataRegister(*access.bus, *access.bus, "drop-ports-kept");

    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v != nullptr ? v : "(unset)");
    };
    const std::string envDetail = "HOME=" + env("HOME") + " USER=" + env("USER") +
                                  " LOGNAME=" + env("LOGNAME") + " XDG_RUNTIME_DIR=" + env("XDG_RUNTIME_DIR");
    check(env("HOME") == "/home/ada" && env("USER") == "ada" && env("LOGNAME") == "ada" &&
              env("XDG_RUNTIME_DIR") == "/run/user/1000",
          "drop-environment", envDetail);
    return failures;
}

// While this process holds the port, another claim of it must give up instead of waiting for
// the port: a start-up that waits has no window and looks hung. The second choice runs in a
// child process, given 5000 ms before it counts as hung.
void checkBusyPort(const platform::SystemCalls& sys)
{
    int report[2];
    if (pipe(report) != 0) {
        check(false, "ppdev-busy-port", std::string("pipe: ") + std::strerror(errno));
        return;
    }
    const double start = monotonicMs();
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        platform::PortAccess again = platform::choosePortAccess(sys);
        const std::string text =
            (again.kind == platform::AccessKind::None ? "none|" : "claimed|") + again.problem.toStdString();
        if (write(report[1], text.data(), text.size()) < 0)
            _exit(2);
        _exit(0);
    }
    close(report[1]);
    bool finished = false;
    while (monotonicMs() - start < 5000) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            finished = true;
            break;
        }
        usleep(10000);
    }
    const double waited = monotonicMs() - start;
    if (!finished) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    std::string text;
    char chunk[512];
    for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    close(report[0]);
    std::replace(text.begin(), text.end(), '\r', '|');
    check(finished && text.rfind("none|", 0) == 0 &&
              text.find("/dev/parport0 (port 0378) is in use by another program") != std::string::npos,
          "ppdev-busy-port",
          (finished ? "gave up after " : "still waiting after ") + std::to_string(int(waited)) +
              " ms: " + text);
}

int failIoperm(unsigned long, unsigned long, int)
{
    errno = EPERM;
    return -1;
}

int runPpdev(core::ScriptedDialogs& dialogs)
{
    // The same choice as an ordinary user makes: ioperm refused, so the kernel's port.
    platform::SystemCalls sys = platform::hostCalls();
    sys.ioperm = failIoperm;
    platform::PortAccess access = platform::choosePortAccess(sys);
    check(access.kind == platform::AccessKind::Ppdev, "access-ppdev",
          access.problem.isEmpty() ? std::string("/dev/parport0 claimed") : access.problem.toStdString());
    if (access.kind != platform::AccessKind::Ppdev)
        return failures;

    // Root may also look at the registers directly: the ppdev bus must agree with them.
    const std::vector<platform::PortRange> ranges = platform::directIoRanges();
    if (!platform::openDirectIo(platform::hostCalls(), ranges)) {
        check(false, "ioperm-for-comparison", std::strerror(errno));
        return failures;
    }
    platform::DirectIoBus direct(platform::hostCalls(), ranges);
    link::PortBus& bus = *access.bus;
    checkDataRegister(bus, direct, "ppdev-data-reaches-port");
    bool same = true;
    std::string detail;
    for (unsigned value : {0x00u, 0x01u, 0xFFu}) {
        bus.out(0x378, static_cast<uint8_t>(value));
        const unsigned viaPpdev = bus.in(0x379), viaPort = direct.in(0x379);
        detail += hex(viaPpdev) + "/" + hex(viaPort) + " ";
        same = same && viaPpdev == viaPort;
    }
    check(same, "ppdev-status-as-register", detail);
    check(bus.in(0x279) == 0xFF, "ppdev-no-port-at-0278", "reads " + hex(bus.in(0x279)));

    link::InstallPortBus(access.bus.get());
    checkCableSearch(dialogs);
    checkSettlingPause("ppdev-delay-25ms");
    checkTimerStop(bus);
    link::InstallPortBus(nullptr);

    checkBusyPort(sys);
    return failures;
}

// The lines of /proc/self/status that tell who the process is and what it may do.
std::string statusLine(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    std::string found;
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, std::strlen(key)) == 0 && line[std::strlen(key)] == ':') {
            found = line + std::strlen(key) + 1;
            found.erase(0, found.find_first_not_of(" \t"));
            while (!found.empty() && (found.back() == '\n' || found.back() == ' '))
                found.pop_back();
            for (char& c : found)
                if (c == '\t')
                    c = ' ';
        }
    }
    if (f != nullptr)
        std::fclose(f);
    return found;
}

// A privileged copy (started by runPrivileged as user 1000 without groups): the ports taken,
// then nothing of the privilege left, as /proc/self/status shows it.
int runReport(int argc, char** argv, const std::string& name)
{
    platform::PortAccess access = platform::ObtainPortAccess(argc, argv);
    check(access.kind == platform::AccessKind::DirectIo, (name + "-ports").c_str(),
          access.problem.isEmpty() ? std::string("ioperm granted") : access.problem.toStdString());
    const std::string ids =
        "Uid " + statusLine("Uid") + ", Gid " + statusLine("Gid") + ", Groups '" + statusLine("Groups") + "'";
    check(statusLine("Uid") == "1000 1000 1000 1000" && statusLine("Gid") == "1000 1000 1000 1000" &&
              statusLine("Groups").empty(),
          (name + "-identity").c_str(), ids);
    const std::string caps = "CapInh " + statusLine("CapInh") + " CapPrm " + statusLine("CapPrm") +
                             " CapEff " + statusLine("CapEff") + " CapAmb " + statusLine("CapAmb");
    const std::string none = "0000000000000000";
    check(statusLine("CapInh") == none && statusLine("CapPrm") == none && statusLine("CapEff") == none &&
              statusLine("CapAmb") == none,
          (name + "-capabilities").c_str(), caps);
    check(std::getenv("QT_PLUGIN_PATH") == nullptr && std::getenv("QT_STYLE_OVERRIDE") == nullptr,
          (name + "-plugin-variables").c_str(), "QT_PLUGIN_PATH and QT_STYLE_OVERRIDE unset");
    if (access.kind == platform::AccessKind::DirectIo)
        checkDataRegister(*access.bus, *access.bus, (name + "-ports-kept").c_str());
    return failures;
}

// As root: a set-user-ID root copy and a CAP_SYS_RAWIO copy of this program, each started as
// user 1000 with no supplementary groups (as setpriv --clear-groups would) and with plugin
// variables set, run in report mode.
int runPrivileged(const char* self)
{
    struct Copy {
        const char* path;
        const char* name;
        bool setUserId;
    };
    for (const Copy& c : {Copy{"/tmp/check-suid", "suid", true}, Copy{"/tmp/check-cap", "cap", false}}) {
        std::string failed;
        std::FILE* in = std::fopen(self, "rb");
        std::FILE* out = std::fopen(c.path, "wb");
        char buffer[65536];
        std::size_t n = 0;
        while (in != nullptr && out != nullptr && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, n, out);
        if (in == nullptr || out == nullptr)
            failed = "copy";
        if (in != nullptr)
            std::fclose(in);
        if (out != nullptr && std::fclose(out) != 0)
            failed = "copy";
        if (failed.empty() && chmod(c.path, c.setUserId ? 04755 : 0755) != 0)
            failed = std::string("chmod: ") + std::strerror(errno);
        if (failed.empty() && !c.setUserId) {
            cap_t caps = cap_from_text("cap_sys_rawio+ep");
            if (cap_set_file(c.path, caps) != 0)
                failed = std::string("cap_set_file: ") + std::strerror(errno);
            cap_free(caps);
        }
        if (!failed.empty()) {
            check(false, (std::string(c.name) + "-install").c_str(), failed);
            continue;
        }
        const pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(1000) != 0 || setuid(1000) != 0)
                _exit(120);
            setenv("QT_PLUGIN_PATH", "/tmp/plugins", 1);
            setenv("QT_STYLE_OVERRIDE", "planted", 1);
            execl(c.path, c.path, "report", c.name, static_cast<char*>(nullptr));
            _exit(121);
        }
        int status = 0;
        waitpid(child, &status, 0);
        check(WIFEXITED(status) && WEXITSTATUS(status) == 0, (std::string(c.name) + "-run").c_str(),
              "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    }
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    core::ResetSharedState();
    core::ScriptedDialogs dialogs;
    core::InstallDialogs(&dialogs);
    if (mode == "direct")
        runDirect(dialogs);
    else if (mode == "ppdev")
        runPpdev(dialogs);
    else if (mode == "drop")
        runDrop();
    else if (mode == "privileged")
        runPrivileged(argv[0]);
    else if (mode == "report" && argc > 2)
        runReport(argc, argv, argv[2]);
    else
        check(false, "mode", "usage: GuestCheck direct|ppdev|drop|privileged|report NAME");
    std::printf("GUEST-DONE %s failures=%d\n", mode.c_str(), failures);
    std::fflush(stdout);
    return std::min(failures, 100);
}
