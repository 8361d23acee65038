// The payloads of the heap kinds, the value of each slot's envelope {kind name: payload}, and
// the checks a loaded heap's entries must pass before anything uses them.
//
//   S  text                        B  byte string
//   L, T  {"I": [V...], "C": bool}  D  the dict record (carriers.h)
//   N  {"name": StrKey, "field_names": [StrKey...], "items": [V...], "class_id": id or null,
//       "contains_refs": bool}
//   NamedTupleClass {"name", "field_names", "defaults": [V...], "module": V, "contains_refs"}
//   DictKeysView, DictItemsView, DictValuesView {"dict_id": id}
//   E, F  [{"V": V, "H": u64}...]    K  V
//   C  {"F": function id, "C": [cell id...], "D": [V...], "G": id or null}   U  the same less "C"
//   Range {"start", "stop", "step"}  Slice  the same, each null or an integer
//   HostClass {"instance_id": 16 bytes, "class_id": id, "attrs": dict}
//   HostClassType {"name": StrKey, "type_id": 16 bytes, "is_dataclass": bool, "attrs": dict}
//   A  {"name": StrKey, "namespace": dict, "bases": [TypeRef...], "mro": [TypeRef...],
//       "uuid": 16 bytes or null}
//   I  {"C": class id, "A": dict, "U": 16 bytes or null}      M  {"instance": V, "func": V}
//   ListIterator {"list": id, "index"}   TupleIterator {"source": {"Tuple"|"NamedTuple": id}, "index"}
//   StringIterator {"source": {"Intern": u32}|{"Inline": text}|{"Heap": id}, "byte_offset", "ascii"}
//   BytesIterator {"source": {"Intern": u32}|{"Heap": id}, "index"}
//   RangeIterator {"next", "step", "remaining"}
//   Dict*Iterator  indefinite map {"dict": id, "index", "expected_len", "remaining", "exhausted",
//                  "size_changed"}; SetIterator the same with "source": {"Set"|"FrozenSet": id}
//   CallableIterator {"callable": V, "sentinel": V, "done": bool}
//   MapFilter {"Map": {"function", "iterators", "strict"}} | {"Filter": {"function", "iterator"}}
//   G  [sign, [u32 digits...]]       J  {"R": f64, "I": f64}
//   Module {"name": StringId or text, "attrs": dict, "id": null, "file": {"namespace", "origin"} or null}
//   Partial {"func": V, "args": [V...], "keywords": [[V, V]...]}
//   Q  {"items": [V...] front to back, "maxlen": u64 or null, "contains_refs", "state": u64}
//   DequeIterator {"deque": id, "index", "state": the deque's counter when the iterator was made}
//   O  {"func_id", "namespace": [V...], "state": "New" | "Running" | "Completed", "globals": id or null}
//   ExtFunction {"n": name, "a": asynchronous}; also read: the bare name (not asynchronous), byte
//             strings for texts, the keys numbered 0 and 1, "a" absent (false)
//   LruCache {"func": V or null, "maxsize", "typed", "hits", "misses",
//             "cache": [{"key", "value", "hash", "stamp"}...], "clock"}
//   GenericAlias {"origin": type name or static string, "args": V}   Union {"args": V}
//
// A flag that says a container holds no references while it does is refused, as is every id
// of the wrong kind (also the values that must be references: a union's and a generic alias's
// tuple, a map's list of iterators), an off-boundary string position, a range with step 0 and a
// bound class method its date type does not have. A true flag over no references is kept as
// written.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "orvik/heap/heap.h"
#include "orvik/heap/load.h"
#include "orvik/snapshot/decoder.h"
#include "orvik_cbor/cbor.h"
#include "orvik_cbor/records.h"

namespace orvik {
class Interns;
}

namespace orvik::snapshot {

// The field of a dict view's record: the dict it views.
inline constexpr cbor::Field kViewFields[] = {{"dict_id"}};

// Writes the envelope and payload of a live entry. A heap whose state has no snapshot form (an
// object whose kind has no writer here, a generic alias whose origin would read back as another)
// is refused with the reason; the bytes written so far are then of no use.
// `interns` gives the texts of interned strings that string iterators walk (their ASCII flag).
std::expected<void, std::string> write_heap_data(cbor::Encoder& out, HeapEntry& e, const StableHeap<HeapEntry>& slots,
                                                 const Interns* interns);

// A payload read and held until its entry's record is complete.
struct PendingPayload {
    virtual ~PendingPayload() = default;
    virtual void push(HeapLoader& loader, uint64_t refcount, uint8_t colour) = 0;
};
cbor::DecodeResult<std::unique_ptr<PendingPayload>> read_heap_data(SnapshotDecoder& in);

// The checks of one loaded entry against the slots it names: each id names an entry of the kind
// its use requires, positions lie within their sources. The slots' liveness is checked already.
std::optional<std::string> check_loaded_entry(HeapEntry& e, uint64_t index, const StableHeap<HeapEntry>& slots);

}  // namespace orvik::snapshot
