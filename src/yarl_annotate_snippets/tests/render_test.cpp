// Groups in, exact text out: the drawing rules on small reports.
#include <gtest/gtest.h>

#include "yarl_annotate_snippets/renderer.h"

namespace yarl::annotate_snippets {
namespace {

SnippetRenderer settings(GlyphSet glyphs = GlyphSet::Ascii) {
    SnippetRenderer r;
    r.terminal_width = 140;
    r.glyphs = glyphs;
    return r;
}

Title title(std::string_view text, Level level = Level::error(),
            std::optional<std::string_view> id = std::nullopt) {
    Title t;
    t.text = text;
    t.level = level;
    if (id) t.id = Id{id, std::nullopt};
    return t;
}

Snippet snippet(std::string_view source, uint64_t line_start, std::optional<std::string_view> path,
                std::vector<Annotation> annotations, bool fold = false) {
    Snippet s;
    s.source = source;
    s.line_start = line_start;
    s.path = path;
    s.annotations = std::move(annotations);
    s.fold = fold;
    return s;
}

Group group(std::optional<Title> t, std::vector<Element> elements, Level level = Level::error()) {
    Group g;
    g.title = t;
    g.elements = std::move(elements);
    g.primary_level = level;
    return g;
}

std::string render(const SnippetRenderer& r, std::vector<Group> groups) {
    return render_report(r, groups);
}

struct Case {
    const char* name;
    SnippetRenderer renderer;
    std::vector<Group> groups;
    std::string_view expected;
};

std::string long_line(char c, size_t n, std::string_view prefix = "") {
    return std::string(prefix) + std::string(n, c);
}

TEST(Render, Table) {
    SnippetRenderer anonymous = settings();
    anonymous.anonymize_line_numbers = true;
    SnippetRenderer narrow = settings();
    narrow.terminal_width = 20;
    narrow.cut_indicator = "…";
    SnippetRenderer links = settings();
    links.hyperlinks = true;
    SnippetRenderer cut = settings();
    cut.cut_indicator = "…";

    static const std::string indented = long_line(' ', 30) + "x = 1\n";
    static const std::string indented_gap =
        long_line(' ', 30) + "a = 1\n\n" + long_line(' ', 30) + "b = 2\n";
    static const std::string wide_at_cut = long_line(' ', 30) + "a\n" + long_line(' ', 7) +
                                           "\u3000" + long_line(' ', 22) + "x\n";
    static const std::string long_right = "x = " + long_line('a', 196) + "\n";
    static const std::string very_long = long_line('x', 40) + "\n";
    Title linked = title("boom", Level::error());
    linked.id = Id{"E1", "https://x/E1"};
    Title fixable = title("boom", Level::error(), "E1");
    fixable.fixable = true;
    Title fixable_bare = title("boom", Level::error().without_word(), "E1");
    fixable_bare.fixable = true;
    Title prestyled = title("a\tb");
    prestyled.prestyled = true;
    Annotation hidden = Annotation::primary(0, 1);
    hidden.hide_snippet = true;

    const Case cases[] = {
        {"empty report", settings(), {}, ""},
        {"the invalid-syntax diagnostic",
         settings(),
         {group(title("Expected `,`, found int", Level::error(), "invalid-syntax"),
                {snippet("print(1 2)\n", 1, "main.py", {Annotation::primary(8, 9)})})},
         "error[invalid-syntax]: Expected `,`, found int\n"
         " --> main.py:1:9\n"
         "  |\n"
         "1 | print(1 2)\n"
         "  |         ^"},
        {"titles", settings(),
         {group(title("boom", Level::error(), "E1"), {}), group(fixable, {}),
          group(title("boom", Level::error().without_word(), "E1"), {}), group(fixable_bare, {}),
          group(title("boom", Level::warning().with_word("lint")), {}),
          group(title("boom", Level::help().without_word()), {})},
         "error[E1]: boom\n |\nerror[E1][*]: boom\nE1 boom\nE1 [*] boom\nlint: boom\nboom"},
        {"a hyperlinked id", links, {group(linked, {})},
         "error[\x1b]8;;https://x/E1\x1b\\E1\x1b]8;;\x1b\\]: boom"},
        {"the url without hyperlinks", settings(), {group(linked, {})}, "error[E1]: boom"},
        {"controls in titles", settings(),
         {group(title("a\tb\x07" "c\u200d!", Level::note()), {}), group(prestyled, {})},
         "note: a    b\u2407c!\n |\nerror: a\tb"},
        {"a multi-line title", settings(), {group(title("one\ntwo", Level::warning(), "W"), {})},
         "warning[W]: one\n            two"},
        {"one primary label",
         settings(),
         {group(std::nullopt, {snippet("a = bcd + e\n", 3, std::nullopt, {Annotation::primary(4, 7, "here")})})},
         "  |\n3 | a = bcd + e\n  |     ^^^ here"},
        {"one primary label, unicode",
         settings(GlyphSet::Unicode),
         {group(std::nullopt, {snippet("a = bcd + e\n", 3, std::nullopt, {Annotation::primary(4, 7, "here")})})},
         "  ╭▸ \n3 │ a = bcd + e\n  ╰╴    ━━━ here"},
        {"labels that hang below each other",
         settings(),
         {group(std::nullopt, {snippet("abcde\n", 1, std::nullopt,
                                       {Annotation::primary(0, 5, "a"), Annotation::primary(2, 3, "b")})})},
         "  |\n"
         "1 | abcde\n"
         "  | ^^^^^\n"
         "  | | |\n"
         "  | | b\n"
         "  | a"},
        {"an unlabelled twin does not push the label down",
         settings(),
         {group(std::nullopt, {snippet("abc\n", 1, std::nullopt,
                                       {Annotation::primary(0, 3, "x"), Annotation::primary(0, 3)})})},
         "  |\n1 | abc\n  | ^^^ x"},
        {"context under primary",
         settings(),
         {group(std::nullopt, {snippet("f(a, b)\n", 1, std::nullopt,
                                       {Annotation::context(0, 7, "call"), Annotation::primary(2, 3, "arg")})})},
         "  |\n"
         "1 | f(a, b)\n"
         "  | --^----\n"
         "  | | |\n"
         "  | | arg\n"
         "  | call"},
        {"a multi-line annotation from the start of its line",
         settings(),
         {group(std::nullopt, {snippet("def f():\n    x = 1\n    return x\n", 1, std::nullopt,
                                       {Annotation::primary(0, 31, "body")})})},
         "  |\n"
         "1 | / def f():\n"
         "2 | |     x = 1\n"
         "3 | |     return x\n"
         "  | |____________^ body"},
        {"a multi-line annotation from inside its line, unicode",
         settings(GlyphSet::Unicode),
         {group(std::nullopt, {snippet("x = f(\n  1,\n)\n", 1, std::nullopt,
                                       {Annotation::primary(4, 13, "call")})})},
         "  ╭▸ \n"
         "1 │   x = f(\n"
         "  │ ┏━━━━━┛\n"
         "2 │ ┃   1,\n"
         "3 │ ┃ )\n"
         "  ╰╴┗━┛ call"},
        {"folded lines: one line between, many lines between",
         settings(),
         {group(std::nullopt,
                {snippet("a1\na2\na3\na4\na5\na6\na7\na8\na9\n", 1, std::nullopt,
                         {Annotation::primary(6, 8), Annotation::primary(12, 14)}, true)}),
          group(std::nullopt,
                {snippet("a1\na2\na3\na4\na5\na6\na7\na8\na9\n", 1, std::nullopt,
                         {Annotation::primary(6, 8), Annotation::primary(24, 26)}, true)})},
         "  |\n3 | a3\n  | ^^\n4 | a4\n5 | a5\n  | ^^\n  |\n"
         "  |\n3 | a3\n  | ^^\n...\n9 | a9\n  | ^^"},
        {"a folded multi-line annotation keeps its bar across the elided rows",
         settings(),
         {group(std::nullopt, {snippet("a1\na2\na3\na4\na5\na6\na7\na8\na9\n", 1, std::nullopt,
                                       {Annotation::primary(3, 26)}, true)})},
         "  |\n"
         "2 | / a2\n"
         "3 | | a3\n"
         "4 | | a4\n"
         "5 | | a5\n"
         "... |\n"
         "8 | | a8\n"
         "9 | | a9\n"
         "  | |__^"},
        {"elided rows, unicode",
         settings(GlyphSet::Unicode),
         {group(std::nullopt, {snippet("a1\na2\na3\na4\na5\na6\na7\na8\na9\n", 1, std::nullopt,
                                       {Annotation::primary(3, 26)}, true)})},
         "  ╭▸ \n"
         "2 │ ┏ a2\n"
         "3 │ ┃ a3\n"
         "4 │ ┃ a4\n"
         "5 │ ┃ a5\n"
         "  ┆ ┇\n"
         "8 │ ┃ a8\n"
         "9 │ ┃ a9\n"
         "  ╰╴┗━━┛"},
        {"a hidden snippet is its origin line", settings(),
         {group(title("boom"), {snippet("x\n", 1, "a.py", {hidden})})},
         "error: boom\n--> a.py:1:1"},
        {"a hidden snippet is its origin line, unicode", settings(GlyphSet::Unicode),
         {group(title("boom"), {snippet("x\n", 1, "a.py", {hidden})})},
         "error: boom\n ─▸ a.py:1:1"},
        {"a snippet without annotations",
         settings(),
         {group(std::nullopt, {snippet("a\nb\n", 1, std::nullopt, {})}),
          group(std::nullopt, {snippet("a\nb\n", 1, std::nullopt, {}, true)}),
          group(std::nullopt, {snippet("a\nb\n", 1, "a.py", {})})},
         "  |\n1 | a\n2 | b\n  |\n"
         "  |\n"
         " --> a.py\n  |\n1 | a\n2 | b\n  |"},
        {"two snippets of one path: the second is not primary",
         settings(),
         {group(title("boom"), {snippet("x\n", 1, "a.py", {Annotation::primary(0, 1)}),
                                snippet("y\n", 5, "a.py", {Annotation::primary(0, 1)})})},
         "error: boom\n"
         " --> a.py:1:1\n"
         "  |\n"
         "1 | x\n"
         "  | ^\n"
         "  |\n"
         " ::: a.py:5:1\n"
         "  |\n"
         "5 | y\n"
         "  | ^"},
        {"two groups, the first closed by the end-of-window mark",
         settings(),
         {group(title("boom"), {snippet("x\n", 1, "a.py", {Annotation::primary(0, 1)})}),
          group(title("second", Level::note()), {})},
         "error: boom\n --> a.py:1:1\n  |\n1 | x\n  | ^\n  |\nnote: second"},
        {"a note of two lines under a snippet",
         settings(),
         {group(title("boom"), {snippet("x\n", 10, std::nullopt, {Annotation::primary(0, 1)}),
                                Message{"first\nsecond", Level::note()}})},
         "error: boom\n"
         "   |\n"
         "10 | x\n"
         "   | ^\n"
         "   |\n"
         "   = note: first\n"
         "           second"},
        {"notes, unicode",
         settings(GlyphSet::Unicode),
         {group(title("boom"), {snippet("x\n", 1, std::nullopt, {Annotation::primary(0, 1)}),
                                Message{"one\ntwo", Level::note()}, Message{"three", Level::help()}})},
         "error: boom\n"
         "  ╭▸ \n"
         "1 │ x\n"
         "  │ ━\n"
         "  │\n"
         "  ├ note: one\n"
         "  │       two\n"
         "  ╰ help: three"},
        {"origin arrows, unicode",
         settings(GlyphSet::Unicode),
         {group(title("boom"), {Message{"m", Level::note()},
                                snippet("x\n", 1, "a.py", {Annotation::primary(0, 1)})}),
          group(title("boom"), {Origin{"a.py", std::nullopt, 1, 1},
                                snippet("y\n", 1, "b.py", {Annotation::primary(0, 1)})})},
         // The first of two groups: its window closes on a row of its own.
         "error: boom\n  │\n  ├ note: m\n  ├▸ a.py:1:1\n  │\n1 │ x\n  │ ━\n  ╰╴\n"
         "error: boom\n  ╭▸ a.py:1:1\n  │\n  ⸬  b.py:1:1\n  │\n1 │ y\n  ╰╴━"},
        {"origins and padding",
         settings(),
         {group(title("boom"), {Origin{"a.py", 2, 3, 5}, Padding{}, Origin{"b.py", std::nullopt, std::nullopt, 4},
                                Padding{}})},
         "error: boom\n--> a.py:cell 2:3:5\n |\n::: b.py\n |"},
        {"anonymized line numbers",
         anonymous,
         {group(title("boom"), {snippet("a\nb\n", 7, "a.py", {Annotation::primary(2, 3)})})},
         "error: boom\n"
         "  --> a.py:LL:1\n"
         "   |\n"
         "LL | a\n"
         "LL | b\n"
         "   | ^"},
        {"line numbers right-aligned to the widest",
         settings(),
         {group(std::nullopt, {snippet("a\n", 7, std::nullopt, {Annotation::primary(0, 1)}),
                               snippet("b\n", 120, std::nullopt, {Annotation::primary(0, 1)})})},
         "    |\n"
         "  7 | a\n"
         "    | ^\n"
         "    |\n"
         "   ::: \n"
         "120 | b\n"
         "    | ^"},
        {"controls and tabs in source lines",
         settings(),
         {group(std::nullopt, {snippet("x\t= 1\x07\n", 1, std::nullopt, {Annotation::primary(2, 3, "eq")})})},
         "  |\n1 | x    = 1\u2407\n  |      ^ eq"},
        {"wide characters",
         settings(),
         {group(std::nullopt, {snippet("你好 = x\n", 1, std::nullopt, {Annotation::primary(9, 10)})})},
         "  |\n1 | 你好 = x\n  |        ^"},
        {"an empty source",
         settings(),
         {group(std::nullopt, {snippet("", 7, std::nullopt, {Annotation::primary(0, 0, "here")})})},
         "  |\n7 |\n  | ^ here"},
        {"a range past the last character",
         settings(),
         {group(std::nullopt, {snippet("ab\ncd", 1, std::nullopt, {Annotation::primary(2, 3, "feed")})})},
         "  |\n1 | ab\n  |   ^ feed\n2 | cd\n  |"},
        {"indentation cut on the left", cut,
         {group(std::nullopt, {snippet(indented, 1, std::nullopt, {Annotation::primary(30, 31)})})},
         "  |\n"
         "1 | …                     x = 1\n"
         "  |                       ^"},
        {"an empty line in a snippet cut on the left", cut,
         {group(std::nullopt, {snippet(indented_gap, 1, std::nullopt, {Annotation::primary(30, 31)})})},
         "  |\n"
         "1 | …                     a = 1\n"
         "  |                       ^\n"
         "2 | …\n"
         "3 | …                     b = 2\n"
         "  |"},
        {"a wide character at the left cut", cut,
         {group(std::nullopt,
                {snippet(wide_at_cut, 1, std::nullopt, {Annotation::primary(32 + 7 + 3 + 22, 32 + 7 + 3 + 23)})})},
         "  |\n"
         "1 | …                     a\n"
         "2 | …                     x\n"
         "  |                       ^"},
        {"a line cut on the right", cut,
         {group(std::nullopt, {snippet(long_right, 1, std::nullopt, {Annotation::primary(0, 1)})})},
         ""},
        {"a span wider than twice the window", narrow,
         {group(std::nullopt, {snippet(very_long, 1, std::nullopt, {Annotation::primary(0, 40)})})},
         "  |\n1 | xxxxx…xxxxx\n  | ^^^^^…^^^^^"},
    };
    for (const Case& c : cases) {
        if (c.expected.empty() && !c.groups.empty()) continue;  // checked below
        EXPECT_EQ(render_report(c.renderer, c.groups), c.expected) << c.name;
    }

    // The line cut on the right: its last character gives way to the cut indicator.
    std::string right = render(cut, {group(std::nullopt, {snippet(long_right, 1, std::nullopt,
                                                                   {Annotation::primary(0, 1)})})});
    EXPECT_EQ(right, "  |\n1 | x = " + long_line('a', 131) + "…\n  | ^");
    std::string ascii = render(settings(), {group(std::nullopt, {snippet(long_right, 1, std::nullopt,
                                                                         {Annotation::primary(0, 1)})})});
    EXPECT_EQ(ascii, "  |\n1 | x = " + long_line('a', 129) + "...\n  | ^");
}

TEST(Render, ShortForm) {
    SnippetRenderer r = settings();
    r.short_form = true;
    std::vector<Group> groups = {
        group(title("boom", Level::error(), "E1"),
              {snippet("l1\nl2\nabcdefgh\n", 1, "a.py",
                       {Annotation::context(6, 7, "ctx"), Annotation::primary(10, 11, "here"),
                        Annotation::primary(12, 14, " "), Annotation::primary(12, 13, "there")})})};
    EXPECT_EQ(render_report(r, groups), "a.py:3:5: error[E1]: boom: here, there");
    r.anonymize_line_numbers = true;
    EXPECT_EQ(render_report(r, groups), "a.py:LL:5: error[E1]: boom: here, there");

    std::vector<Group> no_path = {group(title("boom"), {snippet("x\n", 1, std::nullopt, {})})};
    EXPECT_EQ(render_report(r, no_path), "error: boom");
}

TEST(RenderDeathTest, ShortFormNeedsATitledGroup) {
    SnippetRenderer r = settings();
    r.short_form = true;
    EXPECT_EXIT(render_report(r, {}), ::testing::ExitedWithCode(101), "Expected at least one group");
    std::vector<Group> untitled = {group(std::nullopt, {})};
    EXPECT_EXIT(render_report(r, untitled), ::testing::ExitedWithCode(101), "Expected a Title");
}

Stylesheet full_stylesheet() {
    Stylesheet s;
    s.error = Style{}.fg(AnsiColor::BrightRed).bold();
    s.warning = Style{}.fg(AnsiColor::Yellow).bold();
    s.info = Style{}.fg(AnsiColor::BrightBlue).bold();
    s.note = Style{}.fg(AnsiColor::BrightGreen).bold();
    s.help = Style{}.fg(AnsiColor::BrightCyan).bold();
    s.line_no = Style{}.fg(AnsiColor::BrightBlue).bold();
    s.emphasis = Style{}.bold();
    s.context = Style{}.fg(AnsiColor::Cyan);
    s.addition = Style{}.fg(AnsiColor::Green);
    s.removal = Style{}.fg(AnsiColor::Red);
    return s;
}

TEST(Render, Colours) {
    SnippetRenderer r = settings();
    r.stylesheet = full_stylesheet();
    std::vector<Group> groups = {
        group(title("Expected `,`, found int", Level::error(), "invalid-syntax"),
              {snippet("print(1 2)\n", 1, "main.py", {Annotation::primary(8, 9)})})};
    EXPECT_EQ(render_report(r, groups),
              "\x1b[1m\x1b[91merror[invalid-syntax]\x1b[0m\x1b[1m: Expected `,`, found int\x1b[0m\n"
              " \x1b[1m\x1b[94m--> \x1b[0mmain.py:1:9\n"
              "  \x1b[1m\x1b[94m|\x1b[0m\n"
              "\x1b[1m\x1b[94m1\x1b[0m \x1b[1m\x1b[94m|\x1b[0m print(1 2)\n"
              "  \x1b[1m\x1b[94m|\x1b[0m         \x1b[1m\x1b[91m^\x1b[0m");

    // A warning group draws its primary marks in the warning colour and context in cyan; the
    // fix marker's asterisk is always the help colour.
    Title fix = title("w", Level::warning());
    fix.fixable = true;
    std::vector<Group> warning = {group(
        fix, {snippet("ab\n", 1, std::nullopt, {Annotation::primary(0, 1), Annotation::context(1, 2)})},
        Level::warning())};
    EXPECT_EQ(render_report(r, warning),
              "\x1b[1m\x1b[33mwarning\x1b[0m[\x1b[1m\x1b[96m*\x1b[0m]\x1b[1m: w\x1b[0m\n"
              "  \x1b[1m\x1b[94m|\x1b[0m\n"
              "\x1b[1m\x1b[94m1\x1b[0m \x1b[1m\x1b[94m|\x1b[0m ab\n"
              "  \x1b[1m\x1b[94m|\x1b[0m \x1b[1m\x1b[33m^\x1b[0m\x1b[36m-\x1b[0m");

    // Highlighting restyles the source under a range.
    Annotation lit = Annotation::primary(1, 2);
    lit.highlight_source = true;
    std::vector<Group> highlighted = {group(std::nullopt, {snippet("abc\n", 1, std::nullopt, {lit})})};
    std::string out = render_report(r, highlighted);
    EXPECT_NE(out.find(" a\x1b[1m\x1b[91mb\x1b[0mc"), std::string::npos) << out;
}

// With colours off, nothing the renderer draws carries an escape byte.
TEST(Render, NoEscapeBytesWithoutColour) {
    std::string_view source = "def f(x):\n\treturn x +\x1b[31m 1\n\n# end\n";
    Title t = title("boom\x1b[0m", Level::error(), "E1");
    std::vector<Annotation> annotations = {Annotation::primary(0, 25, "body"), Annotation::context(6, 7, "x"),
                                           Annotation::primary(11, 28, "ret"), Annotation::visible(32, 33)};
    for (GlyphSet glyphs : {GlyphSet::Ascii, GlyphSet::Unicode}) {
        for (bool fold : {false, true}) {
            std::vector<Group> groups = {
                group(t, {snippet(source, 1, "a.py", annotations, fold), Message{"note", Level::note()},
                          Origin{"b.py", std::nullopt, 1, 1}, Padding{}}),
                group(title("more", Level::help()), {snippet(source, 1, std::nullopt, annotations, fold)})};
            std::string out = render_report(settings(glyphs), groups);
            EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        }
    }
}

}  // namespace
}  // namespace yarl::annotate_snippets
