/*
 * Rebuilds the cable's line levels from traced port accesses and writes them as a value change
 * dump. Writes to the data register give the output lines directly. Reads of the status register
 * reveal PE and MISO, and MISO changes are back-dated to the last SCK falling edge while the cable
 * drives the target. The collected changes are sorted by time and written after a header and an
 * initial dump of every wire.
 */
#include "bench/Vcd.h"
#include "bench/Cable.h"

#include <QFile>
#include <algorithm>
#include <array>

namespace varnex::bench
{

namespace
{

enum Wire { kSck, kMosi, kMiso, kReset, kRelease, kD0, kPe, kWireCount };

constexpr std::array<const char*, kWireCount> kNames = {"SCK",     "MOSI", "MISO", "RESET",
                                                        "RELEASE", "D0",   "PE"};
// Wire order, names and ids match LineRecorder's, so both dumps use the same identifiers.
constexpr std::array<char, kWireCount> kIds = {'s', 'o', 'i', 'r', 'l', 'd', 'p'};

struct Change {
    uint64_t ns;
    Wire wire;
    bool level;
};

// Returns the level of an output line in a data register value. MISO and PE are inputs that are
// not in that register, so they give false.
bool dataLevel(Wire w, uint8_t data)
{
    switch (w) {
    case kSck:
        return data & Cable::kSck;
    case kMosi:
        return data & Cable::kMosi;
    case kReset:
        return data & Cable::kReset;
    case kRelease:
        return data & Cable::kRelease;
    case kD0:
        return data & Cable::kD0;
    default:
        return false;
    }
}

} // namespace

std::string CableVcd(const std::vector<TracedAccess>& trace, uint16_t lptBase, uint64_t startNs,
                     uint8_t initialData)
{
    std::array<bool, kWireCount> level{};
    for (Wire w : {kSck, kMosi, kReset, kRelease, kD0})
        level[w] = dataLevel(w, initialData);
    level[kMiso] = level[kPe] = true;
    const std::array<bool, kWireCount> initial = level;

    std::vector<Change> changes;
    uint8_t data = initialData;
    uint64_t lastSckFall = startNs;
    // A mode-0 chip changes MISO once per falling edge; a second change before the next fall
    // (a line that is not clocked, a glitch) happened where the PC saw it, not at that fall,
    // or both changes would share one time stamp and the first would vanish from the view.
    bool misoChangedSinceFall = false;
    for (const TracedAccess& a : trace) {
        if (a.write && a.port == lptBase) {
            for (Wire w : {kSck, kMosi, kReset, kRelease, kD0}) {
                const bool l = dataLevel(w, a.value);
                if (l != level[w]) {
                    changes.push_back({a.ns, w, l});
                    level[w] = l;
                }
            }
            // SCK high in the previous data value and low in this one is a falling edge. Each such
            // edge lets the next MISO change be back-dated again.
            if ((data & Cable::kSck) && !(a.value & Cable::kSck)) {
                lastSckFall = a.ns;
                misoChangedSinceFall = false;
            }
            data = a.value;
        } else if (!a.write && a.port == lptBase + 1) {
            const bool pe = a.value & Cable::kStatusPe;
            if (pe != level[kPe]) {
                changes.push_back({a.ns, kPe, pe});
                level[kPe] = pe;
            }
            const bool miso = a.value & Cable::kStatusAck;
            if (miso != level[kMiso]) {
                const bool driven = !(data & Cable::kRelease);
                // With SCK falling at 5000 and a read at 7000 showing new MISO, the change is
                // stamped 5000. A second change read at 9000 before the next fall keeps 9000. With
                // the lines released, every change keeps its read's time.
                const uint64_t at = driven && !misoChangedSinceFall ? lastSckFall : a.ns;
                changes.push_back({at, kMiso, miso});
                level[kMiso] = miso;
                misoChangedSinceFall = true;
            }
        }
    }
    // Back-dated MISO changes go before later data writes.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& x, const Change& y) { return x.ns < y.ns; });

    std::string out;
    out.reserve(256 + changes.size() * 16);
    out += "$version Varnex bench trace $end\n$timescale 1 ns $end\n$scope module cable $end\n";
    for (int w = 0; w < kWireCount; ++w)
        out += std::string("$var wire 1 ") + kIds[w] + ' ' + kNames[w] + " $end\n";
    out += "$upscope $end\n$enddefinitions $end\n";
    out += '#' + std::to_string(startNs) + "\n$dumpvars\n";
    for (int w = 0; w < kWireCount; ++w)
        out += std::string(1, initial[w] ? '1' : '0') + kIds[w] + '\n';
    out += "$end\n";
    uint64_t current = startNs;
    for (const Change& c : changes) {
        if (c.ns != current) {
            out += '#' + std::to_string(c.ns) + '\n';
            current = c.ns;
        }
        out += (c.level ? '1' : '0');
        out += kIds[c.wire];
        out += '\n';
    }
    // A last time stamp, so a viewer shows the final levels for a while.
    out += '#' + std::to_string(current + 1000) + '\n';
    return out;
}

bool WriteTextFile(const QString& path, const std::string& text)
{
    QFile f(path);
    // Returns false when the file cannot be opened, the write is short or the flush fails.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const auto n = f.write(text.data(), static_cast<qint64>(text.size()));
    return n == static_cast<qint64>(text.size()) && f.flush();
}

} // namespace varnex::bench
