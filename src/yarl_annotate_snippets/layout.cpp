#include "yarl_annotate_snippets/layout.h"

#include <algorithm>

namespace yarl::annotate_snippets {

uint64_t last_line_number(const Snippet& snippet, const SourceMap& map) {
    uint64_t end = snippet.source.size();
    if (snippet.fold && !snippet.annotations.empty()) {
        uint64_t largest = 0;
        for (const Annotation& a : snippet.annotations) largest = std::max(largest, a.range.end);
        end = std::min<uint64_t>(largest, snippet.source.size());
    }
    uint64_t feeds = map.line_feeds_before(end);
    if (end > 0 && snippet.source[end - 1] == '\n') feeds -= 1;
    return snippet.line_start + feeds;
}

PreparedReport layout_source_map(std::span<const Group> groups) {
    PreparedReport report;
    report.groups.reserve(groups.size());
    for (const Group& group : groups) {
        PreparedGroup prepared;
        prepared.group = &group;
        prepared.elements.reserve(group.elements.size());
        bool path_decided = false;
        for (const Element& element : group.elements) {
            if (const Message* m = std::get_if<Message>(&element)) {
                prepared.elements.emplace_back(m);
            } else if (const Origin* o = std::get_if<Origin>(&element)) {
                if (!path_decided) {
                    prepared.primary_path = o->path;
                    path_decided = true;
                }
                prepared.elements.emplace_back(o);
            } else if (std::holds_alternative<Padding>(element)) {
                prepared.elements.emplace_back(Padding{});
            } else {
                const Snippet& s = std::get<Snippet>(element);
                SourceMap map(s.source, s.line_start);
                auto [depth, lines] = map.annotated_lines(s.annotations, s.fold);
                bool hidden = std::any_of(s.annotations.begin(), s.annotations.end(),
                                          [](const Annotation& a) { return a.hide_snippet; });
                if (!hidden) {
                    uint64_t last = last_line_number(s, map);
                    report.max_line_number =
                        report.max_line_number ? std::max(*report.max_line_number, last) : last;
                    prepared.max_depth = std::max(prepared.max_depth, depth);
                }
                if (!path_decided) {
                    prepared.primary_path = s.path;
                    path_decided = true;
                }
                prepared.elements.emplace_back(PreparedSnippet{std::move(map), &s, std::move(lines)});
            }
        }
        if (!report.primary_path && prepared.primary_path) report.primary_path = prepared.primary_path;
        report.groups.push_back(std::move(prepared));
    }
    return report;
}

}  // namespace yarl::annotate_snippets
