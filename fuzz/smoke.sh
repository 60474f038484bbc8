#!/usr/bin/env bash
# Runs one fuzz target over a scratch copy of its corpus for a fixed number of inputs.
# Usage: smoke.sh TARGET CORPUS RUNS
set -euo pipefail
target=$1 corpus=$2 runs=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$corpus"/. "$scratch"/
# Not exec: the trap must still remove the scratch copy.
"$target" -runs="$runs" -seed=1 -max_len=4096 -print_final_stats=1 "$scratch"
