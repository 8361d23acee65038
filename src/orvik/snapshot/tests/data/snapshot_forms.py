#!/usr/bin/env python3
"""The snapshot forms' golden bytes, made and checked with an independent CBOR codec (cbor2).

Each case is a name and the structure a snapshot writer must produce for it. `snapshot_forms.txt`
holds one line per case: the name and the structure's CBOR as cbor2 encodes it (shortest heads,
definite lengths, maps in insertion order, floats in 64 bits). snapshot_forms_test.cpp runs the
writer of each name and compares its bytes with the line; this script checks that every line
still decodes to its structure and re-encodes to the same bytes.

    /usr/bin/python3 snapshot_forms.py          # writes snapshot_forms.txt
    /usr/bin/python3 snapshot_forms.py --check  # exits 1 on any difference
"""
import io
import sys
from pathlib import Path

import cbor2

EMPTY_DICT = {"E": [], "C": False, "K": None}


class Indefinite(dict):
    """A map the writer opens with 0xbf and closes with the break byte."""


def encode_indefinite(encoder, value):
    encoder.write(b"\xbf")
    for key, item in value.items():
        encoder.encode(key)
        encoder.encode(item)
    encoder.write(b"\xff")


FUNCTION_CODE = {"B": bytes([5, 101]), "C": [], "L": b"\x01", "E": [], "N": []}


# The module objects' states, computed here from the algorithms' definitions rather than taken
# from the writer.
def sha1_after(data):
    """SHA-1's state after `data`: its chaining words, the whole blocks compressed, the rest."""
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
    rotl = lambda x, n: ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF
    blocks = len(data) // 64
    for b in range(blocks):
        w = [int.from_bytes(data[64 * b + 4 * i:64 * b + 4 * i + 4], "big") for i in range(16)]
        for i in range(16, 80):
            w.append(rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1))
        a, b_, c, d, e = h
        for i in range(80):
            if i < 20:
                f, k = (b_ & c) | (~b_ & d), 0x5A827999
            elif i < 40:
                f, k = b_ ^ c ^ d, 0x6ED9EBA1
            elif i < 60:
                f, k = (b_ & c) | (b_ & d) | (c & d), 0x8F1BBCDC
            else:
                f, k = b_ ^ c ^ d, 0xCA62C1D6
            a, b_, c, d, e = (rotl(a, 5) + f + e + k + w[i]) & 0xFFFFFFFF, a, rotl(b_, 30), c, d
        h = [(x + y) & 0xFFFFFFFF for x, y in zip(h, [a, b_, c, d, e])]
    rest = data[64 * blocks:]
    return (b"".join(x.to_bytes(4, "little") for x in h) + blocks.to_bytes(8, "little") + bytes([len(rest)])
            + rest + bytes(63 - len(rest)))


SHA256_IV = [0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19]
BLAKE2B_IV = [0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B, 0xA54FF53A5F1D36F1,
              0x510E527FADE682D1, 0x9B05688C2B3E6C1F, 0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179]
# BLAKE2b's first word takes the parameter block's digest length (64), key length (0), fan-out
# and depth (1 each).
BLAKE2B_FRESH = [BLAKE2B_IV[0] ^ 0x01010040] + BLAKE2B_IV[1:]
EXCEL = {"delimiter": 44, "quotechar": 34, "escapechar": None, "doublequote": True, "skipinitialspace": False,
         "lineterminator": "\r\n", "quoting": "Minimal", "strict": False}
FILE_FLAGS = {"is_dir": False, "is_file": True, "is_symlink": False}
DIR_FLAGS = {"is_dir": True, "is_file": False, "is_symlink": False}

CASES = [
    # Integers, floats and the simple forms.
    ("u 23", 23),
    ("u 24", 24),
    ("u 255", 255),
    ("u 256", 256),
    ("u 65536", 65536),
    ("u 2^32", 2**32),
    ("i -1", -1),
    ("i -24", -24),
    ("i -25", -25),
    ("i 300", 300),
    ("i -3600", -3600),
    ("i -4294967297", -4294967297),
    ("f 1.0", 1.0),
    ("f 1.5", 1.5),
    ("empty text", ""),
    ("empty sequence", []),
    ("null", None),
    # Values.
    ("value Undefined", "U"),
    ("value Ellipsis", "E"),
    ("value NotImplemented", "N"),
    ("value None", "O"),
    ("value True", {"B": True}),
    ("value Int 5", {"I": 5}),
    ("value Int -1", {"I": -1}),
    ("value Float 0.5", {"F": 0.5}),
    ("value InternString 200", {"T": 200}),
    ("value InlineString e-acute", {"S": "\u00e9"}),
    ("value InlineString 15", {"S": "abcdefghijklmno"}),
    ("value InternBytes 3", {"R": 3}),
    ("value InternLongInt 4", {"L": 4}),
    ("value Builtin len", {"A": {"Function": "len"}}),
    ("value Builtin type Int", {"A": {"Type": "Int"}}),
    ("value Builtin type Type", {"A": {"Type": "Type"}}),
    ("value Builtin type ValueError", {"A": {"Type": "ValueError"}}),
    ("value ModuleFunction math.floor", {"M": {"Math": "Floor"}}),
    ("value ModuleFunction collections.namedtuple", {"M": {"Collections": "Namedtuple"}}),
    ("value ModuleFunction dataclass(eq=True, frozen=False)", {"M": {"Dataclasses": {"Configured": {"eq": True, "frozen": False}}}}),
    ("value DefFunction 7", {"D": 7}),
    ("value Marker perf_counter", {"K": "perf_counter"}),
    ("value Property", {"P": {"Os": "GetEnviron"}}),
    ("value Ref 12", {"C": 12}),
    # Native references.
    ("builtin object.__init_subclass__", {"Function": "object.__init_subclass__"}),
    ("property", {"Os": "GetEnviron"}),
    ("exc ValueError", "ValueError"),
    ("exc form KeyError", {"Exception": "KeyError"}),
    ("exc form StatisticsError", {"Exception": "StatisticsError"}),
    ("module math.fma", {"Math": "Fma"}),
    ("module collections.namedtuple", {"Collections": "Namedtuple"}),
    ("module annotationlib.get_annotations", {"Annotationlib": "GetAnnotations"}),
    ("module os.path.join", {"OsPath": "Join"}),
    ("module dataclasses.field", {"Dataclasses": "Field"}),
    ("module dataclass(eq=False, frozen=True)", {"Dataclasses": {"Configured": {"eq": False, "frozen": True}}}),
    ("module dataclass(eq=True, frozen=False)", {"Dataclasses": {"Configured": {"eq": True, "frozen": False}}}),
    # Argument containers.
    ("args Empty", "Empty"),
    ("args One None", {"One": "O"}),
    ("args Two None True", {"Two": ["O", {"B": True}]}),
    ("args Kwargs Inline empty", {"Kwargs": {"Inline": []}}),
    ("args ArgsKargs", {"ArgsKargs": {"args": [{"I": 1}], "kwargs": {"Pairs": [[{"S": "ab"}, "O"]]}}}),
    ("kwargs Inline", {"Inline": [[130, {"I": 2}]]}),
    ("kwargs Dict", {"Dict": {"E": [], "C": False, "K": None}}),
    # Names, positions, entries.
    ("str key Interned", {"Interned": 129}),
    ("str key Inline", {"Inline": "name"}),
    ("str key Heap", {"Heap": "a longer name than fifteen bytes"}),
    ("code range", {"F": 0, "S": 4, "E": 300}),
    ("hashed entries", [{"V": {"I": 1}, "H": 1}, {"V": "U", "H": 0}]),
    ("entry flags", {"is_dir": True, "is_file": False, "is_symlink": False}),
    ("dict plain", {"E": [{"K": {"S": "ab"}, "V": {"I": 1}, "H": 7}, {"K": "U", "V": "U", "H": 0}], "C": False, "K": None}),
    ("dict counter", {"E": [], "C": False, "K": "Counter"}),
    ("dict default without factory", {"E": [], "C": True, "K": {"Default": None}}),
    ("dict default list", {"E": [], "C": True, "K": {"Default": {"A": {"Type": "List"}}}}),
    # Big integers, counters, pairs, durations.
    ("bigint 5", [1, [5]]),
    ("bigint 0", [0, []]),
    ("bigint -1", [-1, [1]]),
    ("bigint 2^32", [1, [0, 1]]),
    ("bigint -2^32", [-1, [0, 1]]),
    ("bigint 2^64", [1, [0, 0, 1]]),
    ("counter 300", 300),
    ("counter 2^64", 2**64),
    ("counter 2^128-1", 2**128 - 1),
    ("u32 pairs", [[1, 2], [3, 4]]),
    ("duration 1s 5ns", {"secs": 1, "nanos": 5}),
    # Keyed fields.
    ("keyed case_sensitive", {"case_sensitive": False, "case_sensitive ": None, "case_sensitive  ": True}),
    ("keyed preview_line unset", {"preview_line": None}),
    ("keyed u16 300", {"flags": 300}),
    ("keyed offset_seconds -3600", {"offset_seconds": -3600}),
    ("keyed return_when", {"return_when": "FirstException"}),
    ("keyed special", {"special": "QuietNan"}),
    # Small enumerations.
    ("quoting None", "None"),
    ("hash kind Fields empty", {"Fields": []}),
    ("hash kind Identity", "Identity"),
    ("file mode rb", {"Read": True}),
    ("file mode a+", {"AppendUpdate": False}),
    ("clock Strftime", {"Strftime": "%Y"}),
    ("clock Ctime", "Ctime"),
    ("sleep Value", "Value"),
    ("sleep Wait", {"Wait": {"C": 3}}),
    ("type ref Native Int", {"Native": "Int"}),
    ("type ref Class 12", {"Class": 12}),
    ("identity", {"id": bytes(range(16))}),
    # Heap payloads, each in its kind's envelope, and the heap's "entries".
    ("heap L empty", {"L": {"I": [], "C": False}}),
    ("heap T three", {"T": {"I": [{"I": 1}, "O", {"C": 0}], "C": True}}),
    ("heap G 2^64", {"G": [1, [0, 0, 1]]}),
    ("heap G -2^32", {"G": [-1, [0, 1]]}),
    ("heap Slice stop 5", {"Slice": {"start": None, "stop": 5, "step": None}}),
    ("heap Range negative", {"Range": {"start": -1, "stop": -30, "step": -2}}),
    ("heap J zeros", {"J": {"R": 0.0, "I": -0.0}}),
    ("heap D deleted key", {"D": {"E": [{"K": {"I": 1}, "V": "O", "H": 1}, {"K": "U", "V": "U", "H": 0}], "C": False, "K": None}}),
    ("heap D Counter", {"D": {"E": [], "C": False, "K": "Counter"}}),
    ("heap D defaultdict", {"D": {"E": [], "C": False, "K": {"Default": None}}}),
    ("heap D defaultdict list", {"D": {"E": [], "C": False, "K": {"Default": {"A": {"Type": "List"}}}}}),
    ("heap U", {"U": {"F": 3, "D": [{"I": 1}], "G": None}}),
    ("heap A", {"A": {"name": {"Inline": "C"}, "namespace": EMPTY_DICT, "bases": [{"Native": "Object"}], "mro": [], "uuid": None}}),
    ("heap I", {"I": {"C": 0, "A": EMPTY_DICT, "U": bytes(range(16))}}),
    ("heap Module interned", {"Module": {"name": 17, "attrs": EMPTY_DICT, "id": None, "file": None}}),
    ("heap StringIterator inline", {"StringIterator": {"source": {"Inline": "h\u00e9llo"}, "byte_offset": 1, "ascii": False}}),
    ("heap MapFilter filter", {"MapFilter": {"Filter": {"function": "O", "iterator": {"C": 0}}}}),
    ("heap GenericAlias list", {"GenericAlias": {"origin": "List", "args": {"I": 1}}}),
    ("heap Q wrapped", {"Q": {"items": [{"I": 1}, {"C": 0}, {"I": 3}], "maxlen": 5, "contains_refs": True, "state": 9}}),
    ("heap DequeIterator", {"DequeIterator": {"deque": 0, "index": 1, "state": 8}}),
    ("heap DataclassField", {"DataclassField": {"name": None, "annotation": {"A": {"Type": "Int"}}, "default": {"I": 3},
                                                "default_factory": None}}),
    ("heap DataclassMethod Init", {"DataclassMethod": {"class_name": "P", "kind": {"Init": {
        "fields": [{"name": 120, "init": "Unsupplied"}, {"name": 121, "init": {"Default": {"I": 0}}},
                   {"name": 122, "init": {"Factory": {"A": {"Type": "List"}}}}],
        "post_init": True, "frozen": True}}}}),
    ("heap DataclassMethod Repr", {"DataclassMethod": {"class_name": "P", "kind": {"Repr": [120, 121]}}}),
    ("heap DataclassMethod FrozenSetattr", {"DataclassMethod": {"class_name": "P", "kind": "FrozenSetattr"}}),
    ("heap DataclassParams", {"DataclassParams": {"options": {"eq": True, "frozen": False}}}),
    ("heap Date", {"Date": "0987-06-09"}),
    ("heap DateTime naive", {"DateTime": {"naive": "2024-01-02T03:04:05.12", "offset_seconds": None, "timezone_name": None,
                                          "tzinfo_ref": None}}),
    ("heap DateTime whole seconds", {"DateTime": {"naive": "2024-01-02T03:04:05", "offset_seconds": None,
                                                  "timezone_name": None, "tzinfo_ref": None}}),
    ("heap DateTime aware", {"DateTime": {"naive": "9999-12-31T23:59:59.000001", "offset_seconds": -3600,
                                          "timezone_name": "West", "tzinfo_ref": 1}}),
    ("heap Time", {"Time": {"hour": 23, "minute": 59, "second": 59, "microsecond": 999999, "fold": 1, "tzinfo": None}}),
    ("heap TimeDelta -1us", {"TimeDelta": [-1, 999999000]}),
    ("heap TimeDelta -1.5s", {"TimeDelta": [-2, 500000000]}),
    ("heap TimeDelta 0", {"TimeDelta": [0, 0]}),
    ("heap TimeZone", {"TimeZone": {"offset_seconds": -3600, "name": None}}),
    ("heap DateTime fold 1", {"DateTime": {"naive": "2024-11-03T01:30:00", "offset_seconds": None, "timezone_name": None,
                                           "tzinfo_ref": None, "fold": 1}}),
    ("heap GenericAlias typing.List", {"GenericAlias": {"origin": {"Static": "List"}, "args": {"I": 1}}}),
    # Module objects.
    ("heap Path empty", {"Path": {"path": ""}}),
    ("heap Random unseeded", {"Random": {"rng": None, "gauss_next": 0.5}}),
    ("heap Random seeded", {"Random": {"rng": {"state": list(range(624)), "index": 624}, "gauss_next": None}}),
    ("heap Decimal -0.5", {"Decimal": {"sign": True, "coeff": [5], "exp": -1, "special": "Finite"}}),
    ("heap Decimal 10^19+5", {"Decimal": {"sign": False, "coeff": [5, 1], "exp": 0, "special": "Finite"}}),
    ("heap Decimal -Infinity", {"Decimal": {"sign": True, "coeff": [], "exp": 0, "special": "Infinite"}}),
    ("heap DecimalContext default", {"DecimalContext": {"prec": 28, "rounding": "HalfEven", "emin": -999999, "emax": 999999,
                                                        "capitals": True, "clamp": False, "flags": 0, "traps": 0x2DE}}),
    ("heap DecimalSignalDict traps", {"DecimalSignalDict": {"context": 1, "traps": True}}),
    ("heap DecimalContextManager", {"DecimalContextManager": {"local": 1, "saved": None}}),
    ("heap HashObject md5 abc", {"HashObject": {"algorithm": "Md5", "core": {"Md5": {
        "state": [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476], "pending": b"abc", "length": 3}}}}),
    ("heap HashObject sha1 70 bytes", {"HashObject": {"algorithm": "Sha1", "core": {"Sha1": sha1_after(b"x" * 70)}}}),
    ("heap HashObject sha256 fresh", {"HashObject": {"algorithm": "Sha256", "core": {
        "Sha256": b"".join(x.to_bytes(4, "little") for x in SHA256_IV) + bytes(72)}}}),
    ("heap HashObject sha3_256 fresh", {"HashObject": {"algorithm": "Sha3_256", "core": {"Keccak": {
        "state": [0] * 25, "rate": 136, "suffix": 6, "pending": b""}}}}),
    ("heap HashObject blake2b fresh", {"HashObject": {"algorithm": "Blake2b", "core": {"Blake2b": {
        "h": BLAKE2B_FRESH, "counter": 0, "pending": b"", "last_node": False, "digest_size": 64}}}}),
    ("heap HashObject blake2b counter 2^64", {"HashObject": {"algorithm": "Blake2b", "core": {"Blake2b": {
        "h": BLAKE2B_FRESH, "counter": 2**64, "pending": b"", "last_node": True, "digest_size": 64}}}}),
    ("heap RePattern flags 256", {"RePattern": ["a+", 256]}),
    ("heap RePattern empty", {"RePattern": ["", 0]}),
    ("heap ReMatch", {"ReMatch": {"full_match": "ll", "start": 2, "end": 4, "groups": ["ll", None],
                                  "group_spans": [[2, 4], None], "named_groups": [["tail", 2]], "subject": {"S": "hallo"},
                                  "all_ascii": True}}),
    ("heap ReMatch no groups", {"ReMatch": {"full_match": "a", "start": 2, "end": 3, "groups": [], "group_spans": [],
                                            "named_groups": [], "subject": {"C": 1}, "all_ascii": False}}),
    ("heap Csv Reader", {"Csv": {"Reader": {"source": {"C": 1}, "dialect": EXCEL, "line_num": 3}}}),
    ("heap Csv Dialect excel-tab", {"Csv": {"Dialect": dict(EXCEL, delimiter=9)}}),
    ("heap Csv DictReader", {"Csv": {"DictReader": {"reader": {"C": 1}, "fieldnames": None, "restkey": "O", "restval": "O",
                                                    "dialect": {"S": "excel"}, "line_num": 0}}}),
    ("heap OpenFile read", {"OpenFile": {"path": "a.txt", "name": {"Str": "a.txt"}, "mode": {"Read": False},
                                         "newline": "Universal", "first_write_done": False, "closed": False, "position": 0,
                                         "buffer": None, "pending_read": None, "eof": False, "file_length": 0,
                                         "length_state": "Known"}}),
    ("heap OpenFile seeking", {"OpenFile": {"path": "b", "name": None, "mode": {"ReadUpdate": True}, "newline": "Lf",
                                            "first_write_done": True, "closed": False, "position": 3, "buffer": 1,
                                            "pending_read": {"Seek": {"offset": -2, "whence": 2}}, "eof": True,
                                            "file_length": 9, "length_state": "Unknown"}}),
    ("heap DirScan Scandir", {"DirScan": {"Scandir": {"dir": "d", "entries": [["a", FILE_FLAGS]], "position": 1}}}),
    ("heap DirScan Entry", {"DirScan": {"Entry": {"name": "a", "path": "d/a", "info": FILE_FLAGS}}}),
    # The tree's maps in key order; the pending names are list 1, the root error exception 2.
    ("heap DirScan Walk", {"DirScan": {"Walk": {
        "tree": {"entries": {"": DIR_FLAGS, "a": FILE_FLAGS, "s": DIR_FLAGS},
                 "children": {"": [["a", FILE_FLAGS], ["s", DIR_FLAGS]], "s": []}},
        "path_flavor": False, "topdown": True, "followlinks": False, "onerror": "O",
        "stack": [{"Visit": {"relative": "s", "spelled": "top/s"}}, {"Visit": {"relative": None, "spelled": "/x"}},
                  {"Yield": {"spelled": "top/y", "dirs": ["d"], "files": ["f", "g"]}}],
        "pending": {"relative": "", "spelled": "top", "dirnames": 1},
        "root_error": {"C": 2}, "running": False}}}),
    ("heap DirScan Walk of paths bottom-up", {"DirScan": {"Walk": {
        "tree": {"entries": {}, "children": {}},
        "path_flavor": True, "topdown": False, "followlinks": True, "onerror": "O",
        "stack": [], "pending": None, "root_error": None, "running": False}}}),
    ("heap ForwardRef made by its constructor", {"ForwardRef": {
        "arg": "list[int] | None", "module": {"S": "mod"}, "owner": "O", "is_argument": True, "is_class": False,
        "precedence": "Tuple", "globals": None}}),
    ("heap ForwardRef of a class body", {"ForwardRef": {
        "arg": "T", "module": "O", "owner": {"C": 1}, "is_argument": False, "is_class": True,
        "precedence": "Atom", "globals": "Slots"}}),
    ("heap ForwardRef under a globals dict", {"ForwardRef": {
        "arg": "U", "module": "O", "owner": "O", "is_argument": False, "is_class": False,
        "precedence": "Shift", "globals": {"Dict": 1}}}),
    ("heap Itertools Repeat endless", {"Itertools": {"Repeat": {"object": {"I": 1}, "remaining": None}}}),
    ("heap Itertools Chain finished", {"Itertools": {"Chain": {"sources": {"Args": {"iterables": [], "next": 0}},
                                                              "current": None, "done": True}}}),
    ("heap Itertools Permutations", {"Itertools": {"Permutations": {"pool": [{"I": 1}, {"I": 2}], "indices": [0, 1],
                                                                    "cycles": [2], "r": 1, "phase": "Fresh"}}}),
    ("heap Itertools GroupBy", {"Itertools": {"GroupBy": {"source": {"C": 1}, "keyfunc": "O", "target_key": {"I": 1},
                                                          "current_key": {"I": 2}, "current_value": {"I": 2},
                                                          "current_grouper": 1}}}),
    ("heap Itertools ZipLongest", {"Itertools": {"ZipLongest": {"sources": [None, {"C": 1}], "fillvalue": "O", "active": 1}}}),
    # Exceptions, raises and run errors.
    ("exception ValueError bad", {"exc_type": "ValueError", "arg": "bad", "data": "None", "chain": None}),
    ("exception Unicode chained", {"exc_type": "UnicodeDecodeError", "arg": None,
                                   "data": {"Unicode": {"encoding": "utf-8", "object": {"Bytes": b"a\xff"}, "start": 1,
                                                        "end": 2, "reason": "invalid start byte"}},
                                   "chain": {"cause": 3, "context": None, "suppress_context": True}}),
    ("exception Json", {"exc_type": "JsonDecodeError", "arg": "Expecting value: line 1 column 1 (char 0)",
                        "data": {"Json": {"msg": "Expecting value", "doc": "", "pos": 0, "lineno": 1, "colno": 1}},
                        "chain": None}),
    ("raise one frame", {"exc": {"exc_type": "KeyError", "arg": None, "data": "None", "chain": None},
                         "frame": {"position": {"F": 3, "S": 10, "E": 14}, "frame_name": 200, "parent": None,
                                   "hide_caret": False},
                         "snippet_frame": None, "hide_caret": False}),
    ("raise two frames and a snippet", {
        "exc": {"exc_type": "SyntaxError", "arg": "invalid syntax", "data": "None", "chain": None},
        "frame": {"position": {"F": 1, "S": 0, "E": 4}, "frame_name": None,
                  "parent": {"position": {"F": 2, "S": 300, "E": 301}, "frame_name": 129, "parent": None,
                             "hide_caret": True},
                  "hide_caret": False},
        "snippet_frame": {"filename": "<string>", "start": {"L": 1, "C": 4}, "end": {"L": 1, "C": 5},
                          "frame_name": None, "preview_line": "1 +* 2", "hide_caret": False, "hide_frame_name": True},
        "hide_caret": True}),
    ("run error Internal", {"Internal": "no frame"}),
    ("run error UncatchableExc", {"UncatchableExc": {
        "exc": {"exc_type": "MemoryError", "arg": "memory limit exceeded", "data": "None", "chain": None},
        "frame": None, "snippet_frame": None, "hide_caret": False}}),
    ("heap entries", [None, {"R": 2, "D": {"S": "a"}, "C": "P"}, None]),
    (
        "heap record empty cpu",
        {
            "entries": [],
            "tracker": {
                "execution_clock": "cpu",
                "limits": {"max_feed_duration": None, "max_turn_duration": None, "max_memory": None, "gc_interval": None,
                           "max_recursion_depth": 1000, "max_suspensions": 10, "max_total_sleep": None},
                "total_execution_time": {"secs": 0, "nanos": 0},
                "feed_execution_time": {"secs": 0, "nanos": 0},
                "recursion_limit_override": None,
            },
            "purple_count": 0,
            "allocations_since_gc": 0,
            "timezone_utc": None,
            "decimal_contexts": [None, None, None, None],
        },
    ),
    # The type-check state and the session record's other fields.
    # Frames and positions.
    ("raw frame", {"position": {"F": 3, "S": 10, "E": 14}, "frame_name": 200, "parent": None, "hide_caret": False}),
    ("code loc 1 0", {"L": 1, "C": 0}),
    ("heap dict iterator at the start", {"DictKeyIterator": Indefinite(
        {"dict": 5, "index": 0, "expected_len": 3, "remaining": 3, "exhausted": False, "size_changed": False})}),
    ("frame letters", {"F": None, "P": 12, "S": 0, "L": 2, "E": 0, "C": None, "I": False, "N": None, "M": None}),
    ("frame long keys", {
        "function_id": 3, "ip": 40, "stack_base": 5, "locals_count": 1, "exception_stack_base": 1, "call_offset": 36,
        "is_initializer": True, "namespace": {"Function": {"globals": 7}}, "import_from_module": 300}),
    ("namespace snippet", {"Snippet": {"globals": {"Dict": 4}, "locals": None, "globals_first": True, "missing": "Raise"}}),
    ("namespace annotate", {"Annotate": {"globals": "Slots", "classdict": 3, "missing": {
        "ForwardRef": {"owner": "O", "is_class": True, "every_name": False}}}}),
    ("caught exception value", {"C": 4}),
    ("caught exception frozen", {"value": {"C": 4}, "error": {
        "exc": {"exc_type": "ValueError", "arg": "bad", "data": "None", "chain": None},
        "frame": {"position": {"F": 3, "S": 10, "E": 14}, "frame_name": None, "parent": None, "hide_caret": False},
        "snippet_frame": None, "hide_caret": False}}),
    ("modules", {"json": {"module": 9, "initializing": False}, "mod": {"module": 12, "initializing": True}}),
    ("lookup effect none", None),
    ("lookup effect default", {"Default": "O"}),
    ("lookup effect match", "MatchAttr"),
    ("scheduler of a running gather", {
        "tasks": {
            1: {"id": 1, "frames": [{
                    "function_id": 2, "ip": 10, "stack_base": 0, "locals_count": 1, "exception_stack_base": 0,
                    "call_offset": None, "is_initializer": False, "namespace": None, "import_from_module": None}],
                "stack": [{"C": 3}], "exception_stack": [], "instruction_ip": 7, "coroutine_id": 3,
                "awaiter": {"GatherSlot": {"gather": 6, "source": 0}}, "python_handle": None,
                "state": {"Ready": {"Ok": []}}},
            2: {"id": 2, "frames": [], "stack": [], "exception_stack": [], "instruction_ip": 0, "coroutine_id": 4,
                "awaiter": {"Task": 0}, "python_handle": 8, "state": {"Blocked": 9}},
        },
        "ready_queue": [1], "current_task": None, "next_task_id": 3, "next_task_name": 4, "next_call_id": 2,
        "pending_externals": {1: 9}, "coroutine_to_task": {3: 1, 4: 2}}),
    ("os policy default", {"datetime": "System", "timezone": {"Fixed": {"offset_seconds": 0, "name": "UTC"}},
                           "sleep": {"System": {"secs": 10, "nanos": 0}}, "process_time": "Zero", "random_start": "System"}),
    ("os policy fixed", {"datetime": {"Fixed": {"unix_seconds": -86400, "microsecond": 5}},
                         "timezone": {"Fixed": {"offset_seconds": 19800, "name": None}}, "sleep": "CallHost",
                         "process_time": "Elapsed", "random_start": {"Seed": {"Float": 1.0}}}),
    ("os policy named zone", {"datetime": "CallHost", "timezone": {"Named": {"name": "Europe/Paris"}}, "sleep": "Zero",
                              "process_time": "Zero", "random_start": {"Seed": {"Int": [1, [0, 1]]}}}),
    ("os policy text seed", {"datetime": "System", "timezone": {"Fixed": {"offset_seconds": -3600, "name": "X"}},
                             "sleep": "Zero", "process_time": "Zero", "random_start": {"Seed": {"Str": ""}}}),
    # Compiled code.
    ("code empty", {"B": b"", "C": [], "L": b"\x01", "E": [], "N": []}),
    ("code with a handler and the flag", {
        "B": bytes([5, 101, 5, 101]), "C": [{"I": 5}, "O"], "L": b"\x01",
        "E": [{"S": 0, "E": 2, "H": 2, "D": 0, "C": 1, "kind": "Consuming"},
              {"S": 2, "E": 4, "H": 2, "D": 1, "C": 0, "kind": "Cleanup"}],
        "N": [0, 200], "U": True}),
    ("function record", {
        "N": {"P": {"F": 1, "S": 4, "E": 7}, "N": 300, "I": None, "S": "L"},
        "S": {"P": None, "Q": 0, "A": [301, 302], "B": 1, "V": None, "K": [303], "M": [0], "W": None},
        "Z": 5, "E": [4], "F": [4], "C": [0], "P": [0], "D": 2, "A": False, "B": FUNCTION_CODE}),
    ("function record with an annotate function", {
        "N": {"P": {"F": 1, "S": 0, "E": 1}, "N": 300, "I": None, "S": "L"},
        "S": {"P": None, "Q": 0, "A": None, "B": 0, "V": None, "K": None, "M": None, "W": None},
        "Z": 0, "E": [], "F": [], "C": [], "P": [], "D": 0, "A": True, "T": 7, "B": FUNCTION_CODE}),
    ("function record with a qualified name", {
        "N": {"P": {"F": 1, "S": 0, "E": 1}, "N": 300, "I": None, "S": "L"},
        "S": {"P": None, "Q": 0, "A": None, "B": 0, "V": None, "K": None, "M": None, "W": None},
        "Z": 0, "E": [], "F": [], "C": [], "P": [], "D": 0, "A": False, "T": 7, "Q": "outer.<locals>.f",
        "B": FUNCTION_CODE}),
    ("type check none", None),
    (
        "type check",
        {
            "committed_stubs": "x: int",
            "pending_snippet": None,
            "config": {"format": "JsonLines", "color": True},
            "committed_imports": "import os",
            "pending_imports": "",
            "asked_modules": ["os", "re"],
        },
    ),
]


def encode(structure):
    out = io.BytesIO()
    encoder = cbor2.CBOREncoder(out)
    # cbor2 writes every map with a definite length; the indefinite ones are written here.
    encoder._encoders[Indefinite] = encode_indefinite
    encoder.encode(structure)
    return out.getvalue()


def write_or_check(cases, here, encode):
    """Writes `here` from the cases, or with --check compares it and decodes every line again."""
    lines = [f"{name}|{encode(structure).hex()}" for name, structure in cases]
    if "--check" not in sys.argv:
        here.write_text("\n".join(lines) + "\n")
        return 0
    golden = here.read_text().splitlines()
    failures = 0
    if golden != lines:
        print(f"{here.name} differs from the structures' cbor2 encoding")
        failures += 1
    for (name, structure), line in zip(cases, golden):
        decoded = cbor2.loads(bytes.fromhex(line.split("|", 1)[1]))
        if decoded != structure:
            print(f"{name}: decodes to {decoded!r}, expected {structure!r}")
            failures += 1
    return 1 if failures else 0


def main():
    return write_or_check(CASES, Path(__file__).with_name("snapshot_forms.txt"), encode)


if __name__ == "__main__":
    sys.exit(main())
