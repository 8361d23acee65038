#include "yarl_diagnostics/paths.h"

#include <vector>

namespace yarl::diagnostics {

namespace {

struct Component {
    std::string_view text;  // "/" for the root
    size_t end = 0;         // offset after the component in the path
};

// The components of a path: the root, then names, ".." and a leading ".".
std::vector<Component> components(std::string_view path) {
    std::vector<Component> out;
    size_t at = 0;
    if (path.starts_with('/')) {
        out.push_back(Component{path.substr(0, 1), 1});
        at = 1;
    }
    bool first = out.empty();
    while (at < path.size()) {
        size_t slash = path.find('/', at);
        size_t end = slash == std::string_view::npos ? path.size() : slash;
        std::string_view text = path.substr(at, end - at);
        if (!text.empty() && (text != "." || first)) out.push_back(Component{text, end});
        first = false;
        at = end + 1;
    }
    return out;
}

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

// `rest` without leading and trailing separators and "." components.
std::string_view trim_rest(std::string_view rest) {
    for (;;) {
        if (rest.starts_with('/')) {
            rest.remove_prefix(1);
        } else if (rest == "." || rest.starts_with("./")) {
            rest.remove_prefix(1);
        } else {
            break;
        }
    }
    for (;;) {
        if (rest.ends_with('/')) {
            rest.remove_suffix(1);
        } else if (rest == "." || rest.ends_with("/.")) {
            rest.remove_suffix(1);
        } else {
            break;
        }
    }
    return rest;
}

}  // namespace

std::optional<std::string_view> strip_path_prefix(std::string_view path, std::string_view base) {
    std::vector<Component> of_path = components(path);
    std::vector<Component> of_base = components(base);
    if (of_base.size() > of_path.size()) return std::nullopt;
    for (size_t i = 0; i < of_base.size(); ++i) {
        if (of_base[i].text != of_path[i].text) return std::nullopt;
    }
    size_t consumed = of_base.empty() ? 0 : of_path[of_base.size() - 1].end;
    return trim_rest(path.substr(consumed));
}

std::optional<std::string> relative_path_from(std::string_view path, std::string_view base) {
    if (is_absolute(path) != is_absolute(base)) {
        if (is_absolute(path)) return std::string(path);
        return std::nullopt;
    }
    std::vector<Component> of_path = components(path);
    std::vector<Component> of_base = components(base);
    std::vector<std::string_view> out;
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        bool has_path = i < of_path.size();
        bool has_base = j < of_base.size();
        if (!has_path && !has_base) break;
        if (has_path && !has_base) {
            for (; i < of_path.size(); ++i) out.push_back(of_path[i].text);
            break;
        }
        if (!has_path) {
            out.push_back("..");
            ++j;
            continue;
        }
        std::string_view a = of_path[i].text;
        std::string_view b = of_base[j].text;
        if (out.empty() && a == b) {
            ++i, ++j;
            continue;
        }
        if (b == ".") {
            out.push_back(a);
            ++i, ++j;
            continue;
        }
        if (b == "..") return std::nullopt;
        out.push_back("..");
        for (++j; j < of_base.size(); ++j) out.push_back("..");
        for (; i < of_path.size(); ++i) out.push_back(of_path[i].text);
        break;
    }
    std::string joined;
    for (size_t k = 0; k < out.size(); ++k) {
        if (k > 0) joined += '/';
        joined += out[k];
    }
    return joined;
}

}  // namespace yarl::diagnostics
