#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages), builds from
# scratch and runs every test: the normal build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config clang-format libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev valgrind xvfb xauth xdotool x11-apps imagemagick g++-multilib dosbox)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash scripts/check_format.sh

jobs=$(nproc)
# Each suite builds from scratch through its CMake preset.
run_suite() {
    local preset=$1
    rm -rf "build/$preset"
    cmake --preset "$preset"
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
