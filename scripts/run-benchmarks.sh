#!/usr/bin/env bash
# Runs the measurements and writes them to <build>/benchmarks.txt: the Google Benchmark
# program (bench speed, fidelity of cost, host tick delay, Intel HEX) and the start-up probe
# (time to a shown main window and peak memory, offscreen, median of several launches).
set -euo pipefail
build=${1:-build}
out="$build/benchmarks.txt"
runs=${STARTUP_RUNS:-7}

cmake --build "$build" --target varnex_benchmarks varnex_startup_probe varnex_liveness_probe \
    varnex_cli_benchmarks
{
    echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -sr)"
    "$build/bin/varnex_benchmarks" --benchmark_counters_tabular=true
    echo
    echo "# start-up probe, $runs launches (QT_QPA_PLATFORM=offscreen)"
    starts=()
    rss=()
    for _ in $(seq "$runs"); do
        result=$(QT_QPA_PLATFORM=offscreen "$build/bin/varnex_startup_probe" "$(date +%s%N)")
        starts+=("$(awk '/^startup_ms/ {print $2}' <<<"$result")")
        rss+=("$(awk '/^peak_rss_kib/ {print $2}' <<<"$result")")
    done
    median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
    echo "startup_ms   median $(median "${starts[@]}")  all: ${starts[*]}"
    echo "peak_rss_kib median $(median "${rss[@]}")  all: ${rss[*]}"
    echo
    echo "# varnex-cli beside the window's handlers on the bench; its start-up (20 launches)"
    "$build/bin/varnex_cli_benchmarks" --benchmark_counters_tabular=true
    echo
    echo "# window liveness: full ATmega8 write at real-time pacing (about 30 s)"
    "$build/bin/varnex_liveness_probe"
} 2>&1 | tee "$out"
