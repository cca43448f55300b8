#!/usr/bin/env bash
# Installs the Debian packages quorvel needs to build, run and test.
# Usage: tools/install-deps.sh [--run-only]
# Works as root or through sudo; installs nothing when everything is present.
set -euo pipefail

# To build and run quorvel (the font ships in data/).
build_pkgs=(build-essential cmake pkg-config
  libaubio-dev libfftw3-dev librtaudio-dev libfreetype-dev freeglut3-dev
  libglu1-mesa-dev libgl-dev libsndfile1-dev)
# To build and run the tests, benchmarks, sanitizer runs, fuzzer and package.
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libxtst-dev
  xvfb x11-utils xdotool pulseaudio pulseaudio-utils jackd2
  pipewire pipewire-pulse wireplumber dbus-daemon sox man-db desktop-file-utils file
  clang libclang-rt-14-dev)

pkgs=("${build_pkgs[@]}")
[[ "${1:-}" == "--run-only" ]] || pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
