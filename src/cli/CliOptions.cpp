/*
 * Turns the program's argument list into an Options value and a ParseResult action, checking
 * everything that can be judged without a chip. ParseCommandLine registers the options of
 * OptionSet, answers help and version before any other check, then validates options in a fixed
 * order and finally reads the positional commands. Device, port, fuse and lock-bit values go
 * through DeviceFromText, parseBase, parseHexByte and the fuse rules. The first problem found ends
 * the parse, with its text in error and the default Usage action. HelpText and VersionText return
 * fixed texts.
 */
#include "cli/CliOptions.h"

#include "bench/BoardFault.h"
#include "bench/ChipFactory.h"
#include "cli/FuseRules.h"
#include "devices/Catalogue.h"

#include <QCommandLineParser>

namespace varnex::cli
{

namespace
{

// Reads one hexadecimal byte with blanks around it allowed: " d9 " gives 0xD9, while "1FF" (over
// 0xFF), "G1" and a blank text are refused and leave out untouched.
bool parseHexByte(const QString& text, uint8_t& out)
{
    bool ok = false;
    const uint v = text.trimmed().toUInt(&ok, 16);
    if (!ok || v > 0xFF || text.trimmed().isEmpty())
        return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// Only the three literal bases pass, compared after trimming and lower-casing, so "0X3BC" is taken
// but "0x0378" or "888" are not. With allowNone, "none" gives 0, which the cable option uses for
// an unplugged cable.
std::optional<uint16_t> parseBase(const QString& text, bool allowNone)
{
    const QString t = text.trimmed().toLower();
    if (allowNone && t == QLatin1String("none"))
        return uint16_t(0);
    if (t == QLatin1String("0x378"))
        return uint16_t(0x378);
    if (t == QLatin1String("0x278"))
        return uint16_t(0x278);
    if (t == QLatin1String("0x3bc"))
        return uint16_t(0x3BC);
    return std::nullopt;
}

// Options built with a value name take a value; the rest are plain flags. Help and version are
// ordinary flags here, so ParseCommandLine answers them itself.
struct OptionSet {
    QCommandLineOption device{QStringLiteral("device"), QString(), QStringLiteral("NAME|INDEX")};
    QCommandLineOption port{QStringLiteral("port"), QString(), QStringLiteral("auto|0x378|0x278|0x3BC")};
    QCommandLineOption lockBits{QStringLiteral("lock-bits"), QString(), QStringLiteral("N")};
    QCommandLineOption fuses{QStringLiteral("fuses"), QString(), QStringLiteral("LOW,HIGH")};
    QCommandLineOption allowLockout{QStringLiteral("allow-lockout")};
    QCommandLineOption force{QStringLiteral("force")};
    QCommandLineOption json{QStringLiteral("json")};
    QCommandLineOption quiet{QStringLiteral("quiet")};
    QCommandLineOption bench{QStringLiteral("bench"), QString(), QStringLiteral("CHIP|none")};
    QCommandLineOption pace{QStringLiteral("pace"), QString(), QStringLiteral("fast|real")};
    QCommandLineOption cable{QStringLiteral("cable"), QString(), QStringLiteral("BASE|none")};
    QCommandLineOption fault{QStringLiteral("fault"), QString(), QStringLiteral("SPEC")};
    QCommandLineOption chipLoad{QStringLiteral("chip-load"), QString(), QStringLiteral("FILE")};
    QCommandLineOption chipDump{QStringLiteral("chip-dump"), QString(), QStringLiteral("FILE")};
    QCommandLineOption vcd{QStringLiteral("vcd"), QString(), QStringLiteral("FILE")};
    QCommandLineOption help{QStringLiteral("help")};
    QCommandLineOption version{QStringLiteral("version")};

    void addTo(QCommandLineParser& p) const
    {
        p.addOptions({device, port, lockBits, fuses, allowLockout, force, json, quiet, bench, pace, cable,
                      fault, chipLoad, chipDump, vcd, help, version});
    }
};

// Options that may be given once only: a second value would silently win.
bool givenTwice(const QCommandLineParser& p, const QCommandLineOption& o)
{
    return p.values(o).size() > 1;
}

} // namespace

// A text that parses as an integer is an index and must lie in 0..kDeviceCount-1: "9" gives 9,
// "42" gives nullopt with no name lookup. Otherwise the blanks are removed and the name is
// compared without case, so "atmega 8" finds the entry named ATmega8.
std::optional<int> DeviceFromText(const QString& text)
{
    bool isNumber = false;
    const int n = text.toInt(&isNumber);
    if (isNumber)
        return n >= 0 && n < devices::kDeviceCount ? std::optional<int>(n) : std::nullopt;
    for (int i = 0; i < devices::kDeviceCount; ++i)
        if (QString::fromLatin1(devices::kDevices[i].name)
                .compare(QString(text).remove(u' '), Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

// Every error return leaves action at its default Usage, so the caller only needs to look at
// action. Options filled before the error stay in r.options but are incomplete.
ParseResult ParseCommandLine(const QStringList& arguments)
{
    ParseResult r;
    QCommandLineParser p;
    // With this mode "-device" is read the same as "--device".
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const OptionSet o;
    o.addTo(p);
    // Unknown options and missing option values are reported with the parser's own text.
    if (!p.parse(arguments)) {
        r.error = p.errorText();
        return r;
    }
    // Help and version are answered before the duplicate and required-option checks, so "--help"
    // works on its own.
    if (p.isSet(o.help)) {
        r.action = ParseResult::Action::Help;
        return r;
    }
    if (p.isSet(o.version)) {
        r.action = ParseResult::Action::Version;
        return r;
    }
    // Flags and the repeatable --fault are left out of this list; every listed option takes a
    // value, and a second value would otherwise replace the first unnoticed.
    for (const QCommandLineOption* single : {&o.device, &o.port, &o.lockBits, &o.fuses, &o.bench, &o.pace,
                                             &o.cable, &o.chipLoad, &o.chipDump, &o.vcd})
        if (givenTwice(p, *single)) {
            r.error = QStringLiteral("--%1 given more than once").arg(single->names().first());
            return r;
        }

    Options& opt = r.options;
    if (!p.isSet(o.device)) {
        r.error = QStringLiteral("--device is required: say which device to program");
        return r;
    }
    const std::optional<int> device = DeviceFromText(p.value(o.device));
    if (!device) {
        r.error = QStringLiteral("unknown device '%1'").arg(p.value(o.device));
        return r;
    }
    opt.device = *device;
    const QString deviceName = QString::fromLatin1(devices::kDevices[opt.device].name);

    // "auto" in any case, or no --port at all, leaves port as nullopt, which means the cable
    // search.
    if (p.isSet(o.port) && p.value(o.port).compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0) {
        opt.port = parseBase(p.value(o.port), false);
        if (!opt.port) {
            r.error = QStringLiteral("--port takes auto, 0x378, 0x278 or 0x3BC");
            return r;
        }
    }
    if (p.isSet(o.lockBits)) {
        bool ok = false;
        // Base 0 follows the C prefixes, so "0x05" and "5" both give 5. LockBitsProblem then
        // judges the number for the chosen device.
        const int n = p.value(o.lockBits).toInt(&ok, 0);
        const QString problem =
            ok ? LockBitsProblem(opt.device, n) : QStringLiteral("--lock-bits takes a number");
        if (!problem.isEmpty()) {
            r.error = problem;
            return r;
        }
        opt.lockBits = n;
    }
    // Read before --fuses because the lockout check below depends on it.
    opt.allowLockout = p.isSet(o.allowLockout);
    if (p.isSet(o.fuses)) {
        if (!HasFuseBytes(opt.device)) {
            r.error =
                QStringLiteral("the %1 has no fuse bytes: --fuses is for the AT90S4433, ATmega8 and ATtiny26")
                    .arg(deviceName);
            return r;
        }
        const QStringList parts = p.value(o.fuses).split(u',');
        FuseBytes f{};
        // "E1,D9" gives low 0xE1 and high 0xD9. "E1" alone, "E1,D9,FF" or a part that is not one
        // hex byte is refused.
        if (parts.size() != 2 || !parseHexByte(parts[0], f.low) || !parseHexByte(parts[1], f.high)) {
            r.error = QStringLiteral("--fuses takes LOW,HIGH in hex (E1,D9)");
            return r;
        }
        const QString lockout = LockoutReason(opt.device, f);
        // Fuse bytes that lock the chip out pass only with --allow-lockout; the chip's own fuse
        // bytes are judged later, when a command runs.
        if (!lockout.isEmpty() && !opt.allowLockout) {
            r.error = QStringLiteral("--fuses %1: %2; give --allow-lockout to program it all the same")
                          .arg(p.value(o.fuses), lockout);
            return r;
        }
        opt.fuses = f;
    }
    opt.force = p.isSet(o.force);
    opt.json = p.isSet(o.json);
    opt.quiet = p.isSet(o.quiet);

    // The bench.
    const bool benchOnly = p.isSet(o.pace) || p.isSet(o.cable) || p.isSet(o.fault) || p.isSet(o.chipLoad) ||
                           p.isSet(o.chipDump) || p.isSet(o.vcd);
    if (benchOnly && !p.isSet(o.bench)) {
        r.error = QStringLiteral("--pace, --cable, --fault, --chip-load, --chip-dump and --vcd need --bench");
        return r;
    }
    if (p.isSet(o.bench)) {
        opt.bench = true;
        opt.benchChip = p.value(o.bench);
        // "none" in any case means an empty socket; any other name must be a chip model the bench
        // knows.
        if (opt.benchChip.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0 &&
            !bench::ChipModelFromName(opt.benchChip.toStdString())) {
            r.error = QStringLiteral("unknown chip '%1' for --bench").arg(opt.benchChip);
            return r;
        }
        if (p.isSet(o.pace)) {
            const QString pace = p.value(o.pace).toLower();
            if (pace != QLatin1String("fast") && pace != QLatin1String("real")) {
                r.error = QStringLiteral("--pace takes fast or real");
                return r;
            }
            opt.realPace = pace == QLatin1String("real");
        }
        if (p.isSet(o.cable)) {
            const std::optional<uint16_t> base = parseBase(p.value(o.cable), true);
            if (!base) {
                r.error = QStringLiteral("--cable takes 0x378, 0x278, 0x3BC or none");
                return r;
            }
            opt.cable = *base;
        }
        // --fault may repeat; each value is checked trimmed but stored exactly as given.
        for (const QString& f : p.values(o.fault)) {
            if (!bench::ParseFault(f.trimmed().toStdString())) {
                r.error = QStringLiteral("unknown fault '%1'").arg(f);
                return r;
            }
            opt.faults << f;
        }
        // Each of these stays empty when its option is absent, and an empty text is what turns the
        // feature off later.
        opt.chipLoad = p.value(o.chipLoad);
        opt.chipDump = p.value(o.chipDump);
        opt.vcd = p.value(o.vcd);
    }

    for (const QString& a : p.positionalArguments()) {
        // Only the first colon splits, so "read:C:/out.hex" gives verb "read" and file
        // "C:/out.hex". Verbs are matched with their case.
        const int colon = a.indexOf(u':');
        const QString verb = colon < 0 ? a : a.left(colon);
        const QString file = colon < 0 ? QString() : a.mid(colon + 1);
        // Signature is only a placeholder here; every accepted verb sets it, and an unknown verb
        // returns before c is used.
        Command c{Verb::Signature, file, a};
        bool wantsFile = true;
        if (verb == QLatin1String("write")) {
            c.verb = Verb::Write;
        } else if (verb == QLatin1String("verify")) {
            c.verb = Verb::Verify;
        } else if (verb == QLatin1String("read")) {
            c.verb = Verb::Read;
        } else if (verb == QLatin1String("signature")) {
            c.verb = Verb::Signature;
            wantsFile = false;
        } else if (verb == QLatin1String("lockbits")) {
            c.verb = Verb::LockBits;
            wantsFile = false;
        } else {
            r.error = QStringLiteral("unknown command '%1'").arg(a);
            return r;
        }
        // "write" or "write:" with nothing after the colon is refused, because the file is empty.
        if (wantsFile && file.isEmpty()) {
            r.error = QStringLiteral("'%1' needs a file: %2:FILE").arg(a, verb);
            return r;
        }
        // "signature:x", or even "signature:", is refused: any colon counts as a file given.
        if (!wantsFile && colon >= 0) {
            r.error = QStringLiteral("'%1' takes no file").arg(a);
            return r;
        }
        opt.commands << c;
    }
    // Options alone do nothing; at least one command must follow.
    if (opt.commands.isEmpty()) {
        r.error = QStringLiteral("no command given");
        return r;
    }
    r.action = ParseResult::Action::Run;
    return r;
}

QString VersionText()
{
    // The version text is the macro joined to the literal at compile time.
    return QStringLiteral("varnex-cli " VARNEX_VERSION "\n");
}

QString HelpText()
{
    // The device list, option values and exit statuses in this text are typed out by hand; they
    // are not drawn from the device list, OptionSet or the exit constants.
    return QStringLiteral(
        "Usage: varnex-cli --device NAME [OPTION]... COMMAND...\n"
        "Program AT89S and AVR microcontrollers in-system through the parallel-port cable,\n"
        "or through the simulated bench, without a display. Commands run in order.\n"
        "\n"
        "Commands:\n"
        "  write:FILE            load the Intel HEX file, then erase, program, verify and\n"
        "                        program the lock bits (and fuse bytes)\n"
        "  verify:FILE           load the Intel HEX file, then compare the chip with it\n"
        "  read:FILE             read the chip and save the device range to FILE\n"
        "  signature             read signature, fuse, lock and calibration bytes\n"
        "  lockbits              program the lock bits (and fuse bytes)\n"
        "\n"
        "Options:\n"
        "  --device NAME|INDEX   the device (required): AT89S51 AT89S52 AT89S53 AT89S8252\n"
        "                        AT90S1200 AT90S2313 AT90S4433 AT90S8515 AT90S8535 ATmega8\n"
        "                        ATtiny26, or its index 0 to 10\n"
        "  --port BASE           auto (default: look for the cable at 0x378, 0x278, 0x3BC),\n"
        "                        or 0x378, 0x278, 0x3BC: the cable must answer there\n"
        "  --lock-bits N         the lock bits to program: bit 0 Lock Bit-1, bit 1 Lock Bit-2,\n"
        "                        bit 2 Lock Bit-3 (AT89S) or FSTRT (AT90S8535); on the ATmega8\n"
        "                        bits 2 to 5 are BLB01, BLB02, BLB11, BLB12. Default 0; lock\n"
        "                        bits are never taken over from the chip\n"
        "  --fuses LOW,HIGH      fuse bytes in hex, 0 = programmed (AT90S4433: LOW only is\n"
        "                        sent; ATmega8, ATtiny26). Without it the chip's own fuse\n"
        "                        bytes are read first and programmed back unchanged\n"
        "  --allow-lockout       allow fuse bytes that disable serial programming (RSTDISBL)\n"
        "  --force               do not check the chip's signature first\n"
        "  --json                one JSON object per command on stdout\n"
        "  --quiet               no progress line, no results on stdout\n"
        "  --help                display this help and exit\n"
        "  --version             output version information and exit\n"
        "\n"
        "The simulated bench as target (no parallel port needed):\n"
        "  --bench CHIP|none     the chip in the bench's socket (a device name), or none\n"
        "  --pace fast|real      as fast as possible (default) or in real time\n"
        "  --cable BASE|none     where the bench's cable is plugged; default 0x378\n"
        "  --fault SPEC          a bench fault, repeatable: empty, power-off, pulled-after:N,\n"
        "                        miso-stuck-0, miso-stuck-1, flip-bit:K:B, wrong-chip:NAME,\n"
        "                        no-clock\n"
        "  --chip-load FILE      preset the chip's memories (Intel HEX, buffer layout)\n"
        "  --chip-dump FILE      save the chip's memories at the end\n"
        "  --vcd FILE            record the cable lines for the whole run\n"
        "\n"
        "Exit status: 0 done; 1 a device or file operation failed (a verify mismatch too);\n"
        "2 bad usage; 3 no access to the parallel port; 130 interrupted.\n");
}

} // namespace varnex::cli
