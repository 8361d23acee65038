#include "orvik/modules/csv/csv_dialect.h"

#include <fmt/format.h>

#include <algorithm>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/csv/csv_objects.h"
#include "orvik/objects/getattr.h"
#include "orvik/types/library.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

// The code points of a UTF-8 text, at most `limit` of them, and the total count.
size_t char_count(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

uint32_t first_char(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return c;
    const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    return cp;
}

std::expected<uint32_t, RunError> validate_char(VM& vm, std::string_view name, std::string_view what, Value v) {
    if (std::optional<std::string_view> text = str_value_text(v, vm.heap, vm.interns)) {
        const size_t n = char_count(*text);
        if (n == 1) return first_char(*text);
        return std::unexpected(type_error(fmt::format("\"{}\" must be {}, not a string of length {}", name, what, n)));
    }
    return std::unexpected(type_error(fmt::format("\"{}\" must be {}, not {}", name, what, value_type_name(vm, v))));
}

std::expected<uint32_t, RunError> validate_opt_char(VM& vm, std::string_view name, const std::optional<Value>& v,
                                                    uint32_t fallback) {
    if (!v) return fallback;
    if (v->is_none()) return kNoChar;
    return validate_char(vm, name, "a unicode character or None", *v);
}

std::expected<bool, RunError> validate_flag(VM& vm, const std::optional<Value>& v, bool fallback) {
    if (!v) return fallback;
    return py_bool(vm, *v);
}

bool is_big_int(const Value& v) {
    return v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt);
}

std::expected<Quoting, RunError> validate_quoting(VM& vm, const std::optional<Value>& v) {
    if (!v) return Quoting::Minimal;
    if (v->is(ValueKind::Bool)) return std::unexpected(type_error("\"quoting\" must be an integer, not bool"));
    if (v->is_int()) {
        const int64_t q = v->as_int();
        if (q < INT32_MIN || q > INT32_MAX)
            return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int"));
        if (q < 0 || q > 5) return std::unexpected(type_error("bad \"quoting\" value"));
        return static_cast<Quoting>(q);
    }
    if (is_big_int(*v)) return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int"));
    return std::unexpected(type_error(fmt::format("\"quoting\" must be an integer, not {}", value_type_name(vm, *v))));
}

std::expected<void, RunError> check_dialect_char(const std::string& terminator, std::string_view name, uint32_t c,
                                                 bool space_allowed) {
    if (c == kNoChar) return {};
    if (c == '\r' || c == '\n' || (c == ' ' && !space_allowed))
        return std::unexpected(RunError::exc(ExcType::ValueError, fmt::format("bad {} value", name)));
    // The terminator's code points.
    for (size_t i = 0; i < terminator.size();) {
        const std::string_view rest = std::string_view(terminator).substr(i);
        const uint32_t t = first_char(rest);
        const auto lead = static_cast<unsigned char>(rest[0]);
        i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (t == c) return std::unexpected(RunError::exc(ExcType::ValueError, fmt::format("bad {} or lineterminator value", name)));
    }
    return {};
}

std::expected<void, RunError> check_distinct(std::string_view a_name, uint32_t a, std::string_view b_name, uint32_t b) {
    if (a != kNoChar && a == b) return std::unexpected(RunError::exc(ExcType::ValueError, fmt::format("bad {} or {} value", a_name, b_name)));
    return {};
}

// A base attribute: the value, none when the base lacks it, or the lookup's error.
std::expected<std::optional<Value>, RunError> base_attribute(VM& vm, const Value& base, std::string_view name) {
    std::expected<Value, RunError> found = py_getattr(vm, base, vm.interns.intern(name));
    if (found) return std::optional<Value>(*found);
    if (found.error().is_catchable() && found.error().exc_type() == ExcType::AttributeError) return std::optional<Value>();
    return std::unexpected(std::move(found.error()));
}

}  // namespace

std::optional<CsvDialectRecord> builtin_dialect(std::string_view name) {
    CsvDialectRecord d;
    if (name == "excel") return d;
    if (name == "excel-tab") {
        d.delimiter = '\t';
        return d;
    }
    if (name == "unix") {
        d.lineterminator = "\n";
        d.quoting = Quoting::All;
        return d;
    }
    return std::nullopt;
}

bool csv_writer_special(const CsvDialectRecord& d, uint32_t c) {
    return c == d.delimiter || c == d.escapechar || c == d.quotechar || c == '\n' || c == '\r' ||
           std::binary_search(d.terminator_chars.begin(), d.terminator_chars.end(), c);
}

std::shared_ptr<const CsvDialectRecord> share_dialect_record(CsvDialectRecord d) {
    d.terminator_chars.clear();
    for (size_t i = 0; i < d.lineterminator.size();) {
        const std::string_view rest = std::string_view(d.lineterminator).substr(i);
        d.terminator_chars.push_back(first_char(rest));
        const auto lead = static_cast<unsigned char>(rest[0]);
        i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    std::sort(d.terminator_chars.begin(), d.terminator_chars.end());
    d.terminator_chars.erase(std::unique(d.terminator_chars.begin(), d.terminator_chars.end()), d.terminator_chars.end());
    d.byte_class.fill(0);
    auto flag = [&](uint32_t c, uint8_t bit) {
        if (c == kNoChar) return;
        const uint32_t lead = c < 0x80 ? c : c < 0x800 ? 0xC0 | (c >> 6) : c < 0x10000 ? 0xE0 | (c >> 12) : 0xF0 | (c >> 18);
        d.byte_class[lead] |= bit;
    };
    for (uint32_t c : {d.delimiter, d.escapechar, uint32_t{'\r'}, uint32_t{'\n'}}) flag(c, kCsvStopsUnquoted);
    flag(d.escapechar, kCsvStopsQuoted);
    if (d.quoting != Quoting::None) flag(d.quotechar, kCsvStopsQuoted);
    for (uint32_t c : {d.delimiter, d.escapechar, d.quotechar, uint32_t{'\r'}, uint32_t{'\n'}}) flag(c, kCsvWriterSpecial);
    for (uint32_t c : d.terminator_chars) flag(c, kCsvWriterSpecial);
    return std::make_shared<const CsvDialectRecord>(std::move(d));
}

Value char_value(VM& vm, uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return str_value_from_string(std::move(s), vm.heap);
}

std::optional<Value> dialect_attribute(VM& vm, const CsvDialectRecord& d, std::string_view name) {
    auto opt_char = [&](uint32_t c) { return c == kNoChar ? Value::none() : char_value(vm, c); };
    if (name == "delimiter") return char_value(vm, d.delimiter);
    if (name == "doublequote") return Value::boolean(d.doublequote);
    if (name == "escapechar") return opt_char(d.escapechar);
    if (name == "lineterminator") return str_value_from_slice(d.lineterminator, vm.heap);
    if (name == "quotechar") return opt_char(d.quotechar);
    if (name == "quoting") return Value::integer(static_cast<int64_t>(d.quoting));
    if (name == "skipinitialspace") return Value::boolean(d.skipinitialspace);
    if (name == "strict") return Value::boolean(d.strict);
    return std::nullopt;
}

std::expected<CsvDialectRecord, RunError> resolve_dialect(VM& vm, const std::optional<Value>& base,
                                                          const std::array<std::optional<Value>, 8>& keywords) {
    // The base: a record (a built-in dialect's name or a Dialect object) or an object.
    std::optional<CsvDialectRecord> record;
    std::optional<Value> object;
    if (base) {
        if (std::optional<std::string_view> name = str_value_text(*base, vm.heap, vm.interns)) {
            record = builtin_dialect(*name);
            if (!record) return std::unexpected(RunError::exc(ExcType::CsvError, "unknown dialect"));
        } else if (const CsvDialectRecord* d = csv_dialect_of(*base)) {
            record = *d;
        } else {
            object = *base;
        }
    }
    // Each parameter: its keyword, else the base's value, else absent. The values read from the
    // base are owned here.
    std::array<std::optional<Value>, 8> values;
    std::array<bool, 8> owned{};
    struct Release {
        VM& vm;
        std::array<std::optional<Value>, 8>& values;
        std::array<bool, 8>& owned;
        ~Release() {
            for (size_t i = 0; i < 8; ++i)
                if (owned[i] && values[i]) vm.heap.release(*values[i]);
        }
    } release{vm, values, owned};
    for (size_t i = 0; i < 8; ++i) {
        if (keywords[i]) {
            values[i] = keywords[i];
        } else if (record) {
            values[i] = dialect_attribute(vm, *record, kDialectParams[i]);
            owned[i] = true;
        } else if (object) {
            std::expected<std::optional<Value>, RunError> a = base_attribute(vm, *object, kDialectParams[i]);
            if (!a) return std::unexpected(std::move(a.error()));
            values[i] = *a;
            owned[i] = true;
        }
    }
    const std::optional<Value>& quotechar_value = values[4];
    const bool quotechar_none_alone = quotechar_value && quotechar_value->is_none() && !values[5];

    CsvDialectRecord d;
    if (values[0]) {
        std::expected<uint32_t, RunError> c = validate_char(vm, "delimiter", "a unicode character", *values[0]);
        if (!c) return std::unexpected(std::move(c.error()));
        d.delimiter = *c;
    }
    std::expected<bool, RunError> doublequote = validate_flag(vm, values[1], true);
    if (!doublequote) return std::unexpected(std::move(doublequote.error()));
    d.doublequote = *doublequote;
    std::expected<uint32_t, RunError> escapechar = validate_opt_char(vm, "escapechar", values[2], kNoChar);
    if (!escapechar) return std::unexpected(std::move(escapechar.error()));
    d.escapechar = *escapechar;
    if (values[3]) {
        std::optional<std::string_view> text = str_value_text(*values[3], vm.heap, vm.interns);
        if (!text)
            return std::unexpected(type_error(
                fmt::format("\"{}\" must be a string, not {}", "lineterminator", value_type_name(vm, *values[3]))));
        d.lineterminator = std::string(*text);
    }
    std::expected<uint32_t, RunError> quotechar = validate_opt_char(vm, "quotechar", values[4], '"');
    if (!quotechar) return std::unexpected(std::move(quotechar.error()));
    d.quotechar = *quotechar;
    std::expected<Quoting, RunError> quoting = validate_quoting(vm, values[5]);
    if (!quoting) return std::unexpected(std::move(quoting.error()));
    std::expected<bool, RunError> skip = validate_flag(vm, values[6], false);
    if (!skip) return std::unexpected(std::move(skip.error()));
    d.skipinitialspace = *skip;
    std::expected<bool, RunError> strict = validate_flag(vm, values[7], false);
    if (!strict) return std::unexpected(std::move(strict.error()));
    d.strict = *strict;

    d.quoting = quotechar_none_alone ? Quoting::None : *quoting;
    if (auto r = check_dialect_record(d); !r) return std::unexpected(std::move(r.error()));
    return d;
}

std::expected<void, RunError> check_dialect_record(const CsvDialectRecord& d) {
    if (d.quoting != Quoting::None && d.quotechar == kNoChar) return std::unexpected(type_error("quotechar must be set if quoting enabled"));
    if (auto r = check_dialect_char(d.lineterminator, "delimiter", d.delimiter, true); !r) return r;
    if (auto r = check_dialect_char(d.lineterminator, "escapechar", d.escapechar, !d.skipinitialspace); !r) return r;
    if (auto r = check_dialect_char(d.lineterminator, "quotechar", d.quotechar, !d.skipinitialspace); !r) return r;
    if (auto r = check_distinct("delimiter", d.delimiter, "escapechar", d.escapechar); !r) return r;
    if (auto r = check_distinct("delimiter", d.delimiter, "quotechar", d.quotechar); !r) return r;
    return check_distinct("escapechar", d.escapechar, "quotechar", d.quotechar);
}

}  // namespace orvik
