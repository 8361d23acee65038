#!/usr/bin/python3
"""Writes json_goldens.txt: JSON texts and the values CPython's json module reads from them, for
the notebook JSON reader's differential test. Each case is two lines: the text in hexadecimal,
then the value in a canonical form both sides write alike:

    null | true | false | i:<integer> | f:<%.17g of the double> | s:<hex of the UTF-8 bytes>
    [<item>,<item>,...] | {<hex key>=<item>,...}   (members in first-seen order, last value)

The texts are random nested values (seeded, so the file is stable) dumped with and without
indentation and ASCII escaping, and a few written by hand (repeated keys, escapes, numbers at the
64-bit edges). Run with Debian's interpreter: /usr/bin/python3 make_json_goldens.py
"""
import json
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(20261216)

ALPHABET = ["a", "Z", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f", "\x7f", "é", "€", "\u2028", "😀", "\U0010ffff", "x"]


def random_string():
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, 8)))


def random_number():
    kind = rng.randint(0, 5)
    if kind == 0:
        return rng.randint(-10, 10)
    if kind == 1:
        return rng.choice([0, 2**63 - 1, -2**63, 2**64 - 1, 2**64, -2**63 - 1, 10**30])
    if kind == 2:
        return rng.uniform(-1e6, 1e6)
    if kind == 3:
        return rng.choice([0.1, 1e-300, 1.7976931348623157e308, 5e-324, 1e21, 123456789.125, -0.5])
    return rng.randint(-2**40, 2**40)


def random_value(depth=0):
    kind = rng.randint(0, 7 if depth < 4 else 4)
    if kind == 0:
        return None
    if kind == 1:
        return rng.choice([True, False])
    if kind in (2, 3):
        return random_number()
    if kind == 4:
        return random_string()
    if kind == 5 or kind == 6:
        return [random_value(depth + 1) for _ in range(rng.randint(0, 4))]
    return {random_string(): random_value(depth + 1) for _ in range(rng.randint(0, 4))}


def canonical(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, int):
        return f"i:{v}" if -2**63 <= v < 2**64 else "f:%.17g" % float(v)
    if isinstance(v, float):
        return "f:%.17g" % v
    if isinstance(v, str):
        return "s:" + v.encode("utf-8").hex()
    if isinstance(v, list):
        return "[" + ",".join(canonical(x) for x in v) + "]"
    return "{" + ",".join(k.encode("utf-8").hex() + "=" + canonical(x) for k, x in v.items()) + "}"


texts = [
    '{"a": 1, "b": 2, "a": 3}',
    '{"a": {"x": 1, "x": [1, 2]}, "b": []}',
    '"\\u00e9\\ud83d\\ude00\\b\\f\\n\\r\\t\\/\\\\\\""',
    '[0, 1.0, 1e2, 1E-2, 2.5e+3, -9223372036854775808, 18446744073709551615, 18446744073709551616]',
    ' \t\r\n [ \n ] \n',
    '[[], {}, [[]], {"": ""}]',
]
for _ in range(60):
    value = random_value()
    texts.append(json.dumps(value, ensure_ascii=rng.choice([True, False]), indent=rng.choice([None, 0, 2])))

with open(os.path.join(HERE, "json_goldens.txt"), "w", encoding="ascii", newline="\n") as f:
    for text in texts:
        f.write(text.encode("utf-8").hex() + "\n" + canonical(json.loads(text)) + "\n")
