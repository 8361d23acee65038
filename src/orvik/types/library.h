// Payloads of the text-processing and data modules: compiled patterns and matches, digest
// states and csv objects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/strings/rc_str.h"

namespace orvik {

struct PatternRecord;
struct ReMatchSpans;
struct CsvDialectRecord;

// A compiled pattern: the shared record of its text, flags and engine programs
// (`modules/re/re_pattern.h`).
struct RePattern {
    static constexpr HeapKind kKind = HeapKind::RePattern;
    std::shared_ptr<PatternRecord> record;

    template <class V>
    void visit_refs(V&) {}
};

// A successful match: the subject, which it holds a count of, and its place in a shared record of
// byte spans (`modules/re/re_pattern.h`: the matches of one finditer share one record, so that
// making a match allocates nothing of its own).
struct ReMatch {
    static constexpr HeapKind kKind = HeapKind::ReMatch;
    Value subject = Value::none();
    std::shared_ptr<const ReMatchSpans> spans;
    uint32_t index = 0;  // this match's place among the record's matches
    bool all_ascii = false;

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

// A csv reader, writer, dict reader, dict writer or dialect (`modules/csv/csv_objects.h` says
// which `values` each holds); readers, writers and dialects share their immutable dialect record.
struct Csv {
    static constexpr HeapKind kKind = HeapKind::Csv;
    uint8_t sub_kind = 0;
    std::vector<Value> values;
    std::vector<HeapId> ids;
    std::shared_ptr<const CsvDialectRecord> dialect;
    uint64_t line_num = 0;
    uint64_t row_size_hint = 0;

    template <class V>
    void visit_refs(V& v) {
        visit_values(v, values);
        visit_ids(v, ids);
    }
};

}  // namespace orvik
