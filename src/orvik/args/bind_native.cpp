#include "orvik/args/bind_native.h"

#include <string>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/str_value.h"

namespace orvik {

NativeSignature NativeSignature::make(std::string_view name, ArgErrorStyle style,
                                      std::initializer_list<NativeParam> params, NativeFlags flags) {
    NativeSignature s;
    s.error_name = flags.error_name;
    s.name = name;
    s.params.assign(params.begin(), params.end());
    s.style = style;
    s.accepts_var_args = flags.accepts_var_args;
    s.accepts_var_kwargs = flags.accepts_var_kwargs;
    s.check_total = flags.check_total;
    s.expected_at_most = flags.expected_at_most;
    s.no_keywords = flags.no_keywords;
    ORVIK_ASSERT_MSG(s.params.size() <= kMaxNativeParams, "{} declares {} parameters", name, s.params.size());
    uint64_t positional_only = 0;
    bool keyword_only_seen = false;
    for (NativeParam& p : s.params) {
        if (p.kind == NativeParamKind::KeywordOnly) {
            keyword_only_seen = true;
            ORVIK_ASSERT_MSG(!p.required, "{}: keyword-only parameter '{}' is required", name, p.name);
        } else {
            ORVIK_ASSERT_MSG(!keyword_only_seen, "{}: positional parameter '{}' after a keyword-only one", name, p.name);
            ++s.max_positional;
            if (p.required) ++s.min_positional;
            if (p.kind == NativeParamKind::PositionalOnly) ++positional_only;
        }
        if (s.no_keywords || p.static_id == kNoStaticId) {
            p.static_id = kNoStaticId;
        } else {
            p.static_id = static_string_lookup(p.name);
            ORVIK_ASSERT_MSG(p.static_id != kNoStaticId, "{}: parameter name '{}' is not a static string", name, p.name);
        }
    }
    s.min_positional_only = std::min(positional_only, s.min_positional);
    if (style == ArgErrorStyle::AnonymousDeferred || style == ArgErrorStyle::NamedDeferred) {
        s.has_keyword_only = keyword_only_seen;
    }
    return s;
}

ArgSlots::ArgSlots(const NativeSignature& signature) : signature_(&signature) {}

std::optional<Value>& ArgSlots::slot(size_t i) {
    if (i >= size()) platform::panic(fmt::format("{}: no parameter {}", signature_->name, i));
    return slots_[i];
}

const std::optional<Value>& ArgSlots::slot(size_t i) const {
    if (i >= size()) platform::panic(fmt::format("{}: no parameter {}", signature_->name, i));
    return slots_[i];
}

std::optional<RunError> ArgSlots::take_error() {
    std::unique_ptr<DeferredArgErrors> stash = std::move(deferred);
    if (!stash) return std::nullopt;
    if (stash->duplicate) return std::move(stash->duplicate->second);
    return std::move(stash->unexpected_keyword);
}

BoundValues::~BoundValues() {
    for (std::optional<Value>& v : values)
        if (v) heap.release(*v);
}

void drop_with_heap(ArgSlots&& slots, Heap& heap) {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (std::optional<Value> v = slots.take(i)) heap.release(*v);
    }
    for (const Value& v : slots.var_args) heap.release(v);
    slots.var_args.clear();
    for (const auto& [k, v] : slots.var_kwargs) {
        heap.release(k);
        heap.release(v);
    }
    slots.var_kwargs.clear();
    slots.deferred.reset();
}

// ---- the error families ------------------------------------------------------------------------

namespace {

bool is_deferred_style(ArgErrorStyle s) {
    return s == ArgErrorStyle::AnonymousDeferred || s == ArgErrorStyle::NamedDeferred;
}

}  // namespace

RunError missing_argument_error(const NativeSignature& s, size_t index) {
    if (index >= s.params.size()) platform::panic(fmt::format("{}: no parameter {}", s.name, index));
    const NativeParam& p = s.params[index];
    const std::string_view one[] = {p.name};
    if (index >= s.max_positional && is_deferred_style(s.style)) return type_error_missing_kwonly(s.name, one);
    switch (s.style) {
        case ArgErrorStyle::NamedDeferred:
            return type_error_missing_arg_pos(s.name, p.name, index + 1);
        case ArgErrorStyle::AnonymousDeferred:
            return type_error_function_missing_arg(p.name, index + 1);
        default:
            return type_error_missing_positional(s.name, one);
    }
}

std::pair<RunError, bool> duplicate_argument_error(const NativeSignature& s, size_t index, const NativeParam& p) {
    if (p.kind == NativeParamKind::KeywordOnly) return {type_error_multiple_values_kw(s.name, p.name), false};
    switch (s.style) {
        case ArgErrorStyle::Builtin:
            return {type_error_given_by_name_and_position(s.name, p.name, index + 1), false};
        case ArgErrorStyle::AnonymousDeferred:
            return {type_error_given_by_name_and_position(std::nullopt, p.name, index + 1), true};
        case ArgErrorStyle::NamedDeferred:
            return {type_error_given_by_name_and_position(s.name, p.name, index + 1), true};
        default:
            return {type_error_multiple_values(s.name, p.name), false};
    }
}

std::optional<RunError> positional_count_error(const NativeSignature& s, uint64_t p) {
    const bool range = s.min_positional != s.max_positional;
    const bool takes = s.style == ArgErrorStyle::PositionalTakes;
    if (p < s.min_positional) {
        if (range) {
            return takes ? type_error_takes_at_least(s.name, s.min_positional, p)
                         : type_error_at_least_args(s.name, s.min_positional, p);
        }
        return takes ? type_error_takes_exactly(s.name, s.min_positional, p)
                     : type_error_expected_args(s.name, s.min_positional, p);
    }
    if (p > s.max_positional) {
        if (range) {
            return takes ? type_error_takes_at_most(s.name, s.max_positional, p, false)
                         : type_error_at_most_args(s.name, s.max_positional, p);
        }
        return takes ? type_error_takes_exactly(s.name, s.min_positional, p)
                     : type_error_expected_args(s.name, s.min_positional, p);
    }
    return std::nullopt;
}

RunError too_many_total_error(const NativeSignature& s, uint64_t p, uint64_t k) {
    const uint64_t n = s.params.size();
    if (s.style == ArgErrorStyle::AnonymousDeferred) return type_error_function_at_most(n, p + k);
    return type_error_takes_at_most(s.name, n, p + k, p == 0);
}

RunError too_many_positional_error(const NativeSignature& s, uint64_t p, uint64_t k) {
    const uint64_t t = p + k;
    const uint64_t n = s.params.size();
    switch (s.style) {
        case ArgErrorStyle::Python:
        case ArgErrorStyle::PositionalExpected:
            return type_error_at_most_args(s.name, s.max_positional, p);
        case ArgErrorStyle::PositionalTakes:
            return type_error_takes_at_most(s.name, s.max_positional, p, false);
        default:
            break;
    }
    if (s.style == ArgErrorStyle::NamedDeferred && s.has_keyword_only && s.min_positional == s.max_positional &&
        t <= n) {
        return type_error_positional_count(s.name, s.max_positional, p, true);
    }
    if (s.min_positional_only > 0) return type_error_takes_at_most(s.name, s.max_positional, t, false);
    if (s.style == ArgErrorStyle::Builtin) return type_error_at_most_args(s.name, s.max_positional, t);
    if (s.style == ArgErrorStyle::AnonymousDeferred) {
        if (!s.has_keyword_only) return type_error_function_at_most(s.max_positional, t);
        if (t > n && n > s.max_positional) return type_error_function_at_most(n, t);
        return type_error_function_at_most_positional(s.max_positional, t);
    }
    // NamedDeferred
    if (s.has_keyword_only && t <= n) {
        return type_error_positional_count(s.name, s.max_positional, p, s.min_positional == s.max_positional);
    }
    return type_error_takes_at_most(s.name, s.has_keyword_only ? n : s.max_positional, t, false);
}

// ---- binding -----------------------------------------------------------------------------------

namespace {

// The static id of a str key: an interned string's own, or the lookup of the text.
uint16_t key_static_id(VM& vm, Value key, std::string_view text) {
    if (key.is(ValueKind::InternString)) {
        const StringId id = key.string_id();
        if (id.index() <= kEmptyStringId.index()) return static_cast<uint16_t>(id.index());
        return vm.interns.string_entry(id).static_id();
    }
    return static_string_lookup(text);
}

void stash_unexpected(ArgSlots& slots, RunError error) {
    if (!slots.deferred) slots.deferred = std::make_unique<DeferredArgErrors>();
    if (!slots.deferred->unexpected_keyword) slots.deferred->unexpected_keyword = std::move(error);
}

void stash_duplicate(ArgSlots& slots, size_t index, RunError error) {
    if (!slots.deferred) slots.deferred = std::make_unique<DeferredArgErrors>();
    auto& d = slots.deferred->duplicate;
    if (d && d->first <= index) return;
    d.emplace(index, std::move(error));
}

// The two sources of a call that takes the general road; whatever is left is released.
struct Sources {
    Heap& heap;
    PositionalArgs positional;
    std::optional<KwargsIter> keywords;

    ~Sources() {
        drop_with_heap(std::move(positional), heap);
        if (keywords) drop_with_heap(std::move(*keywords), heap);
    }
};

}  // namespace

std::expected<void, RunError> bind_native_args(const NativeSignature& s, ArgSlots& slots, ArgValues&& args, VM& vm) {
    // Fast paths: zero, one or two positional values that fit.
    switch (args.form.index()) {
        case 0:
            if (s.min_positional == 0) return {};
            break;
        case 1:
            if (s.min_positional <= 1 && s.max_positional >= 1) {
                slots.slot(0) = std::get<args::One>(std::exchange(args.form, args::Empty{})).a;
                return {};
            }
            break;
        case 2:
            if (s.min_positional <= 2 && s.max_positional >= 2) {
                const args::Two two = std::get<args::Two>(std::exchange(args.form, args::Empty{}));
                slots.slot(0) = two.a;
                slots.slot(1) = two.b;
                return {};
            }
            break;
        default:
            break;
    }

    Sources src{vm.heap, PositionalArgs(), std::nullopt};
    {
        ArgValues::Sources sources = std::move(args).into_sources();
        src.positional = std::move(sources.positional);
        src.keywords.emplace(std::move(sources.keywords));
    }
    const uint64_t p = src.positional.size();
    const uint64_t k = src.keywords->size();
    const uint64_t n = s.params.size();

    if (s.no_keywords && k >= 1) return std::unexpected(type_error_kwargs_unsupported(s.name));
    if (s.style == ArgErrorStyle::PositionalTakes || s.style == ArgErrorStyle::PositionalExpected) {
        if (k >= 1) return std::unexpected(type_error_no_kwargs(s.shown_error_name()));
        if (auto e = positional_count_error(s, p)) return std::unexpected(std::move(*e));
    }
    if (k == 0 && s.expected_at_most && p > s.max_positional) {
        return std::unexpected(type_error_at_most_args(s.name, s.max_positional, p));
    }
    if (s.check_total && p + k > n) return std::unexpected(too_many_total_error(s, p, k));
    if (s.min_positional_only > 0 && p < s.min_positional_only &&
        (s.style == ArgErrorStyle::Builtin || is_deferred_style(s.style) || s.style == ArgErrorStyle::PositionalTakes)) {
        if (s.style == ArgErrorStyle::NamedDeferred && s.has_keyword_only && s.min_positional == s.max_positional) {
            return std::unexpected(type_error_positional_count(s.name, s.max_positional, p, true));
        }
        return std::unexpected(type_error_takes_at_least_positional(s.name, s.min_positional_only, p));
    }
    bool surplus = false;
    if (p > s.max_positional && !s.accepts_var_args) {
        if (s.style != ArgErrorStyle::Python) return std::unexpected(too_many_positional_error(s, p, k));
        surplus = true;
    }

    const uint64_t direct = std::min(p, s.max_positional);
    for (uint64_t i = 0; i < direct; ++i) slots.slot(i) = src.positional.take();
    if (s.accepts_var_args) extend_values_from_positional(slots.var_args, std::move(src.positional));

    while (auto entry = src.keywords->next()) {
        const auto [key, value] = *entry;
        const std::optional<std::string_view> text = str_value_text(key, vm.heap, vm.interns);
        if (!text) {
            vm.heap.release(key);
            vm.heap.release(value);
            return std::unexpected(type_error_keywords_must_be_strings());
        }
        const uint16_t id = key_static_id(vm, key, *text);
        std::optional<size_t> match;
        if (id != kNoStaticId) {
            for (size_t i = 0; i < n; ++i) {
                if (s.params[i].static_id == id) {
                    match = i;
                    break;
                }
            }
        }
        if (match) {
            const NativeParam& param = s.params[*match];
            if (param.kind == NativeParamKind::PositionalOnly) {
                vm.heap.release(key);
                vm.heap.release(value);
                return std::unexpected(type_error_positional_only_as_kw(s.name, param.name));
            }
            vm.heap.release(key);
            std::optional<Value>& slot = slots.slot(*match);
            if (!slot) {
                slot = value;
                continue;
            }
            vm.heap.release(value);
            auto [error, deferred] = duplicate_argument_error(s, *match, param);
            if (!deferred) return std::unexpected(std::move(error));
            stash_duplicate(slots, *match, std::move(error));
            continue;
        }
        if (s.accepts_var_kwargs) {
            slots.var_kwargs.emplace_back(key, value);
            continue;
        }
        vm.heap.release(value);
        if (is_deferred_style(s.style)) {
            if (!slots.deferred || !slots.deferred->unexpected_keyword) {
                stash_unexpected(slots, s.style == ArgErrorStyle::AnonymousDeferred
                                            ? type_error_unexpected_kwarg_anon(*text)
                                            : type_error_unexpected_kwarg(s.name, *text));
            }
            vm.heap.release(key);
            continue;
        }
        RunError error = type_error_unexpected_kwarg(s.shown_error_name(), *text);
        vm.heap.release(key);
        return std::unexpected(std::move(error));
    }

    if (surplus) {
        uint64_t kwonly_given = 0;
        for (size_t i = s.max_positional; i < n; ++i) kwonly_given += slots.has(i);
        return std::unexpected(
            type_error_too_many_positional(s.name, s.min_positional, s.max_positional, p, kwonly_given));
    }
    if (is_deferred_style(s.style)) return {};
    std::vector<std::string_view> missing;
    for (size_t i = 0; i < s.max_positional; ++i) {
        if (s.params[i].required && !slots.has(i)) missing.push_back(s.params[i].name);
    }
    if (!missing.empty()) return std::unexpected(type_error_missing_positional(s.name, missing));
    for (size_t i = s.max_positional; i < n; ++i) {
        if (s.params[i].required && !slots.has(i)) missing.push_back(s.params[i].name);
    }
    if (!missing.empty()) return std::unexpected(type_error_missing_kwonly(s.name, missing));
    return {};
}

std::expected<NativeArgValues, RunError> bind_native_values(const NativeSignature& signature, ArgValues&& args, VM& vm) {
    ArgSlots slots(signature);
    std::expected<void, RunError> bound = bind_native_args(signature, slots, std::move(args), vm);
    std::optional<RunError> error = bound ? slots.take_error() : std::optional<RunError>(std::move(bound.error()));
    NativeArgValues values{};
    if (!error)
        for (size_t i = 0; i < signature.params.size(); ++i) values[i] = slots.take(i);
    drop_with_heap(std::move(slots), vm.heap);
    if (error) return std::unexpected(std::move(*error));
    return values;
}

}  // namespace orvik
