#include <gtest/gtest.h>

#include "yarl_annotate_snippets/renderer.h"

namespace yarl::annotate_snippets {
namespace {

SnippetRenderer plain_renderer() {
    SnippetRenderer r;
    r.cut_indicator = "…";
    r.terminal_width = 140;
    return r;
}

TEST(Render, Smoke) {
    Snippet s;
    s.source = "print(1 2)\n";
    s.path = "main.py";
    s.annotations.push_back(Annotation::primary(8, 9));
    Group g;
    g.title = Title{.text = "Expected `,`, found int", .level = Level::error(), .id = Id{"invalid-syntax", std::nullopt}};
    g.elements.push_back(s);
    std::vector<Group> groups{g};
    EXPECT_EQ(render_report(plain_renderer(), groups),
              "error[invalid-syntax]: Expected `,`, found int\n --> main.py:1:9\n  |\n1 | print(1 2)\n  |         ^");
}

}  // namespace
}  // namespace yarl::annotate_snippets
