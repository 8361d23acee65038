#!/usr/bin/python3
"""Writes goldens.json: for every program of programs/, what CPython prints running it as a
script in tree/ with the host's functions and names (host.py) as builtins, followed by its
uncaught exception as "Type: message". A program of the "host_random" policy has every random
generator that is given no seed of its own seeded with the host's entropy (host.ENTROPY, as
624 little-endian words). Run with CPython 3.11 (/usr/bin/python3):

    /usr/bin/python3 make_goldens.py
"""

import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = r"""
import builtins, runpy, sys
sys.path.insert(0, sys.argv[2])
import host
for name, value in {**host.FUNCTIONS, **host.NAMES}.items():
    setattr(builtins, name, value)
if "host_random" in host.policies(open(sys.argv[1]).read()):
    import random
    entropy = int.from_bytes(host.ENTROPY, "little")
    seed = random.Random.seed
    random.Random.seed = lambda self, a=None, version=2: seed(self, entropy if a is None else a, version)
    random.seed = random._inst.seed
    random.seed()
sys.path[0] = "."
try:
    runpy.run_path(sys.argv[1], run_name="__main__")
except Exception as e:
    sys.stdout.flush()
    print(f"{type(e).__name__}: {e}" if str(e) else type(e).__name__)
"""


def main():
    goldens = {}
    sys.path.insert(0, HERE)
    import host
    for name, path in sorted(host.programs(HERE).items()):
        done = subprocess.run([sys.executable, "-c", RUNNER, path, HERE],
                              cwd=os.path.join(HERE, "tree"), capture_output=True, text=True, check=True,
                              env={"PATH": "/usr/bin:/bin", "PYTHONDONTWRITEBYTECODE": "1"})
        goldens[name] = done.stdout
    with open(os.path.join(HERE, "goldens.json"), "w") as f:
        json.dump(goldens, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
