#!/usr/bin/python3
"""Writes the golden outputs of the JSON formats (JSON, JSON lines, GitLab, RDJSON) for the
diagnostics of tests/fixtures.h, with CPython's own json module laying out the bytes and
CPython's bytes hash under PYTHONHASHSEED=0 (SipHash-1-3 with the zero key) giving the GitLab
fingerprints. The fixtures are written down a second time here, as data.

Run with Debian's interpreter: /usr/bin/python3 make_goldens.py
"""
import json
import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
URL = "https://orvik.dev/checker/rules"


def s_lines():
    lines = [f"v{i} = {i}\n" for i in range(1, 123)]
    lines[4] = 'f("é")\n'
    lines[119] = "def f(a: int) -> None: ...\n"
    return "".join(lines)


FILES = {
    "/main.py": "print(1 2)\n",
    "/many.py": s_lines(),
    "/fix.py": "from typing import cast\n\nx = 1\ny = cast(int, x)\nprint(y)\n",
    "/t.py": "\ufefft = 1\n",
}


def line_starts(data):
    starts = [0]
    i = 0
    while i < len(data):
        c = data[i:i + 1]
        if c == b"\r" and data[i + 1:i + 2] == b"\n":
            i += 2
            starts.append(i)
        elif c in (b"\r", b"\n"):
            i += 1
            starts.append(i)
        else:
            i += 1
    return starts


def span(path, needle, nth_line=None):
    """The byte range of `needle` in the file (on line `nth_line` when given)."""
    data = FILES[path].encode()
    base = 0
    if nth_line is not None:
        starts = line_starts(data)
        base = starts[nth_line - 1]
    start = data.index(needle.encode(), base)
    return (path, start, start + len(needle.encode()))


def annotation(where, message=None, primary=True):
    return {"span": where, "message": message, "primary": primary}


T_MESSAGE = 'Got "odd" \\ text\twith\x01\x1b[31m\x7f é 😀 \u2028 end'

DIAGNOSTICS = {
    "D": {
        "name": "invalid-syntax", "severity": "error", "message": "Expected `,`, found int",
        "annotations": [annotation(("/main.py", 8, 9))],
    },
    "S": {
        "name": "invalid-argument-type", "severity": "error",
        "message": "Argument to function `f` is incorrect",
        "url": URL + "#invalid-argument-type",
        "annotations": [annotation(span("/many.py", '"é"', 5), "Expected `int`, found `str`")],
        "subs": [{
            "severity": "info", "message": "Function defined here",
            "annotations": [
                annotation(span("/many.py", "def f", 120)),
                annotation(span("/many.py", "a: int", 120), "Parameter declared here", False),
            ],
        }],
    },
    "F": {
        "name": "redundant-cast", "severity": "warning",
        "message": "Value is already of type `int`",
        "url": URL + "#redundant-cast",
        "annotations": [annotation(span("/fix.py", "cast(int, x)"))],
        "subs": [{"severity": "help", "message": "Remove the unnecessary cast", "annotations": []}],
        "noqa": span("/fix.py", "cast(int, x)")[1],
        "fix": {"applicability": "unsafe",
                "edits": [(span("/fix.py", "cast(int, x)"), "x")]},
    },
    "T": {
        "name": "panic", "severity": "fatal", "message": T_MESSAGE, "secondary": "T001",
        "annotations": [annotation(span("/t.py", "t"), "here")],
    },
}

LISTS = {
    "empty": [],
    "D": ["D"],
    "S": ["S"],
    "F": ["F"],
    "T": ["T"],
    "all": ["D", "S", "F", "T"],
    "DD": ["D", "D"],
}


def position(path, offset):
    """(row, column): one-based, columns in characters, the byte-order mark not counted."""
    data = FILES[path].encode()
    starts = line_starts(data)
    row = max(i for i, s in enumerate(starts) if s <= offset) + 1
    column = len(data[starts[row - 1]:offset].decode()) + 1
    if row == 1 and data.startswith(b"\xef\xbb\xbf"):
        column = max(column - 1, 1)
    return row, column


def relative(path):
    return path[1:] if path.startswith("/") else path


def primary(d):
    return next((a for a in d["annotations"] if a["primary"]), None)


def concise(d):
    p = primary(d)
    if p and p["message"]:
        return d["message"] + ": " + p["message"]
    return d["message"]


def location(path, offset):
    row, column = position(path, offset)
    return {"column": column, "row": row}


def json_record(d):
    p = primary(d)
    fix = None
    if "fix" in d:
        help_subs = [s for s in d.get("subs", []) if s["severity"] == "help"]
        fix = {
            "applicability": d["fix"]["applicability"],
            "edits": [{"content": content,
                       "end_location": location(p["span"][0], where[2]) if p else None,
                       "location": location(p["span"][0], where[1]) if p else None}
                      for where, content in d["fix"]["edits"]],
            "message": help_subs[0]["message"] if help_subs else None,
        }
    return {
        "cell": None,
        "code": d.get("secondary", d["name"]),
        "name": d["name"],
        "severity": "error",
        "end_location": location(p["span"][0], p["span"][2]) if p else None,
        "filename": p["span"][0] if p else None,
        "fix": fix,
        "location": location(p["span"][0], p["span"][1]) if p else None,
        "message": concise(d),
        "noqa_row": position(p["span"][0], d["noqa"])[0] if p and "noqa" in d else None,
        "url": d.get("url"),
    }


def line_column(path, offset):
    row, column = position(path, offset)
    return {"line": row, "column": column}


def fingerprint(name, path, salt):
    data = struct.pack("<Q", salt) + name.encode() + b"\xff" + path.encode() + b"\xff"
    out = subprocess.run(
        [sys.executable, "-c", "import sys; print(hash(sys.stdin.buffer.read()))"],
        input=data, capture_output=True, check=True, env={"PYTHONHASHSEED": "0"})
    return int(out.stdout) & (2**64 - 1)


GITLAB_SEVERITY = {"hint": "info", "info": "info", "warning": "minor", "error": "major",
                   "fatal": "critical"}


def gitlab(names):
    issued = set()
    out = []
    for key in names:
        d = DIAGNOSTICS[key]
        p = primary(d)
        code = d.get("secondary", d["name"])
        path = relative(p["span"][0]) if p else ""
        begin = line_column(p["span"][0], p["span"][1]) if p else {"line": 1, "column": 1}
        end = line_column(p["span"][0], p["span"][2]) if p else {"line": 1, "column": 1}
        value = fingerprint(d["name"], path, 0)
        while value in issued:
            value = fingerprint(d["name"], path, value)
        issued.add(value)
        out.append({
            "check_name": code,
            "description": f"{code}: {concise(d)}",
            "severity": GITLAB_SEVERITY[d["severity"]],
            "fingerprint": format(value, "x"),
            "location": {"path": path, "positions": {"begin": begin, "end": end}},
        })
    return out


def rdjson_range(path, start, end):
    return {"end": line_column(path, end), "start": line_column(path, start)}


def rdjson(names):
    out = []
    for key in names:
        d = DIAGNOSTICS[key]
        p = primary(d)
        code = {}
        if "url" in d:
            code["url"] = d["url"]
        code["value"] = d.get("secondary", d["name"])
        element = {"code": code}
        if p:
            element["location"] = {"path": p["span"][0],
                                   "range": rdjson_range(*p["span"])}
        element["message"] = concise(d)
        if p and "fix" in d:
            element["suggestions"] = [
                {"range": rdjson_range(p["span"][0], where[1], where[2]), "text": content}
                for where, content in d["fix"]["edits"]]
        out.append(element)
    return {"diagnostics": out, "severity": "WARNING",
            "source": {"name": "yarl", "url": URL}}


def pretty(value):
    return json.dumps(value, indent=2, ensure_ascii=False)


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def write(name, text):
    # Every golden must read back as the value it was written from.
    for part in ([text] if not name.endswith(".jsonl") else text.split("\n")[:-1]):
        json.loads(part)
    with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main():
    for list_name, names in LISTS.items():
        records = [json_record(DIAGNOSTICS[k]) for k in names]
        write(f"{list_name}.json", pretty(records))
        if records:
            write(f"{list_name}.jsonl", "".join(compact(r) + "\n" for r in records))
        write(f"{list_name}.gitlab.json", pretty(gitlab(names)))
        write(f"{list_name}.rdjson.json", pretty(rdjson(names)))


if __name__ == "__main__":
    main()
