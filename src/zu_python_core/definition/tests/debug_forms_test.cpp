// The debug forms of definition kinds, place ids and place information, one-line and pretty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu_python_core/definition/definition.h"
#include "zu_python_core/member/member_expr.h"
#include "zu_python_core/program/program.h"
#include "zu_python_core/testing/records.h"

namespace zu::core {
namespace debug_forms_test {

using yarl::ast::debug_string;
using yarl::ast::DebugStyle;
using Tag = DefinitionKindTag;

const DebugStyle kPretty{true, false};

TEST(DebugForms, DefinitionKindsOnOneLine) {
    const AstNodeRef n;
    struct Case {
        DefinitionKind kind;
        std::string form;
    };
    const std::vector<Case> cases = {
        {DefinitionKind::make<Tag::Import>(ImportDefinitionKind{n, 0, false}),
         "Import(ImportDefinitionKind { node: AstNodeRef(..), alias_index: 0, is_reexported: false })"},
        {DefinitionKind::make<Tag::ImportFrom>(ImportFromDefinitionKind{n, 2, true}),
         "ImportFrom(ImportFromDefinitionKind { node: AstNodeRef(..), alias_index: 2, is_reexported: true })"},
        {DefinitionKind::make<Tag::ImportFromSubmodule>(ImportFromSubmoduleDefinitionKind{n, 1}),
         "ImportFromSubmodule(ImportFromSubmoduleDefinitionKind { node: AstNodeRef(..), module_index: 1 })"},
        {DefinitionKind::make<Tag::StarImport>(StarImportDefinitionKind{n, ScopedSymbolId::from_index(4)}),
         "StarImport(StarImportDefinitionKind { node: AstNodeRef(..), symbol_id: ScopedSymbolId(4) })"},
        {DefinitionKind::make<Tag::Function>(FunctionDefinitionKind{n, true}),
         "Function(FunctionDefinitionKind { node: AstNodeRef(..), has_decorators: true })"},
        {DefinitionKind::make<Tag::Class>(n), "Class(AstNodeRef(..))"},
        {DefinitionKind::make<Tag::TypeAlias>(n), "TypeAlias(AstNodeRef(..))"},
        {DefinitionKind::make<Tag::NamedExpression>(n), "NamedExpression(AstNodeRef(..))"},
        {DefinitionKind::make<Tag::Assignment>(AssignmentDefinitionKind{std::nullopt, n, n, AssignmentOwner::Statement}),
         "Assignment(AssignmentDefinitionKind { unpack: None, value: AstNodeRef(..), target: AstNodeRef(..), owner: Statement })"},
        {DefinitionKind::make<Tag::AnnotatedAssignment>(AnnotatedAssignmentDefinitionKind{n, true}),
         "AnnotatedAssignment(AnnotatedAssignmentDefinitionKind { node: AstNodeRef(..), has_value: true })"},
        {DefinitionKind::make<Tag::AugmentedAssignment>(n), "AugmentedAssignment(AstNodeRef(..))"},
        {DefinitionKind::make<Tag::For>(ForStmtDefinitionKind{std::nullopt, n, n, true, UnpackPosition::Other}),
         "For(ForStmtDefinitionKind { unpack: None, node: AstNodeRef(..), target: AstNodeRef(..), is_async: true, unpack_position: Other })"},
        {DefinitionKind::make<Tag::Comprehension>(ComprehensionDefinitionKind{std::nullopt, n, n, true, false, UnpackPosition::First}),
         "Comprehension(ComprehensionDefinitionKind { unpack: None, node: AstNodeRef(..), target: AstNodeRef(..), first: true, "
         "is_async: false, unpack_position: First })"},
        {DefinitionKind::make<Tag::Parameter>(ParameterNodeKind{ParameterNodeKind::Tag::VariadicKeywordParameter, n}),
         "Parameter(VariadicKeywordParameter(AstNodeRef(..)))"},
        {DefinitionKind::make<Tag::LambdaParameter>(
             LambdaParameterDefinitionNodeKind{1, n, ParameterNodeKind{ParameterNodeKind::Tag::Parameter, n}}),
         "LambdaParameter(LambdaParameterDefinitionNodeKind { index: 1, lambda: AstNodeRef(..), parameter: Parameter(AstNodeRef(..)) })"},
        {DefinitionKind::make<Tag::WithItem>(WithItemDefinitionKind{std::nullopt, n, n, false, UnpackPosition::First}),
         "WithItem(WithItemDefinitionKind { unpack: None, item: AstNodeRef(..), target: AstNodeRef(..), is_async: false, "
         "unpack_position: First })"},
        {DefinitionKind::make<Tag::ExceptHandler>(ExceptHandlerDefinitionKind{n, true}),
         "ExceptHandler(ExceptHandlerDefinitionKind { handler: AstNodeRef(..), is_star: true })"},
        {DefinitionKind::make<Tag::TypeVar>(n), "TypeVar(AstNodeRef(..))"},
        {DefinitionKind::make<Tag::ParamSpec>(n), "ParamSpec(AstNodeRef(..))"},
        {DefinitionKind::make<Tag::TypeVarTuple>(n), "TypeVarTuple(AstNodeRef(..))"},
        {DefinitionKind::nested_bindings(NestedBindingsDefinitionKind{CompactName("x"), NestedExecution::Eager, {}}),
         "NestedBindings(NestedBindingsDefinitionKind { name: Name(\"x\"), execution: Eager, nested_declarations: [] })"},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_string(c.kind), c.form);
}

TEST(DebugForms, TagsAreDeclarationPositions) {
    EXPECT_EQ(uint32_t(DefinitionKind::make<Tag::Import>(ImportDefinitionKind{}).tag()), 0u);
    EXPECT_EQ(uint32_t(DefinitionKind::make<Tag::Class>(AstNodeRef()).tag()), 5u);
    EXPECT_EQ(uint32_t(DefinitionKind::nested_bindings({}).tag()), 23u);
    EXPECT_EQ(definition_kind_name(Tag::LoopHeader), "LoopHeader");
    EXPECT_EQ(definition_kind_name(Tag::DictKeyAssignment), "DictKeyAssignment");
}

TEST(DebugForms, ClassPretty) {
    EXPECT_EQ(debug_string(DefinitionKind::make<Tag::Class>(AstNodeRef()), kPretty), "Class(\n    AstNodeRef(..),\n)");
}

TEST(DebugForms, PlaceInformation) {
    EXPECT_EQ(debug_string(DefinitionPlaceInfo::symbol(ScopedSymbolId::from_index(2), true)),
              "Symbol { id: ScopedSymbolId(2), is_reexported: true }");
    EXPECT_EQ(debug_string(DefinitionPlaceInfo::member(ScopedMemberId::from_index(0))),
              "Member { id: ScopedMemberId(0), is_reexported: false }");
    EXPECT_EQ(debug_string(DefinitionPlaceInfo::symbol(ScopedSymbolId::from_index(2), true), kPretty),
              "Symbol {\n"
              "    id: ScopedSymbolId(\n"
              "        2,\n"
              "    ),\n"
              "    is_reexported: true,\n"
              "}");
    EXPECT_EQ(debug_string(testing::symbol_place(0)), "Symbol(ScopedSymbolId(0))");
    EXPECT_EQ(debug_string(testing::member_place(7)), "Member(ScopedMemberId(7))");
    EXPECT_EQ(debug_string(PendingReachabilityId::from_index(3)), "PendingReachabilityId(3)");
}

TEST(DebugForms, NestedBindingsPretty) {
    const NestedBindingsDefinitionKind empty{CompactName("y"), NestedExecution::Lazy, {}};
    EXPECT_EQ(debug_string(empty, kPretty),
              "NestedBindingsDefinitionKind {\n"
              "    name: Name(\"y\"),\n"
              "    execution: Lazy,\n"
              "    nested_declarations: [],\n"
              "}");
    const NestedBindingsDefinitionKind one{
        CompactName("y"), NestedExecution::Lazy,
        {NestedDeclaration{NestedDeclarationKind::Nonlocal, FileScopeId::from_index(1), yarl::TextRange(yarl::TextSize(3), yarl::TextSize(15)), true}}};
    EXPECT_EQ(debug_string(one),
              "NestedBindingsDefinitionKind { name: Name(\"y\"), execution: Lazy, nested_declarations: [NestedDeclaration { kind: "
              "Nonlocal, file_scope_id: FileScopeId(1), range: 3..15, is_bound: true }] }");
}

TEST(DebugForms, DictKeyAssignmentShowsTheDefinition) {
    const DefinitionKind kind = DefinitionKind::make<Tag::DictKeyAssignment>(DictKeyAssignmentKind{AstNodeRef(), AstNodeRef(), DefinitionRef{yarl::query::Id{3, 1}}});
    EXPECT_EQ(debug_string(kind),
              "DictKeyAssignment(DictKeyAssignmentKind { key: AstNodeRef(..), value: AstNodeRef(..), assignment: " +
                  debug_string(testing::definition_number(3)) + " })");
}

TEST(DebugForms, SmallEnumerations) {
    EXPECT_EQ(debug_string(PythonPlatform{}), "All");
    EXPECT_EQ(debug_string(PythonPlatform{"win32"}), "Identifier(\"win32\")");
    EXPECT_EQ(debug_string(LoopStmtRef{LoopStmtRef::Tag::For, AstNodeRef()}), "For(AstNodeRef(..))");
    EXPECT_EQ(debug_string(LoopStmtRef{LoopStmtRef::Tag::While, AstNodeRef()}), "While(AstNodeRef(..))");
    EXPECT_EQ(debug_string(NestedExecution::Lazy), "Lazy");
    EXPECT_EQ(debug_string(NestedExecution::Eager), "Eager");
    EXPECT_EQ(debug_string(AssignmentOwner::Definition), "Definition");
    EXPECT_EQ(debug_string(DefinitionKind::make<Tag::LoopHeader>(LoopHeaderDefinitionKind{
                  LoopHeaderId::from_index(0), LoopStmtRef{LoopStmtRef::Tag::While, AstNodeRef()}, testing::member_place(1)})),
              "LoopHeader(LoopHeaderDefinitionKind { loop_header_id: LoopHeaderId(0), loop_stmt: While(AstNodeRef(..)), "
              "place: Member(ScopedMemberId(1)) })");
}

TEST(PlaceDisplay, Segments) {
    using K = MemberSegmentKind;
    const uint32_t none[1] = {0};
    // A list-form path without segments is its root name alone.
    EXPECT_EQ(member_display(MemberExprRef{"root", MemberSegmentsRef{none, 0}}), "root");
    const uint32_t words[] = {segment_word(1, K::StringSubscript)};
    EXPECT_EQ(member_display(MemberExprRef{"dk", MemberSegmentsRef{words, 1}}), "d[\"k\"]");
    const uint32_t attrs[] = {segment_word(1, K::Attribute), segment_word(2, K::Attribute), segment_word(3, K::Attribute)};
    EXPECT_EQ(member_display(MemberExprRef{"abcd", MemberSegmentsRef{attrs, 3}}), "a.b.c.d");
    const uint32_t mixed[] = {segment_word(1, K::BytesSubscript), segment_word(3, K::IntSubscript)};
    EXPECT_EQ(member_display(MemberExprRef{"xq\"-1", MemberSegmentsRef{mixed, 2}}), "x[b\"q\"\"][-1]");
}

}  // namespace debug_forms_test
}  // namespace zu::core
