#include "yarl_db/system/path.h"

#include <algorithm>

#include "orvik_platform/panic.h"

namespace yarl::db {

namespace {

// The components of a POSIX path text.
std::vector<PathComponent> split_components(std::string_view text) {
    std::vector<PathComponent> out;
    size_t i = 0;
    if (!text.empty() && text[0] == '/') {
        out.push_back({ComponentKind::RootDir, {}});
        i = 1;
    }
    bool first = true;
    while (i <= text.size()) {
        size_t end = text.find('/', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(i, end - i);
        if (part.empty()) {
            // runs of "/" and a trailing "/" add nothing
        } else if (part == ".") {
            if (first && out.empty()) out.push_back({ComponentKind::CurDir, {}});
        } else if (part == "..") {
            out.push_back({ComponentKind::ParentDir, {}});
        } else {
            out.push_back({ComponentKind::Normal, part});
        }
        first = false;
        i = end + 1;
    }
    return out;
}

std::string join_components(const std::vector<PathComponent>& comps, size_t count) {
    std::string out;
    for (size_t k = 0; k < count; ++k) {
        const PathComponent& c = comps[k];
        switch (c.kind) {
            case ComponentKind::RootDir: out = "/"; continue;
            case ComponentKind::CurDir: out += "."; break;
            case ComponentKind::ParentDir:
                if (!out.empty() && out.back() != '/') out += '/';
                out += "..";
                break;
            case ComponentKind::Normal:
                if (!out.empty() && out.back() != '/') out += '/';
                out += c.text;
                break;
        }
    }
    return out;
}

int compare_components(const std::vector<PathComponent>& a, const std::vector<PathComponent>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i].kind != b[i].kind) return a[i].kind < b[i].kind ? -1 : 1;
        if (a[i].kind == ComponentKind::Normal) {
            const int c = a[i].text.compare(b[i].text);
            if (c != 0) return c < 0 ? -1 : 1;
        }
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

}  // namespace

std::string component_debug(const PathComponent& c) {
    switch (c.kind) {
        case ComponentKind::RootDir: return "RootDir";
        case ComponentKind::CurDir: return "CurDir";
        case ComponentKind::ParentDir: return "ParentDir";
        case ComponentKind::Normal: return fmt::format("Normal(\"{}\")", c.text);
    }
    return "?";
}

std::vector<PathComponent> SystemPath::components() const { return split_components(text_); }

std::optional<SystemPath> SystemPath::parent() const {
    const std::vector<PathComponent> comps = components();
    if (comps.empty()) return std::nullopt;
    if (comps.size() == 1 && comps[0].kind == ComponentKind::RootDir) return std::nullopt;
    return SystemPath(join_components(comps, comps.size() - 1));
}

std::optional<std::string_view> SystemPath::file_name() const {
    // The views of `components` point into the text itself.
    const std::vector<PathComponent> comps = components();
    if (comps.empty() || comps.back().kind != ComponentKind::Normal) return std::nullopt;
    return comps.back().text;
}

std::optional<std::string_view> SystemPath::extension() const {
    const std::optional<std::string_view> name = file_name();
    if (!name || *name == "..") return std::nullopt;
    const size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name->substr(dot + 1);
}

std::optional<std::string_view> SystemPath::file_stem() const {
    const std::optional<std::string_view> name = file_name();
    if (!name) return std::nullopt;
    const size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name->substr(0, dot);
}

void SystemPath::push(std::string_view path) {
    if (!path.empty() && path[0] == '/') {
        text_ = std::string(path);
        return;
    }
    if (!text_.empty() && text_.back() != '/') text_ += '/';
    text_ += path;
}

bool SystemPath::pop() {
    std::optional<SystemPath> p = parent();
    if (!p) return false;
    *this = std::move(*p);
    return true;
}

bool SystemPath::starts_with(const SystemPath& base) const {
    const std::vector<PathComponent> a = components();
    const std::vector<PathComponent> b = base.components();
    if (b.size() > a.size()) return false;
    return std::equal(b.begin(), b.end(), a.begin());
}

std::optional<std::string> SystemPath::strip_prefix(const SystemPath& base) const {
    const std::vector<PathComponent> a = components();
    const std::vector<PathComponent> b = base.components();
    if (b.size() > a.size() || !std::equal(b.begin(), b.end(), a.begin())) return std::nullopt;
    std::vector<PathComponent> rest(a.begin() + static_cast<ptrdiff_t>(b.size()), a.end());
    return join_components(rest, rest.size());
}

bool SystemPath::operator==(const SystemPath& other) const {
    return text_ == other.text_ || compare_components(components(), other.components()) == 0;
}

std::strong_ordering SystemPath::operator<=>(const SystemPath& other) const {
    const int c = compare_components(components(), other.components());
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

SystemPath absolute(const SystemPath& path, const SystemPath& current_directory) {
    const std::vector<PathComponent> comps = path.components();
    size_t i = 0;
    SystemPath result;
    if (!comps.empty() && comps[0].kind == ComponentKind::RootDir) {
        result = SystemPath(std::string("/"));
        i = 1;
    } else {
        result = current_directory;
    }
    for (; i < comps.size(); ++i) {
        switch (comps[i].kind) {
            case ComponentKind::RootDir: result = SystemPath(std::string("/")); break;
            case ComponentKind::CurDir: break;
            case ComponentKind::ParentDir: result.pop(); break;
            case ComponentKind::Normal: result.push(comps[i].text); break;
        }
    }
    return result;
}

bool NormalizedPathLess::operator()(std::string_view a, std::string_view b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = a[i] == '/' ? 0 : static_cast<unsigned char>(a[i]);
        const unsigned char y = b[i] == '/' ? 0 : static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

std::string_view VendoredPath::entry_name(std::string& storage) const {
    const std::string_view t = text_;
    // The fast form: names separated by single "/", possibly followed by trailing "/".
    bool plain = !t.empty() && t[0] != '/' && t.find('\\') == std::string_view::npos &&
                 t.find("//") == std::string_view::npos;
    std::string_view trimmed = t;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (plain) {
        size_t i = 0;
        while (i <= trimmed.size()) {
            size_t end = trimmed.find('/', i);
            if (end == std::string_view::npos) end = trimmed.size();
            const std::string_view part = trimmed.substr(i, end - i);
            if (part == "." || part == "..") {
                plain = false;
                break;
            }
            i = end + 1;
        }
    }
    if (plain) return trimmed;
    std::vector<std::string_view> names;
    if (!t.empty() && (t[0] == '/' || t[0] == '\\'))
        orvik::platform::panic("Unsupported component in a vendored path: RootDir");
    size_t i = 0;
    while (i <= t.size()) {
        size_t end = t.find_first_of("/\\", i);
        if (end == std::string_view::npos) end = t.size();
        const std::string_view part = t.substr(i, end - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!names.empty()) names.pop_back();
        } else {
            names.push_back(part);
        }
        i = end + 1;
    }
    storage.clear();
    for (size_t k = 0; k < names.size(); ++k) {
        if (k) storage += '/';
        storage += names[k];
    }
    return storage;
}

std::string path_with_trailing_slash(std::string_view name) {
    std::string out(name);
    out += '/';
    return out;
}

void debug(ast::DebugWriter& w, const SystemPath& path) { w.quoted(path.as_str()); }

void debug(ast::DebugWriter& w, const VendoredPath& path) {
    w.begin_tuple("VendoredPath");
    w.item();
    w.quoted(path.as_str());
    w.end_tuple();
}

}  // namespace yarl::db
