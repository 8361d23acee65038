// Every format on the fixture diagnostics: exact bytes. The JSON formats against goldens that
// CPython's json module wrote (goldens/make_goldens.py), the line formats against the texts below.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fixtures.h"
#include "yarl_diagnostics/gitlab.h"

namespace yarl::diagnostics {
namespace {

using testing::Fixtures;
using testing::golden;
using testing::render_with;

struct Named {
    const char* name;
    std::vector<Diagnostic> diagnostics;
};

std::vector<Named> lists(const Fixtures& fx) {
    return {
        {"empty", {}},
        {"D", {fx.d()}},
        {"S", {fx.s()}},
        {"F", {fx.f()}},
        {"T", {fx.t()}},
        {"all", {fx.d(), fx.s(), fx.f(), fx.t()}},
        {"DD", {fx.d(), fx.d()}},
    };
}

TEST(JsonFormats, MatchTheGoldens) {
    Fixtures fx;
    for (const Named& list : lists(fx)) {
        SCOPED_TRACE(list.name);
        std::string name = list.name;
        EXPECT_EQ(render_with(render_json, fx.files, list.diagnostics), golden(name + ".json"));
        EXPECT_EQ(render_with(render_json_lines, fx.files, list.diagnostics),
                  list.diagnostics.empty() ? "" : golden(name + ".jsonl"));
        EXPECT_EQ(render_with(render_gitlab, fx.files, list.diagnostics),
                  golden(name + ".gitlab.json"));
        EXPECT_EQ(render_with(render_rdjson, fx.files, list.diagnostics),
                  golden(name + ".rdjson.json"));
    }
}

TEST(GitlabFormat, RepeatedRuleAndFileChainsTheFingerprints) {
    // The chain follows the order of the report, not the message or the position.
    Fixtures fx;
    Diagnostic first = fx.d();
    Diagnostic second = fx.d();
    second.inner_mut().message = "another message";
    for (bool swap : {false, true}) {
        std::vector<Diagnostic> list = swap ? std::vector{second, first}
                                            : std::vector{first, second};
        std::string out = render_with(render_gitlab, fx.files, list);
        size_t salt0 = out.find("\"fingerprint\": \"e1fe5df01e4fb30e\"");
        size_t chained = out.find("\"fingerprint\": \"77760951b8435f84\"");
        ASSERT_NE(salt0, std::string::npos);
        ASSERT_NE(chained, std::string::npos);
        EXPECT_LT(salt0, chained);
        size_t other = out.find("another message");
        EXPECT_EQ(other < salt0, swap);
    }
}

TEST(GitlabFormat, FingerprintSeparatesNameAndPath) {
    // Values of CPython's bytes hash under PYTHONHASHSEED=0 over the same bytes.
    Diagnostic ab(DiagnosticId::lint("ab"), Severity::Error, "m");
    Diagnostic a(DiagnosticId::lint("a"), Severity::Error, "m");
    EXPECT_EQ(gitlab_fingerprint(ab, "c", 0), 0xf82215826faa4ab9u);
    EXPECT_EQ(gitlab_fingerprint(a, "bc", 0), 0x9d016fb7da9675e6u);
    Fixtures fx;
    EXPECT_EQ(gitlab_fingerprint(fx.d(), "main.py", 0), 0xe1fe5df01e4fb30eu);
    EXPECT_EQ(gitlab_fingerprint(fx.d(), "main.py", 0xe1fe5df01e4fb30eu), 0x77760951b8435f84u);
}

const std::string kTPrintable =
    "Got \"odd\" \\ text    with\xE2\x90\x81\xE2\x90\x9B[31m\xE2\x90\xA1 \xC3\xA9 "
    "\xF0\x9F\x98\x80 \xE2\x80\xA8 end: here";

TEST(LineFormats, WriteEachFixture) {
    Fixtures fx;
    struct Case {
        const char* name;
        Diagnostic diagnostic;
        std::string concise, azure, pylint, github;
    };
    const std::string s_message =
        "Argument to function `f` is incorrect: Expected `int`, found `str`";
    std::vector<Case> cases = {
        {"D", fx.d(), "main.py:1:9: error[invalid-syntax] Expected `,`, found int\n",
         "##vso[task.logissue type=error;sourcepath=/main.py;linenumber=1;columnnumber=9;"
         "code=invalid-syntax;]Expected `,`, found int\n",
         "main.py:1: [invalid-syntax] Expected `,`, found int\n",
         "::error title=orvik (invalid-syntax),file=/main.py,line=1,col=9,endLine=1,endColumn=10::"
         "main.py:1:9: invalid-syntax: Expected `,`, found int\n"},
        {"S", fx.s(), "many.py:5:3: error[invalid-argument-type] " + s_message + "\n",
         "##vso[task.logissue type=error;sourcepath=/many.py;linenumber=5;columnnumber=3;"
         "code=invalid-argument-type;]" + s_message + "\n",
         "many.py:5: [invalid-argument-type] " + s_message + "\n",
         "::error title=orvik (invalid-argument-type),file=/many.py,line=5,col=3,endLine=5,"
         "endColumn=6::many.py:5:3: invalid-argument-type: " + s_message +
             "%0A  many.py:120:1: info: Function defined here"
             "%0A    many.py:120:7: Parameter declared here\n"},
        {"F", fx.f(), "fix.py:4:5: warning[redundant-cast] Value is already of type `int`\n",
         "##vso[task.logissue type=warning;sourcepath=/fix.py;linenumber=4;columnnumber=5;"
         "code=redundant-cast;]Value is already of type `int`\n",
         "fix.py:4: [redundant-cast] Value is already of type `int`\n",
         "::warning title=orvik (redundant-cast),file=/fix.py,line=4,col=5,endLine=4,"
         "endColumn=17::fix.py:4:5: redundant-cast: Value is already of type `int`"
         "%0A  help: Remove the unnecessary cast\n"},
        // The byte-order mark is not a column; the secondary code stands alone in GitHub's
        // prefix; control characters of the message reach no CI log raw.
        {"T", fx.t(), "t.py:1:1: fatal[T001] " + kTPrintable + "\n",
         "##vso[task.logissue type=error;sourcepath=/t.py;linenumber=1;columnnumber=1;"
         "code=T001;]" + kTPrintable + "\n",
         "t.py:1: [T001] " + kTPrintable + "\n",
         "::error title=orvik (T001),file=/t.py,line=1,col=1,endLine=1,endColumn=2::"
         "t.py:1:1: T001 " + kTPrintable + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Diagnostic> list{c.diagnostic};
        EXPECT_EQ(render_with(render_concise, fx.files, list), c.concise);
        EXPECT_EQ(render_with(render_azure, fx.files, list), c.azure);
        EXPECT_EQ(render_with(render_pylint, fx.files, list), c.pylint);
        EXPECT_EQ(render_with(render_github, fx.files, list), c.github);
    }
}

TEST(LineFormats, EmptyListWritesNothing) {
    Fixtures fx;
    for (auto render : {render_concise, render_azure, render_pylint, render_github,
                        render_json_lines}) {
        EXPECT_EQ(render_with(render, fx.files, {}), "");
    }
}

}  // namespace
}  // namespace yarl::diagnostics

namespace yarl::diagnostics {
namespace {

TEST(LineFormats, EdgeCases) {
    testing::FakeFiles files;
    FileHandle file = files.add("/src/a.py", "first = 1\nsecond = 2\n");
    files.set_working_directory("/src");
    auto range = [&](std::string_view needle, int line) {
        return testing::find_range(files.file_source(file).text, needle, line);
    };

    // No annotation at all, a hint.
    Diagnostic bare(DiagnosticId::Kind::Io, Severity::Hint, "bare");
    // A primary annotation without a range, info; an unlabelled secondary one is not listed.
    Diagnostic whole(DiagnosticId::Kind::Io, Severity::Info, "whole");
    whole.annotate(Annotation::primary(Span{file, std::nullopt}));
    whole.annotate(Annotation::secondary(Span{file, range("second", 2)}));
    // A range over two lines, and a labelled annotation whose label is empty.
    Diagnostic spread(DiagnosticId::lint("rule"), Severity::Warning, "spread");
    spread.annotate(Annotation::primary(Span{file, TextRange(range("first", 1).start(),
                                                             range("second", 2).end())}));
    spread.annotate(Annotation::secondary(Span{file, range("second", 2)}).with_message(""));
    // A sub-diagnostic without an annotation.
    SubDiagnostic note(SubDiagnosticSeverity::Fatal, "fatal note");
    spread.sub(std::move(note));
    std::vector<Diagnostic> list{bare, whole, spread};

    EXPECT_EQ(testing::render_with(render_azure, files, list),
              "##vso[task.logissue type=warning;code=io;]bare\n"
              "##vso[task.logissue type=warning;sourcepath=/src/a.py;code=io;]whole\n"
              "##vso[task.logissue type=warning;sourcepath=/src/a.py;linenumber=1;columnnumber=1;"
              "code=rule;]spread\n");
    EXPECT_EQ(testing::render_with(render_github, files, list),
              "::notice title=orvik (io)::io: bare\n"
              "::notice title=orvik (io),file=/src/a.py,line=1,col=1,endLine=1,endColumn=1::"
              "a.py:1:1: io: whole\n"
              "::warning title=orvik (rule),file=/src/a.py,line=1,endLine=2::a.py:1:1: rule: spread"
              "%0A  a.py:2:1: %0A  error: fatal note\n");
    EXPECT_EQ(testing::render_with(render_pylint, files, list),
              ":1: [io] bare\n"
              "a.py:1: [io] whole\n"
              "a.py:1: [rule] spread\n");
    // The program name comes from the settings.
    DisplayConfig named;
    named.program_name = "checker";
    std::vector<Diagnostic> one{bare};
    EXPECT_EQ(testing::render_with(render_github, files, one, named),
              "::notice title=checker (io)::io: bare\n");
}

TEST(GitlabFormat, SeverityWordsAndSecondaryCodes) {
    testing::FakeFiles files;
    std::vector<Diagnostic> list;
    for (Severity severity : {Severity::Hint, Severity::Info, Severity::Warning, Severity::Error,
                              Severity::Fatal}) {
        list.emplace_back(DiagnosticId::Kind::Io, severity, "m");
    }
    list.back().set_secondary_code("X9");
    std::string out = testing::render_with(render_gitlab, files, list);
    size_t at = 0;
    for (std::string_view word : {"info", "info", "minor", "major", "critical"}) {
        at = out.find("\"severity\": \"" + std::string(word) + "\"", at);
        ASSERT_NE(at, std::string::npos) << word;
    }
    // The secondary code names the check, but the fingerprint hashes the id's name: five "io"
    // diagnostics without a file chain one after the other.
    EXPECT_NE(out.find("\"check_name\": \"X9\",\n    \"description\": \"X9: m\""),
              std::string::npos);
    EXPECT_NE(out.find("\"path\": \"\""), std::string::npos);
    uint64_t chained = 0;
    for (int k = 0; k < 5; ++k) chained = gitlab_fingerprint(list[0], "", chained);
    EXPECT_NE(out.find(fmt::format("\"fingerprint\": \"{:x}\"", chained)), std::string::npos);
}

}  // namespace
}  // namespace yarl::diagnostics

namespace yarl::diagnostics {
namespace {

// Accepts `budget` writes, then refuses every one.
class RefusingSink final : public OutputSink {
  public:
    explicit RefusingSink(int budget) : budget_(budget) {}
    bool write(std::string_view text) override {
        if (budget_-- <= 0) return false;
        written += text;
        return true;
    }
    std::string written;

  private:
    int budget_;
};

TEST(Formats, StopAtTheFirstRefusedWrite) {
    testing::Fixtures fx;
    std::vector<Diagnostic> list{fx.d(), fx.f()};
    DisplayConfig config;
    MapEnvironment env;
    Renderer renderer{fx.files, config, env};
    for (auto render : {render_concise, render_azure, render_pylint, render_github,
                        render_json_lines}) {
        RefusingSink one(1);
        EXPECT_FALSE(render(renderer, list, one));
        // The first line stays written, the second is not.
        EXPECT_EQ(std::count(one.written.begin(), one.written.end(), '\n'), 1);
    }
    // The documents are written in one piece: nothing of them when that write is refused.
    for (auto render : {render_json, render_gitlab, render_rdjson}) {
        RefusingSink none(0);
        EXPECT_FALSE(render(renderer, list, none));
        EXPECT_EQ(none.written, "");
    }
}

}  // namespace
}  // namespace yarl::diagnostics
