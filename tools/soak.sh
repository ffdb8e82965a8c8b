#!/usr/bin/env bash
# Plays one headless autoplay run of FRAMES frames and samples its resident memory as it goes:
# prints the memory at the start of play, its peak, and at the end, in KiB. Memory that climbs
# between the start and the end is what steady play keeps and never gives back.
#
# usage: tools/soak.sh [FRAMES] [VELK_BINARY]     (defaults: 1000000, build/velk)
#   SOAK_EVERY: seconds between samples (default 0.5).
set -uo pipefail
frames=${1:-1000000}
root=$(cd "$(dirname "$0")/.." && pwd)
velk=${2:-$root/build/velk}
every=${SOAK_EVERY:-0.5}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
[ -x "$velk" ] || { echo "soak: no binary at $velk (make build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velk-soak-XXXXXX")
samples="$work/rss.txt"
echo "soak: $frames frames of $velk (data in $work)"
started=$(date +%s)
"$velk" --headless --autoplay --seed 1 --frames "$frames" --data-dir "$work/data" --dump "$work/end.json" \
  >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
# The last sample is taken as late as the process allows: the end is what it holds when done.
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  [ -n "$rss" ] && echo "$(($(date +%s) - started)) $rss" >>"$samples"
  sleep "$every"
done
wait "$pid"
rc=$?
elapsed=$(($(date +%s) - started))
[ -s "$samples" ] || { echo "soak: the run ended before a sample (exit $rc)" >&2; exit 1; }
# Start: the first sample 5% into the run (two seconds at least), when the scene is built and
# play has begun; earlier samples catch the start-up itself, which only climbs.
warm=$((elapsed / 20 > 2 ? elapsed / 20 : 2))
start=$(awk -v warm="$warm" '$1 >= warm {print $2; exit}' "$samples")
[ -n "$start" ] || start=$(head -1 "$samples" | cut -d' ' -f2)
peak=$(sort -k2 -n "$samples" | tail -1 | cut -d' ' -f2)
end=$(tail -1 "$samples" | cut -d' ' -f2)
count=$(wc -l <"$samples")
ran=$(grep -m1 '"frame":' "$work/end.json" 2>/dev/null | grep -o '[0-9]\+')
echo "soak: exit $rc after ${elapsed}s, ${ran:-?} frames, $count samples; resident memory KiB: start $start, peak $peak, end $end"
if [ $rc -eq 0 ]; then rm -rf "$work"; else echo "soak: output kept in $work" >&2; fi
exit $rc
