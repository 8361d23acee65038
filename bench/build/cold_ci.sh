#!/usr/bin/env bash
# bench/build/cold_ci.sh [CPUS] [COMMIT]: a clean clone's `.ci/run` with no compiler cache, timed.
#
# CI runs `.ci/run` on a clean clone of a fresh machine, perhaps with only two cores. This clones
# COMMIT (default HEAD) into a temporary folder, turns ccache off and runs `.ci/run` pinned to the
# CPUs given (default "0,1", as taskset's list), then prints the wall time, the CPU time of every
# process it waited for (user + system), and the lines of C++ the build compiles, with the
# CPU-minutes per thousand lines: the figure to watch from stop to stop as the code grows.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
cpus="${1:-0,1}"
commit="${2:-HEAD}"
work="$(mktemp -d /tmp/cold_ci.XXXXXX)"
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks "$here" "$work/tree"
git -C "$work/tree" checkout -q "$commit"
n=$(taskset -c "$cpus" nproc)
lines=$(cd "$work/tree" && find src tools bench fuzz cmake \( -name '*.cpp' -o -name '*.h' -o -name '*.cxx' \) -print0 |
        xargs -0 cat | wc -l)
echo "cold_ci: $(git -C "$work/tree" rev-parse --short HEAD) on CPUs $cpus ($n), $lines lines of C++" >&2
start=$(date +%s)
CCACHE_DISABLE=1 ORVIK_JOBS="$n" /usr/bin/time -f '%e %U %S' -o "$work/time" \
  taskset -c "$cpus" "$work/tree/.ci/run" > "$work/log" 2>&1 || { tail -n 40 "$work/log"; exit 1; }
read -r wall user sys < "$work/time"
objects=$(grep -c '^\[[0-9]*/[0-9]*\] Building' "$work/log" || true)
awk -v w="$wall" -v u="$user" -v s="$sys" -v l="$lines" -v o="$objects" 'BEGIN {
  cpu = (u + s) / 60
  printf "wall %.1f min, CPU %.1f min (user %.1f, system %.1f), %d compile steps, %.2f CPU-min per 1,000 lines\n",
         w / 60, cpu, u / 60, s / 60, o, cpu / (l / 1000)
}'
grep -E '^(100% tests passed|[0-9]+% tests passed)' "$work/log" || true
