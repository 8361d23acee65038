#include "orvik/args/bind_python.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

ParamSignature ParamSignature::make(std::vector<StringId> pos_only, uint64_t pos_only_defaults,
                                    std::vector<StringId> args, uint64_t args_defaults,
                                    std::optional<StringId> var_args, std::vector<StringId> kw_only,
                                    std::vector<std::optional<uint32_t>> kw_only_defaults,
                                    std::optional<StringId> var_kwargs) {
    ParamSignature s;
    s.pos_only_names = std::move(pos_only);
    s.pos_only_defaults_count = pos_only_defaults;
    s.args_names = std::move(args);
    s.args_defaults_count = args_defaults;
    s.var_args_name = var_args;
    s.kw_only_names = std::move(kw_only);
    if (!s.kw_only_names.empty()) s.kw_only_default_map = std::move(kw_only_defaults);
    s.var_kwargs_name = var_kwargs;
    return s;
}

ParamSignature ParamSignature::from_prepared(const FunctionSignature& p) {
    return make(p.positional_only.value_or(std::vector<StringId>{}), p.positional_only_defaults,
                p.params.value_or(std::vector<StringId>{}), p.param_defaults, p.var_args,
                p.keyword_only.value_or(std::vector<StringId>{}),
                p.keyword_only_defaults.value_or(std::vector<std::optional<uint32_t>>{}), p.var_kwargs);
}

size_t ParamSignature::default_count() const {
    size_t kw = 0;
    for (const auto& d : kw_only_default_map) kw += d.has_value();
    return pos_only_defaults_count + args_defaults_count + kw;
}

BindKind ParamSignature::compute_bind_kind() const {
    if (!pos_only_names.empty()) return BindKind::General;
    const bool only_plain = !has_var_args() && kw_only_names.empty() && !has_var_kwargs();
    if (only_plain && pos_only_defaults_count == 0 && args_defaults_count == 0) return BindKind::Simple;
    if (only_plain) return args_defaults_count != 0 ? BindKind::SimpleWithDefaults : BindKind::General;
    return BindKind::General;
}

namespace {

// Extra positional values from a vector at and beyond this count are first checked against the
// memory limit.
constexpr size_t kVarArgsCheckThreshold = 4097;

std::string_view text_of(VM& vm, StringId id) { return vm.string_text(id); }

RunError too_many_error(VM& vm, StringId name, uint64_t min, uint64_t max, uint64_t given, uint64_t kwonly) {
    return type_error_too_many_positional(text_of(vm, name), min, max, given, kwonly);
}

RunError missing_error(VM& vm, StringId name, std::span<const StringId> names, bool kw_only) {
    std::vector<std::string_view> texts;
    texts.reserve(names.size());
    for (StringId n : names) texts.push_back(text_of(vm, n));
    return kw_only ? type_error_missing_kwonly(text_of(vm, name), texts)
                   : type_error_missing_positional(text_of(vm, name), texts);
}

// The index of the name equal to `text` in `names`, when there is one.
std::optional<size_t> find_name(VM& vm, std::span<const StringId> names, const Value& key, std::string_view text) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (key.is(ValueKind::InternString) && key.string_id() == names[i]) return i;
        if (text_of(vm, names[i]) == text) return i;
    }
    return std::nullopt;
}

// What the general path holds while it binds; whatever is still held when it returns is
// released.
struct GeneralBind {
    VM& vm;
    PositionalArgs positional;
    std::optional<KwargsIter> keywords;
    // The entries of the **kwargs dict being built.
    DictStorage kwargs;
    bool kwargs_from_pairs = false;

    ~GeneralBind() {
        drop_with_heap(std::move(positional), vm.heap);
        if (keywords) drop_with_heap(std::move(*keywords), vm.heap);
        for (const DictEntry& e : kwargs.entries) {
            vm.heap.release(e.key);
            vm.heap.release(e.value);
        }
    }
};

// The positional-only parameters that the keyword entries name, in declaration order: ", "-joined
// for the message, empty when there are none.
std::string positional_only_keywords(VM& vm, const ParamSignature& s, std::string_view first_text,
                                     const KwargsIter& rest) {
    std::vector<std::string_view> keys{first_text};
    rest.for_each_remaining_key([&](const Value& key) {
        if (auto text = str_value_text(key, vm.heap, vm.interns)) keys.push_back(*text);
    });
    std::string names;
    for (StringId p : s.pos_only_names) {
        const std::string_view text = text_of(vm, p);
        if (std::find(keys.begin(), keys.end(), text) == keys.end()) continue;
        if (!names.empty()) names += ", ";
        names += text;
    }
    return names;
}

std::expected<void, RunError> bind_general(VM& vm, const ParamSignature& s, ArgValues&& args,
                                           std::span<const Value> defaults, StringId name) {
    const size_t P = s.pos_only_count(), A = s.args_count(), K = s.kw_only_count();
    const size_t va = s.has_var_args(), vk = s.has_var_kwargs();
    const size_t total = s.slot_count();
    const size_t pd = s.pos_only_defaults_count, ad = s.args_defaults_count;

    GeneralBind b{vm, PositionalArgs(), std::nullopt, DictStorage(), false};
    {
        ArgValues::Sources sources = std::move(args).into_sources();
        b.positional = std::move(sources.positional);
        KwargsValues keywords = std::move(sources.keywords);
        b.kwargs_from_pairs = std::holds_alternative<kwargs::Pairs>(keywords.form);
        if (!keywords.empty()) b.keywords.emplace(std::move(keywords));
    }
    const size_t n = b.positional.size();

    ValueStack& stack = vm.stack;
    const size_t base = stack.size();
    stack.append_fill(total, Value::undefined());
    Value* slots = stack.data() + base;  // valid until the stack grows (it does not below)

    // Positional values into the positional parameters.
    const size_t direct = std::min(n, P + A);
    for (size_t i = 0; i < direct; ++i) slots[i] = b.positional.take();

    // Surplus positional values.
    bool too_many = false;
    if (va) {
        const std::span<const Value> extra = b.positional.remaining();
        if (extra.size() >= kVarArgsCheckThreshold) {
            const uint64_t bytes = 16 * std::bit_ceil(static_cast<uint64_t>(extra.size()));
            if (auto violation = vm.heap.tracker().check_memory(bytes)) {
                return std::unexpected(resource_error_into_exception(*violation));
            }
        }
        slots[P + A] = allocate_tuple(extra, vm.heap);
        b.positional.advance(extra.size());
    } else if (n > P + A) {
        too_many = true;
    }

    // Keywords, in the order the call gives them.
    if (b.keywords) {
        while (auto entry = b.keywords->next()) {
            const auto [key, value] = *entry;
            const std::optional<std::string_view> text = str_value_text(key, vm.heap, vm.interns);
            if (!text) {
                vm.heap.release(key);
                vm.heap.release(value);
                return std::unexpected(type_error_keywords_must_be_strings());
            }
            std::optional<size_t> slot;
            if (auto i = find_name(vm, s.args_names, key, *text)) {
                slot = P + *i;
            } else if (auto j = find_name(vm, s.kw_only_names, key, *text)) {
                slot = P + A + va + *j;
            }
            if (slot) {
                if (!slots[*slot].is_undefined()) {
                    std::string param(*text);
                    vm.heap.release(key);
                    vm.heap.release(value);
                    return std::unexpected(type_error_multiple_values(text_of(vm, name), param));
                }
                slots[*slot] = value;
                vm.heap.release(key);
                continue;
            }
            if (vk) {
                // An unmatched keyword goes into **kwargs, a positional-only name included. Only a
                // keyword storage of free pairs can repeat a key; a later entry replaces the value.
                if (b.kwargs_from_pairs) {
                    auto same = std::find_if(b.kwargs.entries.begin(), b.kwargs.entries.end(), [&](const DictEntry& e) {
                        return str_value_text(e.key, vm.heap, vm.interns) == text;
                    });
                    if (same != b.kwargs.entries.end()) {
                        vm.heap.release(same->value);
                        same->value = value;
                        vm.heap.release(key);
                        continue;
                    }
                }
                b.kwargs.append_new(key, value, str_value_hash(key, *text, vm.interns));
                continue;
            }
            // Without **kwargs: positional-only parameters named by keyword are reported
            // together, before the unexpected keyword itself.
            const std::string pos_only = positional_only_keywords(vm, s, *text, *b.keywords);
            std::string keyword(*text);
            vm.heap.release(key);
            vm.heap.release(value);
            if (!pos_only.empty()) return std::unexpected(type_error_positional_only_as_kw(text_of(vm, name), pos_only));
            return std::unexpected(type_error_unexpected_kwarg(text_of(vm, name), keyword));
        }
    }

    if (too_many) {
        uint64_t kwonly_given = 0;
        for (size_t j = 0; j < K; ++j) kwonly_given += !slots[P + A + va + j].is_undefined();
        return std::unexpected(too_many_error(vm, name, P + A - pd - ad, P + A, n, kwonly_given));
    }

    // Defaults into the slots still unbound.
    for (size_t i = P - pd; i < P; ++i) {
        if (slots[i].is_undefined()) slots[i] = clone_value(defaults[i - (P - pd)], vm.heap);
    }
    for (size_t i = A - ad; i < A; ++i) {
        if (slots[P + i].is_undefined()) slots[P + i] = clone_value(defaults[pd + (i - (A - ad))], vm.heap);
    }
    for (size_t j = 0; j < K; ++j) {
        const std::optional<uint32_t>& d = s.kw_only_default_map[j];
        Value& slot = slots[P + A + va + j];
        if (d && slot.is_undefined()) slot = clone_value(defaults[pd + ad + *d], vm.heap);
    }

    // Required parameters still unbound.
    std::vector<StringId> missing;
    for (size_t i = 0; i < P - pd; ++i) {
        if (slots[i].is_undefined()) missing.push_back(s.pos_only_names[i]);
    }
    for (size_t i = 0; i < A - ad; ++i) {
        if (slots[P + i].is_undefined()) missing.push_back(s.args_names[i]);
    }
    if (!missing.empty()) return std::unexpected(missing_error(vm, name, missing, false));
    for (size_t j = 0; j < K; ++j) {
        if (slots[P + A + va + j].is_undefined()) missing.push_back(s.kw_only_names[j]);
    }
    if (!missing.empty()) return std::unexpected(missing_error(vm, name, missing, true));

    if (vk) {
        Dict dict;
        for (const DictEntry& e : b.kwargs.entries) dict.contains_refs |= e.key.is_ref() || e.value.is_ref();
        dict.table = std::exchange(b.kwargs, DictStorage());
        slots[total - 1] = vm.heap.allocate_value(std::move(dict));
    }
    return {};
}

}  // namespace

std::expected<void, RunError> bind_python_args(VM& vm, const ParamSignature& s, ArgValues&& args,
                                               std::span<const Value> defaults, StringId name) {
    const BindKind kind = s.bind_kind();
    if (kind == BindKind::General || args.has_keywords()) return bind_general(vm, s, std::move(args), defaults, name);

    // Only positional-or-keyword parameters and only positional values: one append per value,
    // then the missing trailing defaults.
    ArgValues owned = std::move(args);
    ValueStack& stack = vm.stack;
    size_t n = 0;
    switch (owned.form.index()) {
        case 1:
            stack.push(std::get<args::One>(owned.form).a);
            n = 1;
            break;
        case 2: {
            const auto& t = std::get<args::Two>(owned.form);
            stack.reserve(stack.size() + 2);
            stack.push(t.a);
            stack.push(t.b);
            n = 2;
            break;
        }
        case 4: {
            auto& ak = std::get<args::ArgsKargs>(owned.form);
            n = ak.args.size();
            stack.reserve(stack.size() + n);
            for (const Value& v : ak.args) stack.push(v);
            ak.args.clear();
            break;
        }
        default:
            break;
    }
    const size_t T = s.args_count();
    if (n == T) return {};
    const size_t ad = s.args_defaults_count;
    if (n < T && n + ad >= T) {
        stack.reserve(stack.size() + (T - n));
        for (size_t i = ad - (T - n); i < ad; ++i) stack.push(clone_value(defaults[i], vm.heap));
        return {};
    }
    if (n > T) return std::unexpected(too_many_error(vm, name, T - ad, T, n, 0));
    std::span<const StringId> missing(s.args_names.data() + n, T - ad - n);
    return std::unexpected(missing_error(vm, name, missing, false));
}

void complete_function_namespace(VM& vm, const FunctionRecord& function, std::span<const HeapId> cells,
                                 size_t base) {
    ValueStack& stack = vm.stack;
    if (stack.size() - base > function.namespace_size) [[unlikely]]
        platform::panic("bound parameters exceed the function's namespace");
    stack.append_fill(base + function.namespace_size - stack.size(), Value::undefined());
    install_cell_variables(vm, function, base);
    // A closure keeps the cells its annotate function reads after its own.
    if (cells.size() < function.free_var_slots.size()) [[unlikely]]
        platform::panic(fmt::format("a function with {} free variables was given {} cells",
                                    function.free_var_slots.size(), cells.size()));
    Value* slots = stack.data() + base;
    for (size_t i = 0; i < function.free_var_slots.size(); ++i) {
        Value& slot = slots[function.free_var_slots[i]];
        vm.heap.release(slot);
        slot = vm.heap.new_ref(cells[i]);
    }
}

void install_cell_variables(VM& vm, const FunctionRecord& function, size_t base) {
    Value* slots = vm.stack.data() + base;
    for (const CellVarSlot& c : function.cell_var_slots) {
        Cell cell;
        if (c.parameter) {
            cell.value = slots[*c.parameter];
            // The parameter's own slot keeps its value too (the cell holds the second count).
            if (*c.parameter != c.slot) cell.value = clone_value(cell.value, vm.heap);
        }
        const Value old = slots[c.slot];
        slots[c.slot] = vm.heap.allocate_value(std::move(cell));
        if (!c.parameter || *c.parameter != c.slot) vm.heap.release(old);
    }
}

}  // namespace orvik
