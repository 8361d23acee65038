// Python's text rules as the runner computes them, against what CPython 3.11 gives
// (data/text_goldens.txt).
#include "orvik_run/py_text.h"

#include <gtest/gtest.h>

#include "goldens.h"

namespace orvik_run {
namespace {

using testing::read_goldens;

std::string int_result(const std::string& text) {
    std::optional<PyInt> n = py_int(text);
    if (!n) return "ValueError";
    if (n->too_large) return "too large";
    return (n->negative ? "-" : "") + std::to_string(n->magnitude);
}

TEST(PyText, AgreesWithCPython) {
    auto cases = read_goldens("text_goldens.txt");
    ASSERT_GE(cases.size(), 100u);
    size_t checked = 0;
    for (const auto& c : cases) {
        const auto& f = c.fields;
        SCOPED_TRACE(c.kind + " " + f[0]);
        if (c.kind == "repr") {
            EXPECT_EQ(py_repr(f[0]), f[1]);
        } else if (c.kind == "splitlines") {
            std::string joined;
            for (const std::u32string& line : py_splitlines(utf8_to_u32(f[0])))
                joined += u32_to_utf8(line) + '\0';
            EXPECT_EQ(joined, f[1]);
        } else if (c.kind == "strip") {
            EXPECT_EQ(u32_to_utf8(py_strip(utf8_to_u32(f[0]))), f[1]);
        } else if (c.kind == "int") {
            // Beyond 64 bits CPython gives the number; the runner only needs to know it is large.
            std::string expected = f[1];
            const bool beyond = expected != "ValueError" && expected[0] != '-' &&
                                (expected.size() > 20 ||
                                 (expected.size() == 20 && expected > "18446744073709551615"));
            if (beyond) expected = "too large";
            EXPECT_EQ(int_result(f[0]), expected);
        } else if (c.kind == "normpath") {
            EXPECT_EQ(py_normpath(f[0]), f[1]);
        } else if (c.kind == "join") {
            size_t nul = f[0].find('\0');
            EXPECT_EQ(py_join(f[0].substr(0, nul), f[0].substr(nul + 1)), f[1]);
        } else if (c.kind == "byteoffset") {
            EXPECT_EQ(std::to_string(byte_offset_to_character_offset(utf8_to_u32(f[0]), std::stoll(f[1]))), f[2]);
        } else if (c.kind == "utf8") {
            EXPECT_EQ(utf8_replace_invalid(f[0]), f[1]);
            std::optional<Utf8Error> error = utf8_first_error(f[0]);
            EXPECT_EQ(error ? error->describe(f[0]) : "", f[2]);
        } else {
            ADD_FAILURE() << "unknown kind " << c.kind;
            continue;
        }
        ++checked;
    }
    EXPECT_EQ(checked, cases.size());
}

TEST(PyText, UniversalNewlines) {
    EXPECT_EQ(universal_newlines("a\r\nb\rc\n\r\r\n"), "a\nb\nc\n\n\n");
    EXPECT_EQ(universal_newlines("\r"), "\n");
}

TEST(PyText, RealPathResolvesLinksAndKeepsTheRest) {
    char pattern[] = "/tmp/orvik_run_realpath_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(symlink("/etc", (dir + "/etc_link").c_str()), 0);
    ASSERT_EQ(symlink("loop_b", (dir + "/loop_a").c_str()), 0);
    ASSERT_EQ(symlink("loop_a", (dir + "/loop_b").c_str()), 0);
    EXPECT_EQ(py_realpath(dir + "/etc_link/x/../y"), "/etc/y");
    EXPECT_EQ(py_realpath(dir + "/missing/../other"), dir + "/other");
    // A loop is left as it is, with what follows it.
    EXPECT_EQ(py_realpath(dir + "/loop_a/z"), dir + "/loop_a/z");
    EXPECT_EQ(py_realpath(std::string("a\0b", 3)), std::nullopt);
    for (const char* name : {"/etc_link", "/loop_a", "/loop_b"})
        unlink((dir + name).c_str());
    rmdir(dir.c_str());
}

}  // namespace
}  // namespace orvik_run
