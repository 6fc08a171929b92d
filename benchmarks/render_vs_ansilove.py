#!/usr/bin/env python3
"""Side by side, file by file: tessarin-render FILE OUT.png against
ansilove -o OUT.png FILE (Debian's ansilove, run as a black box), for every
regular file of the samples folder.

Each process is timed whole (start, run, exit, picture written), interleaved
(ours, theirs, ours, theirs ...) so that a change in the machine's load falls
on both, and the median of RUNS runs of each is taken. Prints the ratio per
file (ansilove's time / ours), the geometric mean of the ratios and the worst
file. The goal: at least 10x on every file; done at 5x on every file and 10x
by geometric mean.

usage: benchmarks/render_vs_ansilove.py [--runs N] [--render PATH] [--samples DIR]
  --render   default: build/release/tessarin-render (a Release build)
  --samples  default: ../shared/samples beside the repository
"""
import argparse
import math
import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_timed(argv):
    """Wall milliseconds of one whole run, and its exit code."""
    quiet = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
             (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=quiet)
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    return elapsed, os.waitstatus_to_exitcode(status)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--render", default=os.path.join(ROOT, "build", "release", "tessarin-render"))
    parser.add_argument("--samples", default=os.path.join(ROOT, "..", "shared", "samples"))
    args = parser.parse_args()
    ansilove = shutil.which("ansilove")
    if ansilove is None:
        sys.exit("no ansilove: apt-get install -y ansilove")
    if not os.access(args.render, os.X_OK):
        sys.exit("no tessarin-render at %s: cmake --preset release && cmake --build --preset release" % args.render)
    if not os.path.isdir(args.samples):
        print("no samples folder at %s: nothing to time" % args.samples)
        return 0
    files = sorted(os.path.join(args.samples, name) for name in os.listdir(args.samples)
                   if os.path.isfile(os.path.join(args.samples, name)))
    out = tempfile.mkdtemp(prefix="render-vs-ansilove-")
    ours_png = os.path.join(out, "ours.png")
    theirs_png = os.path.join(out, "theirs.png")
    print("%-42s %8s %9s %11s %7s" % ("file", "bytes", "ours ms", "ansilove ms", "ratio"))
    ratios = []
    failures = 0
    try:
        for path in files:
            ours, theirs = [], []
            failed = False
            for _ in range(args.runs):
                t, code = run_timed([args.render, path, ours_png])
                ours.append(t)
                failed |= code != 0
                t, code = run_timed([ansilove, "-o", theirs_png, path])
                theirs.append(t)
                failed |= code != 0
            a, b = statistics.median(ours), statistics.median(theirs)
            ratio = b / a
            ratios.append((ratio, os.path.basename(path)))
            failures += failed
            print("%-42s %8d %9.2f %11.2f %6.1fx%s" % (os.path.basename(path)[:42], os.path.getsize(path), a, b, ratio,
                                                      "  (a run failed)" if failed else ""))
    finally:
        shutil.rmtree(out, ignore_errors=True)
    if not ratios:
        return 0
    geometric = math.exp(sum(math.log(r) for r, _ in ratios) / len(ratios))
    worst = min(ratios)
    print("geometric mean of the ratios: %.1fx over %d files" % (geometric, len(ratios)))
    print("worst file: %s at %.1fx" % (worst[1], worst[0]))
    print("goal 10x on every file: %s; done at 5x on every file and 10x by geometric mean: %s" %
          ("met" if worst[0] >= 10 else "not met",
           "met" if worst[0] >= 5 and geometric >= 10 else "not met"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
