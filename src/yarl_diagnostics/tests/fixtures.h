// The diagnostics every format is checked on (goldens/make_goldens.py writes them down again,
// as data, to produce the JSON goldens):
//   D  a syntax error with one unlabelled primary annotation;
//   S  a rule violation on line 5 with a sub-diagnostic on line 120 (another digit count), a
//      label, a secondary annotation and a documentation link;
//   F  a warning with a help sub-diagnostic, a suppression offset and an unsafe one-edit fix;
//   T  a fatal diagnostic with a secondary code, a message full of control characters, in a
//      file that begins with a byte-order mark.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_files.h"
#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/render.h"

namespace yarl::diagnostics::testing {

inline constexpr std::string_view kUrl = "https://orvik.dev/checker/rules";
inline const std::string kTMessage =
    "Got \"odd\" \\ text\twith\x01\x1b[31m\x7f \xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8 end";

inline std::string many_lines() {
    std::string text;
    for (int i = 1; i <= 122; ++i) {
        if (i == 5) {
            text += "f(\"\xC3\xA9\")\n";
        } else if (i == 120) {
            text += "def f(a: int) -> None: ...\n";
        } else {
            text += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
        }
    }
    return text;
}

// The byte range of `needle` in `text`, searched from the start of line `line`.
inline TextRange find_range(std::string_view text, std::string_view needle, int line = 1) {
    size_t from = 0;
    for (int l = 1; l < line; ++l) from = text.find('\n', from) + 1;
    size_t at = text.find(needle, from);
    EXPECT_NE(at, std::string_view::npos) << needle;
    return TextRange(TextSize(static_cast<uint32_t>(at)),
                     TextSize(static_cast<uint32_t>(at + needle.size())));
}

struct Fixtures {
    FakeFiles files;
    FileHandle main = files.add("/main.py", "print(1 2)\n");
    FileHandle many = files.add("/many.py", many_lines());
    FileHandle fix_file =
        files.add("/fix.py", "from typing import cast\n\nx = 1\ny = cast(int, x)\nprint(y)\n");
    FileHandle bom = files.add("/t.py", "\xEF\xBB\xBFt = 1\n");

    std::string_view text(FileHandle file) const { return files.file_source(file).text; }

    Diagnostic d() const {
        Diagnostic diagnostic(DiagnosticId::Kind::InvalidSyntax, Severity::Error,
                              "Expected `,`, found int");
        diagnostic.annotate(Annotation::primary(Span{main, TextRange(TextSize(8), TextSize(9))}));
        return diagnostic;
    }

    Diagnostic s() const {
        Diagnostic diagnostic(DiagnosticId::lint("invalid-argument-type"), Severity::Error,
                              "Argument to function `f` is incorrect");
        diagnostic.set_documentation_url(std::string(kUrl) + "#invalid-argument-type");
        diagnostic.annotate(
            Annotation::primary(Span{many, find_range(text(many), "\"\xC3\xA9\"", 5)})
                .with_message("Expected `int`, found `str`"));
        SubDiagnostic sub(SubDiagnosticSeverity::Info, "Function defined here");
        sub.annotate(Annotation::primary(Span{many, find_range(text(many), "def f", 120)}));
        sub.annotate(Annotation::secondary(Span{many, find_range(text(many), "a: int", 120)})
                         .with_message("Parameter declared here"));
        diagnostic.sub(std::move(sub));
        return diagnostic;
    }

    Diagnostic f() const {
        Diagnostic diagnostic(DiagnosticId::lint("redundant-cast"), Severity::Warning,
                              "Value is already of type `int`");
        diagnostic.set_documentation_url(std::string(kUrl) + "#redundant-cast");
        TextRange cast = find_range(text(fix_file), "cast(int, x)");
        diagnostic.annotate(Annotation::primary(Span{fix_file, cast}));
        diagnostic.sub(SubDiagnostic(SubDiagnosticSeverity::Help, "Remove the unnecessary cast"));
        diagnostic.set_noqa_offset(cast.start());
        diagnostic.set_fix(Fix::from_edit(Edit::replacement("x", cast)));
        return diagnostic;
    }

    Diagnostic t() const {
        Diagnostic diagnostic(DiagnosticId::Kind::Panic, Severity::Fatal, kTMessage);
        diagnostic.set_secondary_code("T001");
        diagnostic.annotate(
            Annotation::primary(Span{bom, find_range(text(bom), "t")}).with_message("here"));
        return diagnostic;
    }
};

// A renderer's output for a list, with colours off and no environment.
using RenderFn = bool (*)(const Renderer&, std::span<const Diagnostic>, OutputSink&);
inline std::string render_with(RenderFn render, const FileLookup& files,
                               std::span<const Diagnostic> diagnostics,
                               const DisplayConfig& config = DisplayConfig{},
                               const Environment& environment = MapEnvironment{}) {
    std::string out;
    StringOutput sink(out);
    EXPECT_TRUE(render(Renderer{files, config, environment}, diagnostics, sink));
    return out;
}

inline std::string golden(const std::string& name) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    EXPECT_NE(root, nullptr);
    std::ifstream in(std::string(root ? root : ".") + "/src/yarl_diagnostics/tests/goldens/" +
                         name,
                     std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace yarl::diagnostics::testing
