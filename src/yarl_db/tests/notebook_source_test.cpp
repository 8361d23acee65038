// Notebooks in the source database: which paths read as notebooks, the read's failure, the
// joined text's line index and the parse cell by cell.
#include <gtest/gtest.h>

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_db/source/source_text.h"
#include "yarl_db/tests/test_system.h"

namespace yarl::db {
namespace {

using testing::add_file;

std::string code_cell(std::string_view source) {
    return "{\"cell_type\": \"code\", \"metadata\": {}, \"outputs\": [], \"source\": " + std::string(source) + "}";
}

std::string notebook(std::string_view cells) {
    return "{\"cells\": [" + std::string(cells) + "], \"metadata\": {}, \"nbformat\": 4, \"nbformat_minor\": 5}";
}

TEST(NotebookSource, WhichPathsAreNotebooks) {
    auto owned = testing::memory_db();
    Db& db = *owned;
    const std::string text = notebook(code_cell("\"x = 1\""));
    struct Case {
        std::string path;
        bool notebook;
    };
    for (const Case& c : {Case{"/x.ipynb", true}, Case{"/dir/y.z.ipynb", true}, Case{"/x.IPYNB", false},
                          Case{"/.ipynb", false}, Case{"/x.ipynb.py", false}}) {
        const File f = add_file(db, c.path, text);
        const SourceTextRef& source = source_text(db, f);
        EXPECT_EQ(source->as_notebook() != nullptr, c.notebook) << c.path;
        EXPECT_EQ(source->as_str(), c.notebook ? std::string_view("x = 1\n") : std::string_view(text)) << c.path;
        EXPECT_FALSE(source->read_error().has_value());
    }
    EXPECT_FALSE(is_notebook(db.system(), FilePath::system_virtual("v.ipynb")));
    EXPECT_FALSE(is_notebook(db.system(), FilePath::vendored("stdlib/x.ipynb")));
}

TEST(NotebookSource, AFailedReadKeepsTheNotebookKind) {
    auto owned = testing::memory_db();
    Db& db = *owned;
    const File broken = add_file(db, "/broken.ipynb", "{");
    const SourceTextRef& text = source_text(db, broken);
    ASSERT_NE(text->as_notebook(), nullptr);
    EXPECT_EQ(*text->as_notebook(), notebook::NotebookDocument::new_blank());
    EXPECT_EQ(text->as_str(), "\n");
    ASSERT_TRUE(text->read_error().has_value());
    EXPECT_EQ(text->read_error()->display(),
              "Failed to read notebook: Expected a Jupyter Notebook, which must be internally stored as JSON, but this "
              "file isn't valid JSON: EOF while parsing an object at line 1 column 1");
    const File missing = db.files().file_for_path(db, SystemPath("/missing.ipynb"));
    EXPECT_EQ(source_text(db, missing)->read_error()->display(), "Failed to read notebook: No such file or directory");
    EXPECT_NE(source_text(db, missing)->as_notebook(), nullptr);
}

TEST(NotebookSource, AnEqualReReadBackdatesAndAChangedCellDoesNot) {
    auto owned = testing::memory_db();
    Db& db = *owned;
    const File f = add_file(db, "/nb.ipynb", notebook(code_cell("\"a = 1\"")));
    const SourceTextRef first = source_text(db, f);
    // The same notebook written with other whitespace: an equal document.
    testing::rewrite(db, "/nb.ipynb", notebook(code_cell("\"a = 1\"")) + "\n\n");
    EXPECT_NE(source_text(db, f), first);
    EXPECT_FALSE(source_text_eq(source_text(db, f), first)) << "ends_with_newline differs";
    testing::rewrite(db, "/nb.ipynb", notebook(code_cell("\"a = 1\"")));
    EXPECT_TRUE(source_text_eq(source_text(db, f), first));
    testing::rewrite(db, "/nb.ipynb", notebook(code_cell("\"a = 2\"")));
    EXPECT_FALSE(source_text_eq(source_text(db, f), first));
}

TEST(NotebookSource, CellsAreParsedOneByOne) {
    auto owned = testing::memory_db();
    Db& db = *owned;
    const File f = add_file(db, "/nb.ipynb",
                            notebook(code_cell("\"x = 1\"") + ", {\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": \"#\"}, " +
                                     code_cell("\"print(1 2)\"") + ", " + code_cell("\"%ls\\ny = (\"") + ", " +
                                     code_cell("\"z = 3\"")));
    EXPECT_EQ(source_text(db, f)->as_str(), "x = 1\nprint(1 2)\n%ls\ny = (\nz = 3\n");
    const PythonFile key = PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 14}});
    const ParsedModuleRef parsed = parsed_module(db, key).load(db);
    const auto& module = parsed.parsed();
    // x = 1, print(...), the escape command, y = (..., z = 3.
    EXPECT_EQ(module.syntax().body.size(), 5u);
    EXPECT_EQ(module.syntax().range(), TextRange(TextSize(0), TextSize(33)));
    // A syntax error of one cell does not stop the next; positions are the joined text's.
    ASSERT_GE(module.errors().size(), 2u);
    EXPECT_EQ(module.errors()[0].range.start().raw, 14u) << "the `2` of print(1 2)";
    EXPECT_EQ(module.errors()[0].message(), "Expected `,`, found int");
    // One non-logical newline token over each separator between two cells.
    size_t separators = 0;
    for (const ast::Token& token : module.tokens())
        if (token.kind == ast::TokenKind::NonLogicalNewline && (token.range.start().raw == 5 || token.range.start().raw == 16 ||
                                                                token.range.start().raw == 26))
            ++separators;
    EXPECT_EQ(separators, 3u);
    EXPECT_EQ(module.tokens().back().range.end().raw, 32u) << "the last cell's separator has no token";

    // No cells: an empty module over the single line feed.
    const File empty = add_file(db, "/empty.ipynb", notebook(""));
    const ParsedModuleRef none = parsed_module(db, PythonFile::intern(db, PythonFileData{empty, PythonVersion{3, 14}})).load(db);
    EXPECT_TRUE(none.parsed().syntax().body.empty());
    EXPECT_TRUE(none.parsed().tokens().empty());
    EXPECT_EQ(none.parsed().syntax().range(), TextRange(TextSize(0), TextSize(1)));
}

}  // namespace
}  // namespace yarl::db
