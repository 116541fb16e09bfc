#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests get a fresh home, settings,
# documents and temporary folder; without a display they run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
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
