#include "orvik/strings/str_construct.h"

#include <algorithm>
#include <cctype>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/objects/traits.h"
#include "orvik/runtime/resource.h"
#include "orvik/strings/codecs.h"
#include "orvik/strings/py_str.h"
#include "orvik/types/str_value.h"
#include "orvik_types/unicode.h"

namespace orvik {

std::expected<void, RunError> check_optional_str_arg(const std::optional<Value>& value, std::string_view arg_name,
                                                     Heap& heap, const Interns& interns) {
    if (!value || str_value_text(*value, heap, interns)) return {};
    return std::unexpected(RunError::exc(
        ExcType::TypeError,
        fmt::format("str() argument '{}' must be str, not {}", arg_name, py_type_name(*value, heap, interns))));
}

namespace {

constexpr size_t kCopyChunk = 65'536;

// The checks made before a limited copy: the time, then the memory for the whole length.
std::optional<RunError> check_before_copy(std::string_view text, ResourceTracker& tracker) {
    if (std::optional<ResourceError> e = tracker.check_time()) return resource_error_into_exception(*e);
    if (text.size() > static_cast<uint64_t>(INT64_MAX))
        return resource_error_into_exception(ResourceError{ResourceError::Memory{static_cast<uint64_t>(INT64_MAX), UINT64_MAX}});
    if (std::optional<ResourceError> e = tracker.check_memory(text.size())) return resource_error_into_exception(*e);
    return std::nullopt;
}

}  // namespace

std::optional<RunError> check_text_copy_limits(std::string_view text, ResourceTracker& tracker) {
    const TrackerLimits& limits = tracker.limits;
    if (!limits.max_memory && !limits.max_feed_duration && !limits.max_turn_duration &&
        text.size() <= static_cast<uint64_t>(INT64_MAX))
        return std::nullopt;  // nothing to check against
    if (std::optional<RunError> e = check_before_copy(text, tracker)) return e;
    // A text of one piece would be copied at once: the check before it is the one just made.
    if (text.size() <= kCopyChunk) return std::nullopt;
    for (size_t pos = 0; pos < text.size(); pos += kCopyChunk)
        if (std::optional<ResourceError> e = tracker.check_time()) return resource_error_into_exception(*e);
    if (std::optional<ResourceError> e = tracker.check_time()) return resource_error_into_exception(*e);
    return std::nullopt;
}

std::expected<std::string, RunError> copy_text_limited(std::string_view text, ResourceTracker& tracker) {
    constexpr size_t kChunk = kCopyChunk;
    if (std::optional<RunError> e = check_before_copy(text, tracker)) return std::unexpected(std::move(*e));
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        if (std::optional<ResourceError> e = tracker.check_time()) return std::unexpected(resource_error_into_exception(*e));
        size_t end = std::min(pos + kChunk, text.size());
        while (end < text.size() && end > pos && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        out.append(text.substr(pos, end - pos));
        pos = end;
    }
    if (std::optional<ResourceError> e = tracker.check_time()) return std::unexpected(resource_error_into_exception(*e));
    return out;
}

std::expected<Value, RunError> str_new(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    static const NativeSignature signature =
        NativeSignature::make("str", ArgErrorStyle::Builtin,
                              {NativeParam::positional("object", false), NativeParam::positional("encoding", false),
                               NativeParam::positional("errors", false)});
    ArgSlots slots(signature);
    if (std::expected<void, RunError> b = bind_native_args(signature, slots, std::move(args), vm); !b) {
        drop_with_heap(std::move(slots), heap);
        return std::unexpected(std::move(b.error()));
    }
    HeapGuard<ArgSlots> guard(std::move(slots), heap);
    if (std::optional<RunError> e = guard.get().take_error()) return std::unexpected(std::move(*e));
    const std::optional<Value>& object = guard.get().slot(0);
    const std::optional<Value>& encoding = guard.get().slot(1);
    const std::optional<Value>& errors = guard.get().slot(2);
    if (!encoding && !errors) {
        if (!object) return Value::intern_string(kEmptyStringId);
        return py_str(vm, *object);
    }
    if (auto r = check_optional_str_arg(encoding, "encoding", heap, vm.interns); !r) return std::unexpected(std::move(r.error()));
    if (auto r = check_optional_str_arg(errors, "errors", heap, vm.interns); !r) return std::unexpected(std::move(r.error()));
    if (!object) return Value::intern_string(kEmptyStringId);
    if (str_value_text(*object, heap, vm.interns))
        return std::unexpected(RunError::exc(ExcType::TypeError, "decoding str is not supported"));
    std::string_view bytes;
    if (object->is(ValueKind::InternBytes)) {
        bytes = vm.interns.get_bytes(object->bytes_id()).bytes;
    } else if (object->is_ref() && object->entry()->kind() == HeapKind::Bytes) {
        bytes = object->entry()->data<Bytes>().bytes;
    } else {
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("decoding to str: need a bytes-like object, {} found",
                                            py_type_name(*object, heap, vm.interns))));
    }
    const std::string_view encoding_name = encoding ? *str_value_text(*encoding, heap, vm.interns) : "utf-8";
    const std::string_view handler = errors ? *str_value_text(*errors, heap, vm.interns) : "strict";
    std::optional<CodecChoice> codec = lookup_encoding(encoding_name);
    if (!codec) return std::unexpected(unknown_encoding_error(encoding_name));
    std::expected<std::string, RunError> text = decode_bytes(*codec, bytes, handler, heap.tracker());
    if (!text) return std::unexpected(std::move(text.error()));
    return str_value_from_string(std::move(*text), heap);
}

}  // namespace orvik
