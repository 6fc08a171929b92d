#!/usr/bin/env bash
# valgrind memcheck of headless sessions: views in both modes with scrolling,
# a selector session that opens a file and comes back, the same over a pack
# and over a folder named as the argument; and of the pictures of text-mode
# files (libansilove, in the child processes that draw them: each is
# checked as it ends) and the thumbnails of images and of those pictures
# (libvips, its vector code off, which valgrind cannot follow). Fails on any
# memory error and on definite leaks.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/memcheck
cmake --preset memcheck -DTESSARIN_WERROR=ON >/dev/null
cmake --build --preset memcheck -j "$(nproc)"
headless=$PWD/$build/tessarin-headless

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp demo/* "$work"/
mkdir "$work/art"
cp demo/* "$work/art"/
# A pack of the demo art, one of it in a sub-folder, deflated.
python3 - "$work" <<'PACK'
import os, sys, zipfile
work = sys.argv[1]
with zipfile.ZipFile(os.path.join(work, "demo.zip"), "w", zipfile.ZIP_DEFLATED) as pack:
    for i, name in enumerate(sorted(n for n in os.listdir(work) if n.endswith(".ANS"))):
        pack.write(os.path.join(work, name), ("SUB/" if i == 0 else "") + name)
PACK

check() {
    local what=$1 expected=$2
    shift 2
    local log=$work/valgrind.log status=0
    echo "== memcheck: $what"
    (cd "$work" && valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
        --errors-for-leak-kinds=definite --log-file="$log" "$headless" "$@" >/dev/null) || status=$?
    if [ "$status" -ne "$expected" ] || [ -s "$log" ]; then
        cat "$log" >&2
        echo "memcheck: $what: exit $status (expected $expected)" >&2
        exit 1
    fi
}

check "normal view, scrolled" 0 --at 3000 down Down --at 4500 up Down --at 5000 press Esc -- TALL.ANS
check "small view" 0 --at 3000 press Up --at 3500 press Esc -- COLORS.ANS small
check "selector, a view and back" 0 --at 2500 press Right --at 3000 press Space --at 7000 press Esc \
    --at 10000 press Enter --at 14000 press Esc --at 17000 press Esc
check "missing file" 1 -- NOSUCH.ANS
check "selector over a pack, a view and back" 0 --at 2500 press Down --at 3000 press Space --at 7000 press Esc \
    --at 10000 press Esc -- demo.zip
check "an entry of a pack in a sub-folder" 0 --at 3000 press Esc -- demo.zip SUB/COLORS.ANS
check "selector over a folder, a view and back" 0 --at 3000 press Space --at 7000 press Esc --at 10000 press Esc \
    -- art
# Text-mode pictures, then thumbnails of images and of those pictures, in two
# runs: a child forked after libvips started would count libvips's memory,
# which the threads it lacks hold, as lost.
pictures=$PWD/$build/benchmarks/kind_pictures_bench
python3 fuzz/make_picture_seeds.py --plain "$work/images" "$work/text" ../shared/packs
check_pictures() {
    local what=$1 mode=$2
    shift 2
    local logs=$work/pictures-logs status=0
    rm -rf "$logs" "$work/out-$mode"
    mkdir -p "$logs" "$work/out-$mode"
    echo "== memcheck: $what"
    VIPS_NOVECTOR=1 valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
        --errors-for-leak-kinds=definite --suppressions=tests/support/valgrind.supp --log-file="$logs/%p" \
        "$pictures" "$mode" "$work/out-$mode" "$@" >/dev/null 2>"$work/pictures.err" || status=$?
    if [ "$status" -ne 0 ] || [ -n "$(find "$logs" -type f -size +0)" ]; then
        cat "$work/pictures.err" "$logs"/* >&2
        echo "memcheck: $what: exit $status" >&2
        exit 1
    fi
}
check_pictures "text-mode pictures" pictures "$work/text"/*
check_pictures "thumbnails of images and of text-mode pictures" thumbnails "$work/images"/* "$work/out-pictures"/*
echo "memcheck.sh: no errors, no definite leaks"
