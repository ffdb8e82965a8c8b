#!/usr/bin/env bash
# Runs libFuzzer targets for a number of runs each, from their seed corpora, a few at a time.
# usage: tools/run-fuzz.sh BUILD_DIR RUNS TARGET...   (FUZZ_JOBS: how many at once, default 4;
# FUZZ_MAX_LEN: the longest input, default 262144, enough for a reply of the game service;
# FUZZ_SPLIT: processes per target, sharing its runs, default 1)
# New inputs go to BUILD_DIR/fuzz-corpus/NAME, never into the seed corpus; a crash leaves its
# input in BUILD_DIR/fuzz-crashes/NAME and makes the whole run fail.
set -uo pipefail
build=$1 runs=$2
shift 2
jobs=${FUZZ_JOBS:-4}
max_len=${FUZZ_MAX_LEN:-262144}
root=$(cd "$(dirname "$0")/.." && pwd)
logs="$build/fuzz-logs"
mkdir -p "$logs"

run_one() {
  local name=$1
  local work="$build/fuzz-corpus/$name" crashes="$build/fuzz-crashes/$name"
  mkdir -p "$work" "$crashes"
  # FUZZ_SPLIT processes share the target's runs and its corpus folder (each picks up what the
  # others found), for a target whose inputs cost milliseconds each.
  local split=${FUZZ_SPLIT:-1} each k pids=() rc=0
  each=$(( (runs + split - 1) / split ))
  for ((k = 0; k < split; k++)); do
    # One process, one input at a time: -runs counts executions exactly. The targets' own output is
    # closed (-close_fd_mask): a reader that logs each refusal would spend the run writing its log.
    nice -n 10 "$build/fuzz/fuzz_$name" -runs="$each" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$root/fuzz/corpus/$name" \
      >"$logs/$name.$k.log" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || rc=$?; done
  local done_runs=0 n
  for ((k = 0; k < split; k++)); do
    n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.$k.log" | grep -o '[0-9]*$' | tail -1)
    done_runs=$((done_runs + ${n:-0}))
  done
  if [ $rc -eq 0 ]; then
    echo "fuzz_$name: $done_runs runs in $split process(es), no crash"
  else
    echo "fuzz_$name: FAILED after $done_runs runs (exit $rc); input in $crashes, logs in $logs/$name.*.log"
  fi
  return $rc
}

for name in "$@"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_one "$name" >"$logs/$name.result" &
done
wait
status=0
for name in "$@"; do
  cat "$logs/$name.result"
  grep -q 'no crash$' "$logs/$name.result" || status=1
done
exit $status
