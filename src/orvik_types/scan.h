// Directory scans answered from one listing: the host lists a tree once (the "Path.scan"
// operating-system call) and `Path.glob`, `Path.walk`, `os.walk` and `os.scandir` are answered
// from that listing. Here: the conversion of the host's answer, the index built from it, glob
// patterns compiled into steps, the name and path matchers, and the lexical path functions the
// traversal and the operating-system calls share ("/" is the only separator; nothing touches a
// real file system).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "orvik_types/graph.h"

namespace orvik::types {

struct ScanFlags {
    bool is_dir = false;
    bool is_file = false;
    bool is_symlink = false;
    friend bool operator==(const ScanFlags&, const ScanFlags&) = default;
};

// One listing entry: a path relative to the scanned directory, components joined by "/".
struct ScanEntry {
    std::string path;
    ScanFlags flags;
    friend bool operator==(const ScanEntry&, const ScanEntry&) = default;
};

struct ScanChild {
    std::string name;
    ScanFlags flags;
    friend bool operator==(const ScanChild&, const ScanChild&) = default;
};
// A directory's children sorted by name bytes; shared read-only by every user of the index.
using ScanChildren = std::shared_ptr<const std::vector<ScanChild>>;

// Lexical normalisation: the input itself when it is already normal, else a new text; a
// relative path can also climb above its start ("escapes").
class NormalizedPath {
  public:
    static NormalizedPath same(std::string_view text) { return NormalizedPath(text, false); }
    static NormalizedPath rebuilt(std::string text);
    static NormalizedPath escape() { return NormalizedPath({}, true); }

    bool escapes() const { return escapes_; }
    bool is_rebuilt() const { return owned_.has_value(); }
    std::string_view text() const { return owned_ ? std::string_view(*owned_) : view_; }

  private:
    NormalizedPath(std::string_view view, bool escapes) : view_(view), escapes_(escapes) {}
    std::string_view view_;
    std::optional<std::string> owned_;
    bool escapes_;
};

NormalizedPath normalize_relative_path(std::string_view path);
NormalizedPath normalize_absolute_path(std::string_view path);

class ScanIndex {
  public:
    // Later entries of a path replace earlier ones.
    static ScanIndex build(std::vector<ScanEntry> entries);

    // The flags of a normalised path; the empty path (the scanned directory) answers its listed
    // flags or, unlisted, a directory.
    std::optional<ScanFlags> entry(std::string_view path) const;
    // As `entry`, but nothing for an unlisted empty path.
    std::optional<ScanFlags> listed_entry(std::string_view path) const;
    // The sorted children of a normalised directory path, or an empty list.
    ScanChildren children(std::string_view dir) const;

    // The same questions for raw relative paths, normalised first; a path that escapes the
    // scanned directory answers nothing.
    std::optional<ScanFlags> lookup(std::string_view raw) const;
    // Nothing unless the path is a directory; then its children (the shared empty list when it
    // has none).
    std::optional<ScanChildren> list_dir(std::string_view raw) const;

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using EntryMap = std::unordered_map<std::string, ScanFlags, Hash, std::equal_to<>>;
    using ChildrenMap = std::unordered_map<std::string, ScanChildren, Hash, std::equal_to<>>;

    // The two maps as they stand (a saved walk writes them), and an index holding given maps
    // as they are (a loaded walk gets its tree back).
    const EntryMap& entry_map() const { return entries_; }
    const ChildrenMap& children_map() const { return children_; }
    static ScanIndex from_maps(EntryMap entries, ChildrenMap children) {
        ScanIndex index;
        index.entries_ = std::move(entries);
        index.children_ = std::move(children);
        return index;
    }

  private:
    EntryMap entries_;
    ChildrenMap children_;
};

// One path segment compiled into a wildcard pattern.
class SegmentPattern {
  public:
    struct Range {
        char32_t first;
        char32_t last;
    };
    struct Token {
        enum class Kind : uint8_t { Char, AnyChar, Star, Class };
        Kind kind;
        char32_t c = 0;             // Char
        std::vector<Range> ranges;  // Class
        bool negated = false;       // Class
    };

    SegmentPattern(std::vector<Token> tokens, bool case_sensitive)
        : tokens_(std::move(tokens)), case_sensitive_(case_sensitive) {}

    bool matches(std::string_view name) const;
    const std::vector<Token>& tokens() const { return tokens_; }
    bool case_sensitive() const { return case_sensitive_; }

  private:
    bool token_matches(const Token& token, char32_t c) const;
    std::vector<Token> tokens_;
    bool case_sensitive_;
};

SegmentPattern compile_segment(std::string_view segment, bool case_sensitive);

// A tail element of a recursive step: a "**" marker, or the pattern of one segment.
struct TailElement {
    std::optional<SegmentPattern> pattern;  // absent for the marker
    bool is_marker() const { return !pattern.has_value(); }
};

// Whether a relative path (components joined by "/") matches a tail.
bool match_tail(std::span<const TailElement> tail, std::string_view path);

struct GlobStep {
    enum class Kind : uint8_t { End, PassThrough, Literal, AnyName, Pattern, Recursive };
    Kind kind = Kind::End;
    std::string literal;                           // Literal
    std::optional<SegmentPattern> pattern;         // Pattern
    std::optional<std::vector<TailElement>> tail;  // Recursive, when collected
    size_t next = 0;                               // segment where the following step begins
};

// One slot per segment position plus one; the slot of position k holds the step that begins at
// segment k, and only the slots on the chain from segment 0 are filled.
using GlobStepTable = std::vector<std::optional<GlobStep>>;

GlobStepTable compile_glob(std::span<const std::string> segments,
                           std::optional<bool> case_sensitive, bool collect_tail);

struct GlobPlan {
    std::string root;
    std::vector<std::string> segments;
    bool recursive = false;
    uint32_t depth = 0;
    bool has_inner_name = false;
    bool directory = false;
    std::optional<bool> case_sensitive;

    static GlobPlan make(std::string root, std::vector<std::string> segments,
                         std::optional<bool> case_sensitive, bool directory);
};

// The host's answer to a scan.
struct ScanEntries {
    std::vector<ScanEntry> entries;
};
struct GlobMatches {
    std::vector<std::string> paths;
};
using ScanAnswer = std::variant<ScanEntries, GlobMatches>;

std::expected<ScanAnswer, std::string> scan_answer_from_graph(const GraphValue& value);
// The bytes a conversion of the answer may need, compared with the memory limit before it runs.
uint64_t scan_answer_size_estimate(const GraphValue& value);

// The literal base of a relative glob pattern and the index of the first component that remains.
struct GlobPrefix {
    std::string base;
    size_t rest = 0;
};
GlobPrefix glob_literal_prefix(std::span<const std::string> components,
                               std::optional<bool> case_sensitive);

std::string join_scan_path(std::string_view base, std::string_view relative);

}  // namespace orvik::types
