// A forward cursor over a borrowed text, read a character at a time.
#pragma once

#include <cstdint>
#include <string_view>

namespace yarl::trivia {

class Cursor {
public:
    explicit Cursor(std::string_view text);

    // The next character, not consumed; U+0000 at the end.
    char32_t peek() const;
    // True and the character consumed when it is next. At the end: true exactly for U+0000,
    // with nothing consumed.
    bool eat_if(char32_t c);
    // Consumes the next character and returns it (U+0000 at the end, nothing consumed).
    char32_t bump();
    // Forward by `count` bytes, which must end on a character boundary.
    void advance_bytes(uint32_t count);
    uint32_t remaining_len() const;
    // Bytes read since the last mark.
    uint32_t consumed_len() const { return mark_len_ - remaining_len(); }
    // Marks the current position as a token start.
    void start_token() { mark_len_ = remaining_len(); }
    bool is_eof() const { return rest_.empty(); }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
    uint32_t mark_len_;
};

// The first character of UTF-8 `text` and its byte length (U+0000 and 0 for an empty text).
std::pair<char32_t, uint32_t> first_char(std::string_view text);

}  // namespace yarl::trivia
