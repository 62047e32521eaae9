#!/usr/bin/env bash
# The throwaway 3-node Galera cluster of the cluster tests.
#
#   scripts/test-cluster.sh start DIR          fresh cluster, writes DIR/connection.conf
#   scripts/test-cluster.sh stop DIR           stops every node recorded in DIR (by pid)
#   scripts/test-cluster.sh restart-node DIR N starts node N again (after it was killed)
#                                              and waits until it is Synced
#
# Every node listens on 127.0.0.1 only: its SQL port, its group port
# (gmcast.listen_addr), its incremental-transfer port (ist.recv_addr) and its
# state-transfer port (wsrep_sst_receive_address, the joiner's rsync daemon),
# all free ports picked at start, plus a unix socket. Node 1 bootstraps the
# cluster; nodes 2 and 3 join it by rsync state transfer; start returns when
# all three report Synced with cluster size 3.
#
# Run as root, the nodes run as the `mysql` user: a joiner's rsync daemon
# started by a root server drops to `nobody` and cannot write a root-owned
# datadir. The nodes' files therefore live in a work directory under /tmp that
# the node user owns (a checkout under /root is not reachable for it); DIR
# keeps only the records. The state-transfer scripts read option files of their
# own: each node has its own option file, and MYSQL_HOME points at one that
# keeps their errors out of syslog and in the node's error log.
#
# DIR/connection.conf (mode 0600) has one key=value a line:
#   host=127.0.0.1
#   user=krelo
#   password=<random>         (never printed)
#   schema=krelo_test
#   root_user=root            (root connects over a node's socket without a password)
#   nodes=3
#   nodeN_port=<SQL port>  nodeN_socket=<path>  nodeN_pid=<pid>   for N = 1..3
set -euo pipefail

nodes=3
unclean=0 # set when a node had to be killed on stop

usage() {
  echo "usage: $0 start|stop DIR | restart-node DIR N" >&2
  exit 2
}

[[ $# -ge 2 ]] || usage
action=$1
dir=$2
[[ -n "$dir" ]] || usage
case "$action" in
  start | stop) [[ $# -eq 2 ]] || usage ;;
  restart-node) [[ $# -eq 3 && "$3" =~ ^[1-9]$ && "$3" -le $nodes ]] || usage ;;
  *) usage ;;
esac
self=test-cluster
# shellcheck source=server-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/server-lib.sh"
open_state_dir "$action" "$dir"

say() { echo "$self: $*"; }
complain() { echo "$self: $*" >&2; }

find_provider() {
  local p
  for p in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so \
      /usr/lib/*/galera/libgalera_smm.so; do
    if [[ -f "$p" ]]; then
      echo "$p"
      return 0
    fi
  done
  complain "the Galera provider libgalera_smm.so is missing (run scripts/install-deps.sh)"
  return 1
}

# The value of KEY in the state file DIR/state (written by start).
state() {
  [[ -f "$dir/state" ]] && sed -n "s/^$1=//p" "$dir/state" | head -n 1
  return 0
}

node_pid() {
  [[ -f "$dir/node$1.pid" ]] && tr -dc 0-9 <"$dir/node$1.pid"
  return 0
}

stop_node() {
  local pid
  pid=$(node_pid "$1")
  if [[ -n "$pid" ]]; then
    stop_pid "$pid" 60 || unclean=1
  fi
  rm -f "$dir/node$1.pid"
}

stop_cluster() {
  local n work
  # The joiners first, the bootstrap node last: no node waits for a quorum
  # that is gone.
  for ((n = nodes; n >= 1; n--)); do
    stop_node "$n"
  done
  work=$(state work)
  if [[ "$work" == */krelo-cluster.* && -d "$work" ]]; then
    rm -rf "$work"
  fi
  rm -f "$dir/state" "$dir/connection.conf"
}

# Runs the client as root over node N's socket.
node_sql() {
  local n=$1
  shift
  "$client" --no-defaults --socket="$(state "node${n}_socket")" -uroot --batch \
    --skip-column-names "$@"
}

# The value of the status variable $2 on node $1, empty when it does not answer.
node_status() {
  node_sql "$1" --connect-timeout=2 -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2 || true
}

# Waits until node N is Synced in a primary cluster of all nodes.
wait_synced() {
  local n=$1 pid i node_dir
  node_dir="$(state work)/node$n"
  for ((i = 0; i < 1800; i++)); do
    pid=$(node_pid "$n")
    if ! is_server "$pid"; then
      complain "node $n exited during start-up"
      error_tail "$node_dir/error.log"
      return 1
    fi
    if [[ $(node_status "$n" wsrep_local_state_comment) == Synced &&
          $(node_status "$n" wsrep_cluster_size) == "$expected_size" ]]; then
      return 0
    fi
    sleep 0.1
  done
  complain "node $n was not Synced within 180 s"
  error_tail "$node_dir/error.log"
  return 1
}

# Starts node N from its option file (its datadir is filled already or gets a
# state transfer); $2 is --wsrep-new-cluster for the bootstrap node.
launch_node() {
  local n=$1 node_dir pid i
  shift
  node_dir="$(state work)/node$n"
  : >"$node_dir/error.log"
  [[ -z "$run_as" ]] || chown "$run_as" "$node_dir/error.log"
  # The node's own pid file is its pid (mariadbd may be a child of setsid).
  rm -f "$node_dir/mysqld.pid"
  MYSQL_HOME="$node_dir" setsid "$mariadbd" --defaults-file="$node_dir/my.cnf" "$@" \
    </dev/null >>"$node_dir/stdout.log" 2>&1 &
  pid=$!
  echo "$pid" >"$dir/node$n.pid"
  for ((i = 0; i < 300; i++)); do
    if [[ -s "$node_dir/mysqld.pid" ]]; then
      local own
      own=$(tr -dc 0-9 <"$node_dir/mysqld.pid")
      if is_server "$own"; then
        echo "$own" >"$dir/node$n.pid"
      fi
      break
    fi
    is_server "$pid" || break
    sleep 0.1
  done
}

write_node_config() {
  local n=$1 node_dir=$2
  local sql_port=${ports[$(((n - 1) * 4))]}
  local group_port=${ports[$(((n - 1) * 4 + 1))]}
  local ist_port=${ports[$(((n - 1) * 4 + 2))]}
  local sst_port=${ports[$(((n - 1) * 4 + 3))]}
  # The suspect and inactive timeouts are shortened so that the survivors of a
  # killed node carry on after a few seconds instead of after 15.
  cat >"$node_dir/my.cnf" <<CNF
[mysqld]
datadir=$node_dir/data
socket=$node_dir/mysqld.sock
port=$sql_port
bind-address=127.0.0.1
pid-file=$node_dir/mysqld.pid
tmpdir=$node_dir/tmp
log-error=$node_dir/error.log
${user_line}
innodb-buffer-pool-size=32M
innodb-log-file-size=16M
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
default-storage-engine=InnoDB
binlog-format=ROW
innodb-autoinc-lock-mode=2
wsrep-on=ON
wsrep-provider=$provider
wsrep-cluster-name=$cluster_name
wsrep-cluster-address=gcomm://$cluster_address
wsrep-node-name=node$n
wsrep-node-address=127.0.0.1:$group_port
wsrep-node-incoming-address=127.0.0.1:$sql_port
wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$group_port;ist.recv_addr=127.0.0.1:$ist_port;gcache.size=32M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;evs.install_timeout=PT6S"
wsrep-sst-method=rsync
wsrep-sst-receive-address=127.0.0.1:$sst_port

[sst]
sst-syslog=-1
CNF
  echo "node${n}_port=$sql_port" >>"$dir/state"
  echo "node${n}_socket=$node_dir/mysqld.sock" >>"$dir/state"
}

setup_account() {
  local password=$1 drops
  if ! drops=$(node_sql 1 -e \
      "SELECT CONCAT('DROP USER ', QUOTE(User), '@', QUOTE(Host), ';') FROM mysql.user WHERE User=''" \
      2>"$dir/setup.log"); then
    complain "listing anonymous users failed:"
    cat "$dir/setup.log" >&2
    return 1
  fi
  # SQL goes through stdin so that the password is on no command line.
  if ! node_sql 1 >>"$dir/setup.log" 2>&1 <<SQL; then
$drops
CREATE USER 'krelo'@'localhost' IDENTIFIED BY '$password';
CREATE USER 'krelo'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'krelo'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'krelo'@'127.0.0.1' WITH GRANT OPTION;
CREATE DATABASE krelo_test DEFAULT CHARACTER SET utf8mb4;
FLUSH PRIVILEGES;
SQL
    complain "setting up the test account failed (see $dir/setup.log)"
    return 1
  fi
}

write_connection_conf() {
  local password=$1 n conf="$dir/connection.conf"
  (
    umask 077
    {
      echo "host=127.0.0.1"
      echo "user=krelo"
      echo "password=$password"
      echo "schema=krelo_test"
      echo "root_user=root"
      echo "nodes=$nodes"
      for ((n = 1; n <= nodes; n++)); do
        echo "node${n}_port=$(state "node${n}_port")"
        echo "node${n}_socket=$(state "node${n}_socket")"
        echo "node${n}_pid=$(node_pid "$n")"
      done
    } >"$conf.tmp"
  )
  chmod 0600 "$conf.tmp"
  mv -f "$conf.tmp" "$conf"
}

prepare_programs() {
  mariadbd=$(find_program mariadbd)
  client=$(find_program mariadb)
  provider=$(find_provider)
  find_program rsync >/dev/null
  run_as=""
  user_line=""
  if [[ $(id -u) -eq 0 ]]; then
    if ! id mysql >/dev/null 2>&1; then
      complain "running as root needs the user 'mysql' to run the nodes as (it comes with mariadb-server)"
      exit 1
    fi
    run_as=mysql
    user_line="user=mysql"
  fi
}

start_cluster() {
  local install_db started
  started=$(date +%s.%N)
  prepare_programs
  install_db=$(find_program mariadb-install-db)

  stop_cluster
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 0700 "$dir"

  local work
  # As root, /tmp: a TMPDIR of root's may be out of the node user's reach.
  local tmp=${TMPDIR:-/tmp}
  [[ -z "$run_as" ]] || tmp=/tmp
  work=$(mktemp -d "$tmp/krelo-cluster.XXXXXX")
  echo "work=$work" >"$dir/state"
  if [[ -n "$run_as" ]]; then
    chown "$run_as": "$work"
  fi
  chmod 0700 "$work"

  local port_list
  port_list=$(free_ports $((nodes * 4)))
  read -r -a ports <<<"$port_list"
  if (( ${#ports[@]} != nodes * 4 )); then
    complain "could not find $((nodes * 4)) free ports"
    stop_cluster
    exit 1
  fi
  cluster_name="krelo_test_$(head -c 6 /dev/urandom | od -An -tx1 | tr -dc 0-9a-f)"
  local n addresses=()
  for ((n = 1; n <= nodes; n++)); do
    addresses+=("127.0.0.1:${ports[$(((n - 1) * 4 + 1))]}")
  done
  cluster_address=$(IFS=,; echo "${addresses[*]}")

  for ((n = 1; n <= nodes; n++)); do
    local node_dir="$work/node$n"
    mkdir -p "$node_dir/data" "$node_dir/tmp"
    write_node_config "$n" "$node_dir"
    [[ -z "$run_as" ]] || chown -R "$run_as": "$node_dir"
  done

  local as_user=()
  [[ -z "$run_as" ]] || as_user=(--user="$run_as")
  # A private tmpdir: servers of parallel runs sharing /tmp have seen their
  # temporary tables vanish during the bootstrap.
  if ! "$install_db" --no-defaults --auth-root-authentication-method=normal \
      --datadir="$work/node1/data" --tmpdir="$work/node1/tmp" --skip-test-db "${as_user[@]}" \
      >"$dir/install.log" 2>&1; then
    complain "mariadb-install-db failed:"
    tail -n 40 "$dir/install.log" >&2
    stop_cluster
    exit 1
  fi

  expected_size=1
  launch_node 1 --wsrep-new-cluster
  if ! wait_synced 1; then
    stop_cluster
    exit 1
  fi

  local password
  password=$(random_password)
  # Made before the joiners start: their state transfer brings it along.
  if ! setup_account "$password"; then
    stop_cluster
    exit 1
  fi

  # The joiners start together; the second waits for the donor by itself.
  for ((n = 2; n <= nodes; n++)); do
    launch_node "$n"
  done
  expected_size=$nodes
  for ((n = 1; n <= nodes; n++)); do
    if ! wait_synced "$n"; then
      stop_cluster
      exit 1
    fi
  done

  write_connection_conf "$password"
  local elapsed
  elapsed=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  say "MariaDB $(node_sql 1 -e 'SELECT VERSION()' 2>/dev/null || echo '?') cluster of $nodes" \
    "nodes on 127.0.0.1 ports $(for ((n = 1; n <= nodes; n++)); do printf '%s ' "$(state "node${n}_port")"; done)" \
    "Synced in ${elapsed} s"
}

restart_node() {
  local n=$1 password
  prepare_programs
  [[ -f "$dir/connection.conf" ]] || { complain "no cluster in $dir"; exit 1; }
  stop_node "$n"
  expected_size=$nodes
  launch_node "$n"
  wait_synced "$n" || exit 1
  password=$(sed -n 's/^password=//p' "$dir/connection.conf")
  write_connection_conf "$password"
  say "node $n Synced again ($(node_pid "$n"))"
}

case "$action" in
  start) start_cluster ;;
  stop)
    stop_cluster
    if (( unclean )); then
      complain "stopped, but not every node ended by itself"
      exit 1
    fi
    say "stopped"
    ;;
  restart-node) restart_node "$3" ;;
esac
