#!/usr/bin/python3
"""Writes random sequences of dict and set operations as programs (fuzz_NN.py) and what CPython
3.11 (/usr/bin/python3) prints for each (fuzz_NN.golden); table_fuzz_test.cpp runs every program
through the interpreter and compares.

Dicts use int and str keys from a small pool (with floats equal to ints), so that keys repeat,
entries are replaced, removed and added again and tables cross their compaction point; dict
output is in insertion order, which both sides keep. Sets hold ints and are printed sorted (their
iteration order is this interpreter's insertion order); set.pop is left out (it removes the most
recently added element here).

Beside them, hand-written programs (key_forms.py: the operations that match int and inline-str
keys by their bits, among keys of every other form and user keys whose __eq__ runs code) get
their goldens from the same run.

    make_cases.py [SEED [PROGRAMS [STEPS [FOLDER]]]]     # defaults 1 8 300 and this folder

Other seeds written to another folder make a longer fuzz run: ORVIK_TABLE_FUZZ_DIR=FOLDER points
the test there.
"""
import pathlib
import random
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
args = sys.argv[1:]
seed = int(args[0]) if len(args) > 0 else 1
programs = int(args[1]) if len(args) > 1 else 8
steps = int(args[2]) if len(args) > 2 else 300
out = pathlib.Path(args[3]) if len(args) > 3 else here
out.mkdir(parents=True, exist_ok=True)

PRELUDE = '''def show(*values):
    print(*values)


def attempt(f):
    try:
        return f()
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


def items(d):
    return list(d.items())


'''


def dict_key(rng):
    n = rng.randrange(12)
    kind = rng.random()
    if kind < 0.55:
        return str(n)
    if kind < 0.9:
        return repr("k" + str(n))
    return str(n) + ".0"


def small_dict(rng):
    return "{" + ", ".join(f"{dict_key(rng)}: {rng.randrange(100)}" for _ in range(rng.randrange(4))) + "}"


def key_list(rng):
    return "[" + ", ".join(dict_key(rng) for _ in range(rng.randrange(5))) + "]"


def int_list(rng):
    return "[" + ", ".join(str(rng.randrange(16)) for _ in range(rng.randrange(6))) + "]"


def int_set(rng):
    values = [str(rng.randrange(16)) for _ in range(rng.randrange(6))]
    return "{" + ", ".join(values) + "}" if values else "set()"


def dict_step(rng, d):
    k, v = dict_key(rng), rng.randrange(100)
    choices = [
        f"{d}[{k}] = {v}",
        f"{d}[{k}] = {v}",
        f"{d}[{k}] = {v}",
        f"show('pop', {d}.pop({k}, None))",
        f"show('pop!', attempt(lambda: {d}.pop({k})))",
        f"show('get', {d}.get({k}), {d}.get({k}, -1))",
        f"show('in', {k} in {d}, {k} in {d}.keys(), {v} in {d}.values(), ({k}, {v}) in {d}.items())",
        f"show('setdefault', {d}.setdefault({k}, {v}))",
        f"show('popitem', attempt(lambda: {d}.popitem()))",
        f"{d}.update({small_dict(rng)})",
        f"{d}.update([({k}, {v}), ({dict_key(rng)}, {v + 1})])",
        f"{d}.update({small_dict(rng)}, x={v})",
        f"{d} |= {small_dict(rng)}",
        f"{d} = {d} | {small_dict(rng)}",
        f"show('or', items({small_dict(rng)} | {d}))",
        f"{d} = {d}.copy()",
        f"show('fromkeys', items(dict.fromkeys({key_list(rng)}, {v})), items(dict.fromkeys({key_list(rng)})))",
        f"show('eq', {d} == {small_dict(rng)}, {d} == dict({d}), {d}.keys() == set({d}), {d}.items() == set({d}.items()))",
        f"show('views', sorted(map(repr, {d}.keys() & {key_list(rng)})), sorted(map(repr, {d}.keys() | {key_list(rng)})),"
        f" sorted(map(repr, {d}.keys() - {key_list(rng)})), sorted(map(repr, {d}.keys() ^ {key_list(rng)})))",
        f"show('items view', sorted(map(repr, {d}.items() & [({k}, {v})])), {d}.keys().isdisjoint({key_list(rng)}))",
        f"show('len', len({d}), len({d}.keys()), len({d}.values()), bool({d}))",
        f"show('iter', list({d}), list({d}.values()))",
        f"show('dict()', items(dict({d}, extra={v})), items(dict(**{{'a': {v}}}, b=1)))",
        f"show('getitem', attempt(lambda: {d}[{k}]))",
    ]
    if rng.random() < 0.04:
        choices.append(f"{d}.clear()")
    return rng.choice(choices)


def set_step(rng, s, t):
    x = rng.randrange(16)
    other = int_set(rng)
    choices = [
        f"{s}.add({x})",
        f"{s}.add({x})",
        f"{s}.discard({x})",
        f"show('remove', attempt(lambda: {s}.remove({x})))",
        f"show('in', {x} in {s}, {x} in frozenset({s}))",
        f"{s} |= {other}",
        f"{s} &= {other}",
        f"{s} -= {other}",
        f"{s} ^= {other}",
        f"{s}.update({int_list(rng)})",
        f"{s}.update({t})",
        f"{t} = {s} | {other}",
        f"{t} = {s} ^ frozenset({other})",
        f"show('ops', sorted({s} | {t}), sorted({s} & {t}), sorted({s} - {t}), sorted({s} ^ {t}))",
        f"show('methods', sorted({s}.union({int_list(rng)})), sorted({s}.intersection({int_list(rng)})),"
        f" sorted({s}.difference({int_list(rng)})), sorted({s}.symmetric_difference({int_list(rng)})))",
        f"show('relations', {s} <= {t}, {s} < {t}, {s} >= {t}, {s} > {t}, {s} == {t}, {s} != {t})",
        f"show('tests', {s}.issubset({int_list(rng)}), {s}.issuperset({int_list(rng)}), {s}.isdisjoint({int_list(rng)}))",
        f"show('frozen', sorted(frozenset({s}) | {t}), type(frozenset({s}) & {t}).__name__, frozenset({s}) == {s},"
        f" {{frozenset({s}): 1}}.get(frozenset({s})))",
        f"show('len', len({s}), bool({s}), sorted({s}.copy()))",
        f"show('keys op', sorted({s} | {{{x}: 0}}.keys()), sorted({{{x}: 0}}.keys() & {s}))",
    ]
    if rng.random() < 0.04:
        choices.append(f"{s}.clear()")
    return rng.choice(choices)


def program(rng):
    lines = [PRELUDE, "d = {}", "e = {}", "s = set()", "t = set()"]
    for step in range(steps):
        if rng.random() < 0.55:
            d = rng.choice(["d", "e"])
            lines.append(dict_step(rng, d))
            if rng.random() < 0.3:
                lines.append(f"show({step}, items({d}))")
        else:
            s, t = rng.sample(["s", "t"], 2)
            lines.append(set_step(rng, s, t))
            if rng.random() < 0.3:
                lines.append(f"show({step}, sorted({s}))")
    lines.append("show('end', items(d), items(e), sorted(s), sorted(t))")
    return "\n".join(lines) + "\n"


def run_cpython(path):
    done = subprocess.run(["/usr/bin/python3", "-X", "utf8", path.name], cwd=path.parent, capture_output=True,
                          text=True, env={"PYTHONHASHSEED": "0"})
    text = done.stdout
    if done.returncode != 0:
        text += "--- uncaught\n" + done.stderr.rstrip("\n").split("\n")[-1] + "\n"
    return text


rng = random.Random(seed)
for i in range(programs):
    source = program(rng)
    path = out / f"fuzz_{i:02d}.py"
    path.write_text(f"# make_cases.py seed {seed}, program {i}\n" + source)
    (out / f"fuzz_{i:02d}.golden").write_text(run_cpython(path))
print(f"{programs} programs of {steps} steps (seed {seed})", file=sys.stderr)
# The hand-written programs of the folder (key_forms.py) get their goldens again too.
for path in sorted(out.glob("*.py")):
    if path.name != "make_cases.py" and not path.name.startswith("fuzz_"):
        (out / (path.stem + ".golden")).write_text(run_cpython(path))
