#include "zu_module_resolver/module_name/module_name.h"

#include "yarl_python_parser/identifier.h"

namespace zu::resolver {

std::optional<ModuleName> ModuleName::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!yarl::parser::is_identifier(part)) return std::nullopt;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return ModuleName(std::string(text));
}

std::optional<ModuleName> ModuleName::from_relative_path(std::string_view path) {
    std::string_view p = path;
    if (p.ends_with(".pyi")) p.remove_suffix(4);
    else if (p.ends_with(".py")) p.remove_suffix(3);
    if (p.ends_with("/__init__")) p.remove_suffix(9);
    else if (p == "__init__") return std::nullopt;
    std::string dotted(p);
    for (char& c : dotted)
        if (c == '/') c = '.';
    return parse(dotted);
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

std::optional<ModuleName> ModuleName::parent() const {
    const size_t dot = text_.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    return ModuleName(text_.substr(0, dot));
}

}  // namespace zu::resolver
