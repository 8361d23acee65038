// The functions of the collections module: namedtuple, which makes a named-tuple class. The
// module's types (deque, defaultdict, Counter) are builtin types of their own.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/named_tuple_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/module_functions.h"
#include "orvik/operators/operators.h"
#include "orvik/strings/py_str.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"
#include "yarl_python_parser/identifier.h"

namespace orvik {

namespace {

using P = NativeParam;

constexpr std::array<std::string_view, 35> kKeywords = {
    "False", "None",   "True",    "and",      "as",       "assert", "async", "await", "break",
    "class", "continue", "def",   "del",      "elif",     "else",   "except", "finally", "for",
    "from",  "global", "if",      "import",   "in",       "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",   "return",   "try",      "while",  "with",  "yield"};

bool is_keyword(std::string_view name) {
    return std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end();
}

RunError invalid_name(std::string_view text, std::string_view problem) {
    return RunError::exc(ExcType::ValueError, fmt::format("Type names and field names {}: '{}'", problem, text));
}

// The check every type and field name passes.
std::optional<RunError> check_name(std::string_view name) {
    if (is_keyword(name)) return invalid_name(name, "cannot be a keyword");
    if (!yarl::parser::is_identifier(name)) return invalid_name(name, "must be valid identifiers");
    return std::nullopt;
}

// str() of every item of the field names: a str is split at commas and whitespace first.
std::expected<std::vector<std::string>, RunError> field_texts(VM& vm, const Value& field_names) {
    std::vector<std::string> out;
    if (std::optional<std::string_view> text = str_value_text(field_names, vm.heap, vm.interns)) {
        std::string word;
        for (const char c : *text) {
            if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                if (!word.empty()) out.push_back(std::exchange(word, {}));
            } else {
                word += c;
            }
        }
        if (!word.empty()) out.push_back(word);
        return out;
    }
    auto items = collect_iterable(vm, field_names);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
    for (const Value& item : held.get()) {
        auto text = py_str_text(vm, item);
        if (!text) return std::unexpected(std::move(text.error()));
        out.push_back(std::move(*text));
    }
    return out;
}

std::expected<Value, RunError> namedtuple(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "namedtuple", ArgErrorStyle::Python,
        {P::positional("typename", true), P::positional("field_names", true), P::keyword_only("rename"),
         P::keyword_only("defaults"), P::keyword_only("module")});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues held{std::move(*bound), vm.heap};
    for (size_t i = 0; i < 2; ++i)
        if (!held.values[i]) return std::unexpected(missing_argument_error(signature, i));
    auto type_name = py_str_text(vm, *held.values[0]);
    if (!type_name) return std::unexpected(std::move(type_name.error()));
    auto names = field_texts(vm, *held.values[1]);
    if (!names) return std::unexpected(std::move(names.error()));
    bool rename = false;
    if (held.values[2]) {
        auto truth = value_truth(vm, *held.values[2]);
        if (!truth) return std::unexpected(std::move(truth.error()));
        rename = *truth;
    }
    if (rename) {
        std::set<std::string> seen;
        for (size_t i = 0; i < names->size(); ++i) {
            std::string& name = (*names)[i];
            if (check_name(name) || name.starts_with('_') || seen.contains(name)) name = fmt::format("_{}", i);
            seen.insert(name);
        }
    }
    if (auto bad = check_name(*type_name)) return std::unexpected(std::move(*bad));
    for (const std::string& name : *names)
        if (auto bad = check_name(name)) return std::unexpected(std::move(*bad));
    std::set<std::string> seen;
    for (const std::string& name : *names) {
        if (name.starts_with('_') && !rename) {
            return std::unexpected(
                RunError::exc(ExcType::ValueError, fmt::format("Field names cannot start with an underscore: '{}'", name)));
        }
        if (!seen.insert(name).second) {
            return std::unexpected(
                RunError::exc(ExcType::ValueError, fmt::format("Encountered duplicate field name: '{}'", name)));
        }
    }
    std::vector<Value> defaults;
    if (held.values[3] && !held.values[3]->is_none()) {
        auto items = collect_iterable(vm, *held.values[3]);
        if (!items) return std::unexpected(std::move(items.error()));
        defaults = std::move(*items);
        if (defaults.size() > names->size()) {
            for (const Value& v : defaults) vm.heap.release(v);
            return std::unexpected(RunError::exc(ExcType::TypeError, "Got more default values than field names"));
        }
    }
    std::vector<StringId> fields;
    fields.reserve(names->size());
    for (const std::string& name : *names) fields.push_back(vm.interns.intern(name));
    Value module = Value::intern_string(vm.interns.intern("__main__"));
    if (held.values[4] && !held.values[4]->is_none()) module = *std::exchange(held.values[4], std::nullopt);
    return allocate_named_tuple_class(vm, *type_name, std::move(fields), std::move(defaults), module);
}

}  // namespace

ValueResult dispatch_collections(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<CollectionsFunction>(function)) {
        case CollectionsFunction::Namedtuple: return namedtuple(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("collections has one function");
}

}  // namespace orvik
