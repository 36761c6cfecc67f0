/*
 * Runs the parsed commands, in order, against the parallel-port cable or the simulated bench. It
 * drives the same shared globals and device routines that the window uses. Message boxes are
 * caught by CliDialogs, and the window's progress and read-outs go to CliWindow, which draws a
 * progress line on the error stream. Runner::run installs these sinks and sets up the bench if
 * asked, then runs start-up. Each command is then run by runCommand and printed by report,
 * stopping at the first failure. A stop signal only sets a flag; the instruction hook turns that
 * flag into a Stopped exception, which run catches to release the target and leave with status
 * 130.
 */
#include "cli/CliRun.h"

#include "bench/BenchRig.h"
#include "bench/ChipFactory.h"
#include "bench/ChipHex.h"
#include "buffer/AtomicFile.h"
#include "buffer/Checksum.h"
#include "buffer/IntelHex.h"
#include "cli/FuseRules.h"
#include "cli/ProgressLine.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/HexText.h"
#include "core/Liveness.h"
#include "core/ScriptedDialogs.h"
#include "core/WindowSink.h"
#include "devices/Catalogue.h"
#include "devices/Dispatch.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <memory>

namespace varnex::cli
{

using namespace varnex::core;

namespace
{

// Holds the number of the last stop signal, or 0 when none came; a volatile sig_atomic_t is the
// type a signal handler may write.
volatile std::sig_atomic_t stopSignal = 0;

// Does nothing but record the signal; the run polls the flag between steps and before each serial
// instruction.
extern "C" void onStopSignal(int signal)
{
    stopSignal = signal;
}

// Thrown from the link's instruction hook once a stop is asked; caught by the run.
struct Stopped {
};

// The StatusMessage the device and file routines leave on success; most results are judged against
// it.
const QString kOk = QStringLiteral("OK");

// Boxes are kept until the command's result is printed; nothing asks the user anything.
class CliDialogs final : public ScriptedDialogs
{
};

// The window's read-outs and progress bar, for a terminal.
class CliWindow final : public WindowSink
{
  public:
    // With draw false no progress line is ever printed, but read-outs such as sig and calib are
    // still kept.
    explicit CliWindow(QTextStream& err, bool draw) : m_err(err), m_draw(draw) {}

    // Each verb starts in its first phase; Signature gets no progress line at all, so later
    // updates draw nothing.
    void begin(Verb verb)
    {
        m_verb = verb;
        m_limiter = RedrawLimiter();
        switch (verb) {
        case Verb::Write:
            startPhase(Phase::Erase);
            break;
        case Verb::Verify:
            startPhase(Phase::Verify);
            break;
        case Verb::Read:
            startPhase(Phase::Read);
            break;
        case Verb::LockBits:
            startPhase(Phase::LockBits);
            break;
        case Verb::Signature:
            m_active = false;
            return;
        }
        m_active = true;
        redraw();
    }

    // "\r\x1b[K" goes back to the line start and clears the rest of it, so the next message starts
    // on a clean line. This happens only when a progress line was drawn.
    void end()
    {
        if (m_active && m_shown) {
            m_err << "\r\x1b[K";
            m_err.flush();
        }
        m_active = false;
        m_shown = false;
    }

    // Before every serial instruction: the lock-bit step of a write opens with Programming
    // Enable (AC 53) after the verify pass, which sends only reads.
    void beforeInstruction()
    {
        // Only during a write's verify phase, so Programming Enable sent for erase or programming
        // does not count.
        if (m_active && m_phase == Phase::Verify && m_verb == Verb::Write && CommandBytes[0] == 0xAC)
            startPhase(Phase::LockBits);
    }

    void tick() { redraw(); }

    // During a write, the first progress report ends the erase. Once the position reaches
    // eepromBase on a device with EEPROM, the count belongs to the EEPROM.
    void UpdateProgressBar(uint16_t position) override
    {
        m_position = position;
        if (m_active && m_verb == Verb::Write) {
            const devices::DeviceInfo* d = devices::SelectedDevice();
            if (m_phase == Phase::Erase)
                startPhase(Phase::Program);
            if (m_phase == Phase::Program && d && d->eepromCells != 0 && position >= d->eepromBase)
                startPhase(Phase::Eeprom);
            // startPhase zeroes the position when entering Program, so the reported one is put
            // back; a first report of 0x40 moves to Program and still shows 0x40.
            m_position = position;
        }
        redraw();
    }
    void UpdateStatusBar(const QString& text) override
    {
        // The text must match exactly, leading blank and spaced dots included, or no verify phase
        // is shown.
        if (m_active && text == QLatin1String(" Verifying . . .") && m_phase != Phase::Verify)
            startPhase(Phase::Verify);
    }
    void UpdateLbDisp() override {}
    void SetSignatureText(const QString& text) override { sig = text; }
    void SetCalibrationText(const QString& text) override { calib = text; }

    // The read-outs before any signature read; they also appear in JSON lines of commands that
    // read nothing.
    QString sig = QStringLiteral(" 00 00 00");
    QString calib = QStringLiteral("00 00 00 00");

  private:
    void startPhase(Phase phase)
    {
        m_phase = phase;
        // The EEPROM phase keeps the position because fraction counts it from eepromBase, not from
        // 0.
        m_position = phase == Phase::Eeprom ? m_position : 0;
        m_clock.start();
        redraw();
    }

    // Gives -1 when no fraction can be given: no device, erase, lock bits, or EEPROM on a device
    // without it. For example, Program at 512 of 2048 program cells gives 0.25, and Eeprom at
    // eepromBase + 64 of 128 cells gives 0.5.
    double fraction() const
    {
        const devices::DeviceInfo* d = devices::SelectedDevice();
        if (!d)
            return -1;
        switch (m_phase) {
        case Phase::Program:
            return double(m_position) / d->programCells;
        case Phase::Eeprom:
            return d->eepromCells ? double(m_position - d->eepromBase) / d->eepromCells : -1;
        case Phase::Verify:
        case Phase::Read:
            return double(m_position) / d->size;
        case Phase::Erase:
        case Phase::LockBits:
            break;
        }
        return -1;
    }

    void redraw()
    {
        if (!m_draw || !m_active)
            return;
        // One wall clock for the whole process; the limiter compares its readings across commands.
        static QElapsedTimer wall;
        if (!wall.isValid())
            wall.start();
        // A new phase always passes the limiter; so does the first line of a command (begin()
        // starts a fresh limiter).
        if (!m_limiter.shouldDraw(m_phase, wall.elapsed()))
            return;
        m_err << "\r" << ProgressText(m_phase, fraction(), m_clock.elapsed()) << "\x1b[K";
        m_err.flush();
        m_shown = true;
    }

    QTextStream& m_err;
    bool m_draw;
    bool m_active = false;
    bool m_shown = false;
    Verb m_verb = Verb::Signature;
    Phase m_phase = Phase::Erase;
    uint16_t m_position = 0;
    QElapsedTimer m_clock;
    RedrawLimiter m_limiter;
};

// A box's text for a terminal: carriage returns as line breaks, no blank lines at the end.
QString oneLine(QString text)
{
    // "Verify OK\r" becomes "Verify OK", and "A\rB" becomes "A\nB" for the terminal.
    text.replace(u'\r', u'\n');
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

QString hex2(unsigned v)
{
    // Only the low byte, two upper-case digits: 0x1E9 gives "E9" and 5 gives "05".
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

struct Outcome {
    int status = kExitOk;
    QStringList notes; // extra result lines (signature read-outs, saved file)
};

// Lives for one run and keeps references to the options and streams, which must outlive it.
class Runner
{
  public:
    Runner(const Options& o, link::PortBus* port, QTextStream& out, QTextStream& err, bool draw)
        : m_o(o), m_port(port), m_out(out), m_err(err), m_window(err, draw)
    {
    }
    int run();

  private:
    int setUpBench();
    int finishBench();
    int startUp();
    Outcome runCommand(const Command& c);
    Outcome load(const Command& c);
    Outcome checkChip(const Command& c, bool checkSignature);
    Outcome prepareLockStep(const Command& c);
    void applyLockState();
    // Every box is answered Ok at once and kept in m_dialogs.boxes until report prints and clears
    // them.
    void box(const QString& caption, const QString& text, BoxKind kind)
    {
        m_dialogs.messageBox(caption, text, kind, BoxButtons::Ok, BoxAnswer::Ok);
    }
    Outcome fail(const Command& c, const QString& text)
    {
        // The text is prefixed with the command as typed, for example "write:a.hex: " followed by
        // the reason; no box is added.
        m_problem = c.text + QStringLiteral(": ") + text;
        return {kExitFailed, {}};
    }
    void report(const Command& c, const Outcome& r);

    const Options& m_o;
    link::PortBus* m_port;
    QTextStream& m_out;
    QTextStream& m_err;
    CliDialogs m_dialogs;
    CliWindow m_window;
    std::unique_ptr<bench::BenchRig> m_rig;
    // The bench counters at the last report; JSON lines show what each command used since then.
    uint64_t m_lastAccesses = 0;
    uint64_t m_lastNs = 0;
    QString m_problem; // a failure that no window box shows (the command line's own checks)
    // Lets interruption and the end of the run stop the timer and release the target only after
    // start-up has started the timer.
    bool m_timerStarted = false;
};

void Runner::applyLockState()
{
    // Lock bits come only from --lock-bits (0 when absent), never from the chip.
    const LockState s = LockStateFor(DeviceType, m_o.lockBits.value_or(0));
    LockBitSelection = s.selection;
    LockByte = s.lockByte;
}

// Builds the bench from the options and replaces m_port with the bench's bus, so a port passed to
// RunCommands is not used in bench mode.
int Runner::setUpBench()
{
    m_rig = std::make_unique<bench::BenchRig>();
    bench::BoardSetup setup;
    if (m_o.benchChip.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        setup.chip.reset();
    else
        setup.chip = bench::ChipModelFromName(m_o.benchChip.toStdString());
    setup.cableBase = m_o.cable;
    setup.paced = m_o.realPace;
    setup.faults = m_o.faults;
    m_rig->apply(setup);
    // Loading or dumping needs a chip, so an empty socket with either option is a usage error
    // before anything runs.
    if (!m_rig->board().chipInSocket() && (!m_o.chipLoad.isEmpty() || !m_o.chipDump.isEmpty())) {
        m_err << "varnex-cli: " << (m_o.chipLoad.isEmpty() ? "--chip-dump" : "--chip-load")
              << ": there is no chip in the bench's socket\n";
        return kExitUsage;
    }
    if (!m_o.chipLoad.isEmpty()) {
        QString error;
        if (!bench::LoadChipHex(m_rig->board().chip(), m_o.chipLoad, error)) {
            m_err << "varnex-cli: --chip-load " << m_o.chipLoad << ": " << error << "\n";
            return kExitUsage;
        }
    }
    // Started before start-up so that the cable search is in the trace too.
    if (!m_o.vcd.isEmpty())
        m_rig->startTrace();
    m_port = &m_rig->bus();
    return kExitOk;
}

int Runner::finishBench()
{
    // Both files replace an earlier one only when complete, as every save of the program does:
    // a full disk or a file-size limit leaves the earlier dump or trace whole.
    int status = kExitOk;
    if (!m_o.chipDump.isEmpty()) {
        try {
            buffer::WriteFileAtomically(m_o.chipDump, bench::ChipHexText(m_rig->board().chip()));
        } catch (const core::FileError& e) {
            m_err << "varnex-cli: --chip-dump " << m_o.chipDump << ": " << e.text() << "\n";
            status = kExitFailed;
        }
    }
    if (!m_o.vcd.isEmpty()) {
        // Read before the trace is stopped. A full trace is still saved, but the run then ends as
        // failed.
        const bool truncated = m_rig->traceTruncated();
        m_rig->stopTrace(QString());
        try {
            buffer::WriteFileAtomically(m_o.vcd, QByteArray::fromStdString(m_rig->traceVcd()));
            if (truncated) {
                m_err << "varnex-cli: --vcd " << m_o.vcd
                      << ": the trace is full; the rest of the run is not in it\n";
                status = kExitFailed;
            }
        } catch (const core::FileError& e) {
            m_err << "varnex-cli: cannot write " << m_o.vcd << ": " << e.text() << "\n";
            status = kExitFailed;
        }
    }
    return status;
}

// What the window does at start-up: the cable search, the timer, the target released.
int Runner::startUp()
{
    // An explicit base must answer or the run fails. Without one, DetectCable searches and reports
    // failure only through a box, which is why a collected box means no cable.
    if (m_o.port) {
        if (!link::CableAnswersAt(*m_o.port)) {
            m_err << "varnex-cli: Programmer Hardware not found . . .\n"
                  << "varnex-cli: no cable answers at " << QStringLiteral("0x") + core::HexText(*m_o.port, 3)
                  << "\n";
            return kExitFailed;
        }
    } else {
        link::DetectCable();
        if (!m_dialogs.boxes.empty()) {
            // The window goes on at LPT1 and every command then finds no chip; a script is
            // better told at once.
            m_dialogs.boxes.clear();
            m_err << "varnex-cli: Programmer Hardware not found . . .\n"
                  << "varnex-cli: no cable answers at 0x378, 0x278 or 0x3BC\n";
            return kExitFailed;
        }
    }
    // The timer flag is set right after the timer starts, so only a started timer is ever stopped.
    link::TimerStart(0xB0);
    m_timerStarted = true;
    link::ReleaseTarget();
    return kExitOk;
}

// Open File, as the window loads: the file over an erased buffer, the checksum refreshed.
Outcome Runner::load(const Command& c)
{
    // Cells the file does not cover keep the erased value, as in the window.
    DataBuffer.fill(kErasedCell);
    HexFilePath = QFileInfo(c.file).absoluteFilePath();
    StatusMessage.clear();
    try {
        // A conversion error leaves its text in StatusMessage and is handled below with the other
        // load problems. A file error gets its own box and returns at once.
        buffer::LoadHexFile();
    } catch (const ConversionError& e) {
        StatusMessage = e.text();
    } catch (const FileError& e) {
        // The window's general error report shows the platform's text in an error box.
        box(QStringLiteral(" Varnex"), e.text(), BoxKind::Error);
        HexFilePath.clear();
        buffer::EraseDeviceRange();
        buffer::ComputeBufferChecksum();
        return {kExitFailed, {}};
    }
    // StatusMessage was cleared before the load, so anything but "OK" afterwards, an empty text
    // included, counts as a failed load. The buffer range is then erased and the checksum
    // recomputed so no part of the file remains.
    if (StatusMessage != kOk) {
        buffer::EraseDeviceRange();
        HexFilePath.clear();
        buffer::ComputeBufferChecksum();
        box(QStringLiteral("  Open File"), StatusMessage, BoxKind::Warning);
        return {kExitFailed, {}};
    }
    buffer::ComputeBufferChecksum();
    return {};
}

// The signature read in front of a command: the chip must be the selected device; on a fuse
// device it also gives the chip's own fuse bytes.
Outcome Runner::checkChip(const Command& c, bool checkSignature)
{
    // The "No response" text is the only read result treated as failure here. Other read results
    // go on to the signature comparison.
    devices::ReadSignature();
    if (StatusMessage == QLatin1String("No response from uC . . .")) {
        box(QStringLiteral("  Signature"), StatusMessage, BoxKind::Error);
        return {kExitFailed, {}};
    }
    // The read takes the chip's lock bits into the selection; they are never carried over.
    const uint16_t fuseLow = FuseLowByte, fuseHigh = FuseHighByte;
    applyLockState();
    FuseLowByte = fuseLow;
    FuseHighByte = fuseHigh;
    if (checkSignature) {
        // Each signature value is cut to its low byte for the comparison.
        const Signature found{uint8_t(SignatureBytes[0]), uint8_t(SignatureBytes[1]),
                              uint8_t(SignatureBytes[2])};
        const QString mismatch = SignatureMismatch(DeviceType, found);
        if (!mismatch.isEmpty())
            return fail(c, mismatch);
    }
    return {};
}

// The fuse bytes and lock bits the lock-bit step is to program, set up as the fuse dialog
// leaves them for the window's Write and Write LBs.
Outcome Runner::prepareLockStep(const Command& c)
{
    applyLockState();
    // The extended fuse byte is always set to 0xFF here, whatever the options.
    FuseExtByte = 0xFF;
    if (!HasFuseBytes(DeviceType))
        return {};
    FuseBytes wanted{};
    if (m_o.fuses) {
        // Fuse bytes from --fuses were judged for lockout when the command line was parsed; the
        // chip's own are judged here.
        wanted = *m_o.fuses;
    } else {
        // The chip's own, read by the signature read just before.
        wanted = {uint8_t(FuseLowByte), uint8_t(FuseHighByte)};
        const QString lockout = LockoutReason(DeviceType, wanted);
        if (!lockout.isEmpty() && !m_o.allowLockout)
            return fail(c, lockout);
    }
    FuseLowByte = wanted.low;
    FuseHighByte = wanted.high;
    // The buffer counts as blank when its checksum equals the sum of DeviceSize cells of 0xFF, for
    // example 2048 × 0xFF = 522240.
    if (BufferChecksum == uint32_t(DeviceSize) * 0xFF) {
        const QString blank = BlankBufferProblem(DeviceType, wanted, m_o.lockBits.value_or(0));
        if (!blank.isEmpty())
            return fail(c, blank);
    }
    return {};
}

// Runs the steps in this order: the Write LBs check that nothing is selected, then the file load,
// then the signature read, then the operation. Each step can end the command before the chip is
// touched further.
Outcome Runner::runCommand(const Command& c)
{
    const devices::DeviceInfo& d = devices::kDevices[DeviceType];
    const bool signatureReadable = ExpectedSignature(DeviceType).has_value();
    const bool touchesFuses = (c.verb == Verb::Write || c.verb == Verb::LockBits) && HasFuseBytes(DeviceType);
    // --force skips only the signature comparison; devices without a readable signature are never
    // compared, and the Signature verb never is.
    const bool wantsCheck = !m_o.force && signatureReadable && (c.verb != Verb::Signature);
    // A fuse device without --fuses needs the chip's own fuse bytes, --force or not.
    const bool wantsFuses = touchesFuses && !m_o.fuses;

    // Write LBs with nothing to program asks the chip nothing, as in the window.
    const uint16_t liveLockBits = LockBitsProblem(DeviceType, 4).isEmpty() ? 0x07 : 0x03;
    if (c.verb == Verb::LockBits &&
        (LockStateFor(DeviceType, m_o.lockBits.value_or(0)).selection & liveLockBits) == 0 && !d.configBits) {
        box(QStringLiteral("  Lock Bits"), QStringLiteral("No Lock Bit is Selected"), BoxKind::Information);
        return {kExitFailed, {}};
    }
    // A bad file fails the command before the chip is read or written.
    if (c.verb == Verb::Write || c.verb == Verb::Verify) {
        Outcome r = load(c);
        if (r.status != kExitOk)
            return r;
    }
    if (wantsCheck || wantsFuses) {
        Outcome r = checkChip(c, wantsCheck);
        if (r.status != kExitOk)
            return r;
    }

    Outcome r;
    switch (c.verb) {
    case Verb::Write: {
        Outcome p = prepareLockStep(c);
        if (p.status != kExitOk)
            return p;
        // begin and end frame each device call so the progress line exists only while the chip is
        // busy.
        m_window.begin(c.verb);
        devices::WriteDevice();
        m_window.end();
        const QString caption = QStringLiteral("  Write");
        if (StatusMessage != kOk) {
            box(caption, StatusMessage, BoxKind::Error);
            r.status = kExitFailed;
        } else if (d.configBits) {
            box(caption, QStringLiteral("Programming/Verify OK\rLock & Fuse Bits Programmed"),
                BoxKind::Information);
        } else if (LockBitSelection != 0) {
            box(caption, QStringLiteral("Programming/Verify OK\rLock Bits Programmed"), BoxKind::Information);
        } else {
            box(caption, QStringLiteral("Programming/Verify OK"), BoxKind::Information);
        }
        break;
    }
    case Verb::Verify:
        m_window.begin(c.verb);
        devices::VerifyDevice();
        m_window.end();
        box(QStringLiteral("  Verify"), StatusMessage == kOk ? QStringLiteral("Verify OK") : StatusMessage,
            BoxKind::Information);
        if (StatusMessage != kOk)
            r.status = kExitFailed;
        break;
    case Verb::Read: {
        m_window.begin(c.verb);
        devices::ReadDevice();
        m_window.end();
        // The checksum is recomputed before the result is judged, so the report shows the buffer
        // as read even after a failure.
        buffer::ComputeBufferChecksum();
        // Unlike the other verbs, a read fails on any non-empty status, not only on one other than
        // "OK".
        if (!StatusMessage.isEmpty()) {
            box(QStringLiteral("  Read"), StatusMessage, BoxKind::Information);
            r.status = kExitFailed;
            break;
        }
        box(QStringLiteral("  Read"), QStringLiteral("Data Reading Complete"), BoxKind::Information);
        // SaveHexFile writes the shared buffer to HexFilePath, which must therefore be set first.
        HexFilePath = QFileInfo(c.file).absoluteFilePath();
        try {
            buffer::SaveHexFile();
        } catch (const FileError& e) {
            box(QStringLiteral("  Save File"), e.text(), BoxKind::Error);
            r.status = kExitFailed;
            break;
        }
        r.notes << QStringLiteral("Saved %1").arg(c.file);
        break;
    }
    case Verb::Signature:
        // The Signature verb reads the chip itself, because wantsCheck is false for it and
        // checkChip has not run.
        devices::ReadSignature();
        box(QStringLiteral("  Signature"), StatusMessage, BoxKind::Information);
        if (StatusMessage == QLatin1String("No response from uC . . .")) {
            r.status = kExitFailed;
            break;
        }
        // The read-outs are listed when a signature byte came back non-zero, the device reads
        // extra bytes, or it is of the At89S51 family.
        if (SignatureBytes[0] != 0 || SignatureBytes[1] != 0 || d.signatureReads != 0 ||
            d.family == devices::Family::At89S51) {
            r.notes << QStringLiteral("Device Signature  %1").arg(m_window.sig.trimmed());
            if (d.signatureReads & devices::kReadCalibration)
                r.notes << QStringLiteral("Calibration Bytes %1").arg(m_window.calib);
            if (d.signatureReads & devices::kReadFuseHigh)
                r.notes << QStringLiteral("Fuse Bytes        low %1  high %2")
                               .arg(hex2(FuseLowByte), hex2(FuseHighByte));
            else if (d.signatureReads & devices::kReadFuseLow)
                r.notes << QStringLiteral("Fuse Byte         %1").arg(hex2(FuseLowByte));
            if (d.lockResultToLockByte)
                r.notes << QStringLiteral("Lock Byte         %1").arg(hex2(LockByte));
        }
        break;
    case Verb::LockBits: {
        const QString caption = QStringLiteral("  Lock Bits");
        Outcome p = prepareLockStep(c);
        if (p.status != kExitOk)
            return p;
        m_window.begin(c.verb);
        devices::WriteLockBits();
        m_window.end();
        if (StatusMessage != kOk) {
            box(caption, StatusMessage, BoxKind::Information);
            r.status = kExitFailed;
        } else if (d.configBits) {
            box(caption, QStringLiteral("Lock & Fuse Bits are Programmed"), BoxKind::Information);
        } else {
            box(caption, QStringLiteral("Lock Bits are Programmed"), BoxKind::Information);
        }
        break;
    }
    }
    return r;
}

// In JSON mode one compact object per command goes to the output stream. Otherwise boxes go to the
// error stream on failure and to the output stream unless quiet, and notes appear only for a
// successful, non-quiet command.
void Runner::report(const Command& c, const Outcome& r)
{
    const bool failed = r.status != kExitOk;
    if (m_o.json) {
        QJsonArray boxes;
        for (const ShownBox& b : m_dialogs.boxes)
            boxes.append(QJsonObject{{QStringLiteral("caption"), b.caption},
                                     {QStringLiteral("kind"), boxKindName(b.kind)},
                                     {QStringLiteral("text"), b.text}});
        QJsonObject line{
            {QStringLiteral("command"), c.text},
            {QStringLiteral("boxes"), boxes},
            {QStringLiteral("exit_status"), r.status},
            {QStringLiteral("checksum"), buffer::ChecksumText(BufferChecksum, 2)},
            {QStringLiteral("sig"), m_window.sig},
            {QStringLiteral("calib"), m_window.calib},
            {QStringLiteral("lock_bits"), LockBitSelection},
            {QStringLiteral("fuses"), QJsonArray{FuseLowByte, FuseHighByte, FuseExtByte, LockByte}}};
        if (!m_problem.isEmpty())
            line.insert(QStringLiteral("error"), m_problem);
        // Bench figures are per command: the difference from the values saved at the last report,
        // or after start-up for the first command.
        if (m_rig) {
            const uint64_t accesses = m_rig->portAccesses();
            const uint64_t ns = m_rig->virtualNs();
            line.insert(QStringLiteral("virtual_us"), qint64((ns - m_lastNs) / 1000));
            line.insert(QStringLiteral("port_accesses"), qint64(accesses - m_lastAccesses));
            m_lastAccesses = accesses;
            m_lastNs = ns;
        }
        m_out << QJsonDocument(line).toJson(QJsonDocument::Compact) << "\n";
    } else if (!m_o.quiet || failed) {
        for (const ShownBox& b : m_dialogs.boxes) {
            if (failed)
                m_err << "varnex-cli: " << c.text << ": " << oneLine(b.text) << "\n";
            else if (!m_o.quiet)
                m_out << oneLine(b.text) << "\n";
        }
        if (!failed && !m_o.quiet)
            for (const QString& n : r.notes)
                m_out << n << "\n";
    }
    // A command-line failure is also written to the error stream in JSON mode, where it appears in
    // the "error" field as well.
    if (!m_problem.isEmpty())
        m_err << "varnex-cli: " << m_problem << "\n";
    m_out.flush();
    m_err.flush();
    // Boxes and the problem are cleared so the next command's report holds only its own.
    m_dialogs.boxes.clear();
    m_problem.clear();
}

int Runner::run()
{
    // Restore undoes every installation on each way out of run, a thrown exception included.
    InstallDialogs(&m_dialogs);
    InstallWindowSink(&m_window);
    struct Restore {
        ~Restore()
        {
            SetInstructionHook({});
            SetKeepAliveHook({});
            InstallWindowSink(nullptr);
            InstallDialogs(nullptr);
            link::InstallPortBus(nullptr);
        }
    } restore;

    // The bench comes first because it replaces m_port, which is installed just below.
    if (m_o.bench) {
        const int status = setUpBench();
        if (status != kExitOk)
            return status;
    }
    link::InstallPortBus(m_port);
    ResetSharedState();
    DeviceType = static_cast<uint16_t>(m_o.device);
    devices::SetDeviceSize();
    buffer::ComputeBufferChecksum();
    applyLockState();

    // Checked before every serial instruction, so a stop ends the device routine between
    // instructions by throwing out of it to the catch below.
    SetInstructionHook([this] {
        if (stopSignal)
            throw Stopped{};
        m_window.beforeInstruction();
    });
    // Keeps the progress line's elapsed time moving while the chip is busy between position
    // updates.
    SetKeepAliveHook([this] { m_window.tick(); });

    int status = kExitOk;
    try {
        if (stopSignal)
            throw Stopped{};
        status = startUp();
        // Start-up's cable search and release belong to no command.
        if (m_rig) {
            m_lastAccesses = m_rig->portAccesses();
            m_lastNs = m_rig->virtualNs();
        }
        // The first failing command ends the run; later commands are neither run nor reported.
        for (const Command& c : m_o.commands) {
            if (status != kExitOk)
                break;
            if (stopSignal)
                throw Stopped{};
            const Outcome r = runCommand(c);
            m_window.end();
            report(c, r);
            status = r.status;
        }
        if (stopSignal)
            throw Stopped{};
    } catch (const Stopped&) {
        // Cleared first because the stop flag stays set, and the hook would otherwise throw again
        // during the release.
        SetInstructionHook({});
        m_window.end();
        // As the dispatch ends every operation: RESET and RELEASE back at their idle levels.
        // Before start-up's timer the target was never driven.
        if (m_timerStarted)
            link::ReleaseTarget();
        m_err << "varnex-cli: interrupted: the target is released; the chip's contents are now unknown\n";
        m_err.flush();
        status = kExitInterrupted;
    }
    SetInstructionHook({});
    if (m_timerStarted)
        link::TimerStop();
    // The worse status wins: a good run with a failed dump gives 1, and an interrupted run keeps
    // 130.
    if (m_rig)
        status = std::max(status, finishBench());
    return status;
}

} // namespace

void InstallStopSignals()
{
    // Value-initialised, so sa_flags is 0 and no flags are set.
    struct sigaction action {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SIGINT, SIGTERM and SIGHUP share the handler, so each of them stops the run the same way.
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
}

bool StopRequested()
{
    return stopSignal != 0;
}

void RequestStop()
{
    // Acts as if SIGINT had arrived; the run stops at its next check.
    stopSignal = SIGINT;
}

void ClearStopForTests()
{
    stopSignal = 0;
}

// progressToTerminal decides whether the progress line is drawn; results and boxes are printed
// either way.
int RunCommands(const Options& options, link::PortBus* port, QTextStream& out, QTextStream& err,
                bool progressToTerminal)
{
    Runner runner(options, port, out, err, progressToTerminal);
    return runner.run();
}

} // namespace varnex::cli
