// The snapshot's decoder: the CBOR decoder over the payload, and the log of the ids the values
// read so far name. A snapshot is untrusted: an id is only a number until the table it indexes
// has been read, so the readers note every id here and `check_interned_ids` (and the heap
// loader, for heap references) refuses the load when one names nothing.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "orvik/value/value.h"
#include "orvik_cbor/cbor.h"

namespace orvik {
class Interns;
}

namespace orvik::snapshot {

struct IdUses {
    // One past the highest id of each interned table that a value names (0: none named).
    uint64_t string_end = 0;    // StringIds of 129 and above: 129 + the store's index
    uint64_t bytes_end = 0;
    uint64_t long_int_end = 0;
    uint64_t function_end = 0;
    // Every heap id a `Ref` names, in reading order.
    std::vector<uint32_t> heap_refs;

    void note_string(uint32_t id) { string_end = std::max<uint64_t>(string_end, uint64_t{id} + 1); }
    void note_bytes(uint32_t id) { bytes_end = std::max<uint64_t>(bytes_end, uint64_t{id} + 1); }
    void note_long_int(uint32_t id) { long_int_end = std::max<uint64_t>(long_int_end, uint64_t{id} + 1); }
    void note_function(uint32_t id) { function_end = std::max<uint64_t>(function_end, uint64_t{id} + 1); }
};

// A heap reader's claim that the entry `holder` names entry `target`, which must be live and of
// one of `kinds`: checked once every slot is read, before any reference is resolved.
struct KindClaim {
    uint32_t holder = 0;
    uint32_t target = 0;
    std::array<uint8_t, 3> kinds{};
    uint8_t count = 0;
};

class SnapshotDecoder : public cbor::Decoder {
public:
    using cbor::Decoder::Decoder;
    IdUses ids;
    // The interns already loaded, when they are: interned names are then resolved while reading.
    const Interns* interns = nullptr;
    // The heap slot being read, and the claims its readers made.
    uint32_t current_slot = 0;
    std::vector<KindClaim> claims;
    // String iterators over heap strings: the slot and its ASCII flag, checked against the text.
    std::vector<std::pair<uint32_t, bool>> string_iterator_ascii;
};

// Refuses ids beyond the loaded interns: "interned string id 300 does not exist (the snapshot
// has 2 interned strings)", and the same for bytes, big integers and functions.
cbor::DecodeResult<void> check_interned_ids(const IdUses& ids, const Interns& interns);

}  // namespace orvik::snapshot
