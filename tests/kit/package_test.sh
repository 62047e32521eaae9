#!/usr/bin/env bash
# The Debian packages: cpack -G DEB makes krelo (shell, component, host
# libraries) and krelo-dev (the kit). Checks their contents and control fields
# with dpkg-deb, that the run-time package depends on the Debian package of
# every library its programs and the component need (each looked up with
# dpkg -S, the Connector/C++ library the driver loads included), and runs
# tolqsh from the packages extracted into a scratch root (no system install):
# --version, and a query against the test server through the packaged driver.
#
#   package_test.sh BUILD_DIR VERSION CONNECTION_CONF
set -euo pipefail

build=$1 version=$2 conf=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/krelo-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package_test: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
shopt -s nullglob
runtime=("$scratch"/out/krelo_"$version"_*.deb)
dev=("$scratch"/out/krelo-dev_"$version"_*.deb)
all=("$scratch"/out/*.deb)
(( ${#runtime[@]} == 1 && ${#dev[@]} == 1 && ${#all[@]} == 2 )) \
  || fail "expected krelo_${version}_ARCH.deb and krelo-dev_${version}_ARCH.deb, got: ${all[*]##*/}"
runtime=${runtime[0]} dev=${dev[0]}

# Contents: each package has its files and none of the other's.
contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||'; }
expect_files() {
  local package=$1 listing=$2
  shift 2
  for file in "$@"; do
    grep -qxF "$file" <<<"$listing" || fail "${package##*/} lacks $file"
  done
}
runtime_files=$(contents "$runtime")
dev_files=$(contents "$dev")
expect_files "$runtime" "$runtime_files" /usr/bin/tolqsh /usr/lib/ovra/krelo.ovra /usr/lib/ovra/libmysqlcppconn.so.7 \
  /usr/lib/libovra.so.1 /usr/lib/libtolq.so.1 /usr/lib/libhostservices.so.1 /usr/share/man/man1/tolqsh.1
expect_files "$dev" "$dev_files" /usr/include/tolq/tolq.hpp /usr/include/ovra/factory.hpp \
  /usr/include/services/hostservices.hpp /usr/lib/libovra.so /usr/lib/libtolq.so /usr/lib/libhostservices.so \
  /usr/lib/cmake/krelo/kreloConfig.cmake /usr/lib/pkgconfig/krelo.pc
! grep -q '^/usr/include\|\.so$\|/cmake/\|/pkgconfig' <<<"$runtime_files" || fail "${runtime##*/} carries development files"
! grep -q '^/usr/bin\|\.so\.[0-9]\|\.ovra$' <<<"$dev_files" || fail "${dev##*/} carries run-time files"

# Control fields.
[[ $(dpkg-deb -f "$dev" Depends) == *"krelo (= $version)"* ]] || fail "${dev##*/} does not depend on krelo (= $version)"
depends=$(dpkg-deb -f "$runtime" Depends)
dpkg-deb -I "$runtime" >/dev/null

root="$scratch/root"
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$dev" "$root"

# The Debian package owning a library file, as dpkg -S names it.
owner() {
  local file=$1 found
  for candidate in "$file" "$(readlink -f "$file")" "${file#/usr}" "/usr$file"; do
    if found=$(dpkg-query -S "$candidate" 2>/dev/null); then
      echo "${found%%:*}" | sed 's/,.*//'
      return
    fi
  done
  fail "no Debian package owns $file"
}
# Every library that a packaged program or library names as NEEDED and that
# lies outside the package (what those libraries need in turn is their own
# packages' business).
needed=()
while read -r elf; do
  resolved=$(ldd "$elf")
  while read -r name; do
    library=$(awk -v name="$name" '$1 == name && $2 == "=>" { print $3 }' <<<"$resolved")
    [[ -n "$library" ]] || fail "${elf#"$root"} needs $name, which is not found"
    [[ "$library" == "$root"/* ]] || needed+=("$library")
  done < <(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld-linux')
done < <(find "$root" -type f \( -perm -u+x -o -name '*.so.*' -o -name '*.ovra' \))
client=$(readlink "$root/usr/lib/ovra/libmysqlcppconn.so.7")
[[ -e "$client" ]] || fail "the packaged client-library link points at $client, which does not exist"
needed+=("$client")
for library in $(printf '%s\n' "${needed[@]}" | sort -u); do
  package=$(owner "$library")
  sed 's/, */\n/g' <<<"$depends" | awk '{ print $1 }' | grep -qxF -- "$package" \
    || fail "${runtime##*/} needs $library of the Debian package $package, but depends on: $depends"
done

# Run from the extracted root.
[[ $("$root/usr/bin/tolqsh" --version) == "tolqsh $version" ]] || fail "tolqsh --version from the package printed $("$root/usr/bin/tolqsh" --version)"
setting() { sed -n "s/^$1=//p" "$conf"; }
(umask 077 && setting password >"$scratch/password")
answer=$("$root/usr/bin/tolqsh" -u "$(setting user)" --password-file "$scratch/password" -e 'SELECT 1 + 1 AS two;' \
  "tolq:krelo:$(setting host):$(setting port)/$(setting schema)" 2>&1) || fail "tolqsh from the package failed: $answer"
[[ "$answer" == $'two\n2' ]] || fail "tolqsh from the package printed: $answer"
[[ $(PKG_CONFIG_PATH="$root/usr/lib/pkgconfig" pkg-config --variable=component krelo) -ef "$root/usr/lib/ovra/krelo.ovra" ]] \
  || fail "the packaged krelo.pc does not name the packaged component"

echo "package_test: ${runtime##*/} (Depends: $depends) and ${dev##*/} are complete and run"
