#!/usr/bin/env python3
"""Writes strip_whitespace.txt: every code point that str.strip() removes, found by CPython 3.11
over all code points (surrogates excluded). Run with /usr/bin/python3."""
from pathlib import Path

stripped = [c for c in range(0x110000) if not 0xD800 <= c < 0xE000 and (chr(c) + "x" + chr(c)).strip() == "x"]
Path(__file__).with_name("strip_whitespace.txt").write_text(
    "# code points (hex) that str.strip() removes, from CPython 3.11\n" + "\n".join(f"{c:x}" for c in stripped) + "\n")
