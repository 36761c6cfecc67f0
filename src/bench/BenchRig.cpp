#include "bench/BenchRig.h"

#include "bench/ChipFactory.h"
#include "bench/Vcd.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

namespace varnex::bench
{

// Keeps what the VCD can show and nothing else, so that a whole Write and Verify fits: the
// data register writes and status register reads of the three cable ports, each only when it
// differs from what that port showed last. A repeated value, and every timer access, changes
// no line in the VCD.
class CableRecorder final : public link::PortBus
{
  public:
    // Recording starts from the lines as they are now, not as they are when the VCD is written.
    explicit CableRecorder(BenchBus& bench)
        : m_bench(bench), m_startNs(bench.clock().nowNs()), m_startData(bench.cable().data())
    {
    }

    void out(uint16_t port, uint8_t value) override
    {
        m_bench.out(port, value);
        if (dataPort(port))
            keep(port, value, true);
    }
    uint8_t in(uint16_t port) override
    {
        const uint8_t value = m_bench.in(port);
        if (dataPort(port - 1))
            keep(port, value, false);
        return value;
    }

    const std::vector<TracedAccess>& accesses() const { return m_kept; }
    bool truncated() const { return m_truncated; }
    uint64_t startNs() const { return m_startNs; }
    uint8_t startData() const { return m_startData; }

  private:
    static constexpr const uint16_t* kBases = kCablePorts;

    static bool dataPort(uint16_t port)
    {
        return std::find(std::begin(kCablePorts), std::end(kCablePorts), port) != std::end(kCablePorts);
    }

    void keep(uint16_t port, uint8_t value, bool write)
    {
        // One slot per port: three data registers and three status registers.
        int slot = 0;
        while (kBases[slot] != (write ? port : port - 1))
            ++slot;
        slot += write ? 0 : 3;
        if (m_seen[slot] && m_last[slot] == value)
            return;
        if (m_kept.size() >= BenchRig::kMaxTraceAccesses) {
            m_truncated = true;
            return;
        }
        m_seen[slot] = true;
        m_last[slot] = value;
        m_kept.push_back({m_bench.clock().nowNs(), port, value, write});
    }

    BenchBus& m_bench;
    uint64_t m_startNs;
    uint8_t m_startData;
    std::vector<TracedAccess> m_kept;
    bool m_seen[6] = {};
    uint8_t m_last[6] = {};
    bool m_truncated = false;
};

BenchRig::BenchRig()
{
    newBoard(ChipModel::AT89S51);
    apply(m_setup);
}

BenchRig::~BenchRig() = default;

void BenchRig::newBoard(ChipModel model)
{
    m_bench.unplug();
    m_board = std::make_unique<TargetBoard>(model);
    m_bench.plug(*m_board);
}

QStringList BenchRig::apply(const BoardSetup& setup)
{
    QStringList rejected;
    newBoard(setup.chip.value_or(ChipModel::AT89S51));
    if (!setup.chip)
        m_board->removeChip();
    m_setup = setup;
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

bool BenchRig::addFault(const QString& spelling, QString* problem)
{
    std::string why;
    const auto fault = ParseFault(spelling.trimmed().toStdString(), &why);
    if (!fault) {
        if (problem)
            *problem = QString::fromStdString(why);
        return false;
    }
    m_board->applyFault(*fault);
    syncFaults();
    return true;
}

bool BenchRig::dropFiredFaults()
{
    if (!m_board->dropFiredFaults())
        return false;
    syncFaults();
    return true;
}

void BenchRig::syncFaults()
{
    m_setup.faults.clear();
    for (const BoardFault& f : m_board->faults())
        m_setup.faults << QString::fromStdString(FaultText(f));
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
    m_board->setPowered(m_setup.powered);
}

void BenchRig::startTrace()
{
    if (m_recorder)
        return;
    m_recorder = std::make_unique<CableRecorder>(m_bench);
    m_counter.setNext(*m_recorder);
}

bool BenchRig::tracing() const
{
    return m_recorder != nullptr;
}

bool BenchRig::traceTruncated() const
{
    return m_recorder && m_recorder->truncated();
}

bool BenchRig::stopTrace(const QString& vcdPath)
{
    if (!m_recorder)
        return false;
    m_counter.setNext(m_bench);
    const uint16_t base = m_setup.cableBase == kCableUnplugged ? 0x378 : m_setup.cableBase;
    const bool ok =
        vcdPath.isEmpty() || WriteTextFile(vcdPath, CableVcd(m_recorder->accesses(), base,
                                                             m_recorder->startNs(), m_recorder->startData()));
    m_recorder.reset();
    return ok;
}

std::optional<uint16_t> ParseCableBase(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("none") || t == QLatin1String("unplugged"))
        return kCableUnplugged;
    for (const uint16_t base : kCablePorts)
        if (t == CableBaseText(base).toLower())
            return base;
    return std::nullopt;
}

QString CableBaseText(uint16_t base)
{
    if (base == kCableUnplugged)
        return QStringLiteral("none");
    return QStringLiteral("0x%1")
        .arg(base, 3, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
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
    if (const auto base =
            ParseCableBase(s.value(QStringLiteral("board/cable"), QStringLiteral("0x378")).toString()))
        setup.cableBase = *base;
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
    s.setValue(QStringLiteral("board/pacing"),
               setup.paced ? QStringLiteral("real-time") : QStringLiteral("fast"));
    s.setValue(QStringLiteral("board/faults"), setup.faults);
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace varnex::bench
