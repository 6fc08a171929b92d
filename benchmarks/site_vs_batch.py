#!/usr/bin/python3
"""The gallery's cost at archive scale, side by side in one run, on the corpus
of the throughput benchmark (at least 2,000 files, copies of the samples
under many names, made here) with N workers (default: every core):

  batch    tessarin-render -o OUT --jobs N FOLDER: one picture a file
  site     tessarin-render --site SITE --jobs N FOLDER, from nothing: two
           pictures a file (the small view and the normal one, both
           cropped), the art's copies and every page
  again    the same command over the finished site, nothing changed
  peer     Debian's ansilove (a black box) for the full picture of every
           file (xargs -P N), then a thumbnail of each, 80 pixels wide, by
           Pillow's resize in N processes: the two pictures archive sites
           make today

Each is the median of --runs runs. The goals: site at most 2.5 x batch (its
whole pieces and kinds included); again under 1 s per 10,000 files.

Needs Debian's ansilove and python3-pil for the peer (apt-get install -y
ansilove python3-pil; not part of the test set-up).

usage: benchmarks/site_vs_batch.py [--files N] [--jobs N] [--runs N] [--render PATH] [--samples DIR]
"""
import argparse
import multiprocessing
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from throughput_vs_ansilove import ROOT, make_folder, wall  # noqa: E402


def thumbnail(path):
    from PIL import Image
    with Image.open(path) as picture:
        height = max(1, picture.height * 80 // picture.width)
        picture.resize((80, height)).save(path[:-4] + ".thumb.png")


def peer(folder, jobs):
    names = sorted(os.path.join(folder, n) for n in os.listdir(folder) if not n.endswith(".png"))
    start = time.perf_counter()
    subprocess.run(["xargs", "-0", "-P", str(jobs), "-n", "1", "ansilove"], input="\0".join(names).encode(),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pictures = [n + ".png" for n in names if os.path.exists(n + ".png")]
    with multiprocessing.Pool(jobs) as pool:
        pool.map(thumbnail, pictures, chunksize=16)
    seconds = time.perf_counter() - start
    for name in os.listdir(folder):
        if name.endswith(".png"):
            os.remove(os.path.join(folder, name))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--render", default=os.path.join(ROOT, "build", "release", "tessarin-render"))
    parser.add_argument("--samples", default=os.path.join(ROOT, "..", "shared", "samples"))
    parser.add_argument("--no-peer", action="store_true", help="leave ansilove out")
    args = parser.parse_args()
    if not os.access(args.render, os.X_OK):
        sys.exit("no tessarin-render at %s: cmake --preset release && cmake --build --preset release" % args.render)
    with_peer = not args.no_peer
    if with_peer and shutil.which("ansilove") is None:
        sys.exit("no ansilove: apt-get install -y ansilove (or --no-peer)")
    if not os.path.isdir(args.samples):
        print("no samples folder at %s: nothing to time" % args.samples)
        return 0
    work = tempfile.mkdtemp(prefix="site-bench-")
    try:
        art = os.path.join(work, "art")
        count = make_folder(args.samples, art, args.files)
        theirs = os.path.join(work, "theirs")
        if with_peer:
            make_folder(args.samples, theirs, args.files)
        out = os.path.join(work, "out")
        site = os.path.join(work, "site")
        times = {"batch": [], "site": [], "again": [], "peer": []}
        for _ in range(args.runs):
            shutil.rmtree(out, ignore_errors=True)
            times["batch"].append(wall([args.render, "-o", out, "--jobs", str(args.jobs), art]))
            shutil.rmtree(site, ignore_errors=True)
            times["site"].append(wall([args.render, "--site", site, "--jobs", str(args.jobs), art]))
            times["again"].append(wall([args.render, "--site", site, "--jobs", str(args.jobs), art]))
            if with_peer:
                times["peer"].append(peer(theirs, args.jobs))
        median = {k: statistics.median(v) for k, v in times.items() if v}
        print("%d files, %d workers, median of %d runs" % (count, args.jobs, args.runs))
        for name in ("batch", "site", "again", "peer"):
            if name in median:
                print("%-6s %8.2f s %9.0f files/s" % (name, median[name], count / median[name]))
        print("site / batch: %.2f x (goal: at most 2.5 x)" % (median["site"] / median["batch"]))
        print("again: %.2f s per 10,000 files (goal: under 1 s)" % (median["again"] * 10000 / count))
        if "peer" in median:
            print("peer / site: %.1f x" % (median["peer"] / median["site"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
