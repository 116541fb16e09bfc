#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests get a fresh home, settings,
# documents and temporary folder; without a display they run under Xvfb.
#
# Then the checked run: the unit tests once more from a Debug build in
# build-asan with the debug checks, AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer, where any finding fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# The builds made while testing (the sanitizer build, the fuzz targets, the
# layer checks) keep using the caller's compiler cache, not one in the sandbox.
if command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache --get-config cache_dir)
  export CCACHE_DIR
fi
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/ternvale-test.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/documents" "$sandbox/tmp"
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DOCUMENTS_DIR="$sandbox/documents" TMPDIR="$sandbox/tmp"
jobs=$(nproc)
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j "$jobs"
else
  ctest --test-dir build --output-on-failure -j "$jobs"
fi

# The checked run needs only the unit test executables and their libraries:
# no benchmarks, no program, no display (the tests draw through OSMesa).
# Line tables only (-g1): the reports still name file and line, and the build
# costs a fifth less than with full debug information.
unit_tests="test_Modules test_core test_model test_render test_undo test_tools test_paint"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DTERNVALE_SANITIZE=ON -DTERNVALE_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-asan --target $unit_tests
# Allocations that cannot be had answer null, as from the C library (the memory
# tests ask for such sizes); the suppressions name only outside libraries.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan_suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit -R '^(Modules|core|model|render|tools)_[0-9]+$'
