#!/usr/bin/env python3
"""Writes the snapshot fuzz target's seeds (fuzz/snapshot/seeds): the golden forms of
src/orvik/snapshot/tests/data/snapshot_forms.py behind the selector byte of the reader that reads them,
every form also behind the buffered road, and whole session records behind the envelope road.
The real dumps of the whole-dump road are make_dump_seeds.py's (it needs a built worker).

    /usr/bin/python3 fuzz/snapshot/make_seeds.py
"""
import sys
from pathlib import Path

import cbor2

root = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(root / "src/orvik/snapshot/tests/data"))
import snapshot_forms  # noqa: E402

SELECTORS = [
    ("value ", 1),
    ("module ", 2),
    ("builtin ", 3),
    ("exc ", 5),
    ("bigint ", 6),
    ("duration ", 7),
    ("type check", 8),
    ("args ", 9),
    ("kwargs ", 15),
    ("dict ", 10),
    ("str key ", 13),
    ("hashed ", 13),
    ("code range", 14),
    ("u32 pairs", 14),
    ("file mode ", 14),
    ("type ref ", 14),
    ("sleep ", 14),
    ("hash kind ", 14),
    ("clock ", 14),
]

out = Path(__file__).with_name("seeds")
out.mkdir(exist_ok=True)
for old in out.iterdir():
    # The real dumps are make_dump_seeds.py's.
    if not old.name.startswith("00_dump_"):
        old.unlink()


def seed(name, selector, payload):
    safe = "".join(c if c.isalnum() else "_" for c in name)
    (out / f"{selector:02d}_{safe}").write_bytes(bytes([selector]) + payload)


for name, structure in snapshot_forms.CASES:
    encoded = cbor2.dumps(structure)
    for prefix, selector in SELECTORS:
        if name.startswith(prefix):
            seed(name, selector, encoded)
    seed(name, 11, encoded)
    seed(name, 4, encoded) if name.startswith("value Builtin type") else None

type_check = dict(snapshot_forms.CASES)["type check"]
records = {
    "idle": {"script_name": "main.py", "type_check": None, "module_stubs": [], "state": {"Idle": {}}},
    "suspended": {
        "script_name": "s.py",
        "type_check": type_check,
        "module_stubs": [{"module": "m", "source": "def f(): ..."}],
        "state": {"Suspended": {"FunctionCall": {"function_name": "f", "call_id": 3}}},
    },
    "running": {"script_name": "", "state": {"Running": {"Complete": {"graph": [], "root": 0}}}},
}
for name, record in records.items():
    seed("envelope " + name, 0, cbor2.dumps(record))
interns = {
    "strings": ["__init__", "own"],
    "bytes": [b"ab"],
    "long_ints": [[1, [0, 0, 1]]],
    "functions": [],
    "frozen_functions": {"builtins.map": 3},
    "eval_sources": ["x = 1"],
    "file_sources": [{"path": "/a.py", "source": "y = 2"}],
}
seed("interns", 12, cbor2.dumps(interns))


def slot(refcount, data, colour="B"):
    return {"R": refcount, "D": data, "C": colour}


duration = {"secs": 0, "nanos": 0}
tracker = {
    "execution_clock": "wall",
    "limits": {"max_feed_duration": None, "max_turn_duration": None, "max_memory": None, "gc_interval": None,
               "max_recursion_depth": 1000, "max_suspensions": 10, "max_total_sleep": None},
    "total_execution_time": duration,
    "feed_execution_time": duration,
    "recursion_limit_override": None,
}
heap = {
    "entries": [
        slot(3, {"S": "text"}),
        None,
        slot(2, {"D": {"E": [{"K": {"I": 1}, "V": {"C": 0}, "H": 1}, {"K": "U", "V": "U", "H": 0}], "C": True, "K": None}}),
        slot(1, {"E": [{"V": {"C": 0}, "H": 9}]}),
        slot(1, {"K": {"C": 0}}, "P"),
        slot(1, {"DictKeysView": {"dict_id": 2}}),
        slot(1, {"G": [-1, [0, 0, 1]]}),
        slot(1, {"B": b"bytes"}),
    ],
    "tracker": tracker,
    "purple_count": 1,
    "allocations_since_gc": 0,
    "timezone_utc": None,
    "decimal_contexts": [None, None, None, None],
}
seed("heap", 16, cbor2.dumps(heap))
seed("tracker", 16, cbor2.dumps(tracker))

def table(*entries, kind=None):
    return {"E": [{"K": k, "V": v, "H": h} for h, (k, v) in enumerate(entries, 1)], "C": bool(entries), "K": kind}


state = {"index": 0, "expected_len": 1, "remaining": 1, "exhausted": False, "size_changed": False}
kinds = [
    slot(5, {"S": "h\u00e9llo"}),
    slot(5, {"L": {"I": [{"C": 0}], "C": True}}),
    slot(5, {"T": {"I": [{"C": 1}, {"I": 2}, "O"], "C": True}}),
    slot(5, {"NamedTupleClass": {"name": {"Inline": "P"}, "field_names": [{"Interned": 120}], "defaults": [],
                                 "module": {"C": 0}, "contains_refs": True}}),
    slot(5, {"N": {"name": {"Inline": "P"}, "field_names": [{"Interned": 120}], "items": [{"C": 2}], "class_id": 3,
                   "contains_refs": True}}),
    slot(5, {"D": table(({"I": 1}, {"C": 4}))}),
    slot(5, {"K": {"C": 5}}),
    slot(5, {"C": {"F": 0, "C": [6], "D": [], "G": 5}}),
    slot(5, {"A": {"name": {"Inline": "C"}, "namespace": table(({"S": "mm"}, {"C": 7})), "bases": [{"Native": "Object"}],
                   "mro": [], "uuid": None}}),
    slot(5, {"I": {"C": 8, "A": table(), "U": bytes(16)}}),
    slot(5, {"M": {"instance": {"C": 9}, "func": {"C": 7}}}),
    slot(5, {"ListIterator": {"list": 1, "index": 0}}),
    slot(5, {"TupleIterator": {"source": {"NamedTuple": 4}, "index": 0}}),
    slot(5, {"StringIterator": {"source": {"Heap": 0}, "byte_offset": 1, "ascii": False}}),
    slot(5, {"RangeIterator": {"next": 0, "step": 2, "remaining": 3}}),
    slot(5, {"DictItemIterator": {"dict": 5, **state}}),
    slot(5, {"SetIterator": {"source": {"FrozenSet": 17}, **state}}),
    slot(5, {"F": [{"V": {"I": 3}, "H": 3}]}),
    slot(5, {"Module": {"name": "m", "attrs": table(({"S": "vv"}, {"C": 10})), "id": None,
                        "file": {"namespace": 5, "origin": "/m.py"}}}),
    slot(5, {"Partial": {"func": {"C": 10}, "args": [{"I": 1}], "keywords": [[{"S": "kk"}, {"I": 2}]]}}),
    slot(5, {"GenericAlias": {"origin": "List", "args": {"C": 2}}}),
    slot(5, {"Union": {"args": {"C": 2}}}),
    slot(5, {"MapFilter": {"Map": {"function": {"C": 7}, "iterators": {"C": 1}, "strict": False}}}),
    slot(5, {"Range": {"start": 0, "stop": -9, "step": -3}}),
    slot(5, {"Slice": {"start": None, "stop": 5, "step": None}}),
    slot(5, {"J": {"R": 1.5, "I": -0.0}}),
    slot(5, {"HostClassType": {"name": {"Heap": "HostDefinedClass"}, "type_id": bytes(range(16)), "is_dataclass": True,
                               "attrs": table()}}),
    slot(5, {"HostClass": {"instance_id": bytes(range(1, 17)), "class_id": 26, "attrs": table(({"S": "aa"}, {"C": 0}))}}),
    slot(5, {"CallableIterator": {"callable": {"C": 7}, "sentinel": "O", "done": False}}),
    slot(5, {"BytesIterator": {"source": {"Heap": 30}, "index": 1}}),
    slot(5, {"B": b"\x00\xff"}),
    slot(5, {"U": {"F": 1, "D": [{"C": 2}], "G": None}}),
    slot(5, {"DictValuesView": {"dict_id": 5}}),
    None,
]
seed("heap kinds", 16, cbor2.dumps({**heap, "entries": kinds, "purple_count": 0}))

