#include "orvik/strings/str_ops.h"

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/items.h"
#include "orvik/types/range.h"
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
        const AsciiHint hint = ascii ? AsciiHint::Yes : size == text.size() ? AsciiHint::No : AsciiHint::Compute;
        return str_value_from_slice(text.substr(bytes->byte_start, size), heap, hint);
    }
    std::string out;
    if (ascii) {
        out.reserve(static_cast<size_t>(r->count));
        for (int64_t i = 0; i < r->count; ++i) out += text[static_cast<size_t>(slice_position(*r, i))];
        return str_value_from_string(std::move(out), heap, AsciiHint::Yes);
    }
    // Walk the characters once from the first selected one.
    size_t at = self.byte_offset_of(static_cast<uint64_t>(r->start), n, heap, vm.interns);
    const int64_t step = r->step;
    for (int64_t i = 0; i < r->count; ++i) {
        if (i > 0) {
            for (int64_t k = 0; k < (step > 0 ? step : -step); ++k)
                at = step > 0 ? next_start(text, at) : previous_start(text, at);
        }
        const size_t end = next_start(text, at);
        out.append(text.substr(at, end - at));
        if ((i & 0xFFFF) == 0xFFFF)
            if (std::optional<ResourceError> e = heap.tracker().check_time())
                return std::unexpected(resource_error_into_exception(*e));
    }
    return str_value_from_string(std::move(out), heap, out.size() == text.size() ? AsciiHint::No : AsciiHint::Compute);
}

}  // namespace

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
