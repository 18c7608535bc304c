#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need; only
# missing ones are fetched. Run as root.
set -euo pipefail

packages=(
  # build
  cmake g++ clang make pkg-config git binutils python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool libx11-dev
  # window and rendering
  libsdl2-dev libvulkan-dev glslc vulkan-validationlayers mesa-vulkan-drivers libstb-dev
  # text
  libharfbuzz-dev nlohmann-json3-dev
  # meshes
  libtinygltf-dev
  # audio
  portaudio19-dev libopusfile-dev libopus-dev libogg-dev libsamplerate0-dev libkissfft-dev
  libasound2-plugins alsa-utils sox opus-tools
  # network
  libenet-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
