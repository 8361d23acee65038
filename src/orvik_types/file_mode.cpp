#include "orvik_types/file_mode.h"

#include "orvik_platform/panic.h"
#include "orvik_types/format.h"
#include "orvik_types/unicode.h"

namespace orvik::types {

std::expected<FileMode, std::string> parse_file_mode(std::string_view mode) {
    constexpr std::string_view kNeedOne =
        "Must have exactly one of create/read/write/append mode and at most one plus";
    if (mode.empty()) return std::unexpected(std::string(kNeedOne));
    char access = 0;
    bool binary = false, text = false, plus = false;
    size_t pos = 0;
    while (pos < mode.size()) {
        char32_t c = decode_utf8_valid(mode, pos);
        switch (c) {
            case 'r':
            case 'w':
            case 'a':
                if (access != 0) {
                    return std::unexpected(
                        std::string("must have exactly one of create/read/write/append mode"));
                }
                access = static_cast<char>(c);
                break;
            case 'b':
                if (binary)
                    return std::unexpected(
                        std::string("invalid mode: binary mode specified twice"));
                binary = true;
                break;
            case 't':
                if (text)
                    return std::unexpected(std::string("invalid mode: text mode specified twice"));
                text = true;
                break;
            case '+':
                if (plus) return std::unexpected(std::string("invalid mode: '+' specified twice"));
                plus = true;
                break;
            case 'x':
                return std::unexpected(std::string("exclusive creation mode is not supported"));
            default:
                return std::unexpected("invalid mode: " + debug_quoted_char(c));
        }
    }
    if (binary && text)
        return std::unexpected(std::string("can't have text and binary mode at once"));
    if (access == 0) return std::unexpected(std::string(kNeedOne));
    if (!plus) {
        FileModeKind kind = access == 'r'   ? FileModeKind::Read
                            : access == 'w' ? FileModeKind::Write
                                            : FileModeKind::Append;
        return FileMode{kind, binary};
    }
    if (access == 'w' && binary) return FileMode{FileModeKind::WriteUpdate, true};
    return std::unexpected(std::string("update modes ('+') are not yet supported"));
}

std::string_view file_mode_text(FileMode mode) {
    switch (mode.kind) {
        case FileModeKind::Read:
            return mode.binary ? "rb" : "r";
        case FileModeKind::ReadUpdate:
            return mode.binary ? "rb+" : "r+";
        case FileModeKind::Write:
            return mode.binary ? "wb" : "w";
        case FileModeKind::WriteUpdate:
            return mode.binary ? "wb+" : "w+";
        case FileModeKind::Append:
            return mode.binary ? "ab" : "a";
        case FileModeKind::AppendUpdate:
            return mode.binary ? "ab+" : "a+";
    }
    ORVIK_UNREACHABLE("file mode kind");
}

}  // namespace orvik::types
