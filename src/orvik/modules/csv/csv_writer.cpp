// The csv writer: a row's values rendered as one delimited record (quoted, doubled or escaped as
// the dialect says), handed in one piece to the target's `write`.
#include <fmt/format.h>

#include <algorithm>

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
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_types/format.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

void append_utf8(std::string& out, uint32_t cp) { ucd::append_utf8(out, cp); }

std::vector<uint32_t> code_points(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t c = lead < 0x80 ? lead : lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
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

// The field text of a value: nothing for None, digits, a float's repr, else str().
std::expected<std::string, RunError> field_text(VM& vm, const Value& v) {
    if (v.is_none()) return std::string();
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is(ValueKind::Float)) return types::float_repr_string(v.as_float());
    if (std::optional<std::string_view> text = str_value_text(v, vm.heap, vm.interns)) return std::string(*text);
    return py_str_text(vm, v);
}

}  // namespace

std::expected<void, RunError> csv_join_record(VM& vm, const CsvDialectRecord& d, std::span<const Value> row, std::string& out) {
    const std::vector<uint32_t> terminator = [&] {
        std::vector<uint32_t> cps = code_points(d.lineterminator);
        std::sort(cps.begin(), cps.end());
        cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
        return cps;
    }();
    auto special = [&](uint32_t c) {
        return c == d.delimiter || c == d.escapechar || c == d.quotechar || c == '\n' || c == '\r' ||
               std::binary_search(terminator.begin(), terminator.end(), c);
    };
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
        std::expected<std::string, RunError> text = field_text(vm, v);
        if (!text) return std::unexpected(std::move(text.error()));
        field.clear();
        for (size_t k = 0; k < text->size();) {
            const auto lead = static_cast<unsigned char>((*text)[k]);
            const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            uint32_t c = lead < 0x80 ? lead : lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            for (size_t j = 1; j < len; ++j) c = (c << 6) | (static_cast<unsigned char>((*text)[k + j]) & 0x3F);
            const std::string_view one = std::string_view(*text).substr(k, len);
            k += len;
            if (!special(c)) {
                field.append(one);
                continue;
            }
            bool escape = false;
            if (d.quoting != Quoting::None) {
                if (c == d.quotechar && d.doublequote) {
                    append_utf8(field, d.quotechar);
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
                append_utf8(field, d.escapechar);
            }
            field.append(one);
        }
        if (i > 0) append_utf8(out, d.delimiter);
        if (quoted) {
            append_utf8(out, d.quotechar);
            out += field;
            append_utf8(out, d.quotechar);
            appended += field.size() + 2;
        } else {
            out += field;
            appended += field.size();
        }
    }
    if (row.size() == 1 && appended == 0) {
        if (d.quoting == Quoting::None || d.quoting == Quoting::Strings || d.quoting == Quoting::Notnull)
            return std::unexpected(RunError::exc(ExcType::CsvError, "single empty field record must be quoted"));
        append_utf8(out, d.quotechar);
        append_utf8(out, d.quotechar);
    }
    out += d.lineterminator;
    if (auto e = vm.heap.tracker().check_memory(out.size())) return std::unexpected(resource_error_into_exception(*e));
    return {};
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

std::expected<Value, RunError> csv_writerow(VM& vm, const Csv& writer, std::span<const Value> row, std::string* collect) {
    const std::shared_ptr<const CsvDialectRecord> dialect = writer.dialect;
    std::string record;
    if (auto r = csv_join_record(vm, *dialect, row, record); !r) return std::unexpected(std::move(r.error()));
    if (collect) {
        collect->append(record);
        return Value::none();
    }
    HeapGuard<Value> write(clone_value(writer.values[1], vm.heap), vm.heap);
    return call_guarded(vm, write.get(), ArgValues::one(str_value_from_string(std::move(record), vm.heap)));
}

}  // namespace orvik
