# Starts and stops a private knotd on 127.0.0.1 for the demo and the
# benchmarks. Source this file; it defines:
#   free_loopback_port          prints a port free for both UDP and TCP
#   start_knot_server ZONEFILE [PORT [ADDRESS...]]
#                               starts knotd serving quenvar.test. from a copy
#                               of ZONEFILE on PORT (default: a free one) of
#                               each loopback ADDRESS (default: 127.0.0.1),
#                               zone transfers allowed to loopback clients;
#                               sets KNOT_PORT, KNOT_PID, KNOT_DIR
#   stop_knot_server            stops that knotd by its PID, removes KNOT_DIR
#   start_zone_server ORIGIN ZONEFILE PORT ADDRESS
#                               one more knotd, serving only ORIGIN from a copy
#                               of ZONEFILE on ADDRESS@PORT (a zone of a small
#                               tree for --trace, each zone on its own address)
#   stop_zone_servers           stops every knotd start_zone_server started
# Everything knotd writes (config, rundir, storage, journal, control socket,
# log) lives in KNOT_DIR, a fresh temporary directory.

KNOT_PORT=""
KNOT_PID=""
KNOT_DIR=""

free_loopback_port() {
  if command -v python3 >/dev/null 2>&1; then
    # Let the kernel pick a TCP port, and keep it only when UDP is free too.
    python3 - <<'PY'
import socket
for _ in range(50):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as tcp:
        tcp.bind(("127.0.0.1", 0))
        port = tcp.getsockname()[1]
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
                udp.bind(("127.0.0.1", port))
        except OSError:
            continue
    print(port)
    break
else:
    raise SystemExit("no free port on 127.0.0.1")
PY
    return
  fi
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 40000))
    if [[ -z "$(ss -Htuln "sport = :$port")" ]]; then
      echo "$port"
      return
    fi
  done
  echo "no free port on 127.0.0.1" >&2
  return 1
}

# Asks the server for the zone's SOA until it answers (about 10 s at most).
wait_for_knot_server() {
  local attempt
  for attempt in $(seq 1 50); do
    if ! kill -0 "$KNOT_PID" 2>/dev/null; then
      echo "knotd stopped during start-up; its log:" >&2
      cat "$KNOT_DIR/knotd.log" >&2
      return 1
    fi
    if kdig @127.0.0.1 -p "$KNOT_PORT" quenvar.test. SOA +short +timeout=1 +retry=0 2>/dev/null | grep -q .; then
      return 0
    fi
    sleep 0.2
  done
  echo "knotd on 127.0.0.1 port $KNOT_PORT did not answer; its log:" >&2
  cat "$KNOT_DIR/knotd.log" >&2
  return 1
}

start_knot_server() {
  local zone_file=$1 port=${2:-}
  local addresses=("${@:3}") address listen=""
  ((${#addresses[@]} > 0)) || addresses=(127.0.0.1)
  for address in "${addresses[@]}"; do
    if [[ ! "$address" =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
      echo "start_knot_server: $address is not a loopback address" >&2
      return 1
    fi
  done
  KNOT_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quenvar-knot.XXXXXX")
  KNOT_PORT=${port:-$(free_loopback_port)}
  for address in "${addresses[@]}"; do listen+="${listen:+, }$address@$KNOT_PORT"; done
  mkdir -p "$KNOT_DIR/run" "$KNOT_DIR/storage" "$KNOT_DIR/journal"
  cp "$zone_file" "$KNOT_DIR/storage/quenvar.test.zone"
  cat >"$KNOT_DIR/knot.conf" <<CONF
server:
    rundir: "$KNOT_DIR/run"
    listen: [$listen]
    tcp-io-timeout: 5000

database:
    storage: "$KNOT_DIR/storage"
    journal-db: "$KNOT_DIR/journal"

control:
    listen: "$KNOT_DIR/run/knot.sock"

log:
  - target: stderr
    any: warning

acl:
  - id: loopback-transfer
    address: [127.0.0.0/8, ::1]
    action: transfer

zone:
  - domain: quenvar.test.
    file: "$KNOT_DIR/storage/quenvar.test.zone"
    zonefile-sync: -1
    acl: loopback-transfer
CONF
  knotd -c "$KNOT_DIR/knot.conf" >"$KNOT_DIR/knotd.log" 2>&1 &
  KNOT_PID=$!
  wait_for_knot_server
}

stop_knot_server() {
  if [[ -n "$KNOT_PID" ]] && kill -0 "$KNOT_PID" 2>/dev/null; then
    kill "$KNOT_PID" 2>/dev/null || true
    wait "$KNOT_PID" 2>/dev/null || true
  fi
  KNOT_PID=""
  if [[ -n "$KNOT_DIR" && -d "$KNOT_DIR" ]]; then
    rm -rf "$KNOT_DIR"
  fi
  KNOT_DIR=""
}

ZONE_SERVER_PIDS=()
ZONE_SERVER_DIRS=()

start_zone_server() {
  local origin=$1 zone_file=$2 port=$3 address=$4 dir pid attempt
  if [[ ! "$address" =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "start_zone_server: $address is not a loopback address" >&2
    return 1
  fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quenvar-knot.XXXXXX")
  mkdir -p "$dir/run" "$dir/storage"
  cp "$zone_file" "$dir/storage/zone"
  cat >"$dir/knot.conf" <<CONF
server:
    rundir: "$dir/run"
    listen: $address@$port

database:
    storage: "$dir/storage"

control:
    listen: "$dir/run/knot.sock"

log:
  - target: stderr
    any: warning

zone:
  - domain: "$origin"
    file: "$dir/storage/zone"
    zonefile-sync: -1
CONF
  knotd -c "$dir/knot.conf" >"$dir/knotd.log" 2>&1 &
  pid=$!
  ZONE_SERVER_PIDS+=("$pid")
  ZONE_SERVER_DIRS+=("$dir")
  for attempt in $(seq 1 50); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "knotd for $origin stopped during start-up; its log:" >&2
      cat "$dir/knotd.log" >&2
      return 1
    fi
    if kdig @"$address" -p "$port" "$origin" SOA +short +norecurse +timeout=1 +retry=0 2>/dev/null | grep -q .; then
      return 0
    fi
    sleep 0.2
  done
  echo "knotd for $origin on $address port $port did not answer; its log:" >&2
  cat "$dir/knotd.log" >&2
  return 1
}

stop_zone_servers() {
  local pid dir
  for pid in "${ZONE_SERVER_PIDS[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  for dir in "${ZONE_SERVER_DIRS[@]}"; do rm -rf "$dir"; done
  ZONE_SERVER_PIDS=()
  ZONE_SERVER_DIRS=()
}
