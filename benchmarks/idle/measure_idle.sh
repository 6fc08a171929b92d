#!/usr/bin/env bash
# CPU and memory of the real program at rest, in its window on Xvfb, twice:
# started as a user starts it (no SDL variables set, so the program picks
# its renderer itself), and with SDL's software renderer forced
# (SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0). In each:
#   view      the scroll loop of a view with no key held (nothing changes on
#             screen, so nothing needs presenting); goal under 2 % of one core
#   selector  the selector after its fade, stars moving every frame; goal
#             under 10 % of one core
# and the peak resident memory (VmHWM) in both, goal under 40 MB. Each state
# is measured for SECONDS (10 by default) from /proc/PID/stat (utime + stime)
# against the wall clock. The X server's CPU over the same time is shown too,
# and whether an OpenGL driver was loaded into the program.
#
# usage: benchmarks/idle/measure_idle.sh [path/to/tessarin]   (default build/release/tessarin)
# Exit status 1 when a goal is missed.
set -euo pipefail
cd "$(dirname "$0")/../.."

tessarin=$(realpath "${1:-build/release/tessarin}")
seconds=${SECONDS_PER_STATE:-10}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "measure_idle.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$tessarin" ] || { echo "measure_idle.sh: no program at $tessarin" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$display_fd" display_number
exec {display_fd}>&-
export DISPLAY=":$display_number"
unset XAUTHORITY
for variable in $(compgen -e | grep '^SDL_' || true); do unset "$variable"; done

# A picture taller than the screen: 200 rows of text, colours and shades.
mkdir -p "$work/view" "$work/selector"
for ((r = 0; r < 200; ++r)); do
    printf '\033[%d;%d;%dmROW%03d \260\261\262\260\261\262 \033[0;3%dm%*s\r\n' \
        $((r / 8 % 2)) $((30 + r % 8)) $((40 + r / 3 % 8)) "$r" $((1 + r % 7)) $((r % 60)) "#"
done > "$work/view/TALL.ANS"
for ((i = 0; i < 30; ++i)); do
    printf '\033[1;3%dmART %02d\r\n' $((i % 8)) "$i" > "$work/selector/ART$i.ANS"
done

ticks_per_second=$(getconf CLK_TCK)

cpu_ticks() {  # utime + stime of a process, all its threads
    local stat
    stat=$(cat "/proc/$1/stat")
    stat=${stat##*) }
    awk '{ print $12 + $13 }' <<< "$stat"
}

peak_kb() {
    awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"
}

# Whether the process has an OpenGL driver mapped (Mesa's or another's).
gl_loaded() {
    if grep -qE '/(libGLX_[^/]*|libEGL_[^/]*|libgallium[^/]*|[^/]*_dri)\.so' "/proc/$1/maps"; then echo yes; else echo no; fi
}

missed=0

# measure NAME FOLDER SETTLE_SECONDS CPU_GOAL_PERCENT [ARG...]
measure() {
    local name=$1 folder=$2 settle=$3 goal=$4
    shift 4
    (cd "$folder" && exec "$tessarin" "$@" >/dev/null 2>"$work/$name.stderr") &
    program_pid=$!
    if ! timeout 20 xdotool search --sync --onlyvisible --name '^TESSARIN' >/dev/null; then
        echo "$name: no window; stderr:" >&2
        cat "$work/$name.stderr" >&2
        exit 2
    fi
    sleep "$settle"
    local t0 c0 x0 t1 c1 x1 peak gl
    t0=$(date +%s.%N)
    c0=$(cpu_ticks "$program_pid")
    x0=$(cpu_ticks "$xvfb_pid")
    sleep "$seconds"
    t1=$(date +%s.%N)
    c1=$(cpu_ticks "$program_pid")
    x1=$(cpu_ticks "$xvfb_pid")
    peak=$(peak_kb "$program_pid")
    gl=$(gl_loaded "$program_pid")
    kill -KILL "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
    awk -v name="$name" -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v hz="$ticks_per_second" \
        -v t0="$t0" -v t1="$t1" -v peak="$peak" -v goal="$goal" -v gl="$gl" '
        BEGIN {
            wall = t1 - t0
            cpu = 100 * c / hz / wall
            server = 100 * x / hz / wall
            mb = peak / 1024
            cpu_ok = cpu < goal; mem_ok = mb < 40
            printf "  %-9s CPU %5.2f %% of one core (goal < %d %%: %s)   peak RSS %5.1f MB (goal < 40 MB: %s)   Xvfb %5.2f %%   OpenGL loaded: %s\n",
                name, cpu, goal, cpu_ok ? "met" : "MISSED", mb, mem_ok ? "met" : "MISSED", server, gl
            exit !(cpu_ok && mem_ok)
        }' || missed=1
}

both_states() {
    # The view: caption, loading and the two fades take about 2 s; then the loop.
    measure view "$work/view" 4 2 TALL.ANS
    # The selector: the banner takes 1.5 s before the window, the fade 0.9 s.
    measure selector "$work/selector" 3 10
}

echo "tessarin at rest, $seconds s per state, on Xvfb $DISPLAY"
echo "default start (no SDL variables set):"
both_states
echo "forced software renderer (SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0):"
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 both_states
exit "$missed"
