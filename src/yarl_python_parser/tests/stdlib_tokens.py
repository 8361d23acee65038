#!/usr/bin/python3
"""Writes stdlib_tokens.tsv: for every .py file of the installed CPython 3.11 standard library,
a digest of CPython's `tokenize` token stream mapped onto our token kinds, so that the lexer
test can compare our stream with CPython's without running CPython.

Run with Debian's CPython 3.11:  /usr/bin/python3 stdlib_tokens.py [--dump FILE]

The mapping (one line per token: "Kind start end flags", byte offsets into the file as UTF-8,
flags as hex):
- NAME: our keyword kind when the text is one of our keywords (soft keywords included), else
  Identifier, flagged 0x200 when it holds a character outside ASCII.
- NUMBER: Complex when it ends in j or J, Float when it has a fraction or an exponent, else Int.
- STRING: String with the flags of its prefix and quotes; an f-string is one STRING token in
  3.11, so the test joins our FStringStart ... FStringEnd run into one String.
- OP: our kind of the operator; COMMENT, INDENT, DEDENT, NEWLINE, ENDMARKER: Comment, Indent,
  Dedent, Newline, EndOfFile; NL: NonLogicalNewline, except the empty NL that tokenize adds after
  a last line without line break (we make no token there).
- Positions past the end of the text (the final DEDENTs and ENDMARKER) are the end of the text.
Files that tokenize rejects are listed as "rejected"; files not in UTF-8 are compared after
transcoding to UTF-8 (the encoding column names the source encoding).
"""

import io
import keyword
import os
import sys
import sysconfig
import token
import tokenize

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "stdlib_tokens.tsv")

OUR_KEYWORDS = {
    "and": "And", "as": "As", "assert": "Assert", "async": "Async", "await": "Await",
    "break": "Break", "class": "Class", "continue": "Continue", "def": "Def", "del": "Del",
    "elif": "Elif", "else": "Else", "except": "Except", "False": "False",
    "finally": "Finally", "for": "For", "from": "From", "global": "Global", "if": "If",
    "import": "Import", "in": "In", "is": "Is", "lambda": "Lambda", "None": "None",
    "nonlocal": "Nonlocal", "not": "Not", "or": "Or", "pass": "Pass", "raise": "Raise",
    "return": "Return", "True": "True", "try": "Try", "while": "While", "with": "With",
    "yield": "Yield", "case": "Case", "lazy": "Lazy", "match": "Match", "type": "Type",
}
assert set(keyword.kwlist) <= set(OUR_KEYWORDS)

OPERATORS = {
    "LPAR": "Lpar", "RPAR": "Rpar", "LSQB": "Lsqb", "RSQB": "Rsqb", "COLON": "Colon",
    "COMMA": "Comma", "SEMI": "Semi", "PLUS": "Plus", "MINUS": "Minus", "STAR": "Star",
    "SLASH": "Slash", "VBAR": "Vbar", "AMPER": "Amper", "LESS": "Less", "GREATER": "Greater",
    "EQUAL": "Equal", "DOT": "Dot", "PERCENT": "Percent", "LBRACE": "Lbrace",
    "RBRACE": "Rbrace", "EQEQUAL": "EqEqual", "NOTEQUAL": "NotEqual",
    "LESSEQUAL": "LessEqual", "GREATEREQUAL": "GreaterEqual", "TILDE": "Tilde",
    "CIRCUMFLEX": "CircumFlex", "LEFTSHIFT": "LeftShift", "RIGHTSHIFT": "RightShift",
    "DOUBLESTAR": "DoubleStar", "PLUSEQUAL": "PlusEqual", "MINEQUAL": "MinusEqual",
    "STAREQUAL": "StarEqual", "SLASHEQUAL": "SlashEqual", "PERCENTEQUAL": "PercentEqual",
    "AMPEREQUAL": "AmperEqual", "VBAREQUAL": "VbarEqual", "CIRCUMFLEXEQUAL": "CircumflexEqual",
    "LEFTSHIFTEQUAL": "LeftShiftEqual", "RIGHTSHIFTEQUAL": "RightShiftEqual",
    "DOUBLESTAREQUAL": "DoubleStarEqual", "DOUBLESLASH": "DoubleSlash",
    "DOUBLESLASHEQUAL": "DoubleSlashEqual", "AT": "At", "ATEQUAL": "AtEqual",
    "RARROW": "Rarrow", "ELLIPSIS": "Ellipsis", "COLONEQUAL": "ColonEqual",
}


def fnv1a(data):
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def string_flags(text):
    i = 0
    flags = 0
    while text[i] not in "'\"":
        c = text[i]
        flags |= {"b": 0x008, "f": 0x010, "u": 0x004}.get(c.lower(), 0)
        flags |= {"r": 0x040, "R": 0x080}.get(c, 0)
        i += 1
    if text[i] == '"':
        flags |= 0x001
    if text[i:i + 3] in ('"""', "'''"):
        flags |= 0x002
    return flags


def number_kind(text):
    lower = text.lower()
    if lower.endswith("j"):
        return "Complex"
    if lower.startswith(("0x", "0o", "0b")):
        return "Int"
    if "." in lower or "e" in lower:
        return "Float"
    return "Int"


def map_tokens(text, bom):
    """The mapped token lines of a text, or None when tokenize rejects it."""
    lines = io.StringIO(text).readlines()
    line_starts = [0]
    for line in lines:
        line_starts.append(line_starts[-1] + len(line))
    ascii_only = text.isascii()
    if not ascii_only:
        byte_at = [0] * (len(text) + 1)
        total = 0
        for i, c in enumerate(text):
            byte_at[i] = total
            total += len(c.encode("utf-8"))
        byte_at[len(text)] = total
    shift = 3 if bom else 0

    def offset(pos):
        row, col = pos
        if row - 1 >= len(lines):
            char = len(text)
        else:
            char = min(line_starts[row - 1] + col, len(text))
        return (char if ascii_only else byte_at[char]) + shift

    out = []
    try:
        for tok in tokenize.generate_tokens(io.StringIO(text).readline):
            kind = tok.type
            flags = 0
            if kind == token.NAME:
                name = OUR_KEYWORDS.get(tok.string, "Identifier")
                if not tok.string.isascii():
                    flags = 0x200
            elif kind == token.NUMBER:
                name = number_kind(tok.string)
            elif kind == token.STRING:
                name = "String"
                flags = string_flags(tok.string)
            elif kind == token.OP:
                name = OPERATORS[token.tok_name[tok.exact_type]]
            elif kind == token.COMMENT:
                name = "Comment"
            elif kind == token.NL:
                if tok.string == "":
                    continue
                name = "NonLogicalNewline"
            elif kind == token.NEWLINE:
                name = "Newline"
            elif kind == token.INDENT:
                name = "Indent"
            elif kind == token.DEDENT:
                name = "Dedent"
            elif kind == token.ENDMARKER:
                name = "EndOfFile"
            elif kind == token.ERRORTOKEN:
                name = "Unknown"
            else:
                raise AssertionError(token.tok_name[kind])
            out.append(f"{name} {offset(tok.start)} {offset(tok.end)} {flags:x}\n")
    except (tokenize.TokenError, IndentationError, SyntaxError):
        return None
    return out


def read_source(path):
    """(text, encoding, bom) or None when the file cannot be decoded."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
        text = data.decode(encoding)
    except (SyntaxError, UnicodeDecodeError, LookupError):
        return None
    bom = data.startswith(b"\xef\xbb\xbf")
    if text.startswith("\ufeff"):
        text = text[1:]
    normalized = encoding.lower().replace("_", "-")
    if normalized in ("utf-8", "utf-8-sig", "utf8"):
        encoding = "utf-8"
    return text, encoding, bom


def stdlib_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in ("site-packages", "dist-packages"))
        for name in sorted(files):
            if name.endswith(".py"):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root)


def main():
    root = sysconfig.get_paths()["stdlib"]
    if len(sys.argv) == 3 and sys.argv[1] == "--dump":
        source = read_source(os.path.join(root, sys.argv[2]))
        sys.stdout.writelines(map_tokens(source[0], source[2]) or ["rejected\n"])
        return 0
    rows = [f"# CPython {sys.version.split()[0]} tokenize over {root}, mapped as described in "
            "stdlib_tokens.py\n", f"root\t{root}\n"]
    for rel in stdlib_files(root):
        source = read_source(os.path.join(root, rel))
        with open(os.path.join(root, rel), "rb") as f:
            content = fnv1a(f.read())
        if source is None:
            rows.append(f"{rel}\t-\tundecodable\t{content:016x}\t0\n")
            continue
        text, encoding, bom = source
        mapped = map_tokens(text, bom)
        if mapped is None:
            rows.append(f"{rel}\t{encoding}\trejected\t{content:016x}\t0\n")
            continue
        digest = fnv1a("".join(mapped).encode("ascii"))
        rows.append(f"{rel}\t{encoding}\t{digest:016x}\t{content:016x}\t{len(mapped)}\n")
    with open(OUT, "w", encoding="utf-8") as f:
        f.writelines(rows)
    print(f"wrote {OUT}: {len(rows) - 2} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
