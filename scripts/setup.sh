#!/usr/bin/env bash
# Installs the Debian packages that are missing: those named on the command
# line, or else the ones that building, running and packaging the program
# need. apt-get runs as it is when this runs as root, through sudo
# otherwise.
#
# usage: bash scripts/setup.sh [PACKAGE...]
set -euo pipefail

packages=("$@")
# file and dpkg-dev: cpack's Debian package finds its dependencies with them.
[ ${#packages[@]} -gt 0 ] || packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libisal-dev libarchive-dev
                                       libvips-dev libansilove-dev file dpkg-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "setup.sh: installing ${missing[*]} needs root: run this as root, or install sudo" >&2
        exit 1
    fi
    as_root=(sudo)
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
