// bytes(source, encoding, errors): empty, a count of zero bytes, the same bytes object, the items
// of an iterable of integers 0-255, or a str in an encoding.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/builtins/iteration.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/strings/bytes_methods.h"
#include "orvik/strings/codecs.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

// Results of at most this many bytes skip the memory check before they are made.
constexpr uint64_t kUncheckedBytes = 100'000;

Value new_bytes(std::string bytes, Heap& heap) { return bytes_value_from_vec(std::move(bytes), heap); }

// The text of a str argument (borrowed), or TypeError "bytes() argument '{}' must be str, not {}".
std::expected<std::optional<std::string_view>, RunError> str_argument(VM& vm, const std::optional<Value>& v,
                                                                       std::string_view name) {
    if (!v) return std::nullopt;
    if (std::optional<std::string_view> text = str_value_text(*v, vm.heap, vm.interns)) return text;
    return std::unexpected(type_error(
        fmt::format("bytes() argument '{}' must be str, not {}", name, type_name_text(*v, vm.heap, vm.interns))));
}

std::expected<Value, RunError> zero_bytes(VM& vm, int64_t count) {
    if (count < 0) return std::unexpected(RunError::exc(ExcType::ValueError, "negative count"));
    const auto n = static_cast<uint64_t>(count);
    if (n > kUncheckedBytes)
        if (std::optional<ResourceError> e = vm.heap.tracker().check_memory(n))
            return std::unexpected(resource_error_into_exception(std::move(*e)));
    return new_bytes(std::string(n, '\0'), vm.heap);
}

// The bytes of an iterable of integers 0-255.
std::expected<Value, RunError> bytes_of_iterable(VM& vm, Value source) {
    std::expected<Drain, RunError> drain = Drain::of(vm, source);
    if (!drain) {
        if (drain.error().is_catchable() && drain.error().exc_type() == ExcType::TypeError)
            return std::unexpected(type_error(
                fmt::format("cannot convert '{}' object to bytes", type_name_text(source, vm.heap, vm.interns))));
        return std::unexpected(std::move(drain.error()));
    }
    const IndexOverflowFn out_of_range = [](const types::BigInt&) -> std::expected<int64_t, RunError> {
        return std::unexpected(RunError::exc(ExcType::ValueError, "bytes must be in range(0, 256)"));
    };
    std::string out;
    for (;;) {
        std::expected<std::optional<Value>, RunError> item = drain->next();
        if (!item) return std::unexpected(std::move(item.error()));
        if (!*item) break;
        HeapGuard<Value> held(**item, vm.heap);
        std::expected<int64_t, RunError> byte = py_index(held.get(), vm.heap, vm.interns, instance_index_hook(vm), out_of_range);
        if (!byte) return std::unexpected(std::move(byte.error()));
        if (*byte < 0 || *byte > 255)
            return std::unexpected(RunError::exc(ExcType::ValueError, "bytes must be in range(0, 256)"));
        if (out.size() == out.capacity())
            if (std::optional<ResourceError> e = vm.heap.tracker().check_vector_growth(out.capacity(), out.size() + 1))
                return std::unexpected(resource_error_into_exception(std::move(*e)));
        out.push_back(static_cast<char>(*byte));
    }
    return new_bytes(std::move(out), vm.heap);
}

std::expected<Value, RunError> bytes_of(VM& vm, const std::optional<Value>& source, const std::optional<Value>& encoding,
                                        const std::optional<Value>& errors) {
    std::expected<std::optional<std::string_view>, RunError> enc = str_argument(vm, encoding, "encoding");
    if (!enc) return std::unexpected(std::move(enc.error()));
    std::expected<std::optional<std::string_view>, RunError> handler = str_argument(vm, errors, "errors");
    if (!handler) return std::unexpected(std::move(handler.error()));
    if (!source) {
        if (*enc) return std::unexpected(type_error("encoding without a string argument"));
        if (*handler) return std::unexpected(type_error("errors without a string argument"));
        return new_bytes(std::string(), vm.heap);
    }
    const std::optional<std::string_view> text = str_value_text(*source, vm.heap, vm.interns);
    if (*enc) {
        if (!text) return std::unexpected(type_error("encoding without a string argument"));
        std::optional<CodecChoice> codec = lookup_encoding(**enc);
        if (!codec) return std::unexpected(unknown_encoding_error(**enc));
        std::expected<std::string, RunError> out = encode_str(*codec, *text, handler->value_or("strict"), vm.heap.tracker());
        if (!out) return std::unexpected(std::move(out.error()));
        return new_bytes(std::move(*out), vm.heap);
    }
    if (text) return std::unexpected(type_error("string argument without an encoding"));
    const bool is_bytes = bytes_operand_text(vm, *source).has_value();
    if (is_bytes && !*handler) return clone_value(*source, vm.heap);
    if (*handler) return std::unexpected(type_error("errors without a string argument"));
    // A count: a bool, an int, or any value with an index (a TypeError getting it means none).
    std::expected<std::optional<Value>, RunError> index = py_index_impl(*source, vm.heap, instance_index_hook(vm));
    if (!index) {
        if (!(index.error().is_catchable() && index.error().exc_type() == ExcType::TypeError))
            return std::unexpected(std::move(index.error()));
        index = std::optional<Value>();
    }
    if (*index) {
        HeapGuard<Value> held(**index, vm.heap);
        const IndexOverflowFn too_big = [](const types::BigInt&) -> std::expected<int64_t, RunError> {
            return std::unexpected(RunError::exc(ExcType::OverflowError, "cannot fit 'int' into an index-sized integer"));
        };
        std::expected<int64_t, RunError> count = py_index(held.get(), vm.heap, vm.interns, instance_index_hook(vm), too_big);
        if (!count) return std::unexpected(std::move(count.error()));
        return zero_bytes(vm, *count);
    }
    return bytes_of_iterable(vm, *source);
}

}  // namespace

BuiltinResult builtin_bytes(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "bytes", ArgErrorStyle::NamedDeferred,
        {NativeParam::positional("source", false), NativeParam::positional("encoding", false),
         NativeParam::positional("errors", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(kSignature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    const NativeArgValues& values = *bound;
    std::expected<Value, RunError> r = bytes_of(vm, values[0], values[1], values[2]);
    for (const std::optional<Value>& v : values)
        if (v) vm.heap.release(*v);
    return r;
}

}  // namespace orvik
