#include "orvik/modules/json/encoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/numbers/int_decimal.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/resource.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"

namespace orvik {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// What each ASCII byte becomes inside a string literal: 0 copied, 'u' as \u00XX, else the
// character written after a backslash.
constexpr std::array<char, 128> make_escapes() {
    std::array<char, 128> t{};
    for (int b = 0; b < 0x20; ++b) t[b] = 'u';
    t[0x08] = 'b';
    t[0x09] = 't';
    t[0x0A] = 'n';
    t[0x0C] = 'f';
    t[0x0D] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}
constexpr std::array<char, 128> kEscapes = make_escapes();

void append_u_escape(std::string& out, uint32_t unit) {
    const char e[6] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15],
                       kHex[unit & 15]};
    out.append(e, 6);
}

// The length of the run from `p` of bytes that need no escape: below 0x20, the quote and the
// backslash always need one, and with `ensure_ascii` every byte from 0x7F.
size_t plain_run(const unsigned char* p, const unsigned char* end, bool ensure_ascii) {
    const unsigned char* s = p;
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i del = _mm_set1_epi8(0x7F);
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned "below 0x20": the byte equals its minimum with 0x1F.
        __m128i special = _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash));
        special = _mm_or_si128(special, _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(0x1F)), chunk));
        // From 0x80 the byte's own top bit marks it (the mask reads top bits only).
        if (ensure_ascii) special = _mm_or_si128(special, _mm_or_si128(chunk, _mm_cmpeq_epi8(chunk, del)));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) return static_cast<size_t>(p - s) + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        p += 16;
    }
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80 ? kEscapes[b] != 0 || (ensure_ascii && b == 0x7F) : ensure_ascii) break;
        ++p;
    }
    return static_cast<size_t>(p - s);
}

// The code point of the UTF-8 sequence at `p` (valid, non-ASCII) and its length.
uint32_t decode_utf8(const unsigned char* p, size_t& len) {
    const unsigned char b = p[0];
    if (b < 0xE0) {
        len = 2;
        return (uint32_t{b & 0x1Fu} << 6) | (p[1] & 0x3Fu);
    }
    if (b < 0xF0) {
        len = 3;
        return (uint32_t{b & 0x0Fu} << 12) | (uint32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    }
    len = 4;
    return (uint32_t{b & 0x07u} << 18) | (uint32_t{p[1] & 0x3Fu} << 12) | (uint32_t{p[2] & 0x3Fu} << 6) |
           (p[3] & 0x3Fu);
}

// The exact order of a 64-bit integer and a double that is no NaN: -1, 0 or 1.
int compare_int_float(int64_t i, double d) {
    if (d >= 9223372036854775808.0) return -1;
    if (d < -9223372036854775808.0) return 1;
    const double t = std::trunc(d);
    const int64_t ti = static_cast<int64_t>(t);
    if (i != ti) return i < ti ? -1 : 1;
    const double frac = d - t;
    return frac > 0 ? -1 : (frac < 0 ? 1 : 0);
}

// A key of the numeric sort: an integer (bools as 0 and 1) or a double.
struct NumberKey {
    bool is_float;
    int64_t i;
    double d;
};

bool number_less(const NumberKey& a, const NumberKey& b) {
    if (!a.is_float && !b.is_float) return a.i < b.i;
    if (a.is_float && b.is_float) return a.d < b.d;
    if (!a.is_float) return compare_int_float(a.i, b.d) < 0;
    return compare_int_float(b.i, a.d) > 0;
}

class JsonSerializer {
public:
    JsonSerializer(VM& vm, const JsonDumpOptions& options, Value default_hook)
        : vm_(vm),
          options_(options),
          default_(default_hook),
          ensure_ascii_((options.flags & JsonDumpOptions::kEnsureAscii) != 0),
          allow_nan_((options.flags & JsonDumpOptions::kAllowNan) != 0),
          runs_code_(!default_hook.is_none()),
          memory_limit_(vm.heap.tracker().limits.max_memory) {}

    std::string output;

    std::expected<void, RunError> write_value(Value v, uint32_t depth);

private:
    using Result = std::expected<void, RunError>;

    Result reserve_leaf(uint64_t text_length);
    Result write_scalar(Value v, bool& handled);
    Result write_float(double d);
    Result write_big_int(const IntArg& arg);
    Result write_array(Value v, uint32_t depth);
    Result write_dict(Value v, uint32_t depth);
    Result write_pairs(std::vector<ValuePair>& pairs, uint32_t depth);
    Result write_key(Value key);
    Result sort_pairs(std::vector<ValuePair>& pairs);
    Result write_default(Value v, uint32_t depth);
    Result fallback(Value v, uint32_t depth);

    void newline_indent(uint32_t count) {
        output.push_back('\n');
        const std::string& unit = *options_.indent;
        if (unit.empty()) return;
        if (unit.size() == 1) {
            output.append(count, unit[0]);
        } else {
            for (uint32_t i = 0; i < count; ++i) output.append(unit);
        }
    }

    // One more nesting level on the machine's depth counter, below the recursion limit and with
    // native stack to spare.
    std::optional<RunError> enter_level() {
        if (vm_.depth >= vm_.recursion_limit() || platform::stack_nearly_exhausted(kDataDepthStackMargin))
            return resource_error_into_exception(ResourceError{ResourceError::Recursion{}});
        ++vm_.depth;
        return std::nullopt;
    }
    void leave_level() { --vm_.depth; }

    bool on_stack(uint32_t id) const {
        if (stack_.size() <= kScanDepth) return std::find(stack_.begin(), stack_.end(), id) != stack_.end();
        return deep_.contains(id);
    }
    void push(uint32_t id) {
        stack_.push_back(id);
        if (stack_.size() == kScanDepth + 1) deep_.insert(stack_.begin(), stack_.end());
        else if (stack_.size() > kScanDepth + 1) deep_.insert(id);
    }
    void pop() {
        if (stack_.empty()) platform::panic("entered container missing from JSON serialization stack");
        if (stack_.size() > kScanDepth) deep_.erase(stack_.back());
        stack_.pop_back();
        if (stack_.size() == kScanDepth) deep_.clear();
    }

    std::optional<RunError> time_check(uint64_t taken) {
        if (taken % 64 != 63) return std::nullopt;
        if (auto violation = vm_.heap.tracker().check_time()) return resource_error_into_exception(*violation);
        return std::nullopt;
    }

    static constexpr size_t kScanDepth = 32;

    VM& vm_;
    const JsonDumpOptions& options_;
    Value default_;
    bool ensure_ascii_;
    bool allow_nan_;
    // Whether Python code may run while the text is written (only `default` runs any): then list
    // items are held while they are written and dicts are written from a snapshot.
    bool runs_code_;
    std::optional<uint64_t> memory_limit_;
    std::vector<uint32_t> stack_;
    std::unordered_set<uint32_t> deep_;
};

std::expected<void, RunError> JsonSerializer::reserve_leaf(uint64_t text_length) {
    const uint64_t size = output.size();
    uint64_t needed = size + text_length;
    needed = needed < size ? UINT64_MAX : needed;
    needed = needed + 64 < needed ? UINT64_MAX : needed + 64;
    const uint64_t capacity = output.capacity();
    if (needed <= capacity) return {};
    const uint64_t grown = std::max(capacity * 2, needed);
    if (memory_limit_) {
        const uint64_t growth = grown - capacity;
        const uint64_t in_use = memory_in_use();
        const uint64_t charge = growth + in_use < growth ? UINT64_MAX : growth + in_use;
        if (charge > *memory_limit_)
            return std::unexpected(resource_error_into_exception(ResourceError{ResourceError::Memory{*memory_limit_, charge}}));
    }
    output.reserve(grown);
    return {};
}

std::expected<void, RunError> JsonSerializer::write_float(double d) {
    if (std::isfinite(d)) {
        write_json_float(output, d);
        return {};
    }
    const char* text = std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
    if (!allow_nan_) return std::unexpected(value_error_float_not_compliant(text));
    output.append(std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity"));
    return {};
}

std::expected<void, RunError> JsonSerializer::write_big_int(const IntArg& arg) {
    if (auto written = write_int_decimal(arg, output, vm_.interns); !written)
        return std::unexpected(RunError::exc(std::move(written.error())));
    return {};
}

// Strings, numbers, bools and None; `handled` stays false for every other value.
std::expected<void, RunError> JsonSerializer::write_scalar(Value v, bool& handled) {
    handled = true;
    switch (v.kind()) {
        case ValueKind::InlineString: {
            const std::string_view text = v.inline_text();
            if (auto r = reserve_leaf(text.size()); !r) return r;
            write_json_string(output, text, ensure_ascii_);
            return {};
        }
        case ValueKind::InternString: {
            const std::string_view text = vm_.interns.get_str(v.string_id());
            if (auto r = reserve_leaf(text.size()); !r) return r;
            write_json_string(output, text, ensure_ascii_);
            return {};
        }
        case ValueKind::Int: {
            if (auto r = reserve_leaf(0); !r) return r;
            char buf[24];
            const auto end = std::to_chars(buf, buf + sizeof buf, v.as_int()).ptr;
            output.append(buf, static_cast<size_t>(end - buf));
            return {};
        }
        case ValueKind::Float:
            if (auto r = reserve_leaf(0); !r) return r;
            return write_float(v.as_float());
        case ValueKind::Bool:
            if (auto r = reserve_leaf(0); !r) return r;
            output.append(v.as_bool() ? "true" : "false");
            return {};
        case ValueKind::None:
            if (auto r = reserve_leaf(0); !r) return r;
            output.append("null");
            return {};
        case ValueKind::InternLongInt:
            if (auto r = reserve_leaf(0); !r) return r;
            return write_big_int(IntArg(v.long_int_id()));
        case ValueKind::Ref: {
            HeapEntry* e = v.entry();
            if (const Str* s = e->data_if<Str>()) {
                if (auto r = reserve_leaf(s->text.size()); !r) return r;
                write_json_string(output, s->text, ensure_ascii_);
                return {};
            }
            if (const LongInt* big = e->data_if<LongInt>()) {
                if (auto r = reserve_leaf(0); !r) return r;
                return write_big_int(IntArg(&big->value));
            }
            break;
        }
        default: break;
    }
    handled = false;
    return {};
}

std::expected<void, RunError> JsonSerializer::write_value(Value v, uint32_t depth) {
    bool handled = false;
    if (auto r = write_scalar(v, handled); !r || handled) return r;
    if (v.is_ref()) {
        switch (v.entry()->kind()) {
            case HeapKind::List:
            case HeapKind::Tuple:
            case HeapKind::NamedTuple: return write_array(v, depth);  // a named tuple is the tuple it is
            case HeapKind::Dict: return write_dict(v, depth);
            default: break;
        }
    }
    return fallback(v, depth);
}

std::expected<void, RunError> JsonSerializer::write_array(Value v, uint32_t depth) {
    HeapEntry* e = v.entry();
    const uint32_t id = v.heap_id().value;
    if (on_stack(id)) return std::unexpected(RunError::exc(ExcType::ValueError, "Circular reference detected"));
    push(id);
    if (auto error = enter_level()) {
        pop();
        return std::unexpected(std::move(*error));
    }
    const HeapKind kind = e->kind();
    const bool indented = options_.indent.has_value();
    auto length = [&]() -> size_t {
        if (kind == HeapKind::List) return e->data<List>().items.size();
        if (kind == HeapKind::NamedTuple) return e->data<NamedTuple>().items.size();
        return e->data<Tuple>().size();
    };
    auto item = [&](size_t i) -> Value {
        if (kind == HeapKind::List) return e->data<List>().items[i];
        if (kind == HeapKind::NamedTuple) return e->data<NamedTuple>().items[i];
        return e->data<Tuple>().items()[i];
    };
    Result result;
    output.push_back('[');
    size_t written = 0;
    for (size_t i = 0;; ++i) {
        if (auto error = time_check(i + 1)) {
            result = std::unexpected(std::move(*error));
            break;
        }
        if (i >= length()) break;
        if (written != 0) output.append(options_.item_separator);
        if (indented) newline_indent(depth + 1);
        if (runs_code_) {
            const Value held = clone_value(item(i), vm_.heap);
            result = write_value(held, depth + 1);
            vm_.heap.release(held);
        } else {
            result = write_value(item(i), depth + 1);
        }
        if (!result) break;
        ++written;
    }
    if (result) {
        if (written != 0 && indented) newline_indent(depth);
        output.push_back(']');
    }
    leave_level();
    pop();
    return result;
}

std::expected<void, RunError> JsonSerializer::write_dict(Value v, uint32_t depth) {
    const Dict& dict = v.entry()->data<Dict>();
    const uint32_t id = v.heap_id().value;
    const bool skipkeys = (options_.flags & JsonDumpOptions::kSkipKeys) != 0;
    // The pairs to write, borrowed when no Python code can run meanwhile, else counted.
    std::vector<ValuePair> pairs;
    pairs.reserve(dict.table.live_count());
    std::optional<RunError> key_error;
    for (const DictEntry& entry : dict.table.entries) {
        if (entry.removed()) continue;
        const Value k = entry.key;
        bool acceptable = false;
        switch (k.kind()) {
            case ValueKind::InlineString:
            case ValueKind::InternString:
            case ValueKind::Int:
            case ValueKind::Float:
            case ValueKind::Bool:
            case ValueKind::None:
            case ValueKind::InternLongInt: acceptable = true; break;
            case ValueKind::Ref: acceptable = k.entry()->kind() == HeapKind::Str || k.entry()->kind() == HeapKind::LongInt; break;
            default: break;
        }
        if (!acceptable) {
            if (skipkeys) continue;
            key_error = type_error_json_key(value_type_name(vm_, k));
            break;
        }
        pairs.push_back(ValuePair{k, entry.value});
    }
    if (runs_code_)
        for (ValuePair& p : pairs) {
            p.first = clone_value(p.first, vm_.heap);
            p.second = clone_value(p.second, vm_.heap);
        }
    auto drop_pairs = [&] {
        if (!runs_code_) return;
        for (const ValuePair& p : pairs) {
            vm_.heap.release(p.first);
            vm_.heap.release(p.second);
        }
    };
    if (auto error = enter_level()) {
        drop_pairs();
        return std::unexpected(std::move(*error));
    }
    Result result;
    if (on_stack(id)) {
        result = std::unexpected(RunError::exc(ExcType::ValueError, "Circular reference detected"));
    } else if (key_error) {
        result = std::unexpected(std::move(*key_error));
    } else {
        push(id);
        result = write_pairs(pairs, depth);
        pop();
    }
    leave_level();
    drop_pairs();
    return result;
}

std::expected<void, RunError> JsonSerializer::write_pairs(std::vector<ValuePair>& pairs, uint32_t depth) {
    if ((options_.flags & JsonDumpOptions::kSortKeys) != 0 && pairs.size() > 1) {
        if (auto r = sort_pairs(pairs); !r) return r;
    }
    const bool indented = options_.indent.has_value();
    output.push_back('{');
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (auto error = time_check(i + 1)) return std::unexpected(std::move(*error));
        if (i != 0) output.append(options_.item_separator);
        if (indented) newline_indent(depth + 1);
        if (auto r = write_key(pairs[i].first); !r) return r;
        output.append(options_.key_separator);
        if (auto r = write_value(pairs[i].second, depth + 1); !r) return r;
    }
    if (!pairs.empty() && indented) newline_indent(depth);
    output.push_back('}');
    return {};
}

std::expected<void, RunError> JsonSerializer::write_key(Value key) {
    switch (key.kind()) {
        case ValueKind::InlineString:
        case ValueKind::InternString: {
            bool handled = false;
            return write_scalar(key, handled);
        }
        case ValueKind::Bool:
        case ValueKind::None:
        case ValueKind::Int:
        case ValueKind::Float:
        case ValueKind::InternLongInt: {
            output.push_back('"');
            bool handled = false;
            if (auto r = write_scalar(key, handled); !r) return r;
            output.push_back('"');
            return {};
        }
        default: {
            bool handled = false;
            if (key.entry()->kind() == HeapKind::Str) return write_scalar(key, handled);
            output.push_back('"');
            if (auto r = write_scalar(key, handled); !r) return r;
            output.push_back('"');
            return {};
        }
    }
}

std::expected<void, RunError> JsonSerializer::sort_pairs(std::vector<ValuePair>& pairs) {
    const size_t n = pairs.size();
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    // All texts: byte order of UTF-8 is code-point order. An inline string's text lives inside
    // the value itself, so each view is taken from the key held in `pairs`, which outlives the
    // sort, never from a copy.
    std::vector<std::string_view> texts;
    texts.reserve(n);
    for (const ValuePair& p : pairs) {
        std::optional<std::string_view> t = str_value_text(p.first, vm_.heap, vm_.interns);
        if (!t) break;
        texts.push_back(*t);
    }
    if (texts.size() == n) {
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return texts[a] < texts[b]; });
    } else {
        // All numbers that compare without the general machinery.
        std::vector<NumberKey> numbers;
        numbers.reserve(n);
        for (const ValuePair& p : pairs) {
            const Value k = p.first;
            if (k.is_int()) numbers.push_back({false, k.as_int(), 0});
            else if (k.is(ValueKind::Bool)) numbers.push_back({false, k.as_bool() ? 1 : 0, 0});
            else if (k.is_float() && !std::isnan(k.as_float())) numbers.push_back({true, 0, k.as_float()});
            else break;
        }
        if (numbers.size() == n) {
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return number_less(numbers[a], numbers[b]); });
        } else {
            // Python's `<` in a merge sort that stops at the first failing comparison.
            std::vector<uint32_t> scratch(n);
            std::optional<RunError> error;
            auto less = [&](uint32_t a, uint32_t b) -> bool {
                std::expected<bool, RunError> lt = compare_ordering(vm_, CmpOp::Lt, pairs[b].first, pairs[a].first);
                if (!lt) {
                    error = std::move(lt.error());
                    return false;
                }
                // b < a means a sorts after b; stability keeps a first otherwise.
                return *lt;
            };
            for (size_t width = 1; width < n && !error; width *= 2) {
                for (size_t lo = 0; lo < n && !error; lo += 2 * width) {
                    const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
                    size_t i = lo, j = mid, k = lo;
                    while (i < mid && j < hi) {
                        if (less(order[i], order[j])) scratch[k++] = order[j++];
                        else scratch[k++] = order[i++];
                        if (error) break;
                    }
                    if (error) break;
                    while (i < mid) scratch[k++] = order[i++];
                    while (j < hi) scratch[k++] = order[j++];
                }
                if (!error) order.swap(scratch);
            }
            if (error) return std::unexpected(std::move(*error));
        }
    }
    std::vector<ValuePair> sorted;
    sorted.reserve(n);
    for (uint32_t i : order) sorted.push_back(pairs[i]);
    pairs.swap(sorted);
    return {};
}

std::expected<void, RunError> JsonSerializer::fallback(Value v, uint32_t depth) {
    if (default_.is_none()) {
        std::string name = value_type_name(vm_, v);
        if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
        return std::unexpected(
            RunError::exc(ExcType::TypeError, fmt::format("Object of type {} is not JSON serializable", name)));
    }
    if (!v.is_ref()) return write_default(v, depth);
    const uint32_t id = v.heap_id().value;
    if (on_stack(id)) return std::unexpected(RunError::exc(ExcType::ValueError, "Circular reference detected"));
    push(id);
    Result result = write_default(v, depth);
    pop();
    return result;
}

std::expected<void, RunError> JsonSerializer::write_default(Value v, uint32_t depth) {
    std::expected<Value, RunError> replaced = call_guarded(vm_, default_, ArgValues::one(clone_value(v, vm_.heap)));
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    Result result;
    if (auto error = enter_level()) {
        result = std::unexpected(std::move(*error));
    } else {
        result = write_value(*replaced, depth);
        leave_level();
    }
    vm_.heap.release(*replaced);
    return result;
}

}  // namespace

void write_json_string(std::string& out, std::string_view text, bool ensure_ascii) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    out.push_back('"');
    while (p < end) {
        const size_t run = plain_run(p, end, ensure_ascii);
        out.append(reinterpret_cast<const char*>(p), run);
        p += run;
        if (p >= end) break;
        const unsigned char b = *p;
        if (b < 0x80) {
            const char e = b == 0x7F ? 'u' : kEscapes[b];
            if (e == 'u') {
                append_u_escape(out, b);
            } else {
                const char pair[2] = {'\\', e};
                out.append(pair, 2);
            }
            ++p;
            continue;
        }
        size_t len = 1;
        const uint32_t c = decode_utf8(p, len);
        if (c <= 0xFFFF) {
            append_u_escape(out, c);
        } else {
            append_u_escape(out, 0xD800 + ((c - 0x10000) >> 10));
            append_u_escape(out, 0xDC00 + (c & 0x3FF));
        }
        p += len;
    }
    out.push_back('"');
}

void write_json_float(std::string& out, double x) {
    char buf[40];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    // The shortest digits in the form [-]d[.ddd]e(+|-)dd.
    const char* p = buf;
    const char* end = r.ptr;
    if (*p == '-') {
        out.push_back('-');
        ++p;
    }
    char digits[24];
    size_t n = 0;
    const char* e = p;
    while (e < end && *e != 'e') {
        if (*e != '.') digits[n++] = *e;
        ++e;
    }
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    if (x == 0) exponent = 0;
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            const size_t whole = static_cast<size_t>(exponent) + 1;
            if (n <= whole) {
                out.append(digits, n);
                out.append(whole - n, '0');
                out.append(".0");
            } else {
                out.append(digits, whole);
                out.push_back('.');
                out.append(digits + whole, n - whole);
            }
        } else {
            out.append("0.");
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out.append(digits, n);
        }
        return;
    }
    out.push_back(digits[0]);
    if (n > 1) {
        out.push_back('.');
        out.append(digits + 1, n - 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out.push_back('0');
    char ebuf[8];
    const auto eend = std::to_chars(ebuf, ebuf + sizeof ebuf, magnitude).ptr;
    out.append(ebuf, static_cast<size_t>(eend - ebuf));
}

std::expected<std::string, RunError> json_dumps_to_string(VM& vm, Value value, const JsonDumpOptions& options,
                                                          Value default_hook) {
    JsonSerializer serializer(vm, options, default_hook);
    if (auto r = serializer.write_value(value, 0); !r) return std::unexpected(std::move(r.error()));
    return std::move(serializer.output);
}

}  // namespace orvik
