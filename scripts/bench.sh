#!/usr/bin/env bash
# The benchmarks, on a throwaway server that this script starts and stops.
#
#   scripts/bench.sh              the side-by-side table: each workload through
#                                 krelo and through Connector/C++ directly, client
#                                 instructions per unit (callgrind) and CPU time
#   scripts/bench.sh getters ...  the getter path under Google Benchmark; the
#                                 arguments go to the benchmark program
#
# KRELO_BENCH_WORKLOADS limits the table to some workloads (blank-separated).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
server="$build/bench-server"
bin="$build/bin"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${KRELO_JOBS:-$(nproc)}" --target getters_bench sidebyside_bench krelo >/dev/null

"$root/scripts/test-server.sh" start "$server" >/dev/null
work=$(mktemp -d)
trap '"$root/scripts/test-server.sh" stop "$server" >/dev/null; rm -rf "$work"' EXIT
export KRELO_TEST_SERVER_FILE="$server/connection.conf"

if [[ "${1:-}" == getters ]]; then
  shift
  "$bin/getters_bench" "$@"
  exit
fi

"$bin/sidebyside_bench" prepare

# workload, unit, count under callgrind, count for CPU time
workloads=(
  "fetch-ascii row 20000 200000"
  "fetch-text row 20000 200000"
  "insert insert 2000 20000"
  "connect connect 20 200"
  "getstring call 20000 2000000"
  "getdouble call 20000 2000000"
  "getint call 20000 2000000"
)
selected=" ${KRELO_BENCH_WORKLOADS:-fetch-ascii fetch-text insert connect getstring getdouble getint} "

# Client instructions of the measured region, from callgrind's total.
instructions() {
  local out="$work/callgrind.out"
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
    "$bin/sidebyside_bench" "$1" "$2" "$3" >/dev/null 2>"$work/valgrind.log" ||
    { cat "$work/valgrind.log" >&2; exit 1; }
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}

cpu_seconds() { "$bin/sidebyside_bench" "$1" "$2" "$3" | awk '{ print $4 }'; }

printf '%-12s %-8s %14s %14s %7s %12s %12s %7s\n' workload unit "krelo instr" "C/C++ instr" ratio \
  "krelo ns" "C/C++ ns" ratio
for line in "${workloads[@]}"; do
  read -r name unit counted timed <<<"$line"
  [[ "$selected" == *" $name "* ]] || continue
  ki=$(instructions "$name" krelo "$counted")
  ci=$(instructions "$name" client "$counted")
  kt=$(cpu_seconds "$name" krelo "$timed")
  ct=$(cpu_seconds "$name" client "$timed")
  awk -v n="$name" -v u="$unit" -v c="$counted" -v t="$timed" -v ki="$ki" -v ci="$ci" -v kt="$kt" -v ct="$ct" 'BEGIN {
    printf "%-12s %-8s %14.1f %14.1f %7.3f %12.1f %12.1f %7.3f\n", n, u, ki / c, ci / c, ki / ci,
      kt / t * 1e9, ct / t * 1e9, kt / ct
  }'
done
