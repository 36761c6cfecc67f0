// varnex-cli against the window's handlers, both on the bench and both as whole programs:
// what a command costs on the wire (port accesses and virtual time, 1 us per access), and how
// long the program takes from launch to its first port access.
//
// Both programs are run from the folder this benchmark lives in (build/bin).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

QString programPath(const char* name)
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
        .dir()
        .filePath(QLatin1String(name));
}

// Every cell of the range holds data, so every page and byte is written.
QByteArray fullImage(int size)
{
    QByteArray out;
    for (int a = 0; a < size; a += 16) {
        QByteArray line = QStringLiteral(":10%1").arg(a, 4, 16, QLatin1Char('0')).toUpper().toLatin1() + "00";
        unsigned sum = 16 + (a >> 8) + (a & 0xFF);
        for (int i = 0; i < 16; ++i) {
            const unsigned v = static_cast<unsigned>((a + i) * 7 + 3) & 0x7F; // never FF
            line += QByteArray::number(v | 0x100, 16).mid(1).toUpper();
            sum += v;
        }
        line += QByteArray::number(((256 - sum % 256) % 256) | 0x100, 16).mid(1).toUpper();
        out += line + "\r\n";
    }
    return out + ":00000001FF\r\n";
}

// The JSON line of the given command from a run of program.
QJsonObject commandLine(const char* program, const QStringList& args, const QString& command)
{
    QProcess p;
    p.start(programPath(program), args);
    p.waitForFinished(600000);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("command")).toString() == command)
            return o;
    }
    return {};
}

void compare(benchmark::State& state, const QJsonObject& cli, const QJsonObject& window)
{
    const double cliAccesses = cli.value(QStringLiteral("port_accesses")).toDouble();
    const double windowAccesses = window.value(QStringLiteral("port_accesses")).toDouble();
    const double cliUs = cli.value(QStringLiteral("virtual_us")).toDouble();
    const double windowUs = window.value(QStringLiteral("virtual_us")).toDouble();
    if (windowAccesses <= 0 || windowUs <= 0 || cliAccesses <= 0) {
        state.SkipWithError("a run gave no figures");
        return;
    }
    state.counters["cli_accesses"] = cliAccesses;
    state.counters["window_accesses"] = windowAccesses;
    state.counters["access_ratio"] = cliAccesses / windowAccesses;
    state.counters["cli_virtual_s"] = cliUs / 1e6;
    state.counters["window_virtual_s"] = windowUs / 1e6;
    state.counters["time_ratio"] = cliUs / windowUs;
}

// Full ATmega8 Write with the fuse boxes the window can tick: --fuses E1,F9 --force sends
// what the window sends. state.range(0) == 1: without --force, the signature read in front.
void BM_CliWireWriteATmega8(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("full.hex"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(fullImage(0x2200));
    f.close();
    const bool checked = state.range(0) == 1;
    for (auto _ : state) {
        QStringList args{"--bench", "ATmega8", "--device", "ATmega8",
                         "--fuses", "E1,F9",   "--json",   "write:" + file};
        if (!checked)
            args.insert(6, QStringLiteral("--force"));
        const QJsonObject cli = commandLine("varnex-cli", args, "write:" + file);
        const QJsonObject window =
            commandLine("varnex-bench-run",
                        {"--device", "ATmega8", "--fuses", "E1,F9,FF,FF", "open:" + file, "write"}, "write");
        compare(state, cli, window);
    }
}
BENCHMARK(BM_CliWireWriteATmega8)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Full AT89S52 Read; state.range(0) == 1: with the signature check in front.
void BM_CliWireReadAT89S52(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString chip = dir.filePath(QStringLiteral("chip.hex"));
    const QString out = dir.filePath(QStringLiteral("out.hex"));
    QFile f(chip);
    f.open(QIODevice::WriteOnly);
    f.write(fullImage(0x2000));
    f.close();
    const bool checked = state.range(0) == 1;
    for (auto _ : state) {
        QStringList args{"--bench",     "AT89S52", "--device", "AT89S52",
                         "--chip-load", chip,      "--json",   "read:" + out};
        if (!checked)
            args.insert(6, QStringLiteral("--force"));
        const QJsonObject cli = commandLine("varnex-cli", args, "read:" + out);
        const QJsonObject window =
            commandLine("varnex-bench-run", {"--device", "AT89S52", "--chip-load", chip, "read"}, "read");
        compare(state, cli, window);
    }
}
BENCHMARK(BM_CliWireReadAT89S52)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Launch to exit of a run whose only port accesses are the cable search on an unplugged
// bench (6 accesses, then status 1): an upper bound of launch to first port access.
void BM_CliStartupToFirstPortAccess(benchmark::State& state)
{
    const std::string path = programPath("varnex-cli").toStdString();
    std::vector<std::string> args = {path,      "--bench", "ATmega8", "--device",
                                     "ATmega8", "--cable", "none",    "signature"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start varnex-cli");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1e3);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
            state.SkipWithError("varnex-cli did not end with status 1 (no cable)");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_CliStartupToFirstPortAccess)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
