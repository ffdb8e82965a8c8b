#!/usr/bin/env bash
# Kills a headless autoplay game with SIGKILL at random moments, N times, in one data folder, and
# after each kill starts the game again to check what it left: the record decodes and never goes
# backwards (gold, best score, balls), the suspended game is absent or whole and accepted, and no
# temporary file of a killed write outlives the next start.
#
# usage: tools/kill-test.sh [KILLS] [VELK_BINARY]      (defaults: 1000, build/velk)
#   KILL_MAX_MS: the longest a game runs before its kill (default 800); KILL_SEED: the random seed.
set -uo pipefail
kills=${1:-1000}
root=$(cd "$(dirname "$0")/.." && pwd)
velk=${2:-$root/build/velk}
max_ms=${KILL_MAX_MS:-800}
RANDOM=${KILL_SEED:-12345}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
[ -x "$velk" ] || { echo "kill-test: no binary at $velk (make build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velk-kill-XXXXXX")
data="$work/data"
mkdir -p "$data"
echo "kill-test: $kills kills of $velk in $data (seed ${KILL_SEED:-12345})"

field() { grep -m1 "\"$1\":" "$2" | grep -o -- '-\?[0-9]\+' | head -1; }

best_gold=0 best_score=0 best_balls=0
failures=0 mid_write=0 pause_present=0 pause_refused=0 leftovers_seen=0 killed_running=0
started=$(date +%s)
for ((k = 1; k <= kills; k++)); do
  # Each run plays a different game; the seed changes the bot's choices and the board.
  "$velk" --headless --autoplay --seed "$k" --data-dir "$data" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '0.%03d' $((RANDOM % max_ms)))"
  if kill -0 "$pid" 2>/dev/null; then killed_running=$((killed_running + 1)); fi
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null

  if compgen -G "$data/*.tmp*" >/dev/null; then leftovers_seen=$((leftovers_seen + 1)); fi
  if [ -e "$data/gamedata001.bin" ]; then
    pause_present=$((pause_present + 1))
    size=$(stat -c %s "$data/gamedata001.bin")
    if [ "$size" != 320 ]; then
      echo "kill $k: the suspended game is $size bytes, not 320" >&2
      failures=$((failures + 1))
    fi
  fi

  # The next start: one frame, its dump and its log.
  "$velk" --headless --frames 1 --data-dir "$data" --dump "$work/check.json" >"$work/check.out" 2>"$work/check.err"
  rc=$?
  problem=""
  [ $rc -eq 0 ] || problem="the next start exited $rc"
  grep -q "player record .* cannot be read\|cannot be opened" "$work/check.err" && problem="the record did not decode"
  if grep -q "gamedata001.bin.*\(cannot be resumed\|offset\|bytes, not\)" "$work/check.err"; then
    pause_refused=$((pause_refused + 1))
    problem="the suspended game was refused: $(grep -m1 'gamedata001' "$work/check.err")"
  fi
  if compgen -G "$data/*.tmp*" >/dev/null; then problem="temporary files outlived the start: $(ls "$data" | grep tmp | tr '\n' ' ')"; fi
  gold=$(field m_Gold "$work/check.json")
  score=$(field m_MaxScore "$work/check.json")
  balls=$(field m_BallData "$work/check.json")
  if [ -z "$gold" ] || [ -z "$score" ] || [ -z "$balls" ]; then
    problem="no record in the dump"
  else
    [ "$gold" -ge "$best_gold" ] || problem="gold went back from $best_gold to $gold"
    [ "$score" -ge "$best_score" ] || problem="best score went back from $best_score to $score"
    [ "$balls" -ge "$best_balls" ] || problem="balls went back from $best_balls to $balls"
    best_gold=$gold best_score=$score best_balls=$balls
  fi
  if [ -n "$problem" ]; then
    echo "kill $k: $problem" >&2
    failures=$((failures + 1))
    cp -r "$data" "$work/failed-$k"
  fi
  if ((k % 100 == 0)); then
    echo "  $k kills: gold $best_gold, best score $best_score, balls $best_balls, failures $failures"
  fi
done
elapsed=$(($(date +%s) - started))
echo "kill-test: $kills kills in ${elapsed}s; killed while running: $killed_running; temporary files left by a kill" \
     "(cleared at the next start): $leftovers_seen; suspended game present after a kill: $pause_present," \
     "refused: $pause_refused; final record: gold $best_gold, best score $best_score, balls $best_balls;" \
     "failures: $failures"
if [ $failures -eq 0 ]; then rm -rf "$work"; else echo "kill-test: failed folders kept in $work" >&2; fi
[ $failures -eq 0 ]
