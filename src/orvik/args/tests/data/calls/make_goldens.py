"""Writes the binding goldens of the call corpus from the running CPython.

Usage: make_goldens.py CORPUS OUT.tsv

Each corpus line `PARAMS | ARGS` becomes one line of five tab-separated fields: the two texts,
the parameters as the binder sees them, the call as the call instruction hands it over, and the
outcome: "ok " and the bound parameter slots (positional-only, positional-or-keyword, *args,
keyword-only, **kwargs) as reprs joined by " | ", or the exception's type and message.

Parameters: P=names;PD=n;A=names;AD=n;VA=name;K=names;KD=map;VK=name;DEF=values, where KD gives
per keyword-only parameter "-" or the index of its default among the keyword-only defaults and
DEF lists every default in the function object's order (positional-only, positional-or-keyword,
keyword-only). Call: I (positional values and names known at the call) or X (a tuple and a dict,
as from * and ** at the call); POS=values;KW=key:value,... with keys s:name or i:int.
"""
import ast
import sys


def describe_params(a):
    positional = a.posonlyargs + a.args
    nd = len(a.defaults)
    pd = max(0, nd - len(a.args))
    ad = min(nd, len(a.args))
    defaults = [ast.literal_eval(d) for d in a.defaults]
    kd, index = [], 0
    for d in a.kw_defaults:
        if d is None:
            kd.append("-")
        else:
            kd.append(str(index))
            index += 1
            defaults.append(ast.literal_eval(d))
    fields = [
        "P=" + ",".join(p.arg for p in a.posonlyargs),
        "PD=%d" % pd,
        "A=" + ",".join(p.arg for p in a.args),
        "AD=%d" % ad,
        "VA=" + (a.vararg.arg if a.vararg else ""),
        "K=" + ",".join(p.arg for p in a.kwonlyargs),
        "KD=" + ",".join(kd),
        "VK=" + (a.kwarg.arg if a.kwarg else ""),
        "DEF=" + ",".join(str(d) for d in defaults),
    ]
    slots = [p.arg for p in positional]
    if a.vararg:
        slots.append(a.vararg.arg)
    slots += [p.arg for p in a.kwonlyargs]
    if a.kwarg:
        slots.append(a.kwarg.arg)
    return ";".join(fields), slots


def key_text(k):
    return ("s:" + k) if isinstance(k, str) else ("i:%d" % k)


def describe_call(call):
    extended = any(isinstance(x, ast.Starred) for x in call.args) or any(k.arg is None for k in call.keywords)
    pos, kw = [], []
    for x in call.args:
        if isinstance(x, ast.Starred):
            pos += list(ast.literal_eval(x.value))
        else:
            pos.append(ast.literal_eval(x))
    for k in call.keywords:
        if k.arg is None:
            kw += list(ast.literal_eval(k.value).items())
        else:
            kw.append((k.arg, ast.literal_eval(k.value)))
    return "%s;POS=%s;KW=%s" % ("X" if extended else "I", ",".join(map(str, pos)),
                                 ",".join("%s:%d" % (key_text(k), v) for k, v in kw))


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    lines = []
    for line in open(corpus, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        params, args = (part.strip() for part in line.split("|"))
        fn = ast.parse("def f(%s): pass" % params).body[0]
        call = ast.parse("f(%s)" % args, mode="eval").body
        sig, slots = describe_params(fn.args)
        env = {}
        exec("def f(%s):\n    return (%s)" % (params, "".join(s + ", " for s in slots)), env)
        try:
            bound = eval("f(%s)" % args, env)
            outcome = "ok " + " | ".join(repr(v) for v in bound)
        except TypeError as e:
            outcome = "TypeError: %s" % e
        lines.append("\t".join([params, args, sig, describe_call(call), outcome]))
    with open(out, "w", encoding="utf-8") as f:
        f.write("".join(l + "\n" for l in lines))


main()
