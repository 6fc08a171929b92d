#!/usr/bin/env python3
"""Writes the gallery's test tree into DIR (which must not exist): a year
folder with packs of the kinds Python writes (ZIP stored, deflated, bzip2
and LZMA, with code page 437 and UTF-8 names; tar plain, gzip, bzip2 and xz)
and, when bsdtar is installed, 7-Zip, cpio, ISO 9660 and XAR packs; loose
files; a FILE_ID.DIZ; SAUCE records; a pack inside a pack; a pack that is
cut short; the hostile names and fields the pages must show as text; and a
pack with an entry of each kind, where a document, music and a program
come before its first picture and some are named as another kind. The art
is the project's own demo art (demo/); the kinds are tiny files made here.
--list prints each file and what it is for.

usage: tests/site/make_site_tree.py [--list] DIR
"""
import argparse
import io
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

HOSTILE_NAMES = [
    "<script>alert('name')<\\script>.ans",
    '"><img src=x onerror=alert(1)>.ans',
    "javascript:alert(1).ans",
    "ctrl\x01\x1b[31mred\x7f.ans",
    "index.html",
    "~tilde.ans",
]
HOSTILE_SAUCE = ("<script>alert('title')</script>", '"><img src=x onerror=alert(2)>', "javascript:alert(3)")
CP437_NAME = b"\xb0\xb1\xb2\xdb.ans"  # shades in code page 437, not UTF-8


def demo(name):
    with open(os.path.join(ROOT, "demo", name), "rb") as f:
        return f.read()


def field(text, size):
    data = text.encode("cp437", "replace")[:size]
    return data + b" " * (size - len(data))


def with_sauce(art, title, author, group, date="19960514"):
    record = b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + date.encode()
    return art + b"\x1a" + record + b"\0" * (128 - len(record))


def pack_files():
    """The entries of every pack: a DIZ, art with SAUCE, art in a sub-folder."""
    return [
        ("FILE_ID.DIZ", b"\x1b[1;36mTEST\x1b[0m pack of May 1996\r\nthree pictures\r\n"),
        ("LOGO.ANS", with_sauce(demo("LOGO.ANS"), "Logo", "Ann Artist", "Test Group")),
        ("SUB/COLORS.ANS", with_sauce(demo("COLORS.ANS"), "Colours", "ann artist ", "TEST GROUP")),
    ]


class Cp437Info(zipfile.ZipInfo):
    """A name as a DOS packer wrote it: code page 437, no UTF-8 flag."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("cp437"), self.flag_bits


def zip_bytes(files, method, utf8=True):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=method) as z:
        for name, data in files:
            info = (zipfile.ZipInfo if utf8 else Cp437Info)(name, date_time=(1996, 5, 14, 12, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return buffer.getvalue()


def tar_bytes(files, mode):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode=mode) as t:
        for name, data in files:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 832075200
            t.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def bsdtar_bytes(files, options):
    with tempfile.TemporaryDirectory() as folder:
        for name, data in files:
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        out = os.path.join(folder, "..", os.path.basename(folder) + ".pack")
        subprocess.run(["bsdtar", "-c", "-f", out] + options + ["-C", folder] + [n for n, _ in files], check=True)
        with open(out, "rb") as f:
            data = f.read()
        os.remove(out)
        return data


# ---- the kinds pack: tiny files of each kind, made here -------------------------


def png_bytes(width, height):
    """An RGB PNG of colour steps (8 bits a channel, no filter)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + b"".join(bytes((x * 10 % 256, y * 25 % 256, 128)) for x in range(width))
                    for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def gif_bytes(width, height):
    """A GIF of four colours. Its LZW codes stay 3 bits wide: a clear code
    before every two pixels keeps the code table from growing."""
    palette = b"\x00\x00\x00\xff\x55\x55\x55\xff\x55\xff\xff\xff"
    pixels = [(x // 3 + y // 2) % 4 for y in range(height) for x in range(width)]
    codes = []
    for i in range(0, len(pixels), 2):
        codes += [4] + pixels[i:i + 2]
    codes.append(5)
    bits = sum(code << (3 * i) for i, code in enumerate(codes))
    data = bits.to_bytes((3 * len(codes) + 7) // 8, "little")
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    screen = struct.pack("<HHBBB", width, height, 0x91, 0, 0)
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    return b"GIF89a" + screen + palette + image + b"\x02" + blocks + b"\x00\x3b"


def mp3_bytes(frames):
    """Silent MPEG-1 layer III frames, mono, 128 kbit/s at 44.1 kHz: a
    header, side information that codes nothing, and zeros."""
    length = 144 * 128000 // 44100
    return (b"\xff\xfb\x90\xc0" + b"\0" * (length - 4)) * frames


def mod_bytes(title):
    """A 31-sample module with the M.K. tag: a title, empty samples, a song
    of one empty pattern."""
    samples = (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 31
    song = bytes([1, 127]) + b"\0" * 128
    return title.encode("ascii").ljust(20, b"\0") + samples + song + b"M.K." + b"\0" * (64 * 4 * 4)


def xbin_bytes(width, height):
    """An XBin of plain cells (no palette, no font, no compression)."""
    cells = b"".join(bytes([0xdb if (x + y) % 2 else ord("X"), (x % 15) + 1]) for y in range(height)
                     for x in range(width))
    return b"XBIN\x1a" + struct.pack("<HHBB", width, height, 16, 0) + cells


def c64_basic_bytes():
    """10 PRINT "HELLO", loaded at 0801h: the line's link, its number, the
    PRINT token and its text, then the end of the program."""
    line = struct.pack("<H", 10) + b'\x99 "HELLO"\0'
    return b"\x01\x08" + struct.pack("<H", 0x0801 + 2 + len(line)) + line + b"\0\0"


KINDS_PACK = "1996/KINDS.ZIP"
KINDS_MOD_TITLE = "Kinds Test Tune"


def kinds_files():
    """(name, bytes, what it is for), in the pack's order: the cover is the
    first picture, after the DIZ, a document, music and a program."""
    return [
        ("FILE_ID.DIZ", b"KINDS pack\r\none entry of each kind\r\n", "the pack's description"),
        ("README.HTM", b"<!doctype html>\r\n<title>Read me</title>\r\n<p>About the kinds pack.</p>\r\n",
         "an HTML note: a document stored as ~art, never served as a page"),
        ("SILENCE.MP3", mp3_bytes(40), "MP3 music, a second of silent frames: a player"),
        ("TUNE.MOD", mod_bytes(KINDS_MOD_TITLE), "a tracker module: its title is the page's heading"),
        ("HELLO.PRG", c64_basic_bytes(), "a C64 BASIC program: a card, no picture"),
        ("PICTURE.ANS", png_bytes(24, 10), "a PNG named .ANS: an image, the pack's cover"),
        ("COLOURS.TXT", b"\x1b[1;33mKINDS\x1b[0m \x1b[44;37m \xdb\xb2\xb1\xb0 \x1b[0m\r\n"
                        b"\x1b[32mtext art named .TXT\x1b[0m\r\n", "ANSI named .TXT: text art"),
        ("DOTS.GIF", gif_bytes(20, 12), "a GIF image"),
        ("TINY.XB", xbin_bytes(16, 3), "an XBin: a picture libansilove draws"),
    ]


def tree():
    """(path below DIR, bytes, what it is for)"""
    files = pack_files()
    made = [
        ("1996/TEST-STORED.ZIP", zip_bytes(files, zipfile.ZIP_STORED), "ZIP, stored, UTF-8 names"),
        ("1996/TEST-DEFLATE.ZIP", zip_bytes(files, zipfile.ZIP_DEFLATED), "ZIP, deflated"),
        ("1996/TEST-BZIP2.ZIP", zip_bytes(files, zipfile.ZIP_BZIP2), "ZIP, bzip2"),
        ("1996/TEST-LZMA.ZIP", zip_bytes(files, zipfile.ZIP_LZMA), "ZIP, LZMA"),
        ("1996/TEST-CP437.ZIP", zip_bytes([(CP437_NAME.decode("cp437"), demo("LOGO.ANS"))] + files,
                                          zipfile.ZIP_DEFLATED, utf8=False), "ZIP, code page 437 names"),
        ("1996/test-plain.tar", tar_bytes(files, "w"), "tar"),
        ("1996/test-gzip.tar.gz", tar_bytes(files, "w:gz"), "tar, gzip"),
        ("1996/test-bzip2.tar.bz2", tar_bytes(files, "w:bz2"), "tar, bzip2"),
        ("1996/test-xz.tar.xz", tar_bytes(files, "w:xz"), "tar, xz"),
        ("1996/NESTED.ZIP", zip_bytes([("INNER.ZIP", zip_bytes(files, zipfile.ZIP_DEFLATED)),
                                       ("OUTER.ANS", demo("TALL.ANS"))], zipfile.ZIP_DEFLATED), "a pack inside a pack: a pack page of its own below its outer pack's"),
        ("1996/CUT.ZIP", zip_bytes(files + [("BIG.ANS", b"\xdb" * 20000)], zipfile.ZIP_STORED)[:-6000],
         "a pack cut short: its page says so, the run ends with 1"),
        ("1996/FILE_ID.DIZ", b"A loose DIZ in a folder\r\n", "a loose FILE_ID.DIZ (a picture, no card)"),
        ("1996/TALL.ANS", with_sauce(demo("TALL.ANS"), "Tall", "Bea Draw", "Other Group"), "loose file, SAUCE"),
        ("COLORS.ANS", demo("COLORS.ANS"), "loose file at the top, no SAUCE"),
        ("HOSTILE.ANS", with_sauce(demo("LOGO.ANS"), *HOSTILE_SAUCE), "hostile SAUCE title, author, group"),
        ("1996/HOSTILE.ZIP", zip_bytes([(n, demo("LOGO.ANS")) for n in HOSTILE_NAMES], zipfile.ZIP_DEFLATED),
         "hostile entry names"),
        (KINDS_PACK, zip_bytes([(n, d) for n, d, _ in kinds_files()], zipfile.ZIP_DEFLATED),
         "an entry of each kind, in this order:"),
    ]
    made += [("hostile/" + n.replace("\\", "_"), demo("COLORS.ANS"), "hostile file name") for n in HOSTILE_NAMES]
    if shutil.which("bsdtar"):
        for name, options, what in [("test.7z", ["--format", "7zip"], "7-Zip"), ("test.cpio", ["--format", "newc"], "cpio"),
                                    ("test.iso", ["--format", "iso9660"], "ISO 9660"), ("test.xar", ["--format", "xar"], "XAR")]:
            made.append(("1996/" + name, bsdtar_bytes(files, options), what + " (bsdtar)"))
    return made


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("dir")
    args = parser.parse_args()
    if os.path.exists(args.dir):
        sys.exit("%s exists: give a new folder" % args.dir)
    made = tree()
    for path, data, what in made:
        full = os.path.join(args.dir, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        if args.list:
            print("%-40s %s" % (path.encode("unicode_escape").decode(), what))
            for name, _, entry_what in kinds_files() if path == KINDS_PACK else []:
                print("  %-38s %s" % (name, entry_what))
    # A name that is no UTF-8: the shades as code page 437 bytes.
    with open(os.path.join(os.fsencode(args.dir), b"hostile", CP437_NAME), "wb") as f:
        f.write(demo("LOGO.ANS"))
    os.makedirs(os.path.join(args.dir, "empty-folder"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
