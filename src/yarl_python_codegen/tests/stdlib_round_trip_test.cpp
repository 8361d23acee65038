// Every outermost expression of the installed CPython 3.11 standard library, printed by the
// generator and parsed again, gives the tree it was printed from (compared as CPython-shaped
// dumps). The segments come from the parser's golden (stdlib_expressions.tsv), over which our
// trees are checked equal to CPython's own; so an equal dump here means CPython would read the
// printed text as the same expression.
//
// STDLIB_ROUND_TRIP_OUT=FILE writes every segment and its printed text as a JSON pair per line,
// for stdlib_round_trip.py to check with CPython itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cpython_dump/cpython_dump.h"
#include "yarl_python_codegen/generator.h"
#include "yarl_python_parser/parser.h"
#include "yarl_python_parser/tests/stdlib_golden.h"

namespace yarl::codegen {
namespace {

namespace golden = parser::golden;
using parser::Parsed;

// An expression parsed on its own. The text is kept beside the tree, whose names view it.
struct Standalone {
    std::string text;
    std::optional<Parsed<ast::Root>> parsed;
    ast::Expr expr;
};

// Wrappers that make a segment an expression when it is none on its own (a yield or named
// expression needs parentheses, a starred one a tuple around it).
struct Wrapper {
    std::string_view prefix, suffix;
};
constexpr Wrapper kWrappers[] = {{"", ""}, {"(", ")"}, {"(", ",)"}};

bool parse_wrapped(std::string_view segment, const Wrapper& w, Standalone& out) {
    out.text = fmt::format("{}{}{}", w.prefix, segment, w.suffix);
    parser::Parser p(out.text, parser::ParseOptions{parser::Mode::ParenthesizedExpression, {3, 11}});
    Parsed<ast::Root> parsed = std::move(p).parse();
    if (!parsed.is_valid()) return false;
    ast::Expr body = parsed.root().as<ast::RootExpression>()->body;
    if (w.suffix == ",)") {
        const auto* tuple = body.dyn<ast::ExprTuple>();
        if (!tuple || tuple->elts.size() != 1) return false;
        body = tuple->elts[0];
    }
    out.expr = body;
    out.parsed.emplace(std::move(parsed));
    return true;
}

// The first wrapper under which the segment parses, or none.
const Wrapper* parse_standalone(std::string_view segment, Standalone& out) {
    for (const Wrapper& w : kWrappers)
        if (parse_wrapped(segment, w, out)) return &w;
    return nullptr;
}

void append_json(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += fmt::format("\\u{:04x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

TEST(StdlibRoundTrip, PrintedExpressionsParseBackEqual) {
    const char* repo = std::getenv("ORVIK_SOURCE_DIR");
    ASSERT_NE(repo, nullptr);
    std::ifstream golden_file(std::string(repo) + "/src/yarl_python_parser/tests/stdlib_expressions.tsv");
    ASSERT_TRUE(golden_file) << "missing stdlib_expressions.tsv";
    std::ofstream pairs;
    if (const char* out = std::getenv("STDLIB_ROUND_TRIP_OUT")) pairs.open(out, std::ios::binary);

    const cpython_dump::DumpOptions options{.contexts_as_load = true};
    size_t segments = 0, unparsed = 0;
    std::vector<std::string> problems;
    std::string line;
    golden::GoldenCounts counts = golden::for_each_golden_file(golden_file, 1, [&](golden::GoldenFile file) {
        const std::vector<std::string>& f = file.fields;
        ASSERT_EQ(f.size(), 5u) << f[0];
        if (f[2] == "rejected") return;
        for (TextRange range : golden::decode_segment_ranges(f[4])) {
            std::string_view segment = range.slice(file.source);
            Standalone original;
            const Wrapper* wrapper = parse_standalone(segment, original);
            if (!wrapper) {
                ++unparsed;
                continue;
            }
            ++segments;
            std::string printed = generate_expression(original.expr);
            if (pairs.is_open()) {
                line = "[";
                append_json(line, segment);
                line += ", ";
                append_json(line, printed);
                line += "]\n";
                pairs << line;
            }
            Standalone again;
            std::string problem;
            if (!parse_wrapped(printed, *wrapper, again)) {
                problem = "does not parse";
            } else if (cpython_dump::dump_expr(again.expr, options) != cpython_dump::dump_expr(original.expr, options)) {
                problem = "parses to another tree";
            }
            if (!problem.empty() && problems.size() < 30)
                problems.push_back(fmt::format("{} {}..{}: {:?} printed as {:?}: {}", f[0], range.start().raw,
                                               range.end().raw, segment.substr(0, 80), printed.substr(0, 80), problem));
            else if (!problem.empty())
                problems.emplace_back();
        }
    });
    ASSERT_GT(counts.files, 600u);
    if (counts.changed > 0)
        std::cout << "note: " << counts.changed << " of " << counts.files
                  << " standard-library files differ from the goldens' corpus and were skipped\n";
    EXPECT_EQ(unparsed, 0u);
    EXPECT_GT(segments, 100000u);
    std::string listed;
    for (const std::string& p : problems)
        if (!p.empty()) listed += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << problems.size() << " of " << segments << " expressions differ" << listed;
}

}  // namespace
}  // namespace yarl::codegen
