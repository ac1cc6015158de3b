#!/usr/bin/env bash
# Compares COUNT lookups over one DNS over TLS connection and over one DNS over
# HTTPS connection: the library (bench_encrypted_lookups) and quenvar-cli -f
# with a batch of COUNT lines against kdig +tls and kdig +https with
# +keepopen, both asking a private dnsdist on 127.0.0.1 in front of a private
# knotd with the demo zone, with a throwaway CA made here; the same batch over
# TLS to a private Unbound that forwards to the same knotd and answers
# pipelined queries from its cache; and the same batch over TCP to knotd
# against kdig +tcp +keepopen. Everything is started here and stopped on exit;
# nothing leaves the machine.
#   bench/compare-encrypted.sh [COUNT] [NAME]   (default 100 www.quenvar.test)
#   QUENVAR_BENCH  the bench_encrypted_lookups to run (default build/default/bench/...)
#   QUENVAR_CLI    the quenvar-cli to run (default build/default/cli/quenvar-cli)
set -euo pipefail

# A personal options file would change what the command line does.
export XDG_CONFIG_HOME=/nonexistent/quenvar-bench

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=${QUENVAR_BENCH:-$root/build/default/bench/bench_encrypted_lookups}
cli=${QUENVAR_CLI:-$root/build/default/cli/quenvar-cli}
count=${1:-100}
name=${2:-www.quenvar.test}
source "$root/scripts/lib/knot-server.sh"

for tool in hyperfine knotd kdig dnsdist unbound certtool python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "compare-encrypted: $tool is missing; scripts/setup installs it" >&2; exit 1; }
done
[[ -x "$bench" ]] || { echo "compare-encrypted: build $bench first (cmake --build --preset default)" >&2; exit 1; }
[[ -x "$cli" ]] || { echo "compare-encrypted: build $cli first (cmake --build --preset default)" >&2; exit 1; }

work=$(mktemp -d)
dnsdist_pid=""
unbound_pid=""
cleanup() {
  for pid in $dnsdist_pid $unbound_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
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

# Unbound: DNS over TLS only, every name forwarded to knotd (so it never
# asks a root server), no validation, no control socket; `test.` is one of
# the names it answers itself unless told not to.
unbound_port=$(free_loopback_port)
cat > "$work/unbound.conf" <<CONF
server:
  interface: 127.0.0.1@$unbound_port
  tls-port: $unbound_port
  tls-service-key: "$work/server.key"
  tls-service-pem: "$work/server.pem"
  do-not-query-localhost: no
  do-ip6: no
  username: ""
  chroot: ""
  directory: "$work"
  pidfile: ""
  use-syslog: no
  logfile: ""
  num-threads: 1
  access-control: 127.0.0.0/8 allow
  module-config: "iterator"
  local-zone: "test." nodefault
remote-control:
  control-enable: no
forward-zone:
  name: "."
  forward-addr: 127.0.0.1@$KNOT_PORT
CONF
unbound -d -c "$work/unbound.conf" > "$work/unbound.log" 2>&1 &
unbound_pid=$!

tls=(+tls-ca="$work/ca.pem" +tls-hostname="$hostname")
for port in "$tls_port" "$unbound_port"; do
  for _ in $(seq 1 50); do
    kdig @127.0.0.1 -p "$port" "${tls[@]}" "$name" +short +timeout=1 +retry=0 2>/dev/null | grep -q . && break
    sleep 0.2
  done
done

questions=()
for _ in $(seq 1 "$count"); do questions+=("$name" A); done
kdig_tls="kdig @127.0.0.1 -p $tls_port ${tls[*]} +keepopen +short ${questions[*]}"
kdig_https="kdig @127.0.0.1 -p $https_port +https ${tls[*]} +keepopen +short ${questions[*]}"
ours_tls="$bench tls $tls_port $work/ca.pem $hostname $count $name"
ours_https="$bench https $https_port $work/ca.pem $hostname $count $name"
# The same questions as a batch of COUNT lines for quenvar-cli.
for _ in $(seq 1 "$count"); do echo "$name A"; done > "$work/names"
cli_tls="$cli @127.0.0.1 -p $tls_port --tls --tls-ca=$work/ca.pem --tls-hostname=$hostname --short -f $work/names"
cli_https="$cli @127.0.0.1 -p $https_port --https --tls-ca=$work/ca.pem --tls-hostname=$hostname --short -f $work/names"
cli_tcp="$cli @127.0.0.1 -p $KNOT_PORT --tcp --short -f $work/names"
cli_unbound="$cli @127.0.0.1 -p $unbound_port --tls --tls-ca=$work/ca.pem --tls-hostname=$hostname --short -f $work/names"
kdig_unbound="kdig @127.0.0.1 -p $unbound_port ${tls[*]} +keepopen +short ${questions[*]}"
kdig_tcp="kdig @127.0.0.1 -p $KNOT_PORT +tcp +keepopen +short ${questions[*]}"

# Every command must get its answers before its speed means anything.
for command in "$ours_tls" "$ours_https"; do $command; done
[[ $($kdig_tls | wc -l) -ge $count ]] || { echo "compare-encrypted: kdig +tls got no answers" >&2; exit 1; }
[[ $($kdig_https | wc -l) -ge $count ]] || { echo "compare-encrypted: kdig +https got no answers" >&2; exit 1; }
[[ $($kdig_tcp | wc -l) -ge $count ]] || { echo "compare-encrypted: kdig +tcp got no answers" >&2; exit 1; }
[[ $($kdig_unbound | wc -l) -ge $count ]] || { echo "compare-encrypted: kdig +tls to Unbound got no answers" >&2; exit 1; }
for command in "$cli_tls" "$cli_https" "$cli_tcp" "$cli_unbound"; do
  [[ $($command | wc -l) -ge $count ]] || { echo "compare-encrypted: $command got no answers" >&2; exit 1; }
done

hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$work/tls.json" \
  --command-name "quenvar $count lookups over TLS" "$ours_tls" \
  --command-name "kdig +tls +keepopen" "$kdig_tls"
hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$work/https.json" \
  --command-name "quenvar $count lookups over HTTPS" "$ours_https" \
  --command-name "kdig +https +keepopen" "$kdig_https"
hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$work/cli-tls.json" \
  --command-name "quenvar-cli -f $count lines over TLS" "$cli_tls" \
  --command-name "kdig +tls +keepopen" "$kdig_tls"
hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$work/cli-https.json" \
  --command-name "quenvar-cli -f $count lines over HTTPS" "$cli_https" \
  --command-name "kdig +https +keepopen" "$kdig_https"
hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$work/cli-tcp.json" \
  --command-name "quenvar-cli -f $count lines over TCP" "$cli_tcp" \
  --command-name "kdig +tcp +keepopen" "$kdig_tcp"
hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$work/cli-unbound.json" \
  --command-name "quenvar-cli -f $count lines over TLS to Unbound" "$cli_unbound" \
  --command-name "kdig +tls +keepopen to Unbound" "$kdig_unbound"

# The ratios of the medians: below 1.0 is faster than kdig.
python3 - "$work/tls.json" "$work/https.json" "$work/cli-tls.json" "$work/cli-https.json" "$work/cli-tcp.json" \
  "$work/cli-unbound.json" <<'PY'
import json, sys
labels = ("library TLS", "library HTTPS", "-f TLS", "-f HTTPS", "-f TCP", "-f TLS Unbound")
goals = ("1.0", "1.0", "0.5", "0.5", "0.5", "0.5")
for path, label, goal in zip(sys.argv[1:], labels, goals):
    ours, kdig = (r["median"] for r in json.load(open(path))["results"])
    print(f"{label:15}: quenvar {ours * 1000:7.1f} ms, kdig {kdig * 1000:7.1f} ms, ratio {ours / kdig:.2f}x (goal <= {goal}x)")
PY
