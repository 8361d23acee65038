// The bytes methods where this machine's rules are its own (the corpus program methods_bytes.py
// checks the rest against CPython): argument errors named "bytes.find", start and end read after
// the affix, integers refused as needles, every element of an affix tuple checked first, the hex
// separator rules, fromhex skipping every Unicode white-space character, results that are always
// new objects, and the four codecs with the handlers that would make lone surrogates refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace bytes_methods_test {

struct Case {
    const char* expression;
    const char* expected;  // repr of the value, or "Type: message"
};

// Runs every expression in one program and hands back one printed line per case.
std::vector<std::string> run_cases(const std::vector<Case>& cases) {
    std::string source;
    for (const Case& c : cases) {
        source += fmt::format(
            "try:\n    print(repr({}))\nexcept Exception as exc:\n    print(type(exc).__name__ + ': ' + str(exc))\n",
            c.expression);
    }
    const testing::ProgramRun run = testing::run_program(source);
    EXPECT_FALSE(run.failure) << run.failure.value_or("");
    EXPECT_FALSE(run.uncaught) << run.uncaught.value_or("");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < run.printed.size()) {
        const size_t end = run.printed.find('\n', start);
        lines.push_back(run.printed.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void expect_cases(const std::vector<Case>& cases) {
    const std::vector<std::string> lines = run_cases(cases);
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].expected) << cases[i].expression;
}

TEST(BytesMethods, ArgumentRules) {
    expect_cases({
        {"b'abc'.find()", "TypeError: bytes.find expected at least 1 argument, got 0"},
        {"b'abc'.count(b'a', 0, 1, 2)", "TypeError: bytes.count expected at most 3 arguments, got 4"},
        {"b'abc'.rindex(sub=b'a')", "TypeError: bytes.rindex() takes no keyword arguments"},
        {"b'abc'.find(98)", "TypeError: a bytes-like object is required"},
        {"b'abc'.find('b')", "TypeError: a bytes-like object is required, not 'str'"},
        {"b'abc'.find('b', 'x')", "TypeError: slice indices must be integers or None or have an __index__ method"},
        {"b'abc'.startswith()", "TypeError: bytes.startswith expected at least 1 argument, got 0"},
        {"b'abc'.endswith((b'c', 1))",
         "TypeError: endswith first arg must be bytes or a tuple of bytes, not tuple containing int at index 1"},
        {"b'abc'.startswith('a', 'x')", "TypeError: startswith first arg must be bytes or a tuple of bytes, not str"},
        {"b'abc'.startswith([b'a'])", "TypeError: startswith first arg must be bytes or a tuple of bytes, not list"},
        {"b'ab'.ljust(5, b'xy')", "TypeError: bytes.ljust() argument 2 must be a byte string of length 1, not bytes of length 2"},
        {"b'ab'.center(5, b'')", "TypeError: bytes.center() argument 2 must be a byte string of length 1, not bytes of length 0"},
        {"b'ab'.ljust(5, '*')", "TypeError: a bytes-like object is required, not 'str'"},
        {"b'ab'.ljust()", "TypeError: bytes.ljust expected at least 1 argument, got 0"},
        {"b'ab'.center(1, b' ', 2)", "TypeError: bytes.center expected at most 2 arguments, got 3"},
        {"b'abc'.strip(b'a', b'b')", "TypeError: bytes.strip expected at most 1 argument, got 2"},
        {"b'abc'.strip(chars=b'a')", "TypeError: bytes.strip expected at most 1 argument, got 0"},
        {"b'abc'.removeprefix(prefix=b'a')", "TypeError: bytes.removeprefix() takes exactly one argument (0 given)"},
        {"b'abc'.zfill(3, 4)", "TypeError: bytes.zfill() takes exactly one argument (2 given)"},
        {"b'abc'.split(1)", "TypeError: a bytes-like object is required"},
        {"b'ab'.replace(b'a', b'x', count=1)", "b'xb'"},
        {"b'ab'.replace(old=b'a', new=b'y')", "b'yb'"},
        {"b'ab'.replace(b'a', b'x', 1, 2)", "TypeError: replace() takes at most 3 arguments (4 given)"},
        {"b'ab'.splitlines(keepends=1)", "[b'ab']"},
    });
}

TEST(BytesMethods, HexSeparatorsAndFromhex) {
    expect_cases({
        {"b'\\x01'.hex(None, 'x')", "'01'"},
        {"b'\\x01\\x02'.hex(sep=None, bytes_per_sep=2**70)", "'0102'"},
        {"b'\\x01'.hex('ab')", "ValueError: sep must be a single ASCII character"},
        {"b'\\x01'.hex('\\xe9')", "ValueError: sep must be a single ASCII character"},
        {"b'\\x01'.hex(b'--')", "ValueError: sep must be a single ASCII character"},
        {"b'\\x01'.hex(b'\\x80')", "ValueError: sep must be a single ASCII character"},
        {"b'\\x01'.hex(5)", "TypeError: sep must be str or bytes"},
        {"b'\\x01'.hex(':', 2**63)", "OverflowError: Python int too large to convert to C ssize_t"},
        {"b'\\x01'.hex(':', -2**31 - 1)", "OverflowError: Python int too large to convert to C int"},
        {"bytes.fromhex('0A\\xa0bc')", "b'\\n\\xbc'"},
        {"bytes.fromhex('0A\\u3000bc\\u2029')", "b'\\n\\xbc'"},
        {"bytes.fromhex('\\u3000\\u3000abcdg')", "ValueError: non-hexadecimal number found in fromhex() arg at position 6"},
        {"bytes.fromhex('ab\\u200bcd')", "ValueError: non-hexadecimal number found in fromhex() arg at position 2"},
        {"bytes.fromhex(b'41')", "TypeError: fromhex() argument must be str, not bytes"},
        {"bytes.fromhex(1)", "TypeError: fromhex() argument must be str, not int"},
        {"bytes.fromhex(s='ab')", "TypeError: bytes.fromhex() takes exactly one argument (0 given)"},
        {"b'zz'.fromhex('41')", "b'A'"},
        {"b''.maketrans(b'a', b'b')[97]", "98"},
    });
}

TEST(BytesMethods, ResultsAreNewObjects) {
    // Interned constants and heap objects alike: nothing hands back the receiver or an argument.
    expect_cases({
        {"(lambda s: s.strip() is s)(b'abc')", "False"},
        {"(lambda s: s.ljust(1) is s)(bytes(3))", "False"},
        {"(lambda s: s.removeprefix(b'z') is s)(b'abc')", "False"},
        {"(lambda s: s.replace(b'z', b'y') is s)(bytes(2))", "False"},
        {"(lambda s: s.translate(None) is s)(b'abc')", "False"},
        {"(lambda s: b''.join([s]) is s)(bytes(2))", "False"},
        {"(lambda s: s.partition(b'x')[0] is s)(b'abc')", "False"},
        {"(lambda s: s.zfill(0) is s)(b'abc')", "False"},
    });
}

TEST(BytesMethods, CodecsAndHandlers) {
    const std::string unsupported =
        "error handler is not supported by Orvik for decoding: Orvik strings cannot contain the lone surrogate "
        "characters it produces";
    const std::string surrogatepass = "NotImplementedError: the 'surrogatepass' " + unsupported;
    const std::string surrogateescape = "NotImplementedError: the 'surrogateescape' " + unsupported;
    expect_cases({
        {"b'x'.decode('latin-1')", "LookupError: unknown encoding: latin-1"},
        {"b'x'.decode('utf-8-sig')", "LookupError: unknown encoding: utf-8-sig"},
        {"b'x'.decode(' UTF_8 ')", "'x'"},
        {"b'x'.decode('utf8_ucs4')", "'x'"},
        {"b'\\xed\\xa0\\x80'.decode('utf-8', 'surrogatepass')", surrogatepass.c_str()},
        {"b'\\xff'.decode('utf-8', 'surrogatepass')",
         "UnicodeDecodeError: 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"},
        {"b'\\xff'.decode('utf-8', 'surrogateescape')", surrogateescape.c_str()},
        {"b'ok'.decode('utf-8', 'surrogateescape')", "'ok'"},
        {"b'ok'.decode('ascii', 'no-such-handler')", "'ok'"},
        {"b'\\x00\\xd8\\x00\\x00'.decode('utf-16-le', 'surrogatepass')", surrogatepass.c_str()},
        {"b'\\x00\\xdc'.decode('utf-16-le', 'surrogatepass')", surrogatepass.c_str()},
        {"b'A'.decode('utf-16-le', 'surrogatepass')",
         "UnicodeDecodeError: 'utf-16-le' codec can't decode byte 0x41 in position 0: truncated data"},
        {"b'\\x00\\xd8\\x00\\x00'.decode('utf-32-le', 'surrogatepass')", surrogatepass.c_str()},
        {"b'\\xff'.decode('ascii', 'namereplace')",
         "TypeError: don't know how to handle UnicodeDecodeError in error callback"},
        {"str(b'\\xff\\xfeA\\x00', 'utf-16')", "'A'"},
        {"str(b'\\xff', 'utf-8', 'backslashreplace')", "'\\\\xff'"},
        {"bytes('\\u20ac', 'ascii', 'xmlcharrefreplace')", "b'&#8364;'"},
        {"bytes('a', 'latin-1')", "LookupError: unknown encoding: latin-1"},
        {"bytes('a', 5)", "TypeError: bytes() argument 'encoding' must be str, not int"},
    });
}

}  // namespace bytes_methods_test
}  // namespace orvik
