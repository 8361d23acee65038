#include <gtest/gtest.h>

#include "orvik/errors/exception_private.h"

namespace orvik {
namespace {

TEST(ImportError, IsCatchableWithItsCaretHiddenAndNoFrameYet) {
    const RunError error = import_error("cannot import name 'x' from 'm'");
    EXPECT_EQ(error.kind(), RunError::Kind::Exc);
    EXPECT_EQ(error.exc_type(), types::ExcType::ImportError);
    EXPECT_EQ(error.message(), std::optional<std::string>("cannot import name 'x' from 'm'"));
    EXPECT_TRUE(error.raise().hide_caret);
    EXPECT_FALSE(error.raise().frame);
}

}  // namespace
}  // namespace orvik
