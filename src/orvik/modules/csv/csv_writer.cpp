// The csv writer: a row's values rendered as one delimited record (quoted, doubled or escaped as
// the dialect says), handed in one piece to the target's `write`.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/iteration.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/csv/csv_internal.h"
#include "orvik/runtime/resource.h"
#include "orvik/strings/py_str.h"
#include "orvik/types/class.h"
#include "orvik/types/list.h"
#include "orvik/types/str_arg.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_types/format.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

// Appends one character of the dialect.
void put_char(std::string& out, uint32_t c) {
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else
        ucd::append_utf8(out, c);
}

// The first special character at or after `i` (its byte offset), or the text's size.
size_t next_special(const CsvDialectRecord& d, std::string_view s, size_t i) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    while (true) {
        while (i < n && !(d.byte_class[bytes[i]] & kCsvWriterSpecial)) ++i;
        if (i == n || bytes[i] < 0x80) return i;
        const size_t len = std::min(csv_sequence_length(bytes[i]), n - i);
        if (csv_writer_special(d, csv_decode_at(s, i, len))) return i;
        i += len;
    }
}

bool is_str_value(VM& vm, const Value& v) { return str_value_text(v, vm.heap, vm.interns).has_value(); }

// Numbers stay unquoted under QUOTE_NONNUMERIC: bool, int, float and complex, and instances of a
// class that defines __int__, __float__ or __index__.
bool is_numeric(VM& vm, const Value& v) {
    if (v.is_int() || v.is(ValueKind::Bool) || v.is(ValueKind::Float) || v.is(ValueKind::InternLongInt)) return true;
    if (!v.is_ref()) return false;
    const HeapKind k = v.entry()->kind();
    if (k == HeapKind::LongInt || k == HeapKind::Complex) return true;
    if (k != HeapKind::Instance) return false;
    const HeapId cls = v.entry()->data<Instance>().class_id;
    for (std::string_view name : {"__int__", "__float__", "__index__"})
        if (std::optional<Value> found = class_attr(vm, cls, name)) {
            vm.heap.release(*found);
            return true;
        }
    return false;
}

// The field text of a value: nothing for None, digits, a float's repr, else str(). The text is
// a view of the value's own text, of `digits`, or of `owned`.
std::expected<std::string_view, RunError> field_text(VM& vm, const Value& v, std::array<char, 24>& digits, std::string& owned) {
    if (v.is_none()) return std::string_view();
    if (v.is_int()) {
        const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), v.as_int());
        return std::string_view(digits.data(), static_cast<size_t>(end - digits.data()));
    }
    if (v.is(ValueKind::Bool)) return v.as_bool() ? std::string_view("True") : std::string_view("False");
    if (v.is(ValueKind::Float)) {
        owned = types::float_repr_string(v.as_float());
        return std::string_view(owned);
    }
    if (std::optional<std::string_view> text = str_value_text(v, vm.heap, vm.interns)) return *text;
    std::expected<std::string, RunError> shown = py_str_text(vm, v);
    if (!shown) return std::unexpected(std::move(shown.error()));
    owned = std::move(*shown);
    return std::string_view(owned);
}

}  // namespace

std::expected<void, RunError> csv_join_record(VM& vm, const CsvDialectRecord& d, std::span<const Value> row, std::string& out) {
    std::array<char, 24> digits;
    std::string owned;
    std::string field;
    size_t appended = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        if ((i & 63) == 63)
            if (auto e = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
        const Value& v = row[i];
        bool quoted = false;
        switch (d.quoting) {
            case Quoting::Minimal:
            case Quoting::None: break;
            case Quoting::All: quoted = true; break;
            case Quoting::Nonnumeric: quoted = !is_numeric(vm, v); break;
            case Quoting::Strings: quoted = is_str_value(vm, v); break;
            case Quoting::Notnull: quoted = !v.is_none(); break;
        }
        std::expected<std::string_view, RunError> shown = field_text(vm, v, digits, owned);
        if (!shown) return std::unexpected(std::move(shown.error()));
        const std::string_view text = *shown;
        // Text without special characters is appended as it is; otherwise the field is built
        // from runs between them, each special character quoted, doubled or escaped.
        std::string_view rendered = text;
        size_t k = next_special(d, text, 0);
        if (k < text.size()) {
            field.assign(text.substr(0, k));
            while (k < text.size()) {
                const size_t len = std::min(csv_sequence_length(static_cast<unsigned char>(text[k])), text.size() - k);
                const uint32_t c = csv_decode_at(text, k, len);
                bool escape = false;
                if (d.quoting != Quoting::None) {
                    if (c == d.quotechar && d.doublequote) {
                        put_char(field, d.quotechar);
                        quoted = true;
                    } else if (c == d.quotechar || c == d.escapechar) {
                        escape = true;
                    } else {
                        quoted = true;
                    }
                } else {
                    escape = true;
                }
                if (escape) {
                    if (d.escapechar == kNoChar)
                        return std::unexpected(RunError::exc(ExcType::CsvError, "need to escape, but no escapechar set"));
                    put_char(field, d.escapechar);
                }
                field.append(text.substr(k, len));
                const size_t next = next_special(d, text, k + len);
                field.append(text.substr(k + len, next - k - len));
                k = next;
            }
            rendered = field;
        }
        if (i > 0) put_char(out, d.delimiter);
        if (quoted) {
            put_char(out, d.quotechar);
            out += rendered;
            put_char(out, d.quotechar);
            appended += rendered.size() + 2;
        } else {
            out += rendered;
            appended += rendered.size();
        }
    }
    if (row.size() == 1 && appended == 0) {
        if (d.quoting == Quoting::None || d.quoting == Quoting::Strings || d.quoting == Quoting::Notnull)
            return std::unexpected(RunError::exc(ExcType::CsvError, "single empty field record must be quoted"));
        put_char(out, d.quotechar);
        put_char(out, d.quotechar);
    }
    out += d.lineterminator;
    if (auto e = vm.heap.tracker().check_memory(out.size())) return std::unexpected(resource_error_into_exception(*e));
    return {};
}

std::optional<std::span<const Value>> csv_plain_row_items(const Value& row) {
    if (!row.is_ref()) return std::nullopt;
    std::span<const Value> items;
    const HeapKind k = row.entry()->kind();
    if (k == HeapKind::List)
        items = row.entry()->data<List>().items;
    else if (k == HeapKind::Tuple)
        items = row.entry()->data<Tuple>().items();
    else
        return std::nullopt;
    for (const Value& v : items) {
        switch (v.kind()) {
            case ValueKind::None:
            case ValueKind::Bool:
            case ValueKind::Int:
            case ValueKind::Float:
            case ValueKind::InternString:
            case ValueKind::InlineString: continue;
            case ValueKind::Ref:
                if (v.entry()->kind() == HeapKind::Str) continue;
                return std::nullopt;
            default: return std::nullopt;
        }
    }
    return items;
}

std::expected<std::vector<Value>, RunError> csv_row_values(VM& vm, const Value& row) {
    if (row.is_ref()) {
        const HeapKind k = row.entry()->kind();
        std::span<const Value> items;
        bool sequence = true;
        if (k == HeapKind::List) {
            items = row.entry()->data<List>().items;
        } else if (k == HeapKind::Tuple) {
            items = row.entry()->data<Tuple>().items();
        } else {
            sequence = false;
        }
        if (sequence) {
            if (auto e = vm.heap.tracker().check_memory(items.size() * sizeof(Value)))
                return std::unexpected(resource_error_into_exception(*e));
            std::vector<Value> out;
            out.reserve(items.size());
            for (const Value& v : items) out.push_back(clone_value(v, vm.heap));
            return out;
        }
    }
    if (!is_iterable(vm, row))
        return std::unexpected(RunError::exc(ExcType::CsvError, fmt::format("iterable expected, not {}", value_type_name(vm, row))));
    return collect_iterable(vm, row);
}

std::expected<Value, RunError> csv_writerow(VM& vm, const Csv& writer, std::span<const Value> row, std::string& record,
                                            std::string* collect) {
    const std::shared_ptr<const CsvDialectRecord> dialect = writer.dialect;
    record.clear();
    if (auto r = csv_join_record(vm, *dialect, row, record); !r) return std::unexpected(std::move(r.error()));
    if (collect) {
        collect->append(record);
        return Value::none();
    }
    const Value text = str_value_from_slice(record, vm.heap, text_is_ascii(record) ? AsciiHint::Yes : AsciiHint::No);
    HeapGuard<Value> write(clone_value(writer.values[1], vm.heap), vm.heap);
    return call_guarded(vm, write.get(), ArgValues::one(text));
}

}  // namespace orvik
