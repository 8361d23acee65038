// The functions of the fnmatch module: shell-style matching of names (glob.h), without case
// folding or any treatment of path separators, so fnmatch and fnmatchcase differ only in the
// arguments they accept. Patterns are translated anew on every call.
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/iteration.h"
#include "orvik/heap/release.h"
#include "orvik/modules/fnmatch/fnmatch_text.h"
#include "orvik/modules/fnmatch/glob.h"
#include "orvik/modules/module_functions.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/types/list.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using P = NativeParam;

// The parameters' values, all required; two positional values (one for translate) are taken
// as they are.
std::expected<std::array<Value, 2>, RunError> bind_required(VM& vm, const NativeSignature& signature, ArgValues&& args) {
    const size_t count = signature.params.size();
    if (!args.has_keywords() && args.positional_count() == count) {
        ArgValues::Sources sources = std::move(args).into_sources();
        std::array<Value, 2> out{Value::none(), Value::none()};
        for (size_t i = 0; i < count; ++i) out[i] = sources.positional.take();
        return out;
    }
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    for (size_t i = 0; i < count; ++i) {
        if (!(*bound)[i]) {
            for (size_t k = 0; k < count; ++k)
                if ((*bound)[k]) vm.heap.release(*(*bound)[k]);
            return std::unexpected(missing_argument_error(signature, i));
        }
    }
    std::array<Value, 2> out{Value::none(), Value::none()};
    for (size_t i = 0; i < count; ++i) out[i] = *(*bound)[i];
    return out;
}

ValueResult match_one(VM& vm, const FnmatchText& name, const FnmatchText& pattern) {
    if (std::optional<RunError> mismatch = fnmatch_kind_mismatch(name, pattern)) return std::unexpected(std::move(*mismatch));
    const std::vector<GlobToken> tokens = translate_glob(pattern.code_points);
    std::expected<bool, ResourceError> matched = match_glob_tokens(tokens, name.code_points, vm.heap.tracker());
    if (!matched) return std::unexpected(resource_error_into_exception(matched.error()));
    return Value::boolean(*matched);
}

ValueResult fnmatch(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "fnmatch", ArgErrorStyle::Python, {P::positional("name", true), P::positional("pat", true)});
    std::expected<std::array<Value, 2>, RunError> values = bind_required(vm, signature, std::move(args));
    if (!values) return std::unexpected(std::move(values.error()));
    HeapGuard<Value> name_value((*values)[0], vm.heap);
    HeapGuard<Value> pattern_value((*values)[1], vm.heap);
    std::expected<FnmatchText, RunError> name = fnmatch_path_text(vm, name_value.get());
    if (!name) return std::unexpected(std::move(name.error()));
    std::expected<FnmatchText, RunError> pattern = fnmatch_path_text(vm, pattern_value.get());
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    return match_one(vm, *name, *pattern);
}

ValueResult fnmatchcase(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "fnmatchcase", ArgErrorStyle::Python, {P::positional("name", true), P::positional("pat", true)});
    std::expected<std::array<Value, 2>, RunError> values = bind_required(vm, signature, std::move(args));
    if (!values) return std::unexpected(std::move(values.error()));
    HeapGuard<Value> name_value((*values)[0], vm.heap);
    HeapGuard<Value> pattern_value((*values)[1], vm.heap);
    std::expected<FnmatchText, RunError> pattern = fnmatch_pattern_text(vm, pattern_value.get());
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    std::expected<FnmatchText, RunError> name = fnmatch_name_text(vm, name_value.get());
    if (!name) return std::unexpected(std::move(name.error()));
    return match_one(vm, *name, *pattern);
}

ValueResult filter(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "filter", ArgErrorStyle::Python, {P::positional("names", true), P::positional("pat", true)});
    std::expected<std::array<Value, 2>, RunError> values = bind_required(vm, signature, std::move(args));
    if (!values) return std::unexpected(std::move(values.error()));
    HeapGuard<Value> names((*values)[0], vm.heap);
    HeapGuard<Value> pattern_value((*values)[1], vm.heap);
    std::expected<FnmatchText, RunError> pattern = fnmatch_path_text(vm, pattern_value.get());
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    const std::vector<GlobToken> tokens = translate_glob(pattern->code_points);

    std::expected<Value, RunError> iterator_value = py_iter(vm, names.get());
    if (!iterator_value) return std::unexpected(std::move(iterator_value.error()));
    HeapGuard<Value> iterator(*iterator_value, vm.heap);
    HeapGuard<std::vector<Value>> kept(std::vector<Value>{}, vm.heap);
    for (uint64_t count = 0;; ++count) {
        if (count % 64 == 63) {
            if (std::optional<RunError> error = limits_error(vm)) return std::unexpected(std::move(*error));
        }
        std::expected<std::optional<Value>, RunError> next = py_iter_next(vm, iterator.get());
        if (!next) return std::unexpected(std::move(next.error()));
        if (!*next) break;
        HeapGuard<Value> element(**next, vm.heap);
        std::expected<FnmatchText, RunError> name = fnmatch_name_text(vm, element.get());
        if (!name) return std::unexpected(std::move(name.error()));
        if (std::optional<RunError> mismatch = fnmatch_kind_mismatch(*name, *pattern))
            return std::unexpected(std::move(*mismatch));
        std::expected<bool, ResourceError> matched = match_glob_tokens(tokens, name->code_points, vm.heap.tracker());
        if (!matched) return std::unexpected(resource_error_into_exception(matched.error()));
        if (*matched) kept->push_back(element.take());
    }
    List list;
    list.extend_values(kept.take());
    return vm.heap.allocate_value(std::move(list));
}

ValueResult translate(VM& vm, ArgValues&& args) {
    static const NativeSignature signature =
        NativeSignature::make("translate", ArgErrorStyle::Python, {P::positional("pat", true)});
    std::expected<std::array<Value, 2>, RunError> values = bind_required(vm, signature, std::move(args));
    if (!values) return std::unexpected(std::move(values.error()));
    HeapGuard<Value> pattern_value((*values)[0], vm.heap);
    std::expected<FnmatchText, RunError> pattern = fnmatch_pattern_text(vm, pattern_value.get());
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    if (pattern->is_bytes && !pattern->code_points.empty())
        return std::unexpected(
            RunError::exc(ExcType::TypeError, "decoding to str: need a bytes-like object, int found"));
    return str_value_from_string(glob_translate_text(translate_glob(pattern->code_points)), vm.heap);
}

}  // namespace

ValueResult dispatch_fnmatch(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<FnmatchFunction>(function)) {
        case FnmatchFunction::Fnmatch: return fnmatch(vm, std::move(args));
        case FnmatchFunction::Fnmatchcase: return fnmatchcase(vm, std::move(args));
        case FnmatchFunction::Filter: return filter(vm, std::move(args));
        case FnmatchFunction::Translate: return translate(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("fnmatch has four functions");
}

}  // namespace orvik
