#include "yarl_notebook/selection.h"

#include <algorithm>
#include <array>
#include <vector>

namespace yarl::notebook {

namespace {

constexpr std::array<std::string_view, 77> kLineMagics = {
    "cd",        "sc",         "sx",          "tb",         "env",          "gui",           "pdb",
    "pip",       "pwd",        "run",         "who",        "dirs",         "edit",          "load",
    "page",      "pdef",       "pdoc",        "popd",       "prun",         "save",          "time",
    "whos",      "xdel",       "alias",       "conda",      "debug",        "dhist",         "logon",
    "macro",     "magic",      "mamba",       "pfile",      "pinfo",        "pushd",         "pycat",
    "pylab",     "rerun",      "reset",       "xmode",      "colors",       "config",        "loadpy",
    "logoff",    "pinfo2",     "pprint",      "recall",     "system",       "timeit",        "who_ls",
    "history",   "logstop",    "lsmagic",     "psearch",    "psource",      "rehashx",       "set_env",
    "unalias",   "autocall",   "bookmark",    "load_ext",   "logstart",     "logstate",      "notebook",
    "pastebin",  "quickref",   "autoawait",   "automagic",  "code_wrap",    "precision",     "matplotlib",
    "micromamba", "reload_ext", "unload_ext", "alias_magic", "doctest_mode", "killbgscripts", "reset_selective",
};

constexpr std::array<std::string_view, 11> kAssignments = {"=",  "+=", "-=", "*=", "/=",  "%=",
                                                           "&=", "|=", "^=", "//=", "**="};

constexpr std::array<std::string_view, 9> kPythonCellMagics = {"capture", "debug", "ipytest", "prun", "pypy",
                                                                "python",  "python3", "time",  "timeit"};

template <size_t N>
bool one_of(std::string_view token, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), token) != names.end();
}

// The length in bytes of the white-space character at `at`, or 0.
size_t white_space_at(std::string_view s, size_t at) {
    const auto b = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const unsigned c = b(at);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && (b(at + 1) == 0x85 || b(at + 1) == 0xA0)) return 2;  // NEL, no-break space
    if (c == 0xE1 && b(at + 1) == 0x9A && b(at + 2) == 0x80) return 3;     // U+1680
    if (c == 0xE2 && b(at + 1) == 0x80) {
        const unsigned d = b(at + 2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000..200A, 2028, 2029, 202F
    }
    if (c == 0xE2 && b(at + 1) == 0x81 && b(at + 2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(at + 1) == 0x80 && b(at + 2) == 0x80) return 3;  // U+3000
    return 0;
}

// The first `limit` tokens of a line.
std::vector<std::string_view> tokens(std::string_view line, size_t limit) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size() && out.size() < limit) {
        while (at < line.size())
            if (size_t n = white_space_at(line, at)) at += n;
            else break;
        const size_t start = at;
        while (at < line.size() && white_space_at(line, at) == 0) ++at;
        if (at > start) out.push_back(line.substr(start, at - start));
    }
    return out;
}

// The lines of a source as the selection sees them.
std::vector<std::string_view> lines_of(const SourceValue& source) {
    std::vector<std::string_view> out;
    if (source.kind == SourceValue::Kind::TextList) {
        for (const std::string& line : source.lines) out.emplace_back(line);
        return out;
    }
    std::string_view text = source.text;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return out;
}

bool is_automagic_line(std::string_view line) {
    const std::vector<std::string_view> t = tokens(line, 2);
    if (t.empty() || !one_of(t[0], kLineMagics)) return false;
    return t.size() == 1 || !one_of(t[1], kAssignments);
}

}  // namespace

bool is_cell_magic_line(std::string_view line) {
    const std::vector<std::string_view> t = tokens(line, 1);
    if (t.empty() || t[0].size() <= 1 || !t[0].starts_with("%%")) return false;
    return !one_of(t[0].substr(2), kPythonCellMagics);
}

bool is_python_code_cell(const Cell& cell) {
    if (cell.kind != CellKind::Code) return false;
    if (cell.metadata.vscode && cell.metadata.vscode->language_id != "python") return false;
    const std::vector<std::string_view> lines = lines_of(cell.source);
    if (!lines.empty() && is_automagic_line(lines.front())) return false;
    return std::none_of(lines.begin(), lines.end(), is_cell_magic_line);
}

}  // namespace yarl::notebook
