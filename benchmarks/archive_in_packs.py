#!/usr/bin/env python3
"""An archive in packs against the same files loose, side by side in one run:
FILES copies of the samples (made here, as throughput_vs_ansilove.py makes its
folder) in folders of PER files, and the same folders as ZIP packs (one ZIP a
folder, deflated). Each measure is the median of --runs runs, the loose and the
packed inputs taking turns, with tessarin-render at its default settings
(one worker per core), each run started once the files of the last are on
disk:

  export   tessarin-render -o OUT INPUT (a picture a file or entry)
  site     tessarin-render --site SITE INPUT, from nothing
  again    the same over the finished site, nothing changed

Printed: each median, packs / loose for each (for the export, as a speed:
loose time / packs time), site / export for the packs, the re-run per 10,000
pictures, and for the site from nothing the peak memory (the proportional set
size of the tool and its workers, sampled every 20 ms) and the site's size on
disk against the inputs'.

With --packs-only the loose files are not made or timed (an archive of
100,000 entries takes 4.4 GB loose): the packs alone, the same measures.

usage: benchmarks/archive_in_packs.py [--files N] [--per N] [--runs N] [--packs-only] [--render PATH]
                                      [--samples DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "benchmarks"))
from throughput_vs_ansilove import tree_pss_kb  # noqa: E402


def make_inputs(samples, work, count, per, with_loose=True):
    names = sorted(n for n in os.listdir(samples) if os.path.isfile(os.path.join(samples, n)))
    data = [open(os.path.join(samples, n), "rb").read() for n in names]
    loose = os.path.join(work, "loose")
    packs = os.path.join(work, "packs")
    os.makedirs(packs)
    made = 0
    while made < count:
        folder = "P%04d" % (made // per)
        if with_loose:
            os.makedirs(os.path.join(loose, folder))
        with zipfile.ZipFile(os.path.join(packs, folder + ".ZIP"), "w", zipfile.ZIP_DEFLATED) as pack:
            for _ in range(min(per, count - made)):
                name = "%06d-%s" % (made, names[made % len(names)])
                if with_loose:
                    with open(os.path.join(loose, folder, name), "wb") as f:
                        f.write(data[made % len(names)])
                pack.writestr(name, data[made % len(names)])
                made += 1
    return loose, packs, made


def run(command):
    """Seconds and peak memory (MB) of one run, started with nothing of
    the runs before it still to be written to disk (each run writes up to
    gigabytes, which would otherwise slow the next one's writes)."""
    os.sync()
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_pss_kb(process.pid))
        time.sleep(0.02)
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit("%s ended with %d" % (" ".join(command), process.returncode))
    return seconds, peak / 1024


def disk_mb(path):
    total = 0
    for folder, _, files in os.walk(path):
        for name in files:
            total += os.lstat(os.path.join(folder, name)).st_blocks * 512
    return total / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--per", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--packs-only", action="store_true")
    parser.add_argument("--render", default=os.path.join(ROOT, "build", "release", "tessarin-render"))
    parser.add_argument("--samples", default=os.path.join(ROOT, "..", "shared", "samples"))
    args = parser.parse_args()
    if not os.access(args.render, os.X_OK):
        sys.exit("no tessarin-render at %s: cmake --preset release && cmake --build --preset release" % args.render)
    if not os.path.isdir(args.samples):
        print("no samples folder at %s: nothing to time" % args.samples)
        return 0
    work = tempfile.mkdtemp(prefix="archive-in-packs-")
    try:
        loose, packs, count = make_inputs(args.samples, work, args.files, args.per, not args.packs_only)
        kinds = ("packs",) if args.packs_only else ("loose", "packs")
        times = {(kind, what): [] for kind in kinds for what in ("export", "site", "again")}
        peaks = {kind: [] for kind in kinds}
        sizes = {}
        for _ in range(args.runs):
            for kind, source in (("loose", loose), ("packs", packs)):
                if kind not in kinds:
                    continue
                out = os.path.join(work, "out-" + kind)
                site = os.path.join(work, "site-" + kind)
                shutil.rmtree(out, ignore_errors=True)
                times[(kind, "export")].append(run([args.render, "-o", out, source])[0])
                shutil.rmtree(out, ignore_errors=True)
                shutil.rmtree(site, ignore_errors=True)
                seconds, peak = run([args.render, "--site", site, source])
                times[(kind, "site")].append(seconds)
                peaks[kind].append(peak)
                times[(kind, "again")].append(run([args.render, "--site", site, source])[0])
                sizes[kind] = disk_mb(site)
        median = {key: statistics.median(value) for key, value in times.items()}
        print("%d files in folders and packs of %d, %d workers, median of %d runs taking turns" %
              (count, args.per, len(os.sched_getaffinity(0)), args.runs))
        for what in ("export", "site", "again"):
            print("%-7s " % what + "   ".join("%s %7.2f s" % (kind, median[(kind, what)]) for kind in kinds))
        if not args.packs_only:
            print("export of the packs at %.2f x the speed of the loose files" %
                  (median[("loose", "export")] / median[("packs", "export")]))
            print("site of the loose files: %.2f x their export" %
                  (median[("loose", "site")] / median[("loose", "export")]))
        print("site of the packs: %.2f x their export" % (median[("packs", "site")] / median[("packs", "export")]))
        for kind in kinds:
            print("again (%s): %.2f s per 10,000 pictures" % (kind, median[(kind, "again")] * 10000 / count))
            print("site from nothing (%s): peak %.0f MB; %.0f MB on disk against %.0f MB of input" %
                  (kind, max(peaks[kind]), sizes[kind], disk_mb(loose if kind == "loose" else packs)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
