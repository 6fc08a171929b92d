#!/usr/bin/env python3
"""Writes small packs for the pack fuzzer's corpus into the folder given:
ZIP (stored, deflated, streamed with data descriptors, with folders, a
UTF-8 name and an empty one, and each of them with its central directory
damaged, to be read from the local headers), tar (with a symbolic and a hard
link), and tar compressed with gzip, bzip2 and xz. Each is made here, from
our own bytes."""
import io
import os
import sys
import tarfile
import zipfile

ART = b"\x1b[0;1;33mTESSARIN\x1b[0m \xb0\xb1\xb2\xdb\r\n" * 4
ENTRIES = [("ONE.ANS", ART), ("SUB/TWO.ANS", ART[::-1]), ("caf\u00e9.ANS", b"x"), (".HIDDEN", b"")]


def write_zip(path, method, streamed=False):
    target = io.BytesIO()
    sink = target
    if streamed:  # a stream without seeking makes the writer use data descriptors
        class Unseekable(io.RawIOBase):
            def writable(self):
                return True

            def write(self, b):
                return target.write(b)
        sink = Unseekable()
    with zipfile.ZipFile(sink, "w", method) as pack:
        pack.writestr(zipfile.ZipInfo("SUB/"), b"")
        for name, data in ENTRIES:
            pack.writestr(name, data)
    pack = target.getvalue()
    with open(path, "wb") as out:
        out.write(pack)
    # The same pack with the first central directory header's signature broken.
    central = pack.find(b"PK\x01\x02")
    with open(path.replace(".zip", "-central-damaged.zip"), "wb") as out:
        out.write(pack[:central] + b"XK" + pack[central + 2:])


def write_tar(path, mode):
    with tarfile.open(path, mode) as pack:
        for name, data in ENTRIES:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            pack.addfile(info, io.BytesIO(data))
        link = tarfile.TarInfo("LINK.ANS")
        link.type = tarfile.SYMTYPE
        link.linkname = "ONE.ANS"
        pack.addfile(link)
        hard = tarfile.TarInfo("HARD.ANS")
        hard.type = tarfile.LNKTYPE
        hard.linkname = "ONE.ANS"
        pack.addfile(hard)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_zip(os.path.join(folder, "stored.zip"), zipfile.ZIP_STORED)
    write_zip(os.path.join(folder, "deflated.zip"), zipfile.ZIP_DEFLATED)
    write_zip(os.path.join(folder, "streamed.zip"), zipfile.ZIP_DEFLATED, streamed=True)
    write_zip(os.path.join(folder, "bzip2.zip"), zipfile.ZIP_BZIP2)
    write_tar(os.path.join(folder, "plain.tar"), "w")
    write_tar(os.path.join(folder, "gzip.tar.gz"), "w:gz")
    write_tar(os.path.join(folder, "bzip2.tar.bz2"), "w:bz2")
    write_tar(os.path.join(folder, "xz.tar.xz"), "w:xz")


if __name__ == "__main__":
    main()
