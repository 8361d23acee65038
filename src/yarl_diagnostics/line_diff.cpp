#include "yarl_diagnostics/line_diff.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "orvik_platform/panic.h"

namespace yarl::diagnostics {

namespace {

using Equal = std::function<bool(size_t, size_t)>;

// Builds the runs of an edit script one step at a time: equal runs, and between two of them one
// run of changes (a delete, an insert, or a replace when it holds both).
class ScriptBuilder {
  public:
    void equal(size_t count) { add(false, count, count); }
    void remove(size_t count) { add(true, count, 0); }
    void insert(size_t count) { add(true, 0, count); }

    std::vector<DiffOp> finish() && { return std::move(ops_); }

  private:
    void add(bool change, size_t old_len, size_t new_len) {
        if (old_len == 0 && new_len == 0) return;
        if (ops_.empty() || (ops_.back().tag != DiffTag::Equal) != change) {
            ops_.push_back(DiffOp{DiffTag::Equal, old_pos_, 0, new_pos_, 0});
        }
        DiffOp& last = ops_.back();
        last.old_len += old_len;
        last.new_len += new_len;
        if (change) {
            last.tag = last.old_len == 0   ? DiffTag::Insert
                       : last.new_len == 0 ? DiffTag::Delete
                                           : DiffTag::Replace;
        }
        old_pos_ += old_len;
        new_pos_ += new_len;
    }

    std::vector<DiffOp> ops_;
    size_t old_pos_ = 0;
    size_t new_pos_ = 0;
};

struct Point {
    int64_t x;
    int64_t y;
};

// Myers' middle snake of the box [left, right) x [top, bottom): the snake of a shortest edit
// path that crosses the middle, from `start` to `finish`. The box holds at least one change.
std::pair<Point, Point> middle_snake(int64_t left, int64_t top, int64_t right, int64_t bottom,
                                     const Equal& equal) {
    int64_t width = right - left;
    int64_t height = bottom - top;
    int64_t max = (width + height + 1) / 2;
    int64_t delta = width - height;
    bool odd = (delta & 1) != 0;
    std::vector<int64_t> forward(2 * max + 3, 0);
    std::vector<int64_t> backward(2 * max + 3, 0);
    auto f = [&](int64_t k) -> int64_t& { return forward[k + max + 1]; };
    auto b = [&](int64_t c) -> int64_t& { return backward[c + max + 1]; };
    f(1) = left;
    b(1) = bottom;
    for (int64_t d = 0; d <= max; ++d) {
        for (int64_t k = d; k >= -d; k -= 2) {
            int64_t c = k - delta;
            int64_t px;
            int64_t x;
            if (k == -d || (k != d && f(k - 1) < f(k + 1))) {
                px = x = f(k + 1);
            } else {
                px = f(k - 1);
                x = px + 1;
            }
            int64_t y = top + (x - left) - k;
            int64_t py = (d == 0 || x != px) ? y : y - 1;
            while (x < right && y < bottom && equal(x, y)) ++x, ++y;
            f(k) = x;
            if (odd && c >= -(d - 1) && c <= d - 1 && y >= b(c)) {
                return {Point{px, py}, Point{x, y}};
            }
        }
        for (int64_t c = d; c >= -d; c -= 2) {
            int64_t k = c + delta;
            int64_t py;
            int64_t y;
            if (c == -d || (c != d && b(c - 1) > b(c + 1))) {
                py = y = b(c + 1);
            } else {
                py = b(c - 1);
                y = py - 1;
            }
            int64_t x = left + (y - top) + k;
            int64_t px = (d == 0 || y != py) ? x : x + 1;
            while (x > left && y > top && equal(x - 1, y - 1)) --x, --y;
            b(c) = y;
            if (!odd && k >= -d && k <= d && x <= f(k)) return {Point{x, y}, Point{px, py}};
        }
    }
    ORVIK_UNREACHABLE("the middle snake of a diff was not found");
}

void solve(int64_t left, int64_t top, int64_t right, int64_t bottom, const Equal& equal,
           ScriptBuilder& script) {
    int64_t prefix = 0;
    while (left + prefix < right && top + prefix < bottom && equal(left + prefix, top + prefix)) {
        ++prefix;
    }
    script.equal(static_cast<size_t>(prefix));
    left += prefix;
    top += prefix;
    int64_t suffix = 0;
    while (left < right - suffix && top < bottom - suffix &&
           equal(right - suffix - 1, bottom - suffix - 1)) {
        ++suffix;
    }
    right -= suffix;
    bottom -= suffix;
    if (left == right) {
        script.insert(static_cast<size_t>(bottom - top));
    } else if (top == bottom) {
        script.remove(static_cast<size_t>(right - left));
    } else {
        auto [start, finish] = middle_snake(left, top, right, bottom, equal);
        solve(left, top, start.x, start.y, equal, script);
        solve(start.x, start.y, finish.x, finish.y, equal, script);
        solve(finish.x, finish.y, right, bottom, equal, script);
    }
    script.equal(static_cast<size_t>(suffix));
}

bool is_word_char(unsigned char c) { return c >= 0x80 || c == '_' || std::isalnum(c) != 0; }

// Words, runs of blanks, single other characters and line breaks.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t end = i + 1;
        if (c == '\r' && end < text.size() && text[end] == '\n') {
            end += 1;
        } else if (is_word_char(c)) {
            while (end < text.size() && is_word_char(static_cast<unsigned char>(text[end]))) ++end;
        } else if (c == ' ' || c == '\t') {
            while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
        }
        tokens.push_back(text.substr(i, end - i));
        i = end;
    }
    return tokens;
}

bool ends_line(std::string_view token) { return token.ends_with('\n') || token.ends_with('\r'); }

// The lines of one side of a replacement, from its tokens and which of them changed.
void append_lines(std::vector<InlineChange>& out, InlineChange::Kind kind,
                  const std::vector<std::string_view>& tokens, const std::vector<bool>& changed,
                  std::optional<size_t> new_index) {
    InlineChange line{kind, new_index, {}};
    auto flush = [&]() {
        if (line.segments.empty()) return;
        out.push_back(std::move(line));
        if (new_index) ++*new_index;
        line = InlineChange{kind, new_index, {}};
    };
    for (size_t t = 0; t < tokens.size(); ++t) {
        std::string_view token = tokens[t];
        // A line break is never emphasized: the styling would run across the line's end.
        bool emphasized = changed[t] && !ends_line(token);
        std::string_view* last_text =
            line.segments.empty() ? nullptr : &line.segments.back().text;
        if (last_text != nullptr && line.segments.back().emphasized == emphasized &&
            last_text->data() + last_text->size() == token.data()) {
            // Consecutive slices of the line: grow the segment over this one.
            std::string_view& last = *last_text;
            last = std::string_view(last.data(), last.size() + token.size());
        } else {
            line.segments.push_back(InlineChange::Segment{token, emphasized});
        }
        if (ends_line(token)) flush();
    }
    flush();
}

// The words of a run of lines, line after line (no word crosses a line break).
std::vector<std::string_view> words_of(const std::vector<std::string_view>& lines, size_t index,
                                       size_t len) {
    std::vector<std::string_view> words;
    for (size_t k = 0; k < len; ++k) {
        std::vector<std::string_view> line = split_words(lines[index + k]);
        words.insert(words.end(), line.begin(), line.end());
    }
    return words;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t hit = text.find_first_of("\r\n", at);
        size_t end;
        if (hit == std::string_view::npos) {
            end = text.size();
        } else if (text[hit] == '\r' && hit + 1 < text.size() && text[hit + 1] == '\n') {
            end = hit + 2;
        } else {
            end = hit + 1;
        }
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

std::vector<DiffOp> diff_sequences(size_t old_len, size_t new_len, const Equal& equal) {
    ScriptBuilder script;
    solve(0, 0, static_cast<int64_t>(old_len), static_cast<int64_t>(new_len), equal, script);
    return std::move(script).finish();
}

std::vector<DiffOp> diff_lines(const std::vector<std::string_view>& old_lines,
                               const std::vector<std::string_view>& new_lines) {
    return diff_sequences(old_lines.size(), new_lines.size(),
                          [&](size_t i, size_t j) { return old_lines[i] == new_lines[j]; });
}

std::vector<std::vector<DiffOp>> group_diff_ops(std::vector<DiffOp> ops, size_t context) {
    std::vector<std::vector<DiffOp>> groups;
    if (ops.empty()) return groups;
    if (ops.front().tag == DiffTag::Equal) {
        DiffOp& first = ops.front();
        size_t cut = first.old_len > context ? first.old_len - context : 0;
        first.old_index += cut;
        first.new_index += cut;
        first.old_len -= cut;
        first.new_len -= cut;
    }
    if (ops.back().tag == DiffTag::Equal) {
        DiffOp& last = ops.back();
        last.old_len = std::min(last.old_len, context);
        last.new_len = std::min(last.new_len, context);
    }
    std::vector<DiffOp> group;
    for (DiffOp op : ops) {
        if (op.tag == DiffTag::Equal && op.old_len > 2 * context) {
            group.push_back(DiffOp{DiffTag::Equal, op.old_index, context, op.new_index, context});
            groups.push_back(std::move(group));
            group.clear();
            size_t skip = op.old_len - context;
            op.old_index += skip;
            op.new_index += skip;
            op.old_len = context;
            op.new_len = context;
        }
        group.push_back(op);
    }
    if (!group.empty() && !(group.size() == 1 && group.front().tag == DiffTag::Equal)) {
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<InlineChange> inline_changes(const DiffOp& op,
                                         const std::vector<std::string_view>& old_lines,
                                         const std::vector<std::string_view>& new_lines) {
    std::vector<InlineChange> out;
    switch (op.tag) {
        case DiffTag::Equal:
            for (size_t k = 0; k < op.new_len; ++k) {
                out.push_back(InlineChange{InlineChange::Kind::Unchanged, op.new_index + k,
                                           {{new_lines[op.new_index + k], false}}});
            }
            break;
        case DiffTag::Delete:
            for (size_t k = 0; k < op.old_len; ++k) {
                out.push_back(InlineChange{InlineChange::Kind::Removed, std::nullopt,
                                           {{old_lines[op.old_index + k], false}}});
            }
            break;
        case DiffTag::Insert:
            for (size_t k = 0; k < op.new_len; ++k) {
                out.push_back(InlineChange{InlineChange::Kind::Added, op.new_index + k,
                                           {{new_lines[op.new_index + k], false}}});
            }
            break;
        case DiffTag::Replace: {
            std::vector<std::string_view> old_words = words_of(old_lines, op.old_index, op.old_len);
            std::vector<std::string_view> new_words = words_of(new_lines, op.new_index, op.new_len);
            std::vector<bool> old_changed(old_words.size(), true);
            std::vector<bool> new_changed(new_words.size(), true);
            for (const DiffOp& word_op :
                 diff_sequences(old_words.size(), new_words.size(), [&](size_t i, size_t j) {
                     return old_words[i] == new_words[j];
                 })) {
                if (word_op.tag != DiffTag::Equal) continue;
                for (size_t k = 0; k < word_op.old_len; ++k) {
                    old_changed[word_op.old_index + k] = false;
                    new_changed[word_op.new_index + k] = false;
                }
            }
            append_lines(out, InlineChange::Kind::Removed, old_words, old_changed, std::nullopt);
            append_lines(out, InlineChange::Kind::Added, new_words, new_changed, op.new_index);
            break;
        }
    }
    return out;
}

}  // namespace yarl::diagnostics
