#!/usr/bin/env bash
# Rows per second the built tagwell sustains into a CSV file, and its CPU time
# per row, collecting 10,000 simulated ramps updated every RATE ms (10 offers
# one million rows/s, 100 the usual 100,000) for SECONDS seconds:
#
#   bench/cli/collect-throughput.sh [RATE_MS [SECONDS]]
#
# Uses the program of build/cli. The simulator runs in the collector's own
# process and its CPU time is counted with the collector's. The simulator does
# not catch up ticks it missed, so when the process cannot keep up, fewer
# updates are made and fewer rows written: the rows per second written are
# what it sustains.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$root/build/cli/tagwell"
rate="${1:-10}"
seconds="${2:-10}"
items=10000
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

{
  printf '[Header]\nConfigurationName=Throughput\nServers=1\n[Server 0]\nProgID=ICONICS.Simulator.1\nNode=\nGroups=1\n'
  printf '[Group 1 0]\nGroupName=Bulk\nUpdateRate=%d\nDeadband=0\nItems=%d\n' "$rate" "$items"
  for ((i = 1; i <= items; i++)); do
    printf 'Item%d=Bulk.Tag%d\nActive%d=True\nLogged%d=True\nUpdated%d=False\n' "$i" "$i" "$i" "$i" "$i"
  done
} > "$work/bulk.ini"

for mode in item all; do
  rm -f "$work/rows.csv"
  TIMEFORMAT='%U %S %R'
  times=$( { time "$program" collect "$work/bulk.ini" --sim-bulk "$items" --mode "$mode" --interval 100 \
             --for "$seconds" --out "$work/rows.csv" 2> "$work/messages"; } 2>&1 )
  read -r user sys real <<< "$times"
  rows=$(sed -n 's/.*collect: \([0-9]*\) rows written of \([0-9]*\) updates delivered.*/\1/p' "$work/messages")
  delivered=$(sed -n 's/.*collect: \([0-9]*\) rows written of \([0-9]*\) updates delivered.*/\2/p' "$work/messages")
  bytes=$(stat -c %s "$work/rows.csv")
  awk -v m="$mode" -v r="$rows" -v d="$delivered" -v u="$user" -v s="$sys" -v t="$real" -v b="$bytes" -v rate="$rate" 'BEGIN {
    printf "mode %-4s update every %s ms: %d rows (%d delivered) in %.1f s = %.0f rows/s to the file (%.1f MB/s); CPU %.2f s = %.0f ns/row\n",
           m, rate, r, d, t, r / t, b / t / 1e6, u + s, (u + s) * 1e9 / r
  }'
done
