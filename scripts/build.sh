#!/usr/bin/env bash
# Configures and builds everything into build/ (Ninja, ccache when present).
# Arguments are further CMake settings (the test command makes warnings errors).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
. scripts/ccache_env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build
