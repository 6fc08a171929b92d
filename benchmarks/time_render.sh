#!/usr/bin/env bash
# Times tessarin-render on every file of the samples directory, in the normal
# and the small view, and prints a table with totals. Each figure is the
# median wall time of REPEAT runs (default 5), process start included.
# Only our own tool is timed: no other renderer or viewer is run or compared.
#
#   benchmarks/time_render.sh [RENDER] [SAMPLES_DIR]
#     RENDER       default: build/release/tessarin-render (the release preset)
#     SAMPLES_DIR  default: ../shared/samples beside the repository
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
render=${1:-$root/build/release/tessarin-render}
samples=${2:-$root/../shared/samples}
repeat=${REPEAT:-5}

if [ ! -x "$render" ]; then
    echo "no tessarin-render at $render: build it first (cmake --preset release && cmake --build --preset release)" >&2
    exit 2
fi
if [ ! -d "$samples" ]; then
    echo "no samples directory at $samples: nothing to time" >&2
    exit 0
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Median of the wall times (ms) of $repeat runs of: tessarin-render FILE OUT [MODE]
time_one() {
    local file=$1 mode=$2 times=() start end status
    for ((i = 0; i < repeat; i++)); do
        start=$(date +%s%N)
        status=0
        "$render" "$file" "$out/picture.png" $mode >/dev/null 2>&1 || status=$?
        end=$(date +%s%N)
        if [ "$status" -ne 0 ]; then
            echo "exit $status"
            return
        fi
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.2f\n", t[int((NR + 1) / 2)] / 1000 }'
}

printf '%-44s %9s %11s %11s\n' "file" "bytes" "normal ms" "small ms"
total_normal=0
total_small=0
count=0
failures=0
for file in "$samples"/*; do
    [ -f "$file" ] || continue
    bytes=$(stat -c %s "$file")
    normal=$(time_one "$file" "")
    small=$(time_one "$file" small)
    printf '%-44s %9d %11s %11s\n' "$(basename "$file")" "$bytes" "$normal" "$small"
    for t in "$normal" "$small"; do
        case $t in exit*) failures=$((failures + 1)) ;; esac
    done
    total_normal=$(awk -v a="$total_normal" -v b="$normal" 'BEGIN { printf "%.2f", a + (b ~ /^[0-9.]+$/ ? b : 0) }')
    total_small=$(awk -v a="$total_small" -v b="$small" 'BEGIN { printf "%.2f", a + (b ~ /^[0-9.]+$/ ? b : 0) }')
    count=$((count + 1))
done
printf '%-44s %9s %11s %11s\n' "total ($count files)" "" "$total_normal" "$total_small"
awk -v n="$total_normal" -v s="$total_small" -v c="$count" \
    'BEGIN { if (c > 0) printf "%-44s %9s %11.2f %11.2f\n", "mean per file", "", n / c, s / c }'
if [ "$failures" -ne 0 ]; then
    echo "$failures runs ended with a non-zero exit code" >&2
    exit 1
fi
