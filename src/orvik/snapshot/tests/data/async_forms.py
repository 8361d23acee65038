#!/usr/bin/env python3
"""Golden bytes of the pending effects and of the async objects' heap payloads, made and checked
with cbor2.

Each case is a name and the structure its writer must produce; `async_forms.txt` holds one line
per case, the name and the structure's CBOR as cbor2 encodes it. snapshot_async_test.cpp builds
the live effect or object of each name, writes it and compares the bytes with the line (an
effect is then read back and written again to the same bytes); `--check` decodes every line
again.

    /usr/bin/python3 async_forms.py          # writes async_forms.txt
    /usr/bin/python3 async_forms.py --check  # exits 1 on any difference
"""
import sys
from pathlib import Path

import cbor2

from snapshot_forms import write_or_check

NONE = "O"


def pre(name, fields=None):
    return {"Pre": name if fields is None else {name: fields}}


def post(name, fields=None):
    return {"Post": name if fields is None else {name: fields}}


CASES = [
    # Effects whose answer is checked or replaced before it becomes a value.
    ("Pre ListdirNames", pre("ListdirNames")),
    ("Pre RenamePath", pre("RenamePath", {"target": "b.txt"})),
    ("Pre ReplacePath", pre("ReplacePath", {"target": "b.txt"})),
    ("Pre Unlink", pre("Unlink", {"missing_ok": True})),
    ("Pre Chdir", pre("Chdir", {"path": "/w/sub", "spelled": "sub/."})),
    ("Pre IterdirPaths", pre("IterdirPaths", {"path": "d"})),
    ("Pre UrandomLength 16", pre("UrandomLength", {"size": 16})),
    ("Pre StatField Mtime", pre("StatField", "Mtime")),
    ("Pre ResolvedPath", pre("ResolvedPath", {"strict": True})),
    ("Pre RealpathStrict", pre("RealpathStrict", {"resolved": "/r"})),
    ("Pre Lexists", pre("Lexists", {"path": "l"})),
    ("Pre SamefileFirst Ok", pre("SamefileFirst", {"first": "a", "second": {"Ok": "b"}})),
    ("Pre SamefileFirst BadFd", pre("SamefileFirst", {"first": "a", "second": {"Err": {"BadFd": {"fd": "7"}}}})),
    ("Pre SamefileFirst BadFd without fd", pre("SamefileFirst", {"first": "a", "second": {"Err": {"BadFd": {"fd": None}}}})),
    ("Pre SamefileFirst FdOverflow", pre("SamefileFirst", {"first": "a", "second": {"Err": {"FdOverflow": {"above": False}}}})),
    ("Pre SamefileFirst Type", pre("SamefileFirst", {"first": "a", "second": {"Err": {"Type": {
        "accepted": "string, bytes, os.PathLike or integer", "type_name": "list"}}}})),
    ("Pre SamefileSecond", pre("SamefileSecond", {"first": "a", "first_identity": ["12", "3"], "second": "b"})),
    ("Pre ExpandUser", pre("ExpandUser", {"tail": b"/x", "is_bytes": False})),
    ("Pre ExpandVars", pre("ExpandVars", {"path": b"$H/y", "is_bytes": True})),
    # Effects of files, the clock and sleeping.
    ("Post BufferStore", post("BufferStore", {"file_id": 3})),
    ("Post BufferLoad", post("BufferLoad", {"file_id": 3})),
    ("Post FileNext", post("FileNext", {"file_id": 3})),
    ("Post FileNext with a default", post("FileNext", {"file_id": 3, "default": NONE})),
    ("Post FileSeekEnd -1", post("FileSeekEnd", {"file_id": 2, "offset": -1})),
    ("Post WritePosition", post("WritePosition", {"file_id": 2, "previous_position": 4, "previous_length": 9,
                                                  "payload_length": 3, "text_length": None, "result_none": False})),
    ("Post WritePosition of a translated text", post("WritePosition", {
        "file_id": 2, "previous_position": 0, "previous_length": 0, "payload_length": 300, "text_length": 299,
        "result_none": True})),
    ("Post OpenName str", post("OpenName", {"name": {"Str": "a"}, "newline": "\n"})),
    ("Post OpenName bytes", post("OpenName", {"name": {"Bytes": b"a"}, "newline": None})),
    ("Post DiscardResult", post("DiscardResult")),
    ("Post ClockReading Nanoseconds", post("ClockReading", {"reading": "Nanoseconds"})),
    ("Post ClockReading Strftime", post("ClockReading", {"reading": {"Strftime": "%Y"}})),
    ("Post SleepResult", post("SleepResult", {"result": {"I": 5}, "destination": "Value"})),
    ("Post SleepResult of a wait's timer", post("SleepResult", {"result": NONE, "destination": {"Wait": {"C": 4}}})),
    # Native calls waiting on a file's contents, and generators waiting for their seed.
    ("Post JsonLoad", post("JsonLoad", {"file_id": 3})),
    ("Post LoadThenCall csv.reader with a keyword", post("LoadThenCall", {
        "file_id": 3, "callable": {"M": {"Csv": "Reader"}},
        "args": {"ArgsKargs": {"args": [{"C": 3}], "kwargs": {"Inline": [[130, {"B": True}]]}}}})),
    ("Post LoadThenCall csv.DictReader", post("LoadThenCall", {
        "file_id": 3, "callable": {"A": {"Type": "CsvDictReader"}}, "args": {"One": {"C": 3}}})),
    ("Post SeedRandom of the module", post("SeedRandom", {
        "target": "Global", "retry": {"function": "Randint", "args": {"Two": [{"I": 1}, {"I": 6}]}}})),
    ("Post SeedRandom of an instance for seed()", post("SeedRandom", {"target": {"Instance": 5}, "retry": None})),
    # Scans and imports.
    ("Scan Scandir", {"Scan": {"Scandir": {"spelled": "."}}}),
    ("Scan Walk", {"Scan": {"Walk": {"top": "t", "path_flavor": True, "topdown": False, "followlinks": True,
                                     "onerror": NONE}}}),
    ("Scan Glob", {"Scan": {"Glob": {"base": "b", "parts": [], "require_dir": True, "last_part": "*.py",
                                     "case_sensitive": None, "recurse_symlinks": False}}}),
    ("Import json", {"Import": {"name": "json", "on_missing": "ModuleNotFound"}}),
    ("Import from a partial module", {"Import": {"name": "a.b", "on_missing": {
        "CannotImport": {"origin": "a", "partial": True}}}}),
    # The async objects' heap payloads.
    ("Task without an id", {"Task": {"task_id": None, "coroutine_id": 1, "name": "Task-2", "state": "Pending",
                                     "awaiters": []}}),
    ("Task completed", {"Task": {"task_id": 3, "coroutine_id": 1, "name": "job",
                                 "state": {"Completed": {"I": 7}},
                                 "awaiters": [{"Task": 0}, {"GatherSlot": {"gather": 5, "source": 2}}]}}),
    ("Task failed", {"Task": {"task_id": 4, "coroutine_id": 1, "name": "bad", "state": {"Failed": {"Internal": "x"}},
                              "awaiters": []}}),
    ("GatherFuture pending", {"GatherFuture": {"items": [1, 2], "state": "Pending"}}),
    ("GatherFuture awaited", {"GatherFuture": {"items": [1, 2], "state": {"Awaited": {
        "awaiter": {"UserTask": {"task": 6}}, "pending_children": {1: [0], 2: [2]},
        "results": [None, {"I": 7}, None]}}}}),
    ("GatherFuture completed", {"GatherFuture": {"items": [], "state": {"Completed": {"C": 3}}}}),
    ("ExternalFuture pending", {"ExternalFuture": {"call_id": 1, "state": {"Pending": {"awaiter": None}},
                                                   "sleep_result": None, "is_sleep": False}}),
    ("ExternalFuture of a sleep", {"ExternalFuture": {"call_id": 2, "state": {"Resolved": NONE},
                                                      "sleep_result": {"I": 5}, "is_sleep": True}}),
    ("WaitFuture unawaited", {"WaitFuture": {"state": {"Unawaited": {"fs": {"C": 1}, "return_when": None,
                                                                     "timer": 2, "timed_out": False}}}}),
    ("WaitFuture pending", {"WaitFuture": {"state": {"Pending": {
        "inputs": [12, 3, 7], "pending": [3, 7, 12], "done": [], "failed_any": False,
        "return_when": "FirstException", "awaiter": {"WaitSlot": {"wait": 9, "source": 3}}, "timer": None,
        "timed_out": False, "turns_given": 2, "retry_owner": 1}}}}),
    ("WaitFuture consumed", {"WaitFuture": {"state": "Consumed"}}),
]


def main():
    return write_or_check(CASES, Path(__file__).with_name("async_forms.txt"), cbor2.dumps)


if __name__ == "__main__":
    sys.exit(main())
