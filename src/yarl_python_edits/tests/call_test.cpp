// Replacing a call by one of its arguments, over parsed modules: the call is the first call of
// `cast`, its parent the node the source-order walk entered it from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yarl_python_ast/source_order.h"
#include "yarl_python_ast/tree.h"
#include "yarl_python_edits/call.h"
#include "yarl_python_edits/text_edit.h"
#include "yarl_python_parser/parse.h"

namespace yarl::edits {
namespace {

using namespace ast;

// The first call of `cast` and the node it stands in.
struct FindCast {
    std::vector<AnyNodeRef> open;
    const ExprCall* call = nullptr;
    std::optional<AnyNodeRef> parent;

    TraversalSignal enter(AnyNodeRef node) {
        if (call) return TraversalSignal::Skip;
        if (const auto* c = node.dyn<ExprCall>()) {
            const auto* func = c->func.dyn<ExprName>();
            if (func && func->id == "cast") {
                call = c;
                parent = open.back();
                return TraversalSignal::Skip;
            }
        }
        open.push_back(node);
        return TraversalSignal::Traverse;
    }
    void leave(AnyNodeRef node) {
        if (!open.empty() && open.back().is_same(node)) open.pop_back();
    }
};

TEST(CallArgumentReplacement, EdgeCases) {
    struct Case {
        const char* what;
        std::string source;
        std::string expected;  // the text that replaces cast(int, ...)
    };
    const std::vector<Case> cases = {
        {"bare", "cast(int, x)\n", "x"},
        {"own parentheses", "cast(int, (x))\n", "(x)"},
        {"tuple in its parentheses", "cast(int, (a, b))\n", "(a, b)"},
        {"whole value of an assignment", "y = cast(int, a + b)\n", "a + b"},
        {"operand of a product", "y = 2 * cast(int, a + b)\n", "(a + b)"},
        {"attribute operand stays bare", "y = 2 * cast(int, a.b)\n", "a.b"},
        {"integer before a dot", "cast(int, 1).real\n", "(1)"},
        {"keyword right after", "y = cast(int, x)if c else d\n", "(x)"},
        {"brace right before a brace", "y = {cast(int, {1: 2})}\n", "({1: 2})"},
        {"line break outside brackets", "y = cast(int, a\n + b)\n", "(a\n + b)"},
        {"line break inside its own brackets", "y = cast(int, f(a,\n b))\n", "f(a,\n b)"},
        {"named expression", "cast(int, x := 1)\n", "(x := 1)"},
        {"argument of another call", "f(cast(int, a or b))\n", "a or b"},
        {"keyword value", "f(k=cast(int, a or b))\n", "a or b"},
        {"returned", "def g():\n    return cast(int, a if b else c)\n", "a if b else c"},
        {"operand of not", "y = not cast(int, a or b)\n", "(a or b)"},
        {"yield", "def g():\n    y = cast(int, (yield))\n", "(yield)"},
        {"lambda in a comparison", "y = 1 < cast(int, lambda: 0)\n", "(lambda: 0)"},
        {"generator argument", "y = cast(int, (x for x in z))\n", "(x for x in z)"},
    };
    for (const Case& c : cases) {
        auto parsed = parser::parse_module(c.source);
        ASSERT_TRUE(parsed.has_value()) << c.what;
        FindCast find;
        walk_body(find, parsed->syntax().body);
        ASSERT_NE(find.call, nullptr) << c.what;
        Tokens tokens(std::vector<Token>(parsed->tokens()));
        EXPECT_EQ(call_argument_replacement(*find.call, find.call->arguments.args[1], *find.parent, tokens, c.source),
                  c.expected)
            << c.what;
    }
}

TEST(TextEdit, AppliesAnInsertion) {
    TextEdit edit = TextEdit::insertion("import os\n", TextSize(2));
    EXPECT_TRUE(edit.is_insertion());
    EXPECT_EQ(edit.apply("#\nx\n"), "#\nimport os\nx\n");
}

}  // namespace
}  // namespace yarl::edits
