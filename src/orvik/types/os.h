// Paths, open files and directory scans (their operations go to the host).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/strings/rc_str.h"
#include "orvik_types/graph.h"

namespace orvik {

struct Path {
    static constexpr HeapKind kKind = HeapKind::Path;
    RcStr text;

    template <class V>
    void visit_refs(V&) {}
};

// A file object: what `open` returns. It holds no handle: reads are served from `buffer`, the
// whole content fetched from the host once, and every write is one call to the host.
struct OpenFile {
    static constexpr HeapKind kKind = HeapKind::OpenFile;
    // The Python type the mode gives the object.
    enum class Mode : uint8_t { Text, BufferedReader, BufferedWriter, BufferedRandom };
    enum class Newline : uint8_t { Universal, Passthrough, Lf, Cr, CrLf };
    enum class NameKind : uint8_t { Absent, Str, Bytes };
    enum class LengthState : uint8_t { Known, Unknown };
    // A read waiting for the host's copy of the file.
    struct PendingRead {
        enum class Kind : uint8_t { All, Size, Line, Lines, Seek };
        Kind kind = Kind::All;
        uint64_t size = 0;
        int64_t offset = 0;
        int64_t whence = 0;
    };
    // The byte offset in the buffer that matches `position`, and the buffer's length in units.
    struct BufferMeta {
        uint64_t cursor = 0;
        uint64_t length = 0;
    };
    RcStr path;
    RcStr name;
    NameKind name_kind = NameKind::Absent;
    Mode mode = Mode::Text;
    types::FileMode file_mode;
    Newline newline = Newline::Universal;
    bool first_write_done = false;
    bool closed = false;
    bool eof = false;
    // Characters for a text file, bytes for a binary one; so is `file_length`.
    uint64_t position = 0;
    uint64_t file_length = 0;
    LengthState length_state = LengthState::Known;
    // A str (text) or bytes (binary) value holding the whole file.
    std::optional<Value> buffer;
    std::optional<PendingRead> pending_read;
    std::optional<BufferMeta> buffer_meta;

    template <class V>
    void visit_refs(V& v) {
        if (buffer) visit_value(v, *buffer);
    }
};

// The plain-data part of a directory scan object: an entry's name, path and flags, an iterator's
// directory, children and position, or a walk's tree and frames (modules/io/dir_scan.h).
struct DirScanState;

// os.walk generators (states 0-2), a directory entry (3) or a scandir iterator (4).
struct DirScan {
    static constexpr HeapKind kKind = HeapKind::DirScan;
    uint8_t state = 0;
    // A walk's error callback (None when not given) and the dirnames list it yielded last.
    Value value = Value::none();
    std::optional<HeapId> extra;
    // A walk's root error: the exception its scan ended with, kept until it is reported.
    Value error = Value::none();
    std::shared_ptr<DirScanState> scan;

    // Only the walk-generator states can close a cycle.
    bool is_cycle_candidate() const { return state <= 2; }

    template <class V>
    void visit_refs(V& v) {
        if (state > 2) return;
        visit_value(v, value);
        visit_id(v, extra);
        visit_value(v, error);
    }
};

}  // namespace orvik
