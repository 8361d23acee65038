#include "yarl_python_ast/token.h"

#include <array>

#include <fmt/format.h>

namespace yarl::ast {
namespace {

struct KindTexts {
    std::string_view debug;
    std::string_view display;
    std::string_view source;
};

constexpr std::array<KindTexts, kTokenKindCount> kKindTexts = {{
#define YARL_TOKEN_KIND(name, display) {#name, display, {}},
#define YARL_TOKEN_TEXT(name, text) {#name, "`" text "`", text},
#include "yarl_python_ast/token_kinds.def"
#undef YARL_TOKEN_KIND
#undef YARL_TOKEN_TEXT
}};

}  // namespace

std::string_view debug_name(TokenKind kind) noexcept {
    return kKindTexts[static_cast<unsigned>(kind)].debug;
}

std::string_view display_text(TokenKind kind) noexcept {
    return kKindTexts[static_cast<unsigned>(kind)].display;
}

std::string_view source_text(TokenKind kind) noexcept {
    return kKindTexts[static_cast<unsigned>(kind)].source;
}

std::string_view StringPrefix::text() const noexcept {
    // Rows: plain, bytes, f-string, t-string; columns: none, r, R, u.
    static constexpr std::string_view kTexts[4][4] = {
        {"", "r", "R", "u"},
        {"b", "rb", "Rb", "b"},
        {"f", "rf", "Rf", "f"},
        {"t", "rt", "Rt", "t"},
    };
    return kTexts[static_cast<unsigned>(kind)][static_cast<unsigned>(raw)];
}

StringPrefix TokenFlags::prefix() const noexcept {
    StringPrefix p;
    if (contains(F_STRING)) {
        p.kind = StringKind::FString;
    } else if (contains(T_STRING)) {
        p.kind = StringKind::TString;
    } else if (contains(BYTE_STRING)) {
        p.kind = StringKind::Bytes;
    }
    if (contains(RAW_STRING_LOWERCASE)) {
        p.raw = RawState::RawLower;
    } else if (contains(RAW_STRING_UPPERCASE)) {
        p.raw = RawState::RawUpper;
    } else if (p.kind == StringKind::Plain && contains(UNICODE_STRING)) {
        p.raw = RawState::Unicode;
    }
    return p;
}

std::string TokenFlags::names() const {
    static constexpr std::pair<uint16_t, std::string_view> kNames[] = {
        {0x001, "DOUBLE_QUOTES"},        {0x002, "TRIPLE_QUOTED_STRING"},
        {0x004, "UNICODE_STRING"},       {0x008, "BYTE_STRING"},
        {0x010, "F_STRING"},             {0x020, "T_STRING"},
        {0x040, "RAW_STRING_LOWERCASE"}, {0x080, "RAW_STRING_UPPERCASE"},
        {0x100, "UNCLOSED_STRING"},      {0x200, "NON_ASCII_IDENTIFIER"},
        {0x0C0, "RAW_STRING"},
    };
    std::string out;
    uint16_t printed = 0;
    for (auto [bits, name] : kNames) {
        // A composite name is printed only for bits no earlier name has covered.
        if ((bits_ & bits) == bits && (printed & bits) != bits) {
            if (!out.empty()) out += " | ";
            out += name;
            printed = static_cast<uint16_t>(printed | bits);
        }
    }
    return out;
}

std::string to_debug_string(const Token& token) {
    std::string out = fmt::format("{} {}..{}", debug_name(token.kind), token.range.start().raw,
                                  token.range.end().raw);
    if (!token.flags.is_empty()) {
        out += " (flags = ";
        out += token.flags.names();
        out += ')';
    }
    return out;
}

}  // namespace yarl::ast
