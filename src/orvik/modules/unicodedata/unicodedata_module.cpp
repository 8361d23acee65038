// The functions of the unicodedata module: argument checks with CPython's texts, then the
// answers of unicode_answers.h. Every call returns a new value (or the caller's default).
#include <fmt/format.h>

#include <algorithm>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/release.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/unicodedata/unicode_answers.h"
#include "orvik/modules/unicodedata/unicode_char_argument.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

// category, lookup and combining take exactly one positional argument and no keywords.
std::expected<Value, RunError> single_argument(VM& vm, std::string_view function, ArgValues&& args) {
    if (args.positional_count() != 1 || args.has_keywords()) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count(function, 1, given));
    }
    ArgValues::Sources sources = std::move(args).into_sources();
    return sources.positional.take();
}

ValueResult category(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> arg = single_argument(vm, "category", std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> value(*arg, vm.heap);
    std::expected<char32_t, RunError> c = unicode_char_argument("category", value.get(), false, vm);
    if (!c) return std::unexpected(std::move(c.error()));
    return str_value_from_slice(unicode_category(*c), vm.heap, AsciiHint::Yes);
}

ValueResult combining(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> arg = single_argument(vm, "combining", std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> value(*arg, vm.heap);
    std::expected<char32_t, RunError> c = unicode_char_argument("combining", value.get(), false, vm);
    if (!c) return std::unexpected(std::move(c.error()));
    return Value::integer(unicode_combining(*c));
}

ValueResult lookup(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> arg = single_argument(vm, "lookup", std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> value(*arg, vm.heap);
    std::optional<std::string_view> name = str_operand_text(vm, value.get());
    if (!name) return std::unexpected(expected_type_error("string", value_type_name(vm, value.get())));
    if (std::optional<char32_t> c = unicode_lookup(*name)) {
        std::string text;
        ucd::append_utf8(text, *c);
        return str_value_from_counted(std::move(text), 1, vm.heap);
    }
    // KeyError shows its argument as repr() writes it.
    HeapGuard<Value> message(str_value_from_string(fmt::format("undefined character name '{}'", *name), vm.heap),
                             vm.heap);
    std::expected<std::string, RunError> shown = py_repr_text(vm, message.get());
    if (!shown) return std::unexpected(std::move(shown.error()));
    return std::unexpected(RunError::exc(ExcType::KeyError, std::move(*shown)));
}

ValueResult name(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "name", ArgErrorStyle::PositionalExpected, {P::positional_only("chr", true), P::positional_only("default", false)},
        NativeFlags{.error_name = "unicodedata.name"});
    HeapGuard<ArgSlots> slots(ArgSlots(signature), vm.heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound)
        return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> chr(*slots->take(0), vm.heap);
    std::optional<Value> fallback = slots->take(1);
    HeapGuard<Value> fallback_guard(fallback.value_or(Value::none()), vm.heap);
    std::expected<char32_t, RunError> c = unicode_char_argument("name", chr.get(), true, vm);
    if (!c) return std::unexpected(std::move(c.error()));
    if (std::optional<std::string> text = unicode_name(*c))
        return str_value_from_string(std::move(*text), vm.heap, AsciiHint::Yes);
    if (fallback) return fallback_guard.take();
    return std::unexpected(RunError::exc(ExcType::ValueError, "no such name"));
}

// normalize and is_normalized: the form and the text, both str, the form parsed after both
// types are checked.
struct FormAndText {
    HeapGuard<Value> form;
    HeapGuard<Value> text;
    NormalizationForm parsed;
};

std::expected<FormAndText, RunError> form_and_text(VM& vm, std::string_view function, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature normalize_signature = NativeSignature::make(
        "normalize", ArgErrorStyle::PositionalExpected,
        {P::positional_only("form", true), P::positional_only("unistr", true)},
        NativeFlags{.error_name = "unicodedata.normalize"});
    static const NativeSignature is_normalized_signature = NativeSignature::make(
        "is_normalized", ArgErrorStyle::PositionalExpected,
        {P::positional_only("form", true), P::positional_only("unistr", true)},
        NativeFlags{.error_name = "unicodedata.is_normalized"});
    const NativeSignature& signature = function == "normalize" ? normalize_signature : is_normalized_signature;
    HeapGuard<ArgSlots> slots(ArgSlots(signature), vm.heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound)
        return std::unexpected(std::move(bound.error()));
    FormAndText out{HeapGuard<Value>(*slots->take(0), vm.heap), HeapGuard<Value>(*slots->take(1), vm.heap),
                    NormalizationForm::NFC};
    for (int i = 0; i < 2; ++i) {
        const Value& v = i == 0 ? out.form.get() : out.text.get();
        if (!str_operand_text(vm, v))
            return std::unexpected(
                type_error(fmt::format("{}() argument {} must be str, not {}", function, i + 1, value_type_name(vm, v))));
    }
    std::expected<NormalizationForm, RunError> parsed = parse_normalization_form(*str_operand_text(vm, out.form.get()));
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    out.parsed = *parsed;
    return out;
}

ValueResult normalize(VM& vm, ArgValues&& args) {
    std::expected<FormAndText, RunError> input = form_and_text(vm, "normalize", std::move(args));
    if (!input) return std::unexpected(std::move(input.error()));
    // The result grows piece by piece; each new buffer is checked whole against the memory limit
    // before it is taken (the old one is still held while the text moves over).
    NormalizedPieces pieces(input->parsed, *str_operand_text(vm, input->text.get()));
    std::u32string piece;
    std::string encoded;
    std::string out;
    uint64_t chars = 0;
    while (pieces.next(piece)) {
        encoded.clear();
        for (char32_t c : piece) ucd::append_utf8(encoded, c);
        const uint64_t needed = out.size() + encoded.size();
        if (needed > out.capacity()) {
            const uint64_t capacity = std::max<uint64_t>(needed, 2 * static_cast<uint64_t>(out.capacity()));
            if (std::optional<ResourceError> e = vm.heap.tracker().check_memory(capacity))
                return std::unexpected(resource_error_into_exception(*e));
            out.reserve(capacity);
        }
        out += encoded;
        chars += piece.size();
    }
    return str_value_from_counted(std::move(out), chars, vm.heap);
}

ValueResult is_normalized(VM& vm, ArgValues&& args) {
    std::expected<FormAndText, RunError> input = form_and_text(vm, "is_normalized", std::move(args));
    if (!input) return std::unexpected(std::move(input.error()));
    return Value::boolean(unicode_is_normalized(input->parsed, *str_operand_text(vm, input->text.get())));
}

}  // namespace

ValueResult dispatch_unicodedata(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<UnicodedataFunction>(function)) {
        case UnicodedataFunction::Category: return category(vm, std::move(args));
        case UnicodedataFunction::Name: return name(vm, std::move(args));
        case UnicodedataFunction::Lookup: return lookup(vm, std::move(args));
        case UnicodedataFunction::Combining: return combining(vm, std::move(args));
        case UnicodedataFunction::Normalize: return normalize(vm, std::move(args));
        case UnicodedataFunction::IsNormalized: return is_normalized(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("unicodedata has six functions");
}

}  // namespace orvik
