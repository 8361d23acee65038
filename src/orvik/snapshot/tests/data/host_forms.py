#!/usr/bin/env python3
"""Inputs to the readers of the operating-system calls, value-graph nodes and graphs and external
functions, made with cbor2, each with what the reader must give.

Each case is a name, a reader, the input structure and the outcome: the structure the writer must
produce for what was read (the canonical form: every key, the writer's key order, absent optional
values as null), a text describing what was read, or the exact refusal. `host_forms.txt` holds one
line per case: `name|reader|input hex|=canonical hex`, `|~text` or `|!refusal`.
snapshot_host_forms_test.cpp runs the reader on each input and compares; `--check` makes the lines
again and compares them with the file.

    /usr/bin/python3 host_forms.py          # writes host_forms.txt
    /usr/bin/python3 host_forms.py --check  # exits 1 on any difference
"""
import io
import sys
from pathlib import Path

import cbor2

from snapshot_forms import Indefinite as IndefiniteMap, encode_indefinite as encode_indefinite_map

DECODE = "decode error: "
ID = bytes(range(16))


class Raw(bytes):
    """Bytes written as they are: an item in a form cbor2 would not choose."""


class Pairs(list):
    """A definite map of (key, value) pairs in order: repeated keys, keys that are not texts."""


class IndefiniteList(list):
    """An array opened with 0x9f and closed with the break byte."""


def encode_raw(encoder, value):
    encoder.write(bytes(value))


def encode_pairs(encoder, value):
    encoder.encode_length(5, len(value))
    for key, item in value:
        encoder.encode(key)
        encoder.encode(item)


def encode_indefinite_list(encoder, value):
    encoder.write(b"\x9f")
    for item in value:
        encoder.encode(item)
    encoder.write(b"\xff")


def encode(structure):
    out = io.BytesIO()
    encoder = cbor2.CBOREncoder(out)
    encoder._encoders[Raw] = encode_raw
    encoder._encoders[Pairs] = encode_pairs
    encoder._encoders[IndefiniteMap] = encode_indefinite_map
    encoder._encoders[IndefiniteList] = encode_indefinite_list
    encoder.encode(structure)
    return out.getvalue()


def f32(x):
    return Raw(b"\xfa" + __import__("struct").pack(">f", x))


def missing(key):
    return "!" + DECODE + f"missing field `{key}`"


def duplicate(key):
    return "!" + DECODE + f"duplicate field `{key}`"


def untagged(name):
    return "!" + DECODE + f"data did not match any variant of untagged enum {name}"


TIME_FUNCTIONS = ["Time", "TimeNs", "Monotonic", "MonotonicNs", "PerfCounter", "PerfCounterNs", "Gmtime",
                  "Localtime", "Asctime", "Ctime", "Strftime"]


def scan(**fields):
    record = {"path": "/d", "max_depth": None, "follow_symlinks": True, "pattern": None, "case_sensitive": None,
              "recurse_symlinks": False}
    record.update(fields)
    return {"Scan": record}


def import_args(module, search_path=()):
    return {"Import": {"module": module, "search_path": list(search_path)}}


DATETIME = {"year": 2024, "month": 2, "day": 29, "hour": 7, "minute": 5, "second": 3, "microsecond": 9,
            "offset_seconds": None, "timezone_name": None}
TIME = {"hour": 23, "minute": 59, "second": 1, "microsecond": 5, "offset_seconds": None, "timezone_name": None,
        "fold": 1}
CLASS_TYPE = {"name": "P", "id": ID, "host_defined": True, "is_dataclass": False, "attrs": [[0, 0]]}


def class_type(**fields):
    record = dict(CLASS_TYPE, eq="Identity", hash="Identity")
    record.update(fields)
    return {"ClassType": record}


def heap_of(payload):
    """A heap of one external function: the slot, the tracker and the counters."""
    duration = {"secs": 0, "nanos": 0}
    tracker = {"limits": {"max_recursion_depth": 1000, "max_suspensions": 10},
               "total_execution_time": duration, "feed_execution_time": duration}
    return {"entries": [{"R": 1, "D": {"ExtFunction": payload}, "C": "B"}], "tracker": tracker,
            "purple_count": 0, "allocations_since_gc": 0}


CASES = [
    # Operating-system calls.
    ("an existence test of the empty path", "os", {"Exists": ""}, {"Exists": ""}),
    ("a positioned write, keys last to first", "os", {"WriteBytesAt": {"data": b"xy", "offset": 3, "path": "f"}},
     {"WriteBytesAt": {"path": "f", "offset": 3, "data": b"xy"}}),
    ("a positioned write without its offset", "os", {"WriteBytesAt": {"path": "f", "data": b""}}, missing("offset")),
    ("a positioned write without path and offset", "os", {"WriteBytesAt": {"data": b""}}, missing("path")),
    ("a text write with an extra key", "os", {"WriteText": {"x": [1, {"y": 2}], "path": "f", "data": "t"}},
     {"WriteText": {"path": "f", "data": "t"}}),
    ("a text write whose path is spelt Path", "os", {"WriteText": {"Path": "f", "data": "t"}}, missing("path")),
    ("a text write whose data comes twice", "os", {"AppendText": Pairs([("path", "f"), ("data", "a"), ("data", "b")])},
     duplicate("data")),
    ("a byte append in an indefinite map", "os", {"AppendBytes": IndefiniteMap({"path": "f", "data": b"\x00"})},
     {"AppendBytes": {"path": "f", "data": b"\x00"}}),
    ("a scan with its required keys only", "os",
     {"Scan": {"recurse_symlinks": False, "path": "/d", "follow_symlinks": True}}, scan()),
    ("a scan whose depth is null", "os",
     {"Scan": {"path": "/d", "max_depth": None, "follow_symlinks": True, "recurse_symlinks": False}}, scan()),
    ("a scan with an empty pattern list", "os",
     {"Scan": {"path": "/d", "follow_symlinks": True, "recurse_symlinks": False, "pattern": []}}, scan(pattern=[])),
    ("a scan with an indefinite pattern list and a case rule", "os",
     {"Scan": {"path": "/d", "follow_symlinks": True, "recurse_symlinks": False, "max_depth": 2,
               "pattern": IndefiniteList(["*.py", "*.txt"]), "case_sensitive": False}},
     scan(max_depth=2, pattern=["*.py", "*.txt"], case_sensitive=False)),
    ("an exclusive create", "os",
     {"CreateExclusive": {"permissions": 420, "mode": {"WriteUpdate": True}, "path": "f"}},
     {"CreateExclusive": {"path": "f", "mode": {"WriteUpdate": True}, "permissions": 420}}),
    ("a directory made, exist_ok first", "os", {"Mkdir": {"exist_ok": True, "path": "d", "parents": False}},
     {"Mkdir": {"path": "d", "parents": False, "exist_ok": True}}),
    ("a rename with a third key", "os", {"Rename": {"src": "a", "x": 1, "dst": "b"}},
     {"Rename": {"src": "a", "dst": "b"}}),
    ("an environment lookup without its default", "os", {"Getenv": {"key": "HOME"}}, missing("default")),
    ("an environment lookup, default first", "os",
     {"Getenv": {"default": {"root": 0, "graph": {"nodes": [{"String": "/"}]}}, "key": "HOME"}},
     {"Getenv": {"key": "HOME", "default": {"graph": {"nodes": [{"String": "/"}]}, "root": 0}}}),
    ("a random-bytes request of 0", "os", {"Urandom": {"size": 0}}, {"Urandom": {"size": 0}}),
    ("the clock function numbered 5", "os", {"Time": "PerfCounterNs"}, {"Time": "PerfCounterNs"}),
    ("a clock function that does not exist", "os", {"Time": "ProcessTime"},
     "!" + DECODE + "unknown variant `ProcessTime`, expected one of " + ", ".join(f"`{n}`" for n in TIME_FUNCTIONS)),
    ("the hints of a class of 16 bytes", "os", {"GetTypeHints": {"Class": ID}}, {"GetTypeHints": {"Class": ID}}),
    ("the hints of a class of 15 bytes", "os", {"GetTypeHints": {"Class": ID[:15]}},
     "!" + DECODE + "invalid length 15, expected a byte array of length 16"),
    ("the hints of a function", "os", {"GetTypeHints": {"Function": "f"}}, {"GetTypeHints": {"Function": "f"}}),
    ("the hints of a method", "os", {"GetTypeHints": {"Method": "f"}},
     "!" + DECODE + "unknown variant `Method`, expected `Function` or `Class`"),
    ("hints of a function and a class at once", "os", {"GetTypeHints": {"Function": "f", "Class": ID}},
     "!decode error at position 14: invalid enum map length"),
    ("an import by its name alone", "os", {"Import": "json"}, import_args("json")),
    ("an import by a byte-string name", "os", {"Import": b"json"}, import_args("json")),
    ("an import with a search path", "os", {"Import": {"search_path": ["/lib"], "module": "m"}},
     import_args("m", ["/lib"])),
    ("an import keyed by byte strings and numbers, other keys ignored", "os",
     {"Import": Pairs([(b"module", "m"), ("x", 1), (7, 2), (1, [b"/a", "/b"])])}, import_args("m", ["/a", "/b"])),
    ("an import whose module comes twice", "os",
     {"Import": Pairs([("module", "m"), ("module", "n"), ("search_path", [])])}, untagged("DumpedImportArgs")),
    ("an import without its search path", "os", {"Import": {"module": "m"}}, untagged("DumpedImportArgs")),
    ("an import as a pair of module and path", "os", {"Import": ["m", ["/lib"]]}, untagged("DumpedImportArgs")),
    ("an import whose search path holds a number", "os", {"Import": {"module": "m", "search_path": [1]}},
     untagged("DumpedImportArgs")),
    ("an import keyed by a negative number", "os", {"Import": Pairs([(-1, "m")])}, untagged("DumpedImportArgs")),
    ("an import of a byte string that is not UTF-8", "os", {"Import": b"\xff"}, untagged("DumpedImportArgs")),

    # Value-graph nodes.
    ("a complex number, imag first", "node", {"Complex": {"imag": 2.0, "real": -1.5}},
     {"Complex": {"real": -1.5, "imag": 2.0}}),
    ("a complex number of single-precision floats", "node", {"Complex": {"real": f32(1.5), "imag": f32(-0.25)}},
     {"Complex": {"real": 1.5, "imag": -0.25}}),
    ("a complex number without imag", "node", {"Complex": {"real": 1.0}}, missing("imag")),
    ("a date of month 13", "node", {"Date": {"day": 0, "month": 13, "year": -5}},
     {"Date": {"year": -5, "month": 13, "day": 0}}),
    ("a datetime without offset and zone", "node",
     {"DateTime": {k: v for k, v in DATETIME.items() if k not in ("offset_seconds", "timezone_name")}},
     {"DateTime": DATETIME}),
    ("a datetime with a fold and a null offset", "node",
     {"DateTime": dict({k: v for k, v in DATETIME.items() if k != "timezone_name"}, fold=1)}, {"DateTime": DATETIME}),
    ("a datetime whose year comes twice", "node",
     {"DateTime": Pairs([("year", 1)] + list(DATETIME.items()))}, duplicate("year")),
    ("a time in reverse key order", "node", {"Time": dict(reversed(list(TIME.items())))}, {"Time": TIME}),
    ("a time without its fold", "node", {"Time": {k: v for k, v in TIME.items() if k != "fold"}}, missing("fold")),
    ("a time without hour and fold", "node",
     {"Time": {k: v for k, v in TIME.items() if k not in ("hour", "fold")}}, missing("hour")),
    ("a duration kept as written", "node", {"TimeDelta": {"seconds": 86399, "days": -1, "microseconds": -7}},
     {"TimeDelta": {"days": -1, "seconds": 86399, "microseconds": -7}}),
    ("a file handle, position first", "node",
     {"FileHandle": {"position": 9, "mode": {"Append": False}, "path": "f"}},
     {"FileHandle": {"path": "f", "mode": {"Append": False}, "position": 9}}),
    ("a file handle without its position", "node", {"FileHandle": {"path": "f", "mode": {"Read": False}}},
     missing("position")),
    ("a file handle without path and mode", "node", {"FileHandle": {"position": 0}}, missing("path")),
    ("a class without eq and hash", "node", {"ClassType": CLASS_TYPE}, class_type()),
    ("a class comparing two fields and unhashable", "node",
     {"ClassType": dict(CLASS_TYPE, eq={"Fields": ["a", "b"]}, hash="Unhashable")},
     class_type(eq={"Fields": ["a", "b"]}, hash="Unhashable")),
    ("a class hashing its fields", "node", {"ClassType": dict(CLASS_TYPE, hash={"Fields": ["a"]})},
     class_type(hash={"Fields": ["a"]})),
    ("a class without attrs", "node", {"ClassType": {k: v for k, v in CLASS_TYPE.items() if k != "attrs"}},
     missing("attrs")),
    ("a class whose hash comes twice", "node", {"ClassType": Pairs(list(CLASS_TYPE.items()) + [
        ("hash", "Custom"), ("hash", "Custom")])}, duplicate("hash")),
    ("a class of an equality mode that does not exist", "node", {"ClassType": dict(CLASS_TYPE, eq="Loose")},
     "!" + DECODE + "unknown variant `Loose`, expected one of `Identity`, `Fields`, `Custom`"),
    ("a class of a hash mode that does not exist", "node", {"ClassType": dict(CLASS_TYPE, hash="Loose")},
     "!" + DECODE + "unknown variant `Loose`, expected one of `Identity`, `Fields`, `Unhashable`, `Custom`"),
    ("a class of a 15-byte id", "node", {"ClassType": dict(CLASS_TYPE, id=ID[:15])},
     "!" + DECODE + "invalid length 15, expected a byte array of length 16"),
    ("None as a bare name", "node", "None", "None"),
    ("Bool as a bare name, its value after it", "node", Raw(cbor2.dumps("Bool") + cbor2.dumps(True)), {"Bool": True}),
    ("a dict whose pair has three ids", "node", {"Dict": [[0, 1, 2]]},
     "!decode error at position 7: invalid length Some(3), was expecting: 2"),

    # Value graphs and call arguments.
    ("a value, root before graph", "value", {"root": 0, "graph": {"nodes": ["Ellipsis"]}},
     {"graph": {"nodes": ["Ellipsis"]}, "root": 0}),
    ("a value whose graph has an extra key", "value", {"graph": {"x": None, "nodes": ["None"]}, "root": 0},
     {"graph": {"nodes": ["None"]}, "root": 0}),
    ("a value whose graph has no nodes key", "value", {"graph": {}, "root": 0}, missing("nodes")),
    ("a value without its root", "value", {"graph": {"nodes": ["None"]}}, missing("root")),
    ("a call without arguments", "args", {"kwarg_ids": [], "arg_ids": [], "graph": {"nodes": []}},
     {"graph": {"nodes": []}, "arg_ids": [], "kwarg_ids": []}),
    ("a call without kwarg_ids", "args", {"graph": {"nodes": []}, "arg_ids": []}, missing("kwarg_ids")),
    ("a call whose keyword pair has three ids", "args",
     {"graph": {"nodes": [{"Int": 1}, {"String": "k"}]}, "arg_ids": [], "kwarg_ids": [[1, 0, 0]]},
     "!decode error at position 51: invalid length Some(3), was expecting: 2"),

    # External functions, as the one entry of a heap.
    ("an external function by its name alone", "heap", heap_of("f"), "~f async=0"),
    ("an external function by a byte-string name", "heap", heap_of(b"f"), "~f async=0"),
    ("an external function without its flag", "heap", heap_of({"n": "f"}), "~f async=0"),
    ("an asynchronous external function, flag first", "heap", heap_of({"a": True, "n": "f"}), "~f async=1"),
    ("an external function keyed by byte strings", "heap", heap_of(Pairs([(b"n", b"g"), (b"a", True)])),
     "~g async=1"),
    ("an external function keyed by numbers, with an extra key", "heap",
     heap_of(Pairs([(1, True), (0, "h"), ("x", [1]), (2, None)])), "~h async=1"),
    ("an external function of its flag alone", "heap", heap_of({"a": True}), untagged("DumpedExtFunction")),
    ("an external function as a name and a flag", "heap", heap_of(["f", True]), untagged("DumpedExtFunction")),
    ("an external function whose flag is a text", "heap", heap_of({"n": "f", "a": "yes"}),
     untagged("DumpedExtFunction")),
    ("an external function whose name comes twice", "heap", heap_of(Pairs([("n", "f"), ("n", "g")])),
     untagged("DumpedExtFunction")),
]


def lines():
    out = []
    for name, reader, structure, outcome in CASES:
        expected = outcome if isinstance(outcome, str) and outcome[:1] in "!~" else "=" + encode(outcome).hex()
        out.append(f"{name}|{reader}|{encode(structure).hex()}|{expected}")
    return out


def main():
    here = Path(__file__).with_name("host_forms.txt")
    made = lines()
    if "--check" not in sys.argv:
        here.write_text("\n".join(made) + "\n")
        return 0
    if here.read_text().splitlines() != made:
        print(f"{here.name} differs from the cases' cbor2 encoding")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
