"""Writes the goldens of the native-call corpus from the running CPython.

Usage: make_native_goldens.py CORPUS OUT.tsv

Each corpus line `CALLABLE | ARGS` becomes four tab-separated fields: the two texts, the shape of
the call (POS=number of positional values;KW=keyword names in call order) and the outcome: "ok",
or the TypeError's message.
"""
import ast
import base64
import bisect
import datetime
import math
import os
import sys
import time


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    lines = []
    env = {"base64": base64, "bisect": bisect, "datetime": datetime, "math": math, "os": os, "time": time}
    for line in open(corpus, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        callee, args = (part.strip() for part in line.split("|"))
        call = ast.parse("f(%s)" % args, mode="eval").body
        shape = "POS=%d;KW=%s" % (len(call.args), ",".join(k.arg for k in call.keywords))
        try:
            eval("%s(%s)" % (callee, args), env)
            outcome = "ok"
        except TypeError as e:
            outcome = "TypeError: %s" % e
        lines.append("\t".join([callee, args, shape, outcome]))
    with open(out, "w", encoding="utf-8") as f:
        f.write("".join(l + "\n" for l in lines))


main()
