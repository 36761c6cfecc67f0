/*
 * These helpers start the built programs as child processes and turn what they leave behind into
 * values tests can compare. programPath finds a program next to the running test binary.
 * runProgram runs it to completion and gathers its exit state, both output streams and the stdout
 * lines that are JSON objects. vcdChanges turns a VCD trace into a time-ordered list of wire
 * changes, and finalLevel reads the last level of one wire from that list.
 */
#include "CliSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace clitest
{

QString programPath(const char* name)
{
    // /proc/self/exe is the Linux link to the running test binary, so this lookup works only on
    // Linux.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
        .dir()
        .filePath(QLatin1String(name));
}

RunResult runProgram(const char* name, const QStringList& args, const QString& workDir)
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(programPath(name), args);
    RunResult r;
    // The wait is 120000 ms, two minutes. On timeout a failure is recorded, but whatever output
    // exists is still collected.
    EXPECT_TRUE(p.waitForFinished(120000)) << name << " did not finish";
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // Each stdout line is parsed on its own. Plain-text lines fail to parse and are skipped.
    for (const QString& line : r.out.split(u'\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (doc.isObject())
            r.json << doc.object();
    }
    return r;
}

std::vector<Change> vcdChanges(const QByteArray& vcd)
{
    std::vector<Change> changes;
    QHash<QString, QString> names; // id -> wire
    uint64_t now = 0;
    for (const QByteArray& raw : vcd.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.startsWith(QLatin1String("$var"))) {
            // With SkipEmptyParts, field 3 is the id code and field 4 is the wire name.
            const QStringList f = line.split(u' ', Qt::SkipEmptyParts); // $var wire 1 s SCK $end
            if (f.size() >= 5)
                names[f[3]] = f[4];
        } else if (line.startsWith(u'#')) {
            // A "#" line sets the time for the changes that follow it.
            now = line.mid(1).toULongLong();
        } else if (line.size() >= 2 && (line[0] == u'0' || line[0] == u'1') && names.contains(line.mid(1))) {
            changes.push_back({now, names[line.mid(1)], line[0] == u'1'});
        }
    }
    return changes;
}

bool finalLevel(const std::vector<Change>& changes, const QString& wire)
{
    bool level = false;
    bool seen = false;
    for (const Change& c : changes)
        if (c.wire == wire) {
            level = c.level;
            seen = true;
        }
    // A wire that never changes yields false and records a failure, so a mistyped name cannot pass
    // unnoticed.
    EXPECT_TRUE(seen) << wire.toStdString();
    return level;
}

} // namespace clitest
