#!/usr/bin/env bash
# Sequential A lookups in one process against a private knotd on 127.0.0.1
# (started here on a free port, stopped on exit): the library's Resolve beside
# a bare socket loop, with the fast-path medians and their ratio.
#   bench/lookup-loop.sh [LOOKUPS] [ROUNDS]   (default 20000 lookups per kind, 20 rounds)
#   QUENVAR_BENCH  the benchmark binary (default build/default/bench/bench_lookup_loop)
#   PERF_DATA      when set, perf record -g writes a profile of the run there
#   NAME           the name looked up (default pool.quenvar.test)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=${QUENVAR_BENCH:-$root/build/default/bench/bench_lookup_loop}
lookups=${1:-20000}
rounds=${2:-20}
name=${NAME:-pool.quenvar.test}
source "$root/scripts/lib/knot-server.sh"

for tool in knotd kdig; do
  command -v "$tool" >/dev/null 2>&1 || { echo "lookup-loop: $tool is missing; scripts/setup installs it" >&2; exit 1; }
done
[[ -x "$bench" ]] || { echo "lookup-loop: build $bench first (cmake --build --preset default)" >&2; exit 1; }

trap stop_knot_server EXIT
start_knot_server "$root/docs/demo/demo.zone"

if [[ -n "${PERF_DATA:-}" ]]; then
  perf record -g -o "$PERF_DATA" -- "$bench" 127.0.0.1 "$KNOT_PORT" "$name" "$lookups" "$rounds"
else
  "$bench" 127.0.0.1 "$KNOT_PORT" "$name" "$lookups" "$rounds"
fi
