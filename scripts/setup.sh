#!/usr/bin/env bash
# Installs the Debian packages dsoview needs (with sudo when not root), then configures and
# builds it in the given build folder with the given extra CMake options.
#   scripts/setup.sh [--viewer] BUILD_DIR [CMAKE_OPTION ...]
# With --viewer only what the viewer and the demo need to build and run is installed
# (./run-demo); without it, also everything ./run-tests needs.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
viewer_only=0
if [ "${1:-}" = "--viewer" ]; then
    viewer_only=1
    shift
fi
build_dir=$1
shift

# The viewer, the demo and the tools: what ./run-demo and a user's build need.
viewer_packages=(
    g++ cmake make pkg-config            # compiler and build
    libsdl2-dev libx11-dev               # the window, and its connection to the X server
    libpng-dev                           # escp2png
    console-setup-linux                  # the 8 x 8 console font the glyph table is made from
    libinih-dev                          # the settings file
    libserialport-dev                    # the list of serial ports
    libcups2-dev                         # printing through the desktop's printers
    librsvg2-bin                         # rsvg-convert: the icon's sizes from its drawing
    libfftw3-dev                         # the spectrum's transform (FFTW3)
)
# Everything else ./run-tests needs.
test_packages=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
    xvfb xdotool imagemagick x11-utils python3 python3-xlib # end-to-end tests in a real X server
    clang-14 libclang-rt-14-dev          # sanitizer and fuzzing builds
    clang-format-14                      # the formatting check
    dpkg-dev file man-db desktop-file-utils # the package test: cpack's .deb, its pages and entry
    lintian appstream                    # the distribution's checks of the .deb and its metainfo
    shared-mime-info libglib2.0-bin      # the package test: the saved files' MIME type, as GLib guesses it
    cups-daemon cups-client              # a private print system for the printing test
    locales                              # de_DE.UTF-8 for the save and log tests (localedef)
    time                                 # GNU time: peak memory in bench/script_bench.py
    python3-numpy                        # the spectra's independent reference (spectrum_numpy)
    python3-pandas                       # the statistics' independent reference (stats_pandas, e2e_script_stats)
)
packages=("${viewer_packages[@]}")
[ "$viewer_only" -eq 1 ] || packages+=("${test_packages[@]}")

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
cmake -S "$top" -B "$build_dir" "$@"
cmake --build "$build_dir" -j "$jobs"
