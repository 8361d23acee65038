#include "zu_python_core/definition/definition_kind.h"

#include <algorithm>

#include "orvik_platform/panic.h"
#include "zu_python_core/definition/definition.h"

namespace zu::core {

namespace detail_definition_kind {

using namespace yarl::ast;

template <class T>
AstNodeRef ref(const T* node) {
    return AstNodeRef::of(AnyNodeRef(node));
}
AstNodeRef ref(Expr e) { return AstNodeRef(e.node_index()); }

uint32_t narrow(size_t value, const char* message) {
    if (value > UINT32_MAX) orvik::platform::panic(message);
    return uint32_t(value);
}

ParameterNodeKind parameter_kind(const ParameterSite& site) {
    if (site.tag == ParameterNodeKind::Tag::Parameter) return ParameterNodeKind{site.tag, ref(site.with_default)};
    return ParameterNodeKind{site.tag, ref(site.variadic)};
}

std::optional<Unpack> unpack_of(const UnpackSlot& slot) {
    if (!slot) return std::nullopt;
    return slot->second;
}
UnpackPosition position_of(const UnpackSlot& slot) { return slot ? slot->first : UnpackPosition::First; }

const Alias& star_alias(const StmtImportFrom& node) {
    for (const Alias& alias : node.names) {
        if (alias.name.id == "*") return alias;
    }
    orvik::platform::panic(
        "The `StmtImportFrom` node of a `StarImportDefinitionKind` instance should always have at least one `alias` with the "
        "name `*`.");
}

yarl::TextRange cover(yarl::TextRange a, yarl::TextRange b) {
    const auto start = std::min(a.start(), b.start());
    const auto end = std::max(a.end(), b.end());
    if (start > end) orvik::platform::panic("assertion failed: start.raw <= end.raw");
    return yarl::TextRange(start, end);
}

// The `n`-th dot-separated component of the module identifier of an import-from statement;
// the whole identifier when no "." follows that component.
yarl::TextRange submodule_component_range(const StmtImportFrom& node, uint32_t n) {
    if (!node.module) orvik::platform::panic("import-from submodule definitions should always have a module identifier");
    const Identifier& module = *node.module;
    const std::string_view text = module.id.as_str();
    size_t pos = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t dot = text.find('.', pos);
        if (dot == std::string_view::npos) return module.range();
        pos = dot + 1;
    }
    const size_t end = text.find('.', pos);
    if (end == std::string_view::npos) return module.range();
    // The component starts one past the last "." before its end: where the skipping stopped.
    const size_t start = pos;
    const uint64_t base = module.range().start().raw;
    if (base + end > UINT32_MAX) orvik::platform::panic("TextRange +offset overflowed");
    return yarl::TextRange(yarl::TextSize(uint32_t(base + start)), yarl::TextSize(uint32_t(base + end)));
}

}  // namespace detail_definition_kind

DefinitionKind DefinitionSite::kind() const {
    using namespace detail_definition_kind;
    using T = DefinitionKindTag;
    return std::visit(
        [](const auto& s) -> DefinitionKind {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, ImportSite>) {
                return DefinitionKind::make<T::Import>(ImportDefinitionKind{
                    ref(s.node), narrow(s.alias_index, "import alias index should fit in u32"), s.is_reexported});
            } else if constexpr (std::is_same_v<S, ImportFromSite>) {
                return DefinitionKind::make<T::ImportFrom>(ImportFromDefinitionKind{
                    ref(s.node), narrow(s.alias_index, "import-from alias index should fit in u32"), s.is_reexported});
            } else if constexpr (std::is_same_v<S, ImportFromSubmoduleSite>) {
                return DefinitionKind::make<T::ImportFromSubmodule>(ImportFromSubmoduleDefinitionKind{
                    ref(s.node), narrow(s.module_index, "import-from submodule index should fit in u32")});
            } else if constexpr (std::is_same_v<S, StarImportSite>) {
                return DefinitionKind::make<T::StarImport>(StarImportDefinitionKind{ref(s.node), s.symbol_id});
            } else if constexpr (std::is_same_v<S, ForSite>) {
                return DefinitionKind::make<T::For>(
                    ForStmtDefinitionKind{unpack_of(s.unpack), ref(s.node), ref(s.target), s.node->is_async, position_of(s.unpack)});
            } else if constexpr (std::is_same_v<S, FunctionSite>) {
                return DefinitionKind::make<T::Function>(FunctionDefinitionKind{ref(s.node), !s.node->decorator_list.empty()});
            } else if constexpr (std::is_same_v<S, ClassSite>) {
                return DefinitionKind::make<T::Class>(ref(s.node));
            } else if constexpr (std::is_same_v<S, TypeAliasSite>) {
                return DefinitionKind::make<T::TypeAlias>(ref(s.node));
            } else if constexpr (std::is_same_v<S, NamedExpressionSite>) {
                return DefinitionKind::make<T::NamedExpression>(ref(s.node));
            } else if constexpr (std::is_same_v<S, AssignmentSite>) {
                return DefinitionKind::make<T::Assignment>(AssignmentDefinitionKind{s.unpack, ref(s.value), ref(s.target), s.owner});
            } else if constexpr (std::is_same_v<S, AnnotatedAssignmentSite>) {
                return DefinitionKind::make<T::AnnotatedAssignment>(
                    AnnotatedAssignmentDefinitionKind{ref(s.node), s.node->value.has_value()});
            } else if constexpr (std::is_same_v<S, AugmentedAssignmentSite>) {
                return DefinitionKind::make<T::AugmentedAssignment>(ref(s.node));
            } else if constexpr (std::is_same_v<S, DictKeyAssignmentSite>) {
                return DefinitionKind::make<T::DictKeyAssignment>(DictKeyAssignmentKind{ref(s.key), ref(s.value), s.assignment});
            } else if constexpr (std::is_same_v<S, ComprehensionSite>) {
                return DefinitionKind::make<T::Comprehension>(ComprehensionDefinitionKind{
                    unpack_of(s.unpack), ref(s.node), ref(s.target), s.first, s.node->is_async, position_of(s.unpack)});
            } else if constexpr (std::is_same_v<S, ParameterSite>) {
                return DefinitionKind::make<T::Parameter>(parameter_kind(s));
            } else if constexpr (std::is_same_v<S, LambdaParameterSite>) {
                return DefinitionKind::make<T::LambdaParameter>(LambdaParameterDefinitionNodeKind{
                    narrow(s.index, "lambda parameter index should fit in u32"), ref(s.lambda), parameter_kind(s.parameter)});
            } else if constexpr (std::is_same_v<S, WithItemSite>) {
                return DefinitionKind::make<T::WithItem>(
                    WithItemDefinitionKind{unpack_of(s.unpack), ref(s.item), ref(s.target), s.is_async, position_of(s.unpack)});
            } else if constexpr (std::is_same_v<S, MatchPatternSite>) {
                return DefinitionKind::make<T::MatchPattern>(
                    MatchPatternDefinitionKind{AstNodeRef::of(s.pattern), ref(s.identifier), s.predicate});
            } else if constexpr (std::is_same_v<S, ExceptHandlerSite>) {
                return DefinitionKind::make<T::ExceptHandler>(ExceptHandlerDefinitionKind{ref(s.handler), s.is_star});
            } else if constexpr (std::is_same_v<S, TypeVarSite>) {
                return DefinitionKind::make<T::TypeVar>(ref(s.node));
            } else if constexpr (std::is_same_v<S, ParamSpecSite>) {
                return DefinitionKind::make<T::ParamSpec>(ref(s.node));
            } else if constexpr (std::is_same_v<S, TypeVarTupleSite>) {
                return DefinitionKind::make<T::TypeVarTuple>(ref(s.node));
            } else {
                static_assert(std::is_same_v<S, LoopHeaderSite>);
                return DefinitionKind::make<T::LoopHeader>(
                    LoopHeaderDefinitionKind{s.loop_header_id, LoopStmtRef{s.loop_tag, AstNodeRef::of(s.loop_stmt)}, s.place});
            }
        },
        v);
}

yarl::ast::NodeIndex DefinitionSite::key() const {
    using namespace yarl::ast;
    return std::visit(
        [](const auto& s) -> NodeIndex {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, ImportSite> || std::is_same_v<S, ImportFromSite>) {
                return s.node->names[uint32_t(s.alias_index)].node_index().load();
            } else if constexpr (std::is_same_v<S, StarImportSite>) {
                return detail_definition_kind::star_alias(*s.node).node_index().load();
            } else if constexpr (std::is_same_v<S, ImportFromSubmoduleSite> || std::is_same_v<S, FunctionSite> ||
                                 std::is_same_v<S, ClassSite> || std::is_same_v<S, TypeAliasSite> ||
                                 std::is_same_v<S, NamedExpressionSite> || std::is_same_v<S, AnnotatedAssignmentSite> ||
                                 std::is_same_v<S, AugmentedAssignmentSite> || std::is_same_v<S, TypeVarSite> ||
                                 std::is_same_v<S, ParamSpecSite> || std::is_same_v<S, TypeVarTupleSite>) {
                return s.node->node_index().load();
            } else if constexpr (std::is_same_v<S, ForSite> || std::is_same_v<S, AssignmentSite> ||
                                 std::is_same_v<S, ComprehensionSite> || std::is_same_v<S, WithItemSite>) {
                return s.target.node_index();
            } else if constexpr (std::is_same_v<S, DictKeyAssignmentSite>) {
                return s.key.node_index();
            } else if constexpr (std::is_same_v<S, MatchPatternSite>) {
                return s.identifier->node_index().load();
            } else if constexpr (std::is_same_v<S, ParameterSite>) {
                return s.tag == ParameterNodeKind::Tag::Parameter ? s.with_default->node_index().load()
                                                                  : s.variadic->node_index().load();
            } else if constexpr (std::is_same_v<S, LambdaParameterSite>) {
                return s.parameter.tag == ParameterNodeKind::Tag::Parameter ? s.parameter.with_default->node_index().load()
                                                                            : s.parameter.variadic->node_index().load();
            } else if constexpr (std::is_same_v<S, ExceptHandlerSite>) {
                return s.handler->node_index().load();
            } else {
                static_assert(std::is_same_v<S, LoopHeaderSite>);
                return s.loop_stmt.node_index().load();
            }
        },
        v);
}

// ---------------------------------------------------------------- node getters

const yarl::ast::StmtImportFrom& StarImportDefinitionKind::import(const yarl::db::ParsedModuleRef& module) const {
    return node.get<yarl::ast::StmtImportFrom>(module);
}
const yarl::ast::Alias& StarImportDefinitionKind::alias(const yarl::db::ParsedModuleRef& module) const {
    return detail_definition_kind::star_alias(import(module));
}
const yarl::ast::StmtFunctionDef& FunctionDefinitionKind::function(const yarl::db::ParsedModuleRef& module) const {
    return node.get<yarl::ast::StmtFunctionDef>(module);
}
const yarl::ast::Expr& ComprehensionDefinitionKind::target_expr(const yarl::db::ParsedModuleRef& module) const {
    return node.get<yarl::ast::Comprehension>(module).target;
}
yarl::ast::Expr ComprehensionDefinitionKind::iterable(const yarl::db::ParsedModuleRef& module) const {
    return node.get<yarl::ast::Comprehension>(module).iter;
}
const yarl::ast::Parameter& ParameterNodeKind::parameter(const yarl::db::ParsedModuleRef& module) const {
    if (tag == Tag::Parameter) return node.get<yarl::ast::ParameterWithDefault>(module).parameter;
    return node.get<yarl::ast::Parameter>(module);
}
yarl::ast::AnyNodeRef MatchPatternDefinitionKind::pattern_node(const yarl::db::ParsedModuleRef& module) const {
    const yarl::ast::AnyNodeRef n = pattern.any(module);
    const auto k = uint8_t(n.kind());
    if (k < uint8_t(yarl::ast::NodeKind::PatternMatchValue) || k > uint8_t(yarl::ast::NodeKind::PatternMatchOr)) {
        ast_indices_changed();
    }
    return n;
}

// ---------------------------------------------------------------- categories and ranges

DefinitionCategory DefinitionKind::category(bool in_stub, const yarl::db::ParsedModuleRef& module) const {
    using T = DefinitionKindTag;
    switch (tag()) {
        case T::Function:
        case T::Class:
        case T::TypeAlias:
        case T::TypeVar:
        case T::ParamSpec:
        case T::TypeVarTuple: return DefinitionCategory::DeclarationAndBinding;
        case T::AnnotatedAssignment:
            return get<T::AnnotatedAssignment>().has_value || in_stub ? DefinitionCategory::DeclarationAndBinding
                                                                      : DefinitionCategory::Declaration;
        case T::Parameter:
            return get<T::Parameter>().parameter(module).annotation.has_value() ? DefinitionCategory::DeclarationAndBinding
                                                                                : DefinitionCategory::Binding;
        case T::LambdaParameter:
            return get<T::LambdaParameter>().parameter.parameter(module).annotation.has_value()
                       ? DefinitionCategory::DeclarationAndBinding
                       : DefinitionCategory::Binding;
        default: return DefinitionCategory::Binding;
    }
}

namespace detail_definition_kind {

struct Ranges {
    yarl::TextRange target;
    yarl::TextRange full;
};

Ranges ranges(const DefinitionKind& kind, const yarl::db::ParsedModuleRef& module) {
    using T = DefinitionKindTag;
    switch (kind.tag()) {
        case T::Import: {
            const auto& k = kind.get<T::Import>();
            const auto r = k.node.get<StmtImport>(module).names[k.alias_index].range();
            return {r, r};
        }
        case T::ImportFrom: {
            const auto& k = kind.get<T::ImportFrom>();
            const auto r = k.node.get<StmtImportFrom>(module).names[k.alias_index].range();
            return {r, r};
        }
        case T::ImportFromSubmodule: {
            const auto& k = kind.get<T::ImportFromSubmodule>();
            const auto& node = k.node.get<StmtImportFrom>(module);
            const auto target = submodule_component_range(node, k.module_index);
            return {target, node.module->range()};
        }
        case T::StarImport: {
            const auto& k = kind.get<T::StarImport>();
            return {k.alias(module).range(), k.import(module).range()};
        }
        case T::Function: {
            const auto& node = kind.get<T::Function>().function(module);
            return {node.name.range(), node.range()};
        }
        case T::Class: {
            const auto& node = kind.get<T::Class>().get<StmtClassDef>(module);
            return {node.name.range(), node.range()};
        }
        case T::TypeAlias: {
            const auto& node = kind.get<T::TypeAlias>().get<StmtTypeAlias>(module);
            return {node.name.range(), node.range()};
        }
        case T::NamedExpression: {
            const auto& node = kind.get<T::NamedExpression>().get<ExprNamed>(module);
            return {node.target.range(), node.range()};
        }
        case T::Assignment: {
            const auto& k = kind.get<T::Assignment>();
            const auto target = k.target.any(module).range();
            return {target, cover(target, k.value.any(module).range())};
        }
        case T::AnnotatedAssignment: {
            const auto& node = kind.get<T::AnnotatedAssignment>().node.get<StmtAnnAssign>(module);
            auto full = cover(node.target.range(), node.annotation.range());
            if (node.value) full = cover(full, node.value->range());
            return {node.target.range(), full};
        }
        case T::AugmentedAssignment: {
            const auto& node = kind.get<T::AugmentedAssignment>().get<StmtAugAssign>(module);
            return {node.target.range(), node.range()};
        }
        case T::DictKeyAssignment: {
            const auto r = kind.get<T::DictKeyAssignment>().key.any(module).range();
            return {r, r};
        }
        case T::For: {
            const auto r = kind.get<T::For>().target.any(module).range();
            return {r, r};
        }
        case T::Comprehension: {
            const auto r = kind.get<T::Comprehension>().target.any(module).range();
            return {r, r};
        }
        case T::WithItem: {
            const auto r = kind.get<T::WithItem>().target.any(module).range();
            return {r, r};
        }
        case T::Parameter: {
            const auto& p = kind.get<T::Parameter>().parameter(module);
            return {p.name.range(), p.range()};
        }
        case T::LambdaParameter: {
            const auto& p = kind.get<T::LambdaParameter>().parameter.parameter(module);
            return {p.name.range(), p.range()};
        }
        case T::MatchPattern: {
            const auto r = kind.get<T::MatchPattern>().identifier.get<Identifier>(module).range();
            return {r, r};
        }
        case T::ExceptHandler: {
            const auto& node = kind.get<T::ExceptHandler>().handler.get<ExceptHandlerExceptHandler>(module);
            return {node.name ? node.name->range() : node.range(), node.range()};
        }
        case T::TypeVar: {
            const auto& node = kind.get<T::TypeVar>().get<TypeParamTypeVar>(module);
            return {node.name.range(), node.range()};
        }
        case T::ParamSpec: {
            const auto& node = kind.get<T::ParamSpec>().get<TypeParamParamSpec>(module);
            return {node.name.range(), node.range()};
        }
        case T::TypeVarTuple: {
            const auto& node = kind.get<T::TypeVarTuple>().get<TypeParamTypeVarTuple>(module);
            return {node.name.range(), node.range()};
        }
        case T::LoopHeader: {
            const auto r = kind.get<T::LoopHeader>().loop_stmt.node.any(module).range();
            return {r, r};
        }
        case T::NestedBindings: {
            const auto r = kind.get<T::NestedBindings>()->nested_declarations.at(0).range;
            return {r, r};
        }
    }
    return {};
}

}  // namespace detail_definition_kind

yarl::TextRange DefinitionKind::target_range(const yarl::db::ParsedModuleRef& module) const {
    return detail_definition_kind::ranges(*this, module).target;
}
yarl::TextRange DefinitionKind::full_range(const yarl::db::ParsedModuleRef& module) const {
    return detail_definition_kind::ranges(*this, module).full;
}

// ---------------------------------------------------------------- debug forms

std::string_view definition_kind_name(DefinitionKindTag tag) {
    static constexpr std::string_view kNames[] = {
        "Import",     "ImportFrom",      "ImportFromSubmodule", "StarImport",         "Function",         "Class",
        "TypeAlias",  "NamedExpression", "Assignment",          "AnnotatedAssignment", "AugmentedAssignment", "DictKeyAssignment",
        "For",        "Comprehension",   "Parameter",           "LambdaParameter",    "WithItem",         "MatchPattern",
        "ExceptHandler", "TypeVar",      "ParamSpec",           "TypeVarTuple",       "LoopHeader",       "NestedBindings"};
    return kNames[size_t(tag)];
}

void debug(yarl::ast::DebugWriter& w, const DefinitionRef& d) { debug(w, record_of(d)); }

void debug(yarl::ast::DebugWriter& w, AssignmentOwner owner) {
    w.raw(owner == AssignmentOwner::Definition ? "Definition" : "Statement");
}

void debug(yarl::ast::DebugWriter& w, NestedExecution execution) {
    w.raw(execution == NestedExecution::Lazy ? "Lazy" : "Eager");
}
void debug(yarl::ast::DebugWriter& w, NestedDeclarationKind kind) {
    w.raw(kind == NestedDeclarationKind::Global ? "Global" : "Nonlocal");
}

void debug(yarl::ast::DebugWriter& w, const LoopStmtRef& loop) {
    w.begin_tuple(loop.tag == LoopStmtRef::Tag::While ? "While" : "For");
    w.item();
    debug(w, loop.node);
    w.end_tuple();
}

void debug(yarl::ast::DebugWriter& w, const NestedDeclaration& declaration) {
    w.begin_struct("NestedDeclaration");
    w.field("kind");
    debug(w, declaration.kind);
    w.field("file_scope_id");
    debug(w, declaration.file_scope_id);
    w.field("range");
    w.unsigned_int(declaration.range.start().raw);
    w.raw("..");
    w.unsigned_int(declaration.range.end().raw);
    w.field("is_bound");
    w.boolean(declaration.is_bound);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const ParameterNodeKind& kind) {
    switch (kind.tag) {
        case ParameterNodeKind::Tag::Parameter: w.begin_tuple("Parameter"); break;
        case ParameterNodeKind::Tag::VariadicPositionalParameter: w.begin_tuple("VariadicPositionalParameter"); break;
        case ParameterNodeKind::Tag::VariadicKeywordParameter: w.begin_tuple("VariadicKeywordParameter"); break;
    }
    w.item();
    debug(w, kind.node);
    w.end_tuple();
}

void debug(yarl::ast::DebugWriter& w, const NestedBindingsDefinitionKind& kind) {
    w.begin_struct("NestedBindingsDefinitionKind");
    w.field("name");
    debug(w, kind.name);
    w.field("execution");
    debug(w, kind.execution);
    w.field("nested_declarations");
    w.begin_list();
    for (const NestedDeclaration& d : kind.nested_declarations) {
        w.item();
        debug(w, d);
    }
    w.end_list();
    w.end_struct();
}

namespace detail_definition_kind {

void debug_unpack(yarl::ast::DebugWriter& w, const std::optional<Unpack>& unpack) { yarl::query::debug_value(w, unpack); }

void debug_payload(yarl::ast::DebugWriter& w, const AstNodeRef& node) { debug(w, node); }
void debug_payload(yarl::ast::DebugWriter& w, const ImportDefinitionKind& k) {
    w.begin_struct("ImportDefinitionKind");
    w.field("node");
    debug(w, k.node);
    w.field("alias_index");
    w.unsigned_int(k.alias_index);
    w.field("is_reexported");
    w.boolean(k.is_reexported);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const ImportFromDefinitionKind& k) {
    w.begin_struct("ImportFromDefinitionKind");
    w.field("node");
    debug(w, k.node);
    w.field("alias_index");
    w.unsigned_int(k.alias_index);
    w.field("is_reexported");
    w.boolean(k.is_reexported);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const ImportFromSubmoduleDefinitionKind& k) {
    w.begin_struct("ImportFromSubmoduleDefinitionKind");
    w.field("node");
    debug(w, k.node);
    w.field("module_index");
    w.unsigned_int(k.module_index);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const StarImportDefinitionKind& k) {
    w.begin_struct("StarImportDefinitionKind");
    w.field("node");
    debug(w, k.node);
    w.field("symbol_id");
    debug(w, k.symbol_id);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const FunctionDefinitionKind& k) {
    w.begin_struct("FunctionDefinitionKind");
    w.field("node");
    debug(w, k.node);
    w.field("has_decorators");
    w.boolean(k.has_decorators);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const AssignmentDefinitionKind& k) {
    w.begin_struct("AssignmentDefinitionKind");
    w.field("unpack");
    debug_unpack(w, k.unpack);
    w.field("value");
    debug(w, k.value);
    w.field("target");
    debug(w, k.target);
    w.field("owner");
    debug(w, k.owner);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const AnnotatedAssignmentDefinitionKind& k) {
    w.begin_struct("AnnotatedAssignmentDefinitionKind");
    w.field("node");
    debug(w, k.node);
    w.field("has_value");
    w.boolean(k.has_value);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const DictKeyAssignmentKind& k) {
    w.begin_struct("DictKeyAssignmentKind");
    w.field("key");
    debug(w, k.key);
    w.field("value");
    debug(w, k.value);
    w.field("assignment");
    debug(w, k.assignment);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const ForStmtDefinitionKind& k) {
    w.begin_struct("ForStmtDefinitionKind");
    w.field("unpack");
    debug_unpack(w, k.unpack);
    w.field("node");
    debug(w, k.node);
    w.field("target");
    debug(w, k.target);
    w.field("is_async");
    w.boolean(k.is_async);
    w.field("unpack_position");
    debug(w, k.unpack_position);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const ComprehensionDefinitionKind& k) {
    w.begin_struct("ComprehensionDefinitionKind");
    w.field("unpack");
    debug_unpack(w, k.unpack);
    w.field("node");
    debug(w, k.node);
    w.field("target");
    debug(w, k.target);
    w.field("first");
    w.boolean(k.first);
    w.field("is_async");
    w.boolean(k.is_async);
    w.field("unpack_position");
    debug(w, k.unpack_position);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const ParameterNodeKind& k) { debug(w, k); }
void debug_payload(yarl::ast::DebugWriter& w, const LambdaParameterDefinitionNodeKind& k) {
    w.begin_struct("LambdaParameterDefinitionNodeKind");
    w.field("index");
    w.unsigned_int(k.index);
    w.field("lambda");
    debug(w, k.lambda);
    w.field("parameter");
    debug(w, k.parameter);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const WithItemDefinitionKind& k) {
    w.begin_struct("WithItemDefinitionKind");
    w.field("unpack");
    debug_unpack(w, k.unpack);
    w.field("item");
    debug(w, k.item);
    w.field("target");
    debug(w, k.target);
    w.field("is_async");
    w.boolean(k.is_async);
    w.field("unpack_position");
    debug(w, k.unpack_position);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const MatchPatternDefinitionKind& k) {
    w.begin_struct("MatchPatternDefinitionKind");
    w.field("pattern");
    debug(w, k.pattern);
    w.field("identifier");
    debug(w, k.identifier);
    w.field("predicate");
    yarl::query::debug_value(w, k.predicate);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const ExceptHandlerDefinitionKind& k) {
    w.begin_struct("ExceptHandlerDefinitionKind");
    w.field("handler");
    debug(w, k.handler);
    w.field("is_star");
    w.boolean(k.is_star);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const LoopHeaderDefinitionKind& k) {
    w.begin_struct("LoopHeaderDefinitionKind");
    w.field("loop_header_id");
    debug(w, k.loop_header_id);
    w.field("loop_stmt");
    debug(w, k.loop_stmt);
    w.field("place");
    debug(w, k.place);
    w.end_struct();
}
void debug_payload(yarl::ast::DebugWriter& w, const NestedBindingsPtr& k) { debug(w, *k); }

}  // namespace detail_definition_kind

void debug(yarl::ast::DebugWriter& w, const DefinitionKind& kind) {
    w.begin_tuple(definition_kind_name(kind.tag()));
    w.item();
    std::visit([&](const auto& payload) { detail_definition_kind::debug_payload(w, payload); }, kind.variant());
    w.end_tuple();
}

}  // namespace zu::core
