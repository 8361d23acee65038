// The kinds of definition: which syntax made a definition, with the indices of the nodes
// involved (resolved on demand through the parsed module); the builder's reference to the
// syntax of a new definition (`DefinitionSite`), from which a kind and its lookup key come;
// and how a kind classifies a definition as binding and/or declaration.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_python_ast/generated/nodes.h"
#include "yarl_text_size/text_size.h"
#include "zu_python_core/lib/ast_node_ref.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/predicate/predicate.h"
#include "zu_python_core/symbol/compact_name.h"
#include "zu_python_core/unpack/unpack.h"

namespace zu::core {

// A reference to a `Definition` inside a definition kind (the record is declared after its
// kinds); prints as the record.
struct DefinitionRef {
    yarl::query::Id id;
    bool operator==(const DefinitionRef&) const = default;
    auto operator<=>(const DefinitionRef&) const = default;
};
void debug(yarl::ast::DebugWriter& w, const DefinitionRef& d);

enum class AssignmentOwner : uint8_t { Definition = 0, Statement = 1 };
void debug(yarl::ast::DebugWriter& w, AssignmentOwner owner);

struct ImportDefinitionKind {
    AstNodeRef node;  // the `import` statement
    uint32_t alias_index = 0;
    bool is_reexported = false;
    bool operator==(const ImportDefinitionKind&) const = default;
};
struct ImportFromDefinitionKind {
    AstNodeRef node;  // the `from ... import` statement
    uint32_t alias_index = 0;
    bool is_reexported = false;
    bool operator==(const ImportFromDefinitionKind&) const = default;
};
struct ImportFromSubmoduleDefinitionKind {
    AstNodeRef node;  // the `from ... import` statement
    uint32_t module_index = 0;  // the 0-based dotted component of the module name
    bool operator==(const ImportFromSubmoduleDefinitionKind&) const = default;
};
struct StarImportDefinitionKind {
    AstNodeRef node;  // the `from ... import *` statement
    ScopedSymbolId symbol_id;
    bool operator==(const StarImportDefinitionKind&) const = default;
    const yarl::ast::StmtImportFrom& import(const yarl::db::ParsedModuleRef& module) const;
    // The alias named `*`.
    const yarl::ast::Alias& alias(const yarl::db::ParsedModuleRef& module) const;
};
struct FunctionDefinitionKind {
    AstNodeRef node;
    bool has_decorators = false;
    bool operator==(const FunctionDefinitionKind&) const = default;
    const yarl::ast::StmtFunctionDef& function(const yarl::db::ParsedModuleRef& module) const;
};
struct AssignmentDefinitionKind {
    std::optional<Unpack> unpack;
    AstNodeRef value;
    AstNodeRef target;
    AssignmentOwner owner = AssignmentOwner::Definition;
    bool operator==(const AssignmentDefinitionKind&) const = default;
};
struct AnnotatedAssignmentDefinitionKind {
    AstNodeRef node;
    bool has_value = false;
    bool operator==(const AnnotatedAssignmentDefinitionKind&) const = default;
};
struct DictKeyAssignmentKind {
    AstNodeRef key;
    AstNodeRef value;
    DefinitionRef assignment;  // the assignment that carries the dictionary
    bool operator==(const DictKeyAssignmentKind&) const = default;
};
struct ForStmtDefinitionKind {
    std::optional<Unpack> unpack;
    AstNodeRef node;
    AstNodeRef target;
    bool is_async = false;
    UnpackPosition unpack_position = UnpackPosition::First;
    bool operator==(const ForStmtDefinitionKind&) const = default;
};
struct ComprehensionDefinitionKind {
    std::optional<Unpack> unpack;
    AstNodeRef node;  // the comprehension clause
    AstNodeRef target;
    bool first = false;
    bool is_async = false;
    UnpackPosition unpack_position = UnpackPosition::First;
    bool operator==(const ComprehensionDefinitionKind&) const = default;
    const yarl::ast::Expr& target_expr(const yarl::db::ParsedModuleRef& module) const;
    yarl::ast::Expr iterable(const yarl::db::ParsedModuleRef& module) const;
};
struct ParameterNodeKind {
    enum class Tag : uint32_t { VariadicPositionalParameter = 0, VariadicKeywordParameter = 1, Parameter = 2 };
    Tag tag = Tag::Parameter;
    // A `ParameterWithDefault` for `Parameter`, a `Parameter` for the two variadic forms.
    AstNodeRef node;
    bool operator==(const ParameterNodeKind&) const = default;
    // The `Parameter` node (the one inside a `ParameterWithDefault`).
    const yarl::ast::Parameter& parameter(const yarl::db::ParsedModuleRef& module) const;
};
struct LambdaParameterDefinitionNodeKind {
    uint32_t index = 0;  // position among the lambda's parameters
    AstNodeRef lambda;
    ParameterNodeKind parameter;
    bool operator==(const LambdaParameterDefinitionNodeKind&) const = default;
};
struct WithItemDefinitionKind {
    std::optional<Unpack> unpack;
    AstNodeRef item;
    AstNodeRef target;
    bool is_async = false;
    UnpackPosition unpack_position = UnpackPosition::First;
    bool operator==(const WithItemDefinitionKind&) const = default;
};
struct MatchPatternDefinitionKind {
    AstNodeRef pattern;
    AstNodeRef identifier;
    PatternPredicate predicate;
    bool operator==(const MatchPatternDefinitionKind&) const = default;
    yarl::ast::AnyNodeRef pattern_node(const yarl::db::ParsedModuleRef& module) const;
};
struct ExceptHandlerDefinitionKind {
    AstNodeRef handler;
    bool is_star = false;
    bool operator==(const ExceptHandlerDefinitionKind&) const = default;
};
struct LoopStmtRef {
    enum class Tag : uint32_t { While = 0, For = 1 };
    Tag tag = Tag::While;
    AstNodeRef node;
    bool operator==(const LoopStmtRef&) const = default;
};
void debug(yarl::ast::DebugWriter& w, const LoopStmtRef& loop);
struct LoopHeaderDefinitionKind {
    LoopHeaderId loop_header_id;
    LoopStmtRef loop_stmt;
    ScopedPlaceId place;
    bool operator==(const LoopHeaderDefinitionKind&) const = default;
};

enum class NestedExecution : uint8_t { Lazy = 0, Eager = 1 };
enum class NestedDeclarationKind : uint8_t { Global = 0, Nonlocal = 1 };
void debug(yarl::ast::DebugWriter& w, NestedExecution execution);
void debug(yarl::ast::DebugWriter& w, NestedDeclarationKind kind);

// A `global` or `nonlocal` declaration of a nested scope.
struct NestedDeclaration {
    NestedDeclarationKind kind = NestedDeclarationKind::Global;
    FileScopeId file_scope_id;  // the scope whose statement made it
    yarl::TextRange range;      // the statement
    bool is_bound = false;      // that scope also binds the name
    bool operator==(const NestedDeclaration&) const = default;
};
void debug(yarl::ast::DebugWriter& w, const NestedDeclaration& declaration);

struct NestedBindingsDefinitionKind {
    CompactName name;
    NestedExecution execution = NestedExecution::Lazy;
    std::vector<NestedDeclaration> nested_declarations;
    bool operator==(const NestedBindingsDefinitionKind&) const = default;
};

// The one kind kept behind a pointer; compared by content.
struct NestedBindingsPtr {
    std::shared_ptr<const NestedBindingsDefinitionKind> ptr;
    const NestedBindingsDefinitionKind& operator*() const { return *ptr; }
    const NestedBindingsDefinitionKind* operator->() const { return ptr.get(); }
    bool operator==(const NestedBindingsPtr& other) const { return ptr == other.ptr || *ptr == *other.ptr; }
};

enum class DefinitionKindTag : uint32_t {
    Import = 0,
    ImportFrom = 1,
    ImportFromSubmodule = 2,
    StarImport = 3,
    Function = 4,
    Class = 5,
    TypeAlias = 6,
    NamedExpression = 7,
    Assignment = 8,
    AnnotatedAssignment = 9,
    AugmentedAssignment = 10,
    DictKeyAssignment = 11,
    For = 12,
    Comprehension = 13,
    Parameter = 14,
    LambdaParameter = 15,
    WithItem = 16,
    MatchPattern = 17,
    ExceptHandler = 18,
    TypeVar = 19,
    ParamSpec = 20,
    TypeVarTuple = 21,
    LoopHeader = 22,
    NestedBindings = 23,
};
std::string_view definition_kind_name(DefinitionKindTag tag);

enum class DefinitionCategory : uint8_t { Binding = 0, Declaration = 1, DeclarationAndBinding = 2 };

class DefinitionKind {
public:
    // One alternative per tag, in tag order; the kinds that hold only a node share the
    // `AstNodeRef` payload.
    using Variant = std::variant<ImportDefinitionKind, ImportFromDefinitionKind, ImportFromSubmoduleDefinitionKind,
                                 StarImportDefinitionKind, FunctionDefinitionKind, AstNodeRef, AstNodeRef, AstNodeRef,
                                 AssignmentDefinitionKind, AnnotatedAssignmentDefinitionKind, AstNodeRef, DictKeyAssignmentKind,
                                 ForStmtDefinitionKind, ComprehensionDefinitionKind, ParameterNodeKind,
                                 LambdaParameterDefinitionNodeKind, WithItemDefinitionKind, MatchPatternDefinitionKind,
                                 ExceptHandlerDefinitionKind, AstNodeRef, AstNodeRef, AstNodeRef, LoopHeaderDefinitionKind,
                                 NestedBindingsPtr>;

    DefinitionKind() : v_(std::in_place_index<5>, AstNodeRef()) {}
    template <DefinitionKindTag Tag, class... Args>
    static DefinitionKind make(Args&&... args) {
        DefinitionKind k;
        k.v_.template emplace<size_t(Tag)>(std::forward<Args>(args)...);
        return k;
    }
    static DefinitionKind nested_bindings(NestedBindingsDefinitionKind kind) {
        return make<DefinitionKindTag::NestedBindings>(
            NestedBindingsPtr{std::make_shared<const NestedBindingsDefinitionKind>(std::move(kind))});
    }

    DefinitionKindTag tag() const { return DefinitionKindTag(v_.index()); }
    const Variant& variant() const { return v_; }
    template <DefinitionKindTag Tag>
    const auto* get_if() const {
        return std::get_if<size_t(Tag)>(&v_);
    }
    template <DefinitionKindTag Tag>
    const auto& get() const {
        return std::get<size_t(Tag)>(v_);
    }

    // Binding, declaration or both; `in_stub` for stub files (an annotation without a value
    // binds in a stub). Parameters resolve their node to see whether they are annotated.
    DefinitionCategory category(bool in_stub, const yarl::db::ParsedModuleRef& module) const;
    // The range of the bound name, and of the whole defining construct.
    yarl::TextRange target_range(const yarl::db::ParsedModuleRef& module) const;
    yarl::TextRange full_range(const yarl::db::ParsedModuleRef& module) const;

    bool is_import() const {
        const auto t = tag();
        return t == DefinitionKindTag::Import || t == DefinitionKindTag::ImportFrom ||
               t == DefinitionKindTag::ImportFromSubmodule || t == DefinitionKindTag::StarImport;
    }
    bool operator==(const DefinitionKind& other) const { return v_ == other.v_; }

private:
    Variant v_;
};

// `Import(ImportDefinitionKind { node: AstNodeRef(..), alias_index: 0, is_reexported: false })`.
void debug(yarl::ast::DebugWriter& w, const DefinitionKind& kind);
void debug(yarl::ast::DebugWriter& w, const ParameterNodeKind& kind);
void debug(yarl::ast::DebugWriter& w, const NestedBindingsDefinitionKind& kind);

// ---------------------------------------------------------------- sites

// The builder's references to the syntax of a new definition: node addresses and the scalar
// fields of the matching kind.
struct ImportSite {
    const yarl::ast::StmtImport* node;
    size_t alias_index;
    bool is_reexported;
};
struct ImportFromSite {
    const yarl::ast::StmtImportFrom* node;
    size_t alias_index;
    bool is_reexported;
};
struct ImportFromSubmoduleSite {
    const yarl::ast::StmtImportFrom* node;
    size_t module_index;
};
struct StarImportSite {
    const yarl::ast::StmtImportFrom* node;
    ScopedSymbolId symbol_id;
};
// An unpacked target's position and the `Unpack` record, when the target is unpacked.
using UnpackSlot = std::optional<std::pair<UnpackPosition, Unpack>>;
struct ForSite {
    const yarl::ast::StmtFor* node;
    yarl::ast::Expr target;
    UnpackSlot unpack;
};
struct FunctionSite {
    const yarl::ast::StmtFunctionDef* node;
};
struct ClassSite {
    const yarl::ast::StmtClassDef* node;
};
struct TypeAliasSite {
    const yarl::ast::StmtTypeAlias* node;
};
struct NamedExpressionSite {
    const yarl::ast::ExprNamed* node;
};
struct AssignmentSite {
    std::optional<Unpack> unpack;
    yarl::ast::Expr value;
    yarl::ast::Expr target;
    AssignmentOwner owner;
};
struct AnnotatedAssignmentSite {
    const yarl::ast::StmtAnnAssign* node;
};
struct AugmentedAssignmentSite {
    const yarl::ast::StmtAugAssign* node;
};
struct DictKeyAssignmentSite {
    yarl::ast::Expr key;
    yarl::ast::Expr value;
    DefinitionRef assignment;
};
struct ComprehensionSite {
    const yarl::ast::Comprehension* node;
    yarl::ast::Expr target;
    bool first;
    UnpackSlot unpack;
};
// A parameter: a `ParameterWithDefault` for the plain form, a `Parameter` for `*args` and
// `**kwargs`.
struct ParameterSite {
    ParameterNodeKind::Tag tag;
    const yarl::ast::ParameterWithDefault* with_default;  // the plain form
    const yarl::ast::Parameter* variadic;                // the two variadic forms
};
struct LambdaParameterSite {
    const yarl::ast::ExprLambda* lambda;
    size_t index;
    ParameterSite parameter;
};
struct WithItemSite {
    const yarl::ast::WithItem* item;
    yarl::ast::Expr target;
    bool is_async;
    UnpackSlot unpack;
};
struct MatchPatternSite {
    yarl::ast::AnyNodeRef pattern;
    const yarl::ast::Identifier* identifier;
    PatternPredicate predicate;
};
struct ExceptHandlerSite {
    const yarl::ast::ExceptHandlerExceptHandler* handler;
    bool is_star;
};
struct TypeVarSite {
    const yarl::ast::TypeParamTypeVar* node;
};
struct ParamSpecSite {
    const yarl::ast::TypeParamParamSpec* node;
};
struct TypeVarTupleSite {
    const yarl::ast::TypeParamTypeVarTuple* node;
};
struct LoopHeaderSite {
    LoopHeaderId loop_header_id;
    LoopStmtRef::Tag loop_tag;
    yarl::ast::AnyNodeRef loop_stmt;  // the `while` or `for` statement
    ScopedPlaceId place;
};

struct DefinitionSite {
    std::variant<ImportSite, ImportFromSite, ImportFromSubmoduleSite, StarImportSite, ForSite, FunctionSite, ClassSite,
                 TypeAliasSite, NamedExpressionSite, AssignmentSite, AnnotatedAssignmentSite, AugmentedAssignmentSite,
                 DictKeyAssignmentSite, ComprehensionSite, ParameterSite, LambdaParameterSite, WithItemSite, MatchPatternSite,
                 ExceptHandlerSite, TypeVarSite, ParamSpecSite, TypeVarTupleSite, LoopHeaderSite>
        v;

    // The kind of the same name, every referenced node read as its index.
    DefinitionKind kind() const;
    // The node under which the definition is filed in the index's definitions-by-node table.
    yarl::ast::NodeIndex key() const;
};
// The name the builder's notes use for the same thing.
using DefinitionNodeRef = DefinitionSite;

}  // namespace zu::core
