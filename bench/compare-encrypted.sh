#!/usr/bin/env bash
# Compares COUNT lookups over one DNS over TLS connection and over one DNS over
# HTTPS connection: the library (bench_encrypted_lookups) against kdig +tls and
# kdig +https with +keepopen, both asking a private dnsdist on 127.0.0.1 in
# front of a private knotd with the demo zone, with a throwaway CA made here.
# Everything is started here and stopped on exit; nothing leaves the machine.
#   bench/compare-encrypted.sh [COUNT] [NAME]   (default 100 www.quenvar.test)
#   QUENVAR_BENCH  the bench_encrypted_lookups to run (default build/default/bench/...)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=${QUENVAR_BENCH:-$root/build/default/bench/bench_encrypted_lookups}
count=${1:-100}
name=${2:-www.quenvar.test}
source "$root/scripts/lib/knot-server.sh"

for tool in hyperfine knotd kdig dnsdist certtool python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "compare-encrypted: $tool is missing; scripts/setup installs it" >&2; exit 1; }
done
[[ -x "$bench" ]] || { echo "compare-encrypted: build $bench first (cmake --build --preset default)" >&2; exit 1; }

work=$(mktemp -d)
dnsdist_pid=""
cleanup() {
  if [[ -n "$dnsdist_pid" ]]; then
    kill "$dnsdist_pid" 2>/dev/null || true
    wait "$dnsdist_pid" 2>/dev/null || true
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

# dnsdist: no security polling (it would ask the system's resolver), no plain
# DNS listener, knotd its only backend.
tls_port=$(free_loopback_port)
https_port=$(free_loopback_port)
cat > "$work/dnsdist.conf" <<CONF
setSecurityPollSuffix("")
newServer{address="127.0.0.1:$KNOT_PORT", checkName="quenvar.test.", checkType="SOA"}
addTLSLocal("127.0.0.1:$tls_port", "$work/server.pem", "$work/server.key")
addDOHLocal("127.0.0.1:$https_port", "$work/server.pem", "$work/server.key", "/dns-query")
CONF
dnsdist --supervised --disable-syslog -C "$work/dnsdist.conf" > "$work/dnsdist.log" 2>&1 &
dnsdist_pid=$!

tls=(+tls-ca="$work/ca.pem" +tls-hostname="$hostname")
for _ in $(seq 1 50); do
  kdig @127.0.0.1 -p "$tls_port" "${tls[@]}" "$name" +short +timeout=1 +retry=0 2>/dev/null | grep -q . && break
  sleep 0.2
done

questions=()
for _ in $(seq 1 "$count"); do questions+=("$name" A); done
kdig_tls="kdig @127.0.0.1 -p $tls_port ${tls[*]} +keepopen +short ${questions[*]}"
kdig_https="kdig @127.0.0.1 -p $https_port +https ${tls[*]} +keepopen +short ${questions[*]}"
ours_tls="$bench tls $tls_port $work/ca.pem $hostname $count $name"
ours_https="$bench https $https_port $work/ca.pem $hostname $count $name"

# Every command must get its answers before its speed means anything.
for command in "$ours_tls" "$ours_https"; do $command; done
[[ $($kdig_tls | wc -l) -ge $count ]] || { echo "compare-encrypted: kdig +tls got no answers" >&2; exit 1; }
[[ $($kdig_https | wc -l) -ge $count ]] || { echo "compare-encrypted: kdig +https got no answers" >&2; exit 1; }

hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$work/tls.json" \
  --command-name "quenvar $count lookups over TLS" "$ours_tls" \
  --command-name "kdig +tls +keepopen" "$kdig_tls"
hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$work/https.json" \
  --command-name "quenvar $count lookups over HTTPS" "$ours_https" \
  --command-name "kdig +https +keepopen" "$kdig_https"

# The ratios of the medians: below 1.0 is faster than kdig.
python3 - "$work/tls.json" "$work/https.json" <<'PY'
import json, sys
for path, label in zip(sys.argv[1:], ("TLS", "HTTPS")):
    ours, kdig = (r["median"] for r in json.load(open(path))["results"])
    print(f"{label:5}: quenvar {ours * 1000:7.1f} ms, kdig {kdig * 1000:7.1f} ms, ratio {ours / kdig:.2f}x (goal <= 1.0x)")
PY
