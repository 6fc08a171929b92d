#!/usr/bin/env python3
"""Writes seeds for the picture fuzzers: small images of our own pixels
into IMAGES (PNG in RGB, RGBA, paletted and 16-bit grey, a two-frame GIF, a
BMP and a PCX, each written here byte by byte; with libvips's vips command
also a JPEG, a CMYK JPEG and a WebP of the RGB one), and small files of each
text-mode format into TEXT, each behind the byte that picks its format
(0 XBin, 1 BIN, 2 ADF, 3 IDF, 4 TundraDraw, 5 PCBoard). With PACKS, the
images and text-mode entries of the ZIPs there are added too.

With --plain the text-mode files are written without that byte, for
programs that take a file's format from its name.

usage: make_picture_seeds.py [--plain] IMAGES TEXT [PACKS]"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib


def png(width, height, colour_type, depth, rows, palette=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    body = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    if palette:
        body += chunk(b"PLTE", palette)
    raw = b"".join(b"\0" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def gif(width, frames):
    """Frames of palette indices below 128, as 8-bit LZW codes with a clear
    code before every 120 pixels, so that the code width never grows."""
    height = len(frames[0]) // width
    palette = bytes([255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255]) + bytes(3 * 124)
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF6, 0, 0) + palette
    out += b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for pixels in frames:
        codes = bytearray()
        for start in range(0, len(pixels), 120):
            codes += bytes([128]) + bytes(pixels[start:start + 120])
        codes += bytes([129])
        blocks = b"".join(bytes([len(codes[i:i + 255])]) + codes[i:i + 255] for i in range(0, len(codes), 255))
        out += b"!\xf9\x04\x00\x0a\x00\x00\x00" + b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
        out += b"\x07" + blocks + b"\x00"
    return out + b";"


def bmp(width, height, pixel):
    stride = (width * 3 + 3) // 4 * 4
    rows = b"".join((b"".join(bytes(pixel(x, y)[::-1]) for x in range(width))).ljust(stride, b"\0")
                    for y in reversed(range(height)))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + rows


def pcx(width, height, index):
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72) + bytes(48)
    header += struct.pack("<BBHHHH", 0, 1, width, 1, 0, 0) + bytes(54)
    data = bytearray()
    for y in range(height):
        for x in range(width):
            value = index(x, y)
            data += bytes([0xC1, value]) if value >= 0xC0 else bytes([value])
    palette = b"\x0c" + bytes((i * 7 + c * 50) % 256 for i in range(256) for c in range(3))
    return header + bytes(data) + palette


def images():
    rgb_rows = [bytes(v for x in range(16) for v in (x * 16, y * 16, 128)) for y in range(12)]
    rgba_rows = [bytes(v for x in range(16) for v in (x * 16, 0, 255, 255 if x < 8 else 0)) for y in range(12)]
    palette_rows = [bytes((x + y) % 4 for x in range(16)) for y in range(12)]
    grey_rows = [b"".join(struct.pack(">H", x * 4000 + y) for x in range(16)) for y in range(12)]
    frame = [((x // 4) + (y // 4)) % 3 for y in range(12) for x in range(16)]
    return {
        "rgb.png": png(16, 12, 2, 8, rgb_rows),
        "rgba.png": png(16, 12, 6, 8, rgba_rows),
        "palette.png": png(16, 12, 3, 8, palette_rows, bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9])),
        "grey16.png": png(16, 12, 0, 16, grey_rows),
        "animation.gif": gif(16, [frame, [2 - p for p in frame]]),
        "picture.bmp": bmp(17, 11, lambda x, y: (x * 15, y * 20, 99)),
        "picture.pcx": pcx(17, 11, lambda x, y: (x * 13 + y * 7) % 256),
    }


def cells(count):
    return bytes(v for i in range(count) for v in (32 + (i * 7) % 200, (i * 13) % 256))


def sauce(data_type, file_type, info1=0, flags=0):
    return (b"\x1aSAUCE00" + b"Title".ljust(35) + bytes(40) + b"20240101" + bytes(4)
            + struct.pack("<BBHHHHBB", data_type, file_type, info1, 0, 0, 0, 0, flags) + bytes(22))


def text_files():
    font = bytes((c * 31 + r * 17) % 256 for c in range(256) for r in range(16))
    palette16 = bytes((i * 5) % 64 for i in range(48))
    xbin = b"XBIN\x1a" + struct.pack("<HHBB", 16, 4, 16, 7) + palette16 + font + b"\x3f" + cells(64)
    adf = b"\x01" + bytes((i * 3) % 64 for i in range(192)) + font + cells(240)
    idf = (b"\x041.4" + struct.pack("<4H", 0, 0, 79, 2) + cells(70) + bytes([1, 0, 100, 0, 0xB1, 0x1E])
           + cells(70) + font + palette16)
    tundra = (b"\x18TUNDRA24" + bytes([2, 0, 255, 128, 0]) + b"Tundra" + bytes([6, 0, 0, 0, 255, 0, 40, 40, 40])
              + b"\xdb" * 100 + b"\x01" + struct.pack(">II", 4, 10) + b"moved")
    pcboard = b"@X1FWhite on blue@X07 grey\r\n@CLS@@X0AGreen\r\n" + b"\xb2" * 90 + b"\r\n"
    return {
        "small.xb": (0, xbin),
        "sauce40.bin": (1, cells(285) + sauce(5, 20, 0, 1)),
        "plain.bin": (1, cells(480)),
        "small.adf": (2, adf),
        "small.idf": (3, idf),
        "small.tnd": (4, tundra + sauce(1, 8, 80)),
        "small.pcb": (5, pcboard),
    }


IMAGE_ENDINGS = (".png", ".gif", ".jpg", ".jpeg", ".bmp", ".webp", ".pcx")
TEXT_FORMATS = {".xb": 0, ".bin": 1, ".adf": 2, ".idf": 3, ".tnd": 4, ".pcb": 5}


def pack_entries(packs):
    for name in sorted(os.listdir(packs)):
        if not name.lower().endswith(".zip"):
            continue
        with zipfile.ZipFile(os.path.join(packs, name)) as pack:
            for entry in pack.namelist():
                yield name, entry, pack.read(entry)


def main():
    arguments = sys.argv[1:]
    plain = arguments[:1] == ["--plain"]
    if plain:
        arguments = arguments[1:]
    image_dir, text_dir = arguments[0], arguments[1]
    os.makedirs(image_dir, exist_ok=True)
    os.makedirs(text_dir, exist_ok=True)
    for name, data in images().items():
        with open(os.path.join(image_dir, name), "wb") as out:
            out.write(data)
    if shutil.which("vips"):
        rgb = os.path.join(image_dir, "rgb.png")
        for target, command in [("rgb.jpg", ["copy"]), ("rgb.webp", ["copy"]), ("cmyk.jpg", ["colourspace"])]:
            extra = ["cmyk"] if command == ["colourspace"] else []
            subprocess.run(["vips"] + command + [rgb, os.path.join(image_dir, target)] + extra, check=True)
    for name, (format_byte, data) in text_files().items():
        with open(os.path.join(text_dir, name), "wb") as out:
            out.write((b"" if plain else bytes([format_byte])) + data)
    if len(arguments) > 2 and os.path.isdir(arguments[2]):
        for n, (pack, entry, data) in enumerate(pack_entries(arguments[2])):
            ending = os.path.splitext(entry)[1].lower()
            if ending in IMAGE_ENDINGS:
                with open(os.path.join(image_dir, "pack-%d%s" % (n, ending)), "wb") as out:
                    out.write(data)
            elif ending in TEXT_FORMATS and len(data) < 70000:
                with open(os.path.join(text_dir, "pack-%d%s" % (n, ending)), "wb") as out:
                    out.write((b"" if plain else bytes([TEXT_FORMATS[ending]])) + data)


if __name__ == "__main__":
    main()
