#!/usr/bin/env bash
# Fails when a C++ source or header of the project does not follow .clang-format, naming each
# file and the first lines that differ, so the style holds without anyone policing it.
# Usage: check-format.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
if ! command -v clang-format >/dev/null; then
    echo "clang-format is not installed (make deps installs it)" >&2
    exit 1
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tests benchmarks data -name '*.cpp' -o -name '*.h')
bad=0
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "not formatted: $f (clang-format -i $f)" >&2
        bad=1
    fi
done
exit $bad
