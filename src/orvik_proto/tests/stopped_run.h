// Test helper: a run stopped where a host call left it, to be resumed by the code under test.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "orvik/bytecode/builder.h"
#include "orvik/run/live_run.h"
#include "orvik_proto/worker/session.h"

namespace orvik::proto::testing {

// `x = <the call's value>; return x` over one global `x`: the machine as a call leaves it, in a
// session state of its own with the given suspension limit.
inline std::unique_ptr<orvik::LiveRun> stopped_run(uint64_t max_suspensions = 0) {
    worker::Repl repl("main.py", worker::ResourceTracker(), 4096, 120);
    repl.heap.tracker().limits.max_suspensions = max_suspensions;
    EXPECT_TRUE(repl.global_names.slot_for(repl.interns.intern("x"), orvik::CodeRange{}).has_value());
    orvik::CodeBuilder b;
    EXPECT_TRUE(b.emit(orvik::Opcode::StoreGlobal, orvik::Operand::u16(0)).has_value());
    EXPECT_TRUE(b.emit(orvik::Opcode::LoadGlobal, orvik::Operand::u16(0)).has_value());
    EXPECT_TRUE(b.emit(orvik::Opcode::ReturnValue, orvik::Operand::none()).has_value());
    auto code = std::make_shared<const orvik::Code>(std::move(b).build());
    return std::make_unique<orvik::LiveRun>(std::move(repl), std::move(code),
                                            std::vector<orvik::Value>{orvik::Value::undefined()});
}

}  // namespace orvik::proto::testing
