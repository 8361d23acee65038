#!/usr/bin/python3
"""Writes differential.py: random JSON-able values dumped with random options, and random
documents (valid ones and one-byte corruptions of them) loaded with random hooks. The values are
written into the program as Python literals, so that it runs the same under CPython and here;
make_goldens.py then records CPython 3.11's output as differential.golden.

Cases that meet a deliberate difference from CPython are not generated: a NaN or an infinity
with allow_nan off, skipkeys with sort_keys over mixed keys, an indented dict whose every key is
skipped, sort_keys over keys of mixed kinds, corrupted documents whose error CPython reports at a
broken literal, at a trailing comma, at an unclosed array's end or at a control character, and
documents that decode to lone surrogates."""
import json
import pathlib
import random

rng = random.Random(20261216)
ALPHABET = ["a", "b", "z", "A", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f", "\x7f", "\u00e9", "\u0101",
            "\u20ac", "\uffff", "\U0001F600", "\U00010348", "0", "9", "{", "]", ":", ","]


def text(max_len=24):
    n = rng.choice([0, 1, 2, 5, 15, 16, 17, 40, 64, 65, rng.randint(0, max_len)])
    return "".join(rng.choice(ALPHABET) for _ in range(n))


def number():
    k = rng.randrange(8)
    if k == 0:
        return rng.randint(-10, 10)
    if k == 1:
        return rng.randint(-2**70, 2**70)
    if k == 2:
        return rng.choice([2**63 - 1, -2**63, 2**63, 10**30, 0])
    if k == 3:
        return rng.uniform(-1e6, 1e6)
    if k == 4:
        return rng.choice([0.0, -0.0, 1e16, 1e15, 1e-5, 5e-324, 1.7976931348623157e308, 0.1, 1e-4, 12345.678e10])
    if k == 5:
        return float(rng.randint(-1000, 1000)) * 10.0 ** rng.randint(-30, 30)
    if k == 6:
        return rng.choice([True, False, None])
    return rng.random() * 10 ** rng.randint(-8, 20)


class P:
    pass


def value(depth, opts):
    k = rng.randrange(10) if depth < 4 else rng.randrange(4)
    if k <= 1:
        return number()
    if k <= 3:
        return text()
    if k == 4 and opts["nonfinite"]:
        return rng.choice([float("nan"), float("inf"), -float("inf")])
    if k == 5 and opts["default"]:
        p = P()
        p.v = value(depth + 1, opts)
        return p
    if k in (4, 5, 6, 7):
        items = [value(depth + 1, opts) for _ in range(rng.randint(0, 5))]
        return tuple(items) if rng.random() < 0.2 else items
    n = rng.randint(0, 5)
    d = {}
    kind = rng.choice(["str", "str", "num", "mixed"])
    if opts["sort_keys"] and kind == "mixed":
        kind = "str"
    for _ in range(n):
        if kind == "str":
            key = text(10)
        elif kind == "num":
            key = rng.choice([rng.randint(-5, 5), rng.uniform(-3, 3), True, False, 2**64])
        else:
            key = rng.choice([text(6), rng.randint(-5, 5), None, 2.5])
        d[key] = value(depth + 1, opts)
    if opts["skipkeys"] and not opts["sort_keys"] and rng.random() < 0.3:
        d[(1, rng.randint(0, 9))] = 0
        if opts["indent"] is not None:
            d["kept"] = 1
    return d


def src(v):
    if isinstance(v, P):
        return "P(" + src(v.v) + ")"
    if isinstance(v, float):
        if v != v:
            return 'float("nan")'
        if v in (float("inf"), -float("inf")):
            return ('-' if v < 0 else '') + 'float("inf")'
        return repr(v)
    if isinstance(v, list):
        return "[" + ", ".join(src(x) for x in v) + "]"
    if isinstance(v, tuple):
        return "(" + "".join(src(x) + ", " for x in v) + ")"
    if isinstance(v, dict):
        return "{" + ", ".join(src(k) + ": " + src(x) for k, x in v.items()) + "}"
    return repr(v)


def plain(v):
    if isinstance(v, P):
        return plain(v.v)
    if isinstance(v, (list, tuple)):
        return [plain(x) for x in v]
    if isinstance(v, dict):
        return {k: plain(x) for k, x in v.items() if not isinstance(k, tuple)}
    return v


def has_surrogate(v):
    if isinstance(v, str):
        try:
            v.encode("utf-8")
        except UnicodeEncodeError:
            return True
    if isinstance(v, list):
        return any(has_surrogate(x) for x in v)
    if isinstance(v, dict):
        return any(has_surrogate(k) or has_surrogate(x) for k, x in v.items())
    return False


def skip_error(doc, error):
    at = error.pos
    before = doc[:at].rstrip(" \t\n\r")
    if error.msg.startswith("Invalid control character"):
        return True
    if error.msg == "Expecting value" and at < len(doc) and doc[at] in "ntf]":
        return True
    if error.msg == "Expecting value" and at == len(doc) and before.endswith(("[", ",")):
        return True
    if error.msg.startswith("Expecting property name") and at < len(doc) and doc[at] == "}":
        return True
    return False


lines = []
for i in range(400):
    opts = {
        "indent": rng.choice([None, None, 0, 2, 4, "\t", "--", -1, True]),
        "separators": rng.choice([None, None, (",", ":"), (", ", ": "), (";", " = ")]),
        "sort_keys": rng.random() < 0.3,
        "ensure_ascii": rng.random() < 0.6,
        "allow_nan": True,
        "skipkeys": rng.random() < 0.2,
        "default": rng.random() < 0.3,
        "nonfinite": rng.random() < 0.3,
    }
    if not opts["nonfinite"] and rng.random() < 0.3:
        opts["allow_nan"] = False
    v = value(0, opts)
    kwargs = []
    for name in ("indent", "separators", "sort_keys", "ensure_ascii", "allow_nan", "skipkeys"):
        kwargs.append(f"{name}={opts[name]!r}")
    if opts["default"]:
        kwargs.append("default=lambda o: o.v")
    lines.append(f"show({i}, lambda: json.dumps({src(v)}, {', '.join(kwargs)}))")

hooks = [None, "str", "lambda s: ['hook', s]"]
count = 0
while count < 300:
    v = plain(value(0, {"sort_keys": False, "skipkeys": False, "default": False, "nonfinite": rng.random() < 0.2,
                        "indent": None}))
    doc = json.dumps(v, indent=rng.choice([None, 1, "\t"]), ensure_ascii=rng.random() < 0.5,
                     separators=rng.choice([None, (",", ":"), (" , ", " : ")]))
    if rng.random() < 0.5 and doc:
        at = rng.randrange(len(doc) + 1)
        op = rng.randrange(3)
        junk = rng.choice(['"', "\\", ",", "]", "}", "[", "{", ":", "x", " ", "1", "-", ".", "e", "\n", "u"])
        if op == 0:
            doc = doc[:at] + doc[at + 1:]
        elif op == 1:
            doc = doc[:at] + junk + doc[at:]
        else:
            doc = doc[:at] + junk + doc[at + 1:]
    try:
        result = json.loads(doc)
        if has_surrogate(result):
            continue
    except json.JSONDecodeError as e:
        if skip_error(doc, e):
            continue
    pf, pi = rng.choice(hooks), rng.choice(hooks)
    args = "".join([f", parse_float={pf}" if pf else "", f", parse_int={pi}" if pi else ""])
    lines.append(f"show('d{count}', lambda: json.loads({doc!r}{args}))")
    count += 1

header = '''# Generated by gen_differential.py: random values dumped with random options and random
# documents loaded with random hooks; the golden is CPython 3.11's output.
import json


class P:
    def __init__(self, v):
        self.v = v


def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__ + ":", str(e))


'''
here = pathlib.Path(__file__).resolve().parent
(here / "differential.py").write_text(header + "\n".join(lines) + "\n")
