#include "orvik/strings/str_ops.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/items.h"
#include "orvik/strings/utf8_walk.h"
#include "orvik/types/range.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik_types/names.h"

namespace orvik {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

size_t next_start(std::string_view t, size_t p) {
    ++p;
    while (p < t.size() && is_continuation(static_cast<unsigned char>(t[p]))) ++p;
    return p;
}

size_t previous_start(std::string_view t, size_t p) {
    --p;
    while (p > 0 && is_continuation(static_cast<unsigned char>(t[p]))) --p;
    return p;
}

// The bytes of the character that starts with a byte (1 for continuation bytes, which start none).
constexpr std::array<uint8_t, 256> kLeadLength = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return t;
}();

RunError out_of_range() { return RunError::exc(ExcType::IndexError, "string index out of range"); }

std::expected<Value, RunError> slice_getitem(VM& vm, StrArg& self, const Slice& slice) {
    Heap& heap = vm.heap;
    std::expected<uint64_t, RunError> counted = self.char_count_checked(heap, vm.interns);
    if (!counted) return std::unexpected(std::move(counted.error()));
    const uint64_t n = *counted;
    const std::string_view text = self.as_str(vm.interns);
    const bool ascii = n == text.size();
    std::expected<SlicePositions, RunError> r = slice_positions(slice, static_cast<int64_t>(n));
    if (!r) return std::unexpected(std::move(r.error()));
    if (r->count <= 0) return Value::intern_string(kEmptyStringId);
    if (r->step == 1) {
        std::expected<ByteRange, RunError> bytes =
            self.char_range_to_bytes(static_cast<uint64_t>(r->start), r->start + r->count, heap, vm.interns);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        const uint64_t size = bytes->byte_end - bytes->byte_start;
        const Value piece = str_value_from_slice(text.substr(bytes->byte_start, size), heap);
        // A heap text (16 bytes and more, so at least 4 code points) records the count it has.
        if (piece.is_ref()) piece.entry()->data<Str>().char_count_cache = static_cast<uint64_t>(r->count);
        return piece;
    }
    const auto count = static_cast<size_t>(r->count);
    std::string out;
    if (ascii) {
        out.resize(count);
        for (size_t i = 0; i < count; ++i) out[i] = text[static_cast<size_t>(slice_position(*r, static_cast<int64_t>(i)))];
        return str_value_from_string(std::move(out), heap, AsciiHint::Yes);
    }
    // Walk the characters once from the first selected one. The selected characters are
    // distinct characters of the text, so the result is no longer than the text; three bytes
    // of room past it let every character be copied as four bytes.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = text.size();
    out.resize(std::min<uint64_t>(static_cast<uint64_t>(count) * 4, length) + 3);
    char* w = out.data();
    size_t at = self.byte_offset_of(static_cast<uint64_t>(r->start), n, heap, vm.interns);
    const bool forward = r->step > 0;
    const uint64_t stride = static_cast<uint64_t>(forward ? r->step : -r->step);
    if (forward && stride < 8) {
        // The character starts of eight bytes at a time (every byte that is not a continuation
        // byte) as a mask, every stride-th start taken: no walk from one character to the next.
        constexpr uint64_t kTop = 0x8080808080808080ull;
        size_t i = 0;
        uint64_t skip = 0;  // starts to pass before the next one taken
        size_t pos = at;
        uint64_t words = 0;
        while (i < count && pos < length) {
            if ((++words & 0xFFF) == 0)
                if (std::optional<ResourceError> e = heap.tracker().check_time())
                    return std::unexpected(resource_error_into_exception(*e));
            uint64_t starts = 0;
            size_t span = 8;
            if (pos + 8 <= length) {
                uint64_t word;
                std::memcpy(&word, p + pos, 8);
                starts = ~(word & ~(word << 1)) & kTop;  // bit 7 set and bit 6 clear: a continuation
            } else {
                span = length - pos;
                for (size_t j = 0; j < span; ++j)
                    if (!is_continuation(p[pos + j])) starts |= uint64_t{0x80} << (8 * j);
            }
            while (starts) {
                const size_t start = pos + static_cast<size_t>(std::countr_zero(starts)) / 8;
                starts &= starts - 1;
                if (skip > 0) {
                    --skip;
                    continue;
                }
                const size_t len = kLeadLength[p[start]];
                if (start + 4 <= length) std::memcpy(w, p + start, 4);
                else std::memcpy(w, p + start, len);
                w += len;
                if (++i == count) break;
                skip = stride - 1;
            }
            pos += span;
        }
        out.resize(static_cast<size_t>(w - out.data()));
        return str_value_from_counted(std::move(out), count, heap);
    }
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (!forward) {
                for (uint64_t k = 0; k < stride; ++k) at = previous_start(text, at);
            } else if (stride < 8) {
                for (uint64_t k = 0; k < stride; ++k) at += kLeadLength[p[at]];
            } else {
                at = utf8_advance(text.data(), length, at, stride);
            }
        }
        const size_t len = kLeadLength[p[at]];
        if (at + 4 <= length) std::memcpy(w, p + at, 4);
        else std::memcpy(w, p + at, len);
        w += len;
        if ((i & 0xFFFF) == 0xFFFF)
            if (std::optional<ResourceError> e = heap.tracker().check_time())
                return std::unexpected(resource_error_into_exception(*e));
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return str_value_from_counted(std::move(out), count, heap);
}

}  // namespace

std::expected<Value, RunError> str_slice(VM& vm, StrArg& self, const Slice& slice) { return slice_getitem(vm, self, slice); }

std::expected<Value, RunError> str_getitem(VM& vm, StrArg& self, const Value& key) {
    Heap& heap = vm.heap;
    if (key.is_ref() && key.entry()->kind() == HeapKind::Slice) return slice_getitem(vm, self, key.entry()->data<Slice>());
    int64_t i;
    if (key.is_int()) {
        i = key.as_int();
    } else {
        std::expected<int64_t, RunError> index =
            py_index_subscript(key, Type::Str, heap, vm.interns, instance_index_hook(vm));
        if (!index) return std::unexpected(std::move(index.error()));
        i = *index;
    }
    const std::string_view text = self.as_str(vm.interns);
    const uint64_t length = text.size();
    if (length == 0) return std::unexpected(out_of_range());
    auto one = [&](size_t at) {
        const size_t end = next_start(text, at);
        return str_value_from_slice(text.substr(at, end - at), heap);
    };
    if (i == 0) return one(0);
    if (i == -1) return one(previous_start(text, length));
    const uint64_t k = i >= 0 ? static_cast<uint64_t>(i) : static_cast<uint64_t>(-(i + 1));
    if (k >= length) return std::unexpected(out_of_range());
    uint64_t n;
    if (self.form() == StrArg::Form::Heap && !self.known_char_count(vm.interns) && k < 128) {
        // Skip k characters from the nearer end without counting the text.
        size_t at = 0;
        if (i >= 0) {
            for (uint64_t s = 0; s < k; ++s) {
                at = next_start(text, at);
                if (at >= length) return std::unexpected(out_of_range());
            }
        } else {
            at = length;
            for (uint64_t s = 0; s <= k; ++s) {
                if (at == 0) return std::unexpected(out_of_range());
                at = previous_start(text, at);
            }
        }
        return one(at);
    }
    std::expected<uint64_t, RunError> counted = self.char_count_checked(heap, vm.interns);
    if (!counted) return std::unexpected(std::move(counted.error()));
    n = *counted;
    if (k >= n) return std::unexpected(out_of_range());
    const uint64_t f = i >= 0 ? static_cast<uint64_t>(i) : n - k - 1;
    if (n == length) return one(static_cast<size_t>(f));
    return one(self.byte_offset_of(f, n, heap, vm.interns));
}

}  // namespace orvik
