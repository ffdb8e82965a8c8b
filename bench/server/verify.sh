#!/usr/bin/env bash
# Replay verification by hand: replays made by the autoplay bot, then the verifier pool's
# throughput on each (games verified a second, per CPU second and per worker), then a burst of
# scores with replays through the server's queue.
#   bench/server/verify.sh            (after make build)
set -euo pipefail
BUILD=${BUILD:-build}
SECONDS_EACH=${SECONDS_EACH:-20}
WORKERS=${WORKERS:-4}
BURST=${BURST:-200}
QUEUE=${QUEUE:-64}
VELK=$(realpath "$BUILD/velk")

work=$(mktemp -d /tmp/velk-verify-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# SEED FRAMES head|tail: the first or last replay kept by the bot's session of FRAMES frames. Each
# replay holds its own game alone, so a late game of a long session costs what a first game does.
make_replay() {
  "$VELK" --headless --autoplay --seed "$1" --frames "$2" --data-dir "$work/$1-$2" > /dev/null 2>&1
  ls "$work/$1-$2/replays/"*.velkreplay | "$3" -1
}
echo "making replays..."
short=$(make_replay 13 8000 head)   # a session's first game
middle=$(make_replay 7 14000 tail)  # a few games in
long=$(make_replay 7 70000 tail)    # late in a long session

echo "== one worker"
"$BUILD/bench/velk_verify_load" throughput "$VELK" 1 "$SECONDS_EACH" "$short" "$middle" "$long"
echo "== $WORKERS workers"
"$BUILD/bench/velk_verify_load" throughput "$VELK" "$WORKERS" "$SECONDS_EACH" "$short" "$middle" "$long"

score=$("$VELK" --headless --verify-replay "$short" --data-dir "$work/score" 2>/dev/null | sed 's/.*"score":\([0-9]*\).*/\1/')
echo "== a burst of $BURST scores with the short replay, $WORKERS verifiers, a queue of $QUEUE"
"$BUILD/bench/velk_verify_load" burst "$VELK" "$WORKERS" "$QUEUE" "$BURST" "$short" "$score"
