// The full format: each message's block drawn alone by the snippet renderer, the fix diff with
// its note, one empty line after every diagnostic.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace yarl::diagnostics {
namespace {

using testing::Fixtures;
using testing::render_with;

std::string full(const Fixtures& fx, std::vector<Diagnostic> list,
                 const DisplayConfig& config = DisplayConfig{},
                 const Environment& env = MapEnvironment{}) {
    return render_with(render_full, fx.files, list, config, env);
}

TEST(FullFormat, Fixtures) {
    Fixtures fx;
    // 98 bytes: nine spaces before the "^", one empty line ends the diagnostic.
    EXPECT_EQ(full(fx, {fx.d()}),
              "error[invalid-syntax]: Expected `,`, found int\n"
              " --> main.py:1:9\n"
              "  |\n"
              "1 | print(1 2)\n"
              "  |         ^\n"
              "\n");
    // The sub-diagnostic's block has its own margin, three digits wide.
    EXPECT_EQ(full(fx, {fx.s()}),
              "error[invalid-argument-type]: Argument to function `f` is incorrect\n"
              " --> many.py:5:3\n"
              "  |\n"
              "3 | v3 = 3\n"
              "4 | v4 = 4\n"
              "5 | f(\"\xC3\xA9\")\n"
              "  |   ^^^ Expected `int`, found `str`\n"
              "6 | v6 = 6\n"
              "7 | v7 = 7\n"
              "  |\n"
              "info: Function defined here\n"
              "   --> many.py:120:1\n"
              "    |\n"
              "118 | v118 = 118\n"
              "119 | v119 = 119\n"
              "120 | def f(a: int) -> None: ...\n"
              "    | ^^^^^ ------ Parameter declared here\n"
              "121 | v121 = 121\n"
              "122 | v122 = 122\n"
              "    |\n"
              "\n");
    EXPECT_EQ(full(fx, {fx.f()}),
              "warning[redundant-cast]: Value is already of type `int`\n"
              " --> fix.py:4:5\n"
              "  |\n"
              "3 | x = 1\n"
              "4 | y = cast(int, x)\n"
              "  |     ^^^^^^^^^^^^\n"
              "5 | print(y)\n"
              "  |\n"
              "help: Remove the unnecessary cast\n"
              "  |\n"
              "3 | x = 1\n"
              "  - y = cast(int, x)\n"
              "4 + y = x\n"
              "5 | print(y)\n"
              "  |\n"
              "note: This is an unsafe fix and may change runtime behavior\n"
              "\n");
    // Control characters of the message are drawn as pictures; the byte-order mark is not shown.
    EXPECT_EQ(full(fx, {fx.t()}),
              "error[T001]: Got \"odd\" \\ text    with\xE2\x90\x81\xE2\x90\x9B[31m\xE2\x90\xA1 "
              "\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8 end\n"
              " --> t.py:1:1\n"
              "  |\n"
              "1 | t = 1\n"
              "  | ^ here\n"
              "\n");
    EXPECT_EQ(full(fx, {fx.d(), fx.t()}), full(fx, {fx.d()}) + full(fx, {fx.t()}));
}

TEST(FullFormat, FixNotes) {
    Fixtures fx;
    auto with = [&](Applicability applicability) {
        Diagnostic diagnostic = fx.f();
        diagnostic.inner_mut().fix->applicability = applicability;
        return full(fx, {diagnostic});
    };
    std::string safe = with(Applicability::Safe);
    EXPECT_NE(safe.find("4 + y = x\n5 | print(y)\n  |\n\n"), std::string::npos) << safe;
    EXPECT_EQ(safe.find("note:"), std::string::npos);
    EXPECT_NE(with(Applicability::DisplayOnly)
                  .find("  |\nnote: This suggestion may be incorrect or produce invalid syntax. It "
                        "requires manual review and cannot be applied automatically\n\n"),
              std::string::npos);
    // A fix without a primary annotation: neither diff nor note.
    Diagnostic unplaced(DiagnosticId::Kind::Io, Severity::Error, "unplaced");
    unplaced.set_fix(Fix::from_edit(Edit::deletion(TextRange(TextSize(0), TextSize(1)))));
    EXPECT_EQ(full(fx, {unplaced}), "error[io]: unplaced\n\n");
}

TEST(FullFormat, Settings) {
    Fixtures fx;
    EXPECT_EQ(full(fx, {}), "");
    DisplayConfig cancelled;
    cancelled.cancel_flag = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(full(fx, {fx.d()}, cancelled), "");

    // The secondary code is the id; with preview on the kind's name is; without severity the
    // name takes a colon and no level word is drawn.
    EXPECT_TRUE(full(fx, {fx.t()}).starts_with("error[T001]: Got"));
    DisplayConfig preview;
    preview.preview = true;
    EXPECT_TRUE(full(fx, {fx.t()}, preview).starts_with("error[panic]: Got"));
    DisplayConfig hidden;
    hidden.hide_severity = true;
    EXPECT_TRUE(full(fx, {fx.d()}, hidden).starts_with("invalid-syntax: Expected `,`"));
    EXPECT_TRUE(full(fx, {fx.t()}, hidden).starts_with("T001 Got"));
    DisplayConfig status;
    status.show_fix_status = true;
    status.fix_applicability = Applicability::Unsafe;
    EXPECT_TRUE(full(fx, {fx.f()}, status).starts_with("warning[redundant-cast][*]: Value"));

    // Colours off: no escape sequence, whatever the hyperlink mode and the terminal say.
    DisplayConfig always;
    always.hyperlinks = HyperlinkMode::Always;
    MapEnvironment linking({{"FORCE_HYPERLINK", "1"}});
    EXPECT_EQ(full(fx, {fx.s(), fx.f()}, always, linking).find('\x1b'), std::string::npos);
}

TEST(FullFormat, Colours) {
    Fixtures fx;
    DisplayConfig color;
    color.color = true;
    EXPECT_EQ(full(fx, {fx.d()}, color),
              "\x1b[1m\x1b[91merror[invalid-syntax]\x1b[0m\x1b[1m\x1b[97m: Expected `,`, found "
              "int\x1b[0m\n"
              " \x1b[1m\x1b[96m--> \x1b[0mmain.py:1:9\n"
              "  \x1b[1m\x1b[96m|\x1b[0m\n"
              "\x1b[1m\x1b[96m1\x1b[0m \x1b[1m\x1b[96m|\x1b[0m print(1 2)\n"
              "  \x1b[1m\x1b[96m|\x1b[0m         \x1b[1m\x1b[91m^\x1b[0m\n"
              "\n");
    // A documentation link wraps the id when the terminal takes hyperlinks.
    MapEnvironment linking({{"FORCE_HYPERLINK", "1"}});
    EXPECT_NE(full(fx, {fx.s()}, color, linking)
                  .find("\x1b[1m\x1b[91merror[\x1b]8;;https://orvik.dev/checker/rules"
                        "#invalid-argument-type\x1b\\invalid-argument-type\x1b]8;;\x1b\\]"),
              std::string::npos);
    EXPECT_EQ(full(fx, {fx.s()}, color).find("]8;;"), std::string::npos);
}

}  // namespace
}  // namespace yarl::diagnostics
