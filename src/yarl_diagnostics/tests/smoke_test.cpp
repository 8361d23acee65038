#include <gtest/gtest.h>

#include "fake_files.h"
#include "yarl_diagnostics/render.h"

namespace yarl::diagnostics {
namespace {

TEST(Smoke, Concise) {
    testing::FakeFiles files;
    FileHandle main = files.add("/main.py", "print(1 2)\n");
    Diagnostic d(DiagnosticId::Kind::InvalidSyntax, Severity::Error, "Expected `,`, found int");
    d.annotate(Annotation::primary(Span{main, TextRange(TextSize(8), TextSize(9))}));
    DisplayConfig config;
    MapEnvironment env;
    Renderer r{files, config, env};
    std::string out;
    StringOutput sink(out);
    std::vector<Diagnostic> ds{d};
    ASSERT_TRUE(render_concise(r, ds, sink));
    EXPECT_EQ(out, "main.py:1:9: error[invalid-syntax] Expected `,`, found int\n");
}

}  // namespace
}  // namespace yarl::diagnostics
