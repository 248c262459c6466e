#!/usr/bin/env bash
# Installs the Debian packages Glowroom needs to build, run and test.
# Idempotent: does nothing when every package is already installed.
#
#   install-deps.sh          what `make show` and `make test` need
#   install-deps.sh --fuzz   and clang with libFuzzer, for `make fuzz`
#   install-deps.sh --arm64  and the ARM64 cross compiler, the arm64 libraries (Debian
#                            multiarch: they install beside the amd64 ones) and qemu-user,
#                            for `make test-arm64`
#   install-deps.sh --qemu   and qemu-user alone, for `make test-emulated-x86`
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libsdl2-dev libembree-dev libtbb-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-mincho
  libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev libhwy-dev
  glslang-tools
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers
  xvfb xfonts-base xdotool x11-utils imagemagick sox ffmpeg
)
case "${1:-}" in
  --fuzz)
    packages+=(clang libclang-rt-dev)
    ;;
  --qemu)
    packages+=(qemu-user)
    ;;
  --arm64)
    packages+=(
      g++-aarch64-linux-gnu qemu-user
      libsdl2-dev:arm64 libembree-dev:arm64 libtbb-dev:arm64
      libfreetype-dev:arm64 libfontconfig-dev:arm64 libpng-dev:arm64
      libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64
    )
    ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=sudo
else
  sudo_cmd=
fi
export DEBIAN_FRONTEND=noninteractive

if [ "${1:-}" = --arm64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "Adding the arm64 architecture to dpkg"
  $sudo_cmd dpkg --add-architecture arm64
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
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
