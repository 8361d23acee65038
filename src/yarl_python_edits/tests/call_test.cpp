// Replacing a call by one of its arguments: the trees are built by hand over real token lists
// (lexed from the source), so that ranges, parentheses and neighbours are those of the text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "yarl_python_ast/tree.h"
#include "yarl_python_edits/call.h"
#include "yarl_python_edits/text_edit.h"
#include "yarl_python_parser/lexer.h"

namespace yarl::edits {
namespace {

using namespace ast;
using Ctx = ExpressionContext;

Tokens lex(std::string_view source) {
    parser::Lexer lexer(source, parser::Mode::Module);
    std::vector<Token> tokens;
    while (lexer.lex_next_token() != TokenKind::EndOfFile) tokens.push_back(lexer.current_token());
    return Tokens(std::move(tokens));
}

// Nodes whose ranges are found in the source: `at(text, n)` is the range of the n-th
// occurrence of text.
struct Source {
    std::string text;
    Arena arena;

    TextRange at(std::string_view piece, int occurrence = 0) {
        size_t pos = text.find(piece);
        for (int i = 0; i < occurrence; ++i) pos = text.find(piece, pos + 1);
        EXPECT_NE(pos, std::string::npos) << piece;
        return TextRange(TextSize(static_cast<uint32_t>(pos)), TextSize(static_cast<uint32_t>(pos + piece.size())));
    }
    Expr name(std::string_view id, int occurrence = 0) {
        return arena.make<ExprName>(at(id, occurrence), Name(arena.copy_str(id)), Ctx::Load);
    }
    Expr integer(std::string_view digits) {
        return arena.make<ExprNumberLiteral>(at(digits), NumberValue::from_int(IntValue::small(std::stoull(std::string(digits)))));
    }
    Expr bin(std::string_view whole, Expr l, BinaryOperator op, Expr r) { return arena.make<ExprBinOp>(at(whole), l, op, r); }
    // cast(int, <argument>) spanning `whole`; the argument list runs from the first "(" in it.
    ExprCall* cast(std::string_view whole, Expr argument) {
        TextRange r = at(whole);
        size_t paren = text.find('(', r.start().raw);
        TextRange args(TextSize(static_cast<uint32_t>(paren)), r.end());
        Expr type = arena.make<ExprName>(at("int"), Name("int"), Ctx::Load);
        return arena.make<ExprCall>(r, arena.make<ExprName>(at("cast"), Name("cast"), Ctx::Load),
                                    Arguments(args, arena.copy_span(std::vector<Expr>{type, argument}), Span<Keyword>()));
    }
};

TEST(CallArgumentReplacement, EdgeCases) {
    struct Case {
        const char* what;
        std::string source;
        std::string expected;
        // Builds the tree; returns the call, the argument and the call's parent.
        std::function<std::tuple<ExprCall*, Expr, AnyNodeRef>(Source&)> build;
    };
    const std::vector<Case> cases = {
        {"bare", "cast(int, x)\n", "x",
         [](Source& s) {
             Expr x = s.name("x");
             ExprCall* call = s.cast("cast(int, x)", x);
             return std::tuple{call, x, AnyNodeRef(s.arena.make<StmtExpr>(call->range(), Expr(call)))};
         }},
        {"own parentheses", "cast(int, (x))\n", "(x)",
         [](Source& s) {
             Expr x = s.name("x");
             ExprCall* call = s.cast("cast(int, (x))", x);
             return std::tuple{call, x, AnyNodeRef(s.arena.make<StmtExpr>(call->range(), Expr(call)))};
         }},
        {"tuple in its parentheses", "cast(int, (a, b))\n", "(a, b)",
         [](Source& s) {
             Expr t = s.arena.make<ExprTuple>(s.at("(a, b)"), s.arena.copy_span(std::vector<Expr>{s.name("a"), s.name("b")}),
                                              Ctx::Load, true);
             ExprCall* call = s.cast("cast(int, (a, b))", t);
             return std::tuple{call, t, AnyNodeRef(s.arena.make<StmtExpr>(call->range(), Expr(call)))};
         }},
        {"whole value of an assignment", "y = cast(int, a + b)\n", "a + b",
         [](Source& s) {
             Expr sum = s.bin("a + b", s.name("a"), BinaryOperator::Add, s.name("b"));
             ExprCall* call = s.cast("cast(int, a + b)", sum);
             auto* assign = s.arena.make<StmtAssign>(s.at("y = cast(int, a + b)"),
                                                     s.arena.copy_span(std::vector<Expr>{s.name("y")}), Expr(call));
             return std::tuple{call, sum, AnyNodeRef(assign)};
         }},
        {"operand of a product", "y = 2 * cast(int, a + b)\n", "(a + b)",
         [](Source& s) {
             Expr sum = s.bin("a + b", s.name("a"), BinaryOperator::Add, s.name("b"));
             ExprCall* call = s.cast("cast(int, a + b)", sum);
             Expr product = s.bin("2 * cast(int, a + b)", s.integer("2"), BinaryOperator::Mult, call);
             return std::tuple{call, sum, AnyNodeRef(product)};
         }},
        {"attribute operand stays bare", "y = 2 * cast(int, a.b)\n", "a.b",
         [](Source& s) {
             Expr attr = s.arena.make<ExprAttribute>(s.at("a.b"), s.name("a"), Identifier(s.at("b"), Name("b")), Ctx::Load);
             ExprCall* call = s.cast("cast(int, a.b)", attr);
             Expr product = s.bin("2 * cast(int, a.b)", s.integer("2"), BinaryOperator::Mult, call);
             return std::tuple{call, attr, AnyNodeRef(product)};
         }},
        {"integer before a dot", "cast(int, 1).real\n", "(1)",
         [](Source& s) {
             Expr one = s.integer("1");
             ExprCall* call = s.cast("cast(int, 1)", one);
             Expr attr = s.arena.make<ExprAttribute>(s.at("cast(int, 1).real"), Expr(call), Identifier(s.at("real"), Name("real")),
                                                     Ctx::Load);
             return std::tuple{call, one, AnyNodeRef(attr)};
         }},
        {"keyword right after", "y = cast(int, x)if c else d\n", "(x)",
         [](Source& s) {
             Expr x = s.name("x");
             ExprCall* call = s.cast("cast(int, x)", x);
             Expr ternary = s.arena.make<ExprIf>(s.at("cast(int, x)if c else d"), s.name("c"), Expr(call), s.name("d"));
             return std::tuple{call, x, AnyNodeRef(ternary)};
         }},
        {"brace right before a brace", "y = {cast(int, {1: 2})}\n", "({1: 2})",
         [](Source& s) {
             Expr dict = s.arena.make<ExprDict>(s.at("{1: 2}"), s.arena.copy_span(std::vector<DictItem>{
                                                                    DictItem(Option<Expr>(s.integer("1")), s.integer("2"))}));
             ExprCall* call = s.cast("cast(int, {1: 2})", dict);
             Expr set = s.arena.make<ExprSet>(s.at("{cast(int, {1: 2})}"), s.arena.copy_span(std::vector<Expr>{Expr(call)}));
             return std::tuple{call, dict, AnyNodeRef(set)};
         }},
        {"line break outside brackets", "y = cast(int, a\n + b)\n", "(a\n + b)",
         [](Source& s) {
             Expr sum = s.bin("a\n + b", s.name("a"), BinaryOperator::Add, s.name("b"));
             ExprCall* call = s.cast("cast(int, a\n + b)", sum);
             auto* assign = s.arena.make<StmtAssign>(s.at("y = cast(int, a\n + b)"),
                                                     s.arena.copy_span(std::vector<Expr>{s.name("y")}), Expr(call));
             return std::tuple{call, sum, AnyNodeRef(assign)};
         }},
        {"line break inside its own brackets", "y = cast(int, f(a,\n b))\n", "f(a,\n b)",
         [](Source& s) {
             TextRange inner = s.at("f(a,\n b)");
             TextRange inner_args(TextSize(inner.start().raw + 1), inner.end());
             Expr f = s.arena.make<ExprCall>(inner, s.name("f"),
                                             Arguments(inner_args, s.arena.copy_span(std::vector<Expr>{s.name("a"), s.name("b")}),
                                                       Span<Keyword>()));
             ExprCall* call = s.cast("cast(int, f(a,\n b))", f);
             auto* assign = s.arena.make<StmtAssign>(s.at("y = cast(int, f(a,\n b))"),
                                                     s.arena.copy_span(std::vector<Expr>{s.name("y")}), Expr(call));
             return std::tuple{call, f, AnyNodeRef(assign)};
         }},
        {"named expression", "cast(int, x := 1)\n", "(x := 1)",
         [](Source& s) {
             Expr named = s.arena.make<ExprNamed>(s.at("x := 1"), s.name("x"), s.integer("1"));
             ExprCall* call = s.cast("cast(int, x := 1)", named);
             return std::tuple{call, named, AnyNodeRef(s.arena.make<StmtExpr>(call->range(), Expr(call)))};
         }},
        {"argument of another call", "f(cast(int, a or b))\n", "a or b",
         [](Source& s) {
             Expr either = s.arena.make<ExprBoolOp>(s.at("a or b"), BooleanOperator::Or,
                                                    s.arena.copy_span(std::vector<Expr>{s.name("a"), s.name("b")}));
             ExprCall* call = s.cast("cast(int, a or b)", either);
             TextRange outer = s.at("f(cast(int, a or b))");
             Expr f = s.arena.make<ExprCall>(outer, s.name("f"),
                                             Arguments(TextRange(TextSize(1), outer.end()),
                                                       s.arena.copy_span(std::vector<Expr>{Expr(call)}), Span<Keyword>()));
             return std::tuple{call, either, AnyNodeRef(f)};
         }},
    };
    for (const Case& c : cases) {
        Source s{c.source, {}};
        Tokens tokens = lex(s.text);
        auto [call, argument, parent] = c.build(s);
        EXPECT_EQ(call_argument_replacement(*call, argument, parent, tokens, s.text), c.expected) << c.what;
    }
}

TEST(TextEdit, AppliesAnInsertion) {
    TextEdit edit = TextEdit::insertion("import os\n", TextSize(2));
    EXPECT_TRUE(edit.is_insertion());
    EXPECT_EQ(edit.apply("#\nx\n"), "#\nimport os\nx\n");
}

}  // namespace
}  // namespace yarl::edits
