// Scope preparation: between the conversion into the interpreter's tree and the bytecode
// compiler. It walks the converted statements once, in source order, and gives every
// `Identifier` its storage (`NameScope`) and slot (`NamespaceId`); every function, lambda, class
// body and annotate body becomes a `PreparedFunction` with its slot layout and closure.
//
// The tree is prepared in place: identifiers are filled in, raw lambdas become `expr::Lambda`,
// names that denote builtins become `expr::Builtin`, and `pass`, `global` and `nonlocal` leave
// their blocks. Every step returns nothing or the first `ParseError`; after an error the tree is
// abandoned as a whole.
//
// Slot hand-out is deterministic: every set and map below iterates in insertion order, and the
// walks insert in source order, so the same source always gives the same slots.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvik/expressions/tree.h"
#include "orvik/intern/compile.h"
#include "orvik/parse/convert.h"
#include "orvik/parse/parse_error.h"
#include "orvik/runtime/name_map.h"

namespace orvik {

template <class T = void>
using Prepared = std::expected<T, ParseError>;

// A set of names that iterates in insertion order. Most sets of a scope are small: up to
// `kLinear` names they are searched in place, and a hash index is built only beyond that.
class NameSet {
public:
    static constexpr size_t kLinear = 16;

    bool insert(StringId name) {
        if (contains(name)) return false;
        items_.push_back(name);
        if (!index_.empty()) {
            index_.insert(name.value);
        } else if (items_.size() > kLinear) {
            for (StringId n : items_) index_.insert(n.value);
        }
        return true;
    }
    void insert_all(const NameSet& other) {
        for (StringId n : other.items_) insert(n);
    }
    bool contains(StringId name) const {
        if (index_.empty()) return std::find(items_.begin(), items_.end(), name) != items_.end();
        return index_.contains(name.value);
    }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }
    const std::vector<StringId>& items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<StringId> items_;
    std::unordered_set<uint32_t> index_;
};

// A map from names to slots that iterates in insertion order (searched in place while small,
// like `NameSet`).
class SlotMap {
public:
    std::optional<NamespaceId> find(StringId name) const {
        if (index_.empty()) {
            for (const auto& [n, slot] : entries_)
                if (n == name) return slot;
            return std::nullopt;
        }
        auto it = index_.find(name.value);
        if (it == index_.end()) return std::nullopt;
        return entries_[it->second].second;
    }
    bool contains(StringId name) const { return find(name).has_value(); }
    void insert(StringId name, NamespaceId slot) {
        if (contains(name)) return;
        entries_.emplace_back(name, slot);
        if (!index_.empty()) {
            index_.emplace(name.value, entries_.size() - 1);
        } else if (entries_.size() > NameSet::kLinear) {
            for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first.value, i);
        }
    }
    bool empty() const { return entries_.empty(); }
    const std::vector<std::pair<StringId, NamespaceId>>& entries() const { return entries_; }

private:
    std::vector<std::pair<StringId, NamespaceId>> entries_;
    std::unordered_map<uint32_t, size_t> index_;
};

// The variables of one open comprehension, in binding order.
struct CompVar {
    StringId name;
    NamespaceId slot;
    bool captured = false;
};
struct CompScope {
    std::vector<CompVar> vars;

    CompVar* find(StringId name) {
        for (CompVar& v : vars)
            if (v.name == name) return &v;
        return nullptr;
    }
};

// What the analysis of one body finds (before any of it is prepared).
struct ScopeInfo {
    NameSet declared_globals;
    NameSet declared_nonlocals;
    NameSet assigned_names;
    // Names of the body (parameters included) that a nested scope reads or declares nonlocal.
    NameSet cell_names;
    // Names the body reads (its nested scopes included) that it neither binds nor declares.
    NameSet free_names;
};

// The scope record of a function, lambda, class body or annotate body.
struct FunctionScope {
    NameMap names;
    NameSet global_names;
    NameSet assigned_names;
    NameSet enclosing_names;  // what the scope may capture from enclosing scopes
    SlotMap free_vars;
    SlotMap cell_vars;
};

// The state of one scope being prepared. Results use the conversion's `CONVERT_TRY` and
// `CONVERT_CHECK`.
struct Preparer {
    Preparer(CompileInterner& interns, NameMap& module_names, TreeArena& arena)
        : interns(interns), module_names(module_names), arena(arena) {}

    std::vector<CompScope> comp_scopes;  // innermost last
    CompileInterner& interns;
    NameMap& module_names;
    TreeArena& arena;
    NameSet names_assigned;
    NameSet names_used;
    NameSet fixed_global_names;
    NameSet class_members_bound;
    // At module level: every name the module's code binds, wherever it stands (a loop can run
    // a later binding before a read), and the names nested functions declare `global`. None of
    // them is taken for a builtin.
    NameSet module_bound_names;
    std::unique_ptr<FunctionScope> function_scope;  // absent at module level
    std::optional<NamespaceId> class_cell_slot;
    uint16_t next_comp_var_slot = 0;
    uint16_t max_comp_var_slots = 0;
    bool is_class_body = false;
    // Module-level names outside `fixed_global_names` resolve by name (eval, exec and
    // interactive input).
    bool dynamic_globals = false;
    bool has_import_star = false;
    bool in_class_comprehension = false;
    // Every name of this function scope resolves by name (the final return of an annotate
    // body).
    bool resolve_by_name = false;

    std::string_view text(StringId name) const { return interns.text_of(name); }
};

// The closure description of a nested scope, from `resolve_closure`.
struct ClosureInfo {
    std::vector<FreeVarSource> free_var_sources;
    std::vector<NamespaceId> free_var_slots;
    std::vector<NamespaceId> cell_var_slots;
    std::vector<std::optional<uint64_t>> cell_param_indexes;
};

// ---- the preparer and name resolution ----------------------------------------------------

Preparer new_module(NameMap& module_names, CompileInterner& interns, TreeArena& arena);
Prepared<Preparer> new_function(const std::vector<StringId>& parameters, CodeRange position,
                                NameSet global_names, NameSet assigned_names,
                                const NameSet& nonlocal_names, const NameSet& capture_candidates,
                                const NameSet& cell_candidates, NameSet enclosing_names,
                                NameMap& module_names, CompileInterner& interns, TreeArena& arena);
// Resolves one name (a read when `is_load`, else a binding) in place.
Prepared<> resolve_identifier(Preparer& p, Identifier& id, bool is_load);
// A read: at module level a name the module does not bind may denote a builtin.
Prepared<std::optional<BuiltinId>> resolve_name_or_builtin(Preparer& p, Identifier& id);
// The get-or-insert of a name map, its limit error as a `ParseError`.
Prepared<NamespaceId> slot_for(NameMap& map, StringId name, CodeRange position);

// The builtin a name denotes at compile time: a builtin type first, then a builtin function.
std::optional<BuiltinId> builtin_by_name(std::string_view name);
// Whether the builtin is an exception class.
bool builtin_is_exception_type(BuiltinId id);

// ---- analysis ------------------------------------------------------------------------------

ScopeInfo analyze_scope(Span<Node> body, const std::vector<StringId>& parameters);
// What one statement declares and binds (the body of a nested definition is not entered).
void collect_binders(Node& stmt, NameSet& globals, NameSet& nonlocals, NameSet& assigned);
// The targets of the named expressions in an expression, comprehensions included.
void collect_named_expr_targets(ExprLoc& e, NameSet& assigned);
// The parameter names of a definition or lambda in slot order.
std::vector<StringId> parameter_names(Span<RawParam> positional_only, Span<RawParam> params,
                                      std::optional<StringId> var_args, Span<RawParam> keyword_only,
                                      std::optional<StringId> var_kwargs);

// ---- closures ------------------------------------------------------------------------------

NameSet capturable_names(const Preparer& enclosing);
Prepared<ClosureInfo> resolve_closure(Preparer& enclosing, const SlotMap& free_vars,
                                      const SlotMap& cell_vars,
                                      const std::vector<StringId>& parameters, CodeRange range);

// ---- the passes ----------------------------------------------------------------------------

// Prepares a block; the dropped statements leave it.
Prepared<> prepare_statements(Preparer& p, Span<Node>& statements);
Prepared<> prepare_expression(Preparer& p, ExprLoc& e);
Prepared<> prepare_arguments(Preparer& p, ArgExprs& args);
Prepared<> prepare_target(Preparer& p, UnpackTarget& target);
Prepared<> prepare_pattern(Preparer& p, MatchPattern& pattern);
Prepared<> prepare_match_cases(Preparer& p, Span<MatchCaseNode> cases);
Prepared<> prepare_assign_targets(Preparer& p, Span<AssignTarget> targets);
Prepared<> prepare_dict_items(Preparer& p, Span<DictDisplayEntry> entries);
// The target of a comprehension clause, its names made comprehension variables of the innermost
// comprehension scope.
Prepared<> alloc_comp_var_slot(Preparer& p, UnpackTarget& target);
// The clauses, the captured slots and the element (or key and value) of one comprehension.
Prepared<Span<NamespaceId>> prepare_comprehension(Preparer& p, Span<CompGenerator> generators,
                                                  ExprLoc* elt, ExprLoc* key, ExprLoc* value);
Prepared<PreparedFunction*> prepare_lambda(Preparer& p, const expr::LambdaRaw& lambda,
                                           CodeRange range);
Prepared<PreparedFunction*> prepare_function_def(Preparer& p, RawFunctionDef& def);
Prepared<PreparedClass*> prepare_class_def(Preparer& p, node::ClassDef& def);

// The module entry: a star import anywhere in the module's top-level code, the statement pass,
// and the final expression (unless it is `None`) becomes the module's return value.
Prepared<> prepare_module(Span<Node>& statements, CompileInterner& interns, NameMap& module_names,
                          TreeArena& arena);
// Whether the statements hold a star import outside function and class bodies.
bool contains_import_star(Span<Node> statements);
// The names a module binds at its top level (blocks included) and those its functions declare
// `global`.
NameSet module_bound_names(Span<Node> statements);

}  // namespace orvik
