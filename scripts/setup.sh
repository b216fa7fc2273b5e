#!/usr/bin/env bash
# Installs the Debian packages dsoview needs (with sudo when not root), then configures and
# builds it in the given build folder with the given extra CMake options.
#   scripts/setup.sh BUILD_DIR [CMAKE_OPTION ...]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift

packages=(
    g++ cmake make pkg-config            # compiler and build
    libsdl2-dev                          # the window
    libpng-dev                           # escp2png
    console-setup-linux                  # the 8 x 8 console font the glyph table is made from
    googletest libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
    xvfb xdotool imagemagick x11-utils python3 python3-xlib # end-to-end tests in a real X server
    clang-14 libclang-rt-14-dev          # sanitizer and fuzzing builds
    clang-format-14                      # the formatting check
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir" -j "$jobs"
