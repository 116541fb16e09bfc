#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests get a fresh home, settings,
# documents and temporary folder; without a display they run under Xvfb.
#
# Then the checked run from one Debug build in build-asan made with clang++:
# the unit tests once more with the debug checks, AddressSanitizer (leaks
# included) and UndefinedBehaviorSanitizer, where any finding fails its test,
# and beside them a brief run of the file readers' fuzz targets. That build
# is made while the release tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Both builds of the test command treat a compiler warning as an error, so
# that a new warning fails the run; a user's own build (scripts/run.sh) does not.
bash scripts/build.sh -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# The builds made while testing (the sanitizer build, the fuzz targets, the
# layer checks) keep using the caller's compiler cache, not one in the sandbox.
. scripts/ccache_env.sh
if command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache --get-config cache_dir)
  export CCACHE_DIR
fi
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/ternvale-test.XXXXXX")
checked_build=""
trap '[ -z "$checked_build" ] || kill -- "-$checked_build" 2>/dev/null || true; rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/documents" "$sandbox/tmp"

# The checked run from one Debug build in build-asan made with clang++: it
# needs only the unit test executables, the fuzz targets and their libraries:
# no benchmarks, no program, no display (the tests draw through OSMesa). Line
# tables only (-g1): the reports still name file and line, and the build costs
# a fifth less than with full debug information. Unoptimised: with -O1 the
# tests ran faster but the build cost several times the processor time.
# The fuzz targets' coverage hooks only in their own sources: the brief fuzz
# run replays each seed corpus and a few thousand mutations, where guidance
# through the libraries counts for little, and the hooks in every library made
# the checked unit tests up to twice as slow (tests/fuzz/run_fuzz.sh's own
# build-fuzz has them everywhere, for longer runs).
# A build-asan left by another compiler is set up anew.
if ! command -v clang++ >/dev/null; then
  echo "test.sh: clang++ is not installed (packages clang and libclang-rt-14-dev; scripts/setup.sh installs them)" >&2
  exit 1
fi
if [ -f build-asan/CMakeCache.txt ] && ! grep -qs '^TERNVALE_FUZZ:BOOL=ON$' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
unit_tests="test_Modules test_core test_model test_render test_undo test_tools test_paint test_io test_varnock"
cmake -S . -B build-asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DTERNVALE_SANITIZE=ON -DTERNVALE_FUZZ=ON -DTERNVALE_FUZZ_COVERAGE=OFF -DTERNVALE_BENCH=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
# It compiles at the lowest priority while the release tests run: the
# interface and program tests run one at a time and wait on their display
# much of the time, and the compiler takes the processor time they leave.
# Its own process group (job control), so that a failed release run stops it
# whole; not a session of its own, which the kernel would schedule as a group
# of its own beside the tests, whatever its priority.
set -m
# shellcheck disable=SC2086
nice -n 19 cmake --build build-asan --target $unit_tests fuzz_readers >"$sandbox/checked-build.log" 2>&1 &
checked_build=$!
set +m

export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DOCUMENTS_DIR="$sandbox/documents" TMPDIR="$sandbox/tmp"
jobs=$(nproc)
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j "$jobs"
else
  ctest --test-dir build --output-on-failure -j "$jobs"
fi

if ! wait "$checked_build"; then
  checked_build=""
  cat "$sandbox/checked-build.log"
  echo "test.sh: the checked build in build-asan failed" >&2
  exit 1
fi
checked_build=""
# Allocations that cannot be had answer null, as from the C library (the memory
# tests ask for such sizes); the suppressions name only outside libraries.
# The fuzz run (the test fuzz_readers, tests/fuzz/run_fuzz.sh) sets its own.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan_suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -R '^((Modules|core|model|render|undo|tools|paint|io|varnock)_[0-9]+|fuzz_readers)$'
