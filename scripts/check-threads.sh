#!/usr/bin/env bash
# The thread check: every unit-test executable built with ThreadSanitizer
# (build-tsan, clang++) and run whole, the interface tests each shard on an X
# server of its own. Any report fails the check, and so does a failing test;
# the suppressions (tests/support/tsan_suppressions.txt) name only outside
# libraries. Not part of the test command (scripts/test.sh): it takes long and
# needs its own build.
#
#   scripts/check-threads.sh [executable ...]    (default: all of them)
#
# Each executable runs in the shards the test command splits it into
# (tests/CMakeLists.txt), one process each, so that no checked process grows
# with the whole executable's tests. TERNVALE_TSAN_JOBS sets how many run at
# once (default 2: a checked process needs several times the memory of a plain
# one; the interface shards always run one at a time, as in the test command);
# TERNVALE_TSAN_MEMORY_MB the resident size at which a checked process drops
# its shadow state (default 3000); TERNVALE_BUILD_JOBS the build's jobs
# (default 4). The reports of each run stay in build-tsan/thread-reports/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS

if ! command -v clang++ >/dev/null; then
  echo "check-threads.sh: clang++ is not installed (packages clang and libclang-rt-14-dev; scripts/setup.sh installs them)" >&2
  exit 1
fi

unit_tests="test_Modules test_core test_model test_render test_undo test_tools test_paint test_io test_varnock"
all_tests="$unit_tests test_gui"
selected=${*:-$all_tests}
jobs=${TERNVALE_TSAN_JOBS:-2}
build_jobs=${TERNVALE_BUILD_JOBS:-4}
memory_mb=${TERNVALE_TSAN_MEMORY_MB:-3000}

. scripts/ccache_env.sh
# Line tables only (-g1) keep the build small; the reports still name file and
# line. The optimised build keeps the run of the whole test set bearable.
cmake -S . -B build-tsan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERNVALE_TSAN=ON -DTERNVALE_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-tsan --target $selected -- -j "$build_jobs"

# The reports of the executables checked now replace those of an earlier run.
reports="$root/build-tsan/thread-reports"
mkdir -p "$reports"
for name in $selected; do rm -f "$reports/$name".*; done
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/ternvale-threads.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT

# Runs one shard of an executable in a fresh sandbox; its reports go to
# $reports/<name>.<shard>.<pid>, its output to $reports/<name>.<shard>.out.
# A display shard gets its own Xvfb (tests/support/own_display.sh).
run_shard() {
  local name=$1 shard=$2 shards=$3 display=$4
  local box="$sandbox/$name.$shard"
  mkdir -p "$box/home" "$box/config" "$box/documents" "$box/tmp"
  local status=0 shard_started=$SECONDS
  (
    cd "$root/build-tsan/bin"
    export HOME="$box/home" XDG_CONFIG_HOME="$box/config" XDG_DOCUMENTS_DIR="$box/documents" TMPDIR="$box/tmp"
    export GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard
    # A deliberate stack overflow cannot be caught under the sanitizer, whose
    # own signal handling then waits for ever: that one test is left out.
    if [ "$name" = test_Modules ]; then
      export GTEST_FILTER="-ErrorsTest.StackOverflowInAGuardIsReportedFromTheAlternateStack"
    fi
    # The shortest access history (the runtime's smallest, named so that a
    # newer default does not grow it), and the shadow state dropped when the
    # process grows past the limit: an interface process otherwise takes
    # gigabytes.
    export TSAN_OPTIONS="suppressions=$root/tests/support/tsan_suppressions.txt:second_deadlock_stack=1:halt_on_error=0:exitcode=66:history_size=0:memory_limit_mb=$memory_mb:log_path=$reports/$name.$shard"
    if [ "$display" = own ]; then
      exec "$root/tests/support/own_display.sh" timeout --signal=ABRT 5400 "./$name"
    fi
    exec timeout --signal=ABRT 5400 "./$name"
  ) >"$reports/$name.$shard.out" 2>&1 || status=$?
  echo "$status" >"$reports/$name.$shard.status"
  echo "$((SECONDS - shard_started))" >"$reports/$name.$shard.seconds"
}

# Each executable is split as the test command splits it: the tests of one
# shard rely on running in that company and order.
shards_of() {
  local count
  count=$(sed -n "s/^ternvale_test_executable(${1#test_} \([0-9]*\).*/\1/p" tests/CMakeLists.txt)
  echo "${count:-1}"
}
wait_for_slot() {
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
}
for name in $selected; do
  [ "$name" = test_gui ] && continue
  shards=$(shards_of "$name")
  for ((shard = 0; shard < shards; ++shard)); do
    wait_for_slot
    run_shard "$name" "$shard" "$shards" none &
  done
done
wait
# The interface shards draw through the software rasteriser on every core and
# wait for windows to settle: one at a time, each on its own display.
case " $selected " in
  *" test_gui "*)
    shards=$(shards_of test_gui)
    for ((shard = 0; shard < shards; ++shard)); do
      run_shard test_gui "$shard" "$shards" own
    done
    ;;
esac

# The first frames of both sides of every report, for the summary.
summarise() {
  awk '
    /WARNING: ThreadSanitizer/ { sub(/.*WARNING: ThreadSanitizer: /, ""); print "  - " $0; frames = 0; next }
    /^ *#0 / && frames < 2 { sub(/^ *#0 /, ""); print "      " $0; ++frames }
  ' "$@"
}

failed=0
elapsed=$((SECONDS - started))
echo
echo "Thread check (reports in $reports), $((elapsed / 3600))h $((elapsed / 60 % 60))m $((elapsed % 60))s in all:"
for name in $selected; do
  found=$(cat "$reports/$name".*.[0-9]* 2>/dev/null | grep -c "WARNING: ThreadSanitizer" || true)
  # The checker's own failures (a failed check, a process it ended) count
  # too, also in a test's child process: they are no report, but the run
  # behind them is not whole.
  checker_errors=$(cat "$reports/$name".*.[0-9]* 2>/dev/null | grep -c "ThreadSanitizer: CHECK failed\|ERROR: ThreadSanitizer\|ThreadSanitizer: .*Dying" || true)
  bad_status=""
  for status_file in "$reports/$name".*.status; do
    shard=$(basename "$status_file" .status)
    status=$(cat "$status_file")
    # 66 is the checker's exit code: right only when it found reports, and
    # even then the tests' own failures count.
    if [ "$status" != 0 ] && { [ "$status" != 66 ] || [ "$found" -eq 0 ] || grep -q "^\[  FAILED  \]" "$reports/$shard.out"; }; then
      bad_status="$bad_status $shard=$status"
    fi
  done
  seconds=$(cat "$reports/$name".*.seconds 2>/dev/null | awk '{ s += $1 } END { print s + 0 }')
  if [ "$found" -eq 0 ] && [ "$checker_errors" -eq 0 ] && [ -z "$bad_status" ]; then
    echo "$name: clean ($((seconds / 60))m $((seconds % 60))s of runs)"
    continue
  fi
  failed=1
  [ "$found" -gt 0 ] && echo "$name: $found report(s)"
  if [ "$checker_errors" -gt 0 ]; then
    echo "$name: $checker_errors error(s) of the checker itself:"
    grep -H "ThreadSanitizer: CHECK failed\|ERROR: ThreadSanitizer\|ThreadSanitizer: .*Dying" "$reports/$name".*.[0-9]* | sed "s|^$reports/|  - |"
  fi
  [ -n "$bad_status" ] && echo "$name: test run failed:$bad_status (see the .out files)"
  if [ "$found" -gt 0 ]; then
    # shellcheck disable=SC2046
    summarise $(ls "$reports/$name".*.[0-9]* 2>/dev/null)
  fi
done
exit $failed
