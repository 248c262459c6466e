#!/usr/bin/env bash
# Installs the Debian packages Glowroom needs to build, run and test.
# Idempotent: does nothing when every package is already installed.
#
#   install-deps.sh          what `make show` and `make test` need
#   install-deps.sh --fuzz   and clang with libFuzzer, for `make fuzz`
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libsdl2-dev libembree-dev libtbb-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-mincho
  libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  glslang-tools
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers
  xvfb xfonts-base xdotool x11-utils imagemagick sox ffmpeg
)
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing Debian packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=sudo
else
  sudo_cmd=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
