#!/usr/bin/env bash
# Screenshots of every screen and dialog at three screen shapes in all eight languages, headless with a
# fixed seed, into one folder: OUT/<shape>/<language>/<nn>-<screen>.png.
#
#   tools/screenshots.sh OUT [BUILD]     (BUILD defaults to build/, made with `make build`)
#   SIZES="720x1280" LANGS="en ru" tools/screenshots.sh OUT     (fewer of them)
set -euo pipefail
out=${1:?usage: tools/screenshots.sh OUT [BUILD]}
build=${2:-build}
velk="$build/velk"
[ -x "$velk" ] || { echo "no $velk: run make build first" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
velk=$(cd "$(dirname "$velk")" && pwd)/$(basename "$velk")
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

read -r -a sizes <<<"${SIZES:-720x1280 1080x2400 768x1024}"
read -r -a languages <<<"${LANGS:-ko en zh-Hant zh-Hans ru tr pt vi}"
seed=3

# The version notice needs a document that says a newer version is out; a local web server gives it.
version_url=""
if command -v python3 >/dev/null; then
  mkdir -p "$work/web"
  echo 2 >"$work/web/version"
  port=$((20000 + RANDOM % 20000))
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/web" >/dev/null 2>&1 &
  server_pid=$!
  sleep 1
  version_url="http://127.0.0.1:$port/version"
else
  echo "no python3: the new-version notice is left out" >&2
fi

# The first frame from FROM to TO, in steps of STEP, at which the bot's game shows its result.
game_over_frame() {
  local from=$1 to=$2 step=$3 data=$4 f
  : >"$work/probe.txt"
  for ((f = from; f <= to; f += step)); do echo "$f dump $work/d-$f.json" >>"$work/probe.txt"; done
  rm -rf "$data"
  "$velk" "${common[@]}" --ads fail --data-dir "$data" --autoplay --script "$work/probe.txt" \
    --frames $((to + 1)) >/dev/null 2>&1 || true
  for ((f = from; f <= to; f += step)); do
    [ -f "$work/d-$f.json" ] || break
    if grep -A4 '"path": "UI Root/GameResultScene"' "$work/d-$f.json" | grep -q '"visible": true'; then
      echo "$f"
      break
    fi
  done
  rm -f "$work"/d-*.json
}

# Every screen and dialog a player can tap to: FRAME ACTION, each picture when its screen has settled.
tour() {
  local f=100 n=0
  shot() { n=$((n + 1)); printf '%d screenshot %s/%02d-%s.png\n' "$((f + 25))" "$1" "$n" "$2"; f=$((f + 30)); }
  tap() { printf '%d tap %s\n' "$f" "$*"; f=$((f + 6)); }
  wait_frames() { f=$((f + $1)); }
  local d=$1
  shot "$d" lobby
  tap LobyMenuShow; shot "$d" lobby-menu
  tap GoogleOptionShow; shot "$d" online-services
  tap GoogleSaveShow; shot "$d" cloud-save-question
  tap GoogleSave; shot "$d" cloud-saving
  wait_frames 120; tap GoogleSaveOK
  tap GoogleLoadShow; shot "$d" cloud-load-question
  tap GoogleLoadhide
  tap ShowLeaderBoard; shot "$d" leaderboard
  tap LeaderboardClose; tap GoogleOptionHide; tap LobyMenuHide
  tap ShowGoldShop; shot "$d" gold-shop
  tap ShowADS; wait_frames 30; shot "$d" rewarded-ad
  wait_frames 330; shot "$d" rewarded-ad-watched
  tap AdClose; shot "$d" gold-shop-paid
  tap CloseGoldShop
  tap GameLanguageOption; shot "$d" language
  tap GameLanguageOptionClose
  tap ShowLumerfold; shot "$d" more-games
  tap CloseLumerfold; tap LobyMenuHide  # the games page goes back to the menu
  tap Invite; shot "$d" share
  tap ShareClose
  tap ShowHelpPage
  for page in 1 2 3 4; do shot "$d" "help-$page"; tap HelpNextPage; done
  tap MoveBallListShopScene; shot "$d" ball-shop
  # A new player's first game opens with the help pages.
  tap GoRoby; tap GameStartFirst; wait_frames 20; shot "$d" first-game-help
  for page in 1 2 3 4; do tap HelpNextPage; done
  wait_frames 40; shot "$d" play
  tap GamePlayExitCheck; shot "$d" pause
  tap GamePlayOption; shot "$d" options
  tap GamePlayOptionClose; tap GamePlayExitCancel
  printf '%d quit\n' "$((f + 10))"
}

for size in "${sizes[@]}"; do
  for lang in "${languages[@]}"; do
    dir="$out/$size/$lang"
    mkdir -p "$dir"
    common=(--headless --seed "$seed" --size "$size" --lang "$lang" --ads ok --player Ana)
    data="$work/$size-$lang"
    mkdir -p "$data"
    tour "$dir" >"$work/tour.txt"
    "$velk" "${common[@]}" --data-dir "$data/tour" --service-db "$data/service.sqlite" \
      --script "$work/tour.txt" >"$work/log.txt" 2>&1 || { echo "$size $lang: the tour stopped:" >&2; grep -v '^\[info' "$work/log.txt" | tail -3 >&2; }
    if [ -n "$version_url" ]; then
      "$velk" "${common[@]}" --data-dir "$data/version" --set "version.url=$version_url" --frames 100 \
        --screenshot "$dir/00-new-version.png" >/dev/null 2>&1 || echo "$size $lang: no new-version picture" >&2
    fi
    # The result screen: the bot plays a game to its end, and probing runs find the frame it ends at
    # (the bot starts the next game 90 frames later).
    over=$(game_over_frame 600 30000 300 "$data/probe")
    [ -n "$over" ] && over=$(game_over_frame $((over - 300)) "$over" 10 "$data/probe")
    if [ -n "$over" ]; then
      for fill in fail ok; do
        name=result; [ "$fill" = ok ] && name=result-ad
        echo "$((over + 30)) screenshot $dir/99-$name.png" >"$work/result.txt"
        "$velk" "${common[@]}" --ads "$fill" --data-dir "$data/result-$fill" --autoplay \
          --script "$work/result.txt" --frames "$((over + 40))" >/dev/null 2>&1 || true
      done
    else
      echo "$size $lang: the bot's game did not end in time; no result picture" >&2
    fi
    echo "$size $lang: $(ls "$dir" | wc -l) pictures"
  done
done
echo "pictures in $out"
