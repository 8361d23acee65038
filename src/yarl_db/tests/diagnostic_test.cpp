// Diagnostic copy-on-write, sub-diagnostic annotations, and annotation line resolution.
#include <gtest/gtest.h>

#include "yarl_db/diagnostic/resolved_annotation.h"
#include "yarl_db/tests/test_system.h"

namespace yarl::db {
namespace {

Annotation note(File f, uint32_t start, uint32_t end, std::string message = "here") {
    return Annotation{Span{f, TextRange(TextSize(start), TextSize(end))}, std::move(message), true, false};
}

TEST(Diagnostic, ACopyChangedLeavesTheOriginalIntact) {
    File f = File::from_id(query::Id{0, 0});
    Diagnostic d(DiagnosticId{1, "invalid-syntax"}, 2, "bad");
    d.annotate(note(f, 0, 1));
    Diagnostic copy = d;
    EXPECT_TRUE(copy.shares_record_with(d));
    copy.annotate(note(f, 2, 3));
    EXPECT_FALSE(copy.shares_record_with(d));
    EXPECT_EQ(d.inner().annotations.size(), 1u);
    EXPECT_EQ(copy.inner().annotations.size(), 2u);
}

TEST(Diagnostic, ASoleOwnerIsNeverCopied) {
    File f = File::from_id(query::Id{0, 0});
    Diagnostic d(DiagnosticId{1, "x"}, 2, "m");
    const DiagnosticInner* record = &d.inner();
    d.annotate(note(f, 0, 1));
    d.annotate(note(f, 1, 2));
    EXPECT_EQ(&d.inner(), record);
    // A copy that is released again leaves a sole owner.
    { Diagnostic transient = d; }
    d.set_documentation_url("https://example.invalid/rules/x");
    EXPECT_EQ(&d.inner(), record);
}

TEST(Diagnostic, ADeepCopyOwnsItsFixSubsAndTexts) {
    File f = File::from_id(query::Id{0, 0});
    Diagnostic d(DiagnosticId{7, "unused"}, 1, "unused import");
    d.set_fix(Fix{{Edit{"", TextRange(TextSize(0), TextSize(4))}}, 9, 2});
    SubDiagnostic info(0, "imported here");
    info.annotate(note(f, 0, 4));
    d.sub(std::move(info));
    d.inner_mut().secondary_code = "F401";
    d.inner_mut().parent = TextSize(3);
    d.inner_mut().header_offset = 12;
    Diagnostic copy = d;
    DiagnosticInner& mine = copy.inner_mut();
    ASSERT_NE(&mine, &d.inner());
    EXPECT_EQ(mine.fix, d.inner().fix);
    EXPECT_EQ(mine.subs, d.inner().subs);
    EXPECT_EQ(mine.secondary_code, d.inner().secondary_code);
    EXPECT_EQ(mine.parent, d.inner().parent);
    EXPECT_EQ(mine.header_offset, 12u);
    EXPECT_EQ(mine.message, "unused import");
    mine.subs[0].annotate(note(f, 5, 6));
    mine.fix->edits[0].content = "x";
    EXPECT_EQ(d.inner().subs[0].annotations().size(), 1u);
    EXPECT_EQ(d.inner().fix->edits[0].content, "");
}

TEST(SubDiagnostic, AnnotateReservesOneThenAppends) {
    File f = File::from_id(query::Id{0, 0});
    SubDiagnostic s(0, "note");
    s.annotate(note(f, 0, 1, "first"));
    EXPECT_EQ(s.annotations().capacity(), 1u);
    ASSERT_EQ(s.annotations().size(), 1u);
    s.annotate(note(f, 1, 2, "second"));
    ASSERT_EQ(s.annotations().size(), 2u);
    EXPECT_EQ(s.annotations()[0].message, "first");
    EXPECT_EQ(s.annotations()[1].message, "second");
}

class NoNotebooks : public FileResolver {
public:
    std::optional<NotebookIndex> notebook_index(File) const override { return std::nullopt; }
};

std::shared_ptr<const DiagnosticSource> source_of(std::string text) {
    auto source = std::make_shared<const SourceText>(std::move(text));
    LineIndex index = LineIndex::build(source->as_str());
    return std::make_shared<const DiagnosticSource>(DiagnosticSource{std::make_pair(source, index)});
}

TEST(ResolvedAnnotation, LinesOfRangesThatEndAfterALineBreak) {
    struct Case {
        const char* text;
        uint32_t start, end;
        uint32_t line_start, line_end;
    };
    const Case cases[] = {
        {"abcde\nfghij\n", 0, 6, 1, 1},      // the first line with its line feed
        {"abcde\nfghij\n", 6, 6, 2, 2},      // an empty range is never adjusted
        {"a\nb\nc\nd\n", 5, 6, 3, 3},        // only the line feed that ends line 3
        {"ab\r\ncd\r\n", 0, 4, 1, 1},        // ending in CR LF
        {"ab\r\ncd\r\n", 0, 7, 1, 2},        // ending on the CR of a CR LF: line 2 is touched
        {"ab\rcd", 0, 3, 1, 1},              // a lone CR ends a line too
        {"abcde\nfghij\n", 2, 8, 1, 2},
        {"abcde\nfghij", 0, 11, 1, 2},
    };
    NoNotebooks resolver;
    File f = File::from_id(query::Id{0, 0});
    for (const Case& c : cases) {
        ResolvedAnnotation r = ResolvedAnnotation::make("a.py", source_of(c.text), note(f, c.start, c.end), resolver);
        EXPECT_EQ(r.line_start, c.line_start) << c.start << ".." << c.end << " of " << c.text;
        EXPECT_EQ(r.line_end, c.line_end) << c.start << ".." << c.end << " of " << c.text;
    }
}

TEST(ResolvedAnnotation, NoRangeIsLineOneAndFieldsAreCarriedOver) {
    NoNotebooks resolver;
    File f = File::from_id(query::Id{0, 0});
    Annotation a{Span{f, std::nullopt}, "msg", false, true};
    auto source = source_of("x\ny\n");
    ResolvedAnnotation r = ResolvedAnnotation::make("a.py", source, a, resolver);
    EXPECT_EQ(r.range, TextRange(TextSize(0), TextSize(0)));
    EXPECT_EQ(r.line_start, 1u);
    EXPECT_EQ(r.line_end, 1u);
    EXPECT_EQ(r.message, "msg");
    EXPECT_FALSE(r.is_primary);
    EXPECT_TRUE(r.hide_snippet);
    EXPECT_EQ(r.source, source);
    EXPECT_EQ(r.path, "a.py");
    EXPECT_FALSE(r.notebook_index);
    // A source file builds its line index once.
    auto file = std::make_shared<const SourceFile>("b.toml", "a\nb\n");
    auto from_file = std::make_shared<const DiagnosticSource>(DiagnosticSource{file});
    EXPECT_EQ(ResolvedAnnotation::make("b.toml", from_file, note(f, 2, 3), resolver).line_start, 2u);
    EXPECT_EQ(&file->line_index(), &file->line_index());
}

TEST(ResolvedAnnotationDeathTest, ARangeOutsideItsTextOrOffACharacterStops) {
    NoNotebooks resolver;
    File f = File::from_id(query::Id{0, 0});
    EXPECT_EXIT(ResolvedAnnotation::make("a.py", source_of("ab"), note(f, 0, 3), resolver), ::testing::ExitedWithCode(101),
                "annotation range 0..3 lies outside its text of 2 bytes");
    EXPECT_EXIT(ResolvedAnnotation::make("a.py", source_of("é"), note(f, 0, 1), resolver), ::testing::ExitedWithCode(101),
                "annotation range");
}

}  // namespace
}  // namespace yarl::db
