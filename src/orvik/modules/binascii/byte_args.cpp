#include "orvik/modules/binascii/byte_args.h"

#include <fmt/format.h>

#include <array>

#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/objects/traits.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/resource.h"
#include "orvik_types/format.h"

namespace orvik {

namespace {

std::string type_name_of(VM& vm, const Value& v) { return py_type_name(v, vm.heap, vm.interns); }

}  // namespace

std::expected<std::string_view, RunError> expect_bytes_arg(VM& vm, const Value& v) {
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, v)) return *bytes;
    return std::unexpected(
        RunError::exc(ExcType::TypeError, fmt::format("expected bytes-like object, not {}", type_name_of(vm, v))));
}

std::expected<std::string_view, RunError> require_bytes_arg(VM& vm, const Value& v, std::string_view prefix) {
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, v)) return *bytes;
    return std::unexpected(RunError::exc(
        ExcType::TypeError, fmt::format("{}a bytes-like object is required, not '{}'", prefix, type_name_of(vm, v))));
}

std::expected<std::string_view, RunError> ascii_or_bytes_arg(VM& vm, const Value& v, std::string_view what) {
    if (std::optional<std::string_view> text = str_operand_text(vm, v)) {
        for (const char c : *text)
            if (static_cast<uint8_t>(c) >= 0x80)
                return std::unexpected(RunError::exc(ExcType::ValueError, "string argument should contain only ASCII characters"));
        return *text;
    }
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, v)) return *bytes;
    return std::unexpected(
        RunError::exc(ExcType::TypeError, fmt::format("argument should be {}, not '{}'", what, type_name_of(vm, v))));
}

std::expected<void, RunError> check_len_is_two(VM& vm, const Value& v) {
    std::expected<uint64_t, RunError> length = py_len(vm, v);
    if (!length) return std::unexpected(std::move(length.error()));
    if (*length == 2) return {};
    std::expected<std::string, RunError> repr = py_repr_text(vm, v);
    if (!repr) return std::unexpected(std::move(repr.error()));
    return std::unexpected(RunError::exc(ExcType::AssertionError, std::move(*repr)));
}

std::expected<void, RunError> check_bytes_len_is(std::string_view bytes, size_t n) {
    if (bytes.size() == n) return {};
    return std::unexpected(RunError::exc(
        ExcType::AssertionError,
        types::bytes_repr_string(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))));
}

void translate_bytes(std::string& data, std::string_view from, std::string_view to) {
    std::array<uint8_t, 256> table{};
    for (size_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < std::min(from.size(), to.size()); ++i)
        table[static_cast<uint8_t>(from[i])] = static_cast<uint8_t>(to[i]);
    for (char& c : data) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
}

std::expected<void, RunError> check_large_output(VM& vm, uint64_t predicted) {
    if (predicted <= ResourceTracker::kLargeResultThreshold) return {};
    if (auto violation = vm.heap.tracker().check_large_result(predicted))
        return std::unexpected(resource_error_into_exception(*violation));
    return {};
}

}  // namespace orvik
