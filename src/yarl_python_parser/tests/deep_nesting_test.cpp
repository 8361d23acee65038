// Expressions nested thousands deep parse without exhausting the stack (the parser goes
// through the stack guard beyond depth 20) and give the nesting written.
#include <gtest/gtest.h>

#include <string>

#include "yarl_python_parser/parser.h"

namespace yarl::parser {
namespace {

constexpr int kDepth = 5000;

std::string repeat(std::string_view piece, int count) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.append(piece);
    return out;
}

// The number of nested nodes of one kind along a chain of first children.
template <class F>
int chain_length(ast::Expr e, F&& next) {
    int n = 0;
    while (!e.is_null()) {
        ast::Expr child = next(e);
        if (child.is_null()) break;
        e = child;
        ++n;
    }
    return n;
}

// The expression of the one field of an f-string that holds nothing else.
ast::Expr only_field(ast::Expr e) {
    const auto* f = e.dyn<ast::ExprFString>();
    if (f == nullptr || f->value.parts().size() != 1) return {};
    const auto* part = f->value.parts()[0].dyn<ast::FString>();
    if (part == nullptr || part->elements.size() != 1) return {};
    const auto* field = part->elements[0].dyn<ast::InterpolatedElement>();
    return field != nullptr ? field->expression : ast::Expr();
}

struct Case {
    const char* name;
    std::string source;
    ast::Expr (*next)(ast::Expr);
};

TEST(DeepNesting, FiveThousandLevels) {
    const Case cases[] = {
        {"parentheses", repeat("(", kDepth) + "x" + repeat(")", kDepth), nullptr},
        {"unary minus", repeat("-", kDepth) + "x",
         [](ast::Expr e) { auto* u = e.dyn<ast::ExprUnaryOp>(); return u ? u->operand : ast::Expr(); }},
        {"not", repeat("not ", kDepth) + "x",
         [](ast::Expr e) { auto* u = e.dyn<ast::ExprUnaryOp>(); return u ? u->operand : ast::Expr(); }},
        {"lists", repeat("[", kDepth) + "0" + repeat("]", kDepth),
         [](ast::Expr e) { auto* l = e.dyn<ast::ExprList>(); return l && !l->elts.empty() ? l->elts[0] : ast::Expr(); }},
        {"calls", repeat("f(", kDepth) + "x" + repeat(")", kDepth),
         [](ast::Expr e) { auto* c = e.dyn<ast::ExprCall>(); return c && !c->arguments.args.empty() ? c->arguments.args[0] : ast::Expr(); }},
        {"power", repeat("a ** ", kDepth) + "a",
         [](ast::Expr e) { auto* b = e.dyn<ast::ExprBinOp>(); return b ? b->right : ast::Expr(); }},
        {"conditional", repeat("a if b else ", kDepth) + "c",
         [](ast::Expr e) { auto* i = e.dyn<ast::ExprIf>(); return i ? i->orelse : ast::Expr(); }},
        {"lambda", repeat("lambda: ", kDepth) + "0",
         [](ast::Expr e) { auto* l = e.dyn<ast::ExprLambda>(); return l ? l->body : ast::Expr(); }},
        {"subscripts", repeat("a[", kDepth) + "0" + repeat("]", kDepth),
         [](ast::Expr e) { auto* s = e.dyn<ast::ExprSubscript>(); return s ? s->slice : ast::Expr(); }},
        {"dicts", repeat("{1: ", kDepth) + "0" + repeat("}", kDepth),
         [](ast::Expr e) { auto* d = e.dyn<ast::ExprDict>(); return d && !d->items.empty() ? d->items[0].value : ast::Expr(); }},
        {"await", repeat("await (", kDepth) + "x" + repeat(")", kDepth),
         [](ast::Expr e) { auto* a = e.dyn<ast::ExprAwait>(); return a ? a->value : ast::Expr(); }},
        {"addition", repeat("a + (", kDepth) + "a" + repeat(")", kDepth),
         [](ast::Expr e) { auto* b = e.dyn<ast::ExprBinOp>(); return b ? b->right : ast::Expr(); }},
        // A field's expression is parsed again from the string parser (string, element list,
        // field, expression, string, ...).
        {"f-strings", repeat("f'{", kDepth) + "x" + repeat("}'", kDepth), only_field},
    };
    for (const Case& c : cases) {
        Parser parser(c.source, ParseOptions{Mode::Expression, {3, 14}});
        Parsed<ast::Root> parsed = std::move(parser).parse();
        EXPECT_TRUE(parsed.is_valid()) << c.name << ": " << parsed.errors()[0].message();
        ast::Expr body = parsed.root().as<ast::RootExpression>()->body;
        if (c.next != nullptr) {
            EXPECT_EQ(chain_length(body, c.next), kDepth) << c.name;
        } else {
            EXPECT_TRUE(body.is<ast::ExprName>()) << c.name;
        }
    }
}

// Format specs hold fields whose format specs hold fields: the element list and the field
// parser recurse into each other.
TEST(DeepNesting, FormatSpecs) {
    std::string source = "f'" + repeat("{x:", kDepth) + repeat("}", kDepth) + "'";
    Parser parser(source, ParseOptions{Mode::Expression, {3, 14}});
    Parsed<ast::Root> parsed = std::move(parser).parse();
    ASSERT_TRUE(parsed.is_valid()) << parsed.errors()[0].message();
    const auto* f = parsed.root().as<ast::RootExpression>()->body.as<ast::ExprFString>();
    ast::Span<ast::InterpolatedSegment> elements = f->value.parts()[0].as<ast::FString>()->elements;
    int depth = 0;
    while (elements.size() == 1) {
        const auto* field = elements[0].dyn<ast::InterpolatedElement>();
        if (field == nullptr || !field->format_spec) break;
        ++depth;
        elements = field->format_spec->elements;
    }
    EXPECT_EQ(depth, kDepth);
}

// A left-leaning chain is built in a loop, not by recursion, however long.
TEST(DeepNesting, LongOperatorChain) {
    std::string source = repeat("a + ", 100000) + "a";
    Parser parser(source, ParseOptions{Mode::Expression, {3, 14}});
    Parsed<ast::Root> parsed = std::move(parser).parse();
    ASSERT_TRUE(parsed.is_valid());
    ast::Expr e = parsed.root().as<ast::RootExpression>()->body;
    EXPECT_EQ(chain_length(e, [](ast::Expr x) { auto* b = x.dyn<ast::ExprBinOp>(); return b ? b->left : ast::Expr(); }),
              100000);
}

}  // namespace
}  // namespace yarl::parser
