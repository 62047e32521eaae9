#!/usr/bin/env bash
# Runs scripts/test-server.sh as an ordinary user (as `nobody` when started as
# root, as oneself otherwise) in a fresh directory, beside the ctest fixture's
# own server: the server answers the test account over 127.0.0.1 and the
# socket, listens on no other address, and stop ends it by its pid.
#
#   test_server_script_test.sh SCRIPT
set -euo pipefail

script=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

run_as=()
if [[ $(id -u) -eq 0 ]]; then
  id nobody >/dev/null 2>&1 || fail "no user 'nobody' to run the server as"
  command -v runuser >/dev/null || fail "runuser is missing"
  run_as=(runuser -u nobody --)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/krelo-script-test.XXXXXX")
chmod 0755 "$work"
# The script recreates its directory, so the user must own the parent too.
[[ ${#run_as[@]} -eq 0 ]] || chown nobody "$work"
# The checkout may lie where the ordinary user cannot reach (root's home):
# run a copy of the script (and the helpers it sources) from the work directory.
cp "$script" "$work/test-server.sh"
cp "$(dirname "$script")/server-lib.sh" "$work/server-lib.sh"
chmod 0755 "$work/test-server.sh"
chmod 0644 "$work/server-lib.sh"
script="$work/test-server.sh"
dir="$work/server"
cleanup() {
  "${run_as[@]}" "$script" stop "$dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && "${run_as[@]}" "$script" start "$dir") || fail "start failed"

conf="$dir/connection.conf"
[[ -f "$conf" ]] || fail "no $conf"
[[ $(stat -c %a "$conf") == 600 ]] || fail "$conf is not mode 0600"
value() { sed -n "s/^$1=//p" "$conf"; }
pid=$(value pid)
port=$(value port)
socket=$(value socket)
[[ $(cat "/proc/$pid/comm" 2>/dev/null) == mariadbd ]] || fail "pid $pid is no mariadbd"
expected_owner=$(id -u nobody)
[[ ${#run_as[@]} -gt 0 ]] || expected_owner=$(id -u)
[[ $(stat -c %u "/proc/$pid") == "$expected_owner" ]] || fail "the server does not run as the ordinary user"

# Every listening TCP socket of the server is 127.0.0.1:port, read from the
# kernel's tables by the server's socket inodes (no ss/netstat needed).
inodes=$(find "/proc/$pid/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n' | sort -u)
[[ -n "$inodes" ]] || fail "cannot read the sockets of $pid"
expected=$(printf '0100007F:%04X' "$port")
listening=$(awk -v inodes="$inodes" 'BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; i++) mine[list[i]] = 1 }
  FNR > 1 && $4 == "0A" && ($10 in mine) { print FILENAME " " $2 }' /proc/net/tcp /proc/net/tcp6)
[[ -n "$listening" ]] || fail "the server listens on no TCP socket"
while read -r table address; do
  [[ "$table" == /proc/net/tcp && "$address" == "$expected" ]] || fail "the server listens on $address ($table)"
done <<<"$listening"

# The test account, over TCP and over the socket; the password goes through a
# private option file, never on a command line.
options="$work/client.cnf"
(umask 077 && printf '[client]\nuser=%s\npassword=%s\n' "$(value user)" "$(value password)" >"$options")
query="SELECT CONCAT(CURRENT_USER(), ' ', DATABASE())"
tcp=$(mariadb --defaults-extra-file="$options" --protocol=TCP -h 127.0.0.1 -P "$port" \
  --batch --skip-column-names "$(value schema)" -e "$query") || fail "no answer over TCP"
# The server may resolve 127.0.0.1 to localhost: either account of the two will do.
[[ "$tcp" == "krelo@127.0.0.1 krelo_test" || "$tcp" == "krelo@localhost krelo_test" ]] || fail "over TCP: $tcp"
sock=$(mariadb --defaults-extra-file="$options" --protocol=SOCKET -S "$socket" \
  --batch --skip-column-names "$(value schema)" -e "$query") || fail "no answer over the socket"
[[ "$sock" == "krelo@localhost krelo_test" ]] || fail "over the socket: $sock"

"${run_as[@]}" "$script" stop "$dir" >/dev/null || fail "stop failed"
for _ in $(seq 1 50); do
  [[ -d "/proc/$pid" ]] || break
  sleep 0.1
done
[[ ! -d "/proc/$pid" ]] || fail "the server $pid still runs after stop"
[[ ! -e "$conf" ]] || fail "stop left $conf behind"
# Stopping twice is harmless.
"${run_as[@]}" "$script" stop "$dir" >/dev/null || fail "a second stop failed"
echo "PASS: the server ran as user $expected_owner on 127.0.0.1:$port and $socket"
