#!/usr/bin/env bash
# Starts and stops the engines the store tests write to, each on a free
# loopback port, with its files in a temporary directory:
#
#   engines.sh start STATE      a PostgreSQL server and a mosquitto broker
#   engines.sh stop STATE       both stopped and their files removed
#   engines.sh pg-kill STATE | pg-start STATE | mqtt-kill STATE | mqtt-start STATE
#   engines.sh pg-cramped-start STATE | pg-cramped-stop STATE
#                               a second PostgreSQL server whose files cannot
#                               grow beyond a few MB, as on a full disk
#
# STATE is a directory that names the running engines for the tests:
# pg.port, mqtt.port and cramped.port, and where their files are. Both accept the user
# tagwell with the password tagwell-test (PostgreSQL over TCP, the broker
# for every connection). PostgreSQL does not run as root: when this script
# runs as root, the server runs as the user postgres.
set -euo pipefail
command="$1"
state="$2"
user=tagwell
password=tagwell-test

pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
random_port() { echo $((20000 + RANDOM % 20000)); }

pg_start() {
  local work; work="$(cat "$state/pg.work")"
  for _ in 1 2 3 4 5 6 7 8; do
    local port; port="$(random_port)"
    sed -i "/^port = /d" "$work/data/postgresql.conf"
    echo "port = $port" >> "$work/data/postgresql.conf"
    if as_server "$pg_bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 start >/dev/null; then
      echo "$port" > "$state/pg.port"
      return 0
    fi
  done
  echo "engines.sh: PostgreSQL did not start; its log:" >&2
  cat "$work/server.log" >&2
  return 1
}

pg_start_on_same_port() {
  local work; work="$(cat "$state/pg.work")"
  as_server "$pg_bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 start >/dev/null
}

pg_kill() {
  local work; work="$(cat "$state/pg.work")"
  # Immediate: the server ends at once, as if killed, without a clean shutdown.
  as_server "$pg_bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
}

pg_init() {
  local work; work="$(mktemp -d /tmp/tagwell-pg.XXXXXX)"
  chmod 755 "$work"
  echo "$work" > "$state/pg.work"
  echo "$password" > "$work/password"
  [ "$(id -u)" -eq 0 ] && chown -R postgres: "$work"
  as_server "$pg_bin/initdb" -D "$work/data" -U "$user" --pwfile="$work/password" --auth-local=trust \
    --auth-host=scram-sha-256 -E UTF8 --no-sync >/dev/null
  {
    echo "listen_addresses = '127.0.0.1'"
    echo "unix_socket_directories = '$work'"
    # The tests kill the server, not the machine: what was written survives without fsync.
    echo "fsync = off"
    echo "full_page_writes = off"
    echo "max_connections = 20"
  } >> "$work/data/postgresql.conf"
}

# A server run under a file size limit: writing a file beyond it fails with
# "File too large" as writing on a full disk fails (the server ignores the
# signal the limit would send), so that the tests see a full disk without a
# file system of their own. Its WAL comes in files of 1 MB, below the limit.
cramped_limit_kb=8192
cramped_start() {
  local work; work="$(mktemp -d /tmp/tagwell-pg-cramped.XXXXXX)"
  chmod 755 "$work"
  echo "$work" > "$state/cramped.work"
  echo "$password" > "$work/password"
  [ "$(id -u)" -eq 0 ] && chown -R postgres: "$work"
  as_server "$pg_bin/initdb" -D "$work/data" -U "$user" --pwfile="$work/password" --auth-local=trust \
    --auth-host=scram-sha-256 -E UTF8 --no-sync --wal-segsize=1 >/dev/null
  {
    echo "listen_addresses = '127.0.0.1'"
    echo "unix_socket_directories = '$work'"
    echo "fsync = off"
    echo "max_connections = 10"
    echo "max_wal_size = 4MB"
    echo "min_wal_size = 2MB"
  } >> "$work/data/postgresql.conf"
  for _ in 1 2 3 4 5 6 7 8; do
    local port; port="$(random_port)"
    sed -i "/^port = /d" "$work/data/postgresql.conf"
    echo "port = $port" >> "$work/data/postgresql.conf"
    if as_server bash -c "ulimit -f $cramped_limit_kb && exec '$pg_bin/pg_ctl' -D '$work/data' -l '$work/server.log' -w -t 60 start" >/dev/null; then
      echo "$port" > "$state/cramped.port"
      return 0
    fi
  done
  echo "engines.sh: the cramped PostgreSQL did not start; its log:" >&2
  cat "$work/server.log" >&2
  return 1
}

cramped_stop() {
  [ -f "$state/cramped.work" ] || return 0
  local work; work="$(cat "$state/cramped.work")"
  as_server "$pg_bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
  rm -f "$state/cramped.work" "$state/cramped.port"
}

mqtt_start() {
  local work; work="$(cat "$state/mqtt.work")"
  for _ in 1 2 3 4 5 6 7 8; do
    local port; port="${1:-$(random_port)}"
    {
      echo "listener $port 127.0.0.1"
      echo "allow_anonymous false"
      echo "password_file $work/passwords"
      echo "persistence true"
      echo "persistence_location $work/"
      echo "max_queued_messages 0"
      echo "max_inflight_messages 0"
      echo "pid_file $work/mosquitto.pid"
      echo "log_dest file $work/mosquitto.log"
      [ "$(id -u)" -eq 0 ] && echo "user mosquitto"
    } > "$work/mosquitto.conf"
    rm -f "$work/mosquitto.pid"
    if mosquitto -c "$work/mosquitto.conf" -d; then
      for _ in $(seq 1 50); do
        if [ -s "$work/mosquitto.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
          echo "$port" > "$state/mqtt.port"
          return 0
        fi
        sleep 0.1
      done
    fi
    [ -n "${1:-}" ] && break
  done
  echo "engines.sh: mosquitto did not start; its log:" >&2
  cat "$work/mosquitto.log" >&2 || true
  return 1
}

mqtt_kill() {
  local work; work="$(cat "$state/mqtt.work")"
  [ -s "$work/mosquitto.pid" ] || return 0
  local pid; pid="$(cat "$work/mosquitto.pid")"
  # TERM: the broker saves its sessions and queued messages, as a restarted service would.
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
}

mqtt_init() {
  local work; work="$(mktemp -d /tmp/tagwell-mqtt.XXXXXX)"
  chmod 755 "$work"
  echo "$work" > "$state/mqtt.work"
  touch "$work/passwords"
  mosquitto_passwd -b "$work/passwords" "$user" "$password"
  [ "$(id -u)" -eq 0 ] && chown -R mosquitto: "$work"
  chmod 700 "$work/passwords" 2>/dev/null || true
}

case "$command" in
  start)
    mkdir -p "$state"
    "$0" stop "$state" 2>/dev/null || true
    pg_init && pg_start
    mqtt_init && mqtt_start
    ;;
  stop)
    cramped_stop
    if [ -f "$state/pg.work" ]; then pg_kill; rm -rf "$(cat "$state/pg.work")"; fi
    if [ -f "$state/mqtt.work" ]; then mqtt_kill; rm -rf "$(cat "$state/mqtt.work")"; fi
    rm -f "$state/pg.work" "$state/pg.port" "$state/mqtt.work" "$state/mqtt.port"
    ;;
  pg-kill) pg_kill ;;
  pg-start) pg_start_on_same_port ;;
  mqtt-kill) mqtt_kill ;;
  mqtt-start) mqtt_start "$(cat "$state/mqtt.port")" ;;
  pg-cramped-start) cramped_stop && cramped_start ;;
  pg-cramped-stop) cramped_stop ;;
  *) echo "usage: engines.sh start|stop|pg-kill|pg-start|mqtt-kill|mqtt-start|pg-cramped-start|pg-cramped-stop STATE" >&2; exit 2 ;;
esac
