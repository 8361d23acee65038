// The notebook model: the JSON reader, the records and their refusals, the join, the row index,
// the selection of Python cells, cell ids and the ChaCha generator behind them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "yarl_notebook/chacha.h"
#include "yarl_notebook/document.h"
#include "yarl_notebook/join.h"
#include "yarl_notebook/selection.h"

namespace yarl::notebook {
namespace {

// A notebook text with the given cells (a JSON array's inside) and root metadata.
std::string notebook(std::string_view cells, std::string_view metadata = "{}", std::string_view minor = "5") {
    return "{\"cells\": [" + std::string(cells) + "], \"metadata\": " + std::string(metadata) +
           ", \"nbformat\": 4, \"nbformat_minor\": " + std::string(minor) + "}";
}

std::string code_cell(std::string_view source, std::string_view extra = "") {
    return "{\"cell_type\": \"code\", " + std::string(extra) + "\"metadata\": {}, \"outputs\": [], \"source\": " +
           std::string(source) + "}";
}

// The display text of the read's error, or "ok".
std::string read_error(std::string_view text) {
    auto doc = NotebookDocument::parse_text(text);
    return doc ? "ok" : doc.error().display();
}

NotebookDocument read(std::string_view text) {
    auto doc = NotebookDocument::parse_text(text);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().display()) << "\n" << text;
    return doc ? std::move(*doc) : NotebookDocument::new_blank();
}

constexpr std::string_view kSchema = "This file does not match the schema expected of Jupyter Notebooks: ";
constexpr std::string_view kJson = "Expected a Jupyter Notebook, which must be internally stored as JSON, but this file isn't valid JSON: ";

// The description of a read's error without its position.
std::string description(std::string_view text) {
    auto doc = NotebookDocument::parse_text(text);
    if (doc) return "ok";
    const NotebookReadError& e = doc.error();
    const std::string_view prefix = e.kind == NotebookReadError::Kind::InvalidSchema ? "schema: "
                                    : e.kind == NotebookReadError::Kind::InvalidJson ? "json: "
                                                                                     : "format: ";
    return std::string(prefix) + (e.kind == NotebookReadError::Kind::InvalidFormat ? std::to_string(e.format) : e.json.description);
}

TEST(NotebookRead, RootErrorsAndTheirTexts) {
    EXPECT_EQ(read_error(""), std::string(kJson) + "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(read_error("{}"), std::string(kSchema) + "missing field `cells` at line 1 column 2");
    EXPECT_EQ(read_error("{\n  \"cells\": []\n}"), std::string(kSchema) + "missing field `metadata` at line 3 column 1");
    const auto old = NotebookDocument::parse_text("{\"cells\": [], \"metadata\": {}, \"nbformat\": 3, \"nbformat_minor\": 0}");
    ASSERT_FALSE(old.has_value());
    EXPECT_EQ(old.error().display(), "Expected Jupyter Notebook format 4, found: 3");
    EXPECT_EQ(old.error().debug(), "InvalidFormat(3)");
    const auto empty = NotebookDocument::parse_text("");
    EXPECT_EQ(empty.error().debug(), "InvalidJson(Error(\"EOF while parsing a value\", line: 1, column: 0))");

    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string base = "\"cells\": [], \"metadata\": {}, ";
    const Case cases[] = {
        {"{" + base + "\"nbformat\": 4.0, \"nbformat_minor\": 5}", "schema: invalid type: floating point `4.0`, expected i64"},
        {"{" + base + "\"nbformat\": \"4\", \"nbformat_minor\": 5}", "schema: invalid type: string \"4\", expected i64"},
        {"{" + base + "\"nbformat\": 9223372036854775808, \"nbformat_minor\": 5}",
         "schema: invalid value: integer `9223372036854775808`, expected i64"},
        {"{" + base + "\"nbformat\": -2, \"nbformat_minor\": 5}", "format: -2"},
        {"{" + base + "\"nbformat\": 4, \"nbformat_minor\": -1}", "ok"},
        {"{" + base + "\"nbformat\": 4, \"nbformat_minor\": 5, \"extra\": 1}",
         "schema: unknown field `extra`, expected one of `cells`, `metadata`, `nbformat`, `nbformat_minor`"},
        {"{" + base + "\"cells\": [], \"nbformat\": 4, \"nbformat_minor\": 5}", "schema: duplicate field `cells`"},
        {"\"x\"", "schema: invalid type: string \"x\", expected struct RawNotebook"},
        {"[[], {}, 4, 5]", "ok"},
        {"[[], {}]", "schema: invalid length 2, expected struct RawNotebook with 4 elements"},
        {"[[], {}, 4, 5, 6]", "json: trailing characters"},
        {"[[], {}, 4, 5,]", "json: trailing comma"},
        {notebook("") + " \n\t\r\n", "ok"},
        {notebook("") + " x", "json: trailing characters"},
        {"{\"cells\": 5}", "schema: invalid type: integer `5`, expected a sequence"},
        {"{\"cells\": [], \"metadata\": null}", "schema: invalid type: null, expected struct RawNotebookMetadata"},
        {"{\"cells\": [}", "json: expected value"},
        {"{\"cells\" []}", "json: expected `:`"},
    };
    for (const Case& c : cases) EXPECT_EQ(description(c.text), c.expected) << c.text;
}

TEST(NotebookRead, NestingLimit) {
    // The root, the metadata object and n arrays: 127 levels are read, 128 are not.
    auto nested = [](int arrays) {
        return notebook("", "{\"x\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}");
    };
    EXPECT_EQ(description(nested(125)), "ok");
    EXPECT_EQ(description(nested(126)), "json: recursion limit exceeded");
    EXPECT_EQ(NotebookDocument::parse_text(nested(126)).error().kind, NotebookReadError::Kind::InvalidJson);
}

TEST(NotebookRead, CellRecords) {
    struct Case {
        std::string cells;
        std::string expected;
    };
    const std::string meta = "\"metadata\": {}, ";
    const Case cases[] = {
        {"{\"cell_type\": \"Code\", " + meta + "\"outputs\": [], \"source\": \"\"}",
         "schema: unknown variant `Code`, expected one of `code`, `markdown`, `raw`"},
        {"{" + meta + "\"outputs\": [], \"source\": \"x\", \"cell_type\": \"code\"}", "ok"},
        {"{\"cell_type\": \"markdown\", " + meta + "\"outputs\": [], \"source\": \"\"}",
         "schema: unknown field `outputs`, expected one of `attachments`, `id`, `metadata`, `source`"},
        {"{\"cell_type\": \"code\", \"attachments\": {}, " + meta + "\"outputs\": [], \"source\": \"\"}",
         "schema: unknown field `attachments`, expected one of `execution_count`, `id`, `metadata`, `outputs`, `source`"},
        {code_cell("\"\"", "\"id\": null, \"id\": \"a\", "), "schema: duplicate field `id`"},
        {code_cell("\"\"", "\"id\": \"a\", \"id\": \"a\", "), "schema: duplicate field `id`"},
        {"{\"cell_type\": \"code\", \"outputs\": []}", "schema: missing field `metadata`"},
        {"{\"cell_type\": \"code\", " + meta + "\"bogus\": 1}", "schema: unknown field `bogus`, expected one of "
                                                                 "`execution_count`, `id`, `metadata`, `outputs`, `source`"},
        {"{\"cell_type\": \"code\", \"metadata\": {}}", "schema: missing field `outputs`"},
        {"{\"bogus\": 1, \"cell_type\": \"nope\"}", "schema: unknown variant `nope`, expected one of `code`, `markdown`, `raw`"},
        {code_cell("\"\"", "\"execution_count\": 9223372036854775807, "), "ok"},
        {code_cell("\"\"", "\"execution_count\": -9223372036854775808, "), "ok"},
        {code_cell("\"\"", "\"execution_count\": 9223372036854775808, "),
         "schema: invalid value: integer `9223372036854775808`, expected i64"},
        {code_cell("\"\"", "\"execution_count\": 3.0, "), "schema: invalid type: floating point `3.0`, expected i64"},
        {code_cell("\"\"", "\"execution_count\": \"3\", "), "schema: invalid type: string \"3\", expected i64"},
        {code_cell("\"\"", "\"id\": 5, "), "schema: invalid type: integer `5`, expected a string"},
        {"{\"cell_type\": \"code\", " + meta + "\"outputs\": null, \"source\": \"\"}",
         "schema: invalid type: null, expected a sequence"},
        {code_cell("[\"a\", 1]"), "schema: data did not match any variant of untagged enum SourceValue"},
        {code_cell("null"), "schema: data did not match any variant of untagged enum SourceValue"},
        {code_cell("{}"), "schema: data did not match any variant of untagged enum SourceValue"},
        {"null", "schema: invalid type: null, expected internally tagged enum Cell"},
        {"\"code\"", "schema: invalid type: string \"code\", expected internally tagged enum Cell"},
        {"{" + meta + "\"source\": \"\"}", "schema: missing field `cell_type`"},
        {"[]", "schema: missing field `cell_type`"},
        {"{\"cell_type\": 5}", "schema: invalid type: integer `5`, expected variant identifier"},
        {"{\"cell_type\": \"raw\", \"cell_type\": \"raw\"}", "schema: duplicate field `cell_type`"},
        {"[\"raw\", null, null, {}, \"text\"]", "ok"},
        {"[\"code\", null]", "schema: invalid length 1, expected struct CodeCell with 5 elements"},
        {"[\"markdown\"]", "schema: invalid length 0, expected struct MarkdownCell with 4 elements"},
        {"[\"code\", null, null, {}, [], \"\", 1, 2]", "schema: invalid length 7, expected 5 elements in sequence"},
        {"{\"cell_type\": \"code\", \"metadata\": [], \"outputs\": [], \"source\": \"\"}",
         "schema: invalid type: sequence, expected struct CellMetadata"},
        {"{\"cell_type\": \"code\", \"metadata\": \"m\", \"outputs\": [], \"source\": \"\"}",
         "schema: invalid type: string \"m\", expected struct CellMetadata"},
    };
    for (const Case& c : cases) EXPECT_EQ(description(notebook(c.cells)), c.expected) << c.cells;

    // What the accepted cells hold.
    const NotebookDocument doc = read(notebook(
        code_cell("\"\"", "\"execution_count\": null, \"id\": \"\", ") + ", " + code_cell("[]", "\"execution_count\": -9223372036854775808, ") +
        ", {\"cell_type\": \"markdown\", \"attachments\": {}, \"metadata\": {}, \"source\": \"m\"}" +
        ", {\"cell_type\": \"markdown\", \"attachments\": 5, \"metadata\": {}, \"source\": \"m\"}" +
        ", {\"cell_type\": \"markdown\", \"attachments\": null, \"metadata\": {}, \"source\": \"m\"}" +
        ", [\"raw\", null, null, {}, \"text\"]" +
        ", {\"cell_type\": \"code\", \"metadata\": {}, \"outputs\": [3, \"s\", {\"b\": 1, \"a\": 2}], \"source\": \"\"}"));
    const auto& cells = doc.raw().cells;
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_FALSE(cells[0].execution_count.has_value());
    EXPECT_EQ(cells[0].id, std::optional<std::string>(""));
    EXPECT_EQ(cells[0].source, SourceValue::of_text(""));
    EXPECT_EQ(cells[1].source, SourceValue::of_lines({}));
    EXPECT_NE(cells[0].source, cells[1].source) << "a text never equals a list";
    EXPECT_EQ(cells[1].execution_count, std::optional<int64_t>(INT64_MIN));
    EXPECT_EQ(cells[2].attachments, std::optional<JsonValue>(JsonValue::object()));
    EXPECT_EQ(cells[3].attachments, std::optional<JsonValue>(JsonValue::integer(5)));
    EXPECT_FALSE(cells[4].attachments.has_value());
    EXPECT_EQ(cells[5].kind, CellKind::Raw);
    EXPECT_EQ(cells[5].source, SourceValue::of_text("text"));
    EXPECT_TRUE(cells[5].id.has_value()) << "given one (format 4.5)";
    ASSERT_EQ(cells[6].outputs.size(), 3u);
    EXPECT_EQ(cells[6].outputs[2].members[0].first, "b") << "document order kept";
}

TEST(NotebookRead, MetadataRecords) {
    struct Case {
        std::string metadata;
        std::string expected;
    };
    const Case cases[] = {
        {"{\"title\": 5}", "schema: invalid type: integer `5`, expected a string"},
        {"{\"title\": null, \"title\": \"t\"}", "schema: duplicate field `title`"},
        {"{\"orig_nbformat\": 4}", "ok"},
        {"{\"orig_nbformat\": -1}", "ok"},
        {"{\"orig_nbformat\": 4.0}", "schema: invalid type: floating point `4.0`, expected i64"},
        {"{\"orig_nbformat\": 9223372036854775808}", "schema: invalid value: integer `9223372036854775808`, expected i64"},
        {"{\"orig_nbformat\": 18446744073709551616}",
         "schema: invalid type: floating point `18446744073709552000.0`, expected i64"},
        {"{\"kernelspec\": \"x\"}", "schema: invalid type: string \"x\", expected struct Kernelspec"},
        {"{\"kernelspec\": {\"name\": \"python3\"}}", "ok"},
        {"{\"language_info\": {}}", "schema: missing field `name`"},
        {"{\"language_info\": {\"name\": null}}", "schema: invalid type: null, expected a string"},
        {"{\"language_info\": {\"name\": \"python\", \"version\": \"3.11\"}}", "ok"},
        {"{\"language_info\": [1]}", "schema: invalid type: sequence, expected struct LanguageInfo"},
    };
    for (const Case& c : cases) EXPECT_EQ(description(notebook("", c.metadata)), c.expected) << c.metadata;

    const NotebookDocument doc = read(notebook(
        "", "{\"authors\": null, \"other\": null, \"dup\": 1, \"dup\": 2, \"kernelspec\": {\"name\": \"p\"}, "
            "\"language_info\": {\"name\": \"python\", \"version\": \"3\"}}"));
    const RawNotebookMetadata& m = doc.raw().metadata;
    EXPECT_FALSE(m.authors.has_value());
    ASSERT_NE(m.other_keys.member("other"), nullptr);
    EXPECT_TRUE(m.other_keys.member("other")->is_null());
    EXPECT_EQ(*m.other_keys.member("dup"), JsonValue::integer(2));
    ASSERT_TRUE(m.kernelspec.has_value());
    EXPECT_FALSE(m.kernelspec->language.has_value());
    EXPECT_NE(m.kernelspec->other_keys.member("name"), nullptr);
    EXPECT_EQ(m.language_info->name, "python");
    EXPECT_NE(m.language_info->other_keys.member("version"), nullptr);
    // The same members in another order: equal records, equal documents.
    EXPECT_EQ(read(notebook("", "{\"a\": 1, \"b\": {\"c\": [1], \"d\": 2}}")),
              read(notebook("", "{\"b\": {\"d\": 2, \"c\": [1]}, \"a\": 1}")));
    EXPECT_NE(read(notebook("", "{\"a\": 1}")), read(notebook("", "{\"a\": 1.0}")));

    // The vscode member of a cell's metadata.
    auto with_vscode = [](std::string_view vscode) {
        return notebook(
            "{\"cell_type\": \"code\", \"metadata\": {\"vscode\": " + std::string(vscode) + "}, \"outputs\": [], \"source\": \"\"}");
    };
    EXPECT_EQ(description(with_vscode("{}")), "schema: missing field `languageId`");
    EXPECT_EQ(description(with_vscode("[]")), "schema: invalid length 0, expected struct CodeCellMetadataVSCode with 1 element");
    EXPECT_EQ(description(with_vscode("[\"a\", \"b\"]")), "schema: invalid length 2, expected 1 element in sequence");
    EXPECT_EQ(description(with_vscode("{\"languageId\": 1}")), "schema: invalid type: integer `1`, expected a string");
    EXPECT_EQ(description(with_vscode("{\"languageId\": \"a\", \"languageId\": \"b\"}")), "schema: duplicate field `languageId`");
    EXPECT_EQ(description(with_vscode("5")), "schema: invalid type: integer `5`, expected struct CodeCellMetadataVSCode");
    EXPECT_FALSE(read(with_vscode("null")).raw().cells[0].metadata.vscode.has_value());
    EXPECT_EQ(read(with_vscode("{\"languageId\": \"python\", \"x\": 1}")).raw().cells[0].metadata.vscode->language_id, "python");
    EXPECT_EQ(read(with_vscode("[\"sql\"]")).raw().cells[0].metadata.vscode->language_id, "sql");
    EXPECT_EQ(description(notebook("{\"cell_type\": \"code\", \"metadata\": {\"vscode\": 1, \"vscode\": null}, "
                                   "\"outputs\": [], \"source\": \"\"}")),
              "schema: invalid type: integer `1`, expected struct CodeCellMetadataVSCode");
}

TEST(NotebookDocument, JoinOffsetsAndRowIndex) {
    const NotebookDocument two = read(notebook(code_cell("\"x = 1\"") + ", " + code_cell("\"y = 2\"")));
    EXPECT_EQ(two.joined_source(), "x = 1\ny = 2\n");
    EXPECT_EQ(std::vector<uint32_t>(two.cell_offsets().begin(), two.cell_offsets().end()), (std::vector<uint32_t>{0, 6, 12}));
    EXPECT_EQ(std::vector<CellRowStart>(two.row_index().begin(), two.row_index().end()),
              (std::vector<CellRowStart>{{1, 1}, {2, 2}}));

    const NotebookDocument skipped = read(notebook(code_cell("\"x = 1\"") +
                                                   ", {\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": \"# t\"}, " +
                                                   code_cell("\"y = 2\"")));
    EXPECT_EQ(std::vector<CellRowStart>(skipped.row_index().begin(), skipped.row_index().end()),
              (std::vector<CellRowStart>{{1, 1}, {2, 3}}));
    EXPECT_EQ(std::vector<uint32_t>(skipped.code_cells().begin(), skipped.code_cells().end()), (std::vector<uint32_t>{0, 2}));

    const NotebookDocument lines = read(notebook(code_cell("\"a = 1\"") + ", " + code_cell("[\"b = 2\\n\"]") + ", " +
                                                 code_cell("\"c\"")));
    EXPECT_EQ(lines.joined_source(), "a = 1\nb = 2\n\nc\n");
    EXPECT_EQ(std::vector<uint32_t>(lines.cell_offsets().begin(), lines.cell_offsets().end()),
              (std::vector<uint32_t>{0, 6, 13, 15}));
    EXPECT_EQ(std::vector<CellRowStart>(lines.row_index().begin(), lines.row_index().end()),
              (std::vector<CellRowStart>{{1, 1}, {2, 2}, {4, 3}}));
    EXPECT_EQ(read(notebook(code_cell("[\"a\\n\", \"b\"]"))).joined_source(), read(notebook(code_cell("\"a\\nb\""))).joined_source());

    const NotebookDocument none = read(notebook(""));
    EXPECT_EQ(none.joined_source(), "\n");
    EXPECT_EQ(std::vector<uint32_t>(none.cell_offsets().begin(), none.cell_offsets().end()), std::vector<uint32_t>{0});
    EXPECT_TRUE(none.row_index().empty());
    EXPECT_TRUE(none.code_cells().empty());

    const NotebookDocument empty_source = read(notebook(code_cell("\"\"") + ", " + code_cell("\"z\"")));
    EXPECT_EQ(empty_source.joined_source(), "\nz\n");
    EXPECT_EQ(empty_source.row_index()[1].first_row, 2u);

    struct Rows {
        std::string_view piece;
        uint64_t rows;
    };
    for (const Rows& r : std::initializer_list<Rows>{{"", 0}, {"a = 1\n", 1}, {"a\nb\n\n", 3}, {"\n", 1}, {"a\rb\n", 2},
                                                     {"a\r\nb", 2}, {"\r\r\n\n", 3}, {"abc", 1}})
        EXPECT_EQ(count_rows(r.piece), r.rows) << r.piece;
}

TEST(NotebookDocument, PythonCellSelection) {
    struct Case {
        std::string cell;
        bool selected;
    };
    const Case cases[] = {
        {"{\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": \"x = 1\"}", false},
        {"{\"cell_type\": \"raw\", \"metadata\": {}, \"source\": \"x = 1\"}", false},
        {"{\"cell_type\": \"code\", \"metadata\": {\"vscode\": {\"languageId\": \"sql\"}}, \"outputs\": [], \"source\": \"x\"}", false},
        {"{\"cell_type\": \"code\", \"metadata\": {\"vscode\": {\"languageId\": \"python\"}}, \"outputs\": [], \"source\": \"x\"}", true},
        {"{\"cell_type\": \"code\", \"metadata\": {\"vscode\": {\"languageId\": \"Python\"}}, \"outputs\": [], \"source\": \"x\"}", false},
        {code_cell("\"\""), true},
        {code_cell("[]"), true},
        {code_cell("\"pip install requests\""), false},
        {code_cell("\"x = 1\\npip install requests\""), true},
        {code_cell("\"time = 5\""), true},
        {code_cell("\"time 5\""), false},
        {code_cell("\"%time x = 1\""), true},
        {code_cell("\"x = 1\\ny = 2\\n%%bash\\nls\""), false},
        {code_cell("\"%%timeit\\nx = 1\""), true},
        {code_cell("\"%%capture\""), true},
        {code_cell("[\"\\n\", \"cd /tmp\"]"), true},
        {code_cell("[\"\\n\", \"%%bash\"]"), false},
        {code_cell("\"pwd\\r\\nx = 1\""), false},
        {code_cell("\"cd\""), false},
        {code_cell("\"  cd   /tmp\""), false},
        {code_cell("\"cd = 1\""), true},
        {code_cell("\"cd += 1\""), true},
        {code_cell("\"cd == 1\""), false},
        {code_cell("\"cd >>= 1\""), false},
        {code_cell("\"\\u3000pwd\""), false},
        {code_cell("\"%%\""), false},
        {code_cell("\"%\""), true},
        {code_cell("\"%%python3\\n%%pypy\""), true},
    };
    for (const Case& c : cases) {
        const NotebookDocument doc = read(notebook(c.cell));
        EXPECT_EQ(doc.code_cells().size(), c.selected ? 1u : 0u) << c.cell;
    }
    EXPECT_TRUE(is_cell_magic_line("  %%bash  "));
    EXPECT_FALSE(is_cell_magic_line("%%time"));
    EXPECT_TRUE(is_cell_magic_line("%%times"));
    EXPECT_FALSE(is_cell_magic_line("x %%bash"));
    EXPECT_FALSE(is_cell_magic_line(""));
}

TEST(NotebookDocument, CellIdsAndEquality) {
    const std::string text =
        notebook(code_cell("\"a\"") + ", " + code_cell("\"b\"", "\"id\": \"mine\", ") + ", " + code_cell("\"c\"", "\"id\": \"mine\", ") +
                 ", {\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": \"m\"}");
    const NotebookDocument first = read(text);
    const NotebookDocument second = read(text);
    EXPECT_EQ(first, second);
    const auto& cells = first.raw().cells;
    EXPECT_EQ(cells[1].id, std::optional<std::string>("mine"));
    EXPECT_EQ(cells[2].id, std::optional<std::string>("mine")) << "ids that cells carry are never changed";
    for (size_t i : {size_t{0}, size_t{3}}) {
        ASSERT_TRUE(cells[i].id.has_value());
        const std::string& id = *cells[i].id;
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_EQ(id[12], '4') << "version 4";
        EXPECT_NE(std::string_view("89ab").find(id[16]), std::string_view::npos) << "the RFC variant";
    }
    EXPECT_NE(cells[0].id, cells[3].id);
    // The n-th id is the same in every document.
    EXPECT_EQ(read(notebook(code_cell("\"other\""))).raw().cells[0].id, cells[0].id);
    // Format 4.4 gives no ids.
    EXPECT_FALSE(read(notebook(code_cell("\"a\""), "{}", "4")).raw().cells[0].id.has_value());

    const NotebookDocument blank = NotebookDocument::new_blank();
    EXPECT_EQ(blank.joined_source(), "\n");
    EXPECT_EQ(std::vector<uint32_t>(blank.cell_offsets().begin(), blank.cell_offsets().end()), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(std::vector<uint32_t>(blank.code_cells().begin(), blank.code_cells().end()), std::vector<uint32_t>{0});
    EXPECT_EQ(blank.raw().cells[0].id, cells[0].id);
    EXPECT_FALSE(blank.ends_with_newline());

    EXPECT_TRUE(read(text + "\n").ends_with_newline());
    EXPECT_TRUE(read(text + "\r\n").ends_with_newline());
    EXPECT_FALSE(read(text + "\r").ends_with_newline());
    EXPECT_NE(read(text + "\n"), first);
}

// The JSON reader's own faults, each with the position where reading stood.
TEST(JsonReader, FaultsOfTheText) {
    struct Case {
        std::string_view text;
        std::string expected;
    };
    const Case cases[] = {
        {"\"a\\u00e9\\ud83d\\ude00\"", "ok"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud83d\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud83dx\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud83d", "EOF while parsing a string at line 1 column 7"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"[1, 2", "EOF while parsing a list at line 1 column 5"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\": 1,}", "trailing comma at line 1 column 9"},
        {"{\"a\": 1 \"b\"}", "expected `,` or `}` at line 1 column 9"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1: 2}", "key must be a string at line 1 column 2"},
        {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"?", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"[\n  1,\n  2 x", "expected `,` or `]` at line 3 column 5"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const Case& c : cases) {
        JsonReader reader(c.text);
        JsonResult<JsonValue> value = reader.read_value();
        JsonResult<void> done = value ? reader.finish() : JsonResult<void>(std::unexpected(value.error()));
        EXPECT_EQ(done ? "ok" : done.error().display(), c.expected) << c.text;
        if (!done) {
            EXPECT_NE(done.error().error_class, JsonError::Class::Data) << c.text;
        }
    }
    // Values.
    auto value_of = [](std::string_view text) {
        JsonReader reader(text);
        return *reader.read_value();
    };
    EXPECT_EQ(value_of("\"a\\u00e9\\ud83d\\ude00\\n\\/\"").text, "a\xC3\xA9\xF0\x9F\x98\x80\n/");
    EXPECT_EQ(value_of("-0").number.kind, JsonNumber::Kind::Float);
    EXPECT_TRUE(std::signbit(value_of("-0").number.value));
    EXPECT_EQ(value_of("18446744073709551615").number.pos, UINT64_MAX);
    EXPECT_EQ(value_of("18446744073709551616").number.kind, JsonNumber::Kind::Float);
    EXPECT_EQ(value_of("-9223372036854775808").number.neg, INT64_MIN);
    EXPECT_EQ(value_of("-9223372036854775809").number.kind, JsonNumber::Kind::Float);
    EXPECT_EQ(value_of("1.5e2").number.value, 150.0);
    EXPECT_EQ(describe_value(value_of("1e21")), "floating point `1000000000000000000000.0`");
    EXPECT_EQ(describe_value(value_of("0.1")), "floating point `0.1`");
    EXPECT_EQ(describe_value(value_of("\"q\\\"\\u001b\"")), "string \"q\\\"\\u{1b}\"");
    EXPECT_EQ(describe_value(value_of("true")), "boolean `true`");
    EXPECT_EQ(float_text(-0.0), "-0.0");
    EXPECT_EQ(float_text(1.5e-7), "0.00000015");
    EXPECT_EQ(float_text(123.25), "123.25");
    EXPECT_EQ(float_text(5e-324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(describe_value(value_of("{}")), "map");
}

std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
}

std::string canonical(const JsonValue& v) {
    switch (v.kind) {
        case JsonValue::Kind::Null: return "null";
        case JsonValue::Kind::Bool: return v.boolean ? "true" : "false";
        case JsonValue::Kind::Number:
            switch (v.number.kind) {
                case JsonNumber::Kind::PosInt: return fmt::format("i:{}", v.number.pos);
                case JsonNumber::Kind::NegInt: return fmt::format("i:{}", v.number.neg);
                case JsonNumber::Kind::Float: return fmt::format("f:{:.17g}", v.number.value);
            }
            break;
        case JsonValue::Kind::String: return "s:" + hex(v.text);
        case JsonValue::Kind::Array: {
            std::string out = "[";
            for (size_t i = 0; i < v.items.size(); ++i) out += (i ? "," : "") + canonical(v.items[i]);
            return out + "]";
        }
        case JsonValue::Kind::Object: {
            std::string out = "{";
            for (size_t i = 0; i < v.members.size(); ++i)
                out += (i ? "," : "") + hex(v.members[i].first) + "=" + canonical(v.members[i].second);
            return out + "}";
        }
    }
    return "?";
}

// The values CPython's json module reads from the texts of data/json_goldens.txt
// (data/make_json_goldens.py).
TEST(JsonReader, ValuesAgainstCPython) {
    const char* dir = std::getenv("ORVIK_SOURCE_DIR");
    ASSERT_NE(dir, nullptr) << "run through CTest";
    std::ifstream in(std::string(dir) + "/src/yarl_notebook/tests/data/json_goldens.txt");
    std::string text_hex, expected;
    size_t cases = 0;
    while (std::getline(in, text_hex) && std::getline(in, expected)) {
        std::string text;
        for (size_t i = 0; i + 1 < text_hex.size(); i += 2) text += static_cast<char>(std::stoi(text_hex.substr(i, 2), nullptr, 16));
        JsonReader reader(text);
        JsonResult<JsonValue> value = reader.read_value();
        ASSERT_TRUE(value.has_value()) << text << "\n" << value.error().display();
        EXPECT_TRUE(reader.finish().has_value()) << text;
        EXPECT_EQ(canonical(*value), expected) << text;
        ++cases;
    }
    EXPECT_EQ(cases, 66u);
}

// The block function against the keystream of OpenSSL's ChaCha20 (data/make_chacha_goldens.py).
TEST(ChaCha, AgainstOpenSsl) {
    constexpr uint32_t kRfcBlock[] = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                      0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                      0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    constexpr uint32_t kZeroStream[] = {
        0x7d2bfd39, 0x6a19c5d9, 0x7703bd8d, 0x494adcb8, 0x6fd8358a, 0xcc6adebc, 0x4c7dccb2, 0x9224ead8,
        0xe7cc232b, 0xab2360a2, 0x69ef0e3f, 0x647fc83a, 0xea358225, 0x2da3f7b1, 0xa06227c2, 0x0c415b48,
        0x3142b818, 0xd1a6e6ad, 0x615c6113, 0x274e43af, 0xf5f3b1f8, 0x5c5bade1, 0x12fcf8ec, 0x5c75352a,
        0x6d080872, 0x5d3ceed1, 0x2458819d, 0x3c000e64, 0x5ef6a09b, 0xce595dde, 0x7f4a2a0d, 0xcd5a9531,
        0xdc2df242, 0xd5924aa7, 0xef8aa76c, 0x3b728e29, 0x367f2360, 0xb7beea47, 0x309ce0f3, 0xe2e380ce};
    std::array<uint8_t, 32> key;
    for (uint8_t i = 0; i < 32; ++i) key[i] = i;
    std::array<uint32_t, 16> state = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504,
                                      0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                                      0x00000001, 0x09000000, 0x4a000000, 0x00000000};
    const std::array<uint32_t, 16> block = chacha_block(state, 20);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), std::begin(kRfcBlock)));
    ChaChaGenerator generator(key, 20);
    for (uint32_t expected : kZeroStream) EXPECT_EQ(generator.next_u32(), expected);
    // Twelve rounds differ from twenty; the cell-id generator is the same every time.
    EXPECT_NE(chacha_block(state, 12), block);
    ChaChaGenerator a = cell_id_generator(), b = cell_id_generator();
    for (int i = 0; i < 40; ++i) EXPECT_EQ(a.next_u32(), b.next_u32());
}

}  // namespace
}  // namespace yarl::notebook
