#include "orvik/modules/os/path_args.h"

#include <fmt/format.h>

#include <limits>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/operators/operators.h"
#include "orvik/types/numbers.h"
#include "orvik/types/os.h"
#include "orvik/types/str.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

// How an integer argument reads as a descriptor: its decimal text, or an overflow.
struct FdReading {
    std::optional<std::string> text;
    bool above = false;
};

const types::BigInt* big_int_of(VM& vm, const Value& v) {
    if (v.is(ValueKind::InternLongInt)) return &vm.interns.get_long_int(v.long_int_id()).value;
    if (v.is_ref() && v.entry()->kind() == HeapKind::LongInt) return &v.entry()->data<LongInt>().value;
    return nullptr;
}

std::optional<FdReading> fd_from_value(VM& vm, const Value& v) {
    if (v.is(ValueKind::Bool)) return FdReading{std::string(v.as_bool() ? "True" : "False")};
    if (v.is_int()) {
        const int64_t i = v.as_int();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
            return FdReading{std::nullopt, i > 0};
        return FdReading{fmt::format("{}", i)};
    }
    if (const types::BigInt* big = big_int_of(vm, v)) return FdReading{std::nullopt, !big->is_negative()};
    return std::nullopt;
}

// The path text of a str, a Path object or a directory entry.
std::optional<std::string> path_text_of(VM& vm, const Value& v) {
    if (std::optional<std::string_view> text = str_operand_text(vm, v)) return std::string(*text);
    if (v.is_ref() && v.entry()->kind() == HeapKind::Path) return std::string(v.entry()->data<Path>().text.view());
    if (std::optional<std::string_view> entry = dir_entry_path(v)) return std::string(*entry);
    return std::nullopt;
}

std::string_view accepted_kinds(PathArgMode mode, bool refused_bytes) {
    switch (mode) {
        case PathArgMode::PathOnly: return refused_bytes ? "string or os.PathLike" : "string, bytes or os.PathLike";
        case PathArgMode::PathOrFd:
            return refused_bytes ? "string, os.PathLike or integer" : "string, bytes, os.PathLike or integer";
        case PathArgMode::PathFdOrNone:
            return refused_bytes ? "string, os.PathLike, integer or None"
                                 : "string, bytes, os.PathLike, integer or None";
    }
    return "";
}

}  // namespace

bool is_descriptor_value(const Value& value) { return value.is(ValueKind::Bool) || value.is_int(); }

std::expected<std::string, PathArgError> path_arg_from_value(VM& vm, const Value& value, PathArgMode mode) {
    if (mode != PathArgMode::PathOnly) {
        if (std::optional<FdReading> fd = fd_from_value(vm, value)) {
            PathArgError e;
            if (fd->text) {
                e.kind = PathArgError::Kind::BadFd;
                if (mode == PathArgMode::PathOrFd) e.fd = std::move(fd->text);
            } else {
                e.kind = PathArgError::Kind::FdOverflow;
                e.above = fd->above;
            }
            return std::unexpected(std::move(e));
        }
    }
    if (std::optional<std::string> text = path_text_of(vm, value)) return std::move(*text);
    PathArgError e;
    e.type_name = value_type_name(vm, value);
    e.accepted = accepted_kinds(mode, e.type_name == "bytes");
    return std::unexpected(std::move(e));
}

effect::DeferredError path_arg_error_parts(const PathArgError& error, std::string_view function,
                                           std::string_view parameter) {
    switch (error.kind) {
        case PathArgError::Kind::Type:
            return {ExcType::TypeError,
                    fmt::format("{}: {} should be {}, not {}", function, parameter, error.accepted, error.type_name)};
        case PathArgError::Kind::BadFd:
            return {ExcType::OSError, error.fd ? fmt::format("[Errno 9] Bad file descriptor: {}", *error.fd)
                                               : std::string("[Errno 9] Bad file descriptor")};
        case PathArgError::Kind::FdOverflow:
            return {ExcType::OverflowError, error.above ? "fd is greater than maximum" : "fd is less than minimum"};
    }
    return {};
}

RunError path_arg_error_into_run_error(const PathArgError& error, std::string_view function,
                                       std::string_view parameter) {
    effect::DeferredError parts = path_arg_error_parts(error, function, parameter);
    return RunError::exc(parts.type, std::move(parts.message));
}

std::expected<PathBytes, RunError> path_arg_bytes(VM& vm, const Value& value) {
    if (std::optional<std::string> text = path_text_of(vm, value)) return PathBytes{std::move(*text), false};
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, value)) return PathBytes{std::string(*bytes), true};
    return std::unexpected(
        type_error(fmt::format("expected str, bytes or os.PathLike object, not {}", value_type_name(vm, value))));
}

std::expected<PathBytes, RunError> path_arg_bytes_named(VM& vm, const Value& value, std::string_view function) {
    if (std::optional<std::string> text = path_text_of(vm, value)) return PathBytes{std::move(*text), false};
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, value)) return PathBytes{std::string(*bytes), true};
    return std::unexpected(type_error(fmt::format("{}: path should be string, bytes or os.PathLike, not {}", function,
                                                  value_type_name(vm, value))));
}

Value path_value_from_bytes(VM& vm, std::string bytes, bool is_bytes) {
    if (is_bytes) return vm.heap.allocate_value(Bytes{std::move(bytes), 0});
    return str_value_from_string(std::move(bytes), vm.heap);
}

}  // namespace orvik
