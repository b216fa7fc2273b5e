#!/usr/bin/env bash
# Builds the Debian package as a distribution builds it: in a build folder of its own,
# with the distribution's compiler and linker flags (dpkg-buildflags with every hardening
# feature: fortify, stack protector, PIE, -z relro -z now), the .comment sections
# removed, then cpack. A plain build and `cmake --install` stay as they are.
#   scripts/package.sh [BUILD_DIR [CMAKE_OPTION ...]]
# BUILD_DIR is build-package when not given; the .deb lands in it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$top/build-package}
[ $# -eq 0 ] || shift
jobs=${DSOVIEW_PACKAGE_JOBS:-$(nproc 2>/dev/null || echo 2)}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

# Build type None: the flags are the distribution's alone, as Debian's own CMake builds.
cmake -S "$top" -B "$build_dir" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DDSOVIEW_STRIP_COMMENT=ON -DDSOVIEW_TESTS=OFF -DDSOVIEW_BENCH=OFF -DDSOVIEW_FUZZ=OFF \
    -DDSOVIEW_E2E=OFF "$@"
cmake --build "$build_dir" -j "$jobs"
(cd "$build_dir" && cpack -G DEB)
