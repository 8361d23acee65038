#include "orvik/modules/pathlib/path_text.h"

#include "orvik/modules/fnmatch/glob.h"

namespace orvik {

namespace {

std::u32string code_points(std::string_view text, bool fold) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = b;
        size_t n = 1;
        if (b >= 0xF0) c = b & 0x07, n = 4;
        else if (b >= 0xE0) c = b & 0x0F, n = 3;
        else if (b >= 0xC0) c = b & 0x1F, n = 2;
        for (size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        if (fold && c >= 'A' && c <= 'Z') c += 'a' - 'A';
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string normalize_path_text(std::string_view text) {
    std::string copied;
    if (text.find('\\') != std::string_view::npos) {
        copied = text;
        for (char& c : copied)
            if (c == '\\') c = '/';
        text = copied;
    }
    const bool plain = text.find("/.") == std::string_view::npos && text.find("//") == std::string_view::npos;
    if (plain && !text.empty() && !(text.size() >= 2 && text[0] == '.' && text[1] == '/')) {
        if (text.size() == 1) return std::string(text);
        size_t end = text.size();
        while (end > 1 && text[end - 1] == '/') --end;
        return std::string(text.substr(0, end));
    }
    const bool absolute = !text.empty() && text[0] == '/';
    std::string out = absolute ? "/" : "";
    bool first = true;
    for (size_t i = 0; i <= text.size();) {
        size_t j = text.find('/', i);
        if (j == std::string_view::npos) j = text.size();
        const std::string_view part = text.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (!first) out += '/';
        out += part;
        first = false;
    }
    if (out.empty()) return ".";
    return out;
}

std::string join_path(std::string_view base, std::string_view other) {
    if (!other.empty() && other[0] == '/') return normalize_path_text(other);
    if (base.empty() || base == ".") return normalize_path_text(other);
    std::string joined(base);
    if (joined.back() != '/') joined += '/';
    joined += other;
    return normalize_path_text(joined);
}

std::vector<std::string_view> path_components(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.empty() || text == ".") return out;
    if (text[0] == '/') out.push_back(text.substr(0, 1));
    for (size_t i = 0; i <= text.size();) {
        size_t j = text.find('/', i);
        if (j == std::string_view::npos) j = text.size();
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::string_view path_name(std::string_view text) {
    if (text == ".") return {};
    const size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

size_t path_suffix_at(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return dot;
    for (size_t i = 0; i < dot; ++i)
        if (name[i] != '.') return dot;
    return std::string_view::npos;
}

std::string_view path_suffix(std::string_view text) {
    const std::string_view name = path_name(text);
    const size_t at = path_suffix_at(name);
    return at == std::string_view::npos ? std::string_view() : name.substr(at);
}

std::string_view path_stem(std::string_view text) {
    const std::string_view name = path_name(text);
    const size_t at = path_suffix_at(name);
    return at == std::string_view::npos ? name : name.substr(0, at);
}

std::vector<std::string_view> path_suffixes(std::string_view text) {
    std::string_view name = path_name(text);
    std::vector<std::string_view> out;
    size_t start = name.find_first_not_of('.');
    if (start == std::string_view::npos) return out;
    size_t dot = name.find('.', start);
    while (dot != std::string_view::npos) {
        const size_t next = name.find('.', dot + 1);
        out.push_back(name.substr(dot, (next == std::string_view::npos ? name.size() : next) - dot));
        dot = next;
    }
    return out;
}

std::string_view path_parent_text(std::string_view text) {
    if (text == "/") return text;
    const size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return text.substr(0, 1);
    return text.substr(0, slash);
}

std::expected<bool, ResourceError> path_matches(std::string_view text, std::string_view pattern, bool case_sensitive,
                                                ResourceTracker& tracker) {
    const std::vector<std::string_view> path = path_components(text);
    const std::vector<std::string_view> parts = path_components(pattern);
    if (parts.size() > path.size()) return false;
    if (!pattern.empty() && pattern[0] == '/' && parts.size() != path.size()) return false;
    for (size_t k = 1; k <= parts.size(); ++k) {
        const std::string_view name = path[path.size() - k], part = parts[parts.size() - k];
        if (name == "/" || part == "/") {
            if (name != part) return false;
            continue;
        }
        auto matched = match_glob_tokens(translate_glob(code_points(part, !case_sensitive)),
                                         code_points(name, !case_sensitive), tracker);
        if (!matched) return std::unexpected(matched.error());
        if (!*matched) return false;
    }
    return true;
}

}  // namespace orvik
