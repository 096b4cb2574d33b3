#!/usr/bin/env bash
# Runs every bench_* executable of a build directory (default build/) and
# prints their "name value" lines, each block headed by the benchmark's name.
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
if [ ! -d "$build" ]; then
    echo "run.sh: no build directory $build" >&2
    exit 2
fi
status=0
while IFS= read -r exe; do
    echo "# $(basename "$exe")"
    "$exe" || { echo "run.sh: $(basename "$exe") failed" >&2; status=1; }
done < <(find "$build" -type f -name 'bench_*' -perm -u+x | sort)
exit $status
