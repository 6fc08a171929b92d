#!/usr/bin/env bash
# valgrind memcheck of headless sessions: views in both modes with scrolling,
# and a selector session that opens a file and comes back. Fails on any
# memory error and on definite leaks.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/memcheck
cmake --preset memcheck >/dev/null
cmake --build --preset memcheck -j "$(nproc)"
headless=$PWD/$build/tessarin-headless

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp demo/* "$work"/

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
echo "memcheck.sh: no errors, no definite leaks"
