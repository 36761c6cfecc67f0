/*
 * Models the board between cable and chip: pin changes and MISO reads from the cable reach the
 * chip only while a chip is in the socket and the board is powered. Board options are kept in
 * members and pushed into each new chip by configureChip, so a chip inserted later gets the
 * timing, the clock and any pending bit flip. Faults change that state when applied and are kept
 * in a list, and dropFiredFaults removes the one-shot ones once they have fired.
 */
#include "bench/TargetBoard.h"

#include "bench/ChipFactory.h"

#include <algorithm>

namespace varnex::bench
{

TargetBoard::TargetBoard(ChipModel model) : m_chip(MakeChip(model))
{
    configureChip();
}

void TargetBoard::configureChip()
{
    m_chip->setTiming(m_timing);
    m_chip->setExternalClock(m_externalClock);
    m_chip->setReadBitFlip(m_flipRead, m_flipBit);
    if (m_powered) {
        m_chip->powerUp(m_pins, m_nowNs);
    } else {
        m_chip->powerDown();
    }
}

void TargetBoard::setPins(const PinLevels& pins, uint64_t nowNs)
{
    // The pins are stored even when the chip cannot see them, so a later power-up or an inserted
    // chip starts from the current levels.
    m_pins = pins;
    m_nowNs = nowNs;
    if (!m_inSocket || !m_powered) {
        return;
    }
    m_chip->setPins(pins, nowNs);
    // The pull is checked after the chip has handled these pins, so the change that brings its
    // count to m_pullAt still reaches the chip.
    if (m_pullArmed && m_chip->totalInstructions() >= m_pullAt) {
        m_inSocket = false;
        m_pullArmed = false;
        m_pullFired = true;
    }
}

bool TargetBoard::miso(uint64_t nowNs)
{
    // Stuck faults win over everything else, including an empty socket or no power.
    switch (m_stuck) {
    case Stuck::Low:
        return false;
    case Stuck::High:
        return true;
    case Stuck::None:
        break;
    }
    if (!m_inSocket || !m_powered) {
        return true; // nothing drives the line; the PC's input floats high
    }
    return m_chip->miso(nowNs);
}

void TargetBoard::insertChip(ChipModel model)
{
    m_chip = MakeChip(model);
    m_inSocket = true;
    m_pullArmed = false;
    configureChip();
}

void TargetBoard::setPowered(bool on)
{
    // Ignores a repeat, so an already powered chip is not powered up again.
    if (on == m_powered) {
        return;
    }
    m_powered = on;
    if (on) {
        m_chip->powerUp(m_pins, m_nowNs);
    } else {
        m_chip->powerDown();
    }
}

void TargetBoard::setTiming(ChipTiming timing)
{
    m_timing = timing;
    m_chip->setTiming(timing);
}

void TargetBoard::setExternalClock(bool present)
{
    m_externalClock = present;
    m_chip->setExternalClock(present);
}

void TargetBoard::applyFault(const BoardFault& fault)
{
    if (fault.kind == FaultKind::WrongChip)
        m_faults.erase(std::remove_if(m_faults.begin(), m_faults.end(),
                                      [](const BoardFault& f) { return f.kind == FaultKind::WrongChip; }),
                       m_faults.end());
    m_faults.push_back(fault);
    switch (fault.kind) {
    case FaultKind::EmptySocket:
        removeChip();
        break;
    case FaultKind::PowerOff:
        setPowered(false);
        break;
    case FaultKind::PulledAfter:
        // Count 0 pulls the chip at once and marks the fault fired. Otherwise, with 1200
        // instructions done and count 50, the chip leaves at the first setPins after its total
        // reaches 1250.
        if (fault.count == 0) {
            removeChip();
            m_pullFired = true;
        } else {
            m_pullArmed = true;
            m_pullAt = m_chip->totalInstructions() + fault.count;
        }
        break;
    case FaultKind::MisoStuck0:
        m_stuck = Stuck::Low;
        break;
    case FaultKind::MisoStuck1:
        m_stuck = Stuck::High;
        break;
    case FaultKind::FlipBit:
        m_flipRead = fault.count;
        m_flipBit = fault.bit;
        m_chip->setReadBitFlip(m_flipRead, m_flipBit);
        break;
    case FaultKind::WrongChip:
        insertChip(fault.chip);
        break;
    case FaultKind::NoClock:
        setExternalClock(false);
        break;
    }
}

bool TargetBoard::dropFiredFaults()
{
    // A later fault of the same kind replaced the earlier one's state, so all of that kind go.
    auto drop = [this](FaultKind kind) {
        m_faults.erase(std::remove_if(m_faults.begin(), m_faults.end(),
                                      [kind](const BoardFault& f) { return f.kind == kind; }),
                       m_faults.end());
    };
    const std::size_t before = m_faults.size();
    if (m_pullFired) {
        m_pullFired = false;
        drop(FaultKind::PulledAfter);
    }
    if (m_flipRead != 0 && m_chip->readBitFlipDone()) {
        // A chip put in later must not see the flip again.
        m_flipRead = 0;
        m_chip->setReadBitFlip(0, 0);
        drop(FaultKind::FlipBit);
    }
    return m_faults.size() != before;
}

} // namespace varnex::bench
