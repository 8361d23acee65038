// What the csv module's files share: making readers and writers, reading one row, rendering and
// writing rows.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/modules/csv/csv_dialect.h"
#include "orvik/types/library.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The most characters a field may hold (also what `field_size_limit()` reports).
inline constexpr uint64_t kCsvFieldLimit = 131072;

// The length of the UTF-8 sequence a lead byte starts, and the code point of the `len` bytes at
// `s[i]`.
inline size_t csv_sequence_length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }
inline uint32_t csv_decode_at(std::string_view s, size_t i, size_t len) {
    const auto lead = static_cast<unsigned char>(s[i]);
    uint32_t c = lead < 0x80 ? lead : lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

// `csv.reader(...)` and `csv.writer(...)`: a new object, or the binding, dialect or argument
// error (`name` is the function's name in messages).
std::expected<Value, RunError> csv_reader_new(VM& vm, ArgValues&& args);
std::expected<Value, RunError> csv_writer_new(VM& vm, ArgValues&& args);

// The next row of a reader as a new list; none at the end of the source.
std::expected<std::optional<Value>, RunError> csv_reader_next_row(VM& vm, Csv& reader);

// The values of a row argument (new references): a list's or tuple's items, else what iterating
// it gives; a value that cannot be iterated is CsvError "iterable expected, not {}".
std::expected<std::vector<Value>, RunError> csv_row_values(VM& vm, const Value& row);

// The items of a list or tuple row, read in place, when rendering them runs no Python code (each
// is None, a bool, an int, a float or a str); none for any other row.
std::optional<std::span<const Value>> csv_plain_row_items(const Value& row);

// Appends one rendered record, terminator included.
std::expected<void, RunError> csv_join_record(VM& vm, const CsvDialectRecord& d, std::span<const Value> row, std::string& out);

// Renders the row into `record` (emptied first: a caller writing many rows passes one buffer)
// and hands it to the writer's target: through its `write` as a str (the result is `write`'s),
// or, for the interpreter's own file objects, appended to `collect` (the caller hands the
// collected text to the file in one write).
std::expected<Value, RunError> csv_writerow(VM& vm, const Csv& writer, std::span<const Value> row, std::string& record,
                                            std::string* collect = nullptr);

// The values of a writer or reader object, or null when `v` is not a csv object of that kind.
Csv* csv_object(const Value& v, uint8_t sub_kind);

}  // namespace orvik
