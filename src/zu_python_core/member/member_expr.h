// Member paths: a root name followed by attribute accesses and literal-key subscripts
// (`a.b[0]["k"]`), the places of a scope other than its symbols.
//
// A path is its text (the root name and every segment's text, with no separators: "ab0k")
// and its segments, one 32-bit word each: the segment's start offset in the text shifted
// left by 2, the kind in the low 2 bits. Up to seven segments whose first offset and offset
// steps are at most 63 pack into one 64-bit word:
//
//   bits 0-2    segment count - 1
//   bits 3-10   segment 0: kind (2 bits), offset (6 bits)
//   bits 11-58  segments 1-6, 8 bits each: kind, offset step from the previous segment
//
// every other path keeps a heap array of words. Packing is canonical (every path that can be
// packed is), but readers compare decoded segments, never raw words: a parent view keeps the
// dropped segment's byte in its word.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_python_ast/debug_writer.h"
#include "yarl_python_ast/generated/nodes.h"
#include "zu_python_core/symbol/compact_name.h"

namespace zu::core {

enum class MemberSegmentKind : uint8_t { Attribute = 0, IntSubscript = 1, StringSubscript = 2, BytesSubscript = 3 };

// Offsets stay below this; larger ones stop the worker.
inline constexpr uint32_t MAX_OFFSET = 0x3FFFFFFF;

// One segment word: offset << 2 | kind.
inline constexpr uint32_t segment_word(uint32_t offset, MemberSegmentKind kind) { return offset << 2 | uint32_t(kind); }
inline constexpr uint32_t segment_offset(uint32_t word) { return word >> 2; }
inline constexpr MemberSegmentKind segment_kind(uint32_t word) { return MemberSegmentKind(word & 3); }

// Stops with "assertion failed: offset.to_u32() < MAX_OFFSET" for an offset at or above the
// limit.
void check_segment_offset(uint64_t offset);

// The segment list of a path in either form, borrowed: a null `boxed` means `word` is the
// packed form; otherwise `word` is the number of words at `boxed`.
struct MemberSegmentsRef {
    const uint32_t* boxed = nullptr;
    uint64_t word = 0;

    bool is_packed() const { return boxed == nullptr; }
    uint32_t count() const { return is_packed() ? uint32_t(word & 7) + 1 : uint32_t(word); }
    // The decoded word of segment i (i < count()).
    uint32_t at(uint32_t i) const;
    // The word of the last segment.
    uint32_t last() const { return at(count() - 1); }
    // The list without its last segment (count() >= 2).
    MemberSegmentsRef without_last() const;

    // Equal counts and equal decoded words, whatever the forms.
    friend bool operator==(const MemberSegmentsRef& a, const MemberSegmentsRef& b);
};

// The segments of a path in order, each as (text, kind).
class MemberSegmentsIter {
public:
    struct Segment {
        std::string_view text;
        MemberSegmentKind kind;
    };
    MemberSegmentsIter(std::string_view text, MemberSegmentsRef segments) : text_(text), segments_(segments) {}
    std::optional<Segment> next();

private:
    std::string_view text_;
    MemberSegmentsRef segments_;
    uint32_t position_ = 0;
};

class MemberExpr;

// A borrowed member path: a text slice and a borrowed segment list.
struct MemberExprRef {
    std::string_view text;
    MemberSegmentsRef segments;

    uint32_t segment_count() const { return segments.count(); }
    // The text before the first segment.
    std::string_view root_name() const;
    MemberSegmentsIter segments_iter() const { return MemberSegmentsIter(text, segments); }
    // The attribute name of a path of exactly one attribute segment (`self.x` gives x).
    std::optional<std::string_view> as_single_attribute() const;
    // The path without its last segment, or none when the parent is the root symbol.
    std::optional<MemberExprRef> parent() const;

    // Equal texts and equal decoded segments.
    friend bool operator==(const MemberExprRef& a, const MemberExprRef& b) {
        return a.text == b.text && a.segments == b.segments;
    }
};

// Writes the source-like form: `a.b[0]["k"]`, `d[-1]`, `x[b"k"]` (segment texts unescaped).
void write_member_display(std::string& out, const MemberExprRef& path);
std::string member_display(const MemberExprRef& path);

// What a member path is built from: the segment words and the joined text.
struct MemberExprBuilder {
    std::vector<uint32_t> segments;
    std::string text;
};

// An owned member path, as place tables store it; always at least one segment.
class MemberExpr {
public:
    MemberExpr(const MemberExpr& other);
    MemberExpr(MemberExpr&& other) noexcept : boxed_(std::move(other.boxed_)), word_(other.word_), text_(std::move(other.text_)) {}
    MemberExpr& operator=(const MemberExpr& other);
    MemberExpr& operator=(MemberExpr&& other) noexcept = default;
    ~MemberExpr() = default;

    // None for a builder without segments (the place is then the symbol of its text); the
    // packed form whenever the segments allow it, else a heap array of exactly their count.
    static std::optional<MemberExpr> from_segments(const std::vector<uint32_t>& segments, CompactName text);
    static std::optional<MemberExpr> from_segments(MemberExprBuilder builder);
    // A path of a borrowed one (re-packed canonically).
    static MemberExpr from_ref(const MemberExprRef& path);

    MemberSegmentsRef segments() const { return MemberSegmentsRef{boxed_.get(), word_}; }
    const CompactName& text() const { return text_; }
    MemberExprRef as_ref() const { return MemberExprRef{text_.as_str(), segments()}; }
    bool is_packed() const { return boxed_ == nullptr; }
    // The packed word (packed form only).
    uint64_t packed_word() const { return word_; }

    std::string_view root_name() const { return as_ref().root_name(); }
    std::optional<std::string_view> as_single_attribute() const { return as_ref().as_single_attribute(); }
    std::optional<MemberExprRef> parent() const { return as_ref().parent(); }

    friend bool operator==(const MemberExpr& a, const MemberExpr& b) { return a.as_ref() == b.as_ref(); }
    // Hash of the text alone, so that it agrees with equality across forms.
    uint64_t hash() const { return hash_name(text_.as_str()); }

private:
    MemberExpr(std::unique_ptr<uint32_t[]> boxed, uint64_t word, CompactName text)
        : boxed_(std::move(boxed)), word_(word), text_(std::move(text)) {}
    std::unique_ptr<uint32_t[]> boxed_;
    uint64_t word_ = 0;
    CompactName text_;
};

// The packed word of segments that can be packed, or none.
std::optional<uint64_t> pack_member_segments(const uint32_t* words, size_t count);

// The (kind, text) of a subscript key that makes a member segment: an integer literal ("{}"),
// a negated or plussed integer literal ("-{}", "{}"), a boolean (1, 0), a string literal's
// value, a bytes literal's bytes decoded as UTF-8 with replacement; none for any other key.
struct MemberSubscriptKey {
    MemberSegmentKind kind;
    std::string text;
};
std::optional<MemberSubscriptKey> member_subscript_key(yarl::ast::Expr key);

// Appends the root name and the segments of a place expression to the builder; false when the
// expression is not a place (`f().y`, `a[i]`, `a[1:2]`, `a[1.5]`).
bool collect_member_path(yarl::ast::Expr expr, MemberExprBuilder& builder);

// The builder of `place` (its text and words) with one subscript segment for `key`, or none
// when the key is not a member subscript key.
std::optional<MemberExprBuilder> with_subscript(const MemberExprBuilder& place, yarl::ast::Expr key);

// UTF-8 with each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The debug form of a member path: `MemberExpr { path: "a.b" }`.
void debug(yarl::ast::DebugWriter& w, const MemberExpr& member);

}  // namespace zu::core
