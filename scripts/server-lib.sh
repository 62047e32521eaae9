# Shell helpers shared by the scripts that start throwaway MariaDB servers
# (test-server.sh, test-cluster.sh); sourced, not run. The sourcing script sets
# `self` to the name its messages start with.

# Sets `dir` to the absolute path of the state directory $2, made when
# missing; for the action $1 = stop, a missing directory ends the script: there
# is nothing to stop.
open_state_dir() {
  if [[ "$1" == stop && ! -d "$2" ]]; then
    echo "$self: nothing to stop in $2"
    exit 0
  fi
  mkdir -p "$2"
  dir=$(cd "$2" && pwd)
}

# The path of program $1, from PATH or the usual sbin/bin directories.
find_program() {
  local name=$1 p
  for p in "$(command -v "$name" 2>/dev/null || true)" "/usr/sbin/$name" "/usr/bin/$name"; do
    if [[ -n "$p" && -x "$p" ]]; then
      echo "$p"
      return 0
    fi
  done
  echo "$self: $name not found (run scripts/install-deps.sh)" >&2
  return 1
}

# True when $1 is a live mariadbd process (guards against a reused pid). A
# killed server nobody has reaped yet (a zombie: no init in a container) is
# not live.
is_server() {
  local pid=$1 comm stat
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  comm=$(cat "/proc/$pid/comm" 2>/dev/null) || return 1
  [[ "$comm" == mariadbd || "$comm" == mysqld ]] || return 1
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ "${stat:0:1}" != Z ]]
}

# Ends server $1 with SIGTERM, waiting up to $2 seconds, then with SIGKILL.
# Returns 1 when it had to be killed.
stop_pid() {
  local pid=$1 seconds=$2 i
  is_server "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < seconds * 10; i++)); do
    is_server "$pid" || return 0
    sleep 0.1
  done
  echo "$self: server $pid did not stop in $seconds s, killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    is_server "$pid" || break
    sleep 0.1
  done
  return 1
}

# $1 distinct TCP ports on 127.0.0.1 that nothing listens on right now (all
# bound at once, so none is handed out twice), on one line.
free_ports() {
  local count=$1 py
  for py in /usr/bin/python3 "$(command -v python3 2>/dev/null || true)"; do
    if [[ -n "$py" && -x "$py" ]]; then
      "$py" -c 'import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
for s in held:
    s.close()' "$count" && return 0
    fi
  done
  # No python: random ports that are not in the kernel's listen tables.
  local ports=() port hex tries=0
  while (( ${#ports[@]} < count )); do
    if (( ++tries > 200 * count )); then
      echo "$self: no free port found" >&2
      return 1
    fi
    port=$((20000 + RANDOM % 40000))
    hex=$(printf ':%04X ' "$port")
    if [[ " ${ports[*]} " != *" $port "* ]] && ! grep -q -i "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
      ports+=("$port")
    fi
  done
  echo "${ports[*]}"
}

# The last lines of the log file $1, on standard error.
error_tail() {
  local log=$1
  if [[ -f "$log" ]]; then
    echo "---- tail of $log ----" >&2
    tail -n 40 "$log" >&2
    echo "----------------------" >&2
  fi
}

# A random password of at least 16 letters and digits.
random_password() {
  local password
  password=$(head -c 18 /dev/urandom | base64 | tr -dc A-Za-z0-9)
  while (( ${#password} < 16 )); do
    password+=$(head -c 18 /dev/urandom | base64 | tr -dc A-Za-z0-9)
  done
  echo "$password"
}
