#!/usr/bin/env bash
# Replay verification by hand: games of about 20, 100, 500 and 1,000 turns made by the autoplay bot
# (the long ones by its look-ahead, which plays real games hundreds of turns long), then the verifier
# pool's throughput on each (games verified a second, per CPU second and per worker), then a burst
# of scores with replays through the server's queue.
#   bench/server/verify.sh            (after make build)
#   REPLAYS=dir bench/server/verify.sh   keeps the games it makes in dir and uses them next time
#   BASELINE=other-build bench/server/verify.sh   also verifies the same games with that build's
#                                      velk (the same version), one worker, for a before and after
set -euo pipefail
BUILD=${BUILD:-build}
SECONDS_EACH=${SECONDS_EACH:-20}
WORKERS=${WORKERS:-4}
BURST=${BURST:-200}
QUEUE=${QUEUE:-64}
LOOKAHEAD=${LOOKAHEAD:-16}  # candidate aims a turn of the bot that makes the long games
JOBS=${JOBS:-8}             # its look-ahead copies at once
BASELINE=${BASELINE:-}
VELK=$(realpath "$BUILD/velk")

work=$(mktemp -d /tmp/velk-verify-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
replays=${REPLAYS:-$work/replays}
mkdir -p "$replays"
version=$("$VELK" --version | cut -d' ' -f2)

# NAME BOT-OPTIONS...: the bot's first game with those options, kept as NAME.velkreplay. A replay
# holds its game alone, so the first game of a run serves. The name carries the version and the
# options, so a cached game of another version or other options is never taken for this one.
make_game() {
  local name=$1
  shift
  local file="$replays/$name-$version-$(echo "$*" | tr -d ' -').velkreplay"
  if [ ! -s "$file" ]; then
    local data="$work/make-$name" start=$SECONDS
    local jobs=()
    # How many copies look ahead at once changes the time it takes, never the game.
    [[ " $* " == *" --autoplay-lookahead "* ]] && jobs=(--autoplay-jobs "$JOBS")
    "$VELK" --headless --autoplay-games 1 --data-dir "$data" "$@" "${jobs[@]}" > /dev/null 2>&1
    cp "$data/replays/000001.velkreplay" "$file.part"
    mv "$file.part" "$file"
    echo "made $name in $((SECONDS - start)) s ($*)" >&2
  fi
  local answer
  answer=$("$VELK" --headless --verify-replay "$file" --data-dir "$work/check" 2>/dev/null)
  case $answer in
    '{"verified":true'*) ;;
    *) echo "$file does not verify: $answer" >&2; exit 1 ;;
  esac
  echo "$name: $(echo "$answer" | sed 's/.*"turns":\([0-9]*\).*/\1/') turns, $(stat -c %s "$file") bytes" >&2
  echo "$file"
}
echo "making replays (kept in $replays)..."
short=$(make_game short --seed 13 --autoplay)
middle=$(make_game turns100 --seed 1 --autoplay-lookahead "$LOOKAHEAD" --autoplay-until 95)
long=$(make_game turns500 --seed 1 --autoplay-lookahead "$LOOKAHEAD" --autoplay-until 495)
# Seed 1's look-ahead game ends by itself before turn 995: the whole game.
longest=$(make_game turns1000 --seed 1 --autoplay-lookahead "$LOOKAHEAD" --autoplay-until 995)
games=("$short" "$middle" "$long" "$longest")

# LABEL VELK WORKERS: the pool's throughput on each game; its per-CPU-second figures are kept for
# the summary at the end.
per_cpu=()
throughput() {
  "$BUILD/bench/velk_verify_load" throughput "$2" "$3" "$SECONDS_EACH" "${games[@]}" | tee "$work/out"
  per_cpu+=("$1: $(sed -n 's|.*, \([0-9.]*\)/s per CPU second.*|\1|p' "$work/out" | paste -sd' ')")
}
if [ -n "$BASELINE" ]; then
  base_velk=$(realpath "$BASELINE/velk")
  base_version=$("$base_velk" --version | cut -d' ' -f2)
  # A replay plays only on the version that made it.
  [ "$base_version" = "$version" ] || { echo "BASELINE is velk $base_version, not $version" >&2; exit 1; }
  echo "== baseline $base_velk, one worker"
  throughput "baseline, 1 worker" "$base_velk" 1
fi
echo "== one worker"
throughput "1 worker" "$VELK" 1
echo "== $WORKERS workers"
throughput "$WORKERS workers" "$VELK" "$WORKERS"
echo "== games verified per CPU second (games of about 20, 100, 500 and 1,000 turns)"
printf '%s\n' "${per_cpu[@]}"

score=$("$VELK" --headless --verify-replay "$short" --data-dir "$work/score" 2>/dev/null | sed 's/.*"score":\([0-9]*\).*/\1/')
echo "== a burst of $BURST scores with the short replay, $WORKERS verifiers, a queue of $QUEUE"
"$BUILD/bench/velk_verify_load" burst "$VELK" "$WORKERS" "$QUEUE" "$BURST" "$short" "$score"
