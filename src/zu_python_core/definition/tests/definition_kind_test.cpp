// Definition kinds made from the syntax of parsed files: target and full ranges, and whether
// a kind binds, declares or both (in source files and in stubs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu_python_core/definition/definition_kind.h"
#include "zu_python_core/testing/db_fixture.h"

namespace zu::core {
namespace definition_kind_test {

namespace ast = yarl::ast;

std::string text_of(std::string_view source, yarl::TextRange range) {
    return std::string(source.substr(range.start().raw, range.len().raw));
}

struct Parsed {
    testing::DbFixture fixture = testing::DbFixture::make();
    std::string source;
    std::optional<yarl::db::ParsedModuleRef> module;

    Parsed(std::string path, std::string text) : source(std::move(text)) { module.emplace(fixture.parse(fixture.write(path, source))); }

    template <class T>
    const T& stmt(size_t i) const {
        const T* node = module->syntax().body[uint32_t(i)].dyn<T>();
        EXPECT_NE(node, nullptr) << "statement " << i;
        return *node;
    }
    std::string target(const DefinitionKind& kind) const { return text_of(source, kind.target_range(*module)); }
    std::string full(const DefinitionKind& kind) const { return text_of(source, kind.full_range(*module)); }
};

TEST(DefinitionKinds, ImportRanges) {
    const Parsed p("/m.py", "import a.b.c as d, e\nfrom x.y.z import q as r\nfrom p import *\n");
    const auto& imp = p.stmt<ast::StmtImport>(0);
    const DefinitionKind aliased = DefinitionSite{ImportSite{&imp, 0, false}}.kind();
    EXPECT_EQ(p.target(aliased), "a.b.c as d");
    EXPECT_EQ(p.full(aliased), "a.b.c as d");
    const DefinitionKind plain = DefinitionSite{ImportSite{&imp, 1, false}}.kind();
    EXPECT_EQ(p.target(plain), "e");
    const auto& from = p.stmt<ast::StmtImportFrom>(1);
    const DefinitionKind named = DefinitionSite{ImportFromSite{&from, 0, true}}.kind();
    EXPECT_EQ(p.target(named), "q as r");
    EXPECT_EQ(named.get<DefinitionKindTag::ImportFrom>().is_reexported, true);
    struct SubmoduleCase {
        size_t module_index;
        std::string target;
    };
    for (const SubmoduleCase& c : std::vector<SubmoduleCase>{{0, "x"}, {1, "y"}, {2, "x.y.z"}, {5, "x.y.z"}}) {
        const DefinitionKind kind = DefinitionSite{ImportFromSubmoduleSite{&from, c.module_index}}.kind();
        EXPECT_EQ(p.target(kind), c.target) << c.module_index;
        EXPECT_EQ(p.full(kind), "x.y.z") << c.module_index;
    }
    const auto& star = p.stmt<ast::StmtImportFrom>(2);
    const DefinitionKind star_kind = DefinitionSite{StarImportSite{&star, ScopedSymbolId::from_index(0)}}.kind();
    EXPECT_EQ(p.target(star_kind), "*");
    EXPECT_EQ(p.full(star_kind), "from p import *");
    for (const DefinitionKind* k : {&aliased, &named, &star_kind}) {
        EXPECT_TRUE(k->is_import());
        EXPECT_EQ(k->category(false, *p.module), DefinitionCategory::Binding);
        EXPECT_EQ(k->category(true, *p.module), DefinitionCategory::Binding);
    }
}

TEST(DefinitionKinds, AnnotatedAssignmentsInSourcesAndStubs) {
    const std::string text = "x: int\ny: int = 1\n";
    struct Case {
        const char* path;
        size_t statement;
        DefinitionCategory category;
    };
    const std::vector<Case> cases = {
        {"/s.py", 0, DefinitionCategory::Declaration},
        {"/s.pyi", 0, DefinitionCategory::DeclarationAndBinding},
        {"/s.py", 1, DefinitionCategory::DeclarationAndBinding},
        {"/s.pyi", 1, DefinitionCategory::DeclarationAndBinding},
    };
    for (const Case& c : cases) {
        const Parsed p(c.path, text);
        const DefinitionKind kind = DefinitionSite{AnnotatedAssignmentSite{&p.stmt<ast::StmtAnnAssign>(c.statement)}}.kind();
        const bool in_stub = std::string_view(c.path).ends_with(".pyi");
        EXPECT_EQ(kind.category(in_stub, *p.module), c.category) << c.path << " " << c.statement;
        EXPECT_EQ(p.target(kind), c.statement == 0 ? "x" : "y");
    }
}

// The full range of a parameter is its `Parameter` node; the parser's node of a variadic
// parameter starts at its star.
TEST(DefinitionKinds, Parameters) {
    const Parsed p("/f.py", "def f(a, b: int, *args, c: str = '', **kw: int): pass\n");
    const ast::Parameters& params = *p.stmt<ast::StmtFunctionDef>(0).parameters;
    struct Case {
        DefinitionSite site;
        std::string target;
        std::string full;
        DefinitionCategory category;
    };
    using PT = ParameterNodeKind::Tag;
    const std::vector<Case> cases = {
        {{ParameterSite{PT::Parameter, &params.args[0], nullptr}}, "a", "a", DefinitionCategory::Binding},
        {{ParameterSite{PT::Parameter, &params.args[1], nullptr}}, "b", "b: int", DefinitionCategory::DeclarationAndBinding},
        {{ParameterSite{PT::VariadicPositionalParameter, nullptr, params.vararg.get()}}, "args", "*args", DefinitionCategory::Binding},
        {{ParameterSite{PT::Parameter, &params.kwonlyargs[0], nullptr}}, "c", "c: str", DefinitionCategory::DeclarationAndBinding},
        {{ParameterSite{PT::VariadicKeywordParameter, nullptr, params.kwarg.get()}}, "kw", "**kw: int", DefinitionCategory::DeclarationAndBinding},
    };
    for (const Case& c : cases) {
        const DefinitionKind kind = c.site.kind();
        EXPECT_EQ(kind.tag(), DefinitionKindTag::Parameter);
        EXPECT_EQ(p.target(kind), c.target);
        EXPECT_EQ(p.full(kind), c.full) << c.target;
        EXPECT_EQ(kind.category(false, *p.module), c.category) << c.target;
    }
}

TEST(DefinitionKinds, ExceptHandlerFunctionAndClass) {
    const Parsed p("/e.py", "try:\n    pass\nexcept ValueError as err:\n    pass\n@d\ndef g(): pass\nclass C: pass\n");
    const auto& handler = *p.stmt<ast::StmtTry>(0).handlers[0].dyn<ast::ExceptHandlerExceptHandler>();
    const DefinitionKind kind = DefinitionSite{ExceptHandlerSite{&handler, false}}.kind();
    EXPECT_EQ(p.target(kind), "err");
    EXPECT_EQ(p.full(kind), "except ValueError as err:\n    pass");
    EXPECT_EQ(kind.category(false, *p.module), DefinitionCategory::Binding);
    const DefinitionKind function = DefinitionSite{FunctionSite{&p.stmt<ast::StmtFunctionDef>(1)}}.kind();
    EXPECT_TRUE(function.get<DefinitionKindTag::Function>().has_decorators);
    EXPECT_EQ(p.target(function), "g");
    const DefinitionKind cls = DefinitionSite{ClassSite{&p.stmt<ast::StmtClassDef>(2)}}.kind();
    EXPECT_EQ(p.target(cls), "C");
    EXPECT_EQ(p.full(cls), "class C: pass");
    EXPECT_EQ(function.category(false, *p.module), DefinitionCategory::DeclarationAndBinding);
    EXPECT_EQ(cls.category(false, *p.module), DefinitionCategory::DeclarationAndBinding);
    // The key under which each is filed is the node itself.
    EXPECT_EQ(DefinitionSite{ClassSite{&p.stmt<ast::StmtClassDef>(2)}}.key(), p.stmt<ast::StmtClassDef>(2).node_index().load());
}

TEST(DefinitionKinds, AssignmentsBindOnly) {
    const Parsed p("/a.py", "x = 1\nx += 2\n");
    const auto& assign = p.stmt<ast::StmtAssign>(0);
    const DefinitionKind kind = DefinitionSite{AssignmentSite{std::nullopt, assign.value, assign.targets[0], AssignmentOwner::Definition}}.kind();
    EXPECT_EQ(kind.category(false, *p.module), DefinitionCategory::Binding);
    EXPECT_EQ(p.target(kind), "x");
    const DefinitionKind aug = DefinitionSite{AugmentedAssignmentSite{&p.stmt<ast::StmtAugAssign>(1)}}.kind();
    EXPECT_EQ(aug.category(false, *p.module), DefinitionCategory::Binding);
    EXPECT_EQ(p.full(aug), "x += 2");
}

}  // namespace definition_kind_test
}  // namespace zu::core
