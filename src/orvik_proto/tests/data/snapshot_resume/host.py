"""The host of the resumed programs: the functions a program calls and the names it looks up,
which the worker asks the host for. The end-to-end test answers the worker's calls with them;
make_goldens.py defines them as globals of the program CPython runs."""

import os


def host_add(a, b):
    return a + b


def host_upper(text):
    return text.upper()


def host_pair(a, b=0):
    return [a, b]


def host_fail(message):
    raise ValueError(message)


def host_echo(value):
    return value


def host_lookup(table, key):
    return table.get(key, "missing")


def ext(n):
    return 10 * n + 1


FUNCTIONS = {f.__name__: f for f in (host_add, host_upper, host_pair, host_fail, host_echo, host_lookup, ext)}
NAMES = {"LIMIT": 3, "GREETING": "hello", "WEIGHTS": [1.5, 2.5]}


def programs(data):
    """The corpus, {name: path}: the files of programs/ beside this one, and the programs of the
    interpreter's own suspended-run tests that stop for `ext` alone (those with a .files tree read
    files of their own), named module_NAME."""
    found = {n[:-3]: os.path.join(data, "programs", n)
             for n in os.listdir(os.path.join(data, "programs")) if n.endswith(".py")}
    modules = os.path.join(data, "..", "..", "..", "..", "orvik", "snapshot", "tests", "data", "suspended_modules")
    for n in os.listdir(modules):
        stem = n[:-3]
        if n.endswith(".py") and n != "make_expected.py" and not os.path.exists(os.path.join(modules, stem + ".files")):
            found["module_" + stem] = os.path.normpath(os.path.join(modules, n))
    return found
