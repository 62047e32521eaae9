#!/usr/bin/env bash
# Installs the Debian packages krelo needs to build and test, only those that
# are missing. Runs apt-get as root directly, otherwise through sudo.
#
# The Debian MariaDB package would start a system server on install; the tests
# start their own throwaway server (scripts/test-server.sh) and Galera cluster
# (scripts/test-cluster.sh: galera-4, rsync for its state transfers, iproute2's
# ss for the transfer scripts), so this script
# keeps the install from starting one (a denying policy-rc.d while it runs) and
# stops any mariadbd that appeared during the install.
#
# `file` is not on a minimal Debian: the package test's cpack -G DEB runs it on
# every packaged file to find the ones dpkg-shlibdeps must read.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libmysqlcppconn-dev
  mariadb-server mariadb-client
  galera-4 rsync iproute2
  libedit-dev
  man-db
  openssl
  file
  valgrind
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done

if (( ${#missing[@]} == 0 )); then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: not root and sudo is not available; install: ${missing[*]}" >&2
  exit 1
fi

# mariadbd processes that existed before the install are not ours to touch.
before=" $( (pgrep -x mariadbd || true) | tr '\n' ' ') "

policy=/usr/sbin/policy-rc.d
made_policy=0
cleanup() {
  if (( made_policy )); then
    "${as_root[@]}" rm -f "$policy"
  fi
}
trap cleanup EXIT
if [[ ! -e "$policy" ]]; then
  printf '#!/bin/sh\n# written by krelo scripts/install-deps.sh for the duration of an install\nexit 101\n' \
    | "${as_root[@]}" tee "$policy" >/dev/null
  "${as_root[@]}" chmod 0755 "$policy"
  made_policy=1
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"

cleanup
made_policy=0

# Stop any mariadbd the install started (by pid, never by name). Throwaway test
# servers (scripts/test-server.sh, started with --no-defaults) and cluster nodes
# (scripts/test-cluster.sh, with an option file in a krelo-cluster.* directory)
# that appeared meanwhile belong to someone else's test run and are left alone.
for pid in $(pgrep -x mariadbd || true); do
  cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || true)
  if [[ "$before" != *" $pid "* && -n "$cmdline" && "$cmdline" != *" --no-defaults "* &&
        "$cmdline" != *"/krelo-cluster."*"/my.cnf "* ]]; then
    echo "install-deps: stopping mariadbd $pid started by the package install"
    "${as_root[@]}" kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 60); do
      [[ -d /proc/$pid ]] || break
      sleep 0.5
    done
    if [[ -d /proc/$pid ]]; then
      "${as_root[@]}" kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
done

echo "install-deps: done"
