#!/usr/bin/env bash
# The installed development kit used from outside the tree: installs the build
# into a scratch prefix, moves the prefix elsewhere (the kit is relocatable),
# then builds examples/query.cpp against it twice, with find_package(krelo)
# and with pkg-config, and runs both builds against the test server; their
# output must be the in-tree example's. The first prefix is gone by then, so
# a path recorded at install time would fail the run.
#
#   install_test.sh BUILD_DIR SOURCE_DIR CONNECTION_CONF IN_TREE_EXAMPLE [CXXFLAGS]
set -euo pipefail

build=$1 source=$2 conf=$3 in_tree=$4 cxxflags=${5:-}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/krelo-kit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "install_test: $*" >&2
  exit 1
}

setting() { sed -n "s/^$1=//p" "$conf"; }
url="tolq:krelo:$(setting host):$(setting port)/$(setting schema)"
user=$(setting user)
KRELO_PASSWORD=$(setting password)
export KRELO_PASSWORD

cmake --install "$build" --prefix "$scratch/first" >/dev/null
mv "$scratch/first" "$scratch/prefix"
prefix="$scratch/prefix"

for file in include/ovra/factory.hpp include/tolq/tolq.hpp include/services/hostservices.hpp \
            lib/cmake/krelo/kreloConfig.cmake lib/pkgconfig/krelo.pc lib/ovra/krelo.ovra \
            share/man/man1/tolqsh.1; do
  [[ -e "$prefix/$file" ]] || fail "the installed kit lacks $file"
done
MANWIDTH=80 man -l "$prefix/share/man/man1/tolqsh.1" | grep -q "^TOLQSH(1)" || fail "man -l does not render the installed page"

# Each installed header compiles on its own against the installed tree only:
# none leans on another included before it or on a header that is not installed.
while read -r header; do
  echo "#include <${header#"$prefix/include/"}>" >"$scratch/header.cpp"
  c++ -std=c++20 -fsyntax-only -I "$prefix/include" "$scratch/header.cpp" 2>"$scratch/header.log" \
    || { cat "$scratch/header.log" >&2; fail "the installed header ${header#"$prefix/"} does not compile on its own"; }
done < <(find "$prefix/include" -name '*.hpp' | sort)

expected=$("$in_tree" "$url" "$user") || fail "the in-tree example failed"

# With the CMake package.
cmake -S "$source/examples" -B "$scratch/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_FLAGS="$cxxflags" >"$scratch/cmake.log" 2>&1 || { cat "$scratch/cmake.log" >&2; fail "configuring against the kit failed"; }
cmake --build "$scratch/cmake-build" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log" >&2; fail "building against the kit failed"; }
actual=$("$scratch/cmake-build/krelo_example" "$url" "$user") || fail "the example built with find_package failed"
[[ "$actual" == "$expected" ]] || fail "the example built with find_package printed:
$actual
expected:
$expected"

# With pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
component=$(pkg-config --variable=component krelo)
[[ "$component" -ef "$prefix/lib/ovra/krelo.ovra" ]] || fail "pkg-config names the component $component"
# shellcheck disable=SC2046,SC2086 # pkg-config's flags are words
c++ -std=c++20 $cxxflags -DKRELO_COMPONENT_PATH="\"$component\"" "$source/examples/query.cpp" \
    -o "$scratch/pkgconfig-example" $(pkg-config --cflags --libs krelo) -Wl,-rpath,"$(pkg-config --variable=libdir krelo)" \
  || fail "building with pkg-config failed"
actual=$("$scratch/pkgconfig-example" "$url" "$user") || fail "the example built with pkg-config failed"
[[ "$actual" == "$expected" ]] || fail "the example built with pkg-config printed:
$actual
expected:
$expected"

echo "install_test: the kit in a moved prefix builds and runs the example (CMake package and pkg-config)"
