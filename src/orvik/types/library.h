// Payloads of the text-processing and data modules: compiled patterns and matches, digest
// states and csv objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/strings/rc_str.h"

namespace orvik {

struct RePattern {
    static constexpr HeapKind kKind = HeapKind::RePattern;
    RcStr pattern;
    uint32_t flags = 0;

    template <class V>
    void visit_refs(V&) {}
};

struct ReMatch {
    static constexpr HeapKind kKind = HeapKind::ReMatch;
    std::vector<int64_t> positions;  // start and end of every group
    Value subject = Value::none();

    template <class V>
    void visit_refs(V& v) {
        visit_value(v, subject);
    }
};

struct HashObject {
    static constexpr HeapKind kKind = HeapKind::HashObject;
    uint8_t algorithm = 0;
    std::string state;

    template <class V>
    void visit_refs(V&) {}
};

// A csv reader, writer, dict reader, dict writer or dialect.
struct Csv {
    static constexpr HeapKind kKind = HeapKind::Csv;
    uint8_t sub_kind = 0;
    std::vector<Value> values;
    std::vector<HeapId> ids;

    template <class V>
    void visit_refs(V& v) {
        visit_values(v, values);
        visit_ids(v, ids);
    }
};

}  // namespace orvik
