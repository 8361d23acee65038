// A text diff of our own: Myers' O(ND) difference algorithm in linear space, over lines (each
// keeping its line break) or over any sequence with an equality test; the grouping of its
// operations around changes; and the inline changes of one operation, with the words that differ
// between replaced and replacing lines marked.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace yarl::diagnostics {

enum class DiffTag : uint8_t { Equal, Delete, Insert, Replace };

// A run of the old sequence [old_index, old_index + old_len) against a run of the new one.
struct DiffOp {
    DiffTag tag;
    size_t old_index;
    size_t old_len;
    size_t new_index;
    size_t new_len;

    size_t old_end() const { return old_index + old_len; }
    size_t new_end() const { return new_index + new_len; }
    bool operator==(const DiffOp&) const = default;
};

// The lines of a text, each with its line break ("\n", "\r\n" or a lone "\r").
std::vector<std::string_view> split_lines(std::string_view text);

// A shortest edit script from a sequence of `old_len` items to one of `new_len` items, as runs:
// equal runs, and between them one delete, insert or (both) replace run.
std::vector<DiffOp> diff_sequences(size_t old_len, size_t new_len,
                                   const std::function<bool(size_t, size_t)>& equal);
std::vector<DiffOp> diff_lines(const std::vector<std::string_view>& old_lines,
                               const std::vector<std::string_view>& new_lines);

// The operations in groups around changes with `context` unchanged items on each side: the
// leading equal run cut to its last `context` items, the trailing one to its first, and an equal
// run longer than 2 * `context` closing a group. Operations without a change give no group.
std::vector<std::vector<DiffOp>> group_diff_ops(std::vector<DiffOp> ops, size_t context);

// One line of an operation as a diff shows it.
struct InlineChange {
    enum class Kind : uint8_t { Unchanged, Removed, Added };
    struct Segment {
        std::string_view text;
        bool emphasized = false;  // a word that differs from the paired side of a replacement
    };
    Kind kind;
    std::optional<size_t> new_index;  // absent for a removed line
    std::vector<Segment> segments;    // together the whole line
};

// The lines of one operation: unchanged, removed or added lines; a replacement gives its
// removed lines and then its added lines, the differing words emphasized.
std::vector<InlineChange> inline_changes(const DiffOp& op,
                                         const std::vector<std::string_view>& old_lines,
                                         const std::vector<std::string_view>& new_lines);

}  // namespace yarl::diagnostics
