#!/usr/bin/env bash
# The throwaway MariaDB server of the tests.
#
#   scripts/test-server.sh start DIR [OPTION...]   fresh server in DIR, writes DIR/connection.conf
#   scripts/test-server.sh stop DIR                stops the server recorded in DIR/pid
#
# Options of start:
#   --no-tls                     the server offers no TLS
#   --cert-name=NAME             the server certificate names the DNS name NAME
#                                instead of 127.0.0.1 (for host-name checks that fail)
#   --require-secure-transport   TCP clients must use TLS
#   --sql-mode=MODE              the server's global SQL mode (default: MariaDB's own)
#
# Unless --no-tls, the server serves TLS with certificates made at start in
# DIR/tls (mode 0700): ca.pem (the CA that signed server-cert.pem and
# client-cert.pem), capath/ (the CA as a hashed folder), client-cert.pem and
# client-key.pem (for REQUIRE X509 accounts), other-ca.pem (a CA that signed
# nothing here). Besides krelo, the accounts krelo_ssl (REQUIRE SSL) and
# krelo_x509 (REQUIRE X509) have the same password and all rights on the schema.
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
#   tls_dir=<DIR>/tls       (absent with --no-tls)
# The password is never printed. Works as root and as an ordinary user.
set -euo pipefail

usage() {
  echo "usage: $0 start DIR [OPTION...] | stop DIR" >&2
  exit 2
}

[[ $# -ge 2 ]] || usage
action=$1
dir=$2
[[ -n "$dir" ]] || usage
shift 2
tls=1
cert_name=""
server_options=()
for option in "$@"; do
  [[ "$action" == start ]] || usage
  case "$option" in
    --no-tls) tls=0 ;;
    --cert-name=?*) cert_name=${option#--cert-name=} ;;
    --require-secure-transport) server_options+=(--require-secure-transport=ON) ;;
    --sql-mode=*) server_options+=("$option") ;;
    *)
      echo "test-server: unknown option: $option" >&2
      usage
      ;;
  esac
done
self=test-server
# shellcheck source=server-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/server-lib.sh"
open_state_dir "$action" "$dir"

stop_server() {
  local pidfile="$dir/pid" pid=""
  if [[ -f "$pidfile" ]]; then
    pid=$(tr -dc 0-9 <"$pidfile")
  fi
  if [[ -n "$pid" ]]; then
    stop_pid "$pid" 30 || true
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

# A CA, a server certificate signed by it for 127.0.0.1 (or for $cert_name),
# a client certificate signed by it, and an unrelated CA; EC keys, quick to make.
make_certificates() {
  local openssl tls_dir="$dir/tls"
  openssl=$(find_program openssl)
  mkdir -p "$tls_dir/capath"
  chmod 0700 "$tls_dir"
  new_key() { "$openssl" genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tls_dir/$1"; }
  self_signed() {
    new_key "$1-key.pem"
    "$openssl" req -x509 -new -key "$tls_dir/$1-key.pem" -subj "/CN=$2" -days 2 -out "$tls_dir/$1.pem"
  }
  signed() { # file stem, subject, extension line
    new_key "$1-key.pem"
    "$openssl" req -new -key "$tls_dir/$1-key.pem" -subj "/CN=$2" -out "$tls_dir/$1.csr"
    printf '%s\n' "$3" >"$tls_dir/$1.ext"
    "$openssl" x509 -req -in "$tls_dir/$1.csr" -CA "$tls_dir/ca.pem" -CAkey "$tls_dir/ca-key.pem" \
      -set_serial "0x$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')" -days 2 \
      -extfile "$tls_dir/$1.ext" -out "$tls_dir/$1-cert.pem"
  }
  {
    self_signed ca "krelo test CA"
    self_signed other-ca "krelo unrelated CA"
    if [[ -n "$cert_name" ]]; then
      signed server "$cert_name" "subjectAltName=DNS:$cert_name"
    else
      signed server "127.0.0.1" "subjectAltName=IP:127.0.0.1"
    fi
    signed client "krelo_x509" "extendedKeyUsage=clientAuth"
    cp "$tls_dir/ca.pem" "$tls_dir/capath/$("$openssl" x509 -hash -noout -in "$tls_dir/ca.pem").0"
  } >"$dir/tls.log" 2>&1 || {
    echo "test-server: making the certificates failed:" >&2
    cat "$dir/tls.log" >&2
    exit 1
  }
  rm -f "$tls_dir"/*.csr "$tls_dir"/*.ext
  server_options+=(--ssl-ca="$tls_dir/ca.pem" --ssl-cert="$tls_dir/server-cert.pem"
    --ssl-key="$tls_dir/server-key.pem")
}

# The accounts that must come over TLS, with and without a client certificate.
tls_accounts() {
  (( tls )) || return 0
  local host user requirement
  for host in localhost 127.0.0.1; do
    for user in "krelo_ssl SSL" "krelo_x509 X509"; do
      requirement=${user#* }
      user=${user% *}
      echo "CREATE USER '$user'@'$host' IDENTIFIED BY '$1' REQUIRE $requirement;"
      echo "GRANT ALL PRIVILEGES ON krelo_test.* TO '$user'@'$host';"
    done
  done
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

  if (( tls )); then
    make_certificates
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

  # --connect-timeout: sanitized clients on a loaded machine can take longer
  # than the server's default 10 s over a TLS handshake, which the server then
  # cuts ("connection reset by peer").
  local port pid="" attempt started=0
  for attempt in 1 2 3 4 5; do
    port=$(free_ports 1)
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
      --connect-timeout=60 \
      --character-set-server=utf8mb4 \
      --collation-server=utf8mb4_general_ci \
      "${server_options[@]}" \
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
      error_tail "$dir/error.log"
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
    error_tail "$dir/error.log"
    exit 1
  done
  if ! (( started )); then
    echo "test-server: could not start the server" >&2
    error_tail "$dir/error.log"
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
  password=$(random_password)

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
$(tls_accounts "$password")
FLUSH PRIVILEGES;
SQL
  then
    echo "test-server: setting up the test account failed (see $dir/setup.log)" >&2
    stop_server
    exit 1
  fi

  local conf="$dir/connection.conf" tls_line=""
  (( tls )) && tls_line="tls_dir=$dir/tls"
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
$tls_line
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
