#!/usr/bin/env python3
"""Writes the snapshot fuzz target's seeds (fuzz/snapshot/seeds): the golden forms of
src/orvik/snapshot/tests/data/snapshot_forms.py behind the selector byte of the reader that reads them,
every form also behind the buffered road, and whole session records behind the envelope road.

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
