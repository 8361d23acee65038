#include "nax_orvik_worker/worker.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include "orvik_alloc/alloc.h"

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

TEST(LibraryAllocations, GmpIsCounted) {
    route_library_allocations();
    const uint64_t before = orvik::alloc::allocated_bytes();
    mpz_t x;
    mpz_init2(x, 1 << 20);  // 128 KiB of limbs
    EXPECT_GE(orvik::alloc::allocated_bytes() - before, 128u * 1024);
    mpz_ui_pow_ui(x, 3, 1'000'000);  // grows through realloc
    mpz_add_ui(x, x, 1);
    EXPECT_EQ(mpz_fdiv_ui(x, 3), 1u);
    mpz_clear(x);
    EXPECT_EQ(orvik::alloc::allocated_bytes(), before);
}

}  // namespace
}  // namespace nax_orvik_worker
