#!/usr/bin/env python3
"""The cost per entry of the pictures of images and of text-mode files,
made by the picture modules one file after another in one process (as a
batch worker makes them: benchmarks/kind_pictures_bench, built with the
benchmarks), side by side with the field's commands run once per file on
the same files (Debian's vipsthumbnail and ansilove, black boxes), in one
run:

  images       thumbnails into a 320 x 320 box: the module against
               vipsthumbnail per file (and, its best case, vipsthumbnail
               given every file at once)
  text mode    the picture: the module against ansilove per file; and the
               picture with its thumbnail, as the gallery needs them: the
               module against ansilove then vipsthumbnail per file

The files are the images and the XBin, BIN and TundraDraw entries of the
packs in ../shared/packs, each copied --copies times. Each figure is the
median of --runs runs, taken in turn; one core, one file at a time.

usage: benchmarks/pictures_vs_commands.py [--copies N] [--runs N] [--bench PATH] [--packs DIR]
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
IMAGES = (".png", ".gif", ".jpg", ".jpeg", ".bmp", ".webp", ".pcx")
TEXT_MODE = (".xb", ".bin", ".tnd", ".adf", ".idf", ".pcb")


def extract(packs, folder, copies):
    """The entries of every ZIP in packs, copies times each, in folder."""
    images, text_mode = [], []
    for pack_name in sorted(os.listdir(packs)):
        if not pack_name.lower().endswith(".zip"):
            continue
        with zipfile.ZipFile(os.path.join(packs, pack_name)) as pack:
            for entry in pack.namelist():
                ending = os.path.splitext(entry)[1].lower()
                kind = images if ending in IMAGES else text_mode if ending in TEXT_MODE else None
                if kind is None:
                    continue
                data = pack.read(entry)
                for copy in range(copies):
                    path = os.path.join(folder, "%03d-%04d%s" % (copy, len(images) + len(text_mode), ending))
                    with open(path, "wb") as out:
                        out.write(data)
                    kind.append(path)
    return images, text_mode


def wall(commands):
    start = time.perf_counter()
    for command in commands:
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def ways(bench, images, text_mode, out):
    """Each way of making the pictures: a name, the files it covers and a
    function that runs it once and returns its wall time."""
    box = "320x320>"

    def per_file(make):
        return lambda files: wall([make(i, f) for i, f in enumerate(files)])

    def thumb(i, f):
        return ["vipsthumbnail", f, "--size", box, "-o", os.path.join(out, "%d.png[strip]" % i)]

    def draw(i, f):
        return ["ansilove", "-o", os.path.join(out, "%d.png" % i), f]

    def ansilove_then_thumbnail(files):
        commands = []
        for i, f in enumerate(files):
            picture = os.path.join(out, "%d.png" % i)
            commands += [["ansilove", "-o", picture, f],
                         ["vipsthumbnail", picture, "--size", box, "-o", os.path.join(out, "%d.thumbnail.png[strip]" % i)]]
        return wall(commands)

    return [
        ("images: the module, one process", images, lambda files: wall([[bench, "thumbnails", out] + files])),
        ("images: vipsthumbnail per file", images, per_file(thumb)),
        ("images: vipsthumbnail, every file at once", images,
         lambda files: wall([["vipsthumbnail", "--size", box, "-o", os.path.join(out, "%s.png[strip]")] + files])),
        ("text mode, picture: the module, one process", text_mode,
         lambda files: wall([[bench, "pictures", out] + files])),
        ("text mode, picture: ansilove per file", text_mode, per_file(draw)),
        ("text mode, picture and thumbnail: the module", text_mode, lambda files: wall([[bench, "both", out] + files])),
        ("text mode, picture and thumbnail: ansilove, vipsthumbnail", text_mode, ansilove_then_thumbnail),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--copies", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--bench", default=os.path.join(ROOT, "build", "release", "benchmarks", "kind_pictures_bench"))
    parser.add_argument("--packs", default=os.path.join(ROOT, "..", "shared", "packs"))
    args = parser.parse_args()
    for command, package in [("ansilove", "ansilove"), ("vipsthumbnail", "libvips-tools")]:
        if shutil.which(command) is None:
            sys.exit("no %s: apt-get install -y %s" % (command, package))
    if not os.access(args.bench, os.X_OK):
        sys.exit("no kind_pictures_bench at %s: cmake --preset release && cmake --build --preset release" % args.bench)
    if not os.path.isdir(args.packs):
        sys.exit("no packs at %s: nothing to measure" % args.packs)
    work = tempfile.mkdtemp(prefix="tessarin-pictures-")
    try:
        images, text_mode = extract(args.packs, fresh(os.path.join(work, "in")), args.copies)
        out = os.path.join(work, "out")
        table = ways(args.bench, images, text_mode, out)
        times = {name: [] for name, _, _ in table}
        for _ in range(args.runs):
            for name, files, run in table:
                fresh(out)
                times[name].append(run(files))
        print("%d images, %d text-mode files (%d copies of the packs' entries), median of %d runs"
              % (len(images), len(text_mode), args.copies, args.runs))
        print("%-58s %10s %12s" % ("", "total s", "ms an entry"))
        for name, files, _ in table:
            median = statistics.median(times[name])
            print("%-58s %10.2f %12.2f" % (name, median, 1000 * median / len(files)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
