// Every expression of the installed CPython 3.11 standard library (each `ast.expr` segment
// outside f-strings) parses on its own without error and gives CPython's tree, checked
// through the goldens stdlib_expressions.py wrote (what they hold is described there).
//
// The outermost segments are parsed at their ranges of the file; the nested segments are the
// expressions of our trees of those, each parsed again on its own. A segment that is no
// expression on its own is parsed inside the smallest context that makes it one: a starred
// expression as the element of a tuple, a slice (or a tuple of slices) as a subscript, a named,
// yield or starred-tuple expression inside parentheses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cpython_dump/cpython_dump.h"
#include "stdlib_golden.h"
#include "yarl_python_parser/parser.h"

namespace yarl::parser {
namespace {

using golden::Fnv;

// One segment parsed on its own: the expression, and how to map its ranges into the file.
struct Standalone {
    std::optional<Parsed<ast::Root>> parsed;
    Expr expr;
    int64_t shift = 0;  // file offset = buffer offset + shift
    std::string buffer;
    std::string error;
};

// The contexts that make a segment an expression, tried in order when it is none on its own.
enum class Wrap { Group, TupleElement, Subscript };
struct Wrapper {
    const char* prefix;
    const char* suffix;
    Wrap kind;
};
const Wrapper kWrappers[] = {
    {"(", ")", Wrap::Group},
    {"(", ",)", Wrap::TupleElement},
    {"_[", "]", Wrap::Subscript},
};

// The segment inside the wrapper, or null when the parse took another shape.
Expr unwrap(Expr body, Wrap kind) {
    switch (kind) {
        case Wrap::Group: return body;
        case Wrap::TupleElement: {
            const auto* tuple = body.dyn<ast::ExprTuple>();
            return tuple && tuple->elts.size() == 1 ? tuple->elts[0] : Expr();
        }
        case Wrap::Subscript: {
            const auto* subscript = body.dyn<ast::ExprSubscript>();
            return subscript ? subscript->slice : Expr();
        }
    }
    return Expr();
}

Parsed<ast::Root> parse_at(std::string_view text, TextRange range) {
    Parser parser(text.substr(0, range.end().raw), ParseOptions{Mode::ParenthesizedExpression, {3, 11}},
                  range.start());
    return std::move(parser).parse();
}

void parse_standalone(std::string_view file, TextRange range, Standalone& out) {
    Parsed<ast::Root> plain = parse_at(file, range);
    if (plain.is_valid()) {
        out.expr = plain.root().as<ast::RootExpression>()->body;
        out.parsed.emplace(std::move(plain));
        out.shift = 0;
        return;
    }
    out.error = plain.errors()[0].message();
    std::string_view segment = range.slice(file);
    for (const Wrapper& w : kWrappers) {
        // The tree's names point into the buffer: it is built in place and never moved.
        out.buffer = std::string(w.prefix) + std::string(segment) + w.suffix;
        Parser parser(out.buffer, ParseOptions{Mode::ParenthesizedExpression, {3, 11}});
        Parsed<ast::Root> wrapped = std::move(parser).parse();
        if (!wrapped.is_valid()) continue;
        Expr inner = unwrap(wrapped.root().as<ast::RootExpression>()->body, w.kind);
        if (inner.is_null()) continue;
        out.expr = inner;
        out.shift = static_cast<int64_t>(range.start().raw) - static_cast<int64_t>(std::strlen(w.prefix));
        out.parsed.emplace(std::move(wrapped));
        out.error.clear();
        return;
    }
    out.buffer.clear();
}

// The expressions of a tree, outside f-strings and t-strings, with their segment ranges.
void collect(Expr root, std::vector<std::pair<TextRange, Expr>>& out) {
    std::vector<ast::AnyNodeRef> stack{ast::AnyNodeRef(root)};
    while (!stack.empty()) {
        ast::AnyNodeRef node = stack.back();
        stack.pop_back();
        bool is_expr = ast::is_expr_kind(node.kind());
        if (is_expr) {
            Expr e = Expr::from_node(const_cast<ast::Node*>(node.node()));
            out.emplace_back(e.range(), e);
            if (node.kind() == ast::NodeKind::ExprFString || node.kind() == ast::NodeKind::ExprTString) continue;
            if (const auto* call = node.dyn<ast::ExprCall>()) {
                // A generator that is the sole argument: its segment has the call's parentheses.
                const ast::Arguments& arguments = call->arguments;
                if (arguments.args.size() == 1 && arguments.keywords.empty()) {
                    if (const auto* g = arguments.args[0].dyn<ast::ExprGenerator>(); g && !g->parenthesized) {
                        stack.push_back(ast::AnyNodeRef(call->func));
                        out.emplace_back(arguments.range(), arguments.args[0]);
                        size_t mark = stack.size();
                        ast::for_each_child(ast::AnyNodeRef(g), [&](ast::AnyNodeRef child) { stack.push_back(child); });
                        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
                        continue;
                    }
                }
            }
        }
        size_t mark = stack.size();
        ast::for_each_child(node, [&](ast::AnyNodeRef child) { stack.push_back(child); });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    }
}

struct Line {
    uint32_t start, end;
    std::string dump;
    bool operator<(const Line& o) const {
        if (start != o.start) return start < o.start;
        if (end != o.end) return end > o.end;
        return dump < o.dump;
    }
};

TEST(StdlibExpressions, MatchCPythonAst) {
    const char* repo = std::getenv("ORVIK_SOURCE_DIR");
    ASSERT_NE(repo, nullptr);
    std::ifstream golden(std::string(repo) + "/src/yarl_python_parser/tests/stdlib_expressions.tsv");
    ASSERT_TRUE(golden) << "missing stdlib_expressions.tsv";
    const char* dump_file = std::getenv("STDLIB_EXPRESSIONS_DUMP");  // print our lines of one file

    const cpython_dump::DumpOptions options{.contexts_as_load = true};
    size_t compared = 0, segments = 0;
    std::vector<std::string> problems;
    golden::GoldenCounts counts = golden::for_each_golden_file(golden, 1, [&](golden::GoldenFile file) {
        const std::vector<std::string>& f = file.fields;
        const std::string& source = file.source;
        ASSERT_EQ(f.size(), 5u) << f[0];
        if (f[2] == "rejected") return;
        ++compared;

        std::vector<Line> lines;
        std::string first_problem;
        for (TextRange outer : golden::decode_segment_ranges(f[4])) {
            Standalone top;
            parse_standalone(source, outer, top);
            if (!top.parsed) {
                if (first_problem.empty())
                    first_problem = fmt::format("{}..{} {}: {}", outer.start().raw, outer.end().raw,
                                                outer.slice(source).substr(0, 60), top.error);
                continue;
            }
            std::vector<std::pair<TextRange, Expr>> found;
            collect(top.expr, found);
            for (auto& [range, expr] : found) {
                TextRange file_range(TextSize(static_cast<uint32_t>(range.start().raw + top.shift)),
                                     TextSize(static_cast<uint32_t>(range.end().raw + top.shift)));
                std::string dump;
                if (expr.node() == top.expr.node()) {
                    // A tuple wrapped in parentheses to parse covers them: use its own range.
                    file_range = outer;
                    dump = cpython_dump::dump_expr(expr, options);
                } else {
                    // Nested segments lie in the file wherever the outer one was parsed from.
                    std::string_view text = top.buffer.empty() ? std::string_view(source) : std::string_view(top.buffer);
                    Standalone nested;
                    parse_standalone(text, range, nested);
                    if (!nested.parsed) {
                        if (first_problem.empty())
                            first_problem = fmt::format("{}..{} {}: {}", file_range.start().raw, file_range.end().raw,
                                                        range.slice(text).substr(0, 60), nested.error);
                        continue;
                    }
                    dump = cpython_dump::dump_expr(nested.expr, options);
                }
                lines.push_back(Line{file_range.start().raw, file_range.end().raw, std::move(dump)});
            }
        }
        std::sort(lines.begin(), lines.end());
        Fnv digest;
        std::string text;
        for (const Line& l : lines) {
            text = fmt::format("{} {} {}\n", l.start, l.end, l.dump);
            digest.add(text);
            if (dump_file && f[0] == dump_file) std::cout << text;
        }
        segments += lines.size();
        if (!first_problem.empty()) {
            problems.push_back(f[0] + ": " + first_problem);
        } else if (fmt::format("{:016x}", digest.h) != f[2] || std::to_string(lines.size()) != f[3]) {
            problems.push_back(fmt::format("{}: {} segments (CPython {}), dumps differ", f[0], lines.size(), f[3]));
        }
    });
    ASSERT_GT(counts.files, 600u);
    EXPECT_TRUE(counts.enough_compared(compared, "stdlib_expressions.py")) << "too few files left to compare";
    EXPECT_GT(segments, 500000u);
    std::string listed;
    for (size_t i = 0; i < problems.size() && i < 30; ++i) listed += "\n  " + problems[i];
    EXPECT_TRUE(problems.empty())
        << problems.size() << " of " << compared << " files differ from CPython" << listed
        << "\ncompare: STDLIB_EXPRESSIONS_DUMP=FILE yarl_python_parser_tests "
           "--gtest_filter=StdlibExpressions.* with /usr/bin/python3 stdlib_expressions.py --dump FILE";
}

}  // namespace
}  // namespace yarl::parser
