#!/usr/bin/python3
"""Writes toml_cases.golden: every TOML document of the list below with what CPython 3.11's
tomllib (/usr/bin/python3) makes of it, as one canonical line (the value tree with the type of
every scalar, or the exception's type and message). The documents follow the TOML 1.0 text's own
examples, valid and invalid, with the reader's error positions, dates and times, arrays of tables
and inline tables. Each case is `=== name`, the document as the lines of a JSON string, then
`--- ` and the expected line. The cases of OWN_LIMITS are the reader's nesting and key-part
limits, which CPython does not have (its own recursion limit ends those documents instead): their
expected line is written from the table, not from CPython."""
import datetime
import json
import math
import pathlib
import tomllib

here = pathlib.Path(__file__).resolve().parent


def text(s):
    out = []
    for ch in s:
        o = ord(ch)
        if 0x20 <= o < 0x7F and ch not in '"\\':
            out.append(ch)
        elif o > 0xFFFF:
            o -= 0x10000
            out.append("\\u%04x\\u%04x" % (0xD800 + (o >> 10), 0xDC00 + (o & 0x3FF)))
        else:
            out.append("\\u%04x" % o)
    return '"' + "".join(out) + '"'


def dump(v):
    if isinstance(v, bool):
        return "bool:" + str(v)
    if isinstance(v, int):
        return "int:" + str(v)
    if isinstance(v, float):
        if math.isnan(v):
            return "float:" + ("-nan" if math.copysign(1, v) < 0 else "nan")
        return "float:" + repr(v)
    if isinstance(v, str):
        return "str:" + text(v)
    if isinstance(v, datetime.datetime):
        off = "" if v.tzinfo is None else "%+d" % v.utcoffset().total_seconds()
        return "datetime:%04d-%02d-%02dT%02d:%02d:%02d.%06d%s" % (
            v.year, v.month, v.day, v.hour, v.minute, v.second, v.microsecond, off)
    if isinstance(v, datetime.date):
        return "date:%04d-%02d-%02d" % (v.year, v.month, v.day)
    if isinstance(v, datetime.time):
        return "time:%02d:%02d:%02d.%06d" % (v.hour, v.minute, v.second, v.microsecond)
    if isinstance(v, list):
        return "[" + ", ".join(dump(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ", ".join(text(k) + ": " + dump(x) for k, x in v.items()) + "}"
    raise TypeError(type(v))


exec(open(here / "toml_documents.py").read())

out = []
for name, doc in CASES:
    try:
        line = dump(tomllib.loads(doc))
    except Exception as e:
        line = "error:" + type(e).__name__ + ": " + str(e)
    out.append("=== " + name)
    out.append(json.dumps(doc))
    out.append("--- " + line)
for name, doc, want in OWN_LIMITS:
    out.append("=== " + name + " (own limit)")
    out.append(json.dumps(doc))
    out.append("--- " + want)
(here / "toml_cases.golden").write_text("\n".join(out) + "\n")
