#include "orvik/modules/fnmatch/fnmatch_text.h"

#include <fmt/format.h>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/modules/os/path_args.h"
#include "orvik/operators/operators.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

FnmatchText widened(std::string_view bytes) {
    FnmatchText out;
    out.is_bytes = true;
    out.code_points.reserve(bytes.size());
    for (char b : bytes) out.code_points.push_back(static_cast<unsigned char>(b));
    return out;
}

}  // namespace

std::optional<FnmatchText> code_points_of_str_or_bytes(VM& vm, const Value& value) {
    if (std::optional<std::string_view> text = str_operand_text(vm, value)) return FnmatchText{ucd::to_utf32(*text), false};
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, value)) return widened(*bytes);
    return std::nullopt;
}

std::expected<FnmatchText, RunError> fnmatch_pattern_text(VM& vm, const Value& value) {
    if (std::optional<FnmatchText> text = code_points_of_str_or_bytes(vm, value)) return std::move(*text);
    return std::unexpected(type_error_no_len(value_type_name(vm, value)));
}

std::expected<FnmatchText, RunError> fnmatch_name_text(VM& vm, const Value& value) {
    if (std::optional<FnmatchText> text = code_points_of_str_or_bytes(vm, value)) return std::move(*text);
    return std::unexpected(RunError::exc(
        ExcType::TypeError, fmt::format("expected string or bytes-like object, got '{}'", value_type_name(vm, value))));
}

std::expected<FnmatchText, RunError> fnmatch_path_text(VM& vm, const Value& value) {
    std::expected<PathBytes, RunError> path = path_arg_bytes(vm, value);
    if (!path) return std::unexpected(std::move(path.error()));
    if (path->is_bytes) return widened(path->bytes);
    return FnmatchText{ucd::to_utf32(path->bytes), false};
}

std::optional<RunError> fnmatch_kind_mismatch(const FnmatchText& name, const FnmatchText& pattern) {
    if (name.is_bytes && !pattern.is_bytes)
        return RunError::exc(ExcType::TypeError, "cannot use a string pattern on a bytes-like object");
    if (!name.is_bytes && pattern.is_bytes)
        return RunError::exc(ExcType::TypeError, "cannot use a bytes pattern on a string-like object");
    return std::nullopt;
}

}  // namespace orvik
