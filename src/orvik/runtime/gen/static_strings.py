#!/usr/bin/env python3
"""Generates src/orvik/runtime/static_strings.inc from gen/static_strings.txt.

The static strings are the 128 one-character ASCII texts (ids 0-127), the empty text (128) and
the named texts of static_strings.txt, one per line, from id 129 in order. The output holds the
texts by id and a minimal perfect hash from text to id:

    h  = siphash13(text, 0, KEY1)          (64 bits)
    g  = (h >> 32) % BUCKETS               the bucket
    f1 = h & 0xffffffff
    f2 = mix(h) >> 32                      a second 32-bit value
    slot = ((d1 * f1 + d2 + f2) mod 2^32) mod COUNT   with (d1, d2) = DISPLACEMENTS[g]

Each static string also has a member name (the `StaticStrings` enumeration of
static_string_ids.inc and the debug form of markers): the one-character texts are named after
their character, the empty text is EmptyString, and every other text takes the CamelCase form of
its words (split at "_" and "."; an all-capitals word is written capitalised), with "Dunder" in
front of a name with two leading underscores and "Under" in front of one with one. Where that form
would repeat another member's name or is no identifier, the member is named in MEMBER_NAMES.

Usage: static_strings.py [--check]   (--check: fail if the committed outputs are not current)
"""
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE / "static_strings.txt"
OUTPUT = HERE.parent / "static_strings.inc"
ID_OUTPUT = HERE.parent / "static_string_ids.inc"
BUCKETS = 226
KEY1 = 0x6F7276696B5F7373  # fixed; any value that lets the search succeed will do
M64 = (1 << 64) - 1
M32 = (1 << 32) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & M64


def siphash13(data: bytes, k0: int, k1: int) -> int:
    v0 = k0 ^ 0x736F6D6570736575
    v1 = k1 ^ 0x646F72616E646F6D
    v2 = k0 ^ 0x6C7967656E657261
    v3 = k1 ^ 0x7465646279746573

    def rnd():
        nonlocal v0, v1, v2, v3
        v0 = (v0 + v1) & M64
        v1 = rotl(v1, 13) ^ v0
        v0 = rotl(v0, 32)
        v2 = (v2 + v3) & M64
        v3 = rotl(v3, 16) ^ v2
        v0 = (v0 + v3) & M64
        v3 = rotl(v3, 21) ^ v0
        v2 = (v2 + v1) & M64
        v1 = rotl(v1, 17) ^ v2
        v2 = rotl(v2, 32)

    n = len(data)
    end = n - n % 8
    for i in range(0, end, 8):
        m = int.from_bytes(data[i:i + 8], "little")
        v3 ^= m
        rnd()
        v0 ^= m
    tail = int.from_bytes(data[end:], "little") | ((n & 0xFF) << 56)
    v3 ^= tail
    rnd()
    v0 ^= tail
    v2 ^= 0xFF
    rnd()
    rnd()
    rnd()
    return v0 ^ v1 ^ v2 ^ v3


def mix(h: int) -> int:
    h ^= h >> 29
    h = (h * 0xBF58476D1CE4E5B9) & M64
    return h >> 32


ASCII_NAMES = (
    ["Null", "StartOfHeading", "StartOfText", "EndOfText", "EndOfTransmission", "Enquiry", "Acknowledge",
     "Bell", "Backspace", "Tab", "LineFeed", "VerticalTab", "FormFeed", "CarriageReturn", "ShiftOut",
     "ShiftIn", "DataLinkEscape", "DeviceControl1", "DeviceControl2", "DeviceControl3", "DeviceControl4",
     "NegativeAcknowledge", "SynchronousIdle", "EndOfTransmissionBlock", "Cancel", "EndOfMedium",
     "Substitute", "Escape", "FileSeparator", "GroupSeparator", "RecordSeparator", "UnitSeparator",
     "Space", "ExclamationMark", "DoubleQuote", "Hash", "Dollar", "Percent", "Ampersand", "SingleQuote",
     "LeftParen", "RightParen", "Asterisk", "Plus", "Comma", "Hyphen", "Dot", "Slash"]
    + [f"Digit{d}" for d in range(10)]
    + ["Colon", "Semicolon", "LessThan", "Equals", "GreaterThan", "QuestionMark", "At"]
    + [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    + ["LeftBracket", "Backslash", "RightBracket", "Caret", "Underscore", "Backtick"]
    + [f"Lower{chr(c)}" for c in range(ord("A"), ord("Z") + 1)]
    + ["LeftBrace", "Pipe", "RightBrace", "Tilde", "Delete"]
)

# Members whose name does not follow from their text (by id, for the copyright line; else by text).
MEMBER_NAMES = {
    "ASCII": "AsciiFlag", "CacheInfo": "CacheInfoName", "__class_getitem__": "ClassGetitem",
    "Context": "ContextType", "__dataclass_fields__": "DataclassFields", "decimal": "DecimalMod",
    "Decimal": "DecimalType", "/bin:/usr/bin": "DefpathString", "/dev/null": "DevNullString",
    "Dialect": "DialectClass", "Dict": "DictType", "DOTALL": "DotallFlag", "Ellipsis": "EllipsisRepr",
    "__enter__": "Enter", "Error": "ErrorClass", "__exit__": "Exit", "False": "FalseRepr",
    "Final": "FinalType", "Format": "FormatClass", "Incomplete": "IncompleteClass",
    "iterable": "IterableArg", "Iterator": "IteratorType", "List": "ListType",
    "__match_args__": "MatchArgsDunder", "inf": "MathInf", "nan": "MathNan", "MAXBINSIZE": "MaxBinSize",
    "MAXLINESIZE": "MaxLineSize", "module": "ModuleKwarg", "MULTILINE": "MultilineFlag",
    "_nil": "NilSentinel", "NOFLAG": "NoFlag", "None": "NoneRepr", "NotImplemented": "NotImplementedRepr",
    "fspath": "OsFspath", "StatResult": "OsStatResult", "..": "ParentDirString", "Path": "PathClass",
    "pattern": "PatternAttr", "Pattern": "PatternClass", "__post_init__": "PostInit",
    "Random": "RandomClass", "VERSION": "RandomVersion", "Self": "SelfType", "Set": "SetType",
    "stat": "StatMethod", "string": "StringAttr", "STRING": "StringFormat",
    "time.struct_time": "StructTime", "_tee_dataobject": "TeeDataObject", "_tee": "TeeType",
    "True": "TrueRepr", "Tuple": "TupleType", "Union": "UnionType", "VALUE": "ValueFormat",
    "orvik": "Orvik", "3.14.0 (Orvik)": "OrvikVersionString",
    # Named here because the rule gives a repeated name or no identifier.
    "Match": "MatchClass", "<module>": "ModuleFrame",
}
COPYRIGHT_ID = 721


def member_name(static_id, text):
    if static_id < 128:
        return "Ascii" + ASCII_NAMES[static_id]
    if static_id == 128:
        return "EmptyString"
    if static_id == COPYRIGHT_ID:
        return "OrvikCopyright"
    if text in MEMBER_NAMES:
        return MEMBER_NAMES[text]
    prefix = ""
    if text.startswith("__"):
        prefix, text = "Dunder", text.strip("_")
    elif text.startswith("_"):
        prefix, text = "Under", text[1:]
    words = []
    for word in re.split(r"[_.]", text):
        if not word:
            continue
        if word.upper() == word:
            word = word.lower()
        words.append(word[0].upper() + word[1:])
    return prefix + "".join(words)


def member_names(all_texts):
    names = [member_name(i, t) for i, t in enumerate(all_texts)]
    if len(set(names)) != len(names):
        sys.exit("static string member names must be distinct")
    for n in names:
        if not re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", n):
            sys.exit(f"static string member name {n!r} is no identifier")
    return names


def texts():
    named = SOURCE.read_text(encoding="ascii").split("\n")
    if named and named[-1] == "":
        named.pop()
    all_texts = [chr(c) for c in range(128)] + [""] + named
    if len(all_texts) != 1129:
        sys.exit(f"expected 1129 static strings, found {len(all_texts)}")
    if len(set(all_texts)) != len(all_texts):
        sys.exit("static strings must be distinct")
    return all_texts


def build(all_texts):
    n = len(all_texts)
    keys = []
    for i, t in enumerate(all_texts):
        h = siphash13(t.encode("ascii"), 0, KEY1)
        keys.append((i, (h >> 32) % BUCKETS, h & M32, mix(h)))
    buckets = [[] for _ in range(BUCKETS)]
    for k in keys:
        buckets[k[1]].append(k)
    order = sorted(range(BUCKETS), key=lambda b: -len(buckets[b]))
    slots = [None] * n
    disp = [(0, 0)] * BUCKETS
    for b in order:
        members = buckets[b]
        if not members:
            continue
        placed = False
        for d1 in range(1, 1 << 16):
            bases = [((d1 * f1 + f2) & M32) for (_, _, f1, f2) in members]
            free = [s for s in range(n) if slots[s] is None]
            for target in free:
                d2 = (target - bases[0]) & M32
                got = [((x + d2) & M32) % n for x in bases]
                if len(set(got)) == len(got) and all(slots[s] is None for s in got):
                    for (i, _, _, _), s in zip(members, got):
                        slots[s] = i
                    disp[b] = (d1, d2)
                    placed = True
                    break
            if placed:
                break
        if not placed:
            sys.exit(f"no displacement found for bucket {b}")
    return disp, slots


def c_string(t: str) -> str:
    out = []
    for ch in t:
        c = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif 32 <= c < 127:
            out.append(ch)
        else:
            out.append(f"\\x{c:02x}")
    s = "".join(out)
    # A hex escape must not run into a following hex digit.
    return f'std::string_view("{s}", {len(t)})'


def render_ids(names, all_texts):
    lines = [
        "// Generated by src/orvik/runtime/gen/static_strings.py from src/orvik/runtime/gen/static_strings.txt; do not edit.",
        "// The members of `StaticStrings` by id (ORVIK_STATIC_STRING_MEMBERS), and the byte length of",
        "// each text (ORVIK_STATIC_STRING_LENGTHS).",
        "// clang-format off",
        "#if defined(ORVIK_STATIC_STRING_MEMBERS)",
    ]
    for i, n in enumerate(names):
        lines.append(f"    {n} = {i},")
    lines.append("#elif defined(ORVIK_STATIC_STRING_LENGTHS)")
    for i in range(0, len(all_texts), 24):
        lines.append("    " + " ".join(f"{len(t)}," for t in all_texts[i:i + 24]))
    lines.append("#endif")
    lines.append("// clang-format on")
    return "\n".join(lines) + "\n"


def render(all_texts, disp, slots, names):
    lines = [
        "// Generated by src/orvik/runtime/gen/static_strings.py from src/orvik/runtime/gen/static_strings.txt; do not edit.",
        "// clang-format off",
        f"inline constexpr uint64_t kStaticStringKey1 = 0x{KEY1:016x}ull;",
        f"inline constexpr uint32_t kStaticStringBuckets = {BUCKETS};",
        f"inline constexpr std::array<std::string_view, {len(all_texts)}> kStaticStringTexts = {{{{",
    ]
    for t in all_texts:
        lines.append(f"    {c_string(t)},")
    lines.append("}};")
    lines.append(f"inline constexpr std::array<StaticDisplacement, {BUCKETS}> kStaticStringDisplacements = {{{{")
    for d1, d2 in disp:
        lines.append(f"    {{{d1}u, {d2}u}},")
    lines.append("}};")
    lines.append(f"inline constexpr std::array<uint16_t, {len(slots)}> kStaticStringSlots = {{{{")
    for i in range(0, len(slots), 16):
        lines.append("    " + ", ".join(str(s) for s in slots[i:i + 16]) + ",")
    lines.append("}};")
    lines.append(f"inline constexpr std::array<std::string_view, {len(names)}> kStaticStringMemberNames = {{{{")
    for i in range(0, len(names), 6):
        lines.append("    " + " ".join(f'"{n}",' for n in names[i:i + 6]))
    lines.append("}};")
    lines.append("// clang-format on")
    return "\n".join(lines) + "\n"


def main():
    all_texts = texts()
    names = member_names(all_texts)
    disp, slots = build(all_texts)
    outputs = {OUTPUT: render(all_texts, disp, slots, names), ID_OUTPUT: render_ids(names, all_texts)}
    if "--check" in sys.argv:
        for path, out in outputs.items():
            if not path.exists() or path.read_text() != out:
                sys.exit(f"{path} is not current: run {Path(__file__).name}")
        return
    for path, out in outputs.items():
        path.write_text(out)


if __name__ == "__main__":
    main()
