/*
 * Keeps a simulated bench and its target board in step with a BoardSetup record, and loads and
 * saves that record as an ini file. Each setter changes the board or bench first and then the
 * matching field of m_setup. apply() builds a new board and replays each field through those
 * setters. Faults go through ParseFault and are then copied back from the board's own list by
 * syncFaults. Tracing is a flag over the bench's recorder that startTrace and stopTrace switch on
 * and off.
 */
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

BenchRig::BenchRig()
{
    newBoard(ChipModel::AT89S51);
    apply(m_setup);
}

BenchRig::~BenchRig() = default;

void BenchRig::newBoard(ChipModel model)
{
    // The bench lets go of the old board before the unique_ptr assignment destroys it, then is
    // plugged into the new one.
    m_bench.unplug();
    m_board = std::make_unique<TargetBoard>(model);
    m_bench.plug(*m_board);
}

QStringList BenchRig::apply(const BoardSetup& setup)
{
    QStringList rejected;
    // An empty socket still needs a board, so an AT89S51 board is built and its chip is removed at
    // once.
    newBoard(setup.chip.value_or(ChipModel::AT89S51));
    if (!setup.chip)
        m_board->removeChip();
    // The fault list is emptied after the copy because addFault refills it from the board:
    // rejected spellings never reach m_setup, and accepted ones are stored as FaultText writes
    // them, so " flip-bit:003:1" is kept as "flip-bit:3:1".
    m_setup = setup;
    m_setup.faults.clear();
    setPowered(setup.powered);
    setCableBase(setup.cableBase);
    setPaced(setup.paced);
    // Faults apply in list order; a spelling that does not parse is returned and skipped, and the
    // faults after it still apply.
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
    // Unplugging only detaches the cable and does not call setPortBase; 0 is still stored in the
    // setup.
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
    // Surrounding spaces are dropped; when parsing fails, neither the board nor the setup changes.
    const auto fault = ParseFault(spelling.trimmed().toStdString(), &why);
    if (!fault) {
        if (problem)
            *problem = QString::fromStdString(why);
        return false;
    }
    m_board->applyFault(*fault);
    // The setup's list is rebuilt from the board, not appended to, so it shows what the board
    // keeps after applyFault.
    syncFaults();
    return true;
}

bool BenchRig::dropFiredFaults()
{
    // false when the board dropped nothing; the setup's list is then left untouched.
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
    // Everything is copied out before newBoard destroys the board that owns the chip; `old` must
    // not be used after that call.
    const ChipModel model = old.model();
    const auto program = old.programMemory();
    const auto eeprom = old.eeprom();
    const uint8_t lock = old.lockBits();
    const uint8_t fuseLow = old.fuseLow();
    const uint8_t fuseHigh = old.fuseHigh();
    uint8_t calibration[4];
    for (int i = 0; i < 4; ++i)
        calibration[i] = old.calibration(i);
    // When the setup names a model other than the chip now in the socket, that model comes back
    // fresh with nothing copied. With an empty socket in the setup, the old model is rebuilt and
    // restored, then removed below.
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
    // The faults left with the old board. Cable and pacing live on the bench, which newBoard
    // keeps, so only power is set again.
    m_setup.faults.clear();
    m_board->setPowered(m_setup.powered);
}

void BenchRig::startTrace()
{
    // A second start is ignored, so a running recording is not restarted.
    if (m_tracing)
        return;
    m_tracing = true;
    m_bench.startRecording();
}

bool BenchRig::tracing() const
{
    return m_tracing;
}

bool BenchRig::traceTruncated() const
{
    // After stopTrace this reports false, even when the recording was cut short.
    return m_tracing && m_bench.recorder().truncated();
}

bool BenchRig::stopTrace(const QString& vcdPath)
{
    if (!m_tracing)
        return false;
    m_tracing = false;
    m_bench.recorder().stop();
    // An empty path only stops the recording, leaving the VCD for traceVcd(); otherwise the result
    // is whether WriteTextFile succeeded.
    return vcdPath.isEmpty() || WriteTextFile(vcdPath, m_bench.recorder().vcd());
}

std::string BenchRig::traceVcd() const
{
    return m_bench.recorder().vcd();
}

std::optional<uint16_t> ParseCableBase(const QString& text)
{
    // Case and surrounding spaces are ignored: " 0X3bc " equals CableBaseText(0x3BC) once lowered.
    // Only the three kCablePorts match, so "0x100" gives nullopt.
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
    // Three zero-padded hex digits, upper-cased, with the prefix lowered again: 0x3bc becomes
    // "0x3bc", then "0X3BC", then "0x3BC".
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
    // A missing key gives AT89S51 and "none" empties the socket; an unknown name leaves the
    // BoardSetup default in place.
    const QString chip = s.value(QStringLiteral("board/chip"), QStringLiteral("AT89S51")).toString();
    if (chip == QLatin1String("none")) {
        setup.chip.reset();
    } else if (const auto model = ChipModelFromName(chip.toStdString())) {
        setup.chip = *model;
    }
    setup.powered = s.value(QStringLiteral("board/powered"), true).toBool();
    // A cable value that does not parse keeps the default 0x378 rather than unplugging.
    if (const auto base =
            ParseCableBase(s.value(QStringLiteral("board/cable"), QStringLiteral("0x378")).toString()))
        setup.cableBase = *base;
    // Only the exact word "fast" turns pacing off; any other value, a missing one included, means
    // real time.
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
    // Writing now lets status() report errors from this save.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace varnex::bench
