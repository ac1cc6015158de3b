#!/usr/bin/env bash
# scripts/demo --serve as a user runs it: it prints the commands that ask its
# knotd, the command line it printed gets the demo zone's answer, and Ctrl-C
# (SIGINT to its whole process group, as a terminal sends it) stops knotd and
# leaves no files behind.
#   tests/scripts/demo-serve.sh QUENVAR_CLI
set -uo pipefail

if (($# != 1)); then
  echo "usage: $0 QUENVAR_CLI" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cli=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quenvar-demo-serve.XXXXXX")
# No options file of the user's shapes the printed command's answer.
export XDG_CONFIG_HOME="$work/no-config"
mkdir "$work/tmp"
demo_pid=""
cleanup() {
  # Only when a check failed before Ctrl-C was sent: stop the demo (which stops knotd).
  if [[ -n "$demo_pid" ]] && kill -0 "$demo_pid" 2>/dev/null; then
    kill -TERM "$demo_pid" 2>/dev/null
    wait "$demo_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "demo-serve: $*" >&2
  echo "--- what scripts/demo --serve printed:" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
}

if ! command -v knotd >/dev/null 2>&1; then
  echo "demo-serve: knotd is not installed; scripts/setup installs it (package knot)" >&2
  exit 1
fi

# A script's background commands ignore SIGINT; the demo gets it back, and a
# session (so a process group) of its own, like a command typed in a terminal.
# Its temporary folder goes into one of ours, to see that it is removed.
# The zone's name servers must be on loopback before anything asks them
# (--nssearch below asks every one).
outside=$(awk '$1 ~ /^ns[0-9]+$/ && ($3 == "A" || $3 == "AAAA") && $4 !~ /^127\./ && $4 != "::1" { print $1 " " $4 }' \
  "$root/docs/demo/demo.zone")
[[ -z "$outside" ]] || { echo "demo-serve: the demo zone's name servers are not on loopback: $outside" >&2; exit 1; }

# On a port of the test's choosing, as --port asks.
asked_port=$(source "$root/scripts/lib/knot-server.sh" && free_loopback_port)
TMPDIR="$work/tmp" QUENVAR_CLI="$cli" setsid env --default-signal=INT "$root/scripts/demo" --serve --port "$asked_port" \
  >"$work/out" 2>"$work/err" </dev/null &
demo_pid=$!

# Until the demo says it serves (or ends); the bound only keeps a broken start
# from hanging the test.
for _ in $(seq 1 300); do
  grep -q '^demo: serving until Ctrl-C$' "$work/out" && break
  kill -0 "$demo_pid" 2>/dev/null || fail "it ended before serving"
  sleep 0.1
done
grep -q '^demo: serving until Ctrl-C$' "$work/out" || fail "it never said that it serves"

port=$(sed -n 's/^demo: knotd (pid [0-9]*) serves quenvar.test. on 127.0.0.1 port \([0-9]*\)$/\1/p' "$work/out")
knot_pid=$(sed -n 's/^demo: knotd (pid \([0-9]*\)).*/\1/p' "$work/out")
[[ -n "$port" && -n "$knot_pid" ]] || fail "no line names knotd's pid and port"
[[ "$port" == "$asked_port" ]] || fail "it serves on port $port, not on the port $asked_port asked for"

# The commands it printed, for the command line and for the window.
command=$(grep -xF "  $cli @127.0.0.1 -p $port pool.quenvar.test" "$work/out") ||
  fail "it does not print the command line's command with @127.0.0.1 -p $port"
command=${command#  }
grep -qF "type 127.0.0.1:$port in the server box" "$work/out" || fail "it does not name 127.0.0.1:$port for the window"

# The printed command, run as printed (with --short to compare the data only).
answer=$(bash -c "$command --short" 2>&1) || fail "the printed command fails: $answer"
[[ "$answer" == $'198.51.100.1\n198.51.100.2\n198.51.100.3\n203.0.113.4' ]] ||
  fail "the printed command gives: $answer"
echo "ok  $command --short: $(paste -sd ' ' <<<"$answer")"

# The --nssearch command it printed: both name servers answer, on this
# machine, the second one serial later, as the README's examples show.
nssearch=$(grep -xF "  $cli @127.0.0.1 -p $port --nssearch quenvar.test" "$work/out") ||
  fail "it does not print the --nssearch command with @127.0.0.1 -p $port"
answer=$(bash -c "${nssearch#  }" 2>&1)
status=$?
((status == 4)) || fail "the printed --nssearch command ends with $status, not 4 for serials that differ: $answer"
for served in "127.0.0.1 2024010101" "127.0.0.3 2024010102"; do
  server=${served% *} serial=${served#* }
  grep -q "^SOA ns1.quenvar.test. hostmaster.quenvar.test. $serial .* from server $server in " <<<"$answer" ||
    fail "--nssearch got no SOA $serial from $server: $answer"
done
echo "ok  ${nssearch#  }: the SOA from 127.0.0.1 and, one serial later, from 127.0.0.3"

# The --trace command it printed: down the tree it serves, the same answer
# from both of the zone's servers and their serials flagged, as the README's
# example shows.
trace=$(grep -xF "  $cli @127.0.0.5 -p $port +trace www.quenvar.test" "$work/out") ||
  fail "it does not print the --trace command with @127.0.0.5 -p $port"
answer=$(bash -c "${trace#  } --short" 2>&1)
status=$?
((status == 4)) || fail "the printed --trace command ends with $status, not 4 for the serials flagged: $answer"
[[ "$answer" == "192.0.2.80
;; WARNING: the servers of quenvar.test. serve different serials: 2024010102 at ns2.quenvar.test. (127.0.0.3); 2024010101 at ns1.quenvar.test. (127.0.0.1)" ]] ||
  fail "the printed --trace command gives: $answer"
echo "ok  ${trace#  } --short: the answer and the one warning"

# Ctrl-C.
kill -INT -- "-$demo_pid" || fail "cannot signal the demo's process group"
wait "$demo_pid"
status=$?
demo_pid=""
((status == 0)) || fail "after Ctrl-C it exits with $status, not 0"
grep -q '^demo: stopping knotd$' "$work/out" || fail "it does not say that it stops knotd"
if [[ -e "/proc/$knot_pid" && "$(cat "/proc/$knot_pid/comm" 2>/dev/null)" == knotd ]]; then
  kill -TERM "$knot_pid"
  fail "knotd (pid $knot_pid) still runs after Ctrl-C"
fi
echo "ok  Ctrl-C stopped knotd (pid $knot_pid), exit status 0"
leftovers=$(ls -A "$work/tmp")
[[ -z "$leftovers" ]] || fail "files left in its temporary folder: $leftovers"
echo "ok  no files left behind"
