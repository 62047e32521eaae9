#!/usr/bin/env bash
# The throwaway MariaDB server of the tests.
#
#   scripts/test-server.sh start DIR   fresh server in DIR, writes DIR/connection.conf
#   scripts/test-server.sh stop DIR    stops the server recorded in DIR/pid
#
# The server listens on 127.0.0.1 (a free port) and on the unix socket
# DIR/mysqld.sock only. DIR/connection.conf (mode 0600) has one key=value a line:
#   host=127.0.0.1
#   port=<port>
#   socket=<DIR>/mysqld.sock
#   user=krelo
#   password=<random>
#   schema=krelo_test
#   root_user=root          (root connects over the socket without a password)
#   pid=<server pid>
# The password is never printed. Works as root and as an ordinary user.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}

[[ $# -eq 2 ]] || usage
action=$1
dir=$2
[[ -n "$dir" ]] || usage
if [[ "$action" == stop && ! -d "$dir" ]]; then
  echo "test-server: nothing to stop in $dir"
  exit 0
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

find_program() {
  local name=$1 p
  for p in "$(command -v "$name" 2>/dev/null || true)" "/usr/sbin/$name" "/usr/bin/$name"; do
    if [[ -n "$p" && -x "$p" ]]; then
      echo "$p"
      return 0
    fi
  done
  echo "test-server: $name not found (run scripts/install-deps.sh)" >&2
  return 1
}

# True when $1 is a live mariadbd process (guards against a reused pid).
is_server() {
  local pid=$1 comm
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  comm=$(cat "/proc/$pid/comm" 2>/dev/null) || return 1
  [[ "$comm" == mariadbd || "$comm" == mysqld ]]
}

stop_server() {
  local pidfile="$dir/pid" pid=""
  if [[ -f "$pidfile" ]]; then
    pid=$(tr -dc 0-9 <"$pidfile")
  fi
  if [[ -n "$pid" ]] && is_server "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    local i
    for ((i = 0; i < 300; i++)); do
      is_server "$pid" || break
      sleep 0.1
    done
    if is_server "$pid"; then
      echo "test-server: server $pid did not stop in 30 s, killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      for ((i = 0; i < 50; i++)); do
        is_server "$pid" || break
        sleep 0.1
      done
    fi
  fi
  rm -f "$pidfile" "$dir/connection.conf"
  remove_socket_dir
}

# The private socket directory of a deep DIR (see start_server).
remove_socket_dir() {
  local sockdir
  [[ -f "$dir/socketdir" ]] || return 0
  sockdir=$(cat "$dir/socketdir")
  if [[ "$sockdir" == */krelo-sock.* && -d "$sockdir" ]]; then
    rm -rf "$sockdir"
  fi
  rm -f "$dir/socketdir"
}

# A TCP port on 127.0.0.1 that nothing listens on right now.
free_port() {
  local py
  for py in /usr/bin/python3 "$(command -v python3 2>/dev/null || true)"; do
    if [[ -n "$py" && -x "$py" ]]; then
      "$py" -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()' && return 0
    fi
  done
  # No python: random ports until one is not in the kernel's listen tables.
  local port hex
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 40000))
    hex=$(printf ':%04X ' "$port")
    if ! grep -q -i "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "test-server: no free port found" >&2
  return 1
}

error_tail() {
  if [[ -f "$dir/error.log" ]]; then
    echo "---- tail of $dir/error.log ----" >&2
    tail -n 40 "$dir/error.log" >&2
    echo "--------------------------------" >&2
  fi
}

start_server() {
  local mariadbd install_db admin client
  mariadbd=$(find_program mariadbd)
  install_db=$(find_program mariadb-install-db)
  admin=$(find_program mariadb-admin)
  client=$(find_program mariadb)

  stop_server
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 0700 "$dir"

  # A unix socket path has at most 107 bytes: under a deep DIR, the socket
  # goes to a private directory in /tmp that stop removes.
  local socket="$dir/mysqld.sock"
  if (( ${#socket} > 100 )); then
    local sockdir
    sockdir=$(mktemp -d "${TMPDIR:-/tmp}/krelo-sock.XXXXXX")
    echo "$sockdir" >"$dir/socketdir"
    socket="$sockdir/mysqld.sock"
  fi

  local as_user=()
  if [[ $(id -u) -eq 0 ]]; then
    as_user=(--user=root)
  fi

  # A private tmpdir: servers of parallel runs sharing /tmp have seen their
  # temporary tables vanish during the bootstrap.
  mkdir -p "$dir/tmp"
  if ! "$install_db" --no-defaults --auth-root-authentication-method=normal \
      --datadir="$dir/data" --tmpdir="$dir/tmp" --skip-test-db "${as_user[@]}" \
      >"$dir/install.log" 2>&1; then
    echo "test-server: mariadb-install-db failed:" >&2
    tail -n 40 "$dir/install.log" >&2
    exit 1
  fi

  local port pid="" attempt started=0
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    : >"$dir/error.log"
    setsid "$mariadbd" --no-defaults "${as_user[@]}" \
      --datadir="$dir/data" \
      --tmpdir="$dir/tmp" \
      --socket="$socket" \
      --port="$port" \
      --bind-address=127.0.0.1 \
      --pid-file="$dir/mysqld.pid" \
      --log-error="$dir/error.log" \
      --innodb-buffer-pool-size=64M \
      --character-set-server=utf8mb4 \
      --collation-server=utf8mb4_general_ci \
      </dev/null >>"$dir/stdout.log" 2>&1 &
    pid=$!
    echo "$pid" >"$dir/pid"

    local i alive=1
    for ((i = 0; i < 600; i++)); do
      if ! [[ -d /proc/$pid ]]; then
        alive=0
        break
      fi
      if "$admin" --no-defaults --socket="$socket" -uroot --connect-timeout=2 \
          ping >/dev/null 2>&1; then
        started=1
        break
      fi
      sleep 0.1
    done
    if (( started )); then
      break
    fi
    if (( alive )); then
      echo "test-server: server $pid did not answer within 60 s" >&2
      error_tail
      stop_server
      exit 1
    fi
    wait "$pid" 2>/dev/null || true
    rm -f "$dir/pid"
    if grep -q -i 'address already in use' "$dir/error.log"; then
      echo "test-server: port $port taken, trying another (attempt $attempt)" >&2
      continue
    fi
    echo "test-server: server exited during start-up" >&2
    error_tail
    exit 1
  done
  if ! (( started )); then
    echo "test-server: could not start the server" >&2
    error_tail
    exit 1
  fi

  # The server's own pid file is authoritative (setsid may have forked).
  if [[ -f "$dir/mysqld.pid" ]]; then
    local own
    own=$(tr -dc 0-9 <"$dir/mysqld.pid")
    if is_server "$own"; then
      pid=$own
      echo "$pid" >"$dir/pid"
    fi
  fi

  local password
  password=$(head -c 18 /dev/urandom | base64 | tr -dc A-Za-z0-9)
  while (( ${#password} < 16 )); do
    password+=$(head -c 18 /dev/urandom | base64 | tr -dc A-Za-z0-9)
  done

  local root=("$client" --no-defaults --socket="$socket" -uroot --batch --skip-column-names)

  # Anonymous accounts would shadow ours; drop them.
  local drops
  if ! drops=$("${root[@]}" -e \
      "SELECT CONCAT('DROP USER ', QUOTE(User), '@', QUOTE(Host), ';') FROM mysql.user WHERE User=''" \
      2>"$dir/setup.log"); then
    echo "test-server: listing anonymous users failed:" >&2
    cat "$dir/setup.log" >&2
    stop_server
    exit 1
  fi

  # SQL goes through stdin so that the password is on no command line.
  if ! "${root[@]}" >>"$dir/setup.log" 2>&1 <<SQL
$drops
CREATE USER 'krelo'@'localhost' IDENTIFIED BY '$password';
CREATE USER 'krelo'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'krelo'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'krelo'@'127.0.0.1' WITH GRANT OPTION;
CREATE DATABASE krelo_test DEFAULT CHARACTER SET utf8mb4;
FLUSH PRIVILEGES;
SQL
  then
    echo "test-server: setting up the test account failed (see $dir/setup.log)" >&2
    stop_server
    exit 1
  fi

  local conf="$dir/connection.conf"
  (
    umask 077
    cat >"$conf.tmp" <<CONF
host=127.0.0.1
port=$port
socket=$socket
user=krelo
password=$password
schema=krelo_test
root_user=root
pid=$pid
CONF
  )
  chmod 0600 "$conf.tmp"
  mv -f "$conf.tmp" "$conf"

  echo "test-server: MariaDB $("$client" --no-defaults --socket="$socket" -uroot --batch \
    --skip-column-names -e 'SELECT VERSION()' 2>/dev/null || echo '?') pid $pid on 127.0.0.1:$port and $socket"
}

case "$action" in
  start) start_server ;;
  stop)
    stop_server
    echo "test-server: stopped"
    ;;
  *) usage ;;
esac
