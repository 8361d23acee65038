// The payloads of the module objects' heap kinds, inside the envelope {kind name: payload}, both
// ways, and the checks their loaded entries must pass.
//
//   Path                  {"path": text}
//   Random                {"rng": null | {"state": [624 u32], "index"}, "gauss_next": null | f64}
//   Decimal               {"sign": bool, "coeff": [u64 words below 10^19, least significant first],
//                          "exp": i64, "special": "Finite" | "Infinite" | "QuietNan" | "SignalingNan"}
//   DecimalContext        {"prec", "rounding": "Ceiling" ... "Up05", "emin", "emax", "capitals",
//                          "clamp", "flags": u16, "traps": u16}
//   DecimalSignalDict     {"context": id, "traps": bool}
//   DecimalContextManager {"local": id, "saved": id or null}
//   HashObject            {"algorithm": "Md5" ... "Blake2s", "core": {"Md5": {"state", "pending", "length"}}
//                          | {"Sha1" ... "Sha512": the state's fixed byte layout}
//                          | {"Keccak": {"state": [25 u64], "rate", "suffix", "pending"}}
//                          | {"Blake2b" | "Blake2s": {"h": [8], "counter": u128, "pending", "last_node",
//                                                     "digest_size"}}}
//   RePattern             [pattern text, flags u16]: compiled again when read
//   ReMatch               {"full_match": text, "start", "end", "groups": [text or null],
//                          "group_spans": [[start, end] or null], "named_groups": [[name, number]],
//                          "subject": V, "all_ascii": bool}; positions are byte offsets
//   Csv                   {"Reader": {"source", "dialect": Dialect, "line_num"}}
//                          | {"Writer": {"target", "write", "dialect": Dialect}}
//                          | {"DictReader": {"reader", "fieldnames": V or null, "restkey", "restval",
//                                            "dialect": V, "line_num"}}
//                          | {"DictWriter": {"writer", "fieldnames", "restval", "extrasaction"}}
//                          | {"Dialect": Dialect}
//   Dialect               {"delimiter": char, "quotechar": char or null, "escapechar": char or null,
//                          "doublequote", "skipinitialspace", "lineterminator": text,
//                          "quoting": "Minimal" ... "Notnull", "strict"}
//   OpenFile              {"path", "name": null | {"Str": text} | {"Bytes": bytes}, "mode": FileMode,
//                          "newline": "Universal" ..., "first_write_done", "closed", "position",
//                          "buffer": id or null, "pending_read": null | "All" | {"Size": n} | "Line"
//                          | "Lines" | {"Seek": {"offset", "whence"}}, "eof", "file_length",
//                          "length_state": "Known" | "Unknown"}
//   DirScan               {"Entry": {"name", "path", "info": flags}}
//                          | {"Scandir": {"dir", "entries": [[name, flags]...], "position"}}
//                          | {"Walk": {"tree": {"entries": {path: flags}, "children": {dir: [[name, flags]...]}},
//                                      "path_flavor", "topdown", "followlinks", "onerror": V,
//                                      "stack": [{"Visit": {"relative", "spelled"}} | {"Yield": {"spelled", "dirs", "files"}}],
//                                      "pending": null | {"relative", "spelled", "dirnames": id},
//                                      "root_error": null | V, "running"}}
//   ForwardRef            {"arg": text, "module": V, "owner": V, "is_argument", "is_class",
//                          "precedence": "Tuple" ... "Atom", "globals": null | "Slots" | {"Dict": id}}
//   Itertools             {kind name: the kind's record}, the records of `types/itertools.h` with
//                          their field names as keys; an absent value is null
//
// A state a module could not use is refused when read: a hash state whose core is not its
// algorithm's or whose counts lie outside its buffers, decimals and contexts outside the decimal
// module's ranges, a dialect its module would refuse, positions outside what they index, and
// itertools records whose indexes leave their pools or whose parts name entries of other kinds.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orvik/heap/heap.h"
#include "orvik/snapshot/decoder.h"
#include "orvik/snapshot/payload_support.h"
#include "orvik_cbor/cbor.h"

namespace orvik {
class Interns;
}

namespace orvik::snapshot {

// The payload of a module object (the envelope's name is written already); none when the entry
// is of no module kind. `interns` gives the text of a match's interned subject.
std::optional<PayloadWriteResult> write_module_payload(cbor::Encoder& out, HeapEntry& e, const StableHeap<HeapEntry>& slots,
                                                       const Interns* interns);

// The payload of a module kind; none when `kind` is no module kind.
std::optional<cbor::DecodeResult<std::unique_ptr<PendingPayload>>> read_module_payload(SnapshotDecoder& in, HeapKind kind);

// The checks of a loaded module object against the entries it names.
std::optional<std::string> check_loaded_module_entry(HeapEntry& e, uint64_t index, const StableHeap<HeapEntry>& slots);

// The checks that need the interns: a match over an interned string holds that string's texts
// and positions.
std::optional<std::string> check_module_entry_against_interns(HeapEntry& e, const Interns& interns);

}  // namespace orvik::snapshot
