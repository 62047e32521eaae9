#!/usr/bin/env bash
# Builds the benchmarks, starts a throwaway server for them, runs them and
# stops the server again. Arguments go to the benchmark program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
server="$build/bench-server"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" getters_bench

"$root/scripts/test-server.sh" start "$server"
trap '"$root/scripts/test-server.sh" stop "$server"' EXIT
KRELO_TEST_SERVER_FILE="$server/connection.conf" "$build/bin/getters_bench" "$@"
