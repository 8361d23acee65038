// The runner's traceback printer against the reference host's (CPython's traceback module and
// its ast-based carets) over crafted exceptions: data/traceback_goldens.txt.
#include "orvik_run/traceback.h"

#include <gtest/gtest.h>

#include "goldens.h"
#include "orvik_run/host_wire.h"

namespace orvik_run {
namespace {

TEST(Traceback, AgreesWithTheReferenceHost) {
    auto cases = testing::read_goldens("traceback_goldens.txt");
    ASSERT_GE(cases.size(), 100u);
    for (const auto& c : cases) {
        const auto& f = c.fields;  // name, response body, display name, source, expected
        SCOPED_TRACE(f[0] + "\n" + f[3]);
        std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(f[1].data()), f[1].size());
        auto response = wire::decode_response(body);
        ASSERT_TRUE(response) << response.error();
        ASSERT_EQ(response->outcome, wire::ServerResponse::EXCEPTION);
        EXPECT_EQ(format_exception(response->exception, SourceLines(f[2], f[3])), f[4]);
    }
}

TEST(Traceback, CaretAnchors) {
    // The operator's place in characters; a subscript from the end of its value to its bracket.
    auto anchors = caret_anchors(U"aé + b");
    ASSERT_TRUE(anchors);
    EXPECT_EQ(anchors->left_end, 3u);
    EXPECT_EQ(anchors->right_start, 4u);
    anchors = caret_anchors(U"x[ké]");
    ASSERT_TRUE(anchors);
    EXPECT_EQ(anchors->left_end, 1u);
    EXPECT_EQ(anchors->right_start, 5u);
    EXPECT_FALSE(caret_anchors(U"a + b; c"));
    EXPECT_FALSE(caret_anchors(U"a +"));
    EXPECT_FALSE(caret_anchors(std::u32string(U"a\0b", 3)));
}

}  // namespace
}  // namespace orvik_run
