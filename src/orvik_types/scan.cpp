#include "orvik_types/scan.h"

#include <algorithm>

#include "orvik_platform/panic.h"
#include "orvik_types/format.h"
#include "orvik_types/unicode.h"

namespace orvik::types {

namespace {

bool is_dot_or_empty(std::string_view c) {
    return c.empty() || c == "." || c == "..";
}

bool has_wildcard(std::string_view s) {
    return s.find_first_of("*?[") != std::string_view::npos;
}

// Calls f(component) for each "/"-separated component; an empty text has one empty component.
template <class F>
void for_each_component(std::string_view path, F&& f) {
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            f(path.substr(start));
            return;
        }
        f(path.substr(start, slash - start));
        start = slash + 1;
    }
}

uint64_t sat_add(uint64_t a, uint64_t b) {
    return a + b < a ? UINT64_MAX : a + b;
}
uint64_t sat_mul3(uint64_t a) {
    return a > UINT64_MAX / 3 ? UINT64_MAX : a * 3;
}

}  // namespace

NormalizedPath NormalizedPath::rebuilt(std::string text) {
    NormalizedPath out({}, false);
    out.owned_ = std::move(text);
    return out;
}

NormalizedPath normalize_relative_path(std::string_view path) {
    if (path.empty()) return NormalizedPath::same(path);
    bool normal = true;
    for_each_component(path, [&](std::string_view c) {
        if (is_dot_or_empty(c)) normal = false;
    });
    if (normal) return NormalizedPath::same(path);
    std::vector<std::string_view> stack;
    bool escaped = false;
    for_each_component(path, [&](std::string_view c) {
        if (escaped || c.empty() || c == ".") return;
        if (c == "..") {
            if (stack.empty()) {
                escaped = true;
            } else {
                stack.pop_back();
            }
            return;
        }
        stack.push_back(c);
    });
    if (escaped) return NormalizedPath::escape();
    std::string out;
    for (size_t i = 0; i < stack.size(); ++i) {
        if (i) out.push_back('/');
        out.append(stack[i]);
    }
    return NormalizedPath::rebuilt(std::move(out));
}

NormalizedPath normalize_absolute_path(std::string_view path) {
    if (path == "/") return NormalizedPath::same(path);
    if (path.starts_with('/') && !path.ends_with('/')) {
        bool normal = true;
        for_each_component(path.substr(1), [&](std::string_view c) {
            if (is_dot_or_empty(c)) normal = false;
        });
        if (normal) return NormalizedPath::same(path);
    }
    std::string out;
    for_each_component(path, [&](std::string_view c) {
        if (c.empty() || c == ".") return;
        if (c == "..") {
            size_t slash = out.rfind('/');
            if (slash != std::string::npos) out.resize(slash);
            return;
        }
        out.push_back('/');
        out.append(c);
    });
    if (out.empty()) out = "/";
    return NormalizedPath::rebuilt(std::move(out));
}

// ScanIndex ----------------------------------------------------------------------------------

ScanIndex ScanIndex::build(std::vector<ScanEntry> listing) {
    ScanIndex index;
    for (ScanEntry& e : listing) {
        auto [it, inserted] = index.entries_.try_emplace(std::move(e.path), e.flags);
        if (!inserted) it->second = e.flags;
    }
    std::unordered_map<std::string_view, std::vector<ScanChild>> working;
    for (const auto& [path, flags] : index.entries_) {
        // The empty path is the scanned directory itself, not a child of it.
        if (path.empty()) continue;
        std::string_view p = path;
        size_t slash = p.rfind('/');
        std::string_view dir =
            slash == std::string_view::npos ? std::string_view() : p.substr(0, slash);
        std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
        working[dir].push_back({std::string(name), flags});
    }
    for (auto& [dir, list] : working) {
        std::stable_sort(list.begin(), list.end(),
                         [](const ScanChild& a, const ScanChild& b) { return a.name < b.name; });
        index.children_.emplace(std::string(dir),
                                std::make_shared<const std::vector<ScanChild>>(std::move(list)));
    }
    return index;
}

std::optional<ScanFlags> ScanIndex::listed_entry(std::string_view path) const {
    auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::optional<ScanFlags> ScanIndex::entry(std::string_view path) const {
    auto found = listed_entry(path);
    if (!found && path.empty()) return ScanFlags{true, false, false};
    return found;
}

namespace {
const ScanChildren& shared_empty_children() {
    static const ScanChildren empty = std::make_shared<const std::vector<ScanChild>>();
    return empty;
}
}  // namespace

ScanChildren ScanIndex::children(std::string_view dir) const {
    auto it = children_.find(dir);
    if (it == children_.end()) return shared_empty_children();
    return it->second;
}

std::optional<ScanFlags> ScanIndex::lookup(std::string_view raw) const {
    NormalizedPath norm = normalize_relative_path(raw);
    if (norm.escapes()) return std::nullopt;
    return entry(norm.text());
}

std::optional<ScanChildren> ScanIndex::list_dir(std::string_view raw) const {
    NormalizedPath norm = normalize_relative_path(raw);
    if (norm.escapes()) return std::nullopt;
    auto flags = entry(norm.text());
    if (!flags || !flags->is_dir) return std::nullopt;
    return children(norm.text());
}

// Segment patterns -----------------------------------------------------------------------------

namespace {
SegmentPattern::Token make_token(SegmentPattern::Token::Kind kind, char32_t c = 0) {
    SegmentPattern::Token token;
    token.kind = kind;
    token.c = c;
    return token;
}
}  // namespace

SegmentPattern compile_segment(std::string_view segment, bool case_sensitive) {
    std::vector<char32_t> chars;
    for (size_t pos = 0; pos < segment.size();)
        chars.push_back(decode_utf8_valid(segment, pos));
    using Token = SegmentPattern::Token;
    std::vector<Token> tokens;
    bool no_closing = false;
    size_t n = chars.size();
    for (size_t i = 0; i < n;) {
        char32_t c = chars[i];
        if (c == '*') {
            if (tokens.empty() || tokens.back().kind != Token::Kind::Star) {
                tokens.push_back(make_token(Token::Kind::Star));
            }
            ++i;
        } else if (c == '?') {
            tokens.push_back(make_token(Token::Kind::AnyChar));
            ++i;
        } else if (c == '[' && !no_closing) {
            size_t j = i + 1;
            bool negated = false;
            if (j < n && chars[j] == '!') {
                negated = true;
                ++j;
            }
            size_t members = j;
            if (j < n && chars[j] == ']') ++j;
            size_t close = j;
            while (close < n && chars[close] != ']')
                ++close;
            if (close >= n) {
                no_closing = true;
                tokens.push_back(make_token(Token::Kind::Char, '['));
                ++i;
                continue;
            }
            Token cls = make_token(Token::Kind::Class);
            cls.negated = negated;
            for (size_t m = members; m < close;) {
                if (m + 2 < close && chars[m + 1] == '-') {
                    cls.ranges.push_back({chars[m], chars[m + 2]});
                    m += 3;
                } else {
                    cls.ranges.push_back({chars[m], chars[m]});
                    ++m;
                }
            }
            tokens.push_back(std::move(cls));
            i = close + 1;
        } else {
            tokens.push_back(make_token(Token::Kind::Char, c));
            ++i;
        }
    }
    return SegmentPattern(std::move(tokens), case_sensitive);
}

bool SegmentPattern::token_matches(const Token& token, char32_t c) const {
    switch (token.kind) {
        case Token::Kind::AnyChar:
            return true;
        case Token::Kind::Star:
            return false;
        case Token::Kind::Char:
            if (token.c == c) return true;
            if (case_sensitive_) return false;
            return simple_lower(token.c) == simple_lower(c) ||
                   simple_upper(token.c) == simple_upper(c);
        case Token::Kind::Class: {
            auto in = [&](char32_t x) {
                for (const Range& r : token.ranges) {
                    if (x >= r.first && x <= r.last) return true;
                }
                return false;
            };
            bool hit = in(c) || (!case_sensitive_ && (in(simple_lower(c)) || in(simple_upper(c))));
            return hit != token.negated;
        }
    }
    ORVIK_UNREACHABLE("segment token kind");
}

bool SegmentPattern::matches(std::string_view name) const {
    size_t t = 0;
    size_t p = 0;
    std::optional<size_t> star_token;
    size_t star_pos = 0;
    const size_t count = tokens_.size();
    while (p < name.size()) {
        if (t < count) {
            const Token& token = tokens_[t];
            if (token.kind == Token::Kind::Star) {
                star_token = t;
                star_pos = p;
                ++t;
                continue;
            }
            size_t next = p;
            char32_t c = decode_utf8_valid(name, next);
            if (token_matches(token, c)) {
                ++t;
                p = next;
                continue;
            }
        }
        if (!star_token) return false;
        t = *star_token + 1;
        (void)decode_utf8_valid(name, star_pos);
        p = star_pos;
    }
    while (t < count && tokens_[t].kind == Token::Kind::Star)
        ++t;
    return t == count;
}

bool match_tail(std::span<const TailElement> tail, std::string_view path) {
    std::vector<std::string_view> components;
    if (!path.empty())
        for_each_component(path, [&](std::string_view c) { components.push_back(c); });
    size_t m = components.size();
    std::vector<uint8_t> row(m + 1, 0), next(m + 1, 0);
    row[0] = 1;
    for (size_t e = 0; e < tail.size(); ++e) {
        std::fill(next.begin(), next.end(), 0);
        if (tail[e].is_marker()) {
            bool last = e + 1 == tail.size();
            bool any = false;
            for (size_t j = 0; j <= m; ++j) {
                if (last) {
                    next[j] = any;
                    any = any || row[j];
                } else {
                    any = any || row[j];
                    next[j] = any;
                }
            }
        } else {
            for (size_t j = 0; j < m; ++j) {
                if (row[j] && tail[e].pattern->matches(components[j])) next[j + 1] = 1;
            }
        }
        row.swap(next);
    }
    return row[m] != 0;
}

// Glob plans and steps -------------------------------------------------------------------------

GlobPlan GlobPlan::make(std::string root, std::vector<std::string> segments,
                        std::optional<bool> case_sensitive, bool directory) {
    GlobPlan plan;
    uint64_t depth = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string& s = segments[i];
        if (s == "**") plan.recursive = true;
        if (!is_dot_or_empty(s)) ++depth;
        if (i + 1 < segments.size() && !is_dot_or_empty(s) && s != "**") plan.has_inner_name = true;
    }
    plan.has_inner_name = plan.has_inner_name || directory;
    plan.depth = static_cast<uint32_t>(std::min<uint64_t>(depth, UINT32_MAX));
    plan.root = std::move(root);
    plan.segments = std::move(segments);
    plan.directory = directory;
    plan.case_sensitive = case_sensitive;
    return plan;
}

GlobStepTable compile_glob(std::span<const std::string> segments,
                           std::optional<bool> case_sensitive, bool collect_tail) {
    const size_t n = segments.size();
    GlobStepTable table(n + 1);
    bool case_flag = case_sensitive.value_or(true);
    size_t k = 0;
    while (true) {
        GlobStep step;
        if (k == n) {
            step.kind = GlobStep::Kind::End;
            table[k] = std::move(step);
            break;
        }
        const std::string& seg = segments[k];
        if (is_dot_or_empty(seg)) {
            step.kind = GlobStep::Kind::PassThrough;
            step.next = k + 1;
        } else if (seg == "**") {
            step.kind = GlobStep::Kind::Recursive;
            size_t next = k + 1;
            while (next < n && segments[next] == "**")
                ++next;
            if (collect_tail) {
                std::vector<TailElement> tail;
                tail.push_back({});
                while (next < n && !is_dot_or_empty(segments[next])) {
                    if (segments[next] == "**") {
                        tail.push_back({});
                    } else {
                        tail.push_back({compile_segment(segments[next], case_flag)});
                    }
                    ++next;
                }
                if (tail.size() > 1) step.tail = std::move(tail);
            }
            step.next = next;
        } else if (!case_sensitive.has_value() && !has_wildcard(seg)) {
            step.kind = GlobStep::Kind::Literal;
            step.literal = seg;
            size_t next = k + 1;
            while (next < n && !has_wildcard(segments[next])) {
                step.literal.push_back('/');
                step.literal.append(segments[next]);
                ++next;
            }
            if (next < n) step.literal.push_back('/');
            step.next = next;
        } else if (seg == "*") {
            step.kind = GlobStep::Kind::AnyName;
            step.next = k + 1;
        } else {
            step.kind = GlobStep::Kind::Pattern;
            step.pattern = compile_segment(seg, case_flag);
            step.next = k + 1;
        }
        size_t next = step.next;
        table[k] = std::move(step);
        k = next;
    }
    return table;
}

// Scan answers ---------------------------------------------------------------------------------

namespace {

const std::vector<NodeId>* sequence_items(const OrvikNode& n) {
    if (auto* l = std::get_if<node::List>(&n)) return &l->items;
    if (auto* t = std::get_if<node::Tuple>(&n)) return &t->items;
    if (auto* nt = std::get_if<node::NamedTuple>(&n)) return &nt->values;
    return nullptr;
}

const std::string* path_text(const OrvikNode& n) {
    if (auto* s = std::get_if<node::String>(&n)) return &s->text;
    if (auto* p = std::get_if<node::Path>(&n)) return &p->text;
    return nullptr;
}

// The item list of an answer: a List root, or the list of a one-pair {"matches": [...]} dict.
struct AnswerItems {
    const std::vector<NodeId>* items = nullptr;
    bool matches = false;
};

AnswerItems answer_items(const GraphValue& value) {
    const OrvikNode& root = value.graph[value.root];
    if (auto* list = std::get_if<node::List>(&root)) return {&list->items, false};
    if (auto* dict = std::get_if<node::Dict>(&root); dict && dict->pairs.size() == 1) {
        const OrvikNode& key = value.graph[dict->pairs[0].key];
        const OrvikNode& val = value.graph[dict->pairs[0].value];
        auto* key_text = std::get_if<node::String>(&key);
        auto* list = std::get_if<node::List>(&val);
        if (key_text && key_text->text == "matches" && list) return {&list->items, true};
    }
    return {};
}

std::expected<ScanEntry, std::string> convert_entry(const OrvikGraph& graph, NodeId id) {
    const OrvikNode& item = graph[id];
    auto shape_error = [&] {
        return std::unexpected(fmt::format(
            "expected (path, is_dir, is_file, is_symlink) tuples, got {}", graph.type_name(id)));
    };
    const std::vector<NodeId>* elements = sequence_items(item);
    if (!elements || elements->size() != 4) return shape_error();
    const std::string* path = path_text(graph[(*elements)[0]]);
    if (!path) return shape_error();
    auto not_relative = [&] {
        return std::unexpected(fmt::format("scan entry path {} is not relative to the scan root",
                                           debug_quoted_str(*path)));
    };
    if (path->starts_with('/')) return not_relative();
    NormalizedPath norm = normalize_relative_path(*path);
    if (norm.escapes()) return not_relative();
    bool flags[3];
    for (int i = 0; i < 3; ++i) {
        auto* b = std::get_if<node::Bool>(&graph[(*elements)[i + 1]]);
        if (!b) return shape_error();
        flags[i] = b->value;
    }
    return ScanEntry{std::string(norm.text()), {flags[0], flags[1], flags[2]}};
}

std::expected<std::string, std::string> convert_match(const OrvikGraph& graph, NodeId id) {
    const std::string* text = path_text(graph[id]);
    if (!text) {
        return std::unexpected(
            fmt::format("expected glob matches to be paths, got {}", graph.type_name(id)));
    }
    std::string_view stripped = *text;
    while (stripped.ends_with('/'))
        stripped.remove_suffix(1);
    auto not_relative = [&] {
        return std::unexpected(
            fmt::format("glob match {} is not relative to the scan root", debug_quoted_str(*text)));
    };
    if (text->starts_with('/')) return not_relative();
    NormalizedPath norm = normalize_relative_path(stripped);
    if (norm.escapes()) return not_relative();
    std::string out(norm.text());
    if (text->ends_with('/') && !out.empty()) out.push_back('/');
    return out;
}

}  // namespace

std::expected<ScanAnswer, std::string> scan_answer_from_graph(const GraphValue& value) {
    AnswerItems answer = answer_items(value);
    if (!answer.items) {
        if (std::holds_alternative<node::Dict>(value.graph[value.root])) {
            return std::unexpected(
                std::string("expected {'matches': [path, ...]}, got a different dict"));
        }
        return std::unexpected(
            fmt::format("expected a list of (path, is_dir, is_file, is_symlink) tuples, got {}",
                        value.graph.type_name(value.root)));
    }
    if (answer.matches) {
        GlobMatches matches;
        matches.paths.reserve(answer.items->size());
        for (NodeId id : *answer.items) {
            auto m = convert_match(value.graph, id);
            if (!m) return std::unexpected(std::move(m.error()));
            matches.paths.push_back(std::move(*m));
        }
        return matches;
    }
    ScanEntries entries;
    entries.entries.reserve(answer.items->size());
    for (NodeId id : *answer.items) {
        auto e = convert_entry(value.graph, id);
        if (!e) return std::unexpected(std::move(e.error()));
        entries.entries.push_back(std::move(*e));
    }
    return entries;
}

uint64_t scan_answer_size_estimate(const GraphValue& value) {
    AnswerItems answer = answer_items(value);
    if (!answer.items) return 0;
    uint64_t total = 0;
    for (NodeId id : *answer.items) {
        total = sat_add(total, 160);
        const OrvikNode& item = value.graph[id];
        if (const std::string* text = path_text(item)) {
            total = sat_add(total, sat_mul3(text->size()));
        } else if (const std::vector<NodeId>* elements = sequence_items(item);
                   elements && !elements->empty()) {
            if (const std::string* first = path_text(value.graph[(*elements)[0]])) {
                total = sat_add(total, sat_mul3(first->size()));
            }
        }
    }
    return total;
}

GlobPrefix glob_literal_prefix(std::span<const std::string> components,
                               std::optional<bool> case_sensitive) {
    GlobPrefix out;
    size_t i = 0;
    auto add = [&](std::string_view c) {
        if (!out.base.empty()) out.base.push_back('/');
        out.base.append(c);
    };
    for (; i < components.size(); ++i) {
        const std::string& c = components[i];
        if (c.empty()) {
            out.base.push_back('/');
            continue;
        }
        if (c == "." || c == "..") {
            add(c);
            continue;
        }
        if (c == "**" || case_sensitive.has_value() || has_wildcard(c)) break;
        add(c);
    }
    out.rest = i;
    return out;
}

std::string join_scan_path(std::string_view base, std::string_view relative) {
    std::string out(base);
    if (!base.empty() && !base.ends_with('/')) out.push_back('/');
    out.append(relative);
    return out;
}

}  // namespace orvik::types
