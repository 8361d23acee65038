#include <gtest/gtest.h>

#include "yarl_annotate_snippets/styled_buffer.h"
#include "yarl_annotate_snippets/text.h"

namespace yarl::annotate_snippets {
namespace {

std::string text_of(const StyledBuffer::Line& line) {
    std::string out;
    for (const StyledChar& c : line) out += c.ch < 0x80 ? char(c.ch) : '?';
    return out;
}

std::string render(const StyledBuffer& b, const Stylesheet& sheet = {}) {
    std::string out;
    b.render_into(LevelKind::Error, sheet, out);
    return out;
}

TEST(StyledBuffer, WritesGrowLinesWithBlankCells) {
    StyledBuffer b;
    b.put_char(0, 5, U'x', CellStyle::Quote);
    ASSERT_EQ(b.line_count(), 1u);
    ASSERT_EQ(b.line(0).size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(b.line(0)[i], (StyledChar{U' ', CellStyle::Plain}));
    EXPECT_EQ(b.line(0)[5], (StyledChar{U'x', CellStyle::Quote}));

    StyledBuffer empty;
    empty.put_str(7, 0, "", CellStyle::Quote);
    EXPECT_EQ(empty.line_count(), 0u);

    StyledBuffer six;
    six.put_str(0, 0, "uvwxyz", CellStyle::Plain);
    six.put_str(0, 2, "abc", CellStyle::Quote);
    EXPECT_EQ(text_of(six.line(0)), "uvabcz");
    EXPECT_EQ(six.line(0)[4].style, CellStyle::Quote);
    EXPECT_EQ(six.line(0)[5].style, CellStyle::Plain);

    StyledBuffer appended;
    appended.append(3, "ab", CellStyle::Plain);
    appended.append(3, "c", CellStyle::Plain);
    EXPECT_EQ(appended.line_count(), 4u);
    EXPECT_EQ(text_of(appended.line(3)), "abc");
}

TEST(StyledBuffer, AWideCharacterTakesOneCell) {
    StyledBuffer b;
    b.put_char(0, 0, U'你', CellStyle::Quote);
    b.put_char(0, 1, U'x', CellStyle::Quote);
    EXPECT_EQ(render(b), "你x");
}

TEST(StyledBuffer, ReplaceResizesTheLine) {
    StyledBuffer b;
    b.put_str(0, 0, "0123456789", CellStyle::Quote);
    b.replace(0, 2, 4, "...");
    ASSERT_EQ(b.line(0).size(), 11u);
    EXPECT_EQ(text_of(b.line(0)), "01...456789");
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(b.line(0)[i].style, CellStyle::LineNumber);
    EXPECT_EQ(b.line(0)[5].style, CellStyle::Quote);

    StyledBuffer c;
    c.put_str(0, 0, "0123456789", CellStyle::Quote);
    c.replace(0, 8, 12, "xyz");  // reaches past the line
    c.replace(0, 3, 3, "xyz");   // empty
    EXPECT_EQ(text_of(c.line(0)), "0123456789");
    c.replace(0, 1, 9, "-");
    EXPECT_EQ(text_of(c.line(0)), "0-9");
}

TEST(StyledBuffer, RendersLinesAndStyleRuns) {
    StyledBuffer b;
    b.put_str(0, 0, "ab", CellStyle::Plain);
    b.put_str(1, 0, "c", CellStyle::Plain);
    EXPECT_EQ(render(b), "ab\nc");

    StyledBuffer gap;
    gap.put_str(0, 0, "a", CellStyle::Plain);
    gap.put_str(2, 0, "b", CellStyle::Plain);
    EXPECT_EQ(render(gap), "a\n\nb");
    EXPECT_EQ(render(StyledBuffer{}), "");

    Stylesheet sheet;
    sheet.error = Style{}.fg(AnsiColor::Red);
    StyledBuffer run;
    run.put_char(0, 0, U'a', CellStyle::Plain);
    run.put_char(0, 1, U'b', CellStyle::PrimaryUnderline);
    run.put_char(0, 2, U'c', CellStyle::PrimaryUnderline);
    run.put_char(0, 3, U'd', CellStyle::Plain);
    EXPECT_EQ(render(run, sheet), "a\x1b[31mbc\x1b[0md");

    // The primary roles follow the render level; a fixed level keeps its own colour; roles
    // mapped to equal styles share one run.
    sheet.warning = Style{}.fg(AnsiColor::Yellow);
    sheet.line_no = Style{}.fg(AnsiColor::Red);
    std::string out;
    StyledBuffer levels;
    levels.put_char(0, 0, U'p', CellStyle::PrimaryLabel);
    levels.put_char(0, 1, U'f', CellStyle::FixedError);
    levels.put_char(0, 2, U'n', CellStyle::LineNumber);
    levels.render_into(LevelKind::Warning, sheet, out);
    EXPECT_EQ(out, "\x1b[33mp\x1b[0m\x1b[31mfn\x1b[0m");
}

TEST(Style, SelectGraphicRenditionSequences) {
    struct Case {
        Style style;
        std::string_view start;
    };
    Style underlined;
    underlined.effects = Effect::Underline | Effect::Italic;
    underlined.underline = Color::indexed(196);
    Style colours;
    colours.foreground = Color::indexed(208);
    colours.background = Color::ansi(AnsiColor::BrightBlack);
    Style rgb;
    rgb.foreground = Color::rgb(1, 2, 3);
    rgb.background = Color::rgb(4, 5, 6);
    const Case cases[] = {
        {Style{}, ""},
        {Style{}.fg(AnsiColor::BrightRed).bold(), "\x1b[1m\x1b[91m"},
        {Style{}.fg(AnsiColor::Cyan), "\x1b[36m"},
        {underlined, "\x1b[3m\x1b[4m\x1b[58;5;196m"},
        {colours, "\x1b[38;5;208m\x1b[100m"},
        {rgb, "\x1b[38;2;1;2;3m\x1b[48;2;4;5;6m"},
    };
    for (const Case& c : cases) {
        std::string start, reset;
        c.style.append_start(start);
        c.style.append_reset(reset);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(reset, c.start.empty() ? "" : "\x1b[0m");
    }
}

TEST(Text, ControlPicturesAndWidths) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a\x07" "b", "a\u2407b"},
        {std::string_view("\0\x08\x0b\x1f\x7f", 5), "\u2400\u2408\u240b\u241f\u2421"},
        {"a\tb", "a    b"},
        {"line\nfeed", "line\nfeed"},
        {"x\u200dy", "xy"},
        {"\u202a\u202e\u2066\u2069", "\ufffd\ufffd\ufffd\ufffd"},
        {"\u2028é€", "\u2028é€"},  // E2 80 A8 is not in the table
    };
    for (const Case& c : cases) EXPECT_EQ(replace_controls(c.in).view(), c.out) << c.in;

    EXPECT_EQ(text_width("a\tb"), 6u);
    EXPECT_EQ(text_width("\x07\x1b"), 2u);
    EXPECT_EQ(text_width("你好"), 4u);
    EXPECT_EQ(text_width("e\u0301"), 1u);
    EXPECT_EQ(text_width("\u202e\u200d"), 1u);  // a bidi control counts 1, the joiner 0
    EXPECT_EQ(text_width("\u0085\u00a0"), 2u);
    EXPECT_EQ(number_width(0), 1u);
    EXPECT_EQ(number_width(9), 1u);
    EXPECT_EQ(number_width(10), 2u);
    EXPECT_EQ(number_width(120), 3u);
    EXPECT_EQ(number_width(UINT64_MAX), 20u);
}

}  // namespace
}  // namespace yarl::annotate_snippets
