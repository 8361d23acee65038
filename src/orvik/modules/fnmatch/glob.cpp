#include "orvik/modules/fnmatch/glob.h"

#include <algorithm>

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

using namespace glob_token;

bool is_class_special(char32_t c) { return c == U'&' || c == U'-' || c == U'\\' || c == U'~' || c == U'|'; }

// The characters re.escape writes with a backslash.
bool is_regex_special(char32_t c) {
    switch (c) {
        case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ': case U'#': case U'$':
        case U'&': case U'(': case U')': case U'*': case U'+': case U'-': case U'.': case U'?':
        case U'[': case U'\\': case U']': case U'^': case U'{': case U'|': case U'}': case U'~':
            return true;
        default:
            return false;
    }
}

// The bracket expression between p[begin] and p[end] (the closing bracket).
GlobToken bracket_token(const std::u32string& p, size_t begin, size_t end) {
    const std::u32string s = p.substr(begin, end - begin);
    const bool negated = !s.empty() && s[0] == U'!';
    std::vector<std::u32string> chunks;
    if (s.find(U'-') == std::u32string::npos) {
        chunks.push_back(s);
    } else {
        size_t start = 0;
        size_t k = std::min<size_t>(negated ? 2 : 1, s.size());
        for (;;) {
            const size_t h = s.find(U'-', k);
            if (h == std::u32string::npos) break;
            chunks.push_back(s.substr(start, h - start));
            start = h + 1;
            k = h + 3;
        }
        if (start < s.size()) {
            chunks.push_back(s.substr(start));
        } else {
            chunks.back() += U'-';
        }
    }
    // A range whose low end is above its high end is empty: the two chunks join without it.
    for (size_t m = chunks.size() - 1; m >= 1; --m) {
        if (chunks[m - 1].back() > chunks[m].front()) {
            chunks[m - 1].pop_back();
            chunks[m - 1].append(chunks[m], 1);
            chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(m));
        }
    }
    Set set;
    set.negated = negated;
    for (size_t m = 0; m < chunks.size(); ++m) {
        const std::u32string& chunk = chunks[m];
        if (m == 0) {
            set.members.insert(set.members.end(), chunk.begin() + (negated ? 1 : 0), chunk.end());
        } else {
            ORVIK_ASSERT(!set.members.empty() && !chunk.empty());
            const char32_t low = set.members.back();
            set.members.pop_back();
            set.ranges.emplace_back(low, chunk.front());
            set.class_text += '-';
            set.members.insert(set.members.end(), chunk.begin() + 1, chunk.end());
        }
        for (char32_t c : chunk) {
            if (is_class_special(c)) set.class_text += '\\';
            ucd::append_utf8(set.class_text, c);
        }
    }
    if (set.class_text.empty()) return EmptySet{};
    if (set.class_text == "!") return NegatedEmpty{};
    if (negated) {
        set.class_text[0] = '^';
    } else if (set.class_text[0] == '^' || set.class_text[0] == '[') {
        set.class_text.insert(set.class_text.begin(), '\\');
    }
    return set;
}

bool set_matches(const Set& set, char32_t c) {
    bool found = std::find(set.members.begin(), set.members.end(), c) != set.members.end();
    if (!found) {
        for (const auto& [low, high] : set.ranges) {
            if (low <= c && c <= high) {
                found = true;
                break;
            }
        }
    }
    return found != set.negated;
}

bool token_matches(const GlobToken& token, char32_t c) {
    switch (token.index()) {
        case 0: return std::get<Literal>(token).c == c;
        case 1: return true;   // AnyChar
        case 3: return false;  // EmptySet
        case 4: return true;   // NegatedEmpty
        case 5: return set_matches(std::get<Set>(token), c);
        default: ORVIK_UNREACHABLE("stars are handled by the matcher");
    }
}

}  // namespace

std::vector<GlobToken> translate_glob(const std::u32string& p) {
    std::vector<GlobToken> tokens;
    const size_t n = p.size();
    size_t i = 0;
    while (i < n) {
        const char32_t c = p[i++];
        if (c == U'*') {
            if (tokens.empty() || !std::holds_alternative<Star>(tokens.back())) tokens.emplace_back(Star{});
        } else if (c == U'?') {
            tokens.emplace_back(AnyChar{});
        } else if (c == U'[') {
            size_t j = i;
            if (j < n && p[j] == U'!') ++j;
            if (j < n && p[j] == U']') ++j;
            while (j < n && p[j] != U']') ++j;
            if (j >= n) {
                tokens.emplace_back(Literal{U'['});
                continue;
            }
            tokens.push_back(bracket_token(p, i, j));
            i = j + 1;
        } else {
            tokens.emplace_back(Literal{c});
        }
    }
    return tokens;
}

std::expected<bool, ResourceError> match_glob_tokens(const std::vector<GlobToken>& tokens, const std::u32string& name,
                                                     ResourceTracker& tracker) {
    const size_t token_count = tokens.size();
    const size_t length = name.size();
    size_t t = 0;
    size_t i = 0;
    bool has_star = false;
    size_t star_token = 0;
    size_t star_index = 0;
    uint64_t steps = 0;
    if (length != 0) {
        for (;;) {
            if (steps % 64 == 63) {
                if (auto violation = tracker.check_time()) return std::unexpected(*violation);
            }
            bool ok = false;
            if (t < token_count) {
                const GlobToken& token = tokens[t];
                if (std::holds_alternative<glob_token::Star>(token)) {
                    has_star = true;
                    star_token = t;
                    star_index = i;
                    ++t;
                    ++steps;
                    continue;  // i is unchanged and below the end
                }
                if (token_matches(token, name[i])) {
                    ++t;
                    ++i;
                    ok = true;
                }
            }
            if (!ok) {
                if (!has_star) return false;
                i = ++star_index;
                t = star_token + 1;
            }
            ++steps;
            if (i >= length) break;
        }
    }
    for (; t < token_count; ++t)
        if (!std::holds_alternative<glob_token::Star>(tokens[t])) return false;
    return true;
}

void glob_tokens_to_regex(std::string& out, const GlobToken* first, const GlobToken* last) {
    for (const GlobToken* token = first; token != last; ++token) {
        switch (token->index()) {
            case 0: {
                const char32_t c = std::get<Literal>(*token).c;
                if (is_regex_special(c)) out += '\\';
                ucd::append_utf8(out, c);
                break;
            }
            case 1:
            case 4: out += '.'; break;
            case 3: out += "(?!)"; break;
            case 5:
                out += '[';
                out += std::get<Set>(*token).class_text;
                out += ']';
                break;
            default: ORVIK_UNREACHABLE("stars are split off by translate");
        }
    }
}

std::string glob_translate_text(const std::vector<GlobToken>& tokens) {
    std::string out = "(?s:";
    const GlobToken* first = tokens.data();
    const GlobToken* end = first + tokens.size();
    auto next_star = [&](const GlobToken* from) {
        return std::find_if(from, end, [](const GlobToken& t) { return std::holds_alternative<Star>(t); });
    };
    const GlobToken* star = next_star(first);
    glob_tokens_to_regex(out, first, star);
    while (star != end) {
        const GlobToken* run = star + 1;
        const GlobToken* following = next_star(run);
        if (following == end) {
            out += ".*";
            glob_tokens_to_regex(out, run, following);
        } else {
            out += "(?>.*?";
            glob_tokens_to_regex(out, run, following);
            out += ')';
        }
        star = following;
    }
    out += ")\\z";
    return out;
}

}  // namespace orvik
