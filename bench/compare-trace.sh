#!/usr/bin/env bash
# Compares a trace of a name three levels down (www.quenvar.test: the root,
# test., the demo zone), process start included: quenvar-cli +trace, which
# asks every server of every zone, against dig +trace, which asks one, both
# primed by the demo tree's root on 127.0.0.5 (scripts/demo's servers, started
# here). It runs in a network namespace of loopback alone (unshare, as root),
# so that neither tool can reach anything but these servers; dig finds the
# name servers' addresses through an /etc/hosts of the namespace's own.
#   bench/compare-trace.sh
#   QUENVAR_CLI  the quenvar-cli to run (default build/default/cli/quenvar-cli)
set -euo pipefail
export XDG_CONFIG_HOME=/nonexistent/quenvar-bench

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${QUENVAR_CLI:-$root/build/default/cli/quenvar-cli}
name=www.quenvar.test

for tool in hyperfine knotd kdig dig unshare ip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "compare-trace: $tool is missing" >&2; exit 1; }
done
[[ -x "$cli" ]] || { echo "compare-trace: build $cli first (cmake --build --preset default)" >&2; exit 1; }

if [[ -z "${QUENVAR_TRACE_NETNS:-}" ]]; then
  QUENVAR_TRACE_NETNS=1 exec unshare --net --mount "$0" "$@"
fi
ip link set lo up
# Refuse to run where any interface but loopback could carry a query away.
if [[ "$(ip -o link show | awk -F': ' '{print $2}')" != "lo" ]]; then
  echo "compare-trace: not in a network namespace of loopback alone" >&2
  exit 1
fi

source "$root/scripts/lib/knot-server.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quenvar-trace-bench.XXXXXX")
stop_all() {
  stop_zone_servers
  stop_knot_server
  rm -rf "$work"
}
trap stop_all EXIT
printf '%s\n' "127.0.0.5 a.root.test" "127.0.0.6 ns1.test" "127.0.0.1 ns1.quenvar.test" "127.0.0.3 ns2.quenvar.test" \
  >"$work/hosts"
printf 'nameserver 127.0.0.1\n' >"$work/resolv.conf"
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/resolv.conf" /etc/resolv.conf

start_knot_server "$root/docs/demo/demo.zone" "" 127.0.0.1 127.0.0.3
start_zone_server . "$root/docs/demo/root.zone" "$KNOT_PORT" 127.0.0.5
start_zone_server test. "$root/docs/demo/test.zone" "$KNOT_PORT" 127.0.0.6

# Both must reach the answer before their speed means anything.
"$cli" @127.0.0.5 -p "$KNOT_PORT" +trace "$name" | grep -q "192.0.2.80"
dig +trace @127.0.0.5 -p "$KNOT_PORT" "$name" | grep -q "192.0.2.80"

hyperfine --shell=none --warmup 10 --min-runs 100 \
  --command-name "quenvar-cli +trace" "$cli @127.0.0.5 -p $KNOT_PORT +trace $name" \
  --command-name "dig +trace" "dig +trace @127.0.0.5 -p $KNOT_PORT $name"
