#!/usr/bin/env bash
# A whole zone transfer, process start included: quenvar-cli beside dig and
# kdig in one run, all asking a private knotd on 127.0.0.1 (started here,
# stopped on exit) for AXFR of a generated zone. Prints hyperfine's times,
# the peak memory of each tool (/usr/bin/time's maximum resident set size)
# and quenvar-cli's ratios to dig and kdig.
#   bench/compare-axfr.sh [RECORDS]   (default 100000)
#   QUENVAR_CLI  the quenvar-cli to run (default build/default/cli/quenvar-cli)
#   RUNS         hyperfine runs per tool (default 20)
set -euo pipefail
# A personal options file (~/.config/quenvar/options) would change what is
# measured: none is read here.
export XDG_CONFIG_HOME=/nonexistent/quenvar-bench

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${QUENVAR_CLI:-$root/build/default/cli/quenvar-cli}
records=${1:-100000}
runs=${RUNS:-20}
source "$root/scripts/lib/knot-server.sh"

for tool in hyperfine knotd kdig dig /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "compare-axfr: $tool is missing; scripts/setup installs it" >&2; exit 1; }
done
[[ -x "$cli" ]] || { echo "compare-axfr: build $cli first (cmake --build --preset default)" >&2; exit 1; }
((records >= 4)) || { echo "compare-axfr: RECORDS must be 4 or more" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quenvar-axfr.XXXXXX")
trap 'stop_knot_server; rm -rf "$work"' EXIT

# The SOA, the NS and its address, then hosts: mostly A records, with AAAA,
# MX and TXT among them, so that every tool formats more than one kind.
awk -v n="$records" 'BEGIN {
  print "$ORIGIN quenvar.test.\n$TTL 3600"
  print "@   IN SOA ns1 hostmaster 1 3600 900 604800 300"
  print "@   IN NS  ns1"
  print "ns1 IN A   198.18.255.254"
  for (i = 0; i < n - 3; i++) {
    kind = i % 10
    if (kind == 7) printf "h%d IN AAAA 2001:db8::%x:%x\n", i, int(i / 65536), i % 65536
    else if (kind == 8) printf "h%d IN MX 10 mail%d\n", i, i % 100
    else if (kind == 9) printf "h%d IN TXT \"host %d of the benchmark zone\"\n", i, i
    else printf "h%d IN A 198.%d.%d.%d\n", i, 18 + int(i / 65536), int(i / 256) % 256, i % 256
  }
}' >"$work/zone"
start_knot_server "$work/zone"

server=(@127.0.0.1 -p "$KNOT_PORT")
declare -A command=(
  [quenvar-cli]="$cli ${server[*]} quenvar.test AXFR"
  [dig]="dig ${server[*]} quenvar.test AXFR"
  [kdig]="kdig ${server[*]} quenvar.test AXFR"
)
tools=(quenvar-cli dig kdig)

# Each tool must bring the whole zone (the SOA twice) before its time means anything.
for tool in "${tools[@]}"; do
  got=$(${command[$tool]} | grep -cv -e '^;' -e '^$' || true)
  if ((got != records + 1)); then
    echo "compare-axfr: $tool gave $got records, not $((records + 1))" >&2
    exit 1
  fi
done

hyperfine --shell=none --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
  --command-name quenvar-cli "${command[quenvar-cli]}" \
  --command-name dig "${command[dig]}" \
  --command-name kdig "${command[kdig]}"

# The largest of three runs' peak resident set size, in KiB.
peak_kib() {
  local most=0 kib
  for _ in 1 2 3; do
    /usr/bin/time -f %M -o "$work/rss" $1 >/dev/null 2>&1
    kib=$(tail -n 1 "$work/rss")
    ((kib > most)) && most=$kib
  done
  echo "$most"
}
declare -A rss
for tool in "${tools[@]}"; do rss[$tool]=$(peak_kib "${command[$tool]}"); done

echo
echo "AXFR of $records records, $runs runs each, on $(nproc) cores:"
awk -F, -v q="${rss[quenvar-cli]}" -v d="${rss[dig]}" -v k="${rss[kdig]}" '
  NR > 1 { mean[$1] = $2 * 1000; sd[$1] = $3 * 1000 }
  END {
    rss["quenvar-cli"] = q; rss["dig"] = d; rss["kdig"] = k
    printf "  %-12s %10s %8s %14s\n", "tool", "mean ms", "+- ms", "peak RSS MiB"
    split("quenvar-cli dig kdig", order, " ")
    for (i = 1; i <= 3; i++) {
      t = order[i]
      printf "  %-12s %10.1f %8.1f %14.1f\n", t, mean[t], sd[t], rss[t] / 1024
    }
    printf "  quenvar-cli / dig:  time %.2fx, memory %.2fx\n", mean["quenvar-cli"] / mean["dig"], q / d
    printf "  quenvar-cli / kdig: time %.2fx, memory %.2fx\n", mean["quenvar-cli"] / mean["kdig"], q / k
    met = mean["quenvar-cli"] <= 0.6 * mean["dig"] && q / 1024 <= 16
    printf "  goal (at most 0.6x dig'"'"'s time, at most 16 MiB): %s\n", met ? "met" : "NOT met"
  }' "$work/times.csv"
