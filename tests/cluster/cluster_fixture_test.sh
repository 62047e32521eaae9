#!/usr/bin/env bash
# Checks the running test cluster (the ctest fixture 'galera', started by
# scripts/test-cluster.sh): three live nodes, run as `mysql` when started by
# root, each listening on 127.0.0.1 only, each Synced in a cluster of three,
# and a row written on one node is read on the others.
#
#   cluster_fixture_test.sh CONNECTION_CONF
set -euo pipefail

conf=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[[ -f "$conf" ]] || fail "no $conf (is the cluster fixture running?)"
[[ $(stat -c %a "$conf") == 600 ]] || fail "$conf is not mode 0600"
value() { sed -n "s/^$1=//p" "$conf"; }
nodes=$(value nodes)
[[ "$nodes" == 3 ]] || fail "the cluster has '$nodes' nodes, not 3"

expected_user=$(id -u)
[[ $(id -u) -ne 0 ]] || expected_user=$(id -u mysql)

# SQL as root over node N's socket.
on_node() {
  local n=$1
  shift
  mariadb --no-defaults --socket="$(value "node${n}_socket")" -uroot --batch --skip-column-names "$@"
}

for ((n = 1; n <= nodes; n++)); do
  pid=$(value "node${n}_pid")
  port=$(value "node${n}_port")
  [[ $(cat "/proc/$pid/comm" 2>/dev/null) == mariadbd ]] || fail "node $n: pid $pid is no mariadbd"
  [[ $(stat -c %u "/proc/$pid") == "$expected_user" ]] || fail "node $n does not run as user $expected_user"

  # Every listening TCP socket of the node, read from the kernel's tables by
  # its socket inodes, is on 127.0.0.1: the SQL port and the group port at least.
  inodes=$(find "/proc/$pid/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n' | sort -u)
  [[ -n "$inodes" ]] || fail "cannot read the sockets of node $n ($pid)"
  listening=$(awk -v inodes="$inodes" 'BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; i++) mine[list[i]] = 1 }
    FNR > 1 && $4 == "0A" && ($10 in mine) { print FILENAME " " $2 }' /proc/net/tcp /proc/net/tcp6)
  count=0
  sql_port=0
  while read -r table address; do
    [[ "$table" == /proc/net/tcp && "$address" == 0100007F:* ]] || fail "node $n listens on $address ($table)"
    [[ "$address" != "$(printf '0100007F:%04X' "$port")" ]] || sql_port=1
    count=$((count + 1))
  done <<<"$listening"
  (( sql_port )) || fail "node $n does not listen on 127.0.0.1:$port"
  (( count >= 2 )) || fail "node $n listens on $count TCP sockets, expected its SQL and group ports"
  # No UDP at all (no multicast group).
  udp=$(awk -v inodes="$inodes" 'BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; i++) mine[list[i]] = 1 }
    FNR > 1 && ($10 in mine) { print $2 }' /proc/net/udp /proc/net/udp6)
  [[ -z "$udp" ]] || fail "node $n has UDP sockets: $udp"

  state=$(on_node "$n" -e "SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_local_state_comment', 'wsrep_cluster_size', 'wsrep_cluster_status')" | sort | tr '\t\n' '= ')
  [[ "$state" == "wsrep_cluster_size=3 wsrep_cluster_status=Primary wsrep_local_state_comment=Synced " ]] ||
    fail "node $n: $state"
done

# A row written on node 1 is there on nodes 2 and 3 (the readers wait for
# the writes the cluster has committed before they read).
token="fixture-$$-$RANDOM"
on_node 1 -e "CREATE TABLE IF NOT EXISTS krelo_test.fixture_check (token VARCHAR(64) PRIMARY KEY);
INSERT INTO krelo_test.fixture_check VALUES ('$token')"
for n in 2 3; do
  seen=$(on_node "$n" -e "SET SESSION wsrep_sync_wait = 1; SELECT token FROM krelo_test.fixture_check WHERE token = '$token'")
  [[ "$seen" == "$token" ]] || fail "node $n does not have the row written on node 1"
done
on_node 3 -e "DELETE FROM krelo_test.fixture_check WHERE token = '$token'"
echo "PASS: three Synced nodes on 127.0.0.1 ports $(value node1_port) $(value node2_port) $(value node3_port)"
