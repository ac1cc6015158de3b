#!/usr/bin/env bash
# The three Debian packages as a user gets them: installed side by side with
# dpkg, into a private folder with a dpkg database of its own (nothing goes
# into this machine's /usr), then used. dpkg takes them together (no file in
# two packages); quenvar-cli needs no Qt, by its Depends and by the libraries
# the program loads; quenvar-cli answers from there; and the example program
# builds on libquenvar-dev through find_package and through pkg-config and
# looks names up in the demo zone, served by a private knotd on 127.0.0.1.
#   tests/install/debian-packages.sh QUENVAR.deb QUENVAR-CLI.deb LIBQUENVAR-DEV.deb
# scripts/check-package runs it on the packages that scripts/package built.
set -uo pipefail

if (($# != 3)); then
  echo "usage: $0 QUENVAR.deb QUENVAR-CLI.deb LIBQUENVAR-DEV.deb" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib/knot-server.sh"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
work=$(mktemp -d "${TMPDIR:-/tmp}/quenvar-debs.XXXXXX")
target=$work/root
cleanup() {
  stop_knot_server
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "debian-packages: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok  $*"; }

# run_logged NAME COMMAND...: runs COMMAND, its output in a log that is shown
# only when it fails.
run_logged() {
  local name=$1
  shift
  if "$@" >"$work/$name.log" 2>&1; then return 0; fi
  cat "$work/$name.log" >&2
  return 1
}

# The private root knows none of this machine's packages, so every dependency
# is missing there: they are forced, and checked below by their names.
mkdir -p "$target/var/lib/dpkg/updates" "$target/var/lib/dpkg/info"
: >"$target/var/lib/dpkg/status"
if ! run_logged dpkg dpkg --root="$target" --force-depends --force-not-root -i "$@"; then
  echo "debian-packages: dpkg could not install the three packages side by side" >&2
  exit 1
fi
for package in quenvar quenvar-cli libquenvar-dev; do
  status=$(dpkg --root="$target" -s "$package" 2>/dev/null | sed -n 's/^Status: //p')
  if [[ "$status" == "install ok installed" ]]; then ok "$package is installed"; else fail "$package: status '$status'"; fi
done

# The command line without Qt, by the package's word and by the program's.
depends=$(dpkg --root="$target" -s quenvar-cli | sed -n 's/^Depends: //p')
if grep -qi qt <<<"$depends"; then fail "quenvar-cli depends on Qt: $depends"; else ok "quenvar-cli Depends: $depends"; fi
needed=$(readelf -d "$target/usr/bin/quenvar-cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -sd ' ')
if grep -qi qt <<<"$needed"; then fail "quenvar-cli loads Qt: $needed"; else ok "quenvar-cli loads $needed"; fi
cli=$target/usr/bin/quenvar-cli
if version=$("$cli" --version 2>&1); then ok "quenvar-cli --version: $version"; else fail "quenvar-cli --version fails: $version"; fi

if ! command -v knotd >/dev/null 2>&1 || ! command -v kdig >/dev/null 2>&1; then
  fail "knotd and kdig are needed to try the installed programs; scripts/setup installs them"
  exit 1
fi
start_knot_server "$root/docs/demo/demo.zone" || exit 1
expected_pool="pool.quenvar.test. 3600 IN A 198.51.100.1
pool.quenvar.test. 3600 IN A 198.51.100.2
pool.quenvar.test. 3600 IN A 198.51.100.3
pool.quenvar.test. 3600 IN A 203.0.113.4"

addresses=$("$cli" @127.0.0.1 -p "$KNOT_PORT" pool.quenvar.test --short 2>&1)
if [[ "$addresses" == $'198.51.100.1\n198.51.100.2\n198.51.100.3\n203.0.113.4' ]]; then
  ok "the installed quenvar-cli looks pool.quenvar.test up"
else
  fail "the installed quenvar-cli gave: $addresses"
fi

# expect_lookup PROGRAM HOW: the example prints the demo zone's pool addresses.
expect_lookup() {
  local output
  output=$("$1" 127.0.0.1 "$KNOT_PORT" pool.quenvar.test 2>&1)
  if [[ "$output" == "$expected_pool" ]]; then ok "the example built through $2 looks pool.quenvar.test up"; else fail "the example built through $2 gave: $output"; fi
}

# find_package, pointed at the package's CMake files so that no other Quenvar can answer.
cmake_package=$target/usr/lib/$multiarch/cmake/Quenvar
if run_logged cmake-configure cmake -S "$root/examples" -B "$work/find-package" -DQuenvar_DIR="$cmake_package" &&
  run_logged cmake-build cmake --build "$work/find-package"; then
  expect_lookup "$work/find-package/lookup" find_package
else
  fail "the example does not build with find_package(Quenvar) from libquenvar-dev"
fi

# pkg-config, its paths moved under the private root as for any other system root;
# what quenvar.pc requires (nlohmann_json) is the host's, as libquenvar-dev's
# Depends would bring it into that root.
pc_dirs="$target/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig:/usr/lib/$multiarch/pkgconfig"
if flags=$(PKG_CONFIG_SYSROOT_DIR="$target" PKG_CONFIG_LIBDIR="$pc_dirs" \
  pkg-config --cflags --libs quenvar 2>&1); then
  ok "pkg-config --cflags --libs quenvar: $flags"
  # shellcheck disable=SC2086 # the flags are words
  if run_logged compile c++ -std=c++20 "$root/examples/lookup.cpp" $flags -o "$work/lookup-pkg-config"; then
    expect_lookup "$work/lookup-pkg-config" pkg-config
  else
    fail "the example does not build with pkg-config's flags for quenvar"
  fi
else
  fail "pkg-config does not find quenvar in libquenvar-dev: $flags"
fi

if ((failures > 0)); then
  echo "debian-packages: $failures failure(s)" >&2
  exit 1
fi
echo "debian-packages: the three packages install side by side and work"
