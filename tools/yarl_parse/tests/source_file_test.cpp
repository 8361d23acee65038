// Reading source files as CPython reads them: the coding declaration, transcoding, refusing
// bytes that do not decode (CPython 3.11 accepts and refuses the same sources; the decoded
// values were checked with its ast.parse), and line and column of an offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source_file.h"

namespace yarl::tools {
namespace {

TEST(SourceFile, CodingDeclarations) {
    struct Case {
        const char* bytes;
        const char* encoding;
    };
    for (const Case& c : std::vector<Case>{
             {"# -*- coding: latin-1 -*-\nx = 1\n", "latin-1"},
             {"#!/usr/bin/python\n# vim: set fileencoding=cp1252 :\n", "cp1252"},
             {"\n# coding=koi8-r\n", "koi8-r"},
             {"  # coding: ascii\n", "ascii"},
             // Only a comment or blank first line lets the second line declare.
             {"x = 1\n# coding: latin-1\n", "utf-8"},
             // The first "coding" followed by ':' or '=' counts.
             {"# codingx coding: koi8-r\n", "koi8-r"},
             {"# coding:\n", "utf-8"},
             {"# a comment\n# another\n# coding: latin-1\n", "utf-8"},
             {"\xEF\xBB\xBF# coding: latin-1\n", "latin-1"},
             {"x = '# coding: latin-1'\n", "utf-8"},
         }) {
        EXPECT_EQ(declared_encoding(c.bytes), c.encoding) << c.bytes;
    }
}

TEST(SourceFile, TranscodesAndRefusesAsCPythonDoes) {
    struct Case {
        std::string bytes;
        std::string text;   // the expected UTF-8 text, or
        std::string error;  // "line:column: message"
    };
    for (const Case& c : std::vector<Case>{
             {"# coding: latin-1\nx = '\xe9'\n", "# coding: latin-1\nx = '\xc3\xa9'\n", ""},
             {"# coding=latin_1\n\xe9", "# coding=latin_1\n\xc3\xa9", ""},
             {"# coding: iso_latin_1\n\xe9", "# coding: iso_latin_1\n\xc3\xa9", ""},
             {"# coding: Latin-1-unix\n\xe9", "# coding: Latin-1-unix\n\xc3\xa9", ""},
             {"# coding: cp1252\n\x80", "# coding: cp1252\n\xe2\x82\xac", ""},
             {"# coding: shift_jis\n\x82\xa0", "# coding: shift_jis\n\xe3\x81\x82", ""},
             {"# coding: euc_jp\n\xa4\xa2", "# coding: euc_jp\n\xe3\x81\x82", ""},
             {"# codingx coding: koi8-r\n\xc1", "# codingx coding: koi8-r\n\xd0\xb0", ""},
             // A byte-order mark stays; with it only UTF-8 may be declared.
             {"\xEF\xBB\xBF# coding: utf-8\n\xc3\xa9", "\xEF\xBB\xBF# coding: utf-8\n\xc3\xa9", ""},
             {"\xEF\xBB\xBF# coding: latin-1\n", "", "1:1: encoding problem: latin-1 with BOM"},
             {"# coding: nope-nope\n", "", "1:1: unknown encoding: nope-nope"},
             {"# coding: ascii\nx = '\x80'\n", "", "2:6: cannot decode byte 0x80 as ascii"},
             // UTF-8 must be well formed: no stray, overlong or surrogate sequences.
             {"a = 1\nb = '\xc3\xa9\xff'\n", "", "2:7: cannot decode byte 0xff as utf-8"},
             {"x = '\xc0\x80'\n", "", "1:6: cannot decode byte 0xc0 as utf-8"},
             {"x = '\xed\xa0\x80'\n", "", "1:6: cannot decode byte 0xed as utf-8"},
             {"x = '\xe2\x82'", "", "1:6: cannot decode byte 0xe2 as utf-8"},
         }) {
        SCOPED_TRACE(c.bytes);
        auto text = decode_source(c.bytes);
        if (c.error.empty()) {
            ASSERT_TRUE(text.has_value()) << text.error().message;
            EXPECT_EQ(*text, c.text);
        } else {
            ASSERT_FALSE(text.has_value());
            EXPECT_EQ(std::to_string(text.error().line) + ":" + std::to_string(text.error().column) + ": " +
                          text.error().message,
                      c.error);
        }
    }
}

TEST(SourceFile, LinesAndCharacterColumns) {
    // Lines end at "\n", "\r\n" or a lone "\r"; columns count characters.
    std::string text = "ab\r\ncd\ref\n\xc3\xa9\xe2\x82\xacx";
    LineIndex lines(text);
    struct Case {
        uint32_t offset, line, column;
    };
    for (const Case& c : std::vector<Case>{
             {0, 1, 1}, {2, 1, 3}, {3, 1, 4}, {4, 2, 1}, {6, 2, 3}, {7, 3, 1}, {10, 4, 1}, {12, 4, 2}, {15, 4, 3}}) {
        LineIndex::Position at = lines.position(c.offset);
        EXPECT_EQ(at.line, c.line) << c.offset;
        EXPECT_EQ(at.column, c.column) << c.offset;
    }
    EXPECT_EQ(read_source_file("/nonexistent/file.py").error().message.rfind("cannot open: ", 0), 0u);
}

}  // namespace
}  // namespace yarl::tools
