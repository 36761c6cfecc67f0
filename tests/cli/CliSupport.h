#pragma once
// Running the built varnex-cli (and varnex-bench-run) as a script would, and reading what
// they leave: JSON lines, hex files, VCD traces.

#include "support/FileImages.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ostream>
#include <vector>

// gtest prints QString values as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace clitest
{

QString programPath(const char* name); // beside the test executable

struct RunResult {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
    QList<QJsonObject> json; // stdout lines that parse as JSON objects
};

RunResult runProgram(const char* name, const QStringList& args, const QString& workDir = QString());
inline RunResult runCli(const QStringList& args, const QString& workDir = QString())
{
    return runProgram("varnex-cli", args, workDir);
}

using varnex::testing::readFile;
using varnex::testing::writeFile;

using varnex::testing::hexImage;
using varnex::testing::sampleImage;

// One value change of a VCD: time (ns), wire name, level.
struct Change {
    uint64_t ns;
    QString wire;
    bool level;
    bool operator==(const Change& o) const { return ns == o.ns && wire == o.wire && level == o.level; }
};
// The changes after $dumpvars, in file order; the $dumpvars values come first at their time.
std::vector<Change> vcdChanges(const QByteArray& vcd);
// The level each wire ends at.
bool finalLevel(const std::vector<Change>& changes, const QString& wire);

} // namespace clitest
