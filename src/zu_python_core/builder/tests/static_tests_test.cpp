// The static truth of tests and the tests that cannot raise, on parsed expressions.
#include <gtest/gtest.h>

#include <string>

#include "yarl_python_parser/parser.h"
#include "zu_python_core/builder/static_tests.h"

namespace zu::core {
namespace static_tests_test {

struct Expression {
    std::string source;
    yarl::parser::Parsed<yarl::ast::Root> parsed;
    explicit Expression(std::string text)
        : source(std::move(text)),
          parsed(yarl::parser::Parser(source, yarl::parser::ParseOptions{yarl::parser::Mode::Expression, {3, 14}}).parse()) {
        EXPECT_TRUE(parsed.errors().empty()) << source;
    }
    yarl::ast::Expr expr() const { return parsed.root().as<yarl::ast::RootExpression>()->body; }
};

TEST(StaticTests, Truthiness) {
    struct Case {
        const char* source;
        Truthiness expected;
    };
    const Case cases[] = {
        {"True", Truthiness::AlwaysTrue},
        {"False", Truthiness::AlwaysFalse},
        {"not True", Truthiness::AlwaysFalse},
        {"not not False", Truthiness::AlwaysFalse},
        {"not not not False", Truthiness::AlwaysTrue},
        {"0", Truthiness::AlwaysFalse},
        {"1", Truthiness::AlwaysTrue},
        {"123456789012345678901234567890", Truthiness::AlwaysTrue},
        {"0.0", Truthiness::Ambiguous},
        {"None", Truthiness::AlwaysFalse},
        {"...", Truthiness::AlwaysTrue},
        {"lambda: 0", Truthiness::AlwaysTrue},
        {"(x for x in y)", Truthiness::AlwaysTrue},
        {"[x for x in y]", Truthiness::Ambiguous},
        {"flag", Truthiness::Ambiguous},
        {"not flag", Truthiness::Ambiguous},
        {"-1", Truthiness::Ambiguous},
        {"''", Truthiness::Ambiguous},
        // The least form of the TYPE_CHECKING test: an ordinary name.
        {"TYPE_CHECKING", Truthiness::Ambiguous},
        {"typing.TYPE_CHECKING", Truthiness::Ambiguous},
    };
    for (const Case& c : cases) {
        Expression e(c.source);
        EXPECT_EQ(static_truthiness(e.expr()), c.expected) << c.source;
        EXPECT_EQ(static_truthiness(e.expr()) == Truthiness::Ambiguous, negate(static_truthiness(e.expr())) == Truthiness::Ambiguous)
            << c.source;
    }
    EXPECT_EQ(negate(Truthiness::AlwaysTrue), Truthiness::AlwaysFalse);
    EXPECT_EQ(negate(Truthiness::AlwaysFalse), Truthiness::AlwaysTrue);
    EXPECT_EQ(negate(Truthiness::Ambiguous), Truthiness::Ambiguous);
}

TEST(StaticTests, ConditionsAndOperandsThatCannotRaise) {
    struct Case {
        const char* source;
        bool condition;  // condition_cannot_raise
        bool operand;    // operand_cannot_raise
    };
    const Case cases[] = {
        {"1", true, true},
        {"'text'", true, true},
        {"None", true, true},
        {"lambda: f()", true, true},
        // A bare name's truth calls `__bool__`; as an operand of `is` it is only read.
        {"x", false, true},
        {"not x", false, false},
        {"not 1", true, false},
        {"x is None", true, true},
        {"x is not None", true, true},
        {"x is y is z", true, true},
        {"x == None", false, false},
        {"x is f()", false, false},
        {"x is (y := 1)", true, true},
        {"(y := 1)", true, true},
        {"(y := x)", false, true},
        {"1 and 2", true, false},
        {"1 and x", false, false},
        {"x is None or y is None", true, false},
        {"[1, 2]", true, true},
        {"(1, x)", true, true},
        {"[f()]", false, false},
        {"{1: 2}", false, false},
        {"x.y", false, false},
        {"f()", false, false},
    };
    for (const Case& c : cases) {
        Expression e(c.source);
        EXPECT_EQ(condition_cannot_raise(e.expr()), c.condition) << c.source;
        EXPECT_EQ(operand_cannot_raise(e.expr()), c.operand) << c.source;
    }
}

TEST(StaticTests, LongNotChainsUnwindWithoutRecursion) {
    std::string text;
    for (int i = 0; i < 100001; ++i) text += "not ";
    text += "True";
    yarl::parser::Parsed<yarl::ast::Root> parsed =
        yarl::parser::Parser(text, yarl::parser::ParseOptions{yarl::parser::Mode::Expression, {3, 14}}).parse();
    const yarl::ast::Expr expr = parsed.root().as<yarl::ast::RootExpression>()->body;
    EXPECT_EQ(static_truthiness(expr), Truthiness::AlwaysFalse);
    EXPECT_TRUE(condition_cannot_raise(expr));
}

}  // namespace static_tests_test
}  // namespace zu::core
