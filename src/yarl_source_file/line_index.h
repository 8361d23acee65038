// The line index of a text: the offset of every line start, with one-based rows and columns.
//
// A line ends at "\n", at "\r\n" (one break of two bytes) or at a lone "\r". A text that ends
// with a break has a last, empty line whose start is the text's length. The index does not keep
// the text: lookups that need it take it as an argument, and the caller passes the text the
// index was built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "yarl_text_size/text_size.h"

namespace yarl::source_file {

// A row or a column, counted from 1; never zero.
class OneBasedIndex {
public:
    constexpr OneBasedIndex() = default;
    // `n` + 1, saturating.
    static constexpr OneBasedIndex from_zero_indexed(size_t n) {
        return OneBasedIndex(n == std::numeric_limits<size_t>::max() ? n : n + 1);
    }
    // `n`, which must not be 0.
    static OneBasedIndex new_checked(size_t n);
    constexpr size_t get() const { return value_; }
    constexpr size_t to_zero_indexed() const { return value_ - 1; }
    constexpr auto operator<=>(const OneBasedIndex&) const = default;

private:
    constexpr explicit OneBasedIndex(size_t value) : value_(value) {}
    size_t value_ = 1;
};

struct RowColumn {
    OneBasedIndex row;
    OneBasedIndex column;
    bool operator==(const RowColumn&) const = default;
};

enum class ColumnUnit : uint8_t { Utf8Bytes = 0, Utf16Units = 1, Characters = 2 };
enum class TextKind : uint8_t { Ascii = 0, Utf8 = 1 };

// A shared, immutable handle: copies share one record.
class LineIndex {
public:
    // The index of an empty text.
    LineIndex();
    static LineIndex build(std::string_view text);

    // The number of rows (entries of `line_starts`).
    size_t line_count() const { return inner_->line_starts.size(); }
    const std::vector<TextSize>& line_starts() const { return inner_->line_starts; }
    TextKind kind() const { return inner_->kind; }
    bool is_ascii() const { return inner_->kind == TextKind::Ascii; }

    // The row that holds `offset`: the last row whose start is not after it (offsets past the
    // end fall on the last row).
    OneBasedIndex row_of(TextSize offset) const;
    // The start of `row`; the text's length for the row after the last. A later row stops the
    // worker.
    TextSize row_start(OneBasedIndex row, std::string_view text) const;
    // The row's range with its line break; the empty range at the end for the row after the last.
    TextRange row_range(OneBasedIndex row, std::string_view text) const;
    // The row and column of `offset`; the column counts `unit`s from the row's start.
    RowColumn position_of(TextSize offset, std::string_view text, ColumnUnit unit) const;

    // 32 bytes of record plus four a reserved line start.
    size_t heap_size() const;

    // The same record, or equal starts and the same kind.
    bool operator==(const LineIndex& other) const;
    bool same_record(const LineIndex& other) const { return inner_ == other.inner_; }
    const void* record() const { return inner_.get(); }

private:
    struct Inner {
        std::vector<TextSize> line_starts;
        TextKind kind = TextKind::Ascii;
    };
    explicit LineIndex(std::shared_ptr<const Inner> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<const Inner> inner_;
};

// The number of characters (code points) in `bytes`; continuation bytes are counted a word at a
// time for long stretches.
size_t count_characters(std::string_view bytes);

}  // namespace yarl::source_file
