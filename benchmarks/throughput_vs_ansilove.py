#!/usr/bin/env python3
"""Throughput at archive scale: a folder of at least 2,000 files (copies of the
samples under many names, made here) rendered by the batch form,
tessarin-render -o OUT --jobs N FOLDER, against xargs -P N -n 1 ansilove on
the same files (Debian's ansilove, a black box; it writes FILE.png beside
each file), at N = 1, 2, 4 and every core. Prints files per second for both
and the ratio; the goal is 10x at every N.

The peak memory of a whole batch run (the proportional set size of the batch
and its workers together, sampled every 10 ms in a run of its own) is printed
per worker; the goal is under 40 MB.

usage: benchmarks/throughput_vs_ansilove.py [--files N] [--render PATH] [--samples DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_folder(samples, folder, count):
    names = sorted(n for n in os.listdir(samples) if os.path.isfile(os.path.join(samples, n)))
    os.makedirs(folder)
    made = 0
    while made < count:
        for name in names:
            shutil.copyfile(os.path.join(samples, name), os.path.join(folder, "%05d-%s" % (made, name)))
            made += 1
    return made


def wall(command, **kwargs):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def tree_pss_kb(pid):
    """The proportional set size of pid and all its descendants, in KB."""
    total = 0
    pending = [pid]
    while pending:
        p = pending.pop()
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
            with open("/proc/%d/task/%d/children" % (p, p)) as f:
                pending.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return total


def peak_memory_mb(command):
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_pss_kb(process.pid))
        time.sleep(0.01)
    return peak / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--render", default=os.path.join(ROOT, "build", "release", "tessarin-render"))
    parser.add_argument("--samples", default=os.path.join(ROOT, "..", "shared", "samples"))
    args = parser.parse_args()
    if shutil.which("ansilove") is None:
        sys.exit("no ansilove: apt-get install -y ansilove")
    if not os.access(args.render, os.X_OK):
        sys.exit("no tessarin-render at %s: cmake --preset release && cmake --build --preset release" % args.render)
    if not os.path.isdir(args.samples):
        print("no samples folder at %s: nothing to time" % args.samples)
        return 0
    cores = len(os.sched_getaffinity(0))
    work = tempfile.mkdtemp(prefix="throughput-")
    try:
        ours_in = os.path.join(work, "ours")
        theirs_in = os.path.join(work, "theirs")
        count = make_folder(args.samples, ours_in, args.files)
        make_folder(args.samples, theirs_in, args.files)
        inputs = sorted(os.path.join(theirs_in, n) for n in os.listdir(theirs_in))
        listing = "\0".join(inputs).encode()
        print("%d files; %d cores" % (count, cores))
        print("%5s %14s %14s %7s" % ("N", "ours files/s", "ansilove f/s", "ratio"))
        for n in sorted({1, 2, 4, cores}):
            out = os.path.join(work, "out")
            shutil.rmtree(out, ignore_errors=True)
            ours = wall([args.render, "-o", out, "--jobs", str(n), ours_in])
            theirs = wall(["xargs", "-0", "-P", str(n), "-n", "1", "ansilove"], input=listing)
            for name in os.listdir(theirs_in):
                if name.endswith(".png"):
                    os.remove(os.path.join(theirs_in, name))
            print("%5d %14.0f %14.0f %6.1fx" % (n, count / ours, count / theirs, theirs / ours))
        for n in sorted({1, cores}):
            out = os.path.join(work, "out")
            shutil.rmtree(out, ignore_errors=True)
            peak = peak_memory_mb([args.render, "-o", out, "--jobs", str(n), ours_in])
            print("peak memory with %d workers: %.1f MB in all, %.1f MB per worker" % (n, peak, peak / n))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
