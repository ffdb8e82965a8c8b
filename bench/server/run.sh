#!/usr/bin/env bash
# velk-server's load benchmark, by hand: a board of PLAYERS players on SQLite and on a throwaway
# PostgreSQL 15 cluster (socket only, in a temporary folder), CONNS keep-alive connections on
# loopback, submissions a second and p50/p99 of submit and rank-around-me, then the server's
# resident memory over MEMORY_MINUTES of mixed load on PostgreSQL.
#   bench/server/run.sh            (after make build; as root the cluster runs as postgres)
set -euo pipefail
BUILD=${BUILD:-build}
PLAYERS=${PLAYERS:-1000000}
CONNS=${CONNS:-64}
SECONDS_EACH=${SECONDS_EACH:-30}
MEMORY_MINUTES=${MEMORY_MINUTES:-10}
BACKENDS=${BACKENDS:-"sqlite postgresql"}
# The server's PostgreSQL connections: about the cores, so requests queue in turn in the server
# instead of every backend running at once and the scheduler choosing who waits.
PG_CONNECTIONS=${PG_CONNECTIONS:-12}
PG=/usr/lib/postgresql/15/bin

work=$(mktemp -d /tmp/velk-bench-XXXXXX)
server_pid=""
as_pg=()
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  if [ -d "$work/pg" ]; then "${as_pg[@]}" "$PG/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {  # DB CONNECTIONS
  "$BUILD/velk-server" --listen 127.0.0.1:0 --db "$1" --quiet --threads $((CONNS + 16)) --db-connections "$2" \
    --rate-limit 0 --token-rate-limit 0 --connections-per-address $((CONNS + 16)) > "$work/port" 2> "$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do grep -q listening "$work/port" 2>/dev/null && break; sleep 0.1; done
  url="http://$(sed -n 's/^listening on //p' "$work/port")"
}
stop_server() {
  kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=""
  grep -m5 -i "error\|warning" "$work/server.log" || true
}

load() {  # NAME
  echo "== $1, $PLAYERS players"
  "$BUILD/bench/velk_server_load" run "$url" "$PLAYERS" "$CONNS" "$SECONDS_EACH" submit || true
  "$BUILD/bench/velk_server_load" run "$url" "$PLAYERS" "$CONNS" "$SECONDS_EACH" around || true
}

if [[ " $BACKENDS " == *" sqlite "* ]]; then
  echo "seeding SQLite..."
  time "$BUILD/bench/velk_server_load" seed "sqlite:$work/bench.db" "$PLAYERS"
  # SQLite takes one writer at a time; more connections only split its page cache.
  start_server "sqlite:$work/bench.db" 16
  load SQLite
  stop_server
fi
[[ " $BACKENDS " == *" postgresql "* ]] || exit 0

echo "starting PostgreSQL..."
if [ "$(id -u)" -eq 0 ]; then chown postgres "$work"; as_pg=(runuser -u postgres --); fi
"${as_pg[@]}" "$PG/initdb" -D "$work/pg" -U postgres --auth=trust -E UTF8 >/dev/null
"${as_pg[@]}" "$PG/pg_ctl" -D "$work/pg" -o "-c listen_addresses='' -k $work -c max_connections=200" \
  -l "$work/pg.log" -w start >/dev/null
"${as_pg[@]}" "$PG/createdb" -h "$work" -U postgres velk
pgurl="postgresql://postgres@/velk?host=$work"
echo "seeding PostgreSQL..."
time "$BUILD/bench/velk_server_load" seed "$pgurl" "$PLAYERS"
start_server "$pgurl" "$PG_CONNECTIONS"
load PostgreSQL

echo "== memory over $MEMORY_MINUTES minutes of mixed load (PostgreSQL), resident KiB every 30 s"
"$BUILD/bench/velk_server_load" run "$url" "$PLAYERS" "$CONNS" $((MEMORY_MINUTES * 60)) mixed &
load_pid=$!
for _ in $(seq $((MEMORY_MINUTES * 2))); do
  sleep 30
  echo "  $(date +%T) $(awk '/VmRSS/ {print $2}' /proc/$server_pid/status)"
done
wait $load_pid || true
stop_server
