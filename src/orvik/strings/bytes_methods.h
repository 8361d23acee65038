// The methods of bytes: `call_bytes_method` selects the method by the static-string id of its
// name and runs it on the receiver's bytes (an interned constant or a heap object read alike);
// `bytes_class_method` answers fromhex and maketrans called on the bytes type itself. Every method
// that makes bytes makes a new heap object, also when it equals the receiver.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class ResourceTracker;

// A new heap bytes object that takes over `bytes`.
Value bytes_value_from_vec(std::string&& bytes, Heap& heap);

// A method call on a bytes receiver (borrowed; its bytes are `self`); the arguments are consumed
// on every path. A name that is no bytes method raises AttributeError "'bytes' object has no
// attribute '{}'".
std::expected<Value, RunError> call_bytes_method(VM& vm, std::string_view self, const StrKey& name, ArgValues&& args);

// fromhex and maketrans called on the bytes type: their result or error; any other name hands
// the arguments back untouched (the caller goes on with its own lookup).
struct BytesClassCall {
    std::optional<std::expected<Value, RunError>> answer;
    ArgValues args;
};
BytesClassCall bytes_class_method(VM& vm, const StrKey& name, ArgValues&& args);

// The substring searches of the bytes methods, walking the haystack in windows of 64 KiB (or the
// needle's length) with a time check before each; the needle is not empty.
std::expected<std::optional<size_t>, RunError> bytes_find(std::string_view hay, std::string_view needle,
                                                          ResourceTracker& tracker);
std::expected<std::optional<size_t>, RunError> bytes_rfind(std::string_view hay, std::string_view needle,
                                                           ResourceTracker& tracker);
std::expected<uint64_t, RunError> bytes_count(std::string_view hay, std::string_view needle, ResourceTracker& tracker);

}  // namespace orvik
