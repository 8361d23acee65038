// Every format on the fixture diagnostics: exact bytes. The JSON formats against goldens that
// CPython's json module wrote (goldens/make_goldens.py), the line formats against the texts below.
#include <gtest/gtest.h>

#include "fixtures.h"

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
