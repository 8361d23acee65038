#include "zu_module_resolver/module_name/module_name.h"

#include <cassert>

#include "yarl_python_parser/identifier.h"

namespace zu::resolver {

namespace detail_module_name {

constexpr std::string_view kStubsSuffix = "-stubs";

std::string_view strip_stubs_suffix(std::string_view text) {
    if (text.size() >= kStubsSuffix.size() && text.ends_with(kStubsSuffix)) text.remove_suffix(kStubsSuffix.size());
    return text;
}

// The text before the file name's last dot; the whole name when it has no dot, when its only
// dot is its first character, and for "..".
std::string_view file_stem(std::string_view name) {
    if (name == "..") return name;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

bool has_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0;
}

}  // namespace detail_module_name

std::string_view import_module_name_error_name(ImportModuleNameError error) {
    switch (error) {
        case ImportModuleNameError::InvalidName: return "InvalidName";
        case ImportModuleNameError::ImportingFileNotAModule: return "ImportingFileNotAModule";
        case ImportModuleNameError::BeyondTopLevel: return "BeyondTopLevel";
    }
    return "?";
}

bool is_valid_module_name(std::string_view text) {
    if (text.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!yarl::parser::is_identifier(part)) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

std::optional<ModuleName> ModuleName::parse(std::string_view text) {
    if (!is_valid_module_name(text)) return std::nullopt;
    return ModuleName(std::string(text));
}

ModuleName ModuleName::from_static(std::string_view text) {
    assert(is_valid_module_name(text));
    return ModuleName(std::string(text));
}

std::optional<ModuleName> ModuleName::from_components(std::span<const std::string_view> components) {
    if (components.empty()) return std::nullopt;
    std::string text;
    for (std::string_view c : components) {
        if (!yarl::parser::is_identifier(c)) return std::nullopt;
        if (!text.empty()) text += '.';
        text += c;
    }
    return ModuleName(std::move(text));
}

std::optional<ModuleName> ModuleName::with_parent(const std::optional<ModuleName>& parent, std::string_view text) {
    if (!is_valid_module_name(text)) return std::nullopt;
    if (!parent) return ModuleName(std::string(text));
    std::string joined;
    joined.reserve(parent->text_.size() + 1 + text.size());
    joined += parent->text_;
    joined += '.';
    joined += text;
    return ModuleName(std::move(joined));
}

std::optional<ModuleName> ModuleName::from_relative_path(SearchPathKind kind, std::string_view path) {
    using namespace detail_module_name;
    // An absolute path starts with the root, which is no module component.
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::vector<std::string_view> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (parts.empty()) return std::nullopt;
    const std::string_view last = parts.back();
    if (last == "..") return std::nullopt;
    parts.pop_back();
    const std::string_view stem = file_stem(last);
    const bool stdlib_stubs = kind == SearchPathKind::StandardLibraryCustom || kind == SearchPathKind::StandardLibraryVendored;

    if (!stdlib_stubs && parts.empty()) {
        const std::string_view candidate = has_extension(last) ? stem : strip_stubs_suffix(last);
        if (candidate.empty()) return std::nullopt;
        return parse(candidate);
    }
    const bool package_init = stdlib_stubs ? last == "__init__.pyi" : (last == "__init__.py" || last == "__init__.pyi");
    if (!package_init) parts.push_back(stem);
    if (!stdlib_stubs && !parts.empty()) parts.front() = strip_stubs_suffix(parts.front());
    return from_components(parts);
}

std::vector<std::string_view> ModuleName::components() const {
    std::vector<std::string_view> out;
    std::string_view t = text_;
    size_t start = 0;
    while (true) {
        const size_t dot = t.find('.', start);
        out.push_back(t.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

size_t ModuleName::component_count() const {
    size_t n = 1;
    for (char c : text_) n += c == '.';
    return n;
}

std::string_view ModuleName::first_component() const {
    return std::string_view(text_).substr(0, text_.find('.'));
}

std::string_view ModuleName::last_component() const {
    const size_t dot = text_.rfind('.');
    return dot == std::string::npos ? std::string_view(text_) : std::string_view(text_).substr(dot + 1);
}

std::optional<ModuleName> ModuleName::parent() const {
    const size_t dot = text_.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    return ModuleName(text_.substr(0, dot));
}

std::optional<ModuleName> ModuleName::relative_to(const ModuleName& ancestor) const {
    const std::string& a = ancestor.text_;
    if (text_.size() <= a.size() + 1 || !text_.starts_with(a) || text_[a.size()] != '.') return std::nullopt;
    return ModuleName(text_.substr(a.size() + 1));
}

ModuleName ModuleName::joined(const ModuleName& other) const {
    ModuleName out = *this;
    out.append(other);
    return out;
}

void ModuleName::append(const ModuleName& other) {
    text_ += '.';
    text_ += other.text_;
}

void ModuleName::append_component(std::string_view component) {
    assert(yarl::parser::is_identifier(component));
    text_ += '.';
    text_ += component;
}

void debug(yarl::ast::DebugWriter& w, const ModuleName& name) {
    w.begin_tuple("ModuleName");
    w.item();
    w.quoted(name.as_str());
    w.end_tuple();
}

}  // namespace zu::resolver
