#include "bench/app/BenchRunner.h"

#include "app/Application.h"
#include "bench/BenchRig.h"
#include "bench/ChipFactory.h"
#include "bench/ChipHex.h"
#include "bench/app/BenchProgram.h"
#include "buffer/AtomicFile.h"
#include "buffer/Settings.h"
#include "buffer/UnitFormDispBuf.h"
#include "buffer/UnitFormFillBuffer.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/ScriptedDialogs.h"
#include "devices/Catalogue.h"
#include "fuses/UnitFormConfigBits.h"
#include "link/PortBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

namespace varnex::bench
{

using namespace varnex::core;

namespace
{

// Boxes are recorded; every Yes/No question is answered Yes; file dialogs get the names the
// commands carry.
class RunnerDialogs final : public ScriptedDialogs
{
  public:
    BoxAnswer messageBox(const QString& caption, const QString& text, BoxKind kind, BoxButtons buttons,
                         BoxAnswer defaultAnswer) override
    {
        if (buttons == BoxButtons::YesNo)
            answers.push_front(BoxAnswer::Yes);
        return ScriptedDialogs::messageBox(caption, text, kind, buttons, defaultAnswer);
    }
};

class Runner;

// What follows a verb's colon.
enum class VerbArgument { None, File, Fill };

// The runner's commands: parsing, running and the usage text all read this table.
struct Verb {
    const char* name;
    VerbArgument argument;
    const char* usage; // as the usage text lists it
    // The button the command clicks; nullptr for fill, which types into its dialog.
    QPushButton* (*button)(app::AppWindows& w);
};

constexpr Verb kVerbs[] = {
    {"open", VerbArgument::File, "open:FILE", [](app::AppWindows& w) { return w.frmMain->cmdOpenFile; }},
    {"save", VerbArgument::File, "save:FILE", [](app::AppWindows& w) { return w.frmMain->cmdSaveFile; }},
    {"reload", VerbArgument::None, "reload", [](app::AppWindows& w) { return w.frmMain->cmdReloadFile; }},
    {"read", VerbArgument::None, "read", [](app::AppWindows& w) { return w.frmMain->cmdRead; }},
    {"write", VerbArgument::None, "write", [](app::AppWindows& w) { return w.frmMain->cmdWrite; }},
    {"verify", VerbArgument::None, "verify", [](app::AppWindows& w) { return w.frmMain->cmdVerify; }},
    {"signature", VerbArgument::None, "signature",
     [](app::AppWindows& w) { return w.frmMain->cmdSignature; }},
    {"lockbits", VerbArgument::None, "lockbits", [](app::AppWindows& w) { return w.frmMain->cmdLockBits; }},
    {"clear", VerbArgument::None, "clear", [](app::AppWindows& w) { return w.frmDispBuf->cmdClrBuffer; }},
    {"fill", VerbArgument::Fill, "fill:START:END:DATA", nullptr},
};

const Verb* findVerb(const QString& name)
{
    for (const Verb& v : kVerbs)
        if (name == QLatin1String(v.name))
            return &v;
    return nullptr;
}

struct Command {
    const Verb* verb;
    QString argument;       // file name, or "START:END:DATA"
    QString text;           // as given
    QStringList fillFields; // fill: start, end and data as the fields take them
};

struct Options {
    std::optional<int> device;
    std::optional<QString> chip; // "none" or a model name
    uint16_t cable = kCablePorts[0];
    std::optional<int> lockBits;
    std::optional<std::array<int, 4>> fuses;
    QString chipLoad;
    QString chipDump;
    QStringList faults;
    QString vcd;
    QString settingsDir;
    QList<Command> commands;
};

// A box that tells of a failure. A Yes/No question ("Over-write exiting file", shown with a
// warning icon) is answered Yes and the command goes on: it is no failure.
bool isFailure(const ShownBox& b)
{
    return (b.kind == BoxKind::Error || b.kind == BoxKind::Warning) && b.buttons != BoxButtons::YesNo;
}

QString jsonString(const QString& s)
{
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

std::optional<int> deviceIndex(const QString& text)
{
    bool isNumber = false;
    const int n = text.toInt(&isNumber);
    if (isNumber)
        return n >= 0 && n < devices::kDeviceCount ? std::optional<int>(n) : std::nullopt;
    for (int i = 0; i < devices::kDeviceCount; ++i) {
        if (QString::fromLatin1(devices::kDevices[i].listText)
                .remove(u' ')
                .compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

bool parseHexNumber(const QString& text, int max, int& out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    if (!ok || v < 0 || v > max)
        return false;
    out = v;
    return true;
}

// Parses arguments; returns an error text for bad usage.
QString parse(const QStringList& args, Options& o)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        QString v;
        if (a.startsWith(QLatin1String("--"))) {
            if (!value(v))
                return QStringLiteral("%1 needs a value").arg(a);
            if (a == QLatin1String("--device")) {
                o.device = deviceIndex(v);
                if (!o.device)
                    return QStringLiteral("unknown device '%1'").arg(v);
            } else if (a == QLatin1String("--chip")) {
                if (v.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0 &&
                    !ChipModelFromName(v.toStdString()))
                    return QStringLiteral("unknown chip '%1'").arg(v);
                o.chip = v;
            } else if (a == QLatin1String("--cable")) {
                const auto base = ParseCableBase(v);
                if (!base)
                    return QStringLiteral("unknown cable base '%1'").arg(v);
                o.cable = *base;
            } else if (a == QLatin1String("--lock-bits")) {
                bool ok = false;
                const int n = v.toInt(&ok);
                if (!ok || n < 0 || n > 7)
                    return QStringLiteral("--lock-bits takes 0 to 7");
                o.lockBits = n;
            } else if (a == QLatin1String("--fuses")) {
                const QStringList parts = v.split(u',');
                std::array<int, 4> f{};
                if (parts.size() != 4)
                    return QStringLiteral("--fuses takes LOW,HIGH,EXT,LOCK in hex");
                for (int k = 0; k < 4; ++k)
                    if (!parseHexNumber(parts[k], 0xFF, f[k]))
                        return QStringLiteral("--fuses takes LOW,HIGH,EXT,LOCK in hex");
                o.fuses = f;
            } else if (a == QLatin1String("--chip-load")) {
                o.chipLoad = v;
            } else if (a == QLatin1String("--chip-dump")) {
                o.chipDump = v;
            } else if (a == QLatin1String("--fault")) {
                std::string problem;
                if (!ParseFault(v.toStdString(), &problem)) {
                    // A fault named right with wrong arguments is told what they must be.
                    if (problem.front() == '\'')
                        return QStringLiteral("unknown fault '%1'").arg(v);
                    return QStringLiteral("--fault %1: %2").arg(v, QString::fromStdString(problem));
                }
                o.faults << v;
            } else if (a == QLatin1String("--vcd")) {
                o.vcd = v;
            } else if (a == QLatin1String("--settings-dir")) {
                if (QFileInfo(v).exists() && !QFileInfo(v).isDir())
                    return QStringLiteral("--settings-dir %1 is not a folder").arg(v);
                o.settingsDir = v;
            } else {
                return QStringLiteral("unknown option %1").arg(a);
            }
            continue;
        }
        const int colon = a.indexOf(u':');
        Command c{findVerb(colon < 0 ? a : a.left(colon)), colon < 0 ? QString() : a.mid(colon + 1), a, {}};
        if (!c.verb)
            return QStringLiteral("unknown command '%1'").arg(a);
        const bool wantsArgument = c.verb->argument != VerbArgument::None;
        if (wantsArgument == c.argument.isEmpty())
            return QStringLiteral("bad command '%1'").arg(a);
        if (c.verb->argument == VerbArgument::Fill) {
            const QStringList p = c.argument.split(u':');
            int n[3];
            if (p.size() != 3 || !parseHexNumber(p[0], 0xFFFF, n[0]) || !parseHexNumber(p[1], 0xFFFF, n[1]) ||
                !parseHexNumber(p[2], 0xFF, n[2]))
                return QStringLiteral("fill takes START:END:DATA in hex");
            // The fields hold 4, 4 and 2 digits and drop what is typed beyond: "000FF" would
            // arrive as "000F". The value is typed in as few digits as it needs.
            for (int v : n)
                c.fillFields << QString::number(v, 16).toUpper();
        }
        o.commands << c;
    }
    if (o.commands.isEmpty())
        return QStringLiteral("no command given");
    return {};
}

class Runner
{
  public:
    Runner(const Options& o, QTextStream& out) : m_o(o), m_out(out) {}
    int run();

  private:
    void emitLine(const QString& command);
    void runCommand(const Command& c);
    void setFuseBoxes();
    void setLockBoxes();
    void fill(const QStringList& fields);
    int settingsDevice();
    int shutDown();

    const Options& m_o;
    QTextStream& m_out;
    BenchRig m_rig;
    RunnerDialogs m_dialogs;
    std::unique_ptr<app::AppWindows> m_w;
    uint64_t m_lastAccesses = 0;
    uint64_t m_lastNs = 0;
    bool m_failed = false;
};

void Runner::emitLine(const QString& command)
{
    const app::TfrmMain& main = *m_w->frmMain;
    QString boxes;
    for (const ShownBox& b : m_dialogs.boxes) {
        if (!boxes.isEmpty())
            boxes += QLatin1String(", ");
        boxes += QStringLiteral("{\"caption\": %1, \"kind\": %2, \"text\": %3}")
                     .arg(jsonString(b.caption), jsonString(boxKindName(b.kind)), jsonString(b.text));
        if (isFailure(b))
            m_failed = true;
    }
    const uint64_t accesses = m_rig.portAccesses();
    const uint64_t ns = m_rig.virtualNs();
    m_out << "{\"command\": " << jsonString(command) << ", \"boxes\": [" << boxes << "]"
          << ", \"checksum\": " << jsonString(main.edtCSdata->text())
          << ", \"status_bar\": " << jsonString(main.stsBarText->text())
          << ", \"sig\": " << jsonString(main.edtSig->text())
          << ", \"calib\": " << jsonString(main.edtCalib->text()) << ", \"lock_bits\": " << LockBitSelection
          << ", \"fuses\": [" << FuseLowByte << ", " << FuseHighByte << ", " << FuseExtByte << ", "
          << LockByte << "]"
          << ", \"virtual_us\": " << (ns - m_lastNs) / 1000
          << ", \"port_accesses\": " << accesses - m_lastAccesses << "}\n";
    m_out.flush();
    m_dialogs.boxes.clear();
    m_lastAccesses = accesses;
    m_lastNs = ns;
}

void Runner::setLockBoxes()
{
    QCheckBox* boxes[3] = {m_w->frmMain->chkLB1, m_w->frmMain->chkLB2, m_w->frmMain->chkLB3};
    for (int bit = 0; bit < 3; ++bit) {
        const bool want = (*m_o.lockBits >> bit) & 1;
        // A user can tick only the boxes the window lets them tick.
        if (boxes[bit]->isEnabled() && boxes[bit]->isChecked() != want)
            boxes[bit]->click();
    }
}

void Runner::setFuseBoxes()
{
    if (!m_w->frmMain->cmdConfigBits->isEnabled())
        return;
    const auto fuses = *m_o.fuses;
    QTimer::singleShot(0, m_w->frmConfigBits.get(), [this, fuses] {
        fuses::TfrmConfigBits* dlg = m_w->frmConfigBits.get();
        auto set = [dlg](const QString& name, bool programmed) {
            if (auto* box = dlg->findChild<QCheckBox*>(name);
                box && box->isEnabled() && box->isChecked() != programmed)
                box->click();
        };
        for (int n = 0; n < 8; ++n) {
            set(QStringLiteral("chkLF%1").arg(n), !((fuses[0] >> n) & 1));
            set(QStringLiteral("chkHF%1").arg(n), !((fuses[1] >> n) & 1));
            set(QStringLiteral("chkEF%1").arg(n), !((fuses[2] >> n) & 1));
        }
        for (int n = 2; n <= 5; ++n)
            set(QStringLiteral("chkBL%1").arg(n), !((fuses[3] >> n) & 1));
        dlg->close();
    });
    m_w->frmMain->cmdConfigBits->click();
}

void Runner::fill(const QStringList& p)
{
    buffer::TfrmFillBuffer* dlg = m_w->frmFillBuffer.get();
    QTimer::singleShot(0, dlg, [dlg, p] {
        QLineEdit* fields[3] = {dlg->edtStart, dlg->edtEnd, dlg->edtData};
        // As typed into an emptied field: the field's own length limit and upper-casing apply.
        for (int k = 0; k < 3; ++k) {
            fields[k]->clear();
            fields[k]->insert(p[k]);
        }
        dlg->btnOK->click();
    });
    m_w->frmDispBuf->cmdFillBuffer->click();
}

void Runner::runCommand(const Command& c)
{
    // A file dialog answers with a full path; the program remembers it (the settings file, the
    // dialogs' next folder), and a relative one would name another file in another folder.
    if (c.verb->argument == VerbArgument::File)
        m_dialogs.fileNames.push_back(QFileInfo(c.argument).absoluteFilePath());
    if (c.verb->argument == VerbArgument::Fill)
        fill(c.fillFields);
    else
        c.verb->button(*m_w)->click();
    m_dialogs.fileNames.clear();
}

// The device the program selects at start-up: the settings file's (the program's own reading
// of it, so a damaged file gives what start-up gives), else the first. The chip in the socket
// follows it unless --chip says otherwise, and the board is set up before start-up.
int Runner::settingsDevice()
{
    ResetSharedState();
    try {
        buffer::LoadSettings();
    } catch (const CommandError&) {
        // Start-up shows the failure; the lines before it stand, as they will then.
    }
    const int device = DeviceType < devices::kDeviceCount ? DeviceType : 0;
    ResetSharedState();
    return device;
}

// The user's shutdown: closing the main window writes the settings file and gives back the
// timer. The only box it can show, a settings file that cannot be written, goes to stderr:
// there is no command line to carry it.
int Runner::shutDown()
{
    m_w->frmMain->close();
    int status = 0;
    for (const ShownBox& b : m_dialogs.boxes) {
        QTextStream(stderr) << "varnex-bench-run: writing the settings file: "
                            << QString(b.text).replace(u'\r', u' ') << "\n";
        if (isFailure(b))
            status = 1;
    }
    m_dialogs.boxes.clear();
    return status;
}

int Runner::run()
{
    QTemporaryDir scratch;
    buffer::SetSettingsDirectory(m_o.settingsDir.isEmpty() ? scratch.path() : m_o.settingsDir);
    link::InstallPortBus(&m_rig.bus());
    InstallDialogs(&m_dialogs);

    // The board is set up before the program starts: start-up looks for the cable.
    BoardSetup setup;
    const int device = m_o.device ? *m_o.device : settingsDevice();
    if (m_o.chip && m_o.chip->compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        setup.chip.reset();
    } else {
        setup.chip = m_o.chip ? ChipModelFromName(m_o.chip->toStdString()) : ChipForDevice(device);
    }
    setup.cableBase = m_o.cable;
    setup.paced = false;
    setup.faults = m_o.faults;
    m_rig.apply(setup);
    auto cleanUp = [this] {
        m_w.reset();
        InstallDialogs(nullptr);
        link::InstallPortBus(nullptr);
    };
    // An empty socket (--chip none, or a fault that empties it) holds no memories to preset or
    // save; a file of some other chip's memories would claim what no chip holds.
    if (!m_rig.board().chipInSocket() && (!m_o.chipLoad.isEmpty() || !m_o.chipDump.isEmpty())) {
        QTextStream(stderr) << "varnex-bench-run: "
                            << (m_o.chipLoad.isEmpty() ? "--chip-dump" : "--chip-load")
                            << ": there is no chip in the socket\n";
        cleanUp();
        return 2;
    }
    if (!m_o.chipLoad.isEmpty()) {
        QString error;
        if (!LoadChipHex(m_rig.board().chip(), m_o.chipLoad, error)) {
            QTextStream(stderr) << "varnex-bench-run: --chip-load " << m_o.chipLoad << ": " << error << "\n";
            cleanUp();
            return 2;
        }
    }
    if (!m_o.vcd.isEmpty())
        m_rig.startTrace();

    ResetSharedState();
    m_w = app::CreateWindows();

    if (m_o.device && *m_o.device != m_w->frmMain->cboType->currentIndex())
        m_w->frmMain->cboType->setCurrentIndex(*m_o.device);
    if (m_o.lockBits)
        setLockBoxes();
    if (m_o.fuses)
        setFuseBoxes();
    emitLine(QStringLiteral("startup"));

    for (const Command& c : m_o.commands) {
        runCommand(c);
        emitLine(c.text);
    }

    int status = m_failed ? 1 : 0;
    // Settings are written as at the end of a user's session: a run with --settings-dir
    // starts where the previous one in that folder ended.
    status = std::max(status, shutDown());
    // Both through the program's atomic writer: a short write (full disk, file-size limit) is
    // a failure, and an earlier file of that name stays whole.
    auto writeWhole = [](const QString& path, const QByteArray& text, QString* error) {
        try {
            buffer::WriteFileAtomically(path, text);
            return true;
        } catch (const core::FileError& e) {
            *error = e.text();
            return false;
        }
    };
    if (!m_o.chipDump.isEmpty()) {
        QString error;
        if (!writeWhole(m_o.chipDump, ChipHexText(m_rig.board().chip()), &error)) {
            QTextStream(stderr) << "varnex-bench-run: --chip-dump " << m_o.chipDump << ": " << error << "\n";
            status = 1;
        }
    }
    if (!m_o.vcd.isEmpty()) {
        const bool truncated = m_rig.traceTruncated();
        QString error;
        m_rig.stopTrace(QString());
        if (!writeWhole(m_o.vcd, QByteArray::fromStdString(m_rig.traceVcd()), &error)) {
            QTextStream(stderr) << "varnex-bench-run: cannot write " << m_o.vcd << "\n";
            status = 1;
        } else if (truncated) {
            QTextStream(stderr) << "varnex-bench-run: --vcd " << m_o.vcd << ": the trace is full after "
                                << LineRecorder::kMaxEdges << " edges; the rest of the run is not in it\n";
            status = 1;
        }
    }
    cleanUp();
    return status;
}

} // namespace

// `head` and then the words, broken into lines of at most 90 characters, the lines after the
// first indented by `indent` blanks.
QString wrapped(const QString& head, const QStringList& words, int indent)
{
    QString text;
    QString line = head;
    for (int i = 0; i < words.size(); ++i) {
        if (i > 0 && line.size() + 1 + words[i].size() > 90) {
            text += line + QLatin1Char('\n');
            line = QString(indent, u' ') + words[i];
        } else {
            line += (i > 0 ? QStringLiteral(" ") : QString()) + words[i];
        }
    }
    return text + line + QLatin1Char('\n');
}

QString BenchRunUsage()
{
    QStringList faults;
    for (const FaultSpelling& f : kFaultSpellings)
        faults << QString::fromLatin1(f.name) +
                      (*f.args ? QStringLiteral(":") + QLatin1String(f.args) : QString()) + QLatin1Char(',');
    faults.last().chop(1);
    QStringList ports;
    for (const uint16_t base : kCablePorts)
        ports << CableBaseText(base);
    QStringList verbs;
    for (const Verb& v : kVerbs)
        verbs << QString::fromLatin1(v.usage);
    return QStringLiteral(
               "usage: varnex-bench-run [OPTION]... COMMAND...\n"
               "  --device NAME|INDEX     device picked in the list (ATmega8, or 0..10); default AT89S51\n"
               "  --chip NAME|none        chip in the socket; default: the selected device\n"
               "  --cable %3|none   where the cable is; default %4\n"
               "  --lock-bits N           tick the Lock Bit boxes (0..7)\n"
               "  --fuses LOW,HIGH,EXT,LOCK   set the fuse dialog's boxes (hex)\n"
               "  --chip-load FILE        preset the chip's memories (Intel HEX, buffer layout)\n"
               "  --chip-dump FILE        save the chip's memories after the run\n"
               "%1"
               "  --vcd FILE              record the cable for the whole run\n"
               "  --settings-dir DIR      where the settings file is read and written\n"
               "%2")
        .arg(wrapped(QStringLiteral("  --fault SPEC            a bench fault: "), faults, 26),
             wrapped(QStringLiteral("commands: "), verbs, 10), ports.join(u'|'),
             CableBaseText(kCablePorts[0]));
}

int RunBenchCommands(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Options o;
    const QString problem = parse(args, o);
    if (!problem.isEmpty()) {
        err << "varnex-bench-run: " << problem << "\n" << BenchRunUsage();
        err.flush();
        return 2;
    }
    Runner runner(o, out);
    return runner.run();
}

} // namespace varnex::bench
