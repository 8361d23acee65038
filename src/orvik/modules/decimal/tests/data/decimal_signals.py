#!/usr/bin/env python3
"""Writes decimal_signals.txt: for every subset of the nine decimal signal classes, the flags
list of CPython 3.11's Context repr. A class stands for its condition bits (InvalidOperation for
its whole group). Run with /usr/bin/python3."""
import decimal
import itertools
import re
from pathlib import Path

bits = {
    decimal.Clamped: 1 << 0,
    decimal.InvalidOperation: (1 << 1) | (1 << 3) | (1 << 4) | (1 << 6) | (1 << 7),
    decimal.DivisionByZero: 1 << 2,
    decimal.Inexact: 1 << 5,
    decimal.FloatOperation: 1 << 8,
    decimal.Overflow: 1 << 9,
    decimal.Rounded: 1 << 10,
    decimal.Subnormal: 1 << 11,
    decimal.Underflow: 1 << 12,
}
lines = []
signals = list(bits)
for n in range(len(signals) + 1):
    for subset in itertools.combinations(signals, n):
        text = repr(decimal.Context(flags=list(subset)))
        flags = re.search(r"flags=(\[[^\]]*\])", text).group(1)
        lines.append(f"{sum(bits[s] for s in subset):04x} {flags}")
Path(__file__).with_name("decimal_signals.txt").write_text(
    "# condition bits (hex), then CPython's flags list for them\n" + "\n".join(lines) + "\n")
