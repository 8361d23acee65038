#include "orvik/modules/json/dump_options.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/operators/operators.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/types/list.h"

namespace orvik {

namespace {

// The items of a list, tuple or named tuple; none for any other value.
std::optional<std::span<const Value>> sequence_items(const Value& v) {
    if (!v.is_ref()) return std::nullopt;
    HeapEntry* e = v.entry();
    switch (e->kind()) {
        case HeapKind::List: return std::span<const Value>(e->data<List>().items);
        case HeapKind::Tuple: return e->data<Tuple>().items();
        case HeapKind::NamedTuple: return std::span<const Value>(e->data<NamedTuple>().items);
        default: return std::nullopt;
    }
}

std::expected<std::optional<std::string>, RunError> indent_text(VM& vm, const Value& indent) {
    if (indent.is_none()) return std::optional<std::string>();
    if (std::optional<std::string_view> text = str_value_text(indent, vm.heap, vm.interns))
        return std::optional<std::string>(std::string(*text));
    if (indent.is_int() || indent.is(ValueKind::Bool)) {
        const int64_t n = indent.is_int() ? indent.as_int() : indent.as_bool();
        const uint64_t spaces = n > 0 ? static_cast<uint64_t>(n) : 0;
        if (auto e = vm.heap.tracker().check_memory(spaces)) return std::unexpected(resource_error_into_exception(*e));
        return std::optional<std::string>(std::string(spaces, ' '));
    }
    if (indent.is(ValueKind::InternLongInt) || (indent.is_ref() && indent.entry()->kind() == HeapKind::LongInt))
        return std::unexpected(RunError::exc(index_overflow_error()));
    return std::unexpected(
        type_error(fmt::format("can't multiply sequence by non-int of type '{}'", value_type_name(vm, indent))));
}

std::expected<std::string, RunError> separator_text(VM& vm, const Value& item, std::string_view which) {
    if (std::optional<std::string_view> text = str_value_text(item, vm.heap, vm.interns)) return std::string(*text);
    return std::unexpected(
        type_error(fmt::format("make_encoder() argument {} must be str, not {}", which,
                               item.is_none() ? std::string("None") : value_type_name(vm, item))));
}

}  // namespace

std::expected<JsonDumpOptions, RunError> json_dump_options(VM& vm, const JsonDumpArgs& args, uint8_t mode) {
    JsonDumpOptions out;
    std::optional<std::span<const Value>> separators;
    if (!args.separators.is_none()) {
        separators = sequence_items(args.separators);
        if (!separators)
            return std::unexpected(type_error(
                fmt::format("cannot unpack non-iterable {} object", value_type_name(vm, args.separators))));
        if (separators->size() != 2) return std::unexpected(value_error_unpack_count(2, separators->size()));
    }
    if (mode != 0) {
        std::expected<std::optional<std::string>, RunError> indent = indent_text(vm, args.indent);
        if (!indent) return std::unexpected(std::move(indent.error()));
        out.indent = std::move(*indent);
    }
    if (mode == 2 && separators) {
        std::expected<std::string, RunError> item = separator_text(vm, (*separators)[0], "6");
        if (!item) return std::unexpected(std::move(item.error()));
        std::expected<std::string, RunError> key = separator_text(vm, (*separators)[1], "5");
        if (!key) return std::unexpected(std::move(key.error()));
        out.item_separator = std::move(*item);
        out.key_separator = std::move(*key);
    }
    out.flags = 0;
    const std::pair<const Value*, uint8_t> flags[] = {{&args.sort_keys, JsonDumpOptions::kSortKeys},
                                                     {&args.ensure_ascii, JsonDumpOptions::kEnsureAscii},
                                                     {&args.allow_nan, JsonDumpOptions::kAllowNan},
                                                     {&args.skipkeys, JsonDumpOptions::kSkipKeys}};
    for (const auto& [value, bit] : flags) {
        std::expected<bool, RunError> truth = value_truth(vm, *value);
        if (!truth) return std::unexpected(std::move(truth.error()));
        if (*truth) out.flags |= bit;
    }
    if (!separators && out.indent) out.item_separator = ",";
    return out;
}

}  // namespace orvik
