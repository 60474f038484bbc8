#!/usr/bin/env bash
# A long fuzz campaign: runs every target for RUNS executions (default one million), JOBS targets
# at a time (default 2), each from its committed corpus, then merges what was found back into
# fuzz/corpus/<target> (-merge=1 keeps only inputs that add coverage) and ends with a table of each
# target's executions, rate and final coverage. Findings go to build/fuzz-findings/. The targets
# must be built (fuzz/run.sh builds them). Commit the merged corpora afterwards. Stopped with
# `kill PID` (TERM) or Ctrl-C, it stops the running fuzzers and still merges what they found.
# Usage: fuzz/campaign.sh [RUNS] [JOBS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000000}
jobs=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(sed -n '/^set(fuzz_targets/,/)/p' fuzz/CMakeLists.txt |
    sed -n 's/^  \([a-z0-9_]\+\).*/\1/p')
fi
mkdir -p build/fuzz-findings build/fuzz-campaign

run_one() {
  local target=$1 runs=$2
  local found=build/fuzz-campaign/$target log=build/fuzz-campaign/$target.log
  mkdir -p "$found" "fuzz/corpus/$target"
  # New inputs go to the first folder; the committed corpus is only read.
  build/fuzz/fuzz/${target}_fuzz -runs="$runs" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="build/fuzz-findings/$target-" "$found" "fuzz/corpus/$target" >"$log" 2>&1 ||
    echo "== $target ended early (a finding, or stopped); see $log"
  local merged=build/fuzz-campaign/$target.merged
  rm -rf "$merged" && mkdir -p "$merged"
  build/fuzz/fuzz/${target}_fuzz -merge=1 -max_len=4096 "$merged" "fuzz/corpus/$target" "$found" \
    >"$log.merge" 2>&1
  rm -rf "fuzz/corpus/$target" && mv "$merged" "fuzz/corpus/$target"
  # Loading the merged corpus alone gives its coverage.
  build/fuzz/fuzz/${target}_fuzz -runs=0 -max_len=4096 "fuzz/corpus/$target" >"$log.final" 2>&1
}
export -f run_one
# libFuzzer ends a run on SIGINT with its final statistics, so run_one goes on to the merge; the
# targets not started yet are left out.
stop() {
  echo "== stopping: the running targets are merged with what they found so far"
  pkill -INT -f -- '-artifact_prefix=build/fuzz-findings/' || true
}
trap stop INT TERM
printf '%s\n' "${targets[@]}" | setsid xargs -P "$jobs" -I{} bash -c "run_one {} $runs" &
workers=$!
# A signal ends the first wait early; the second waits for the merges.
wait "$workers" || wait "$workers" || true

printf '%-20s %12s %10s %8s %8s %8s\n' target executions exec/s cov ft inputs
for target in "${targets[@]}"; do
  log=build/fuzz-campaign/$target.log
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  final=$(grep -E 'INITED|DONE' "$log.final" | tail -1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$final")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$final")
  printf '%-20s %12s %10s %8s %8s %8s\n' "$target" "$units" "$rate" "$cov" "$ft" \
    "$(find "fuzz/corpus/$target" -type f | wc -l)"
done
