#!/usr/bin/env bash
# Runs each fuzzer for a bounded time from its seed corpus. New interesting inputs go to a
# scratch corpus in the build folder; crashes are written there too and fail the run.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
for name in hexfile settings; do
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work" "$build/fuzz-artifacts"
    echo "== fuzz_$name for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=0 "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 \
        -artifact_prefix="$build/fuzz-artifacts/$name-" "$work" "$root/tests/fuzz/corpus/$name"
done
