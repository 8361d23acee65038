// The step between a diagnostic and the snippet renderer in the full format: a diagnostic's (or
// sub-diagnostic's) annotations, placed in their files, grouped by file and merged into snippets
// of whole lines with context, made printable, with the ranges moved into snippet coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/file_lookup.h"

namespace yarl::diagnostics {

// One annotation located in its file.
struct PlacedAnnotation {
    std::string_view path;  // as shown: relative to the working directory when below it
    SourceView source;
    std::optional<std::span<const CellRowStart>> notebook_index;
    TextRange range;          // 0..0 without a range
    uint64_t line_start = 1;  // the lines holding the range's start and end
    uint64_t line_end = 1;    // (a range ending just after a line break ends on the line before)
    std::optional<std::string_view> message;
    bool is_primary = false;
    bool hide_snippet = false;
};

PlacedAnnotation place_annotation(const Annotation& annotation, const FileLookup& files);

struct SnippetAnnotation {
    std::optional<std::string_view> message;
    TextRange range;  // relative to the snippet's text
    bool is_primary = false;
    bool hide_snippet = false;
};

struct SourceSnippet {
    std::string_view borrowed;          // the text when nothing had to be replaced
    std::optional<std::string> owned;   // else the printable copy
    uint64_t line_start = 1;            // for a notebook, the row in the cell
    std::optional<uint64_t> cell;
    std::vector<SnippetAnnotation> annotations;
    bool has_primary = false;

    std::string_view text() const { return owned ? std::string_view(*owned) : borrowed; }
};

struct SnippetSet {
    std::string_view path;
    std::vector<SourceSnippet> snippets;  // primary snippets first
    bool has_primary = false;
};

// The snippets of one diagnostic's annotations, per file: files in path order with the files
// holding a primary annotation first. `context_lines` lines of context are shown around each
// annotated line; annotations whose windows of max(`context_lines`, `merge_context_lines`) lines
// meet share a snippet.
std::vector<SnippetSet> prepare_snippets(std::span<const PlacedAnnotation> annotations,
                                         uint64_t context_lines, uint64_t merge_context_lines);

}  // namespace yarl::diagnostics
