#!/usr/bin/env bash
# TESSARIN.EXE in DOSBox: builds the dos preset and the headless runner,
# then runs tests/dos/dos_tests.py (every demo file and a handful of samples
# in both views, a selector session, the pacing at the shipped speed), each
# DOSBox session on an Xvfb server of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset dos -DTESSARIN_WERROR=ON >/dev/null
cmake --build --preset dos -j "$(nproc)"
# The hooks that tell the PC what the viewer draws are empty inline functions
# on a real PC: the DOS build has no call to them and no code of them.
if grep -E 'CellDrawn|DrawPageTurned|ColorCommandRun|ViewShown' build/dos/hosts/dos/TESSARIN.EXE.map; then
    echo "dos.sh: TESSARIN.EXE holds a host hook" >&2
    exit 1
fi
[ -f build/release/CMakeCache.txt ] || cmake --preset release -DTESSARIN_WERROR=ON >/dev/null
cmake --build --preset release -j "$(nproc)" --target tessarin-headless tessarin-render dos-screen-terminal

artifacts=build/dos/dos-artifacts
rm -rf "$artifacts"
python3 tests/dos/dos_tests.py --dos-build build/dos/hosts/dos --headless build/release/tessarin-headless \
    --screen-tool build/release/tests/dos-screen-terminal --render build/release/tessarin-render --artifacts "$artifacts" "$@"
