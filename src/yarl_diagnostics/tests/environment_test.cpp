// Terminal hyperlink detection, and where the formats use it.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "yarl_diagnostics/environment.h"

namespace yarl::diagnostics {
namespace {

TEST(Hyperlinks, DetectedFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string, std::less<>> vars;
        bool supported;
    };
    const std::string not_utf8 = "\xFF";
    const Case cases[] = {
        {{}, false},
        {{{"FORCE_HYPERLINK", " 0 "}}, false},
        {{{"FORCE_HYPERLINK", "0"}, {"DOMTERM", "1"}}, false},  // it decides first
        {{{"FORCE_HYPERLINK", "00"}}, true},
        {{{"FORCE_HYPERLINK", "no"}}, true},
        {{{"FORCE_HYPERLINK", ""}}, true},
        {{{"FORCE_HYPERLINK", not_utf8}}, false},  // not text: unset
        {{{"DOMTERM", ""}}, true},
        {{{"VTE_VERSION", "5000"}}, true},
        {{{"VTE_VERSION", "+5000"}}, true},
        {{{"VTE_VERSION", "4999"}}, false},
        {{{"VTE_VERSION", "-6000"}}, false},
        {{{"VTE_VERSION", "5000a"}}, false},
        {{{"VTE_VERSION", "+"}}, false},
        {{{"VTE_VERSION", "99999999999"}}, false},  // overflow does not decide
        {{{"VTE_VERSION", "4999"}, {"WT_SESSION", "x"}}, true},
        {{{"TERM_PROGRAM", "vscode"}}, true},
        {{{"TERM_PROGRAM", "VSCode"}}, false},
        {{{"TERM_PROGRAM", "iTerm.app"}}, true},
        {{{"TERM", "xterm-kitty"}}, true},
        {{{"TERM", "xterm-256color"}}, false},
        {{{"COLORTERM", "xfce4-terminal"}}, true},
        {{{"COLORTERM", "truecolor"}}, false},
        {{{"WT_SESSION", ""}}, true},
        {{{"KONSOLE_VERSION", "220401"}}, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& [name, value] : c.vars) shown += name + "=" + value + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(terminal_supports_links(MapEnvironment(c.vars)), c.supported);
    }
}

TEST(Hyperlinks, ConciseLinksTheIdOnlyWithColour) {
    testing::Fixtures fx;
    std::vector<Diagnostic> list{fx.s(), fx.d()};
    MapEnvironment linking({{"FORCE_HYPERLINK", "1"}});
    DisplayConfig always;
    always.hyperlinks = HyperlinkMode::Always;
    // Colours off: no escape at all, whatever the mode says.
    std::string plain = testing::render_with(render_concise, fx.files, list, always, linking);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);

    DisplayConfig color;
    color.color = true;
    std::string linked = testing::render_with(render_concise, fx.files, list, color, linking);
    const std::string s_link = "\x1b[1m\x1b]8;;https://orvik.dev/checker/rules#invalid-argument-type"
                               "\x1b\\invalid-argument-type\x1b]8;;\x1b\\\x1b[0m";
    EXPECT_NE(linked.find(s_link), std::string::npos) << linked;
    // D has no documentation link: its id is never wrapped.
    EXPECT_NE(linked.find("[\x1b[1minvalid-syntax\x1b[0m]"), std::string::npos) << linked;

    DisplayConfig never = color;
    never.hyperlinks = HyperlinkMode::Never;
    EXPECT_EQ(testing::render_with(render_concise, fx.files, list, never, linking).find("]8;;"),
              std::string::npos);
    EXPECT_EQ(testing::render_with(render_concise, fx.files, list, color, MapEnvironment())
                  .find("]8;;"),
              std::string::npos);
}

TEST(Concise, StylesAndSettings) {
    testing::Fixtures fx;
    DisplayConfig color;
    color.color = true;
    std::vector<Diagnostic> d{fx.d()};
    EXPECT_EQ(testing::render_with(render_concise, fx.files, d, color),
              "\x1b[1mmain.py\x1b[0m\x1b[36m:\x1b[0m1\x1b[36m:\x1b[0m9\x1b[36m:\x1b[0m "
              "\x1b[1m\x1b[91merror\x1b[0m[\x1b[1minvalid-syntax\x1b[0m] "
              "Expected `,`, found int\n");

    // Without severity: a kind's name takes a colon, a secondary code does not.
    DisplayConfig hidden;
    hidden.hide_severity = true;
    std::vector<Diagnostic> both{fx.d(), fx.t()};
    std::string out = testing::render_with(render_concise, fx.files, both, hidden);
    EXPECT_TRUE(out.starts_with("main.py:1:9: invalid-syntax: Expected")) << out;
    EXPECT_NE(out.find("t.py:1:1: T001 Got"), std::string::npos) << out;
    // With preview on (and the secondary code not kept) the kind's name is shown.
    DisplayConfig preview;
    preview.preview = true;
    std::vector<Diagnostic> t{fx.t()};
    EXPECT_NE(testing::render_with(render_concise, fx.files, t, preview).find("fatal[panic]"),
              std::string::npos);

    // The fix marker: a fix at least as applicable as the threshold.
    DisplayConfig status;
    status.show_fix_status = true;
    status.fix_applicability = Applicability::Unsafe;
    std::vector<Diagnostic> f{fx.f()};
    EXPECT_NE(testing::render_with(render_concise, fx.files, f, status)
                  .find("warning[redundant-cast] [*] Value"),
              std::string::npos);
    status.fix_applicability = Applicability::Safe;
    EXPECT_EQ(testing::render_with(render_concise, fx.files, f, status).find("[*]"),
              std::string::npos);

    // A primary annotation without a range: the path and ": "; none at all: the header first.
    Diagnostic whole(DiagnosticId::Kind::Io, Severity::Warning, "whole file");
    whole.annotate(Annotation::primary(Span{fx.main, std::nullopt}));
    Diagnostic nowhere(DiagnosticId::Kind::Io, Severity::Info, "nowhere");
    std::vector<Diagnostic> unplaced{whole, nowhere};
    EXPECT_EQ(testing::render_with(render_concise, fx.files, unplaced),
              "main.py: warning[io] whole file\ninfo[io] nowhere\n");

    // A set cancel flag stops before the next diagnostic.
    DisplayConfig cancelled;
    auto flag = std::make_shared<std::atomic<bool>>(true);
    cancelled.cancel_flag = flag;
    EXPECT_EQ(testing::render_with(render_concise, fx.files, d, cancelled), "");
}

}  // namespace
}  // namespace yarl::diagnostics
