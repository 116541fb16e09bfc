#!/bin/bash
# Runs the file readers' fuzz targets (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) briefly, each on its seed corpus
# (corpus/<name>, with <name>.dict when there is one). Exit status 0 when
# every run ended cleanly.
#   run_fuzz.sh [--built] [build folder] [runs] [seconds per target] [target ...]
# The build folder (default build-fuzz) is configured with clang++ for the
# targets unless it already is such a build (as the test command's
# build-asan); fuzz_readers is then built in it. With --built the folder's
# fuzz_readers is used as it is: the test command builds it before its run.
# The targets are by default the build's list (bin/fuzz_targets.txt, written
# from tests/fuzz/CMakeLists.txt).
# FUZZ_JOBS (default 2) is both the build's job count and the number of
# targets fuzzed at once. Crash, leak and timeout inputs are copied into the
# build folder. TERNVALE_FUZZ_STRICT=1 adds the read-back comparisons.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILT=0
if [ "${1:-}" = "--built" ]; then
  BUILT=1
  shift
fi
BUILD="${1:-$ROOT/build-fuzz}"
RUNS="${2:-2000}"
SECONDS_EACH="${3:-10}"
shift $(( $# < 3 ? $# : 3 ))
JOBS="${FUZZ_JOBS:-2}"

if [ "$BUILT" = 0 ]; then
  if ! grep -qs '^TERNVALE_FUZZ:BOOL=ON$' "$BUILD/CMakeCache.txt"; then
    if ! command -v clang++ >/dev/null; then
      echo "run_fuzz.sh: clang++ is not installed (packages clang and libclang-rt-14-dev)" >&2
      exit 1
    fi
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERNVALE_SANITIZE=ON -DTERNVALE_FUZZ=ON -DTERNVALE_BENCH=OFF >/dev/null
  fi
  nice cmake --build "$BUILD" -j "$JOBS" --target fuzz_readers
fi
if [ "$BUILT" = 0 ] && grep -qs '^TERNVALE_FUZZ_COVERAGE:BOOL=OFF$' "$BUILD/CMakeCache.txt"; then
  echo "run_fuzz.sh: $BUILD has coverage hooks only in the fuzz targets (as the test command's build-asan): the fuzzer is not guided through the libraries; the default build-fuzz is" >&2
fi
if [ ! -x "$BUILD/bin/fuzz_readers" ] || [ ! -f "$BUILD/bin/fuzz_targets.txt" ]; then
  echo "run_fuzz.sh: $BUILD holds no built fuzz_readers (a build with TERNVALE_FUZZ=ON)" >&2
  exit 1
fi

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  mapfile -t TARGETS < <(grep -v '^$' "$BUILD/bin/fuzz_targets.txt")
fi
for name in "${TARGETS[@]}"; do
  if [ ! -e "$BUILD/bin/fuzz_${name}_reader" ]; then
    echo "run_fuzz.sh: no fuzz target named '$name' in $BUILD (targets: $(tr '\n' ' ' <"$BUILD/bin/fuzz_targets.txt"))" >&2
    exit 1
  fi
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export TMPDIR="$WORK" HOME="$WORK" XDG_CONFIG_HOME="$WORK" XDG_DOCUMENTS_DIR="$WORK"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# One target: its own artifact folder and log; status in $WORK/<name>.status.
fuzz_one() {
  local name="$1" out="$WORK/$1"
  mkdir -p "$out/corpus" "$out/tmp"
  local dict=()
  [ -f "$HERE/$name.dict" ] && dict=(-dict="$HERE/$name.dict")
  local seeds=()
  [ -d "$HERE/corpus/$name" ] && seeds=("$HERE/corpus/$name")
  if TMPDIR="$out/tmp" "$BUILD/bin/fuzz_${name}_reader" -runs="$RUNS" -max_total_time="$SECONDS_EACH" \
      -max_len=65536 -timeout=25 "${dict[@]}" -artifact_prefix="$out/" "$out/corpus" "${seeds[@]}" \
      >"$out/log" 2>&1; then
    echo 0 >"$WORK/$name.status"
  else
    echo 1 >"$WORK/$name.status"
  fi
}

running=0
for name in "${TARGETS[@]}"; do
  echo "== fuzz_${name}_reader: $RUNS runs or $SECONDS_EACH s"
  fuzz_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
for name in "${TARGETS[@]}"; do
  if [ "$(cat "$WORK/$name.status" 2>/dev/null)" != 0 ]; then
    echo "fuzz_${name}_reader failed:" >&2
    # The finding and the first frames of its report; the whole log when there is none.
    if grep -qE 'FINDING|ERROR: |runtime error' "$WORK/$name/log"; then
      grep -E -A 16 'FINDING|ERROR: |runtime error' "$WORK/$name/log" | grep -vE 'in (fuzzer::|__sanitizer|__libc|_start|main )|pthread_kill|raise\.c|abort\.c|libc\.so' \
        | head -n 30 >&2
    else
      tail -n 40 "$WORK/$name/log" >&2
    fi
    for f in "$WORK/$name"/crash-* "$WORK/$name"/leak-* "$WORK/$name"/timeout-* "$WORK/$name"/oom-*; do
      [ -f "$f" ] && cp "$f" "$BUILD/${name}-$(basename "$f")" && echo "kept $BUILD/${name}-$(basename "$f")" >&2
    done
    status=1
  else
    grep -h '^Done' "$WORK/$name/log" | sed "s/^/   $name: /" || true
  fi
done
exit $status
