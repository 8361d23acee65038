"""The host of the resumed programs: the functions a program calls and the names it looks up,
which the worker asks the host for. The end-to-end test answers the worker's calls with them;
make_goldens.py defines them as globals of the program CPython runs.

`later(n)` answers with a host future that resolves to 100 * n once n hundredths of a second have
passed. The test host keeps a clock of its own for its futures and for the sleeps it is asked to
answer with one (a sleep of d seconds ends d after it began): when the worker waits on futures,
the owed ones that end first are resolved, those that end together in the order they began.
Under CPython `later` is an asyncio future with a timer, so both run in the same order.

The entropy the host gives a program that asks for it (the "host_random" policy below) is
ENTROPY, the same for every generator it seeds: under CPython every generator seeded without a
seed of its own gets the seed whose 624 little-endian words are ENTROPY's.

A program may begin with comment lines; "# os policy: host_sleep host_random" among them runs it
with the host answering its sleeps, and the entropy of its random generators."""

import asyncio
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


def later(n):
    loop = asyncio.get_running_loop()
    future = loop.create_future()
    loop.call_later(0.01 * n, future.set_result, 100 * n)
    return future


FUNCTIONS = {f.__name__: f for f in (host_add, host_upper, host_pair, host_fail, host_echo, host_lookup, ext, later)}
# The functions that answer with a future: (seconds until it resolves, the value it resolves to).
FUTURES = {"later": lambda n: (0.01 * n, 100 * n)}
# 2496 bytes: 624 words, the last of them not zero.
ENTROPY = bytes((7 * i + 3) % 251 for i in range(2496))


def policies(code):
    """The os policy names a program's leading comment lines give."""
    names = []
    for line in code.splitlines():
        if not line.startswith("#"):
            break
        if line.startswith("# os policy:"):
            names.extend(line[len("# os policy:"):].split())
    return names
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
