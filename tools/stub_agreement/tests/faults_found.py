#!/usr/bin/python3
"""Runs orvik-stub-agreement over stubs with known faults and checks that it fails and names
each fault in the block of its module.

  faults_found.py TOOL STUB_DIR
"""
import subprocess
import sys

# (module, text that its block must contain)
EXPECTED = [
    ("re", "members declared by the stub, missing in the interpreter: Pattern.subn"),
    ("re", "positional arguments the stub allows and the interpreter refuses: Pattern.search with 2"),
    ("re", "declared by the stub, missing in the interpreter: nosuch"),
    ("math", "keywords the stub allows and the interpreter refuses: log keyword x"),
    ("math", "log keyword base"),
    ("math", "of another kind: sqrt (stub: class, interpreter: function)"),
    ("math", "positional arguments the stub allows and the interpreter refuses: atan2 with 3"),
    ("builtins", "declared by the stub, missing in the interpreter: super"),
    ("builtins", "int.bit_count"),
    ("builtins", "members of another kind: str.upper (stub: attribute, interpreter: method)"),
    ("builtins", "ValueError() (the stub takes **kwargs"),
    ("colorsys", "parameters that differ: rgb_to_hsv (stub: (r, g, /), interpreter: (r, g, b))"),
    ("os", "the interpreter offers this module; the archive has no stub for it"),
]


def blocks(text):
    out, current = {}, None
    for line in text.splitlines():
        if line and not line.startswith(" ") and line.endswith(":"):
            current = line[:-1]
            out[current] = ""
        elif current is not None and line.startswith("  "):
            out[current] += line + "\n"
    return out


def main():
    tool, stubs = sys.argv[1], sys.argv[2]
    run = subprocess.run([tool, stubs], capture_output=True, text=True)
    failures = []
    if run.returncode != 1:
        failures.append(f"exit status {run.returncode}, expected 1")
    found = blocks(run.stdout)
    for module, text in EXPECTED:
        if text not in found.get(module, ""):
            failures.append(f"{module}: no `{text}`")
    if failures:
        print(run.stdout)
        print("\n".join(failures))
        sys.exit(1)
    print(f"{len(EXPECTED)} faults found")


if __name__ == "__main__":
    main()
