// The semantic index builder: the single mutable record that walks one parsed module and
// turns it into the file's `SemanticIndex`.
//
// One builder lives inside one run of the `semantic_index` query. It is created with the
// module scope open, driven over the module by `visit_stmt` (every statement) and `visit_expr`
// (every expression), and consumed by `build`. Nothing of it is shared while it runs.
//
// Invariants:
// - Every per-scope list (`scopes`, `scope_ids_by_scope`, `place_tables`, `use_maps`,
//   `use_def_maps`) has exactly one entry per scope opened so far, indexed by `FileScopeId`;
//   `push_scope` appends to all of them at once and nothing removes an entry before `build`.
// - `scope_stack` and `exception_context_stacks` run in parallel: one entry per open scope,
//   innermost last. From the module scope's push until `build` closes it, the stack is never
//   empty; an operation on the current scope with no scope open is a broken invariant ("SemanticIndexBuilder should have created a root scope").
// - `current_assignments`, `statement_frames`, `in_type_checking_block` and `in_try_block`
//   are balanced by whoever changes them: pushed or set before a target or body, popped or
//   restored after it.
//
// The statement arms live in files of their own (stmt_arms.h); they reach the builder through
// the public operations below and the public state fields.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_python_ast/generated/nodes.h"
#include "yarl_python_parser/semantic_errors.h"
#include "zu_python_core/builder/assignment_targets.h"
#include "zu_python_core/builder/condition_aliases.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/loop_state.h"
#include "zu_python_core/builder/static_tests.h"
#include "zu_python_core/db/semantic_db.h"
#include "zu_python_core/definition/definition.h"
#include "zu_python_core/expression/expression.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/lib/semantic_index.h"
#include "zu_python_core/member/member_expr.h"
#include "zu_python_core/place/narrowing_targets.h"
#include "zu_python_core/place/place_table.h"
#include "zu_python_core/predicate/predicate.h"
#include "zu_python_core/program_file/program_file.h"
#include "zu_python_core/scope/scope.h"
#include "zu_python_core/statement/statement.h"
#include "zu_python_core/symbol/compact_name.h"
#include "zu_python_core/unpack/unpack.h"
#include "zu_python_core/use_def/use_def_map.h"
#include "zu_python_core/use_def/use_def_map_builder.h"

namespace zu::core {

// The `case` whose pattern is being visited.
struct CurrentMatchCase {
    yarl::ast::Pattern pattern;
    PatternPredicate predicate;
};

struct NodeScopeKeyHash {
    size_t operator()(const NodeScopeKey& k) const noexcept {
        return std::hash<uint64_t>()(uint64_t(k.kind) << 32 | k.node_index);
    }
};

struct EnclosingSnapshotKeyHash {
    size_t operator()(const EnclosingSnapshotKey& k) const noexcept {
        uint64_t h = uint64_t(k.enclosing_scope.raw()) << 32 | k.nested_scope.raw();
        h ^= (uint64_t(k.enclosing_place.kind) << 33 | uint64_t(k.enclosing_place.id) << 1 | uint64_t(k.nested_laziness)) *
             0x9E3779B97F4A7C15ull;
        return std::hash<uint64_t>()(h);
    }
};

// The scope-creating node handed to `push_scope`: its kind and the node (none for the module).
struct NodeScopeRef {
    NodeScopeKind kind = NodeScopeKind::Module;
    const yarl::ast::Node* node = nullptr;

    static NodeScopeRef module() { return {}; }
};

// A `global` or `nonlocal` declaration still waiting for the scope that satisfies it.
struct PendingNestedDeclaration {
    NestedDeclarationKind kind = NestedDeclarationKind::Global;
    FileScopeId file_scope_id;  // the scope whose statement made the declaration
    yarl::TextRange range;      // the statement's range
    bool is_bound = false;      // that scope also binds the name
};

// A read of a name in a closed nested scope that this scope has not resolved yet.
struct DeferredUse {
    std::vector<ScopedDefinitionId> bindings;  // this scope's bindings live when the reader closed
    FileScopeId nested_scope;
    bool eager = false;
};

// One open scope on the builder's stack.
struct ScopeInfo {
    FileScopeId file_scope_id;
    // The loop being visited in this scope, if any.
    std::optional<LoopState> loop_state;
    // The enclosing scope's condition aliases, set aside while this scope is open.
    ConditionAliasMap outer_condition_aliases;
    // `global`/`nonlocal` declarations made here or in closed nested scopes, still pending.
    std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> nested_declarations;
    // Names declared by `global`/`nonlocal` statements of this scope, with the statement's range.
    std::unordered_map<std::string, yarl::TextRange> declared_names;
    // Reads in closed nested scopes, not resolved yet.
    std::unordered_map<std::string, std::vector<DeferredUse>> deferred_uses;
};

// The facts collected while one statement is walked.
struct StatementFrame {
    std::vector<const yarl::ast::ExprLambda*> lambdas;
    // (the definition that alone of the fresh-collection assignments reaches a use, the use).
    std::vector<std::pair<Definition, yarl::ast::NodeIndex>> container_uses;
};

// The flow states after a boolean operation evaluated truthy and falsy.
struct ShortCircuitBranches {
    FlowSnapshot when_true;
    FlowSnapshot when_false;
};

class SemanticIndexBuilder {
public:
    // The builder of `file`, every table empty, no scope open yet.
    SemanticIndexBuilder(SemanticDb& db, ProgramFile file, yarl::db::ParsedModuleRef module);
    ~SemanticIndexBuilder();
    SemanticIndexBuilder(const SemanticIndexBuilder&) = delete;
    SemanticIndexBuilder& operator=(const SemanticIndexBuilder&) = delete;

    // Walks the module (the module scope must be open), closes the module scope, prunes the
    // lazy snapshots that a `nonlocal` rebinding makes stale, checks that the walk left
    // nothing open and assembles the index. Consumes the builder.
    SemanticIndex build() &&;

    // ---- Scopes -------------------------------------------------------------------------

    // Opens a child scope of the current one (none for the module) and makes it current.
    void push_scope(NodeScopeRef node);
    // Closes the current scope; returns the `global`/`nonlocal` declarations still pending
    // after it, keyed by name (empty for the module scope).
    std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> pop_scope();

    FileScopeId current_scope() const;
    ScopeId current_scope_id() const;
    ScopeInfo& current_scope_info();
    const Scope& scope(FileScopeId id) const { return scopes_.at(id.index()); }
    bool is_module_scope() const { return scope_stack.size() == 1; }
    PlaceTableBuilder& current_place_table();
    UseDefMapBuilder& current_use_def_map();
    PlaceTableBuilder& place_table_of(FileScopeId id) { return place_tables_.at(id.index()); }
    UseDefMapBuilder& use_def_map_of(FileScopeId id) { return *use_def_maps_.at(id.index()); }

    // ---- Places ---------------------------------------------------------------------------

    // The symbol of `name` in the current scope, added (with its unbound state) when absent.
    ScopedSymbolId add_symbol(std::string_view name);
    // The place in the current scope, added when absent; `flags` are or-ed into an existing
    // place's flags.
    ScopedPlaceId add_place(const PlaceExpr& place, uint8_t member_flags = 0);
    // The place if the current scope's table holds it.
    std::optional<ScopedPlaceId> current_place_id(const PlaceExpr& place);
    void mark_place_bound(ScopedPlaceId place);
    void mark_place_declared(ScopedPlaceId place);
    void mark_symbol_used(ScopedSymbolId symbol);
    bool is_marked_global(FileScopeId scope, ScopedSymbolId symbol);
    // The expression is a `Name` of that text that no open scope from the innermost outward
    // (stopping before `target`) binds.
    bool is_unshadowed_name(yarl::ast::Expr expr, std::string_view name, FileScopeId target);

    // ---- Definitions ---------------------------------------------------------------------

    // Creates the `Definition` of `place` for the node and files it under the node's key.
    // For every kind but the annotated assignment also records it (`record_definition`) and
    // returns it; an annotated assignment's definition is returned unrecorded, the arm
    // records it as a declaration at once and as a binding at its target.
    Definition add_definition(ScopedPlaceId place, const DefinitionNodeRef& node);
    // Records the definition in the current scope's use-def map as binding, declaration or
    // both by its kind's category. `keep_previous`: none means "only for loop headers".
    void record_definition(ScopedPlaceId place, Definition definition,
                           std::optional<bool> keep_previous = std::nullopt);
    // The binding part of an annotated assignment's definition, created (and recorded as a
    // declaration) before its target was visited.
    void record_pending_binding(ScopedPlaceId place, Definition definition);
    // A read of `symbol` at `node`: the next use id of the current scope, filed under the node
    // and recorded in the use-def map with the bindings live here.
    ScopedUseId record_use(ScopedSymbolId symbol, yarl::ast::NodeIndex node);

    // Whether evaluating the test (a comparison's operand) can raise nothing.
    bool condition_cannot_raise(yarl::ast::Expr test) const { return zu::core::condition_cannot_raise(test); }
    bool operand_cannot_raise(yarl::ast::Expr operand) const { return zu::core::operand_cannot_raise(operand); }

    // ---- Visitors ------------------------------------------------------------------------

    // Creates the statement's frame, walks it, files its anchors.
    void visit_stmt(yarl::ast::Stmt stmt);
    void visit_body(yarl::ast::Span<yarl::ast::Stmt> body);
    // The dispatcher: statement-level syntax checks, the statement range, the arm.
    void walk_stmt(yarl::ast::Stmt stmt);
    // Every child of the statement to its visitor, in source order; records nothing itself.
    void walk_statement_children(yarl::ast::Stmt stmt);

    void visit_expr(yarl::ast::Expr expr, PredicateContext context = PredicateContext::Value);
    // The children of the expression, each through `visit_expr` (Value).
    void walk_expr(yarl::ast::Expr expr);
    // A branch test: files the outermost condition of the scope, then visits it (Condition).
    void visit_condition(yarl::ast::Expr test, PredicateContext context = PredicateContext::Condition);
    void visit_annotation(yarl::ast::Expr annotation);
    // The annotations of the parameters, in declaration order; not the defaults.
    void visit_parameters(const yarl::ast::Parameters& parameters);
    void visit_keyword(const yarl::ast::Keyword& keyword);
    // Function and class bodies: the steps inside or outside a type-parameter scope. Each
    // returns what the closing `pop_scope` returned.
    std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> visit_function_signature_and_body(
        const yarl::ast::StmtFunctionDef& function);
    std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> visit_class_arguments_and_body(
        const yarl::ast::StmtClassDef& class_def);

    // ---- Flow ----------------------------------------------------------------------------

    FlowSnapshot flow_snapshot();
    void flow_restore(FlowSnapshot snapshot);
    // Joins the snapshot's path into the current flow of the current scope.
    void flow_merge(FlowSnapshot snapshot);

    // ---- Predicates and constraints ------------------------------------------------------

    // A literal gives its terminal id; a predicate is appended to the current scope's list.
    ScopedPredicateId add_predicate(const PredicateOrLiteral& predicate);
    // The predicate of a branch test (standalone expression, narrowing); returns it and its id.
    std::pair<PredicateOrLiteral, ScopedPredicateId> build_predicate(yarl::ast::Expr test);
    ScopedPredicateId record_narrowing_constraint(const PredicateOrLiteral& predicate);
    void record_negated_narrowing_constraint(const PredicateOrLiteral& predicate, ScopedPredicateId id);
    ScopedReachabilityConstraintId record_reachability_constraint(ScopedPredicateId id);
    void record_negated_reachability_constraint(ScopedReachabilityConstraintId constraint);
    // The reachability constraint of a predicate id, not recorded.
    ScopedReachabilityConstraintId reachability_constraint_of(ScopedPredicateId id);
    // Removes and returns the branch states filed for a boolean operation (through `not`,
    // with the halves swapped); none for other tests.
    std::optional<ShortCircuitBranches> take_short_circuit_branches(yarl::ast::Expr test);
    ReachabilityConstraintsBuilder& current_reachability_constraints();

    // ---- Records -------------------------------------------------------------------------

    // The standalone `Expression` of the node in the current scope, filed under the node
    // (replacing an earlier one).
    Expression add_standalone_expression(yarl::ast::Expr expr, ExpressionKind kind,
                                         const yarl::ast::Stmt* assigned_to = nullptr);

    // ---- Services ------------------------------------------------------------------------

    // The innermost enclosing function scope when it is a method; none otherwise.
    std::optional<FileScopeId> current_method_scope() const;
    // The only binding that reaches the use of `node` in the current scope.
    std::optional<Definition> single_reaching_binding(yarl::ast::NodeIndex use);
    // The definitions (not the unbound state) live at a use of the current scope.
    std::vector<Definition> definitions_at_use(ScopedUseId use);
    // `single_reaching_binding` when it is an assignment of a dict, set or list display.
    std::optional<Definition> collection_literal_binding(yarl::ast::NodeIndex use);
    bool is_current_function_parameter(std::string_view name);
    bool in_sync_comprehension();
    // Records a semantic syntax error of the file, unless the file's errors are not reported.
    void report_error(yarl::parser::SemanticSyntaxError error);
    // Records the statement range (or widens the last one) in the current scope.
    void record_statement_range(yarl::TextRange range);

    bool is_stub() const { return source_type_ == yarl::db::PySourceType::Stub; }
    yarl::db::PySourceType source_type() const { return source_type_; }
    yarl::ast::PythonVersion python_version() const { return python_version_; }
    // The environment the statement arms resolve imports in (the program's).
    const zu::resolver::ResolverEnvironment& resolver_environment() const { return resolver_environment_; }
    SemanticDb& db() { return db_; }
    ProgramFile file() const { return file_; }
    const yarl::db::ParsedModuleRef& module() const { return module_; }

    // ---- State read and written by the arms ------------------------------------------------

    std::vector<ScopeInfo> scope_stack;
    std::vector<ExceptionContextStack> exception_context_stacks;
    uint64_t recording_contexts = 0;
    bool in_try_block = false;
    bool in_type_checking_block = false;
    std::vector<AssignmentContext> current_assignments;
    ConditionAliasMap condition_aliases;
    // NodeIndex of a condition-alias name used in a test -> the aliased condition's expression.
    std::unordered_map<yarl::ast::NodeIndex, Expression> condition_alias_uses;
    std::set<zu::resolver::ModuleName> imported_modules;  // sorted by name
    std::unordered_set<std::string> seen_submodule_imports;
    bool has_future_annotations = false;
    // (node index, scope) per visited expression and per name-bearing non-expression node.
    std::vector<std::pair<yarl::ast::NodeIndex, FileScopeId>> expression_scopes;
    std::vector<StatementFrame> statement_frames;
    // The first parameter of the function whose body is being walked.
    std::optional<std::string_view> current_first_parameter_name;
    // The `case` whose pattern is being visited.
    std::optional<CurrentMatchCase> current_match_case;

    // Tables carried into the index.
    std::unordered_map<yarl::ast::NodeIndex, std::vector<Definition>> definitions_by_node;
    std::unordered_map<uint32_t, Expression> standalone_expressions;  // by raw node index
    std::unordered_map<yarl::ast::NodeIndex, Unpack> unpacks;
    std::unordered_map<EnclosingSnapshotKey, uint32_t, EnclosingSnapshotKeyHash> enclosing_snapshots;
    std::unordered_map<yarl::ast::NodeIndex, StatementAnchor> statement_anchors;
    std::unordered_map<yarl::ast::NodeIndex, StatementAnchor> lambda_anchors;
    std::vector<std::pair<Definition, std::vector<ContainerUse>>> container_uses;
    std::unordered_map<yarl::ast::NodeIndex, Definition> container_use_definitions;
    std::unordered_set<uint32_t> generator_functions;    // FileScopeId raw values
    std::unordered_set<uint32_t> async_comprehensions;   // FileScopeId raw values
    std::vector<yarl::ast::NodeIndex> annotation_nodes;
    std::vector<yarl::parser::SemanticSyntaxError> semantic_syntax_errors;

private:
    friend struct FlowMergeAccess;

    void visit_place(yarl::ast::Expr expr);
    void visit_lambda(const yarl::ast::ExprLambda& lambda);
    void visit_comprehension(yarl::ast::Expr expr);
    void visit_compare(const yarl::ast::ExprCompare& compare);
    void visit_bool_op(const yarl::ast::ExprBoolOp& bool_op, PredicateContext context);
    void visit_if_expr(const yarl::ast::ExprIf& if_expr, PredicateContext context);
    void walk_children_of(yarl::ast::AnyNodeRef node);
    void name_load_may_raise(std::string_view name);
    void snapshot_enclosing_scopes(FileScopeId closed);
    void prune_lazy_snapshots();
    void update_lazy_snapshots(ScopedSymbolId symbol);
    void after_binding(ScopedPlaceId place, ScopedDefinitionId id, DefinitionKindTag tag);
    ScopedUseId allocate_use_id(yarl::ast::NodeIndex node);
    SemanticIndex assemble();

    SemanticDb& db_;
    ProgramFile file_;
    yarl::db::ParsedModuleRef module_;
    zu::resolver::ResolverEnvironment resolver_environment_;
    yarl::ast::PythonVersion python_version_;
    yarl::db::PySourceType source_type_;

    std::vector<Scope> scopes_;
    std::vector<ScopeId> scope_ids_by_scope_;
    std::vector<PlaceTableBuilder> place_tables_;
    std::vector<std::unordered_map<yarl::ast::NodeIndex, ScopedUseId>> use_maps_;
    std::vector<std::unique_ptr<UseDefMapBuilder>> use_def_maps_;
    std::unordered_map<NodeScopeKey, FileScopeId, NodeScopeKeyHash> scopes_by_node_;
    std::unordered_map<yarl::ast::NodeIndex, ShortCircuitBranches> short_circuit_branches_;
    FileScopeId condition_scope_;
};

}  // namespace zu::core
