# golden: CPython 3.14
# Operators and calls over forward references while annotations are stringified: the text of
# the expression, parenthesised by precedence, in the FORWARDREF and STRING formats.
import annotationlib
from annotationlib import Format


def f(a: A | None, b: (A | B) & C, c: A - (B - C), d: (A ** B) ** C, e: A ** (B ** C),
      g: A * B + C, h: A + B * C, i: A(1, x=2), j: A << B >> C, k: (A, B) | C, m: A ^ B ^ C,
      n: A @ (B // C) % D, p: A | [B, C] | {D: E} | {F} | (G,)):
    pass


def g(o: ... | A, q: int | A):
    pass


refs = annotationlib.get_annotations(f, format=Format.FORWARDREF)
for name, ref in refs.items():
    print(name, ref.__forward_arg__)
for function in (f, g):
    for name, text in annotationlib.get_annotations(function, format=Format.STRING).items():
        print(name, text)
