// The csv reader: each row takes as many lines of the source as its record needs and feeds their
// characters through the field parser's nine states; a new parse record is made for each row, so
// a failed row leaves the reader ready for the next line.
#include <fmt/format.h>

#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/iteration.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/csv/csv_internal.h"
#include "orvik/numbers/int_constructors.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/resource.h"
#include "orvik/types/list.h"
#include "orvik/types/str_arg.h"
#include "orvik/types/str_value.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

enum class State : uint8_t {
    StartRecord,
    StartField,
    EscapedChar,
    InField,
    InQuotedField,
    EscapeInQuotedField,
    QuoteInQuotedField,
    EatCrnl,
    AfterEscapedCrnl,
};

constexpr int32_t kEndOfLine = -1;

RunError field_limit_error() {
    return RunError::exc(ExcType::CsvError, fmt::format("field larger than field limit ({})", kCsvFieldLimit));
}

class RowParser {
  public:
    RowParser(VM& vm, const CsvDialectRecord& d, std::vector<Value>& fields) : vm_(vm), d_(d), fields_(fields) {}

    State state = State::StartRecord;
    std::string field;

    // Appends a run of plain text, keeping the field within the limit. The characters are only
    // counted once the field's bytes pass the limit (a field of at most that many bytes cannot
    // hold more characters); from then on the count is kept up to date.
    std::expected<void, RunError> push_run(std::string_view run) {
        if (!counted_) {
            if (field.size() + run.size() <= kCsvFieldLimit) {
                field.append(run);
                return {};
            }
            field_chars_ = count_code_points(field);
            counted_ = true;
        }
        const uint64_t more = run.size() == 1 ? 1 : count_code_points(run);
        if (field_chars_ + more > kCsvFieldLimit) return std::unexpected(field_limit_error());
        field_chars_ += more;
        field.append(run);
        return {};
    }

    std::expected<void, RunError> push_char(uint32_t c) {
        if (c < 0x80) {
            const char one = static_cast<char>(c);
            return push_run(std::string_view(&one, 1));
        }
        std::string encoded;
        ucd::append_utf8(encoded, c);
        if (!counted_ && field.size() + encoded.size() > kCsvFieldLimit) {
            field_chars_ = count_code_points(field);
            counted_ = true;
        }
        if (counted_) {
            if (field_chars_ + 1 > kCsvFieldLimit) return std::unexpected(field_limit_error());
            ++field_chars_;
        }
        field.append(encoded);
        return {};
    }

    std::expected<void, RunError> finish_field() {
        Value v;
        const bool quoting_converts = d_.quoting == Quoting::Nonnumeric || d_.quoting == Quoting::Strings;
        if (unquoted_ && field.empty() && (d_.quoting == Quoting::Strings || d_.quoting == Quoting::Notnull)) {
            v = Value::none();
        } else if (unquoted_ && !field.empty() && quoting_converts) {
            std::optional<double> d = parse_float_text(field);
            if (!d) {
                const Value text = str_value_from_slice(field, vm_.heap);
                std::expected<Value, RunError> shown = py_repr(vm_, text);
                vm_.heap.release(text);
                if (!shown) return std::unexpected(std::move(shown.error()));
                RunError error = RunError::exc(ExcType::ValueError,
                                               fmt::format("could not convert string to float: {}",
                                                           str_value_text(*shown, vm_.heap, vm_.interns).value_or("")));
                vm_.heap.release(*shown);
                return std::unexpected(std::move(error));
            }
            v = Value::floating(*d);
        } else {
            v = str_value_from_slice(field, vm_.heap);
        }
        field.clear();
        field_chars_ = 0;
        counted_ = false;
        unquoted_ = false;
        if (fields_.size() == fields_.capacity()) {
            if (auto e = vm_.heap.tracker().check_vector_growth(fields_.capacity(), fields_.size() + 1)) {
                vm_.heap.release(v);
                return std::unexpected(resource_error_into_exception(*e));
            }
            fields_.reserve(std::max<size_t>({fields_.capacity() * 2, fields_.size() + 1, size_t{4}}));
        }
        fields_.push_back(v);
        return {};
    }

    // Whether a character at the start of a field begins plain text: the field is then unquoted
    // and the character is the first of a run (the state becomes InField without consuming it).
    bool starts_plain_field(uint32_t c) const {
        return !csv_stops_unquoted(d_, c) && !(c == d_.quotechar && d_.quoting != Quoting::None) &&
               !(c == ' ' && d_.skipinitialspace);
    }

    void enter_unquoted_field() {
        unquoted_ = true;
        state = State::InField;
    }

    // One character, or the end of a line.
    std::expected<void, RunError> feed(int32_t ch) {
        const bool eol = ch == kEndOfLine;
        const auto c = static_cast<uint32_t>(ch);
        const bool line_break = !eol && (c == '\r' || c == '\n');
        const bool quoting_active = d_.quoting != Quoting::None;
        switch (state) {
            case State::StartRecord:
                if (eol) return {};
                if (line_break) {
                    state = State::EatCrnl;
                    return {};
                }
                state = State::StartField;
                [[fallthrough]];
            case State::StartField:
                unquoted_ = true;
                if (line_break || eol) {
                    if (auto r = finish_field(); !r) return r;
                    state = eol ? State::StartRecord : State::EatCrnl;
                    return {};
                }
                if (c == d_.quotechar && quoting_active) {
                    unquoted_ = false;
                    state = State::InQuotedField;
                } else if (c == d_.escapechar) {
                    state = State::EscapedChar;
                } else if (c == ' ' && d_.skipinitialspace) {
                } else if (c == d_.delimiter) {
                    return finish_field();
                } else {
                    if (auto r = push_char(c); !r) return r;
                    state = State::InField;
                }
                return {};
            case State::EscapedChar:
                if (line_break) {
                    if (auto r = push_char(c); !r) return r;
                    state = State::AfterEscapedCrnl;
                    return {};
                }
                if (auto r = push_char(eol ? '\n' : c); !r) return r;
                state = State::InField;
                return {};
            case State::AfterEscapedCrnl:
                if (eol) return {};
                state = State::InField;
                [[fallthrough]];
            case State::InField:
                if (line_break || eol) {
                    if (auto r = finish_field(); !r) return r;
                    state = eol ? State::StartRecord : State::EatCrnl;
                    return {};
                }
                if (c == d_.escapechar) {
                    state = State::EscapedChar;
                } else if (c == d_.delimiter) {
                    if (auto r = finish_field(); !r) return r;
                    state = State::StartField;
                } else {
                    return push_char(c);
                }
                return {};
            case State::InQuotedField:
                if (eol) return {};
                if (c == d_.escapechar) {
                    state = State::EscapeInQuotedField;
                } else if (c == d_.quotechar && quoting_active) {
                    state = d_.doublequote ? State::QuoteInQuotedField : State::InField;
                } else {
                    return push_char(c);
                }
                return {};
            case State::EscapeInQuotedField:
                if (auto r = push_char(eol ? '\n' : c); !r) return r;
                state = State::InQuotedField;
                return {};
            case State::QuoteInQuotedField:
                if (line_break || eol) {
                    if (auto r = finish_field(); !r) return r;
                    state = eol ? State::StartRecord : State::EatCrnl;
                    return {};
                }
                if (c == d_.quotechar && quoting_active) {
                    if (auto r = push_char(c); !r) return r;
                    state = State::InQuotedField;
                } else if (c == d_.delimiter) {
                    if (auto r = finish_field(); !r) return r;
                    state = State::StartField;
                } else if (!d_.strict) {
                    if (auto r = push_char(c); !r) return r;
                    state = State::InField;
                } else {
                    std::string delimiter, quote;
                    ucd::append_utf8(delimiter, d_.delimiter);
                    ucd::append_utf8(quote, d_.quotechar);
                    return std::unexpected(RunError::exc(ExcType::CsvError, fmt::format("'{}' expected after '{}'", delimiter, quote)));
                }
                return {};
            case State::EatCrnl:
                if (line_break) return {};
                if (eol) {
                    state = State::StartRecord;
                    return {};
                }
                return std::unexpected(RunError::exc(
                    ExcType::CsvError, "new-line character seen in unquoted field - do you need to open the file with newline=''?"));
        }
        return {};
    }

  private:
    VM& vm_;
    const CsvDialectRecord& d_;
    std::vector<Value>& fields_;
    bool unquoted_ = false;
    // The field's character count, kept only once `counted_` (its bytes passed the limit).
    uint64_t field_chars_ = 0;
    bool counted_ = false;
};

// The end of the plain run starting at `i`: the first character at or after `i` that stops it
// (its first byte is flagged with `bit` and the character confirms), or the end of the text.
template <uint8_t Bit>
size_t run_end(const CsvDialectRecord& d, std::string_view s, size_t i) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    while (true) {
        while (i < n && !(d.byte_class[bytes[i]] & Bit)) ++i;
        if (i == n || bytes[i] < 0x80) return i;
        const size_t len = std::min(csv_sequence_length(bytes[i]), n - i);
        const uint32_t c = csv_decode_at(s, i, len);
        if (Bit == kCsvStopsUnquoted ? csv_stops_unquoted(d, c) : csv_stops_quoted(d, c)) return i;
        i += len;
    }
}

}  // namespace

Csv* csv_object(const Value& v, uint8_t sub_kind) {
    if (!v.is_ref() || v.entry()->kind() != HeapKind::Csv) return nullptr;
    Csv& c = v.entry()->data<Csv>();
    return c.sub_kind == sub_kind ? &c : nullptr;
}

std::expected<std::optional<Value>, RunError> csv_reader_next_row(VM& vm, Csv& reader) {
    // The source and the dialect are held for the call: the source's own code may run.
    HeapGuard<Value> source(clone_value(reader.values[0], vm.heap), vm.heap);
    const std::shared_ptr<const CsvDialectRecord> dialect = reader.dialect;
    const CsvDialectRecord& d = *dialect;
    if (auto e = vm.heap.tracker().check_memory(reader.row_size_hint * sizeof(Value)))
        return std::unexpected(resource_error_into_exception(*e));
    HeapGuard<std::vector<Value>> fields(std::vector<Value>{}, vm.heap);
    fields->reserve(reader.row_size_hint);
    RowParser parser(vm, d, fields.get());
    uint64_t steps = 0;
    while (true) {
        if ((steps & 63) == 63)
            if (auto e = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
        std::expected<std::optional<Value>, RunError> line = py_iter_next(vm, source.get());
        if (!line) return std::unexpected(std::move(line.error()));
        if (!*line) {
            if (parser.state == State::InQuotedField || !parser.field.empty()) {
                if (d.strict) return std::unexpected(RunError::exc(ExcType::CsvError, "unexpected end of data"));
                if (auto r = parser.finish_field(); !r) return std::unexpected(std::move(r.error()));
                break;
            }
            return std::optional<Value>();
        }
        HeapGuard<Value> held_line(**line, vm.heap);
        std::optional<std::string_view> text = str_value_text(held_line.get(), vm.heap, vm.interns);
        if (!text)
            return std::unexpected(RunError::exc(
                ExcType::CsvError, fmt::format("iterator should return strings, not {} (the file should be opened in text mode)",
                                               value_type_name(vm, held_line.get()))));
        ++reader.line_num;
        const std::string_view s = *text;
        for (size_t i = 0; i < s.size();) {
            if ((++steps & 63) == 0)
                if (auto e = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
            // Plain text of the two states fields spend their time in is copied in runs.
            size_t end = i;
            if (parser.state == State::InField)
                end = run_end<kCsvStopsUnquoted>(d, s, i);
            else if (parser.state == State::InQuotedField)
                end = run_end<kCsvStopsQuoted>(d, s, i);
            if (end > i) {
                if (auto r = parser.push_run(s.substr(i, end - i)); !r) return std::unexpected(std::move(r.error()));
                i = end;
                continue;
            }
            const size_t len = std::min(csv_sequence_length(static_cast<unsigned char>(s[i])), s.size() - i);
            const uint32_t c = csv_decode_at(s, i, len);
            if (parser.state == State::StartRecord && c != '\r' && c != '\n') parser.state = State::StartField;
            if (parser.state == State::StartField && parser.starts_plain_field(c)) {
                parser.enter_unquoted_field();
                continue;
            }
            if (auto r = parser.feed(static_cast<int32_t>(c)); !r) return std::unexpected(std::move(r.error()));
            i += len;
        }
        if (auto r = parser.feed(kEndOfLine); !r) return std::unexpected(std::move(r.error()));
        if (parser.state == State::StartRecord) break;
    }
    reader.row_size_hint = fields->size();
    List list;
    list.items = fields.take();
    for (const Value& v : list.items) list.contains_refs |= v.is_ref();
    return std::optional<Value>(vm.heap.allocate_value(std::move(list)));
}

}  // namespace orvik
