#pragma once
// Everything on the simulated bench that the bench programs put under the unchanged main
// window: the virtual PC (clock, timer, parallel port, cable, with its access count and the
// line recorder where the cable meets the board), the target board with its chip. The link
// talks to bus(). Qt Core only, for programs with or without windows.

#include "bench/BenchBus.h"
#include "bench/BoardFault.h"
#include "bench/ChipBase.h"
#include "bench/TargetBoard.h"
#include "link/PortBus.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace varnex::bench
{

// Where the cable is: on one of the three ports, or on none (unplugged).
inline constexpr uint16_t kCablePorts[] = {0x378, 0x278, 0x3BC};
constexpr uint16_t kCableUnplugged = 0;

// The board as a user sets it up; persisted between runs of varnex-bench.
struct BoardSetup {
    std::optional<ChipModel> chip = ChipModel::AT89S51; // nullopt: empty socket
    bool powered = true;
    uint16_t cableBase = 0x378; // or kCableUnplugged
    bool paced = true;          // real time, or as fast as possible
    QStringList faults;         // fault spellings (BoardFault.h)
};

class BenchRig
{
  public:
    BenchRig();
    ~BenchRig();

    // The bus to install for the link.
    link::PortBus& bus() { return m_bench; }
    BenchBus& benchBus() { return m_bench; }
    TargetBoard& board() { return *m_board; }

    // Applies a whole setup: a new chip of the chosen model (or none), power, cable, pacing,
    // then the faults in order. Returns the fault spellings that did not parse.
    QStringList apply(const BoardSetup& setup);
    const BoardSetup& setup() const { return m_setup; }

    void setChip(std::optional<ChipModel> chip);
    void setPowered(bool on);
    void setCableBase(uint16_t base);
    void setPaced(bool paced);
    // false for a spelling BoardFault does not know; then `problem`, when given, says what the
    // fault expects (ParseFault).
    bool addFault(const QString& spelling, QString* problem = nullptr);
    // Takes the one-shot faults that have fired off the list (TargetBoard::dropFiredFaults).
    bool dropFiredFaults();
    // A fresh chip of the same model with the same memories, fuses and lock bits, on a board
    // without faults.
    void clearFaults();

    uint64_t portAccesses() const { return m_bench.accesses(); }
    uint64_t virtualNs() { return m_bench.clock().nowNs(); }

    // Recording the cable for a VCD file, where the cable meets the board (LineRecorder.h): at
    // most LineRecorder::kMaxEdges edges; what comes after is not recorded (traceTruncated()).
    void startTrace();
    bool tracing() const;
    // Stops recording and writes the VCD; false when the file cannot be written.
    bool stopTrace(const QString& vcdPath);
    // The VCD of the last recording, once stopped (for a writer of the caller's choice).
    std::string traceVcd() const;
    bool traceTruncated() const;

  private:
    void newBoard(ChipModel model);
    void syncFaults(); // the setup's list as the board holds it

    BenchBus m_bench;
    std::unique_ptr<TargetBoard> m_board;
    BoardSetup m_setup;
    bool m_tracing = false;
};

// Board setups on disk (a small ini file of their own).
BoardSetup LoadBoardSetup(const QString& path);
bool SaveBoardSetup(const QString& path, const BoardSetup& setup);
QString DefaultBoardSetupPath();

// "0x378" -> 0x378, "none"/"unplugged" -> kCableUnplugged; nullopt otherwise.
std::optional<uint16_t> ParseCableBase(const QString& text);
QString CableBaseText(uint16_t base);

} // namespace varnex::bench
