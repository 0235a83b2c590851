#!/bin/bash
# Installs the Debian packages the build, the game and the tests need, quietly,
# and only when one of them is missing.
set -eu
packages=(
  build-essential cmake ninja-build pkg-config git python3 clang
  libsdl2-dev libpng-dev libjpeg-dev zlib1g-dev libogg-dev libvorbis-dev
  libmpg123-dev libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho libsdl2-ttf-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblz4-dev libphysfs-dev
  libsdl2-image-dev libstb-dev libclang-rt-14-dev libsdl2-mixer-dev libmp3lame-dev xvfb xauth xdotool
  libcurl4-openssl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
