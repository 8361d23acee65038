// Insertion-ordered entry vectors of dicts, sets and attribute maps.
//
// A removed entry stays in the vector with the `Undefined` variant in its key (dict) or value
// (set) position, and is never a `Ref`. The probe index that finds an entry by hash is the
// container code's; these records hold what the heap needs to walk and free them.
#pragma once

#include <cstdint>
#include <vector>

#include "orvik/heap/visit.h"
#include "orvik/value.h"

namespace orvik {

struct DictEntry {
    Value key;
    Value value;
    uint64_t hash = 0;
    bool removed() const { return key.is_undefined(); }
};

struct SetEntry {
    Value value;
    uint64_t hash = 0;
    bool removed() const { return value.is_undefined(); }
};

// Dict-shaped storage: also the attribute entries of classes, instances and modules.
struct DictStorage {
    std::vector<DictEntry> entries;
    uint64_t live_count = 0;

    // Appends an entry whose key the caller knows is not present (the storage takes over both
    // counts). Every builder of a fresh table goes through here.
    void append_new(Value key, Value value, uint64_t hash) {
        entries.push_back(DictEntry{key, value, hash});
        ++live_count;
    }

    // Key then value of every entry that is not removed, in entry order.
    template <class V>
    void visit_entries(V& v) {
        for (DictEntry& e : entries) {
            if (e.removed()) continue;
            visit_value(v, e.key);
            visit_value(v, e.value);
        }
    }
};

struct SetStorage {
    std::vector<SetEntry> entries;
    uint64_t live_count = 0;

    template <class V>
    void visit_entries(V& v) {
        for (SetEntry& e : entries) visit_value(v, e.value);
    }
};

}  // namespace orvik
