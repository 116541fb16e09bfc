#!/usr/bin/env bash
# Runs a test executable on an X display of its own: a fresh Xvfb server that
# picks a free display number itself. Shards of the interface tests can then
# run side by side without sharing the pointer, the focus or the stacking.
set -u
if ! command -v Xvfb >/dev/null; then
  echo "own_display.sh: Xvfb is not installed (package xvfb; scripts/setup.sh installs it)" >&2
  exit 1
fi
folder=$(mktemp -d "${TMPDIR:-/tmp}/display.XXXXXX")
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$folder/number" 2>"$folder/log" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
# The server writes its number once it takes connections; a server that ends
# first has failed.
for _ in $(seq 1 600); do
  [ -s "$folder/number" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "own_display.sh: Xvfb did not start:" >&2
    cat "$folder/log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$folder/number" ]; then
  echo "own_display.sh: Xvfb gave no display number within a minute" >&2
  exit 1
fi
DISPLAY=":$(head -n1 "$folder/number")"
export DISPLAY
"$@"
