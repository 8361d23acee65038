#include "orvik/modules/json/decoder.h"

#include <emmintrin.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/runtime/resource.h"
#include "orvik/strings/codecs.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/stack_guard.h"
#include "orvik_types/big_int.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

constexpr size_t kMaxNesting = 200;
constexpr uint64_t kMaxIntDigits = 4300;

// Documents shorter than this share no strings: the cache would cost more than it saves.
constexpr size_t kCacheMinDocument = 4096;
constexpr size_t kCacheMinText = 16;
constexpr size_t kCacheMaxText = 64;
constexpr size_t kCacheFirstSlots = 256;
constexpr size_t kCacheMaxSlots = 16384;
constexpr size_t kCacheProbes = 5;

bool is_space(unsigned char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }
bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

int hex_value(unsigned char b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

uint64_t text_hash(std::string_view text) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text.data() + i, text.size() - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

// The shared strings of one document: open addressing over a power-of-two table, five probes
// from the hash's slot; a full neighbourhood doubles the table (up to 16,384 slots) when the
// memory limit allows it, else the text is simply not shared.
class StringCache {
public:
    ~StringCache() = default;

    // The shared value for `text` (16 to 64 bytes), a new reference; none when it is not cached.
    std::optional<Value> lookup_or_insert(std::string_view text, bool ascii, Heap& heap) {
        const uint64_t h = text_hash(text);
        for (;;) {
            if (slots_.empty() && !grow(heap)) return std::nullopt;
            const size_t mask = slots_.size() - 1;
            for (size_t k = 0; k < kCacheProbes; ++k) {
                Slot& s = slots_[(h + k) & mask];
                if (s.length == 0) {
                    s.hash = h;
                    s.length = static_cast<uint8_t>(text.size());
                    std::memcpy(s.text, text.data(), text.size());
                    s.value = str_value_from_slice(text, heap, ascii ? AsciiHint::Yes : AsciiHint::No);
                    ++used_;
                    return clone_value(s.value, heap);
                }
                if (s.hash == h && s.length == text.size() && std::memcmp(s.text, text.data(), text.size()) == 0)
                    return clone_value(s.value, heap);
            }
            if (!grow(heap)) return std::nullopt;
        }
    }

    void release(Heap& heap) {
        for (const Slot& s : slots_)
            if (s.length != 0) heap.release(s.value);
        slots_.clear();
    }

private:
    struct Slot {
        uint64_t hash = 0;
        Value value = Value::none();
        uint8_t length = 0;  // 0: empty
        char text[kCacheMaxText];
    };

    bool grow(Heap& heap) {
        const size_t size = slots_.empty() ? kCacheFirstSlots : slots_.size() * 2;
        if (size > kCacheMaxSlots) return false;
        if (heap.tracker().check_memory(size * sizeof(Slot))) return false;
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
        const size_t mask = size - 1;
        for (Slot& s : old) {
            if (s.length == 0) continue;
            bool placed = false;
            for (size_t k = 0; k < kCacheProbes && !placed; ++k) {
                Slot& t = slots_[(s.hash + k) & mask];
                if (t.length == 0) {
                    t = s;
                    placed = true;
                }
            }
            if (!placed) {
                heap.release(s.value);
                --used_;
            }
        }
        return true;
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

class JsonDecoder {
public:
    JsonDecoder(VM& vm, std::string_view doc, const JsonDecodeHooks& hooks)
        : vm_(vm),
          doc_(doc),
          b_(reinterpret_cast<const unsigned char*>(doc.data())),
          n_(doc.size()),
          hooks_(hooks),
          use_cache_(doc.size() >= kCacheMinDocument) {}
    ~JsonDecoder() { cache_.release(vm_.heap); }

    std::expected<Value, RunError> document() {
        skip_space();
        if (pos_ >= n_) return std::unexpected(reader_failure(JsonReaderErrorKind::ValueMissingAtEnd, n_));
        Value v = parse_value(0);
        if (v.is_undefined()) return std::unexpected(take_failure());
        skip_space();
        if (pos_ < n_) {
            vm_.heap.release(v);
            return std::unexpected(reader_failure(JsonReaderErrorKind::DataAfterValue, pos_));
        }
        return v;
    }

private:
    void skip_space() {
        while (pos_ < n_ && is_space(b_[pos_])) ++pos_;
    }

    // A failure: the value `undefined` comes back and the error waits here.
    Value fail(JsonReaderErrorKind kind, size_t at) {
        reader_error_ = JsonReaderError{kind, at};
        return Value::undefined();
    }
    Value fail(RunError error) {
        run_error_ = std::move(error);
        return Value::undefined();
    }
    RunError reader_failure(JsonReaderErrorKind kind, size_t at) { return json_decode_error({kind, at}, doc_); }
    RunError take_failure() {
        if (run_error_) return std::move(*run_error_);
        return json_decode_error(reader_error_, doc_);
    }

    std::optional<RunError> enter_level() {
        if (vm_.depth >= vm_.recursion_limit() || platform::stack_nearly_exhausted(kDataDepthStackMargin))
            return resource_error_into_exception(ResourceError{ResourceError::Recursion{}});
        ++vm_.depth;
        return std::nullopt;
    }

    // Before item j with j mod 64 = 63: the memory in use, then the time.
    std::optional<RunError> item_limits(size_t j) {
        if (j % 64 != 63) return std::nullopt;
        ResourceTracker& tracker = vm_.heap.tracker();
        if (auto violation = tracker.check_memory(0)) return resource_error_into_exception(*violation);
        if (auto violation = tracker.check_time()) return resource_error_into_exception(*violation);
        return std::nullopt;
    }

    Value parse_value(size_t depth) {
        const unsigned char c = b_[pos_];
        switch (c) {
            case '"': return parse_string();
            case '[': return parse_array(depth);
            case '{': return parse_object(depth);
            case 't': return parse_literal("true", Value::boolean(true));
            case 'f': return parse_literal("false", Value::boolean(false));
            case 'n': return parse_literal("null", Value::none());
            default:
                if (is_digit(c) || c == '-' || c == 'I' || c == 'N') return parse_number();
                return fail(JsonReaderErrorKind::ValueExpected, pos_);
        }
    }

    Value parse_literal(std::string_view word, Value value) {
        for (size_t k = 1; k < word.size(); ++k) {
            if (pos_ + k >= n_) return fail(JsonReaderErrorKind::ValueMissingAtEnd, n_);
            if (b_[pos_ + k] != static_cast<unsigned char>(word[k]))
                return fail(JsonReaderErrorKind::LiteralMismatch, pos_ + k);
        }
        pos_ += word.size();
        return value;
    }

    bool matches(size_t at, std::string_view word) const {
        return n_ - at >= word.size() && std::memcmp(b_ + at, word.data(), word.size()) == 0;
    }

    Value parse_number() {
        const size_t start = pos_;
        size_t i = pos_;
        if (b_[i] == 'N') {
            if (!matches(i, "NaN")) return fail(JsonReaderErrorKind::ValueExpected, start);
            pos_ = i + 3;
            return Value::floating(std::numeric_limits<double>::quiet_NaN());
        }
        const bool negative = b_[i] == '-';
        if (negative) ++i;
        if (i < n_ && b_[i] == 'I') {
            if (!matches(i, "Infinity")) return fail(JsonReaderErrorKind::ValueExpected, start);
            pos_ = i + 8;
            return Value::floating(negative ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::infinity());
        }
        if (i >= n_ || !is_digit(b_[i])) return fail(JsonReaderErrorKind::ValueExpected, start);
        const size_t digits_start = i;
        if (b_[i] == '0') {
            ++i;
        } else {
            while (i < n_ && is_digit(b_[i])) ++i;
        }
        const size_t int_digits = i - digits_start;
        bool is_float = false;
        if (i + 1 < n_ && b_[i] == '.' && is_digit(b_[i + 1])) {
            is_float = true;
            i += 2;
            while (i < n_ && is_digit(b_[i])) ++i;
        }
        if (i < n_ && (b_[i] == 'e' || b_[i] == 'E')) {
            size_t j = i + 1;
            if (j < n_ && (b_[j] == '+' || b_[j] == '-')) ++j;
            if (j < n_ && is_digit(b_[j])) {
                is_float = true;
                i = j;
                while (i < n_ && is_digit(b_[i])) ++i;
            }
        }
        pos_ = i;
        const std::string_view literal(doc_.data() + start, i - start);
        const Value hook = is_float ? hooks_.parse_float : hooks_.parse_int;
        if (!hook.is_none()) {
            std::expected<Value, RunError> r =
                call_guarded(vm_, hook, ArgValues::one(str_value_from_slice(literal, vm_.heap, AsciiHint::Yes)));
            if (!r) return fail(std::move(r.error()));
            return *r;
        }
        if (!is_float) return int_value(literal, int_digits, negative);
        return float_value(literal);
    }

    Value int_value(std::string_view literal, size_t digits, bool negative) {
        if (digits <= 18) {
            int64_t v = 0;
            for (char ch : literal.substr(negative ? 1 : 0)) v = v * 10 + (ch - '0');
            return Value::integer(negative ? -v : v);
        }
        if (digits > kMaxIntDigits) return fail(value_error_int_digits(digits));
        if (digits <= 38) {
            __int128 v = 0;
            for (char ch : literal.substr(negative ? 1 : 0)) v = v * 10 + (ch - '0');
            return from_wide_int(negative ? -v : v, vm_.heap);
        }
        const std::string text(literal);
        return from_bigint(types::BigInt::from_decimal(text.c_str()), vm_.heap);
    }

    Value float_value(std::string_view literal) {
        double d = 0;
        const std::from_chars_result r = std::from_chars(literal.data(), literal.data() + literal.size(), d);
        if (r.ec == std::errc::result_out_of_range) {
            // Beyond the double range: strtod rounds to the infinities or to zero as Python does.
            const std::string text(literal);
            d = std::strtod(text.c_str(), nullptr);
        }
        return Value::floating(d);
    }

    // The string whose opening quote is at the cursor.
    Value parse_string() {
        const size_t quote = pos_;
        size_t i = quote + 1;
        unsigned char high = 0;
        // Runs without a quote, a backslash or a control byte, 16 bytes at a time.
        const __m128i q = _mm_set1_epi8('"');
        const __m128i bs = _mm_set1_epi8('\\');
        const __m128i ctl = _mm_set1_epi8(0x1F);
        __m128i seen = _mm_setzero_si128();
        for (;;) {
            while (n_ - i >= 16) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b_ + i));
                const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, q), _mm_cmpeq_epi8(chunk, bs)),
                                                  _mm_cmpeq_epi8(_mm_min_epu8(chunk, ctl), chunk));
                const int mask = _mm_movemask_epi8(stop);
                if (mask != 0) {
                    const unsigned k = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
                    // Only the bytes before the stop count for the ASCII test.
                    const int before = _mm_movemask_epi8(chunk) & ((1 << k) - 1);
                    if (before) high = 0x80;
                    i += k;
                    goto found;
                }
                seen = _mm_or_si128(seen, chunk);
                i += 16;
            }
            while (i < n_) {
                const unsigned char c = b_[i];
                if (c == '"' || c == '\\' || c < 0x20) goto found;
                high |= c;
                ++i;
            }
            break;
        found:
            break;
        }
        if (_mm_movemask_epi8(seen)) high = 0x80;
        if (i >= n_) return fail(JsonReaderErrorKind::StringNotClosed, n_);
        if (b_[i] == '"') {
            pos_ = i + 1;
            return string_value(std::string_view(doc_.data() + quote + 1, i - quote - 1), high < 0x80);
        }
        if (b_[i] != '\\') return fail(JsonReaderErrorKind::ControlCharacter, i);
        std::string text(doc_.data() + quote + 1, i - quote - 1);
        return parse_escaped(i, std::move(text), high < 0x80);
    }

    // The rest of a string from its first backslash at `i`.
    Value parse_escaped(size_t i, std::string text, bool ascii) {
        for (;;) {
            if (i >= n_) return fail(JsonReaderErrorKind::StringNotClosed, n_);
            const unsigned char c = b_[i];
            if (c == '"') break;
            if (c < 0x20) return fail(JsonReaderErrorKind::ControlCharacter, i);
            if (c != '\\') {
                const size_t run = i;
                while (i < n_ && b_[i] != '"' && b_[i] != '\\' && b_[i] >= 0x20) {
                    ascii &= b_[i] < 0x80;
                    ++i;
                }
                text.append(doc_.data() + run, i - run);
                continue;
            }
            if (i + 1 >= n_) return fail(JsonReaderErrorKind::StringNotClosed, n_);
            const unsigned char e = b_[i + 1];
            char plain = 0;
            switch (e) {
                case '"': plain = '"'; break;
                case '\\': plain = '\\'; break;
                case '/': plain = '/'; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u': break;
                default: return fail(JsonReaderErrorKind::BadEscape, i + 1);
            }
            if (plain != 0) {
                text.push_back(plain);
                i += 2;
                continue;
            }
            const int unit = hex4(i + 2);
            if (unit < 0) return fail(JsonReaderErrorKind::BadEscape, i + 2);
            uint32_t cp = static_cast<uint32_t>(unit);
            size_t next = i + 6;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // A leading surrogate must be followed by the escape of its trailing half.
                if (next + 1 >= n_ || b_[next] != '\\' || b_[next + 1] != 'u')
                    return fail(JsonReaderErrorKind::LoneSurrogate, i);
                const int low = hex4(next + 2);
                if (low < 0) return fail(JsonReaderErrorKind::BadEscape, next + 2);
                if (low < 0xDC00 || low > 0xDFFF) return fail(JsonReaderErrorKind::LoneSurrogate, i);
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                next += 6;
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                return fail(JsonReaderErrorKind::BadCodePoint, i);
            }
            append_utf8(text, cp);
            ascii &= cp < 0x80;
            i = next;
        }
        pos_ = i + 1;
        if (text.size() >= kCacheMinText && text.size() <= kCacheMaxText && use_cache_) {
            if (std::optional<Value> shared = cache_.lookup_or_insert(text, ascii, vm_.heap)) return *shared;
        }
        return str_value_from_string(std::move(text), vm_.heap, ascii ? AsciiHint::Yes : AsciiHint::No);
    }

    int hex4(size_t at) const {
        if (n_ < at + 4) return -1;
        int v = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int h = hex_value(b_[at + k]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    }

    static void append_utf8(std::string& out, uint32_t cp) { ucd::append_utf8(out, cp); }

    Value string_value(std::string_view text, bool ascii) {
        const size_t len = text.size();
        if (len < kCacheMinText) {
            if (len >= 2) return Value::inline_string(text);
            return str_value_from_slice(text, vm_.heap, AsciiHint::Compute);
        }
        if (len <= kCacheMaxText && use_cache_) {
            if (std::optional<Value> shared = cache_.lookup_or_insert(text, ascii, vm_.heap)) return *shared;
        }
        return str_value_from_slice(text, vm_.heap, ascii ? AsciiHint::Yes : AsciiHint::No);
    }

    Value parse_array(size_t depth) {
        const size_t open = pos_;
        if (depth >= kMaxNesting) return fail(JsonReaderErrorKind::NestingTooDeep, open);
        if (auto error = enter_level()) return fail(std::move(*error));
        Value result = array_body(depth);
        --vm_.depth;
        return result;
    }

    Value array_body(size_t depth) {
        ++pos_;
        skip_space();
        if (pos_ >= n_) return fail(JsonReaderErrorKind::ArrayNotClosed, n_);
        List list;
        if (b_[pos_] == ']') {
            ++pos_;
            return vm_.heap.allocate_value(std::move(list));
        }
        std::vector<Value>& items = list.items;
        auto abandon = [&](Value failed) {
            for (const Value& v : items) vm_.heap.release(v);
            return failed;
        };
        for (size_t j = 0;; ++j) {
            if (auto error = item_limits(j)) return abandon(fail(std::move(*error)));
            Value v = parse_value(depth + 1);
            if (v.is_undefined()) return abandon(v);
            if (items.size() == items.capacity()) {
                if (auto violation = vm_.heap.tracker().check_vector_growth(items.capacity(), items.size() + 1)) {
                    vm_.heap.release(v);
                    return abandon(fail(resource_error_into_exception(*violation)));
                }
                items.reserve(std::max<size_t>({items.capacity() * 2, items.size() + 1, 4}));
            }
            list.contains_refs |= v.is_ref();
            items.push_back(v);
            skip_space();
            if (pos_ >= n_) return abandon(fail(JsonReaderErrorKind::ArrayNotClosed, n_));
            const unsigned char c = b_[pos_];
            if (c == ']') {
                ++pos_;
                break;
            }
            if (c != ',') return abandon(fail(JsonReaderErrorKind::ArraySeparatorExpected, pos_));
            ++pos_;
            skip_space();
            if (pos_ >= n_) return abandon(fail(JsonReaderErrorKind::ValueMissingAtEnd, n_));
            if (b_[pos_] == ']') return abandon(fail(JsonReaderErrorKind::CommaBeforeClose, pos_));
        }
        return vm_.heap.allocate_value(std::move(list));
    }

    Value parse_object(size_t depth) {
        const size_t open = pos_;
        if (depth >= kMaxNesting) return fail(JsonReaderErrorKind::NestingTooDeep, open);
        if (auto error = enter_level()) return fail(std::move(*error));
        Value result = object_body(depth);
        --vm_.depth;
        return result;
    }

    Value object_body(size_t depth) {
        ++pos_;
        skip_space();
        if (pos_ >= n_) return fail(JsonReaderErrorKind::KeyNotString, n_);
        const Value dict_value = vm_.heap.allocate_value(Dict{});
        if (b_[pos_] == '}') {
            ++pos_;
            return dict_value;
        }
        auto abandon = [&](Value failed) {
            vm_.heap.release(dict_value);
            return failed;
        };
        for (size_t j = 0;; ++j) {
            if (pos_ >= n_) return abandon(fail(JsonReaderErrorKind::KeyNotString, n_));
            if (b_[pos_] != '"') return abandon(fail(JsonReaderErrorKind::KeyNotString, pos_));
            if (auto error = item_limits(j)) return abandon(fail(std::move(*error)));
            const Value key = parse_string();
            if (key.is_undefined()) return abandon(key);
            skip_space();
            if (pos_ >= n_ || b_[pos_] != ':') {
                vm_.heap.release(key);
                return abandon(fail(JsonReaderErrorKind::ColonExpected, std::min(pos_, n_)));
            }
            ++pos_;
            skip_space();
            if (pos_ >= n_) {
                vm_.heap.release(key);
                return abandon(fail(JsonReaderErrorKind::ValueMissingAtEnd, n_));
            }
            const Value value = parse_value(depth + 1);
            if (value.is_undefined()) {
                vm_.heap.release(key);
                return abandon(value);
            }
            std::expected<std::optional<Value>, RunError> inserted =
                dict_set_json_item(dict_value.entry()->data<Dict>(), key, value, vm_);
            if (!inserted) return abandon(fail(std::move(inserted.error())));
            if (*inserted) vm_.heap.release(**inserted);
            skip_space();
            if (pos_ >= n_) return abandon(fail(JsonReaderErrorKind::ObjectNotClosed, n_));
            const unsigned char c = b_[pos_];
            if (c == '}') {
                ++pos_;
                break;
            }
            if (c != ',') return abandon(fail(JsonReaderErrorKind::ObjectSeparatorExpected, pos_));
            ++pos_;
            skip_space();
            if (pos_ < n_ && b_[pos_] == '}') return abandon(fail(JsonReaderErrorKind::CommaBeforeClose, pos_));
        }
        return dict_value;
    }

    VM& vm_;
    std::string_view doc_;
    const unsigned char* b_;
    size_t n_;
    size_t pos_ = 0;
    const JsonDecodeHooks& hooks_;
    bool use_cache_;
    StringCache cache_;
    JsonReaderError reader_error_{JsonReaderErrorKind::ValueExpected, 0};
    std::optional<RunError> run_error_;
};

// The length of the valid UTF-8 prefix of `data`.
size_t valid_utf8_prefix(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    size_t i = 0;
    while (i < n) {
        if (n - i >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(chunk) == 0) {
                i += 16;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t min;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            min = 0x10000;
        } else {
            return i;
        }
        if (n - i < len) return i;
        uint32_t cp = c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += len;
    }
    return n;
}

// The open-string scan of the error positions: the index of the string still open at `end`.
std::optional<size_t> open_string_at(std::string_view doc, size_t end) {
    std::optional<size_t> open;
    for (size_t i = 0; i < end && i < doc.size(); ++i) {
        const char c = doc[i];
        if (!open) {
            if (c == '"') open = i;
        } else if (c == '\\') {
            ++i;
        } else if (c == '"') {
            open.reset();
        }
    }
    return open;
}

bool is_error_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

RunError json_decode_error(const JsonReaderError& error, std::string_view doc) {
    const size_t e = error.at;
    size_t p = e;
    std::string_view msg;
    using K = JsonReaderErrorKind;
    switch (error.kind) {
        case K::ArrayNotClosed:
        case K::ObjectNotClosed:
        case K::ArraySeparatorExpected:
        case K::ObjectSeparatorExpected: msg = "Expecting ',' delimiter"; break;
        case K::StringNotClosed:
            msg = "Unterminated string starting at";
            if (std::optional<size_t> o = open_string_at(doc, e)) p = *o;
            break;
        case K::ValueMissingAtEnd:
        case K::ValueExpected: msg = "Expecting value"; break;
        case K::ColonExpected: msg = "Expecting ':' delimiter"; break;
        case K::BadEscape: {
            if (e != 0 && e <= doc.size()) {
                if (std::optional<size_t> o = open_string_at(doc, e); o && e > *o + 1) {
                    for (size_t k = e; k-- > *o + 1;) {
                        if (doc[k] == '\\') {
                            p = k;
                            break;
                        }
                    }
                }
            }
            if (p + 1 < doc.size() && doc[p + 1] == 'u') {
                msg = "Invalid \\uXXXX escape";
                ++p;
            } else {
                msg = "Invalid \\escape";
            }
            break;
        }
        case K::KeyNotString: msg = "Expecting property name enclosed in double quotes"; break;
        case K::CommaBeforeClose: {
            size_t k = e;
            while (k > 0 && is_error_space(doc[k - 1])) --k;
            if (k > 0 && doc[k - 1] == ',') p = k - 1;
            size_t f = p + 1;
            while (f < doc.size() && is_error_space(doc[f])) ++f;
            if (f < doc.size() && doc[f] == ']') msg = "Illegal trailing comma before end of array";
            else if (f < doc.size() && doc[f] == '}') msg = "Illegal trailing comma before end of object";
            else msg = "trailing comma";
            break;
        }
        case K::DataAfterValue: msg = "Extra data"; break;
        case K::LiteralMismatch: msg = "expected ident"; break;
        case K::BadCodePoint: msg = "invalid unicode code point"; break;
        case K::ControlCharacter: msg = "control character (\\u0000-\\u001F) found while parsing a string"; break;
        case K::LoneSurrogate: msg = "lone leading surrogate in hex escape"; break;
        case K::NestingTooDeep: msg = "recursion limit exceeded"; break;
    }
    const size_t g = std::min(p, doc.size());
    uint64_t pos = 0, lineno = 1, colno = 1;
    for (size_t i = 0; i < g; ++i) {
        const auto c = static_cast<unsigned char>(doc[i]);
        if ((c & 0xC0) == 0x80) continue;
        ++pos;
        if (c == '\n') {
            ++lineno;
            colno = 1;
        } else {
            ++colno;
        }
    }
    return json_decode_error_with_position(msg, doc, lineno, colno, pos);
}

std::expected<Value, RunError> json_loads(VM& vm, Value input, const JsonDecodeHooks& hooks) {
    std::string_view doc;
    bool is_bytes = false;
    if (std::optional<std::string_view> text = str_value_text(input, vm.heap, vm.interns)) {
        doc = *text;
    } else if (input.is(ValueKind::InternBytes)) {
        doc = vm.interns.get_bytes(input.bytes_id()).bytes;
        is_bytes = true;
    } else if (input.is_ref() && input.entry()->kind() == HeapKind::Bytes) {
        doc = input.entry()->data<Bytes>().bytes;
        is_bytes = true;
    } else {
        return std::unexpected(type_error_json_input(value_type_name(vm, input)));
    }
    if (doc.size() >= 3 && doc.substr(0, 3) == "\xEF\xBB\xBF") {
        if (!is_bytes)
            return std::unexpected(
                json_decode_error_with_position("Unexpected UTF-8 BOM (decode using utf-8-sig)", doc, 1, 1, 0));
        doc.remove_prefix(3);
    }
    // Bytes are read as UTF-8: a document that is not gives the codec's error.
    std::string decoded;
    if (is_bytes && valid_utf8_prefix(doc) != doc.size()) {
        std::expected<std::string, RunError> text = decode_bytes(CodecChoice{Encoding::Utf8}, doc, "strict", vm.heap.tracker());
        if (!text) return std::unexpected(std::move(text.error()));
        decoded = std::move(*text);
        doc = decoded;
    }
    JsonDecoder decoder(vm, doc, hooks);
    return decoder.document();
}

}  // namespace orvik
