// The preparer, the resolution of one name, builtins at compile time, comprehension variables,
// and the closure of a nested scope.
#include "orvik/prepare/preparer.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "orvik/objects/builtin_type.h"

namespace orvik {

namespace {

ParseError too_many_names(CodeRange position) {
    return ParseError::syntax(position, fmt::format("too many distinct names in scope; maximum is {} per scope",
                                                    NameMap::kMaxNames));
}

Prepared<NamespaceId> append_unindexed(NameMap& map, StringId name, CodeRange position) {
    auto slot = map.append_unindexed(name, position);
    if (!slot) return std::unexpected(too_many_names(position));
    return *slot;
}

void set(Identifier& id, NamespaceId slot, NameScope scope) {
    id.namespace_id = slot;
    id.scope = scope;
}

// The global rule: the name's slot in the module's map.
Prepared<> resolve_global(Preparer& p, Identifier& id, NameScope scope = NameScope::Global) {
    CONVERT_TRY(NamespaceId slot, slot_for(p.module_names, id.name, id.position));
    set(id, slot, scope);
    return {};
}

struct TypeByName {
    std::string_view name;
    Type type;
};

// The builtin type names sorted for a binary search.
const std::array<TypeByName, kTypeCount>& sorted_type_names() {
    static const auto table = [] {
        std::array<TypeByName, kTypeCount> t{};
        for (unsigned i = 0; i < kTypeCount; ++i) t[i] = {type_name(static_cast<Type>(i)), static_cast<Type>(i)};
        std::sort(t.begin(), t.end(), [](const TypeByName& a, const TypeByName& b) { return a.name < b.name; });
        return t;
    }();
    return table;
}

}  // namespace

Prepared<NamespaceId> slot_for(NameMap& map, StringId name, CodeRange position) {
    auto slot = map.slot_for(name, position);
    if (!slot) return std::unexpected(too_many_names(position));
    return *slot;
}

std::optional<BuiltinId> builtin_by_name(std::string_view name) {
    const auto& table = sorted_type_names();
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const TypeByName& e, std::string_view n) { return e.name < n; });
    if (it != table.end() && it->name == name)
        return BuiltinId{kBuiltinTypeVariant, static_cast<uint8_t>(it->type)};
    if (auto f = types::builtins_from_name(name))
        return BuiltinId{kBuiltinFunctionVariant, static_cast<uint8_t>(*f)};
    return std::nullopt;
}

bool builtin_is_exception_type(BuiltinId id) {
    if (id.kind != kBuiltinTypeVariant) return false;
    auto type = type_from_number(id.id);
    return type && type_exc_type(*type).has_value();
}

Preparer new_module(NameMap& module_names, CompileInterner& interns, TreeArena& arena) {
    return Preparer(interns, module_names, arena);
}

Prepared<Preparer> new_function(const std::vector<StringId>& parameters, CodeRange position,
                                NameSet global_names, NameSet assigned_names,
                                const NameSet& nonlocal_names, const NameSet& capture_candidates,
                                const NameSet& cell_candidates, NameSet enclosing_names,
                                NameMap& module_names, CompileInterner& interns, TreeArena& arena) {
    auto scope = std::make_unique<FunctionScope>();
    for (StringId param : parameters) {
        if (scope->names.slot_of(param))
            return std::unexpected(ParseError::syntax(
                position, fmt::format("duplicate argument '{}' in function definition", interns.text_of(param))));
        CONVERT_CHECK(slot_for(scope->names, param, position));
    }
    for (StringId n : cell_candidates) {
        if (nonlocal_names.contains(n) || capture_candidates.contains(n)) continue;
        CONVERT_TRY(NamespaceId slot, append_unindexed(scope->names, n, position));
        scope->cell_vars.insert(n, slot);
    }
    for (const NameSet* group : {&nonlocal_names, &capture_candidates}) {
        for (StringId n : *group) {
            if (scope->free_vars.contains(n)) continue;
            CONVERT_TRY(NamespaceId slot, append_unindexed(scope->names, n, position));
            scope->free_vars.insert(n, slot);
        }
    }
    scope->global_names = std::move(global_names);
    scope->assigned_names = std::move(assigned_names);
    scope->enclosing_names = std::move(enclosing_names);
    Preparer p = new_module(module_names, interns, arena);
    p.function_scope = std::move(scope);
    return p;
}

Prepared<> resolve_identifier(Preparer& p, Identifier& id, bool is_load) {
    const StringId n = id.name;
    for (auto it = p.comp_scopes.rbegin(); it != p.comp_scopes.rend(); ++it) {
        if (CompVar* v = it->find(n)) {
            set(id, v->slot, NameScope::CompVar);
            return {};
        }
    }
    FunctionScope* scope = p.function_scope.get();
    if (is_load && p.is_class_body) {
        if (p.in_class_comprehension) {
            if (scope == nullptr) ORVIK_UNREACHABLE("a class scope is represented by a function state");
            if (scope->global_names.contains(n)) return resolve_global(p, id);
            if (auto slot = scope->free_vars.find(n)) {
                set(id, *slot, NameScope::Cell);
                return {};
            }
            if (scope->enclosing_names.contains(n))
                return std::unexpected(ParseError::not_implemented(
                    id.position, fmt::format("class member '{}' that shadows a captured variable of the same "
                                             "name from an enclosing scope",
                                             p.text(n))));
            return resolve_global(p, id);
        }
        if (!p.class_members_bound.contains(n) && scope != nullptr && scope->assigned_names.contains(n))
            return resolve_global(p, id);
    }
    if (scope == nullptr) {
        if (p.dynamic_globals && !p.fixed_global_names.contains(n)) return resolve_global(p, id, NameScope::Name);
        return resolve_global(p, id);
    }
    if (p.resolve_by_name) return resolve_global(p, id, NameScope::Name);
    if (scope->global_names.contains(n)) return resolve_global(p, id);
    if (auto slot = scope->free_vars.find(n)) {
        set(id, *slot, NameScope::Cell);
        return {};
    }
    if (auto slot = scope->cell_vars.find(n)) {
        set(id, *slot, NameScope::Cell);
        return {};
    }
    if (scope->assigned_names.contains(n)) {
        CONVERT_TRY(NamespaceId slot, slot_for(scope->names, n, id.position));
        set(id, slot, NameScope::Local);
        return {};
    }
    if (auto slot = scope->names.slot_of(n)) {
        set(id, *slot, NameScope::Local);
        return {};
    }
    if (scope->enclosing_names.contains(n)) {
        CONVERT_TRY(NamespaceId slot, slot_for(scope->names, n, id.position));
        scope->free_vars.insert(n, slot);
        set(id, slot, NameScope::Cell);
        return {};
    }
    return resolve_global(p, id);
}

Prepared<std::optional<BuiltinId>> resolve_name_or_builtin(Preparer& p, Identifier& id) {
    p.names_used.insert(id.name);
    if (p.function_scope == nullptr && !p.dynamic_globals && !p.has_import_star &&
        !p.names_assigned.contains(id.name) && !p.module_bound_names.contains(id.name) &&
        !p.module_names.slot_of(id.name)) {
        if (auto builtin = builtin_by_name(p.text(id.name))) return builtin;
    }
    CONVERT_CHECK(resolve_identifier(p, id, true));
    return std::optional<BuiltinId>();
}

Prepared<> alloc_comp_var_slot(Preparer& p, UnpackTarget& target) {
    switch (target.kind()) {
        case UnpackTargetKind::Tuple:
            for (UnpackTarget& inner : target.as<unpack_target::Tuple>().targets)
                CONVERT_CHECK(alloc_comp_var_slot(p, inner));
            return {};
        case UnpackTargetKind::Starred:
            return alloc_comp_var_slot(p, *target.as<unpack_target::Starred>().target);
        case UnpackTargetKind::Attr:
            return std::unexpected(ParseError::syntax(target.as<unpack_target::Attr>().position,
                                                      "comprehension target must be a name, not an attribute"));
        case UnpackTargetKind::Subscript:
            return std::unexpected(ParseError::syntax(target.as<unpack_target::Subscript>().position,
                                                      "comprehension target must be a name, not a subscript"));
        case UnpackTargetKind::Name:
            break;
    }
    Identifier& id = target.as<unpack_target::Name>().id;
    if (p.comp_scopes.empty()) platform::panic("alloc_comp_var_slot called outside an active comp scope");
    CompScope& scope = p.comp_scopes.back();
    if (CompVar* v = scope.find(id.name)) {
        set(id, v->slot, NameScope::CompVar);
        return {};
    }
    if (p.next_comp_var_slot == 0xFFFF) return std::unexpected(too_many_names(id.position));
    const NamespaceId slot = p.next_comp_var_slot++;
    p.max_comp_var_slots = std::max(p.max_comp_var_slots, p.next_comp_var_slot);
    scope.vars.push_back(CompVar{id.name, slot, false});
    set(id, slot, NameScope::CompVar);
    return {};
}

NameSet capturable_names(const Preparer& enclosing) {
    NameSet out;
    if (const FunctionScope* scope = enclosing.function_scope.get()) {
        NameSet all;
        if (enclosing.is_class_body) {
            for (const auto& [n, slot] : scope->free_vars.entries()) all.insert(n);
            all.insert_all(scope->enclosing_names);
        } else {
            all.insert_all(scope->assigned_names);
            for (StringId n : scope->names.names()) all.insert(n);
            all.insert_all(scope->enclosing_names);
        }
        for (StringId n : all)
            if (!scope->global_names.contains(n)) out.insert(n);
        if (enclosing.is_class_body)
            if (auto class_name = enclosing.interns.lookup("__class__")) out.insert(*class_name);
    }
    for (const CompScope& comp : enclosing.comp_scopes)
        for (const CompVar& v : comp.vars) out.insert(v.name);
    return out;
}

namespace {

CompVar* find_comp_var(Preparer& p, StringId n) {
    for (auto it = p.comp_scopes.rbegin(); it != p.comp_scopes.rend(); ++it)
        if (CompVar* v = it->find(n)) return v;
    return nullptr;
}

bool is_class_cell_name(const Preparer& p, StringId n) { return p.is_class_body && p.text(n) == "__class__"; }

// Makes the enclosing scope provide one free variable of a nested scope.
Prepared<> bubble_up(Preparer& p, StringId n, CodeRange range) {
    if (CompVar* v = find_comp_var(p, n)) {
        v->captured = true;
        return {};
    }
    FunctionScope* scope = p.function_scope.get();
    if (scope == nullptr) return {};
    if (is_class_cell_name(p, n)) {
        if (p.class_cell_slot) return {};
        CONVERT_TRY(NamespaceId slot, append_unindexed(scope->names, n, range));
        p.class_cell_slot = slot;
        return {};
    }
    if (scope->cell_vars.contains(n) || scope->free_vars.contains(n)) return {};
    if (scope->assigned_names.contains(n) || scope->names.slot_of(n)) {
        CONVERT_TRY(NamespaceId slot, slot_for(scope->names, n, range));
        scope->cell_vars.insert(n, slot);
        return {};
    }
    if (scope->enclosing_names.contains(n)) {
        CONVERT_TRY(NamespaceId slot, slot_for(scope->names, n, range));
        scope->free_vars.insert(n, slot);
        return {};
    }
    platform::panic(fmt::format("bubble-up captured '{}' that is bound nowhere — scope analysis bug", p.text(n)));
}

std::vector<std::pair<StringId, NamespaceId>> sorted_by_slot(const SlotMap& map) {
    auto entries = map.entries();
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return entries;
}

}  // namespace

Prepared<ClosureInfo> resolve_closure(Preparer& p, const SlotMap& free_vars, const SlotMap& cell_vars,
                                      const std::vector<StringId>& parameters, CodeRange range) {
    for (const auto& [n, slot] : free_vars.entries()) CONVERT_CHECK(bubble_up(p, n, range));
    ClosureInfo info;
    for (const auto& [n, own] : sorted_by_slot(free_vars)) {
        info.free_var_slots.push_back(own);
        if (CompVar* v = find_comp_var(p, n)) {
            v->captured = true;
            info.free_var_sources.push_back({1, v->slot});
            continue;
        }
        if (is_class_cell_name(p, n) && p.class_cell_slot) {
            info.free_var_sources.push_back({0, *p.class_cell_slot});
            continue;
        }
        if (const FunctionScope* scope = p.function_scope.get()) {
            auto slot = scope->cell_vars.find(n);
            if (!slot) slot = scope->free_vars.find(n);
            if (slot) {
                info.free_var_sources.push_back({0, *slot});
                continue;
            }
        }
        if (auto slot = p.module_names.slot_of(n)) {
            info.free_var_sources.push_back({0, *slot});
            continue;
        }
        platform::panic(fmt::format(
            "free_var '{}' not found in enclosing scope's cells, comprehension targets, or globals", p.text(n)));
    }
    for (const auto& [n, own] : sorted_by_slot(cell_vars)) {
        info.cell_var_slots.push_back(own);
        std::optional<uint64_t> index;
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i] == n) index = i;
        info.cell_param_indexes.push_back(index);
    }
    return info;
}

}  // namespace orvik
