#!/usr/bin/env bash
# The thread check: every unit-test executable built with ThreadSanitizer
# (build-tsan, clang++) and run whole, the interface tests under Xvfb. Any
# report fails the check, and so does a failing test; the suppressions
# (tests/support/tsan_suppressions.txt) name only outside libraries. Not part
# of the test command (scripts/test.sh): it takes long and needs its own build.
#
#   scripts/check-threads.sh [executable ...]    (default: all of them)
#
# TERNVALE_TSAN_JOBS sets how many test processes run at once (default 2: a
# checked process needs several times the memory of a plain one);
# TERNVALE_BUILD_JOBS the build's jobs (default 8). The reports of each run
# stay in build-tsan/thread-reports/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if ! command -v clang++ >/dev/null; then
  echo "check-threads.sh: clang++ is not installed (packages clang and libclang-rt-14-dev; scripts/setup.sh installs them)" >&2
  exit 1
fi

unit_tests="test_Modules test_core test_model test_render test_undo test_tools test_paint test_io test_varnock"
all_tests="$unit_tests test_gui"
selected=${*:-$all_tests}
jobs=${TERNVALE_TSAN_JOBS:-2}
build_jobs=${TERNVALE_BUILD_JOBS:-8}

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
run_shard() {
  local name=$1 shard=$2 shards=$3 display=$4
  local box="$sandbox/$name.$shard"
  mkdir -p "$box/home" "$box/config" "$box/documents" "$box/tmp"
  local status=0
  (
    cd "$root/build-tsan/bin"
    export HOME="$box/home" XDG_CONFIG_HOME="$box/config" XDG_DOCUMENTS_DIR="$box/documents" TMPDIR="$box/tmp"
    export GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard
    # A deliberate stack overflow cannot be caught under the sanitizer, whose
    # own signal handling then waits for ever: that one test is left out.
    if [ "$name" = test_Modules ]; then
      export GTEST_FILTER="-ErrorsTest.StackOverflowInAGuardIsReportedFromTheAlternateStack"
    fi
    export TSAN_OPTIONS="suppressions=$root/tests/support/tsan_suppressions.txt:second_deadlock_stack=1:halt_on_error=0:exitcode=66:log_path=$reports/$name.$shard"
    if [ "$display" = xvfb ]; then
      exec timeout --signal=ABRT 5400 xvfb-run -a -s "-screen 0 1920x1080x24" "./$name"
    fi
    exec timeout --signal=ABRT 5400 "./$name"
  ) >"$reports/$name.$shard.out" 2>&1 || status=$?
  echo "$status" >"$reports/$name.$shard.status"
}

# Each executable is split as the test command splits it (tests/CMakeLists.txt):
# the tests of one shard rely on running in that company and order.
shards_of() {
  case $1 in
    test_model) echo 4 ;;
    test_Modules | test_core | test_render | test_undo | test_tools) echo 2 ;;
    *) echo 1 ;;
  esac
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
# The interface tests share the display's pointer and focus: one process.
case " $selected " in
  *" test_gui "*)
    if [ -z "${DISPLAY:-}" ]; then
      run_shard test_gui 0 1 xvfb
    else
      run_shard test_gui 0 1 none
    fi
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
echo
echo "Thread check (reports in $reports):"
for name in $selected; do
  found=$(cat "$reports/$name".*.[0-9]* 2>/dev/null | grep -c "WARNING: ThreadSanitizer" || true)
  bad_status=""
  for status_file in "$reports/$name".*.status; do
    status=$(cat "$status_file")
    case $status in
      0 | 66) ;;
      *) bad_status="$bad_status $(basename "$status_file" .status)=$status" ;;
    esac
  done
  if [ "$found" -eq 0 ] && [ -z "$bad_status" ]; then
    echo "$name: clean"
    continue
  fi
  failed=1
  [ "$found" -gt 0 ] && echo "$name: $found report(s)"
  [ -n "$bad_status" ] && echo "$name: test run failed:$bad_status (see the .out files)"
  if [ "$found" -gt 0 ]; then
    # shellcheck disable=SC2046
    summarise $(ls "$reports/$name".*.[0-9]* 2>/dev/null)
  fi
done
exit $failed
