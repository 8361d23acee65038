// The diagnostic model: identifiers, copy-on-write, the concise message and the output order.
#include <algorithm>

#include <gtest/gtest.h>

#include "fake_files.h"
#include "yarl_diagnostics/diagnostic.h"

namespace yarl::diagnostics {
namespace {

TextRange at(uint32_t start, uint32_t end) { return TextRange(TextSize(start), TextSize(end)); }

TEST(DiagnosticId, Names) {
    using K = DiagnosticId::Kind;
    const std::vector<std::pair<K, std::string_view>> names = {
        {K::Panic, "panic"},
        {K::Io, "io"},
        {K::InvalidSyntax, "invalid-syntax"},
        {K::RevealedType, "revealed-type"},
        {K::UnknownRule, "unknown-rule"},
        {K::RenamedRule, "renamed-rule"},
        {K::InvalidGlob, "invalid-glob"},
        {K::InvalidScriptMetadata, "invalid-script-metadata"},
        {K::VelkMetadata, "velk-metadata"},
        {K::EmptyInclude, "empty-include"},
        {K::UnnecessaryOverridesSection, "unnecessary-overrides-section"},
        {K::UselessOverridesSection, "useless-overrides-section"},
        {K::DeprecatedSetting, "deprecated-setting"},
        {K::UnsupportedPythonVersion, "unsupported-python-version"},
        {K::Unformatted, "unformatted"},
        {K::InvalidCliOption, "invalid-cli-option"},
        {K::InvalidBaseline, "invalid-baseline"},
        {K::PreviewFeature, "preview-feature"},
        {K::InternalError, "internal-error"},
    };
    for (auto [kind, name] : names) EXPECT_EQ(DiagnosticId(kind).as_str(), name);
    EXPECT_EQ(DiagnosticId::lint("invalid-argument-type").as_str(), "invalid-argument-type");
    EXPECT_EQ(static_cast<int>(K::VelkMetadata), 9);
    EXPECT_EQ(static_cast<int>(K::InternalError), 19);
}

struct Model : ::testing::Test {
    testing::FakeFiles files;
    FileHandle a = files.add("/a.py", "x = 1\ny = 2\n");
    FileHandle a_long = files.add("/a.pyi", "x = 1\n");
    FileHandle b = files.add("/b.py", "z = 3\n");

    Diagnostic make(DiagnosticId id, Severity severity, std::string message,
                    std::optional<Span> primary) {
        Diagnostic diagnostic(id, severity, std::move(message));
        if (primary) diagnostic.annotate(Annotation::primary(*primary));
        return diagnostic;
    }
};

TEST_F(Model, ChangingAClonedHandleLeavesTheOtherAlone) {
    Diagnostic original(DiagnosticId::Kind::InvalidSyntax, Severity::Error, "boom");
    original.annotate(Annotation::primary(Span{a, at(0, 1)}));
    original.set_fix(Fix::from_edit(Edit::deletion(at(0, 1))));
    Diagnostic clone = original;
    EXPECT_TRUE(clone.shares_record_with(original));

    clone.annotate(Annotation::secondary(Span{b, at(0, 1)}));
    EXPECT_FALSE(clone.shares_record_with(original));
    EXPECT_EQ(original.annotations().size(), 1u);
    EXPECT_EQ(clone.annotations().size(), 2u);

    // An absent fix makes no copy and keeps the fix; a new fix replaces the old one.
    Diagnostic shared = original;
    shared.set_optional_fix(std::nullopt);
    EXPECT_TRUE(shared.shares_record_with(original));
    ASSERT_NE(shared.fix(), nullptr);
    shared.set_fix(Fix::from_safe_edit(Edit::insertion("y", TextSize(2))));
    ASSERT_EQ(shared.fix()->edits.size(), 1u);
    EXPECT_EQ(shared.fix()->applicability, Applicability::Safe);
    EXPECT_EQ(original.fix()->applicability, Applicability::Unsafe);
    EXPECT_FALSE(original.fix()->edits.front().content.has_value());
}

TEST_F(Model, PrimarySpanIsTheFirstPrimaryAnnotation) {
    Diagnostic diagnostic(DiagnosticId::Kind::Io, Severity::Error, "m");
    diagnostic.annotate(Annotation::secondary(Span{a, at(0, 1)}));
    EXPECT_FALSE(diagnostic.primary_span().has_value());
    diagnostic.annotate(Annotation::primary(Span{b, at(1, 2)}));
    diagnostic.annotate(Annotation::primary(Span{a, at(2, 3)}));
    ASSERT_TRUE(diagnostic.primary_span().has_value());
    EXPECT_TRUE(same_file(diagnostic.primary_span()->file, SpanFile{b}));
}

TEST_F(Model, ConciseMessage) {
    Diagnostic diagnostic(DiagnosticId::Kind::Io, Severity::Error, "main");
    EXPECT_EQ(diagnostic.concise_message().to_string(), "main");
    // The first primary annotation decides: without a label (or with an empty one) the main
    // message stands alone; a later labelled primary annotation is not consulted.
    diagnostic.annotate(Annotation::primary(Span{a, at(0, 1)}).with_message(""));
    diagnostic.annotate(Annotation::primary(Span{a, at(2, 3)}).with_message("later"));
    EXPECT_EQ(diagnostic.concise_message().kind, ConciseMessage::Kind::Main);
    EXPECT_EQ(diagnostic.concise_message().to_string(), "main");

    Diagnostic labelled(DiagnosticId::Kind::Io, Severity::Error, "main");
    labelled.annotate(Annotation::secondary(Span{a, at(0, 1)}).with_message("secondary"));
    labelled.annotate(Annotation::primary(Span{a, at(2, 3)}).with_message("label"));
    EXPECT_EQ(labelled.concise_message().to_string(), "main: label");
    labelled.set_concise_message("custom");
    EXPECT_EQ(labelled.concise_message().kind, ConciseMessage::Kind::Custom);
    EXPECT_EQ(labelled.concise_message().to_string(), "custom");
}

TEST_F(Model, OutputOrder) {
    using K = DiagnosticId::Kind;
    auto lint = [](std::string_view name) { return DiagnosticId::lint(name); };
    // Each pair: the first comes before the second.
    struct Case {
        const char* why;
        Diagnostic first;
        Diagnostic second;
    };
    std::vector<Case> cases = {
        {"no primary annotation first", make(K::Io, Severity::Hint, "z", std::nullopt),
         make(K::Io, Severity::Fatal, "a", Span{a, at(0, 1)})},
        {"path bytes", make(K::Io, Severity::Hint, "z", Span{a, at(5, 6)}),
         make(K::Io, Severity::Fatal, "a", Span{b, at(0, 1)})},
        {"a path that is a prefix first", make(K::Io, Severity::Hint, "z", Span{a, at(5, 6)}),
         make(K::Io, Severity::Fatal, "a", Span{a_long, at(0, 1)})},
        {"start offset", make(K::Io, Severity::Hint, "z", Span{a, at(2, 3)}),
         make(K::Io, Severity::Fatal, "a", Span{a, at(4, 5)})},
        {"an absent range counts as offset 0", make(K::Io, Severity::Hint, "z", Span{a, {}}),
         make(K::Io, Severity::Fatal, "a", Span{a, at(1, 2)})},
        {"error before warning", make(K::Io, Severity::Error, "z", Span{a, at(2, 3)}),
         make(K::Io, Severity::Warning, "a", Span{a, at(2, 3)})},
        {"rule name that is a prefix first", make(lint("abc"), Severity::Error, "z", Span{a, {}}),
         make(lint("abcd"), Severity::Error, "a", Span{a, {}})},
        {"kind number", make(K::InvalidSyntax, Severity::Error, "z", Span{a, {}}),
         make(lint("aaa"), Severity::Error, "a", Span{a, {}})},
        {"same kind: by message", make(K::Io, Severity::Error, "a", Span{a, {}}),
         make(K::Io, Severity::Error, "b", Span{a, {}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(output_order(c.first, c.second, files), std::strong_ordering::less);
        EXPECT_EQ(output_order(c.second, c.first, files), std::strong_ordering::greater);
    }
    Diagnostic one = make(K::Io, Severity::Error, "a", Span{a, at(1, 2)});
    EXPECT_EQ(output_order(one, one, files), std::strong_ordering::equal);
}

TEST_F(Model, StandaloneSourceFilesCompareByName) {
    auto source = std::make_shared<const SourceFile>("/a.py", "x = 1\n");
    Diagnostic standalone(DiagnosticId::Kind::Io, Severity::Error, "m");
    standalone.annotate(Annotation::primary(Span{source, at(0, 1)}));
    Diagnostic in_b = make(DiagnosticId::Kind::Io, Severity::Error, "m", Span{b, at(0, 1)});
    EXPECT_EQ(output_order(standalone, in_b, files), std::strong_ordering::less);
    EXPECT_TRUE(same_file(SpanFile{source}, SpanFile{source}));
    EXPECT_FALSE(
        same_file(SpanFile{source}, SpanFile{std::make_shared<const SourceFile>("/a.py", "")}));
}

}  // namespace
}  // namespace yarl::diagnostics
