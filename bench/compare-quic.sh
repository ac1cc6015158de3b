#!/usr/bin/env bash
# Compares a batch of COUNT lookups over one DNS over QUIC connection:
# quenvar-cli -f with COUNT lines against kdig +quic +keepopen with COUNT
# questions, both asking the test kit's DoQ server (bench_doq_server) on
# 127.0.0.1 in front of a private knotd with the demo zone, with a throwaway
# CA made here. Everything is started here and stopped on exit; nothing
# leaves the machine.
#   bench/compare-quic.sh [COUNT] [NAME]   (default 100 www.quenvar.test)
#   QUENVAR_CLI         the quenvar-cli to run (default build/default/cli/quenvar-cli)
#   QUENVAR_DOQ_SERVER  the bench_doq_server to run (default build/default/bench/...)
set -euo pipefail

# A personal options file would change what the command line does.
export XDG_CONFIG_HOME=/nonexistent/quenvar-bench

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${QUENVAR_CLI:-$root/build/default/cli/quenvar-cli}
doq_server=${QUENVAR_DOQ_SERVER:-$root/build/default/bench/bench_doq_server}
count=${1:-100}
name=${2:-www.quenvar.test}
source "$root/scripts/lib/knot-server.sh"

for tool in hyperfine knotd kdig certtool python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "compare-quic: $tool is missing; scripts/setup installs it" >&2; exit 1; }
done
for program in "$cli" "$doq_server"; do
  [[ -x "$program" ]] || { echo "compare-quic: build $program first (cmake --build --preset default)" >&2; exit 1; }
done

work=$(mktemp -d)
doq_pid=""
cleanup() {
  if [[ -n "$doq_pid" ]]; then
    exec 3>&-
    wait "$doq_pid" 2>/dev/null || true
  fi
  stop_knot_server
  rm -rf "$work"
}
trap cleanup EXIT
start_knot_server "$root/docs/demo/demo.zone"

# A CA and a certificate for dns.quenvar.test from it.
hostname=dns.quenvar.test
printf 'cn = "Benchmark CA"\nca\ncert_signing_key\nexpiration_days = 1\n' > "$work/ca.tmpl"
printf 'cn = "%s"\ndns_name = "%s"\ntls_www_server\nsigning_key\nexpiration_days = 1\n' "$hostname" "$hostname" > "$work/server.tmpl"
certtool --generate-privkey --key-type=ecdsa --outfile "$work/ca.key" 2>/dev/null
certtool --generate-self-signed --load-privkey "$work/ca.key" --template "$work/ca.tmpl" --outfile "$work/ca.pem" 2>/dev/null
certtool --generate-privkey --key-type=ecdsa --outfile "$work/server.key" 2>/dev/null
certtool --generate-certificate --load-privkey "$work/server.key" --load-ca-certificate "$work/ca.pem" \
  --load-ca-privkey "$work/ca.key" --template "$work/server.tmpl" --outfile "$work/server.pem" 2>/dev/null

# The DoQ server serves until its standard input (a pipe held here) ends,
# and prints its port first.
mkfifo "$work/doq-in"
"$doq_server" "$work/server.pem" "$work/server.key" "$KNOT_PORT" < "$work/doq-in" > "$work/doq-port" 2> "$work/doq.log" &
doq_pid=$!
exec 3> "$work/doq-in"
for _ in $(seq 1 50); do
  [[ -s "$work/doq-port" ]] && break
  sleep 0.1
done
doq_port=$(head -n 1 "$work/doq-port")
[[ -n "$doq_port" ]] || { echo "compare-quic: the DoQ server did not start:" >&2; cat "$work/doq.log" >&2; exit 1; }

tls=(+tls-ca="$work/ca.pem" +tls-hostname="$hostname")
questions=()
for _ in $(seq 1 "$count"); do questions+=("$name" A); done
# +quic after the TLS options, which would pick TLS again.
kdig_quic="kdig @127.0.0.1 -p $doq_port ${tls[*]} +quic +keepopen +short ${questions[*]}"
for _ in $(seq 1 "$count"); do echo "$name A"; done > "$work/names"
cli_quic="$cli @127.0.0.1 -p $doq_port --quic --tls-ca=$work/ca.pem --tls-hostname=$hostname --short -f $work/names"

# Every command must get its answers before its speed means anything.
[[ $($kdig_quic | wc -l) -ge $count ]] || { echo "compare-quic: kdig +quic got no answers" >&2; exit 1; }
[[ $($cli_quic | wc -l) -ge $count ]] || { echo "compare-quic: quenvar-cli --quic got no answers" >&2; exit 1; }

hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$work/quic.json" \
  --command-name "quenvar-cli -f $count lines over QUIC" "$cli_quic" \
  --command-name "kdig +quic +keepopen" "$kdig_quic"

# The ratio of the medians: below 1.0 is faster than kdig.
python3 - "$work/quic.json" <<'PY'
import json, sys
ours, kdig = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print(f"-f QUIC: quenvar {ours * 1000:7.1f} ms, kdig {kdig * 1000:7.1f} ms, ratio {ours / kdig:.2f}x (goal <= 0.5x)")
PY
