#pragma once
// The command line of varnex-cli: options, commands and the checks that need no chip.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace varnex::cli
{

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // a device or file operation failed, a verify mismatch included
constexpr int kExitUsage = 2;
constexpr int kExitNoAccess = 3; // no access to the parallel port
constexpr int kExitInterrupted = 130;

enum class Verb { Write, Verify, Read, Signature, LockBits };

struct Command {
    Verb verb;
    QString file; // write:, verify:, read:
    QString text; // as given, for messages and the JSON "command" field
};

struct FuseBytes {
    uint8_t low;
    uint8_t high;
};

struct Options {
    int device = -1;                // index 0..10 in the device list
    std::optional<uint16_t> port;   // nullopt: auto (the window's cable search)
    std::optional<int> lockBits;    // ticks of the Lock Bit boxes; ATmega8: also BLB01..BLB12
    std::optional<FuseBytes> fuses; // chip sense: a 0 bit is programmed
    bool allowLockout = false;
    bool force = false;
    bool json = false;
    bool quiet = false;

    // The simulated bench instead of the port.
    bool bench = false;
    QString benchChip; // a model name or "none"
    bool realPace = false;
    uint16_t cable = 0x378; // 0: unplugged
    QStringList faults;
    QString chipLoad;
    QString chipDump;
    QString vcd;

    QList<Command> commands;
};

struct ParseResult {
    enum class Action { Run, Help, Version, Usage } action = Action::Usage;
    Options options;
    QString error; // Usage: what is wrong, without the program name
};

ParseResult ParseCommandLine(const QStringList& arguments); // arguments[0] is the program

QString HelpText();
QString VersionText();

// The device list index for "ATmega8" (any case, blanks ignored) or "9"; nullopt otherwise.
std::optional<int> DeviceFromText(const QString& text);

} // namespace varnex::cli
