#!/usr/bin/env bash
# Plays fixed headless runs (two autoplay games and the screen tour) and keeps their dumps and
# screenshots in OUT, so two builds can be compared byte for byte: diff -r -x 'log*' OUT1 OUT2.
# Usage: tools/capture-outputs.sh OUT [VELK_BINARY]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
velk=$(readlink -f "${2:-$here/../build/velk}")
tour="$here/screen-tour.txt"
rm -rf "$out"
mkdir -p "$out/auto" "$out/tour"
out=$(cd "$out" && pwd)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
run() {  # run FOLDER LOG ARGS...: one headless run in a fresh data folder
    local folder=$1 log=$2
    shift 2
    rm -rf "$data"/* && (cd "$folder" && "$velk" --headless --data-dir "$data" "$@" >"$log" 2>&1)
}
run "$out/auto" log.txt --autoplay --seed 7 --frames 36000 --dump autoplay.json --screenshot autoplay.png
run "$out/auto" log-ads.txt --ads ok --autoplay --seed 5 --frames 20000 --dump adsok.json --screenshot adsok.png
run "$out/tour" log.txt --seed 3 --script "$tour" --dump final.json --screenshot final.png
echo "outputs in $out: $(ls "$out/auto" "$out/tour" | grep -c '\.\(png\|json\)$') files"
