// Paths, open files and directory scans (their operations go to the host).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/strings/rc_str.h"

namespace orvik {

struct Path {
    static constexpr HeapKind kKind = HeapKind::Path;
    RcStr text;

    template <class V>
    void visit_refs(V&) {}
};

struct OpenFile {
    static constexpr HeapKind kKind = HeapKind::OpenFile;
    enum class Mode : uint8_t { Text, BufferedReader, BufferedWriter, BufferedRandom };
    RcStr path;
    RcStr name;
    Mode mode = Mode::Text;
    std::string buffer;
    uint64_t position = 0;
    bool closed = false;
    std::optional<HeapId> owner;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, owner);
    }
};

// os.walk generators (states 0-2), a directory entry (3) or a scandir iterator (4).
struct DirScan {
    static constexpr HeapKind kKind = HeapKind::DirScan;
    uint8_t state = 0;
    Value value = Value::none();
    std::optional<HeapId> extra;

    // Only the walk-generator states can close a cycle.
    bool is_cycle_candidate() const { return state <= 2; }

    template <class V>
    void visit_refs(V& v) {
        if (state > 2) return;
        visit_value(v, value);
        visit_id(v, extra);
    }
};

}  // namespace orvik
