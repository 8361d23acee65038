"""The corpus of the front-end timing scripts, as bench/stdlib_corpus.h reads it for the
benchmarks: every .py file of the installed CPython 3.11 standard library (site-packages and
dist-packages left out), as bytes."""
import os


def read_stdlib_sources(root="/usr/lib/python3.11"):
    paths = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in ("site-packages", "dist-packages")]
        paths.extend(os.path.join(folder, name) for name in files if name.endswith(".py"))
    sources = []
    for path in sorted(paths):
        with open(path, "rb") as f:
            sources.append(f.read())
    return sources
