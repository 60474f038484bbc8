#!/usr/bin/env bash
# ctest-under-wine.sh BUILD_DIR [CTEST_OPTION...]: runs the tests of a Windows build under Wine
# once. Wine's client now and then loses its server connection under load: the test process
# then ends at once with "wine client error: ... Connection reset by peer", or with no output
# at all, before the test program's main ran: a fault of Wine and not of the test. When every
# failed test ended so, the failed tests run once more (and must pass then); any other failure
# fails the run at once, so intermittent faults of our own are not hidden by a retry.
set -euo pipefail
build_dir=$1
shift
log="$build_dir/ctest-output.log"

# The names of the failed tests in a ctest output log, one a line, each after "lost " when its
# output shows Wine's client losing its server or is empty (every test program of ours prints
# before it can fail), and after "other " when not.
failed_tests() {
  awk '
    function finish() { if (name != "") print (lost || !printed ? "lost " : "other ") name; name = "" }
    /^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / || /tests passed, / { finish() }
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: .*\*\*\*/ && !/\*\*\*Skipped/ {
      name = $0
      sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", name)
      sub(/ +\.* *\*\*\*.*$/, "", name)
      lost = 0
      printed = 0
      next
    }
    name != "" && /wine client error:.*Connection reset by peer/ { lost = 1 }
    name != "" && /[^[:space:]]/ { printed = 1 }
    END { finish() }
  ' "$1"
}

status=0
ctest --test-dir "$build_dir" --output-on-failure --output-log "$log" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  failed=$(failed_tests "$log")
  if [ -n "$failed" ] && ! grep -q '^other ' <<<"$failed"; then
    echo "Running again the tests whose Wine client lost its server (Connection reset by peer, or no output at all):"
    sed 's/^lost /  /' <<<"$failed"
    status=0
    ctest --test-dir "$build_dir" --output-on-failure --rerun-failed "$@" || status=$?
  fi
fi
exit "$status"
