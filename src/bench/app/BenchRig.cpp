/*
 * Keeps one simulated target board plugged into the bench, together with a BoardSetup record that
 * each setter updates alongside the board, so the record can be saved as the Target Board's file.
 * Applying a setup builds a fresh board, then replays power, cable base, pacing and faults through
 * those same setters, and returns the fault spellings that do not parse. Tracing puts a
 * TracingBus, behind a size limiter, after the access counter. Stopping it points the counter back
 * at the bench and can write the recording as VCD. Free functions convert cable bases to and from
 * text and load or save the setup as an INI file.
 */
#include "bench/app/BenchRig.h"

#include "bench/ChipFactory.h"
#include "bench/Vcd.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace varnex::bench
{

namespace
{
// Routes accesses through the trace until it holds kMaxTraceAccesses, then past it, so a
// long recording cannot eat the host's memory.
class TraceLimiter final : public link::PortBus
{
  public:
    TraceLimiter(TracingBus& trace, link::PortBus& direct) : m_trace(trace), m_direct(direct) {}
    void out(uint16_t port, uint8_t value) override { pick().out(port, value); }
    uint8_t in(uint16_t port) override { return pick().in(port); }

  private:
    link::PortBus& pick()
    {
        // Once the trace reaches the cap, accesses skip it and go straight to the bench.
        // traceTruncated tests the same condition.
        if (m_trace.accesses().size() < BenchRig::kMaxTraceAccesses)
            return m_trace;
        return m_direct;
    }
    TracingBus& m_trace;
    link::PortBus& m_direct;
};
} // namespace

BenchRig::BenchRig()
{
    // Applying the default m_setup makes the bench's power, cable and pacing match the record from
    // the start.
    newBoard(ChipModel::AT89S51);
    apply(m_setup);
}

void BenchRig::newBoard(ChipModel model)
{
    // The old board is unplugged before the unique_ptr replaces and destroys it, and the new one
    // is then plugged in.
    m_bench.unplug();
    m_board = std::make_unique<TargetBoard>(model);
    m_bench.plug(*m_board);
}

QStringList BenchRig::apply(const BoardSetup& setup)
{
    QStringList rejected;
    // With no chip named, a board is still built around an AT89S51 and that chip is then removed,
    // so m_board always exists.
    newBoard(setup.chip.value_or(ChipModel::AT89S51));
    if (!setup.chip)
        m_board->removeChip();
    m_setup = setup;
    // addFault appends each accepted fault in its canonical spelling, so keeping the copied list
    // would record every fault twice.
    m_setup.faults.clear();
    setPowered(setup.powered);
    setCableBase(setup.cableBase);
    setPaced(setup.paced);
    for (const QString& fault : setup.faults)
        if (!addFault(fault))
            rejected << fault;
    return rejected;
}

void BenchRig::setChip(std::optional<ChipModel> chip)
{
    if (chip) {
        m_board->insertChip(*chip);
    } else {
        m_board->removeChip();
    }
    m_setup.chip = chip;
}

void BenchRig::setPowered(bool on)
{
    m_board->setPowered(on);
    m_setup.powered = on;
}

void BenchRig::setCableBase(uint16_t base)
{
    if (base == kCableUnplugged) {
        m_bench.attachCable(false);
    } else {
        m_bench.setPortBase(base);
        m_bench.attachCable(true);
    }
    m_setup.cableBase = base;
}

void BenchRig::setPaced(bool paced)
{
    m_bench.clock().setPaced(paced);
    m_setup.paced = paced;
}

bool BenchRig::addFault(const QString& spelling)
{
    const auto fault = ParseFault(spelling.trimmed().toStdString());
    if (!fault)
        return false;
    m_board->applyFault(*fault);
    // The record keeps FaultText's spelling of the parsed fault, not the trimmed text as given.
    m_setup.faults << QString::fromStdString(FaultText(*fault));
    return true;
}

void BenchRig::clearFaults()
{
    // Keep what the chip holds; everything else about the board starts afresh.
    const ChipBase& old = m_board->chip();
    const ChipModel model = old.model();
    const auto program = old.programMemory();
    const auto eeprom = old.eeprom();
    const uint8_t lock = old.lockBits();
    const uint8_t fuseLow = old.fuseLow();
    const uint8_t fuseHigh = old.fuseHigh();
    uint8_t calibration[4];
    for (int i = 0; i < 4; ++i)
        calibration[i] = old.calibration(i);
    // With no chip in the record, the old model is rebuilt so its memories can be restored before
    // the chip is removed again. If the record names a different model, the new chip keeps its
    // fresh memories.
    const ChipModel selected = m_setup.chip.value_or(model);
    newBoard(selected);
    if (selected == model) {
        ChipBase& chip = m_board->chip();
        chip.programMemory() = program;
        chip.eeprom() = eeprom;
        chip.setLockBits(lock);
        chip.setFuseLow(fuseLow);
        chip.setFuseHigh(fuseHigh);
        for (int i = 0; i < 4; ++i)
            chip.setCalibration(i, calibration[i]);
    }
    if (!m_setup.chip)
        m_board->removeChip();
    m_setup.faults.clear();
    // Only power is restored here: the cable and pacing belong to the bench, which is not rebuilt.
    m_board->setPowered(m_setup.powered);
}

void BenchRig::startTrace()
{
    // A second start leaves the running trace and its start time as they are.
    if (m_trace)
        return;
    m_traceStartNs = m_bench.clock().nowNs();
    m_trace = std::make_unique<TracingBus>(m_bench, m_bench.clock());
    m_traceLimiter = std::make_unique<TraceLimiter>(*m_trace, m_bench);
    // From here the path is counter, then limiter, then trace or bench.
    m_counter.setNext(*m_traceLimiter);
}

bool BenchRig::traceTruncated() const
{
    return m_trace && m_trace->accesses().size() >= kMaxTraceAccesses;
}

bool BenchRig::stopTrace(const QString& vcdPath)
{
    if (!m_trace)
        return false;
    // The counter is pointed back at the bench before the limiter and trace it routes through are
    // destroyed.
    m_counter.setNext(m_bench);
    // The VCD needs a base address even when the cable is unplugged, and 0x378 is used then.
    const uint16_t base = m_setup.cableBase == kCableUnplugged ? 0x378 : m_setup.cableBase;
    // An empty path writes nothing and counts as success. The trace is discarded either way.
    const bool ok = vcdPath.isEmpty() || WriteTextFile(vcdPath, m_trace->vcd(base, m_bench.cable().data()));
    m_traceLimiter.reset();
    m_trace.reset();
    return ok;
}

std::optional<uint16_t> ParseCableBase(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("none") || t == QLatin1String("unplugged"))
        return kCableUnplugged;
    if (t == QLatin1String("0x378"))
        return 0x378;
    if (t == QLatin1String("0x278"))
        return 0x278;
    if (t == QLatin1String("0x3bc"))
        return 0x3BC;
    return std::nullopt;
}

QString CableBaseText(uint16_t base)
{
    if (base == kCableUnplugged)
        return QStringLiteral("none");
    // 0x3BC: arg gives "3bc", toUpper gives "0X3BC", and the replace restores "0x3BC", which
    // ParseCableBase accepts after lowercasing.
    return QStringLiteral("0x%1").arg(base, 3, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"),
                                                                                         QLatin1String("0x"));
}

QString DefaultBoardSetupPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(dir).filePath(QStringLiteral("target-board.ini"));
}

BoardSetup LoadBoardSetup(const QString& path)
{
    BoardSetup setup;
    QSettings s(path, QSettings::IniFormat);
    const QString chip = s.value(QStringLiteral("board/chip"), QStringLiteral("AT89S51")).toString();
    if (chip == QLatin1String("none")) {
        setup.chip.reset();
    } else if (const auto model = ChipModelFromName(chip.toStdString())) {
        setup.chip = *model;
    }
    setup.powered = s.value(QStringLiteral("board/powered"), true).toBool();
    // A cable value ParseCableBase rejects leaves cableBase at its default.
    if (const auto base = ParseCableBase(s.value(QStringLiteral("board/cable"), QStringLiteral("0x378")).toString()))
        setup.cableBase = *base;
    // Any pacing text other than "fast" means real-time.
    setup.paced = s.value(QStringLiteral("board/pacing"), QStringLiteral("real-time")).toString() !=
                  QLatin1String("fast");
    setup.faults = s.value(QStringLiteral("board/faults")).toStringList();
    return setup;
}

bool SaveBoardSetup(const QString& path, const BoardSetup& setup)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("board/chip"),
               setup.chip ? QString::fromLatin1(ChipModelName(*setup.chip)) : QStringLiteral("none"));
    s.setValue(QStringLiteral("board/powered"), setup.powered);
    s.setValue(QStringLiteral("board/cable"), CableBaseText(setup.cableBase));
    s.setValue(QStringLiteral("board/pacing"), setup.paced ? QStringLiteral("real-time") : QStringLiteral("fast"));
    s.setValue(QStringLiteral("board/faults"), setup.faults);
    // sync writes the file now, so the status checked next reflects the write.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace varnex::bench
