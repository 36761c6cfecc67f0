/*
 * Drives choosePortAccess and LimitPluginSources against the FakeSystem, then checks both the
 * returned result and the exact calls made, read back from the fake's log. Each test starts from
 * cleared shared state and a fresh fake, sets up errnos, exposed ports, device nodes, ids,
 * environment or capabilities, and calls choosePortAccess once with f.calls(). It then inspects
 * the PortAccess it got (kind, fatal, problem, privilegedStart, bus) alongside the fake's ids,
 * descriptors and environment. Call order is checked by comparing log indexes. Parameterised
 * suites cover the choice of access, leaving root, the environment, the invoking tool and
 * capabilities, and fixtures on top exercise the ppdev bus and the link running over it.
 */
#include "FakeSystem.h"

#include "core/Globals.h"
#include "core/ScriptedDialogs.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"
#include "platform/PortAccess.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

using namespace varnex;
using namespace varnex::platform;
using namespace varnex::platform::testing;

namespace
{

// Every test gets cleared shared state and a fresh fake: a new temporary tree, non-root ids of
// 1000, and ioperm that succeeds.
class PortAccessTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        core::ResetSharedState();
        resetFake();
    }

    // Matches by prefix, so "set" catches setenv, setgroups, setgid and setuid alike. An empty
    // result for "set" therefore means neither the identity nor the environment was touched.
    static std::vector<std::string> logStartingWith(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& entry : fake().log)
            if (entry.compare(0, prefix.size(), prefix) == 0)
                out.push_back(entry);
        return out;
    }

    // Returns the first exact match, or npos when the entry is absent. npos compares larger than
    // every found index, so an ordering check passes when its later entry is missing.
    static std::size_t logIndex(const std::string& entry)
    {
        for (std::size_t i = 0; i < fake().log.size(); ++i)
            if (fake().log[i] == entry)
                return i;
        return std::string::npos;
    }
};

// ---- which access is chosen, and what the user is told ------------------------------------

struct ChoiceCase {
    const char* name;
    // Sets all three uids to 0 and gives no sudo variables, so no switch to another user applies.
    bool root; // effective uid 0, not through sudo
    bool iopermWorks;
    std::vector<std::pair<int, std::string>> exposed;    // parportN, text of its base-addr
    std::vector<std::pair<std::string, int>> devices;    // node under /dev, errno of open
    std::vector<std::pair<std::string, int>> claimFails; // node, errno of PPCLAIM
    AccessKind kind;
    // The test checks that each listed base takes writes and that the number of open descriptors
    // matches. It does not check the order of the list.
    std::vector<uint16_t> claimedBases; // ppdev: bases served, in the order given
    // Substrings that the problem text must contain.
    std::vector<std::string> problemHas;
};

// The base-addr texts are decimal: 888, 632 and 956 are 0x378, 0x278 and 0x3BC, and 53264 is none
// of the three. The case listing parport0 to parport2 as 0x3BC, 0x378 and 0x278 expects the bases
// named in the order 0x378, 0x278, 0x3BC.
const ChoiceCase kChoiceCases[] = {
    {"DirectIoWhenIopermWorks",
     false,
     true,
     {{0, "888\t0\n"}},
     {{"parport0", 0}},
     {},
     AccessKind::DirectIo,
     {},
     {}},
    {"PpdevWhenIopermIsRefused",
     false,
     false,
     {{0, "888\t0\n"}},
     {{"parport0", 0}},
     {},
     AccessKind::Ppdev,
     {0x378},
     {}},
    {"PpdevAtEveryExposedBaseInCableOrder",
     false,
     false,
     {{0, "956\t0\n"}, {1, "888\t1912\n"}, {2, "632\t0\n"}},
     {{"parport0", 0}, {"parport1", 0}, {"parport2", 0}},
     {},
     AccessKind::Ppdev,
     {0x378, 0x278, 0x3BC},
     {}},
    {"OneBaseRefusedAnotherClaimed",
     false,
     false,
     {{0, "888\t0\n"}, {1, "632\t0\n"}},
     {{"parport0", 0}, {"parport1", 0}},
     {{"parport0", EBUSY}},
     AccessKind::Ppdev,
     {0x278},
     {}},
    {"NothingExposed",
     false,
     false,
     {},
     {{"parport0", 0}},
     {},
     AccessKind::None,
     {},
     {"The system shows no parallel port at 0378, 0278 or 03BC"}},
    {"PortAtAnotherBaseIsNotUsed",
     false,
     false,
     {{0, "53264\t53268\n"}},
     {{"parport0", 0}},
     {},
     AccessKind::None,
     {},
     {"no parallel port at 0378, 0278 or 03BC"}},
    {"UnreadableBaseAddrIsIgnored",
     false,
     false,
     {{0, "none\n"}},
     {{"parport0", 0}},
     {},
     AccessKind::None,
     {},
     {"no parallel port at 0378"}},
    {"DeviceNodeMissing",
     false,
     false,
     {{0, "888\t0\n"}},
     {},
     {},
     AccessKind::None,
     {},
     {"/parport0 (port 0378) is missing: the driver module ppdev is not loaded."}},
    {"PermissionDenied",
     false,
     false,
     {{1, "632\t0\n"}},
     {{"parport1", EACCES}},
     {},
     AccessKind::None,
     {},
     {"/parport1 (port 0278) may not be opened: Permission denied."}},
    {"ClaimRefused",
     false,
     false,
     {{0, "888\t0\n"}},
     {{"parport0", 0}},
     {{"parport0", EBUSY}},
     AccessKind::None,
     {},
     {"/parport0 (port 0378) is in use by another program or driver", "Device or resource busy"}},
    {"RootWithIopermRefused",
     true,
     false,
     {},
     {},
     {},
     AccessKind::None,
     {},
     {"Direct port access was refused: Operation not permitted."}},
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChoiceTest : public PortAccessTest, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(ChoiceTest, ChoosesTheAccessAndExplainsAFailure)
{
    const ChoiceCase& c = GetParam();
    FakeSystem& f = fake();
    if (c.root)
        f.ruid = f.euid = f.suid = 0;
    if (!c.iopermWorks)
        f.iopermErrno = EPERM;
    for (const auto& [index, text] : c.exposed)
        f.exposePort(index, text);
    for (const auto& [name, err] : c.devices)
        f.openErrno[name] = err;
    for (const auto& [name, err] : c.claimFails)
        f.claimErrno[name] = err;

    PortAccess access = choosePortAccess(f.calls());

    EXPECT_EQ(access.kind, c.kind);
    // None of the choice cases is fatal; only a failed switch of user or a failed capability clear
    // is.
    EXPECT_FALSE(access.fatal);
    // Even with no access the bus exists, and every port on it reads 0xFF.
    ASSERT_NE(access.bus, nullptr);
    if (c.kind == AccessKind::DirectIo) {
        EXPECT_TRUE(logStartingWith("open").empty()) << "direct I/O needs no device file";
        EXPECT_TRUE(access.problem.isEmpty());
    }
    if (c.kind == AccessKind::Ppdev) {
        EXPECT_TRUE(access.problem.isEmpty());
        // Each served base answers its data register through its own descriptor.
        EXPECT_EQ(f.openFds.size(), c.claimedBases.size());
        for (uint16_t base : c.claimedBases) {
            f.log.clear();
            // Writing 0x5A must produce exactly one PPWDATA, which shows the base has a descriptor
            // of its own.
            access.bus->out(base, 0x5A);
            ASSERT_EQ(logStartingWith("wdata").size(), 1u) << hex(base);
        }
        // A base that was not claimed gets no PPWDATA, and its status port floats at 0xFF.
        for (uint16_t base : {0x378, 0x278, 0x3BC}) {
            if (std::find(c.claimedBases.begin(), c.claimedBases.end(), base) != c.claimedBases.end())
                continue;
            f.log.clear();
            access.bus->out(base, 0x5A);
            EXPECT_TRUE(logStartingWith("wdata").empty()) << hex(base);
            EXPECT_EQ(access.bus->in(base + 1), 0xFF) << hex(base);
        }
    }
    if (c.kind == AccessKind::None) {
        EXPECT_TRUE(f.openFds.empty()) << "a port not used must not stay open";
        // The timer ports 0x42 and 0x61 float as well, because without ioperm there is no direct
        // access to them either.
        for (uint16_t port : {0x378, 0x379, 0x278, 0x279, 0x3BD, 0x42, 0x61})
            EXPECT_EQ(access.bus->in(port), 0xFF) << hex(port);
        // The lines of the problem are joined by '\r' and never '\n'. The first line is the fixed
        // headline and the last line is the advice on rights.
        const QStringList lines = access.problem.split('\r');
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.first(),
                  "Varnex has no access to the parallel port, so it cannot reach the programmer.");
        EXPECT_TRUE(lines.last().contains("join the group lp")) << lines.last().toStdString();
        EXPECT_TRUE(lines.last().contains("log in again")) << lines.last().toStdString();
        EXPECT_TRUE(lines.last().contains("sudo")) << lines.last().toStdString();
        EXPECT_FALSE(access.problem.contains('\n'));
    }
    for (const std::string& text : c.problemHas)
        EXPECT_TRUE(access.problem.contains(QString::fromStdString(text)))
            << "missing: " << text << "\nin: " << access.problem.toStdString();
}

// Each instance is named after its case, so a failure names the case in the test id.
INSTANTIATE_TEST_SUITE_P(Cases, ChoiceTest, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The one command that loads what is missing, on its own line before the advice on rights;
// only where a module is missing, not where the rights or the port's owner are the problem.
TEST_F(PortAccessTest, MissingDriverModulesComeWithTheCommandThatLoadsThem)
{
    const QString hint = "To load the driver modules: sudo modprobe parport_pc ppdev";
    const struct {
        const char* name;
        bool exposed;
        // A negative value leaves openErrno without an entry for the node, so open fails with
        // ENOENT.
        int openErrno; // -1: no node under /dev
        int claimErrno;
        bool hinted;
    } cases[] = {
        {"no port listed", false, 0, 0, true},
        {"port listed, node missing", true, -1, 0, true},
        {"node refused", true, EACCES, 0, false},
        {"port held", true, 0, EBUSY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's SetUp runs once for the whole loop, so each case resets the fake itself.
        resetFake();
        FakeSystem& f = fake();
        f.iopermErrno = EPERM;
        if (c.exposed)
            f.exposePort(0, "888\t0\n");
        if (c.openErrno >= 0)
            f.openErrno["parport0"] = c.openErrno;
        if (c.claimErrno != 0)
            f.claimErrno["parport0"] = c.claimErrno;
        const PortAccess access = choosePortAccess(f.calls());
        ASSERT_EQ(access.kind, AccessKind::None);
        const QStringList lines = access.problem.split('\r');
        EXPECT_EQ(lines.contains(hint), c.hinted) << access.problem.toStdString();
        if (c.hinted) {
            // The hint must be the second-to-last line, right before the rights advice that ends
            // the text.
            EXPECT_EQ(lines.indexOf(hint), lines.size() - 2) << "just before the advice on rights";
        }
    }
}

TEST_F(PortAccessTest, DirectIoAsksForTheTimerAndAllThreeParallelPorts)
{
    // The default fake is a non-root user whose ioperm works. The expected log shows five requests
    // in order: 0x42 for two ports (0x42 and 0x43), 0x61 for one, then three ports at each
    // parallel base.
    PortAccess access = choosePortAccess(fake().calls());
    ASSERT_EQ(access.kind, AccessKind::DirectIo);
    EXPECT_EQ(logStartingWith("ioperm"),
              (std::vector<std::string>{"ioperm 42 2 1", "ioperm 61 1 1", "ioperm 378 3 1", "ioperm 278 3 1",
                                        "ioperm 3BC 3 1"}));
}

TEST_F(PortAccessTest, PartlyGrantedPortsAreGivenBack)
{
    fake().iopermErrno = EPERM;
    // Requests 1 and 2 (0x42 and 0x61) succeed and request 3 fails. An empty permitted set
    // afterwards shows that both granted ranges were turned off again.
    fake().iopermFailAtCall = 3; // the timer ports granted, the first parallel port refused
    PortAccess access = choosePortAccess(fake().calls());
    EXPECT_EQ(access.kind, AccessKind::None);
    EXPECT_TRUE(fake().permitted.empty());
    EXPECT_EQ(access.bus->in(0x61), 0xFF);
}

// ---- the buses put the bytes where the hardware is -----------------------------------

TEST_F(PortAccessTest, DirectIoBusReachesOnlyThePermittedPorts)
{
    FakeSystem& f = fake();
    // 0x3F8 is given a value so that reading 0xFF from it below proves the bus never asked inb.
    f.portValue = {{0x379, 0x87}, {0x61, 0x32}, {0x42, 0x9C}, {0x3BD, 0x7F}, {0x3F8, 0x00}};
    PortAccess access = choosePortAccess(f.calls());
    ASSERT_EQ(access.kind, AccessKind::DirectIo);
    link::PortBus& bus = *access.bus;

    f.log.clear();
    bus.out(0x378, 0x55);
    bus.out(0x43, 0xB0);
    // 0x43 lies inside the range granted from 0x42, and 0x27A lies inside 0x278 to 0x27A.
    bus.out(0x27A, 0x0C);
    EXPECT_EQ(f.log, (std::vector<std::string>{"outb 378 55", "outb 43 B0", "outb 27A C"}));

    struct Read {
        uint16_t port;
        uint8_t value;
    };
    for (const Read& r : {Read{0x379, 0x87}, Read{0x61, 0x32}, Read{0x42, 0x9C}, Read{0x3BD, 0x7F}})
        EXPECT_EQ(bus.in(r.port), r.value) << hex(r.port);

    // Outside the granted ports the instruction would kill the process: the bus floats.
    f.log.clear();
    // Every one of these lies outside the five granted ranges: 0x37B is one past the first
    // parallel range, and 0x40 is just below the timer range.
    for (uint16_t port : {0x3F8, 0x37B, 0x40, 0x60, 0x1378, 0xFFFF}) {
        EXPECT_EQ(bus.in(port), 0xFF) << hex(port);
        bus.out(port, 0x00);
    }
    // An empty log shows that no inb or outb was issued for any of them.
    EXPECT_TRUE(f.log.empty());
}

class PpdevBusTest : public PortAccessTest
{
  protected:
    // Sets up one port, 0x378 through parport0, reached only through ppdev. A fatal assertion here
    // keeps the test body from running. fd becomes the single open descriptor.
    void SetUp() override
    {
        PortAccessTest::SetUp();
        FakeSystem& f = fake();
        f.iopermErrno = EPERM;
        f.exposePort(0, "888\t0\n");
        f.openErrno["parport0"] = 0;
        access = choosePortAccess(f.calls());
        ASSERT_EQ(access.kind, AccessKind::Ppdev);
        ASSERT_EQ(f.openFds.size(), 1u);
        fd = f.openFds.begin()->first;
    }
    PortAccess access;
    int fd = -1;
};

TEST_F(PpdevBusTest, ClaimsTheOpenedPortAndDrivesItsDataLinesForward)
{
    const std::string n = std::to_string(fd);
    EXPECT_LT(logIndex("claim " + n), logIndex("datadir " + n + " 0"));
    // The ordering check above passes when the datadir entry is missing, so its presence is
    // checked on its own.
    EXPECT_NE(logIndex("datadir " + n + " 0"), std::string::npos);
}

TEST_F(PpdevBusTest, StatusReadsExactlyAsTheRegister)
{
    // Bit 7 (BUSY) is inverted by the port hardware; the program expects it as read.
    for (uint8_t status : {0x00, 0x07, 0x20, 0x40, 0x7F, 0x80, 0x87, 0xDF, 0xFF}) {
        fake().statusByte[fd] = status;
        EXPECT_EQ(access.bus->in(0x379), status) << hex(status);
    }
}

TEST_F(PpdevBusTest, DataWritesGoOutUnchanged)
{
    for (uint8_t value : {0x00, 0x01, 0x08, 0x80, 0xB9, 0xFF}) {
        access.bus->out(0x378, value);
        EXPECT_EQ(fake().dataByte[fd], value);
        // Reading the data port goes back through PPRDATA and returns the byte just written.
        EXPECT_EQ(access.bus->in(0x378), value);
    }
    // The status register takes no writes; the control register is left to the kernel.
    fake().log.clear();
    access.bus->out(0x379, 0x00);
    access.bus->out(0x37A, 0x00);
    EXPECT_TRUE(logStartingWith("wdata").empty());
    EXPECT_EQ(access.bus->in(0x37A), 0xFF);
}

TEST_F(PpdevBusTest, AFailingDeviceReadsAsNoCable)
{
    fake().statusByte[fd] = 0x20;
    fake().ioctlFails = true;
    // When the ioctls fail, status and data both read 0xFF, even though a status byte is
    // configured.
    EXPECT_EQ(access.bus->in(0x379), 0xFF);
    EXPECT_EQ(access.bus->in(0x378), 0xFF);
}

TEST_F(PpdevBusTest, ReleasesAndClosesWhenDone)
{
    // Destroying the bus must release the port before closing its descriptor, and must leave
    // nothing open.
    access.bus.reset();
    const std::string n = std::to_string(fd);
    ASSERT_NE(logIndex("release " + n), std::string::npos);
    EXPECT_LT(logIndex("release " + n), logIndex("close " + n));
    EXPECT_TRUE(fake().openFds.empty());
}

TEST_F(PpdevBusTest, TimerCountsAtThePitRateOfRealTime)
{
    using Clock = std::chrono::steady_clock;
    link::PortBus& bus = *access.bus;
    // Sets the count to 0xFFFF. readCount then reads the low byte and the high byte in that order.
    bus.out(0x61, 0x01); // gate open, speaker off
    bus.out(0x43, 0xB0); // channel 2, low then high byte, mode 0
    bus.out(0x42, 0xFF);
    bus.out(0x42, 0xFF);
    auto readCount = [&bus] {
        const unsigned low = bus.in(0x42);
        return low | unsigned(bus.in(0x42)) << 8;
    };
    // The count is compared with host time bracketing the two reads. A host that stalls
    // for more than 40 ms (a wrap of the count is 55 ms) makes that try unusable: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto before = Clock::now();
        const unsigned first = readCount();
        const auto afterFirst = Clock::now();
        // A busy wait of 5 ms, which is about 5966 ticks.
        while (Clock::now() - afterFirst < std::chrono::milliseconds(5)) {
        }
        const auto beforeSecond = Clock::now();
        const unsigned second = readCount();
        const auto after = Clock::now();
        // More than 40 ms around the two reads could hide a wrap of the 16-bit count, so that try
        // is discarded.
        if (after - before > std::chrono::milliseconds(40))
            continue;
        // The count runs down, and masking to 16 bits covers a wrap: a first read of 0x0010 and a
        // second of 0xFFF0 give 0x0020 ticks.
        const unsigned ticks = (first - second) & 0xFFFF;
        auto toTicks = [](Clock::duration d) {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() * 1193182.0 / 1e9;
        };
        // The lower bound comes from the time between the two reads and the upper bound from the
        // time around both; the +1 on each side allows for one tick lost in reading.
        EXPECT_GE(ticks + 1, toTicks(beforeSecond - afterFirst));
        EXPECT_LE(ticks, toTicks(after - before) + 1);
        return;
    }
    GTEST_SKIP() << "the host stalled in every try";
}

// ---- giving up root after a start through sudo -------------------------------------------

struct DropCase {
    const char* name;
    std::map<std::string, std::string> env;
    int setgroupsErrno, setgidErrno, setuidErrno;
    bool keepsSavedRoot;
    bool fatal;
    // When the case is fatal, only the problem text is checked.
    uid_t endUid; // when not fatal: the uid the process goes on with (real, effective, saved)
    const char* problemHas;
    // The real uid and the real gid are both set to this value, while the effective and saved ids
    // stay 0.
    uid_t startRuid = 0; // 1000: a set-user-ID root executable started by user 1000
    // The groups the process starts with, and those it goes on with when not fatal. A start
    // through sudo has root's and ends with the user's from the group database; a set-user-ID
    // start keeps what its caller had (exec keeps them), even fewer than the database lists.
    std::vector<gid_t> startGroups{0};
    std::vector<gid_t> endGroups{1000, 7, 24};
};

// The variables of a sudo start by user 1000 with group 1000.
const std::map<std::string, std::string> kSudo{{"SUDO_UID", "1000"}, {"SUDO_GID", "1000"}};

// The garbled uid uses a letter O in place of a zero, and 4294967295 is the largest 32-bit value.
// Every one of these cases has to be refused. Set-user-ID cases give startRuid 1000, and their
// group lists end exactly as they started.
const DropCase kDropCases[] = {
    {"SudoStartEndsAsTheUser", kSudo, 0, 0, 0, false, false, 1000, ""},
    {"RootLoginStaysRoot", {}, 0, 0, 0, false, false, 0, ""},
    {"SudoByRootStaysRoot", {{"SUDO_UID", "0"}, {"SUDO_GID", "0"}}, 0, 0, 0, false, false, 0, ""},
    {"SetgroupsRefused", kSudo, EPERM, 0, 0, false, true, 0, "(setgroups: Operation not permitted)"},
    {"SetgidRefused", kSudo, 0, EPERM, 0, false, true, 0, "(setgid: Operation not permitted)"},
    {"SetuidRefused", kSudo, 0, 0, EAGAIN, false, true, 0, "(setuid: Resource temporarily unavailable)"},
    {"RootStillWithinReach", kSudo, 0, 0, 0, true, true, 1000, "(root could be regained after the switch)"},
    {"GarbledUid",
     {{"SUDO_UID", "10O0"}, {"SUDO_GID", "1000"}},
     0,
     0,
     0,
     false,
     true,
     0,
     "SUDO_UID and SUDO_GID"},
    {"UidWithoutGid", {{"SUDO_UID", "1000"}}, 0, 0, 0, false, true, 0, "SUDO_UID and SUDO_GID"},
    {"UidOutOfRange",
     {{"SUDO_UID", "4294967295"}, {"SUDO_GID", "1000"}},
     0,
     0,
     0,
     false,
     true,
     0,
     "SUDO_UID and SUDO_GID"},
    {"SetUserIdRootEndsAsTheRealUser", {}, 0, 0, 0, false, false, 1000, "", 1000, {}, {}},
    {"SetUserIdRootIgnoresSudoVariablesSayingRoot",
     {{"SUDO_UID", "0"}, {"SUDO_GID", "0"}},
     0,
     0,
     0,
     false,
     false,
     1000,
     "",
     1000,
     {1000, 24},
     {1000, 24}},
    {"SetUserIdRootIgnoresSudoVariablesNamingAnother",
     {{"SUDO_UID", "1001"}, {"SUDO_GID", "1001"}},
     0,
     0,
     0,
     false,
     false,
     1000,
     "",
     1000,
     {1000, 24},
     {1000, 24}},
    {"SetUserIdRootSetuidRefused", {}, 0, 0, EAGAIN, false, true, 0, "user who started it (setuid: ", 1000},
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class DropTest : public PortAccessTest, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(DropTest, BecomesTheInvokingUserAfterTakingThePorts)
{
    const DropCase& c = GetParam();
    FakeSystem& f = fake();
    // Starts as root throughout, then overwrites the real uid and gid with startRuid. A start with
    // 1000 thus has real ids of 1000 and effective and saved ids of 0.
    f.ruid = f.euid = f.suid = 0;
    f.rgid = f.egid = f.sgid = 0;
    f.ruid = c.startRuid;
    f.rgid = static_cast<gid_t>(c.startRuid);
    f.groups = c.startGroups;
    f.env = c.env;
    f.setgroupsErrno = c.setgroupsErrno;
    f.setgidErrno = c.setgidErrno;
    f.setuidErrno = c.setuidErrno;
    f.setuidKeepsSavedRoot = c.keepsSavedRoot;

    PortAccess access = choosePortAccess(f.calls());

    EXPECT_EQ(access.fatal, c.fatal);
    if (c.fatal) {
        EXPECT_EQ(access.kind, AccessKind::None);
        EXPECT_EQ(access.bus->in(0x379), 0xFF);
        // The expected opening depends on the start: startRuid 0 means a sudo start, 1000 a
        // set-user-ID one.
        EXPECT_TRUE(access.problem.startsWith(c.startRuid == 0 ? "Varnex was started with sudo but could not "
                                                                 "become the invoking user again"
                                                               : "Varnex runs set-user-ID root but could not "
                                                                 "become the user who started it"))
            << access.problem.toStdString();
        EXPECT_TRUE(access.problem.endsWith("\rIt does not run as root: start it again."))
            << access.problem.toStdString();
        EXPECT_TRUE(access.problem.contains(c.problemHas)) << access.problem.toStdString();
        return;
    }
    EXPECT_EQ(access.kind, AccessKind::DirectIo);
    EXPECT_TRUE(access.problem.isEmpty());
    EXPECT_EQ(f.ruid, c.endUid);
    EXPECT_EQ(f.euid, c.endUid);
    // A process that stays root must never call setuid at all.
    if (c.endUid == 0) {
        EXPECT_TRUE(logStartingWith("setuid").empty());
        return;
    }
    // A saved uid of 1000 shows that root can no longer be regained.
    EXPECT_EQ(f.suid, 1000u);
    EXPECT_EQ(f.rgid, 1000u);
    EXPECT_EQ(f.egid, 1000u);
    EXPECT_EQ(f.sgid, 1000u);
    EXPECT_EQ(f.groups, c.endGroups);
    if (c.startRuid != 0) {
        EXPECT_TRUE(logStartingWith("setgroups").empty()) << "a set-user-ID start keeps its caller's groups";
        // "ioperm 3BC 3 1" is the last of the five port requests. A set-user-ID start makes no
        // setgroups call and keeps the groups it started with.
        EXPECT_LT(logIndex("ioperm 3BC 3 1"), logIndex("setgid 1000"));
        EXPECT_LT(logIndex("setgid 1000"), logIndex("setuid 1000"));
        return;
    }
    // Ports first, then groups, group, user: after setuid nothing else could be changed.
    EXPECT_LT(logIndex("ioperm 3BC 3 1"), logIndex("setgroups 1000 7 24"));
    EXPECT_LT(logIndex("setgroups 1000 7 24"), logIndex("setgid 1000"));
    EXPECT_LT(logIndex("setgid 1000"), logIndex("setuid 1000"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DropTest, ::testing::ValuesIn(kDropCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What sudo hands over (root's home and names, maybe root's runtime folder) must not outlive
// the switch: the windowing library keeps its settings and caches where these point.
struct EnvironmentCase {
    const char* name;
    // A value starting with "@run" stands for the fake's own run directory, which is a temporary
    // path that differs for each process.
    std::map<std::string, std::string> env; // before the start
    // When the folder is absent, the expected result is that the user's runtime variable is
    // removed, not pointed at a folder that does not exist.
    bool runtimeDirExists;                  // <run>/user/1000
    std::map<std::string, std::string> after;
    std::vector<std::string> absentAfter;
};

const EnvironmentCase kEnvironmentCases[] = {
    {"SudoStartGetsTheUsersHomeAndNames",
     {{"SUDO_UID", "1000"}, {"SUDO_GID", "1000"}, {"HOME", "/root"}, {"USER", "root"}, {"LOGNAME", "root"}},
     true,
     {{"HOME", "/home/ada"}, {"USER", "ada"}, {"LOGNAME", "ada"}, {"XDG_RUNTIME_DIR", "@run/user/1000"}},
     {}},
    {"RootsRuntimeFolderIsNotKept",
     {{"SUDO_UID", "1000"}, {"SUDO_GID", "1000"}, {"HOME", "/root"}, {"XDG_RUNTIME_DIR", "/run/user/0"}},
     false,
     {{"HOME", "/home/ada"}},
     {"XDG_RUNTIME_DIR"}},
    {"RootLoginKeepsItsOwn",
     {{"HOME", "/root"}, {"USER", "root"}, {"XDG_RUNTIME_DIR", "/run/user/0"}},
     true,
     {{"HOME", "/root"}, {"USER", "root"}, {"XDG_RUNTIME_DIR", "/run/user/0"}},
     {}},
};

void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnvironmentTest : public PortAccessTest, public ::testing::WithParamInterface<EnvironmentCase>
{
};

TEST_P(EnvironmentTest, PointsAtTheUserTheProcessBecame)
{
    const EnvironmentCase& c = GetParam();
    FakeSystem& f = fake();
    f.ruid = f.euid = f.suid = 0;
    f.rgid = f.egid = f.sgid = 0;
    f.env = c.env;
    if (c.runtimeDirExists)
        f.makeRuntimeDir(1000);

    PortAccess access = choosePortAccess(f.calls());
    ASSERT_FALSE(access.fatal) << access.problem.toStdString();

    for (const auto& [name, value] : c.after) {
        std::string expected = value;
        // rfind with position 0 only tests for the prefix; substr(4) then drops "@run" and keeps
        // "/user/1000".
        if (expected.rfind("@run", 0) == 0)
            expected = (f.root / "run").string() + expected.substr(4);
        ASSERT_EQ(f.env.count(name), 1u) << name;
        EXPECT_EQ(f.env[name], expected) << name;
    }
    for (const std::string& name : c.absentAfter)
        EXPECT_EQ(f.env.count(name), 0u) << name << " = " << f.env[name];
}

INSTANTIATE_TEST_SUITE_P(Cases, EnvironmentTest, ::testing::ValuesIn(kEnvironmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortAccessTest, OrdinaryUserIgnoresSudoVariables)
{
    // A non-root process with sudo variables must neither switch user nor change its environment.
    // Refused ioperm here leads to no access, which is not fatal.
    fake().env = kSudo;
    fake().iopermErrno = EPERM;
    PortAccess access = choosePortAccess(fake().calls());
    EXPECT_FALSE(access.fatal);
    EXPECT_TRUE(logStartingWith("set").empty());
}

TEST_F(PortAccessTest, RefusedSwitchGivesBackTheClaimedPort)
{
    FakeSystem& f = fake();
    f.ruid = f.euid = f.suid = 0;
    f.env = kSudo;
    // Root is refused direct I/O, so ppdev is claimed first. The switch then fails, and the
    // claimed port must be released and closed before the fatal result is returned.
    f.iopermErrno = EPERM; // a locked-down kernel: root, yet no direct I/O
    f.exposePort(0, "888\t0\n");
    f.openErrno["parport0"] = 0;
    f.setuidErrno = EPERM;
    PortAccess access = choosePortAccess(f.calls());
    EXPECT_TRUE(access.fatal);
    EXPECT_FALSE(logStartingWith("claim").empty());
    EXPECT_FALSE(logStartingWith("release").empty());
    EXPECT_TRUE(f.openFds.empty());
}

TEST_F(PortAccessTest, SudoStartOnPpdevKeepsThePortAfterTheSwitch)
{
    FakeSystem& f = fake();
    f.ruid = f.euid = f.suid = 0;
    f.env = kSudo;
    f.iopermErrno = EPERM;
    f.exposePort(0, "888\t0\n");
    f.openErrno["parport0"] = 0;
    PortAccess access = choosePortAccess(f.calls());
    ASSERT_EQ(access.kind, AccessKind::Ppdev);
    EXPECT_FALSE(access.fatal);
    EXPECT_EQ(f.euid, 1000u);
    // The descriptor opened while root must still answer after the switch to uid 1000.
    const int fd = f.openFds.begin()->first;
    f.statusByte[fd] = 0x5F;
    EXPECT_EQ(access.bus->in(0x379), 0x5F);
}

} // namespace

// ---- the link on a ppdev bus -------------------------------------------------------------

class LinkOnPpdevTest : public PortAccessTest
{
  protected:
    void SetUp() override
    {
        PortAccessTest::SetUp();
        core::InstallDialogs(&dialogs);
        FakeSystem& f = fake();
        f.iopermErrno = EPERM;
        f.exposePort(0, "888\t0\n");
        f.exposePort(1, "632\t0\n");
        f.openErrno = {{"parport0", 0}, {"parport1", 0}};
        // Open order fixes the descriptors: parport0 gets 10 and parport1 gets 11, because the
        // fake counts up from nextFd.
        f.statusByte = {{10, 0x7F}, {11, 0x7F}}; // idle lines: only BUSY (inverted) low
        access = choosePortAccess(f.calls());
        ASSERT_EQ(access.kind, AccessKind::Ppdev);
        // The bus and the dialogs are process-wide, so TearDown has to uninstall both.
        link::InstallPortBus(access.bus.get());
    }
    void TearDown() override
    {
        link::InstallPortBus(nullptr);
        core::InstallDialogs(nullptr);
    }
    core::ScriptedDialogs dialogs;
    PortAccess access;
};

TEST_F(LinkOnPpdevTest, CableIsFoundOnTheSecondPort)
{
    // With the cable only on parport1, status bit 5 follows data D0 there alone. Detection must
    // settle on 0x278 and show no message.
    fake().cableOn = {"parport1"};
    link::DetectCable();
    EXPECT_EQ(core::LptBasePort, 0x278);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(LinkOnPpdevTest, NoCableMeansTheMessageAndTheFirstPort)
{
    link::DetectCable();
    EXPECT_EQ(core::LptBasePort, 0x378);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "Programmer Hardware not found . . .\rPrinter Port set to default LPT-1");
}

TEST_F(LinkOnPpdevTest, DelaysLastTheirTicksOfRealTime)
{
    using Clock = std::chrono::steady_clock;
    link::TimerStart(0xB0);
    // The counter is read before and after, so waits that gave up are counted only for these
    // delays.
    const unsigned timeoutsBefore = link::DelayTimeouts();
    // 1194, 5966 and 29829 ticks of the 1,193,182 Hz timer: about 1, 5 and 25 ms.
    for (uint16_t ticks : {uint16_t(1194), uint16_t(5966), uint16_t(29829)}) {
        const auto start = Clock::now();
        link::DelayTicks(ticks);
        const auto elapsed = Clock::now() - start;
        // Never shorter than the ticks asked for: a chip given too little time loses its write.
        EXPECT_GE(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count(),
                  int64_t(ticks) * 1000000000 / 1193182)
            << ticks;
    }
    EXPECT_EQ(link::DelayTimeouts(), timeoutsBefore) << "the channel counted, so no wait gave up";
    link::TimerStop();
    // TimerStop must leave bits 0 and 1 of port 0x61 clear.
    EXPECT_EQ(access.bus->in(0x61) & 0x03, 0) << "gate closed and speaker silent";
}

// ---- started through pkexec or doas, or naming nobody --------------------------------------

namespace
{

struct InvokerCase {
    const char* name;
    std::map<std::string, std::string> env;
    uid_t endUid;        // 0: stays root (or the start is refused)
    const char* problem; // the whole text when the start is refused, else empty
};

// Every refusal ends with this line.
const char* const kNoUser = "\rIt does not run as root: start it again.";

// The accounts are those of the fake plus root (0) and a second user (1001), both added by the
// test. The case with sudo variables first shows that pkexec's 1001 is ignored when sudo names
// 1000. 2000 is in no account, and neither is the empty doas name.
const InvokerCase kInvokerCases[] = {
    {"PkexecStartEndsAsTheUser", {{"PKEXEC_UID", "1000"}, {"HOME", "/root"}}, 1000, ""},
    {"DoasStartEndsAsTheUser", {{"DOAS_USER", "ada"}, {"HOME", "/root"}}, 1000, ""},
    {"SudoVariablesComeFirst",
     {{"SUDO_UID", "1000"}, {"SUDO_GID", "1000"}, {"PKEXEC_UID", "1001"}, {"DOAS_USER", "bob"}},
     1000,
     ""},
    {"PkexecByRootStaysRoot", {{"PKEXEC_UID", "0"}}, 0, ""},
    {"DoasByRootStaysRoot", {{"DOAS_USER", "root"}}, 0, ""},
    {"SudoUidOfNobodyInTheDatabase",
     {{"SUDO_UID", "2000"}, {"SUDO_GID", "2000"}},
     0,
     "Varnex was started with sudo but could not become the invoking user again (SUDO_UID and SUDO_GID do "
     "not name a user and group)."},
    {"PkexecUidGarbled",
     {{"PKEXEC_UID", "1000x"}},
     0,
     "Varnex was started with pkexec but could not become the invoking user again (PKEXEC_UID does not "
     "name a user)."},
    {"PkexecUidOfNobodyInTheDatabase",
     {{"PKEXEC_UID", "2000"}},
     0,
     "Varnex was started with pkexec but could not become the invoking user again (PKEXEC_UID does not "
     "name a user)."},
    {"DoasUserUnknown",
     {{"DOAS_USER", "mallory"}},
     0,
     "Varnex was started with doas but could not become the invoking user again (DOAS_USER does not name "
     "a user)."},
    {"DoasUserEmpty",
     {{"DOAS_USER", ""}},
     0,
     "Varnex was started with doas but could not become the invoking user again (DOAS_USER does not name "
     "a user)."},
};

void PrintTo(const InvokerCase& c, std::ostream* os)
{
    *os << c.name;
}

class InvokerTest : public PortAccessTest, public ::testing::WithParamInterface<InvokerCase>
{
};

TEST_P(InvokerTest, ReturnsToTheUserTheToolNamesOrRefuses)
{
    const InvokerCase& c = GetParam();
    FakeSystem& f = fake();
    f.ruid = f.euid = f.suid = 0;
    f.rgid = f.egid = f.sgid = 0;
    f.groups = {0};
    f.env = c.env;
    // Adds root and a second user, so that tool values naming 0, root or 1001 can be resolved.
    f.accounts[0] = {"root", "/root", 0};
    f.accounts[1001] = {"bob", "/home/bob", 1001};

    PortAccess access = choosePortAccess(f.calls());

    if (*c.problem != '\0') {
        EXPECT_TRUE(access.fatal);
        EXPECT_EQ(access.problem, QString(c.problem) + kNoUser);
        EXPECT_EQ(access.bus->in(0x379), 0xFF) << "no port behind the refused start";
        // A refused start must stop before any setuid call.
        EXPECT_TRUE(logStartingWith("setuid").empty());
        return;
    }
    ASSERT_FALSE(access.fatal) << access.problem.toStdString();
    EXPECT_EQ(access.kind, AccessKind::DirectIo);
    EXPECT_EQ(f.ruid, c.endUid);
    EXPECT_EQ(f.euid, c.endUid);
    EXPECT_EQ(f.suid, c.endUid);
    if (c.endUid == 0) {
        EXPECT_TRUE(logStartingWith("set").empty());
        // Root running the program for root gives up nothing, so the start counts as not
        // privileged.
        EXPECT_FALSE(access.privilegedStart) << "root running it for root gave nothing away";
        return;
    }
    EXPECT_EQ(f.rgid, 1000u);
    EXPECT_EQ(f.egid, 1000u);
    EXPECT_EQ(f.sgid, 1000u);
    EXPECT_EQ(f.groups, (std::vector<gid_t>{1000, 7, 24}));
    EXPECT_EQ(f.env["HOME"], "/home/ada");
    EXPECT_TRUE(access.privilegedStart);
}

INSTANTIATE_TEST_SUITE_P(Cases, InvokerTest, ::testing::ValuesIn(kInvokerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortAccessTest, RootsGroupWithinReachAfterTheSwitchIsFatal)
{
    FakeSystem& f = fake();
    f.ruid = f.euid = f.suid = 0;
    f.rgid = f.egid = f.sgid = 0;
    f.env = kSudo;
    // The saved gid stays 0 after setgid, which must make the start fatal with the group named in
    // the message.
    f.setgidKeepsSavedGroup = true;
    PortAccess access = choosePortAccess(f.calls());
    EXPECT_TRUE(access.fatal);
    EXPECT_TRUE(access.problem.contains("(the group 0 could be regained after the switch)"))
        << access.problem.toStdString();
}

// ---- capabilities --------------------------------------------------------------------------

constexpr uint64_t kRawIo = uint64_t(1) << 17; // CAP_SYS_RAWIO
constexpr uint64_t kSetUid = uint64_t(1) << 7; // CAP_SETUID

struct CapabilityCase {
    const char* name;
    bool iopermWorks;
    // The sets in the order effective, permitted, inheritable, ambient. That is the order the
    // expected message prints them, each as 16 hex digits, so kRawIo prints as 0000000000020000.
    CapabilitySets start;
    int clearErrno;
    std::optional<CapabilitySets> leftAfterClear;
    int readErrno;
    // An empty text means the start goes on with every set empty.
    const char* problemHas; // empty: the start goes on with every set empty
};

const CapabilityCase kCapabilityCases[] = {
    {"FileCapabilityInstall", true, {kRawIo, kRawIo, 0, 0}, 0, std::nullopt, 0, ""},
    {"IopermRefusedStillClears", false, {kRawIo, kRawIo, 0, 0}, 0, std::nullopt, 0, ""},
    {"AmbientAndInheritable", true, {kRawIo, kRawIo, kRawIo, kRawIo}, 0, std::nullopt, 0, ""},
    {"MoreThanThePortsNeed", true, {kRawIo | kSetUid, kRawIo | kSetUid, 0, 0}, 0, std::nullopt, 0, ""},
    {"ClearRefused",
     true,
     {kRawIo, kRawIo, 0, 0},
     EPERM,
     std::nullopt,
     0,
     "(cap_set_proc: Operation not permitted)"},
    {"ClearDoesNotTake",
     true,
     {kRawIo, kRawIo, 0, 0},
     0,
     CapabilitySets{0, kRawIo, 0, 0},
     0,
     "(still held after clearing: effective 0000000000000000, permitted 0000000000020000, inheritable "
     "0000000000000000, ambient 0000000000000000)"},
    {"ReadBackFails", true, {kRawIo, kRawIo, 0, 0}, 0, std::nullopt, ENOMEM, "(cap_get_proc: "},
    {"ClearRefusedButNothingHeld", false, {}, EINVAL, std::nullopt, 0, ""},
};

void PrintTo(const CapabilityCase& c, std::ostream* os)
{
    *os << c.name;
}

class CapabilityTest : public PortAccessTest, public ::testing::WithParamInterface<CapabilityCase>
{
};

TEST_P(CapabilityTest, EverySetIsEmptyAfterTheStartOrTheStartIsRefused)
{
    const CapabilityCase& c = GetParam();
    FakeSystem& f = fake();
    f.caps = c.start;
    if (!c.iopermWorks)
        f.iopermErrno = EPERM;
    f.capClearErrno = c.clearErrno;
    f.capsLeftAfterClear = c.leftAfterClear;
    f.capReadErrno = c.readErrno;

    PortAccess access = choosePortAccess(f.calls());

    // A non-root process clears even when ioperm was refused or it held nothing. In the last case
    // the clear fails with EINVAL, and that failure is not fatal.
    ASSERT_FALSE(logStartingWith("caps clear").empty()) << "a process that is not root always clears";
    // After the ports were asked for, whether they were granted or not.
    EXPECT_LT(logIndex("ioperm 42 2 1"), logIndex("caps clear"));
    if (*c.problemHas != '\0') {
        EXPECT_TRUE(access.fatal);
        EXPECT_TRUE(
            access.problem.startsWith("Varnex could not give up the capabilities it was started with ("))
            << access.problem.toStdString();
        EXPECT_TRUE(access.problem.contains(c.problemHas)) << access.problem.toStdString();
        EXPECT_TRUE(access.problem.endsWith("\rIt does not run with them: start it again."));
        EXPECT_EQ(access.kind, AccessKind::None);
        EXPECT_EQ(access.bus->in(0x379), 0xFF) << "no port behind the refused start";
        return;
    }
    EXPECT_FALSE(access.fatal) << access.problem.toStdString();
    EXPECT_FALSE(f.caps.any());
    EXPECT_EQ(access.kind, c.iopermWorks ? AccessKind::DirectIo : AccessKind::None);
    // The start counts as privileged exactly when the process began with any capability.
    EXPECT_EQ(access.privilegedStart, c.start.any());
}

INSTANTIATE_TEST_SUITE_P(Cases, CapabilityTest, ::testing::ValuesIn(kCapabilityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortAccessTest, RootByLoginKeepsItsCapabilitiesAndSudoEndsWithNone)
{
    FakeSystem& f = fake();
    f.ruid = f.euid = f.suid = 0;
    // ~uint64_t(0) >> 23 sets the low 41 bits. Root by login must keep them all, make no clear,
    // and not count as a privileged start.
    f.caps = {~uint64_t(0) >> 23, ~uint64_t(0) >> 23, 0, 0};
    PortAccess root = choosePortAccess(f.calls());
    EXPECT_FALSE(root.fatal);
    EXPECT_TRUE(logStartingWith("caps clear").empty());
    EXPECT_TRUE(f.caps.any());
    EXPECT_FALSE(root.privilegedStart);

    resetFake();
    FakeSystem& g = fake();
    g.ruid = g.euid = g.suid = 0;
    g.rgid = g.egid = g.sgid = 0;
    g.env = kSudo;
    // setuid from root keeps the inheritable set; the clear after the switch empties it.
    g.caps = {0, 0, kRawIo, 0};
    PortAccess sudo = choosePortAccess(g.calls());
    ASSERT_FALSE(sudo.fatal) << sudo.problem.toStdString();
    EXPECT_LT(logIndex("setuid 1000"), logIndex("caps clear"));
    EXPECT_FALSE(g.caps.any());
    EXPECT_TRUE(sudo.privilegedStart);
}

TEST_F(PortAccessTest, AnOrdinaryStartIsNoPrivilegedStartUnlessTheKernelSaysSo)
{
    PortAccess plain = choosePortAccess(fake().calls());
    EXPECT_FALSE(plain.privilegedStart);
    resetFake();
    // AT_SECURE alone marks the start as privileged, with no root and no capabilities.
    fake().secure = true; // set-group-ID, or file capabilities already gone
    PortAccess secure = choosePortAccess(fake().calls());
    EXPECT_TRUE(secure.privilegedStart);
}

// ---- what the windowing library may load after a privileged start -------------------------

char* text(const char* s)
{
    // Lets string literals fill the char* slots that an argv array needs.
    return const_cast<char*>(s);
}

TEST_F(PortAccessTest, PluginSourcesNamedByTheUserAreRemoved)
{
    FakeSystem& f = fake();
    const std::map<std::string, std::string> hostile{{"QT_PLUGIN_PATH", "/tmp/evil"},
                                                     {"QT_QPA_PLATFORM_PLUGIN_PATH", "/tmp/evil/platforms"},
                                                     {"QT_QPA_PLATFORMTHEME", "gtk3"},
                                                     {"QT_STYLE_OVERRIDE", "evilstyle"},
                                                     {"GTK_MODULES", "evil-module"}};
    f.env = hostile;
    // These two are not plugin sources, so they must survive unchanged.
    f.env["QT_QPA_PLATFORM"] = "offscreen";
    f.env["DISPLAY"] = ":0";
    QCoreApplication::setLibraryPaths({"/tmp/evil", "/home/ada/bin"});

    char* argv[] = {text("varnex"), text("-style"), text("fusion"), nullptr};
    // argc 3 excludes the trailing nullptr. "-style fusion" is accepted, so the refusal text is
    // empty.
    EXPECT_EQ(LimitPluginSources(f.calls(), 3, argv), "");

    for (const auto& [name, value] : hostile)
        EXPECT_EQ(f.env.count(name), 0u) << name;
    EXPECT_EQ(f.env["QT_QPA_PLATFORM"], "offscreen");
    EXPECT_EQ(f.env["DISPLAY"], ":0");
    // Only Qt's own plugin directory may remain on the library path.
    EXPECT_EQ(QCoreApplication::libraryPaths(), QStringList{QLibraryInfo::path(QLibraryInfo::PluginsPath)});
}

// Both one and two dashes are refused, and the =value form is refused as the whole argument text.
// "-pluginsnot" is accepted, so a name that merely begins with the refused word is not refused.
TEST_F(PortAccessTest, PluginArgumentsAreRefused)
{
    const struct {
        std::vector<const char*> args;
        const char* refused; // nullptr: accepted
    } cases[] = {
        {{"-platformpluginpath", "/tmp/evil"}, "-platformpluginpath"},
        {{"--platformpluginpath", "/tmp/evil"}, "--platformpluginpath"},
        {{"-platformpluginpath=/tmp/evil"}, "-platformpluginpath=/tmp/evil"},
        {{"-platform", "offscreen", "-plugin", "evdevmouse"}, "-plugin"},
        {{"--plugin=evil"}, "--plugin=evil"},
        {{"-platform", "offscreen"}, nullptr},
        {{"-pluginsnot"}, nullptr},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{text("varnex")};
        for (const char* a : c.args)
            argv.push_back(text(a));
        argv.push_back(nullptr);
        const QString refusal =
            LimitPluginSources(fake().calls(), static_cast<int>(argv.size()) - 1, argv.data());
        if (c.refused == nullptr) {
            EXPECT_EQ(refusal, "") << c.args.size();
            continue;
        }
        EXPECT_EQ(refusal, QString("Varnex was started with rights its user does not have, so it loads no "
                                   "plugins named at start-up: %1 is refused.")
                               .arg(c.refused));
    }
}

} // namespace
