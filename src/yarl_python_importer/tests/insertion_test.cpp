// Insertion points at the top of a module and after a statement, over parsed modules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "yarl_python_ast/tree.h"
#include "yarl_python_importer/insertion.h"
#include "yarl_python_parser/parse.h"

namespace yarl::importer {
namespace {

using namespace ast;

// A parsed module; `parts` are the source texts its statements must have, in order (they show
// what each case is about and check that the parse gave those statements).
struct Module {
    std::string source;
    std::optional<parser::Parsed<RootModule>> parsed;
    std::vector<Stmt> statements;

    Module(std::string text, std::vector<std::string_view> parts) : source(std::move(text)) {
        auto result = parser::parse_module(source);
        EXPECT_TRUE(result.has_value()) << source;
        if (!result) return;
        parsed.emplace(std::move(*result));
        for (Stmt stmt : parsed->syntax().body) statements.push_back(stmt);
        EXPECT_EQ(statements.size(), parts.size()) << source;
        for (size_t i = 0; i < statements.size() && i < parts.size(); ++i)
            EXPECT_EQ(statements[i].range().slice(source), parts[i]) << source;
    }
    Span<Stmt> body() const { return parsed->syntax().body; }
    codegen::Stylist stylist() const { return codegen::Stylist::detect(parsed->tokens(), source); }
};

TEST(InsertionPoint, AtStartOfFile) {
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string_view> statements;
        InsertionPoint expected;
    };
    const std::vector<Case> cases = {
        {"empty module", "", {}, {"", TextSize(0), "\r\n"}},
        {"byte-order mark", "\xEF\xBB\xBF", {}, {"", TextSize(3), "\r\n"}},
        {"shebang, comment, empty line", "#!/usr/bin/env python\n# comment\n\nimport os\n", {"import os"},
         {"", TextSize(33), "\n"}},
        {"empty line first", "\nx = 1\n", {"x = 1"}, {"", TextSize(0), "\n"}},
        {"blank lines before a comment", "\n\n# c\nx = 1\n", {"x = 1"}, {"", TextSize(6), "\n"}},
        {"docstring and semicolon", "\"\"\"doc\"\"\"; x = 1\n", {"\"\"\"doc\"\"\"", "x = 1"},
         {" ", TextSize(10), ";"}},
        {"docstring on its own line", "\"doc\"\nx = 1\n", {"\"doc\"", "x = 1"}, {"", TextSize(6), "\n"}},
        {"docstring, then comments", "\"doc\"\n# a\n# b\nx = 1\n", {"\"doc\"", "x = 1"}, {"", TextSize(14), "\n"}},
        {"docstring continued", "\"doc\" \\\n\nx = 1\n", {"\"doc\"", "x = 1"}, {"", TextSize(9), "\n"}},
        // The backslash line continues onto the empty line, which is passed with it.
        {"docstring continued twice", "\"doc\" \\\n\\\n\nx = 1\n", {"\"doc\"", "x = 1"}, {"", TextSize(11), "\n"}},
        // At the end of a last line without a break, the break comes first.
        {"docstring alone", "\"doc\"", {"\"doc\""}, {"\r\n", TextSize(5), ""}},
        {"comment alone", "# only a comment", {}, {"\r\n", TextSize(16), ""}},
        {"docstring, CR LF", "'doc'\r\nx = 1\r\n", {"'doc'", "x = 1"}, {"", TextSize(7), "\r\n"}},
        {"f-string is no docstring", "f\"doc\"\nx = 1\n", {"f\"doc\"", "x = 1"}, {"", TextSize(0), "\n"}},
        {"bytes is no docstring", "b\"doc\"\nx = 1\n", {"b\"doc\"", "x = 1"}, {"", TextSize(0), "\n"}},
        // A future import must stay first.
        {"future import", "from __future__ import annotations\nx = 1\n", {"from __future__ import annotations", "x = 1"},
         {"", TextSize(35), "\n"}},
        {"docstring and future imports", "\"doc\"\nfrom __future__ import a\nfrom __future__ import b\n# c\nx = 1\n",
         {"\"doc\"", "from __future__ import a", "from __future__ import b", "x = 1"}, {"", TextSize(56), "\n"}},
        {"future import and semicolon", "from __future__ import a; x = 1\n", {"from __future__ import a", "x = 1"},
         {" ", TextSize(25), ";"}},
    };
    for (const Case& c : cases) {
        Module m(c.source, c.statements);
        EXPECT_EQ(InsertionPoint::at_start_of_file(m.body(), m.source, m.stylist()), c.expected) << c.what;
    }
}

TEST(InsertionPoint, InACellRange) {
    // Two cells: "x = 1\n" and "# cell\ny = 2\n"; the second starts at 6.
    Module m("x = 1\n# cell\ny = 2\n", {"x = 1", "y = 2"});
    TextRange cell(TextSize(6), TextSize(19));
    EXPECT_EQ(InsertionPoint::at_start_of_file(m.body(), m.source, m.stylist(), cell),
              (InsertionPoint{"", TextSize(13), "\n"}));
    TextRange first_cell(TextSize(0), TextSize(6));
    EXPECT_EQ(InsertionPoint::at_start_of_file(m.body(), m.source, m.stylist(), first_cell),
              (InsertionPoint{"", TextSize(0), "\n"}));
}

TEST(InsertionPoint, AfterStatement) {
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string_view> statements;  // the point goes after the first
        InsertionPoint expected;
        std::string edited;
    };
    const std::vector<Case> cases = {
        {"semicolon", "x = 1; y = 2\n", {"x = 1", "y = 2"}, {" ", TextSize(6), ";"}, "x = 1; import y; y = 2\n"},
        {"continuation", "x = 1 \\\n\n", {"x = 1"}, {"; ", TextSize(5), ""}, "x = 1; import y \\\n\n"},
        {"next line", "x = 1\nz = 3\n", {"x = 1", "z = 3"}, {"", TextSize(6), "\n"}, "x = 1\nimport y\nz = 3\n"},
        {"last line without a break", "x = 1", {"x = 1"}, {"\r\n", TextSize(5), ""}, "x = 1\r\nimport y"},
        {"last line", "x = 1\n", {"x = 1"}, {"", TextSize(6), "\n"}, "x = 1\nimport y\n"},
    };
    for (const Case& c : cases) {
        Module m(c.source, c.statements);
        InsertionPoint point = InsertionPoint::after_statement(m.statements[0], m.source, m.stylist());
        EXPECT_EQ(point, c.expected) << c.what;
        EXPECT_EQ(point.to_edit("import y").apply(m.source), c.edited) << c.what;
    }
}

TEST(InsertionPoint, EditsCarryTheFileLineEnding) {
    Module m("'doc'\r\nx = 1\r\n", {"'doc'", "x = 1"});
    edits::TextEdit edit = InsertionPoint::at_start_of_file(m.body(), m.source, m.stylist()).to_edit("import os");
    EXPECT_EQ(edit.content, "import os\r\n");
    EXPECT_EQ(edit.range, TextRange::empty(TextSize(7)));
}

TEST(FindSemicolonAndContinuation, SkipOnlyBlanks) {
    EXPECT_EQ(find_semicolon("  \t\f; x"), 4u);
    EXPECT_EQ(find_semicolon(";"), 0u);
    EXPECT_EQ(find_semicolon(" \n;"), std::nullopt);
    EXPECT_EQ(find_semicolon(""), std::nullopt);
    EXPECT_TRUE(find_continuation(" \\\n"));
    EXPECT_FALSE(find_continuation("# \\"));
    EXPECT_FALSE(find_continuation(""));
}

}  // namespace
}  // namespace yarl::importer
