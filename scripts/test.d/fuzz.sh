#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build folder, replays the inputs
# kept in tests/fixtures/fuzz/<target>/, then fuzzes each target for a short
# while (FUZZ_SECONDS, 30 by default) from its seeds: fuzz/seeds/<target>/,
# and for the viewer also ../shared/samples (when present), demo/ and
# tests/fixtures/, each file once in the small and once in the normal view;
# for the whole piece also the samples, demo/ and the viewer's kept inputs;
# for the pack reader also the packs that fuzz/make_pack_seeds.py writes; for
# the picture modules the files that fuzz/make_picture_seeds.py writes and
# the images and text-mode entries of ../shared/packs (when present). A
# target with a fuzz/<target>.dict gets that dictionary.
# An input that breaks an invariant is left in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-30}
build=build/fuzz
jobs=$(nproc)

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is missing" >&2
    exit 1
fi

cmake --preset fuzz -DTESSARIN_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

# Each file of the given folders as a viewer input: a first byte choosing the
# view mode (0 small, 1 normal), then the file.
viewer_seeds() {
    local out=$1 folder file n=0
    shift
    mkdir -p "$out"
    for folder in "$@"; do
        [ -d "$folder" ] || continue
        while IFS= read -r -d '' file; do
            n=$((n + 1))
            { printf '\000'; head -c 70000 "$file"; } >"$out/small-$n"
            { printf '\001'; head -c 70000 "$file"; } >"$out/normal-$n"
        done < <(find "$folder" -type f -print0)
    done
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan_suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

while read -r name max_len binary seeds; do
    echo "== fuzz_$name"
    kept=tests/fixtures/fuzz/$name
    if [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ]; then
        "$binary" -runs=1 "$kept"/*
    fi
    corpus=$work/$name
    mkdir -p "$corpus"
    sources=("$seeds")
    if [ "$name" = viewer ]; then
        viewer_seeds "$work/viewer-seeds" ../shared/samples demo tests/fixtures
        sources+=("$work/viewer-seeds")
    fi
    if [ "$name" = piece ]; then
        sources+=(demo tests/fixtures/fuzz/viewer)
        [ -d ../shared/samples ] && sources+=(../shared/samples)
    fi
    if [ "$name" = pack ]; then
        python3 fuzz/make_pack_seeds.py "$work/pack-seeds"
        sources+=("$work/pack-seeds")
    fi
    if [ "$name" = image_picture ] || [ "$name" = text_mode_picture ]; then
        [ -d "$work/picture-seeds" ] ||
            python3 fuzz/make_picture_seeds.py "$work/picture-seeds/image_picture" \
                "$work/picture-seeds/text_mode_picture" ../shared/packs
        sources+=("$work/picture-seeds/$name")
    fi
    log=$work/$name.log
    status=0
    dictionary=()
    [ -f "fuzz/$name.dict" ] && dictionary=(-dict="fuzz/$name.dict")
    "$binary" "${dictionary[@]}" -max_len="$max_len" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$corpus" "${sources[@]}" \
        >"$log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log" >&2
        echo "fuzz_$name failed (exit $status); the input is in $build/artifacts/" >&2
        exit 1
    fi
done <"$build/fuzz_targets.txt"
echo "fuzz.sh: every target ran clean"
