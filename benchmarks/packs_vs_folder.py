#!/usr/bin/env python3
"""The export of packs against the export of the same files from a folder,
side by side in one run: a folder of about 3,000 real files (copies of the samples
under many names, made as throughput_vs_ansilove.py makes its folder), the same
files as a ZIP (zip), a solid 7-Zip (7zz or 7z) and a tar.gz (tar), and a
ZIP of 65,000 tiny entries beside the folder it was made from. Each is
exported once with tessarin-render -o OUT [--jobs N] INPUT; printed: the
pictures a second, the ratio pack / folder (the goal: at least 0.8), the
wall time, and the peak memory of the whole run (the proportional set size
of the batch and its workers together, sampled every 20 ms).

usage: benchmarks/packs_vs_folder.py [--files N] [--tiny N] [--jobs N] [--render PATH] [--samples DIR]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "benchmarks"))
from throughput_vs_ansilove import make_folder, tree_pss_kb  # noqa: E402


def make_tiny_folder(folder, count):
    os.makedirs(folder)
    for i in range(count):
        with open(os.path.join(folder, "T%05d.ANS" % i), "wb") as f:
            f.write(b"\x1b[%dm%05d\r\n" % (31 + i % 7, i))
    return count


def export(render, jobs, source, out):
    """Seconds, pictures rendered and peak memory (MB) of one batch run."""
    shutil.rmtree(out, ignore_errors=True)
    command = [render, "-o", out] + (["--jobs", str(jobs)] if jobs else []) + [source]
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_pss_kb(process.pid))
        time.sleep(0.02)
    seconds = time.perf_counter() - start
    summary = process.stdout.read().decode(errors="replace")
    found = re.search(r"rendered (\d+)", summary)
    shutil.rmtree(out, ignore_errors=True)
    return seconds, int(found.group(1)) if found else 0, peak / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=3000)
    parser.add_argument("--tiny", type=int, default=65000, help="entries of the tiny ZIP (0: none)")
    parser.add_argument("--jobs", type=int, default=0, help="workers (default: the tool's, one per core)")
    parser.add_argument("--render", default=os.path.join(ROOT, "build", "release", "tessarin-render"))
    parser.add_argument("--samples", default=os.path.join(ROOT, "..", "shared", "samples"))
    args = parser.parse_args()
    seven = shutil.which("7zz") or shutil.which("7z")
    for tool, package in (("zip", "zip"), ("tar", "tar")):
        if shutil.which(tool) is None:
            sys.exit("no %s: apt-get install -y %s" % (tool, package))
    if seven is None:
        sys.exit("no 7-Zip: apt-get install -y 7zip")
    if not os.access(args.render, os.X_OK):
        sys.exit("no tessarin-render at %s: cmake --preset release && cmake --build --preset release" % args.render)
    if not os.path.isdir(args.samples):
        print("no samples folder at %s: nothing to time" % args.samples)
        return 0
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    work = tempfile.mkdtemp(prefix="packs-")
    try:
        art = os.path.join(work, "ART")
        count = make_folder(args.samples, art, args.files)
        names = sorted(os.listdir(art))
        subprocess.run(["zip", "-q", "-X", os.path.join(work, "ART.ZIP")] + names, cwd=art, **quiet)
        subprocess.run([seven, "a", "-t7z", "-ms=on", os.path.join(work, "ART.7Z")] + names, cwd=art, **quiet)
        subprocess.run(["tar", "czf", os.path.join(work, "ART.TAR.GZ")] + names, cwd=art, **quiet)
        runs = [("folder", art, count), ("ZIP", "ART.ZIP", count), ("7-Zip solid", "ART.7Z", count),
                ("tar.gz", "ART.TAR.GZ", count)]
        if args.tiny > 0:
            tiny = os.path.join(work, "TINY")
            make_tiny_folder(tiny, args.tiny)
            listing = "\n".join(sorted(os.listdir(tiny))).encode()
            subprocess.run(["zip", "-q", "-X", "-@", os.path.join(work, "TINY.ZIP")], cwd=tiny, input=listing,
                           **quiet)
            runs += [("tiny folder", tiny, args.tiny), ("tiny ZIP", "TINY.ZIP", args.tiny)]
        print("%d files (%d cores), workers: %s" % (count, len(os.sched_getaffinity(0)),
                                                   args.jobs or "one per core"))
        print("%-12s %9s %9s %8s %7s %10s" % ("input", "pictures", "seconds", "files/s", "ratio", "peak MB"))
        base = {}
        for label, source, expected in runs:
            path = source if os.path.isabs(source) else os.path.join(work, source)
            seconds, rendered, peak = export(args.render, args.jobs, path, os.path.join(work, "OUT"))
            rate = rendered / seconds
            group = "tiny" if label.startswith("tiny") else "real"
            ratio = "" if label.endswith("folder") else "%.2f" % (rate / base[group])
            if label.endswith("folder"):
                base[group] = rate
            note = "" if rendered == expected else "  (expected %d)" % expected
            print("%-12s %9d %9.2f %8.0f %7s %10.1f%s" % (label, rendered, seconds, rate, ratio, peak, note))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
