#!/usr/bin/python3
"""Writes expressions.txt: expressions and the `ast.dump` CPython 3.11 gives for each in eval
mode, for the expression test. One expression per line, then a tab and the dump; in the
expression, a backslash is written as two, a line feed as \\n.

Run with Debian's CPython 3.11:  /usr/bin/python3 expressions.py
"""

import ast
import os

HERE = os.path.dirname(os.path.abspath(__file__))

SOURCES = [
    # Precedence and grouping.
    "1 + 2 * 3 ** 4 ** 5", "a - b - c", "a ** b ** c", "-a ** b", "a ** -b", "not a == b",
    "not not a", "a or b and c", "x or y and z or w", "a and b and c", "a < b < c",
    "a < b == c", "a is not b", "a not in b", "a in b", "a is b", "a | b ^ c & d",
    "a << b >> c", "a @ b // c % d / e", "~a + -b - +c", "(a) or b", "(a + b) * c",
    "await x ** 2", "await a.b(c)", "a if b else c if d else e", "(a if b else c).d",
    "lambda: x if y else z", "lambda x: lambda y: x + y", "a[b](c).d",
    # Named expressions.
    "(x := 1)", "(x := (y := 1))", "[y := f(x), y**2]", "f(x := 1)",
    # Calls.
    "f()", "f(a, *b, c=1, **d)", "f(x for x in y)", "f((x for x in y), a)", "f(a)(b)(c)",
    "f(*a, *b, **c, **d)", "f(a, b=1, *c)", "f(**a, b=1)",
    # Comprehensions and generators.
    "[x for x in a if p if q]", "[x for x in a for y in b]", "[x async for x in a]",
    "[x for a, *b in c]", "{x for x in y}", "{k: v for k, v in x}", "(x for x in y)",
    "[x for x in a if b if c for d in e]", "[(yield) for x in y]",
    # Tuples, lists, sets, dicts.
    "()", "(a)", "(a,)", "(a, b)", "a,", "a, b,", "(yield x)", "(yield)", "(yield from x)",
    "(*a,)", "[*a, *b]", "[]", "[a]", "[a, b,]", "{}", "{a}", "{a: b}", "{**a}", "{**a, b: c}",
    "{a, *b}", "{a: b, **c, d: e}", "[a, [b, [c]]]",
    # Slices.
    "x[1]", "x[1:2]", "x[::]", "x[::2]", "x[1:]", "x[:2]", "x[a, b]", "x[1:2, ::3]",
    "x[a:b:c]", "x[(a, b)]", "x[a, b:c]", "x[-1]", "x[a][b]",
    # Literals.
    "0xFFFF_FFFF_FFFF_FFFF", "0x1_0000_0000_0000_0000", "18446744073709551616", "1_000",
    "1_0.5_0", "1e400", "3_0j", "0b101", "0o17", "0", "00", "1.", ".5", "1e-400", "1E5",
    "2.5j", "0j", "1_2e3_4", "True", "False", "None", "...",
    "'a' 'b'", "u'a' 'b'", "'a' u'b'", "b'a' b'b'", "r'\\n'", "'\\q'", "'\\x41'",
    "'\\u00e9'", "'\\101'", "'\\0'", "'\\1234'", "'\\8'", "'\\N{LATIN SMALL LETTER A}'",
    "'\\N{latin small letter a}'", "b'\\N{DASH}'", "b'\\u1234'", "b'\\x80'", "b'\\777'",
    "'a\\\nb'", "'''a\nb'''", "\"\"\"x\"\"\"", "R'\\d'", "rb'\\x'", "Rb'a'",
    # F-strings (3.11 forms).
    "f''", "f'a'", "f'{x}'", "f'a{x}b'", "f'{x=}'", "f'{ x = !r:>10}'", "f'{x!s}'",
    "f'{x!a}'", "f'{x:}'", "f'{x:{y}}'", "f'{x:>{w}.{p}}'", "f'a{{b}}c'", "f'{x}' 'y' f'{z}'",
    "'a' f'b' ''", "rf'\\n{x}'", "f'\\{{'", "f'\\N{DIGIT ONE}'", "f'\\x41{x}'", "f'{(lambda: 1)}'",
    "f'''{\nx\n}'''", "f'{x:{y=}}'", "f'{3.14:.2f}'", "f'{a}{b}'", "f'{x!r:}'",
    # Names.
    "match", "case", "type", "_", "match.case", "print(type)", "ᵢ", "ℌ",
    # Lambdas.
    "lambda: 0", "lambda a, /, b=1, *c, d, e=2, **f: 0", "lambda *, a: a", "lambda *a, **b: 0",
    "lambda a=1, /: a", "lambda a, b=2, /, c=3: 0",
    # Starred in various positions.
    "f(*a)", "[*a]", "print(*a, sep='')",
]


def main():
    out = [f"# CPython ast.dump in eval mode (expressions.py)\n"]
    for source in SOURCES:
        dump = ast.dump(ast.parse(source, mode="eval").body)
        text = source.replace("\\", "\\\\").replace("\n", "\\n")
        out.append(f"{text}\t{dump}\n")
    with open(os.path.join(HERE, "expressions.txt"), "w", encoding="utf-8") as f:
        f.writelines(out)
    print(f"wrote {len(SOURCES)} expressions")


if __name__ == "__main__":
    main()
