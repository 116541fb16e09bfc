#!/bin/bash
# Builds the reader fuzz targets with clang++ (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in a build folder of their own and runs each
# briefly on its seed corpus. Exit status 0 when every run ended cleanly.
#   run_fuzz.sh [build folder] [runs] [seconds]
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${1:-$ROOT/build-fuzz}"
RUNS="${2:-2000}"
SECONDS_EACH="${3:-20}"
JOBS="${FUZZ_JOBS:-4}"

if ! command -v clang++ >/dev/null; then
  echo "run_fuzz.sh: clang++ is not installed (packages clang and libclang-rt-14-dev)" >&2
  exit 1
fi

SANITIZE="-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERNVALE_FUZZ=ON -DTERNVALE_BENCH=OFF \
  -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" >/dev/null
nice ninja -C "$BUILD" -j "$JOBS" fuzz_obj_reader fuzz_mtl_reader fuzz_native_mesh_reader

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export TMPDIR="$WORK" HOME="$WORK" XDG_CONFIG_HOME="$WORK" XDG_DOCUMENTS_DIR="$WORK"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for reader in obj mtl native_mesh; do
  mkdir -p "$WORK/corpus-$reader"
  echo "== fuzz_${reader}_reader: $RUNS runs or $SECONDS_EACH s"
  if ! "$BUILD/bin/fuzz_${reader}_reader" -runs="$RUNS" -max_total_time="$SECONDS_EACH" -max_len=65536 \
      -dict="$HERE/$reader.dict" -artifact_prefix="$WORK/" "$WORK/corpus-$reader" "$HERE/corpus/$reader"; then
    echo "fuzz_${reader}_reader failed; crash inputs:" >&2
    ls "$WORK"/crash-* "$WORK"/leak-* "$WORK"/timeout-* 2>/dev/null >&2 || true
    for f in "$WORK"/crash-* "$WORK"/timeout-*; do
      [ -f "$f" ] && cp "$f" "$BUILD/" && echo "kept $BUILD/$(basename "$f")" >&2
    done
    status=1
  fi
done
exit $status
