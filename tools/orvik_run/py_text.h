// Text operations with the exact results of CPython 3.11's, for the host runner's output: what
// the reference host (tools/orvik_host.py) computes with Python strings, computed here over code
// points (`std::u32string`) and UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik_run {

// str.isspace() of one character.
bool py_isspace(char32_t c) noexcept;

// str.strip(), str.lstrip() and str.rstrip() without arguments (Unicode whitespace).
std::u32string_view py_strip(std::u32string_view s) noexcept;
std::u32string_view py_lstrip(std::u32string_view s) noexcept;

// str.splitlines(): breaks at \n, \r, \r\n, \v, \f, \x1c, \x1d, \x1e, \x85, U+2028 and U+2029;
// the breaks are not kept.
std::vector<std::u32string> py_splitlines(std::u32string_view s);

// repr() of a str: quoted with ' unless the text holds ' and no ", non-printable characters
// escaped.
std::string py_repr(std::string_view utf8);

// Code points of valid UTF-8 (the wire's strings and decoded files are valid).
std::u32string utf8_to_u32(std::string_view utf8);
std::string u32_to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);

// bytes.decode("utf-8", "replace"): each maximal invalid sequence becomes one U+FFFD.
std::string utf8_replace_invalid(std::string_view bytes);

// The failure of a strict UTF-8 decode, as CPython's UnicodeDecodeError states it:
// "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte".
struct Utf8Error {
    size_t start = 0;
    size_t end = 0;  // exclusive
    std::string reason;
    std::string describe(std::string_view bytes) const;
};
std::optional<Utf8Error> utf8_first_error(std::string_view bytes);

// What a text file opened with encoding="utf-8" reads: the bytes decoded strictly, "\r\n" and
// "\r" read as "\n".
std::string universal_newlines(std::string_view utf8);

// len(text.encode("utf-8")[:offset].decode("utf-8", "replace")) over text's UTF-8 form: the
// characters of the first `offset` bytes, a cut character counting as one.
size_t byte_offset_to_character_offset(std::u32string_view text, int64_t offset);

// int(text) for a str: surrounding whitespace, a sign, decimal digits of any script, single
// underscores between digits. nullopt where int() raises ValueError; values beyond 64 bits are
// reported as such.
struct PyInt {
    bool negative = false;
    bool too_large = false;  // beyond 2**64 - 1 in magnitude
    uint64_t magnitude = 0;
};
std::optional<PyInt> py_int(std::string_view utf8);

// posixpath.normpath, posixpath.abspath (against the process's working directory) and
// posixpath.join of two parts.
std::string py_normpath(std::string_view path);
std::string py_abspath(std::string_view path);
std::string py_join(std::string_view a, std::string_view b);
// posixpath.basename.
std::string_view py_basename(std::string_view path) noexcept;

// os.path.realpath(path) (not strict): symbolic links resolved where they exist, the rest of the
// path taken as written; relative paths against the working directory. nullopt where Python
// raises ValueError (an embedded NUL byte).
std::optional<std::string> py_realpath(std::string_view path);

// os.getcwd(); empty when the directory is gone.
std::string current_directory();

}  // namespace orvik_run
