#!/usr/bin/python3
"""Packs the stub archive: the stored zip the checker reads its standard library from.

The entries, in this order: LICENSE, source_commit.txt, the directories under stdlib/, then
every file under stdlib/ except its README.md (both groups sorted by their upper-cased paths,
which puts "_" names after the letters). Every entry is stored (method 0), flags 0, dated 1980-01-01 00:00:00, with
no extra field and no archive comment, so the same stub texts always give the same bytes.
source_commit.txt holds the SHA-1 of the packed stubs (each file's archive path, a zero byte
and its content, in archive order) and a newline.

Before packing, stdlib/VERSIONS is checked against the stubs: every top-level module has a
line except `enum`, and every line names a module of the archive.

  pack_stubs.py --zip OUT.zip --cpp OUT.cpp   writes the archive and its C++ byte array
  pack_stubs.py --check ARCHIVE.zip           fails unless ARCHIVE.zip is a fresh pack
"""
import argparse
import hashlib
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
STDLIB = os.path.join(HERE, "stdlib")
DOS_DATE = (0 << 9) | (1 << 5) | 1  # 1980-01-01
DOS_TIME = 0
NOT_IN_VERSIONS = {"enum"}  # present in the archive, without a VERSIONS line


def stub_files():
    files, dirs = [], []
    for root, dirnames, filenames in os.walk(STDLIB):
        dirnames.sort()
        rel = os.path.relpath(root, HERE).replace(os.sep, "/")
        dirs.append(rel + "/")
        for name in filenames:
            if name.startswith(".") or name.endswith("~") or name == "README.md":
                continue
            files.append(rel + "/" + name)
    return sorted(dirs, key=str.upper), sorted(files, key=str.upper)


def read(rel):
    with open(os.path.join(HERE, rel), "rb") as f:
        return f.read()


def check_versions(files):
    modules = set()
    for path in files:
        if not path.endswith(".pyi"):
            continue
        parts = path[len("stdlib/"):-len(".pyi")].split("/")
        if parts[-1] == "__init__":
            parts.pop()
        modules.add(".".join(parts))
    listed = set()
    for number, line in enumerate(read("stdlib/VERSIONS").decode().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, _, versions = line.partition(":")
        name = name.strip()
        if not versions.strip().endswith("-"):
            sys.exit(f"stdlib/VERSIONS:{number}: `{line}` needs the form `module: 3.x-`")
        listed.add(name)
    top_level = {m.split(".")[0] for m in modules}
    missing = sorted(top_level - listed - NOT_IN_VERSIONS)
    extra = sorted(listed - modules)
    wrongly = sorted(listed & NOT_IN_VERSIONS)
    if missing or extra or wrongly:
        sys.exit(f"stdlib/VERSIONS disagrees with the stubs: no line for {missing}, lines without a stub "
                 f"{extra}, lines that must not be there {wrongly}")


def pack():
    dirs, files = stub_files()
    check_versions(files)
    digest = hashlib.sha1()
    for path in files:
        digest.update(path.encode() + b"\0" + read(path))
    entries = [("LICENSE", read("LICENSE")), ("source_commit.txt", (digest.hexdigest() + "\n").encode())]
    entries += [(d, b"") for d in dirs]
    entries += [(f, read(f)) for f in files]

    out = bytearray()
    central = bytearray()
    for name, data in entries:
        raw = name.encode()
        crc = zlib.crc32(data)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, DOS_TIME, DOS_DATE, crc, len(data), len(data), len(raw), 0)
        out += raw + data
        attributes = 0x10 if name.endswith("/") else 0
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, DOS_TIME, DOS_DATE, crc, len(data),
                               len(data), len(raw), 0, 0, 0, 0, attributes, offset)
        central += raw
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), start, 0)
    return bytes(out)


def cpp_source(data):
    lines = [
        "// Written by src/orvik_typeshed/pack_stubs.py from the stubs under src/orvik_typeshed/stdlib.",
        "#include \"orvik_typeshed/stub_archive.h\"",
        "",
        "namespace orvik::typeshed {",
        "",
        "namespace {",
        f"alignas(8) constexpr unsigned char kArchive[{len(data)}] = {{",
    ]
    for at in range(0, len(data), 32):
        lines.append("    " + ",".join(str(b) for b in data[at:at + 32]) + ",")
    lines += [
        "};",
        "}  // namespace",
        "",
        "std::span<const uint8_t> stub_archive_bytes() { return std::span<const uint8_t>(kArchive, sizeof kArchive); }",
        "",
        "}  // namespace orvik::typeshed",
        "",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip")
    parser.add_argument("--cpp")
    parser.add_argument("--check")
    args = parser.parse_args()
    data = pack()
    if args.check:
        with open(args.check, "rb") as f:
            built = f.read()
        if built != data:
            sys.exit(f"{args.check} is not the pack of the stubs in the tree ({len(built)} bytes, a fresh pack "
                     f"has {len(data)}): rebuild orvik_typeshed")
        print(f"{args.check}: current ({len(data)} bytes)")
        return
    for path, content in ((args.zip, data), (args.cpp, cpp_source(data).encode())):
        if not path:
            continue
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        old = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                old = f.read()
        if old != content:
            with open(path, "wb") as f:
                f.write(content)


if __name__ == "__main__":
    main()
