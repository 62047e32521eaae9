#!/usr/bin/env bash
# The run command: installs what is missing, builds the shell and the driver
# component into build/, and opens the shell.
#
#   scripts/run.sh              tolqsh --sandbox: a throwaway MariaDB server
#                               with a sample schema, removed on exit
#   scripts/run.sh ARGS...      tolqsh ARGS..., for instance a real server:
#                               scripts/run.sh tolq:krelo:dbhost/sales -u me -p
#
# Everything but the shell itself writes to standard error, so the shell's
# output can be redirected as it is.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

{
  "$root/scripts/install-deps.sh"
  # The same configuration as scripts/test.sh uses for build/.
  cmake -G Ninja -S "$root" -B "$build" -DKRELO_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target tolqsh -j "$(nproc)"
} >&2

if (( $# == 0 )); then
  exec "$build/bin/tolqsh" --sandbox
fi
exec "$build/bin/tolqsh" "$@"
