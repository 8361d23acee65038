#!/usr/bin/python3
"""End-to-end tests of loading the heap of a snapshot: forged heaps inside an idle session's dump
are refused with the load error, and the worker answers the next request.

The dumps are made by cbor2 (Debian's python3-cbor2), an encoder other than the worker's.
The session record around the heaps is that of a new session as the worker dumps it. Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import sys
import unittest

import cbor2

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WORKER, orvik_host, pb  # noqa: E402

LOAD_ERROR = "protocol violation: failed to load session: "
# What refuses a sound heap that is not a session's: the checks of the session around it.
NOT_A_SESSION_HEAP = "snapshot heap entry 0 is not the shared empty tuple"
DECODE_ERROR = LOAD_ERROR + "malformed dump payload: decode error: "

TRACKER = {
    "limits": {"max_recursion_depth": 1000, "max_suspensions": 10},
    "total_execution_time": {"secs": 0, "nanos": 0},
    "feed_execution_time": {"secs": 0, "nanos": 0},
}
EMPTY_DICT = {"E": [], "C": False, "K": None}


def slot(count, data, colour="B"):
    return {"R": count, "D": data, "C": colour}


def ref(i):
    return {"C": i}


def session_record():
    """The idle session record of a new session, as the worker dumps it."""
    with orvik_host.Worker([WORKER], pb) as worker:
        worker.call(pb.ClientRequest(configure=pb.Configure(protocol_version=9, script_name="main.py")))
        answer, _ = worker.call(pb.ClientRequest(dump=pb.Dump()))
        worker.call(pb.ClientRequest(shutdown=pb.Shutdown()))
        worker.finish()
    return cbor2.loads(answer.dump.state[8:])["state"]["Idle"]


SESSION = session_record()


def dump(entries, version=17):
    """A new session's dump whose heap is `entries` (and no globals)."""
    heap = {"entries": entries, "tracker": TRACKER, "purple_count": 0, "allocations_since_gc": 0}
    idle = dict(SESSION, heap=heap, globals=[])
    payload = {"script_name": "main.py", "state": {"Idle": idle}}
    return b"ORVIK\x00" + version.to_bytes(2, "little") + cbor2.dumps(payload)


def table(*entries):
    return {"E": [{"K": k, "V": v, "H": h} for h, (k, v) in enumerate(entries, 1)], "C": True, "K": None}


def cls(namespace=EMPTY_DICT):
    return {"A": {"name": {"Inline": "C"}, "namespace": namespace, "bases": [], "mro": [], "uuid": None}}


def named_tuple(names, items):
    return {"N": {"name": {"Inline": "P"}, "field_names": [{"Interned": n} for n in names], "items": items,
                  "class_id": None, "contains_refs": False}}


def cycle(counts):
    """A reference cycle through every container kind, each member also held by one root list:
    L -> T -> N -> D -> E -> F -> K -> I -> A -> Module -> Partial -> M -> Q -> U -> L."""
    members = [
        {"L": {"I": [ref(1)], "C": True}},
        {"T": {"I": [ref(2)], "C": True}},
        {"N": {"name": {"Inline": "P"}, "field_names": [{"Interned": 120}], "items": [ref(3)], "class_id": None,
               "contains_refs": True}},
        {"D": table(({"I": 1}, ref(4)))},
        {"E": [{"V": ref(5), "H": 5}]},
        {"F": [{"V": ref(6), "H": 6}]},
        {"K": ref(7)},
        {"I": {"C": 8, "A": table(({"S": "xx"}, ref(8))), "U": None}},
        cls(table(({"S": "mm"}, ref(9)))),
        {"Module": {"name": 17, "attrs": table(({"S": "vv"}, ref(10))), "id": None, "file": None}},
        {"Partial": {"func": ref(11), "args": [], "keywords": []}},
        {"M": {"instance": ref(12), "func": {"I": 1}}},
        {"Q": {"items": [ref(13)], "maxlen": None, "contains_refs": True, "state": 0}},
        {"U": {"F": 0, "D": [ref(0)], "G": None}},
    ]
    entries = [slot(c, m) for c, m in zip(counts, members)]
    entries.append(slot(1, {"L": {"I": [ref(k) for k in range(len(members))], "C": True}}))
    return entries


# Each member of the cycle is held by its predecessor and the root; the class also by the instance.
CYCLE_COUNTS = [2] * 14
CYCLE_COUNTS[8] = 3

FORGED = [
    # Flags that say a container holds no references while it does.
    ("a list whose flag hides a reference", [slot(2, {"S": "ab"}), slot(1, {"L": {"I": [ref(0)], "C": False}})],
     "snapshot list holds references but says it holds none"),
    ("a tuple whose flag hides a reference", [slot(2, {"S": "ab"}), slot(1, {"T": {"I": [{"I": 1}, ref(0)], "C": False}})],
     "snapshot tuple holds references but says it holds none"),
    ("a dict whose flag hides a reference",
     [slot(2, {"S": "ab"}), slot(1, {"D": {"E": [{"K": {"I": 1}, "V": ref(0), "H": 1}], "C": False, "K": None}})],
     "snapshot dict holds references but says it holds none"),
    ("a deque whose flag hides a reference",
     [slot(2, {"S": "ab"}), slot(1, {"Q": {"items": [ref(0)], "maxlen": None, "contains_refs": False, "state": 0}})],
     "snapshot deque holds references but says it holds none"),
    # Counts below the references that hold the entry.
    ("a count below its holders", [slot(1, {"S": "ab"}), slot(1, {"K": ref(0)}), slot(1, {"K": ref(0)})],
     "snapshot heap is inconsistent: HeapId(0) has count 1 but is held 2 time(s) by entries"),
    ("a count of 0", [slot(0, {"S": "ab"})], "snapshot heap entry 0 has a count of 0"),
    # Ids of the wrong kind.
    ("a list iterator over a dict", [slot(2, {"D": EMPTY_DICT}), slot(1, {"ListIterator": {"list": 0, "index": 0}})],
     "snapshot heap entry 1 names entry 0 of kind `D` where `L` is required"),
    ("an instance whose class is a list",
     [slot(2, {"L": {"I": [], "C": False}}), slot(1, {"I": {"C": 0, "A": EMPTY_DICT, "U": None}})],
     "snapshot heap entry 1 names entry 0 of kind `L` where `A` is required"),
    ("a union over a list", [slot(2, {"L": {"I": [], "C": False}}), slot(1, {"Union": {"args": ref(0)}})],
     "snapshot heap entry 1 names entry 0 of kind `L` where `T` is required"),
    ("a union over an integer", [slot(1, {"Union": {"args": {"I": 3}}})],
     "snapshot heap entry 0: a union's member tuple is not a reference to a heap object"),
    ("a map over an iterator instead of a list of them",
     [slot(2, {"L": {"I": [], "C": False}}), slot(2, {"ListIterator": {"list": 0, "index": 0}}),
      slot(1, {"MapFilter": {"Map": {"function": "O", "iterators": ref(1), "strict": False}}})],
     "snapshot heap entry 2 names entry 1 of kind `ListIterator` where `L` is required"),
    ("a closure cell that is a str",
     [slot(2, {"S": "ab"}), slot(1, {"C": {"F": 0, "C": [0], "D": [], "G": None}})],
     "snapshot heap entry 1 names entry 0 of kind `S` where `K` is required"),
    ("a bound class method of no date type",
     [slot(1, {"M": {"instance": {"A": {"Type": "Int"}}, "func": {"K": "now"}}})],
     "snapshot bound method names a class method its type does not have"),
    # References to nothing.
    ("a reference past the slots", [slot(1, {"K": ref(7)})], "snapshot refers to a heap entry that does not exist"),
    ("a reference to a free slot", [None, slot(1, {"K": ref(0)})], "snapshot refers to a heap entry that does not exist"),
    ("a list iterator over a free slot", [None, slot(1, {"ListIterator": {"list": 0, "index": 0}})],
     "snapshot heap entry 1 refers to heap entry 0, which does not exist"),
    ("a heap id of 2^32", [slot(1, {"K": ref(2**32)})],
     "invalid value: integer `4294967296`, expected a heap id of at most 4294967295"),
    # Records that break their own rules.
    ("a big integer with sign 0 and digits", [slot(1, {"G": [0, [5]]})], "invalid big integer: sign 0 with digits"),
    ("a big integer with sign 1 and no digits", [slot(1, {"G": [1, []]})], "invalid big integer: sign 1 without digits"),
    ("a big integer with a high zero digit", [slot(1, {"G": [1, [5, 0]]})],
     "invalid big integer: a most significant digit of zero"),
    ("a big integer that fits 64 bits", [slot(1, {"G": [1, [5]]})], "snapshot big integer fits a 64-bit integer"),
    ("a named tuple of 2 names and 3 items", [slot(1, named_tuple([120, 121], [{"I": 1}, {"I": 2}, {"I": 3}]))],
     "snapshot named tuple has 2 field names and 3 items"),
    ("a string offset inside a character",
     [slot(1, {"StringIterator": {"source": {"Inline": "h\u00e9llo"}, "byte_offset": 2, "ascii": False}})],
     "snapshot string iterator's offset is not on a character boundary"),
    ("a range of step 0", [slot(1, {"Range": {"start": 0, "stop": 5, "step": 0}})], "snapshot range has a step of 0"),
    ("two instances of one identity",
     [slot(3, cls()), slot(1, {"I": {"C": 0, "A": EMPTY_DICT, "U": bytes(16)}}),
      slot(1, {"I": {"C": 0, "A": EMPTY_DICT, "U": bytes(16)}})],
     "snapshot heap entry 2 repeats another object's identity"),
    ("two host classes of one identity",
     [slot(1, {"HostClassType": {"name": {"Inline": "H"}, "type_id": bytes(16), "is_dataclass": False, "attrs": EMPTY_DICT}}),
      slot(1, {"HostClassType": {"name": {"Inline": "G"}, "type_id": bytes(16), "is_dataclass": False, "attrs": EMPTY_DICT}})],
     "snapshot heap entry 1 repeats another object's identity"),
    ("a transient colour", [slot(1, {"S": "ab"}, "G")], "snapshot contains a transient GC color"),
    # Dates, times and exceptions.
    ("a timedelta of 9e18 seconds", [slot(1, {"TimeDelta": [9 * 10**18, 0]})], "TimeDelta out of bounds"),
    ("a timezone a day ahead", [slot(1, {"TimeZone": {"offset_seconds": 86400, "name": None}})],
     "snapshot timezone's offset is not strictly within a day"),
    ("a datetime at hour 24", [slot(1, {"DateTime": {"naive": "2024-01-01T24:00:00"}})], "input is out of range"),
    ("a datetime whose tzinfo is a str",
     [slot(2, {"S": "ab"}), slot(1, {"DateTime": {"naive": "2024-01-01T00:00:00", "tzinfo_ref": 0}})],
     "snapshot heap entry 1 names entry 0 of kind `S` where `TimeZone` is required"),
    ("an exception caused by a str",
     [slot(2, {"S": "ab"}), slot(1, {"X": {"exc_type": "KeyError", "arg": None, "data": "None",
                                           "chain": {"cause": 0, "context": None, "suppress_context": True}}})],
     "snapshot heap entry 1 names entry 0 of kind `S` where `X` is required"),
    ("a dataclass method of an unknown kind",
     [slot(1, {"DataclassMethod": {"class_name": "P", "kind": {"Order": []}}})],
     "unknown variant `Order`, expected one of `Init`, `Repr`, `Eq`, `Hash`, `FrozenSetattr`, `FrozenDelattr`"),
]



def hash_object(algorithm, core, state):
    return {"HashObject": {"algorithm": algorithm, "core": {core: state}}}


def sha256_state(length, waiting, dirty_at=0):
    """A SHA-256 state: the initial words are not checked, the counts and the buffer's tail are."""
    b = bytearray(length)
    if length > 40:
        b[40] = waiting
    if dirty_at:
        b[dirty_at] = 1
    return bytes(b)


def md5(pending, length):
    return {"state": [0] * 4, "pending": pending, "length": length}


def keccak(rate, suffix):
    return {"state": [0] * 25, "rate": rate, "suffix": suffix, "pending": b""}


def blake2(counter, digest_size, pending=0):
    return {"h": [0] * 8, "counter": counter, "pending": b"p" * pending, "last_node": False, "digest_size": digest_size}


def decimal(coeff, exp):
    return {"Decimal": {"sign": False, "coeff": coeff, "exp": exp, "special": "Finite"}}


def context(prec, emin, rounding="HalfEven", traps=0):
    return {"DecimalContext": {"prec": prec, "rounding": rounding, "emin": emin, "emax": 99, "capitals": True,
                               "clamp": False, "flags": 0, "traps": traps}}


def match(start, end, subject, ascii_only, groups=(), spans=(), names=()):
    return {"ReMatch": {"full_match": "a" * max(end - start, 0), "start": start, "end": end, "groups": list(groups),
                        "group_spans": list(spans), "named_groups": list(names), "subject": subject,
                        "all_ascii": ascii_only}}


def dialect(delimiter, quotechar):
    return {"Csv": {"Dialect": {"delimiter": delimiter, "quotechar": quotechar, "escapechar": None, "doublequote": True,
                                "skipinitialspace": False, "lineterminator": "\r\n", "quoting": "Minimal",
                                "strict": False}}}


def itertools(variant, record):
    return {"Itertools": {variant: record}}


def open_file(buffer_id, file_length):
    return {"OpenFile": {"path": "a", "mode": {"Read": False}, "first_write_done": False, "closed": False,
                         "position": 0, "buffer": buffer_id, "eof": False, "file_length": file_length}}


# One sound object of several module kinds, each read whole.
SOUND_MODULE_OBJECTS = [
    slot(1, hash_object("Sha256", "Sha256", sha256_state(104, 0))),
    slot(1, hash_object("Md5", "Md5", md5(b"ab", 2))),
    slot(1, hash_object("Sha3_256", "Keccak", keccak(136, 6))),
    slot(1, hash_object("Blake2s", "Blake2s", blake2(0, 32))),
    slot(1, decimal([12345], -2)),
    slot(2, context(28, -999999)),
    slot(1, {"DecimalSignalDict": {"context": 5, "traps": True}}),
    slot(1, {"RePattern": ["a+b", 0]}),
    slot(1, match(1, 3, {"S": "hallo"}, True)),
    slot(1, dialect(44, 34)),
    slot(1, itertools("Count", {"current": {"I": 0}, "step": {"I": 1}})),
    slot(1, {"S": "x"}),
    slot(1, open_file(11, 1)),
    slot(1, {"Path": {"path": "/tmp/a"}}),
]

# Module objects the writer could not have made, each refused before module code meets it.
FORGED_MODULE_OBJECTS = [
    ("a SHA-256 state waiting 64 bytes", [slot(1, hash_object("Sha256", "Sha256", sha256_state(104, 64)))],
     "Deserialization error"),
    ("a SHA-256 buffer with a byte past the waiting ones",
     [slot(1, hash_object("Sha256", "Sha256", sha256_state(104, 3, 44)))], "Deserialization error"),
    ("an MD5 core under SHA-1", [slot(1, hash_object("Sha1", "Md5", md5(b"", 0)))],
     "snapshot hash object of `Sha1` holds a `Md5` core"),
    ("an MD5 state pending 65 bytes", [slot(1, hash_object("Md5", "Md5", md5(b"m" * 65, 65)))],
     "snapshot hash state holds more pending bytes than its block"),
    ("an MD5 state whose pending bytes are not its length's", [slot(1, hash_object("Md5", "Md5", md5(b"ab", 67)))],
     "snapshot MD5 state's pending bytes do not match its length"),
    ("a Keccak rate of 201", [slot(1, hash_object("Sha3_256", "Keccak", keccak(201, 6)))],
     "snapshot hash state holds more pending bytes than its block"),
    ("a SHAKE suffix under SHA3-256", [slot(1, hash_object("Sha3_256", "Keccak", keccak(136, 31)))],
     "snapshot Keccak state's rate or suffix is not that of `Sha3_256`"),
    ("a BLAKE2b digest size of 65", [slot(1, hash_object("Blake2b", "Blake2b", blake2(0, 65)))],
     "snapshot BLAKE2 state has a digest size outside 1 to 64"),
    ("a BLAKE2s counter of 2^64", [slot(1, hash_object("Blake2s", "Blake2s", blake2(2**64, 32)))],
     "snapshot BLAKE2s state has counted more bytes than 2^64"),
    ("a coefficient word of 10^19", [slot(1, decimal([10**19], 0))],
     "snapshot decimal has a coefficient word of 10^19 or more"),
    ("an exponent of 2^62", [slot(1, decimal([1], 2**62))],
     "snapshot decimal has an exponent outside the decimal module's range"),
    ("a precision of 0", [slot(1, context(0, -99))], "snapshot decimal context has a precision outside [1, MAX_PREC]"),
    ("traps beyond the conditions", [slot(1, context(9, -9, traps=0x2000))],
     "snapshot decimal context has flags or traps beyond its thirteen conditions"),
    ("a signal dict over a list",
     [slot(1, {"L": {"I": [], "C": False}}), slot(1, {"DecimalSignalDict": {"context": 0, "traps": True}})],
     "snapshot heap entry 1 names entry 0 of kind `L` where `DecimalContext` is required"),
    ("a pattern that does not compile", [slot(1, {"RePattern": ["(", 0]})],
     "re.PatternError: missing ), unterminated subpattern at position 0"),
    ("a match past its subject", [slot(1, match(1, 9, {"S": "hallo"}, True))],
     "snapshot a match's span lies outside its subject or inside a character"),
    ("a match inside a character of a heap subject", [slot(1, {"S": "h\u00e9llo"}), slot(1, match(1, 2, ref(0), False))],
     "snapshot heap entry 1: a match's span lies outside its subject or inside a character"),
    ("a match naming a group it lacks", [slot(1, match(1, 2, {"S": "hallo"}, True, [None], [None], [["g", 2]]))],
     "snapshot match names a group it does not have"),
    ("a dialect whose delimiter is its quotechar", [slot(1, dialect(44, 44))],
     "snapshot csv dialect: bad delimiter or quotechar value"),
    ("a text file whose contents are bytes", [slot(1, {"B": b"x"}), slot(1, open_file(0, 1))],
     "snapshot heap entry 1 names entry 0 of kind `B` where `S` is required"),
    ("a scandir iterator past its entries",
     [slot(1, {"DirScan": {"Scandir": {"dir": "d", "entries": [], "position": 1}}})],
     "snapshot scandir iterator stands past its entries"),
    ("an islice of step 0", [slot(1, itertools("Islice", {"consumed": 0, "next_index": 0, "step": 0}))],
     "snapshot itertools state: an islice with a step of 0"),
    ("a tee past its block",
     [slot(1, itertools("TeeBlock", {"source": "O", "items": [], "running": False})),
      slot(1, itertools("Tee", {"block": ref(0), "index": 58}))],
     "snapshot itertools state: a tee past the end of its block"),
    ("a group whose parent is no groupby",
     [slot(1, itertools("Repeat", {"object": {"I": 0}})),
      slot(1, itertools("Grouper", {"parent": ref(0), "target_key": {"I": 1}}))],
     "snapshot heap entry 1: a group's parent is no groupby"),
    ("a datetime of fold 2", [slot(1, {"DateTime": {"naive": "2024-01-02T03:04:05", "fold": 2}})],
     "snapshot datetime has a fold other than 0 or 1"),
]

class SnapshotHeapTest(unittest.TestCase):
    def setUp(self):
        self.worker = orvik_host.Worker([WORKER], pb)

    def tearDown(self):
        self.worker.__exit__(None, None, None)

    def load(self, state):
        self.worker.send(pb.ClientRequest(load=pb.Load(state=state)))
        response = pb.ServerResponse.FromString(self.worker.recv_body())
        self.assertEqual(response.WhichOneof("outcome"), "exception")
        return response.exception.exception.message

    def assert_worker_answers(self):
        """The worker still serves: a Configure whose first action is a feed completes."""
        self.worker.send(pb.ClientRequest(configure=pb.Configure(
            protocol_version=9, feed=pb.Feed(code="[1] * 2", skip_type_check=True))))
        response = pb.ServerResponse.FromString(self.worker.recv_body())
        self.assertEqual(response.WhichOneof("outcome"), "complete", response)

    def test_forged_heaps_are_refused_with_the_load_error(self):
        for name, entries, text in FORGED:
            with self.subTest(name):
                self.assertEqual(self.load(dump(entries)), DECODE_ERROR + text)
        # A sound heap is read whole; what refuses it is the check of its function objects against
        # the session's interns, which hold none.
        self.assertEqual(self.load(dump(cycle(CYCLE_COUNTS))),
                         DECODE_ERROR + "function id 0 does not exist (the snapshot has 0 functions)")
        self.assert_worker_answers()

    def test_forged_module_objects_are_refused_and_sound_ones_read(self):
        for name, entries, text in FORGED_MODULE_OBJECTS:
            with self.subTest(name):
                self.assertEqual(self.load(dump(entries)), DECODE_ERROR + text)
        # Read whole in every format from 13 to 17; format 12 is refused before its payload.
        for version in (13, 14, 15, 16, 17):
            with self.subTest(version=version):
                self.assertEqual(self.load(dump(SOUND_MODULE_OBJECTS, version)), DECODE_ERROR + NOT_A_SESSION_HEAP)
        self.assertEqual(self.load(dump(SOUND_MODULE_OBJECTS, 12)),
                         LOAD_ERROR + "dump format version 12 is older than 13, the oldest this build reads")
        self.assert_worker_answers()

    def test_no_member_of_a_cycle_through_every_container_kind_may_count_less_than_its_holders(self):
        for k, count in enumerate(CYCLE_COUNTS):
            with self.subTest(member=k):
                counts = list(CYCLE_COUNTS)
                counts[k] -= 1
                self.assertEqual(self.load(dump(cycle(counts))), DECODE_ERROR +
                                 f"snapshot heap is inconsistent: HeapId({k}) has count {count - 1} "
                                 f"but is held {count} time(s) by entries")
        self.assert_worker_answers()


if __name__ == "__main__":
    unittest.main(verbosity=2)
