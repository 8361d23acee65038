// The checks every operating-system call passes before it leaves the machine.
#include <gtest/gtest.h>

#include "orvik/run/os_issue.h"

namespace orvik {
namespace {

namespace os = types::os;

// "Type: message" of a refusal, "False" for a local answer, else the paths as sent.
std::string outcome(types::OsFunction call, std::string_view cwd) {
    OsIssueCheck checked = prepare_os_call(call, cwd);
    if (!checked) return fmt::format("{}: {}", types::exc_type_name(checked.error().exc_type()),
                                     checked.error().message().value_or(""));
    if (*checked) return (*checked)->as_bool() ? "True" : "False";
    if (auto* r = std::get_if<os::Rename>(&call)) return r->src + " -> " + r->dst;
    return std::string(types::os_call_path(call).value_or("(no path)"));
}

TEST(OsIssue, NulBytesEmptyPathsAndRelativePaths) {
    struct Case {
        types::OsFunction call;
        std::string_view cwd;
        std::string expected;
    };
    const Case cases[] = {
        {os::Stat{"data/x.txt"}, "/home/u", "/home/u/data/x.txt"},
        {os::Stat{"data/x.txt"}, "/", "/data/x.txt"},
        {os::Stat{"x"}, "", "/x"},
        {os::Stat{"/etc"}, "/home/u", "/etc"},
        {os::Stat{"a/../b"}, "/w/", "/w/a/../b"},  // joined, never normalised
        {os::Rename{"a", "b/c"}, "/w", "/w/a -> /w/b/c"},
        {os::Urandom{4}, "/w", "(no path)"},
        // The four predicates answer False; every other kind raises.
        {os::Exists{""}, "/", "False"},
        {os::IsSymlink{std::string("a\0b", 3)}, "/", "False"},
        {os::IsDir{""}, "/", "False"},
        {os::Stat{""}, "/", "FileNotFoundError: [Errno 2] No such file or directory: ''"},
        {os::Stat{std::string("a\0", 2)}, "/", "ValueError: stat: embedded null character in path"},
        {os::ReadText{std::string("a\0", 2)}, "/", "ValueError: embedded null byte"},
        {os::Rename{"a", ""}, "/", "FileNotFoundError: [Errno 2] No such file or directory: 'a' -> ''"},
        {os::Rename{"a", std::string("\0", 1)}, "/", "ValueError: rename: embedded null character in dst"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.call, c.cwd), c.expected);
}

TEST(OsIssue, AbsolutizePath) {
    EXPECT_EQ(absolutize_path("/w", ""), "");
    EXPECT_EQ(absolutize_path("/w", "/x"), "/x");
    EXPECT_EQ(absolutize_path("/w", "x"), "/w/x");
    EXPECT_EQ(absolutize_path("/w/", "x"), "/w/x");
    EXPECT_EQ(absolutize_path("", "x"), "/x");
}

}  // namespace
}  // namespace orvik
