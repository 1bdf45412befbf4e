#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the game need and that are missing.
# Idempotent and quiet when nothing is missing; runs without a terminal.
set -euo pipefail

PACKAGES=(
  # build and tests
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # platform libraries
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl1 libegl-mesa0
  libbullet-dev librecast-dev libenet-dev nlohmann-json3-dev
  libfreetype-dev libfontconfig-dev libmpg123-dev libglm-dev libstb-dev libtinygltf-dev
  # fonts the interface asks for by name
  fonts-jetbrains-mono fonts-dejavu-core
  # test fixtures and looking at the game under a virtual display
  lame xvfb xauth imagemagick xdotool
  sox  # spectrograms of the generated sound assets
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
