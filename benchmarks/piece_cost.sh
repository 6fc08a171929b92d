#!/usr/bin/env bash
# The whole piece's cost per file on the samples and on the ANSI entries of
# the packs in ../shared/packs (unpacked into a temporary folder), beside the
# program's own view of each (benchmarks/piece_benchmark.cpp).
#
# usage: benchmarks/piece_cost.sh [BUILD_DIR] [benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pack-ansi"
for pack in ../shared/packs/*.ZIP ../shared/packs/*.zip; do
    [ -f "$pack" ] || continue
    python3 - "$pack" "$work/pack-ansi" <<'PY'
import os, sys, zipfile
pack, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(pack) as z:
    for n, info in enumerate(z.infolist()):
        if info.filename.lower().endswith(('.ans', '.asc', '.nfo', '.diz', '.txt')):
            name = "%s-%03d-%s" % (os.path.basename(pack), n, os.path.basename(info.filename).replace(' ', '_'))
            with open(os.path.join(out, name[-60:]), 'wb') as f:
                f.write(z.read(info))
PY
done
TESSARIN_PIECE_CORPUS="$work/pack-ansi" "$build/benchmarks/tessarin_piece_benchmarks" "$@"
