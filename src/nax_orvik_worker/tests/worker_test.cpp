#include "nax_orvik_worker/worker.h"

#include <gtest/gtest.h>

namespace nax_orvik_worker {
namespace {

std::unique_ptr<orvik::proto::worker::WorkerSession> never_made() {
    ADD_FAILURE() << "no session without a worker thread";
    return nullptr;
}

TEST(WorkerMain, ThreadThatCannotBeCreatedExitsOne) {
    // No system gives a thread a stack of a pebibyte.
    ::testing::internal::CaptureStderr();
    const uint32_t code = worker_main(size_t{1} << 50, &never_made);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(err.starts_with("nax-orvik-worker: cannot start the worker thread: ")) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
    EXPECT_GT(err.size(),
              std::string_view("nax-orvik-worker: cannot start the worker thread: \n").size());
}

}  // namespace
}  // namespace nax_orvik_worker
