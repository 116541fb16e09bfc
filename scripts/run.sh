#!/usr/bin/env bash
# Sets up, builds and starts Ternvale; with --varnock first, Varnock (the
# conversion program) instead. Further arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == "--varnock" ]]; then
  shift
  bash scripts/build.sh
  exec build/bin/varnock "$@"
fi
bash scripts/build.sh
exec build/bin/ternvale "$@"
