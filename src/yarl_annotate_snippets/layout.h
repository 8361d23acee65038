// The pass over a whole report before drawing: every snippet cut into lines and laid out once,
// with the facts drawing needs first (the largest line number, each group's multi-line depth
// and primary path).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "yarl_annotate_snippets/renderer.h"
#include "yarl_annotate_snippets/source_map.h"

namespace yarl::annotate_snippets {

struct PreparedSnippet {
    SourceMap map;
    const Snippet* snippet;
    std::vector<AnnotatedLine> lines;
};

using PreparedElement =
    std::variant<const Message*, PreparedSnippet, const Origin*, Padding>;

struct PreparedGroup {
    std::vector<PreparedElement> elements;
    const Group* group;
    std::optional<std::string_view> primary_path;
    uint64_t max_depth = 0;
};

struct PreparedReport {
    std::optional<uint64_t> max_line_number;
    std::optional<std::string_view> primary_path;
    std::vector<PreparedGroup> groups;
};

PreparedReport layout_source_map(std::span<const Group> groups);

// The number of the snippet's last counted line (the annotated part when folded).
uint64_t last_line_number(const Snippet& snippet, const SourceMap& map);

}  // namespace yarl::annotate_snippets
