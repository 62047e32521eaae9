#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds, and runs
# every test with ctest (whose fixtures start and stop the throwaway MariaDB
# server and the 3-node Galera cluster). Exits with ctest's status.
#
#   scripts/test.sh              build/            RelWithDebInfo
#   scripts/test.sh --sanitize   build-sanitize/   Debug, ASan + UBSan (KRELO_SANITIZE)
#   scripts/test.sh --tsan       build-tsan/       RelWithDebInfo, ThreadSanitizer (KRELO_TSAN)
set -euo pipefail

usage() {
  echo "usage: $0 [--sanitize | --tsan]" >&2
  exit 2
}

sanitize=0
tsan=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    --tsan) tsan=1 ;;
    -h | --help) usage ;;
    *)
      echo "test.sh: unknown argument: $arg" >&2
      usage
      ;;
  esac
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/install-deps.sh"

# KRELO_JOBS caps the parallelism where several builds share one machine.
jobs=${KRELO_JOBS:-$(nproc)}
if (( sanitize && tsan )); then
  echo "test.sh: --sanitize and --tsan exclude each other" >&2
  usage
fi
if (( sanitize )); then
  build="$root/build-sanitize"
  config=(-DKRELO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
elif (( tsan )); then
  build="$root/build-tsan"
  config=(-DKRELO_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
else
  build="$root/build"
  config=(-DKRELO_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi

# Whatever happens to ctest (a crash, Ctrl-C), no test server or cluster
# outlives this script; the ctest fixtures normally stop them already, and then
# this is a no-op.
stop_server() {
  local server
  for server in "$build"/test-server "$build"/test-server-*; do
    [[ -d "$server" ]] || continue
    "$root/scripts/test-server.sh" stop "$server" >/dev/null 2>&1 || true
  done
  "$root/scripts/test-cluster.sh" stop "$build/test-cluster" >/dev/null 2>&1 || true
}
trap stop_server EXIT

cmake -G Ninja -S "$root" -B "$build" "${config[@]}"
cmake --build "$build" -j "$jobs"

if (( sanitize )); then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
fi

# ThreadSanitizer's runtime (GCC 12) cannot map its shadow memory beside a
# fully randomised address space on some kernels; the run goes without ASLR.
run=()
if (( tsan )); then
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
  run=(setarch "$(uname -m)" -R)
fi

status=0
(cd "$build" && "${run[@]}" ctest --output-on-failure --no-tests=error -j "$jobs") || status=$?
exit "$status"
