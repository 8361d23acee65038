#!/usr/bin/env python3
"""Golden bytes of the program and machine records' small forms, made and checked with cbor2.

Each case is a name and the structure its writer must produce; `machine_forms.txt` holds one line
per case, the name and the structure's CBOR as cbor2 encodes it (shortest heads, definite lengths,
maps in insertion order, floats in 64 bits). snapshot_progress_test.cpp runs the writer of each
name and compares its bytes with the line; `--check` decodes every line again.

    /usr/bin/python3 machine_forms.py          # writes machine_forms.txt
    /usr/bin/python3 machine_forms.py --check  # exits 1 on any difference
"""
import sys
from pathlib import Path

import cbor2

from snapshot_forms import write_or_check

NONE_GRAPH = {"graph": {"nodes": ["None"]}, "root": 0}
ID = bytes(range(16))

CASES = [
    # Value graphs.
    ("graph of None", NONE_GRAPH),
    ("graph of a list holding a number", {"graph": {"nodes": [{"Int": 1}, {"List": [0, 0]}]}, "root": 1}),
    ("node Time without offset", {"Time": {"hour": 23, "minute": 59, "second": 1, "microsecond": 5,
                                          "offset_seconds": None, "timezone_name": None, "fold": 1}}),
    ("node BigInt zero", {"BigInt": [0, []]}),
    ("node BigInt 2^64", {"BigInt": [1, [0, 0, 1]]}),
    ("node Float 1.0", {"Float": 1.0}),
    ("node Int -25", {"Int": -25}),
    ("node DateTime with offset", {"DateTime": {"year": 2024, "month": 6, "day": 9, "hour": 7, "minute": 5,
                                                "second": 3, "microsecond": 500000, "offset_seconds": -3600,
                                                "timezone_name": "X"}}),
    ("node ClassType", {"ClassType": {"name": "P", "id": ID, "host_defined": True, "is_dataclass": True,
                                      "attrs": [[1, 2]], "eq": {"Fields": ["a", "b"]}, "hash": "Unhashable"}}),
    ("node FileHandle rb+", {"FileHandle": {"path": "f", "mode": {"ReadUpdate": True}, "position": 3}}),
    ("node Exception", {"Exception": {"exc_type": "ValueError", "arg": None}}),
    ("node NamedTuple", {"NamedTuple": {"type_name": "P", "field_names": ["x"], "values": [0]}}),
    ("call args", {"graph": {"nodes": [{"Int": 1}, {"String": "k"}]}, "arg_ids": [0], "kwarg_ids": [[1, 0]]}),
    # Operating-system calls.
    ("os Exists", {"Exists": "x"}),
    ("os GetEnviron", "GetEnviron"),
    ("os DateToday", "DateToday"),
    ("os DateTimeNow", {"DateTimeNow": None}),
    ("os DateTimeNow in +01:00", {"DateTimeNow": {"offset_seconds": 3600, "name": None}}),
    ("os DateTimeNow in -01:00", {"DateTimeNow": {"offset_seconds": -3600, "name": "W"}}),
    ("os Scan", {"Scan": {"path": "/d", "max_depth": None, "follow_symlinks": False, "pattern": None,
                          "case_sensitive": None, "recurse_symlinks": False}}),
    ("os Open ab", {"Open": {"path": "f", "mode": {"Append": True}}}),
    ("os WriteBytesAt", {"WriteBytesAt": {"path": "f", "offset": 300, "data": b"\x00\xff"}}),
    ("os Time", {"Time": "PerfCounter"}),
    ("os Sleep", {"Sleep": {"secs": 1, "nanos": 5}}),
    ("os Getenv", {"Getenv": {"key": "HOME", "default": NONE_GRAPH}}),
    ("os GetTypeHints class", {"GetTypeHints": {"Class": ID}}),
    ("os ImportStubs", {"ImportStubs": ["a", "b"]}),
    # Options, names, positions, scopes.
    ("options off", {"assert_message_annotations": "Off", "source_scan_threshold": 4096}),
    ("options 200 bytes", {"assert_message_annotations": {"MaxBytes": 200}, "source_scan_threshold": 0}),
    ("global names", {"slots": [300, 129]}),
    ("random unseeded", {"module": {"rng": None, "gauss_next": None}, "derived": None}),
]


def main():
    return write_or_check(CASES, Path(__file__).with_name("machine_forms.txt"), cbor2.dumps)


if __name__ == "__main__":
    sys.exit(main())
