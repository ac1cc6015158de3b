#!/usr/bin/env bash
# Compares whole lookups, process start included: quenvar-cli against kdig,
# both asking a private knotd on 127.0.0.1 (started here, stopped on exit)
# for a name of the demo zone.
#   bench/compare-cli.sh [NAME]      (default NAME: pool.quenvar.test)
#   QUENVAR_CLI  the quenvar-cli to run (default build/default/cli/quenvar-cli)
set -euo pipefail
# A personal options file (~/.config/quenvar/options) would change what is
# measured: none is read here.
export XDG_CONFIG_HOME=/nonexistent/quenvar-bench

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${QUENVAR_CLI:-$root/build/default/cli/quenvar-cli}
name=${1:-pool.quenvar.test}
source "$root/scripts/lib/knot-server.sh"

for tool in hyperfine knotd kdig; do
  command -v "$tool" >/dev/null 2>&1 || { echo "compare-cli: $tool is missing; scripts/setup installs it" >&2; exit 1; }
done
[[ -x "$cli" ]] || { echo "compare-cli: build $cli first (cmake --build --preset default)" >&2; exit 1; }

trap stop_knot_server EXIT
start_knot_server "$root/docs/demo/demo.zone"

# Both tools must give an answer before their speed means anything.
"$cli" @127.0.0.1 -p "$KNOT_PORT" "$name" >/dev/null
kdig @127.0.0.1 -p "$KNOT_PORT" "$name" >/dev/null

hyperfine --shell=none --warmup 20 --min-runs 200 \
  --command-name quenvar-cli "$cli @127.0.0.1 -p $KNOT_PORT $name" \
  --command-name kdig "kdig @127.0.0.1 -p $KNOT_PORT $name"
