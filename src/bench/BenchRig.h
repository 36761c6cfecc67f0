#pragma once
// Everything on the simulated bench that the bench programs put under the unchanged main
// window: the virtual PC (clock, timer, parallel port, cable), the target board with its chip,
// an access counter, and an optional trace for a VCD file. The link talks to bus().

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

// A bus decorator that counts accesses and can route them through a trace.
class CountingBus final : public link::PortBus
{
  public:
    explicit CountingBus(link::PortBus& next) : m_next(&next) {}
    void out(uint16_t port, uint8_t value) override
    {
        ++m_count;
        m_next->out(port, value);
    }
    uint8_t in(uint16_t port) override
    {
        ++m_count;
        return m_next->in(port);
    }
    uint64_t count() const { return m_count; }
    void setNext(link::PortBus& next) { m_next = &next; }

  private:
    link::PortBus* m_next;
    uint64_t m_count = 0;
};

class CableRecorder; // BenchRig.cpp

class BenchRig
{
  public:
    BenchRig();
    ~BenchRig();

    // The bus to install for the link.
    link::PortBus& bus() { return m_counter; }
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

    uint64_t portAccesses() const { return m_counter.count(); }
    uint64_t virtualNs() { return m_bench.clock().nowNs(); }

    // Recording the cable for a VCD file. Only what the VCD shows is kept: writes to a data
    // register and reads of a status register of the three cable ports, and of those only the
    // ones that change what the port last showed (timer polls and repeats show nothing). A
    // trace holds at most kMaxTraceAccesses of them; what comes after is not recorded
    // (traceTruncated()).
    static constexpr std::size_t kMaxTraceAccesses = 8'000'000;
    void startTrace();
    bool tracing() const;
    // Stops recording and writes the VCD; false when the file cannot be written.
    bool stopTrace(const QString& vcdPath);
    bool traceTruncated() const;

  private:
    void newBoard(ChipModel model);
    void syncFaults(); // the setup's list as the board holds it

    BenchBus m_bench;
    std::unique_ptr<TargetBoard> m_board;
    CountingBus m_counter{m_bench};
    std::unique_ptr<CableRecorder> m_recorder;
    BoardSetup m_setup;
};

// Board setups on disk (a small ini file of their own).
BoardSetup LoadBoardSetup(const QString& path);
bool SaveBoardSetup(const QString& path, const BoardSetup& setup);
QString DefaultBoardSetupPath();

// "0x378" -> 0x378, "none"/"unplugged" -> kCableUnplugged; nullopt otherwise.
std::optional<uint16_t> ParseCableBase(const QString& text);
QString CableBaseText(uint16_t base);

} // namespace varnex::bench
