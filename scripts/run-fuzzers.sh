#!/usr/bin/env bash
# Runs each fuzzer from its seed corpus, for a bounded time or a number of inputs. New
# interesting inputs go to a scratch corpus in the build folder; crashes are written there too
# and fail the run.
#   run-fuzzers.sh [build folder] [seconds] [runs] [targets...]
# seconds 0 means no time bound; runs 0 (the default) means no bound on the inputs. Targets
# default to all three: hexfile and settings (in memory) and hexfile_save (through files).
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
runs=${3:-0}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(hexfile settings hexfile_save)
root=$(cd "$(dirname "$0")/.." && pwd)
for name in "${targets[@]}"; do
    corpus=${name%_save}
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work" "$build/fuzz-artifacts"
    bounds=()
    [ "$seconds" -gt 0 ] && bounds+=(-max_total_time="$seconds")
    [ "$runs" -gt 0 ] && bounds+=(-runs="$runs")
    echo "== fuzz_$name ${bounds[*]}"
    start=$(date +%s%N)
    ASAN_OPTIONS=detect_leaks=0 "$build/bin/fuzz_$name" "${bounds[@]}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$name-" "$work" "$root/tests/fuzz/corpus/$corpus"
    end=$(date +%s%N)
    echo "== fuzz_$name took $(( (end - start) / 1000000 )) ms"
done
