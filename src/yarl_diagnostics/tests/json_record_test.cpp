// The JSON record's rules beyond the fixtures: notebooks, missing annotations, preview.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "yarl_diagnostics/json_record.h"
#include "yarl_diagnostics/rdjson.h"

namespace yarl::diagnostics {
namespace {

std::string compact(const DiagnosticJsonRecord& record) {
    std::string out;
    JsonWriter json(out, JsonWriter::Layout::Compact);
    record.write(json);
    return out;
}

// Code cells 1 and 3 of a notebook (a markdown cell between them), joined.
struct Notebook : ::testing::Test {
    testing::FakeFiles files;
    std::string joined = "x = 1\ny = 2\nz = (1 2)\nw = 3\n";
    FileHandle nb = files.add("/nb.ipynb", joined, std::vector<CellRowStart>{{1, 1}, {3, 3}});
    FileHandle empty_index = files.add("/empty.ipynb", "\n", std::vector<CellRowStart>{});

    Diagnostic error() {
        Diagnostic diagnostic(DiagnosticId::Kind::InvalidSyntax, Severity::Error, "boom");
        diagnostic.annotate(Annotation::primary(Span{nb, testing::find_range(joined, "2", 3)}));
        diagnostic.set_noqa_offset(testing::find_range(joined, "w").start());
        // Removes the line break that joins the two cells.
        diagnostic.set_fix(Fix::from_edit(Edit::deletion(testing::find_range(joined, "\n", 2))));
        return diagnostic;
    }
};

TEST_F(Notebook, JsonRowsAreRowsInTheCell) {
    EXPECT_EQ(compact(DiagnosticJsonRecord::from_diagnostic(error(), files, false)),
              R"({"cell":3,"code":"invalid-syntax","name":"invalid-syntax","severity":"error",)"
              R"("end_location":{"column":9,"row":1},"filename":"/nb.ipynb",)"
              R"("fix":{"applicability":"unsafe","edits":[{"content":"",)"
              R"("end_location":{"column":6,"row":2},"location":{"column":6,"row":2}}],)"
              R"("message":null},"location":{"column":8,"row":1},"message":"boom",)"
              R"("noqa_row":2,"url":null})");

    Diagnostic first_cell(DiagnosticId::Kind::Io, Severity::Error, "x");
    first_cell.annotate(Annotation::primary(Span{nb, testing::find_range(joined, "y")}));
    auto record = DiagnosticJsonRecord::from_diagnostic(first_cell, files, false);
    EXPECT_EQ(record.cell, 1u);
    EXPECT_EQ(record.location, (RowColumn{2, 1}));

    Diagnostic nowhere(DiagnosticId::Kind::Io, Severity::Error, "x");
    nowhere.annotate(Annotation::primary(Span{empty_index, TextRange(TextSize(0), TextSize(1))}));
    record = DiagnosticJsonRecord::from_diagnostic(nowhere, files, false);
    EXPECT_EQ(record.cell, 1u);
    EXPECT_EQ(record.location, (RowColumn{1, 1}));
    EXPECT_EQ(record.end_location, (RowColumn{1, 1}));
}

TEST_F(Notebook, LineFormatsShowCellsOrLineOne) {
    std::vector<Diagnostic> list{error()};
    EXPECT_EQ(testing::render_with(render_concise, files, list),
              "nb.ipynb:cell 3:1:8: error[invalid-syntax] boom\n");
    EXPECT_EQ(testing::render_with(render_azure, files, list),
              "##vso[task.logissue type=error;sourcepath=/nb.ipynb;linenumber=1;columnnumber=1;"
              "code=invalid-syntax;]boom\n");
    EXPECT_EQ(testing::render_with(render_pylint, files, list),
              "nb.ipynb:1: [invalid-syntax] boom\n");
    EXPECT_EQ(testing::render_with(render_github, files, list),
              "::error title=orvik (invalid-syntax),file=/nb.ipynb,line=1,col=1,endLine=1,"
              "endColumn=1::nb.ipynb:1:1: invalid-syntax: boom\n");
    std::string gitlab = testing::render_with(render_gitlab, files, list);
    EXPECT_NE(gitlab.find(R"("begin": {
          "line": 1,
          "column": 1
        },
        "end": {
          "line": 1,
          "column": 1
        })"),
              std::string::npos)
        << gitlab;
    // RDJSON gives notebooks no special treatment: rows of the joined source.
    RdjsonRecord rdjson = RdjsonRecord::from_diagnostic(error(), files, DisplayConfig{});
    ASSERT_TRUE(rdjson.range.has_value());
    EXPECT_EQ(rdjson.range->start, (RowColumn{3, 8}));
    EXPECT_EQ(rdjson.range->end, (RowColumn{3, 9}));
}

TEST(JsonRecord, WithoutAnnotationsAndWithPreview) {
    testing::FakeFiles files;
    Diagnostic bare(DiagnosticId::lint("some-rule"), Severity::Warning, "bare");
    bare.set_fix(Fix::from_safe_edit(Edit::insertion("x", TextSize(0))));
    EXPECT_EQ(compact(DiagnosticJsonRecord::from_diagnostic(bare, files, false)),
              R"({"cell":null,"code":"some-rule","name":"some-rule","severity":"error",)"
              R"("end_location":null,"filename":null,"fix":{"applicability":"safe","edits":[)"
              R"({"content":"x","end_location":null,"location":null}],"message":null},)"
              R"("location":null,"message":"bare","noqa_row":null,"url":null})");
    // Preview: the diagnostic's own severity, and no code without a secondary one.
    auto record = DiagnosticJsonRecord::from_diagnostic(bare, files, true);
    EXPECT_EQ(record.severity, "warning");
    EXPECT_EQ(record.code, std::nullopt);
    bare.set_secondary_code("X1");
    EXPECT_EQ(DiagnosticJsonRecord::from_diagnostic(bare, files, true).code, "X1");

    // RDJSON: without a primary annotation no location and no suggestions, even with a fix.
    std::string out;
    JsonWriter json(out, JsonWriter::Layout::Compact);
    RdjsonRecord::from_diagnostic(bare, files, DisplayConfig{}).write(json);
    EXPECT_EQ(out, R"({"code":{"value":"X1"},"message":"bare"})");
}

TEST(JsonRecord, ByteOrderMarkAndCharacterColumns) {
    testing::FakeFiles files;
    FileHandle bom = files.add("/b.py", "\xEF\xBB\xBFxy = \xC3\xA9\xC3\xA9 + 1\nz\n");
    SourceView source = files.file_source(bom);
    EXPECT_EQ(line_column(source, TextSize(3)), (RowColumn{1, 1}));
    EXPECT_EQ(line_column(source, TextSize(4)), (RowColumn{1, 2}));  // column 2: one less
    EXPECT_EQ(line_column(source, TextSize(12)), (RowColumn{1, 8}));  // after "éé": characters
    EXPECT_EQ(line_column(source, TextSize(17)), (RowColumn{2, 1}));  // row 2: nothing subtracted
    EXPECT_EQ(source.position_of(TextSize(3)), (RowColumn{1, 2}));
}

TEST(JsonWriter, Layouts) {
    for (auto layout : {JsonWriter::Layout::Compact, JsonWriter::Layout::Pretty}) {
        std::string out;
        JsonWriter json(out, layout);
        json.begin_object();
        json.key("a");
        json.begin_array();
        json.end_array();
        json.key("b");
        json.begin_object();
        json.end_object();
        json.key("c");
        json.begin_array();
        json.number(18446744073709551615u);
        json.null();
        json.end_array();
        json.end_object();
        EXPECT_EQ(out, layout == JsonWriter::Layout::Compact
                           ? R"({"a":[],"b":{},"c":[18446744073709551615,null]})"
                           : "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    18446744073709551615,\n"
                             "    null\n  ]\n}");
    }
}

}  // namespace
}  // namespace yarl::diagnostics
