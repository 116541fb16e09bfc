#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing).
set -euo pipefail
PKGS="build-essential cmake ninja-build ccache lld pkg-config
libwxgtk3.2-dev libgtk-3-dev libgl-dev libglu1-mesa-dev libosmesa6-dev zlib1g-dev libisal-dev libpng-dev libjpeg-dev libtiff-dev
libassimp-dev libembree-dev libtinyobjloader-dev libglib2.0-dev clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev rapidjson-dev libvips-dev xvfb xauth xfonts-base
assimp-testmodels assimp-utils openbox libxtst-dev"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
