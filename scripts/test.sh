#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages), builds from
# scratch and runs every test: the normal build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config clang-format libsdl2-dev libpng-dev libisal-dev libarchive-dev libvips-dev
          libansilove-dev ansilove libvips-tools libgtest-dev
          libbenchmark-dev clang libclang-rt-14-dev valgrind xvfb xauth xdotool x11-apps imagemagick python3 file
          man-db desktop-file-utils shared-mime-info emscripten chromium nodejs g++-multilib dosbox
          debian-keyring dpkg-dev zip 7zip libarchive-tools)
# npm comes with Debian's npm package, or inside a nodejs package from
# elsewhere (which then conflicts with Debian's npm).
command -v npm >/dev/null || packages+=(npm)
bash scripts/setup.sh "${packages[@]}"

bash scripts/check_format.sh

jobs=$(nproc)
# Each suite builds from scratch through its CMake preset; a compiler warning
# fails it.
run_suite() {
    local preset=$1
    rm -rf "build/$preset"
    cmake --preset "$preset" -DTESSARIN_WERROR=ON
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
}

run_suite release
run_suite sanitize

for extra in scripts/test.d/*.sh; do
    [ -e "$extra" ] || continue
    echo "== $extra"
    bash "$extra"
done
echo "All tests passed."
