// A test fixture with a machine over a fresh heap, for calling native operations one by one:
// the machine runs an empty module. The heap must be empty again once the machine is gone.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/testing/program_compile.h"
#include "orvik/types/tuple.h"

namespace orvik::testing {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        empty_tuple_ = heap_.allocate_value(Tuple{});
        std::expected<Code, std::string> code = compile_source("pass\n", interns_, names_);
        ASSERT_TRUE(code);
        code_.emplace(std::move(*code));
        vm_.emplace(std::vector<Value>(names_.size(), Value::undefined()), *code_, names_, interns_, heap_);
    }
    void TearDown() override {
        vm_.reset();
        heap_.release(empty_tuple_);
        heap_.collect_garbage();
        EXPECT_EQ(heap_.live_count(), 0u);
    }

    Heap heap_;
    Value empty_tuple_ = Value::none();
    Interns interns_;
    NameMap names_;
    std::optional<Code> code_;
    std::optional<VM> vm_;
};

}  // namespace orvik::testing
