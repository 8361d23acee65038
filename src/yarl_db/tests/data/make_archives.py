#!/usr/bin/python3
"""Writes the zip archives of the stub-archive tests with CPython's zipfile (stored entries,
1980-01-01 timestamps) and the broken variants by editing their bytes; the CRC-32 of each entry
(zlib.crc32) goes to archives.txt. Run: /usr/bin/python3 make_archives.py"""
import io
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

ENTRIES = [
    ("stdlib/", b""),
    ("stdlib/json/", b""),
    ("stdlib/builtins.pyi", b"class object: ...\n"),
    ("stdlib/json/__init__.pyi", b"def dumps(obj: object) -> str: ...\n"),
    ("stdlib/VERSIONS", b"# modules\njson: 3.0-\n"),
    ("stdlib/bad.pyi", b"x = '\xff'\n"),
]


def archive(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, data)
    return bytearray(out.getvalue())


def local_header(data, name):
    at = data.index(b"PK\x03\x04")
    while True:
        (n,) = struct.unpack_from("<H", data, at + 26)
        if data[at + 30 : at + 30 + n] == name.encode():
            return at
        at = data.index(b"PK\x03\x04", at + 4)


def central_header(data, name):
    at = data.index(b"PK\x01\x02")
    while True:
        (n,) = struct.unpack_from("<H", data, at + 28)
        if data[at + 46 : at + 46 + n] == name.encode():
            return at
        at = data.index(b"PK\x01\x02", at + 4)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bytes(data))


good = archive(ENTRIES)
write("stubs.zip", good)

target = "stdlib/builtins.pyi"
# Encrypted: the flag's bit 0 in both headers.
enc = bytearray(good)
struct.pack_into("<H", enc, local_header(enc, target) + 6, 1)
struct.pack_into("<H", enc, central_header(enc, target) + 8, 1)
write("encrypted.zip", enc)
# A broken local header signature.
bad_local = bytearray(good)
bad_local[local_header(bad_local, target)] ^= 0xFF
write("bad_local_header.zip", bad_local)
# A data byte changed after the CRC was written.
bad_crc = bytearray(good)
at = local_header(bad_crc, target)
(n,) = struct.unpack_from("<H", bad_crc, at + 26)
bad_crc[at + 30 + n] ^= 0x20
write("bad_checksum.zip", bad_crc)
# The declared uncompressed size one short of the data.
short = bytearray(good)
at = central_header(short, target)
(size,) = struct.unpack_from("<I", short, at + 24)
struct.pack_into("<I", short, at + 24, size - 1)
write("short_size.zip", short)
# No end of central directory record.
write("no_end.zip", good[: len(good) - 22])

with open(os.path.join(HERE, "archives.txt"), "w") as f:
    f.write("# entry name, then its zlib.crc32 in hexadecimal\n")
    for name, data in ENTRIES:
        f.write(f"{name} {zlib.crc32(data):08x}\n")

# The directory listings of an archive whose entries are out of order, with a UTF-8 name and a
# code page 437 name (written as a placeholder, then its byte set): each listed directory with
# the entries CPython's zipfile decodes, in entry order, that lie directly in it.
LISTING = ["stdlib/", "stdlib/typing.pyi", "stdlib/os/", "stdlib/os/path.pyi", "stdlib/os/__init__.pyi",
           "stdlib/collections/", "stdlib/collections/abc.pyi", "stdlib/\u00fc.pyi", "stdlib/cafX.pyi", "stdlib/os/sub/",
           "stdlib/os/sub/deep.pyi", "other.txt"]
listing = archive([(name, b"") for name in LISTING])
for at in (local_header(listing, "stdlib/cafX.pyi"), central_header(listing, "stdlib/cafX.pyi")):
    i = listing.index(b"stdlib/cafX.pyi", at)
    listing[i + len("stdlib/caf")] = 0x82
write("listing.zip", listing)
names = zipfile.ZipFile(os.path.join(HERE, "listing.zip")).namelist()
with open(os.path.join(HERE, "listing.txt"), "w", encoding="utf-8") as f:
    f.write("# directory, then each entry directly in it (zipfile's names, entry order)\n")
    for directory in ("stdlib", "stdlib/os", "stdlib/./os/../collections", "stdlib/os/sub", "stdlib/none"):
        parts = []
        for p in directory.split("/"):
            if p == ".":
                continue
            if p == "..":
                parts.pop()
            else:
                parts.append(p)
        prefix = "/".join(parts) + "/"
        entries = [n for n in names if len(n) > len(prefix) and n.startswith(prefix) and
                   n[len(prefix):].count("/") == (1 if n.endswith("/") else 0)]
        f.write(directory + " " + " ".join(entries) + "\n")

