// Reading a Python source file as CPython does: UTF-8 unless a coding declaration on one of
// the first two lines names another encoding (then transcoded to UTF-8); a byte-order mark
// stays in the text. A file that is not valid in its encoding is refused, with the offset of
// the first byte that fails. Line and column of an offset, for messages.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace yarl::tools {

// The encoding a coding declaration names ("utf-8" when there is none).
std::string declared_encoding(std::string_view bytes);

// Why a file could not be read or decoded, and where: the 1-based line and column (in
// characters) of the first byte that fails.
struct SourceError {
    std::string message;
    uint32_t line = 1;
    uint32_t column = 1;
};

// The text as UTF-8.
std::expected<std::string, SourceError> read_source_file(const std::string& path);
std::expected<std::string, SourceError> decode_source(std::string bytes);

// 1-based line and column (in characters) of a byte offset; a line ends at "\n", "\r\n" or a
// lone "\r".
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    struct Position {
        uint32_t line;
        uint32_t column;
    };
    Position position(uint32_t offset) const;

private:
    std::string_view text_;
    std::vector<uint32_t> starts_;
};

}  // namespace yarl::tools
