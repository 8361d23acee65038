// Test helper: a response sink that keeps every response it is given; a chosen send can fail
// with a chosen error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvik_proto/worker/session.h"

namespace orvik::proto::testing {

class RecordingSink final : public worker::ResponseSink {
public:
    std::expected<void, wire::FrameError> send(const wire::ServerResponse& response) override {
        frames.push_back(wire::encode_to_bytes(response));
        outcomes.push_back(response.outcome.index());
        if (const auto* print = std::get_if<wire::PrintOutput>(&response.outcome)) prints.push_back(print->chunks);
        if (fail_next) {
            auto error = std::move(*fail_next);
            fail_next.reset();
            return std::unexpected(std::move(error));
        }
        return {};
    }
    void update_memory_limit(const orvik::alloc::SessionLimits& limits) override {
        limit_updates.push_back(limits);
    }

    std::vector<std::vector<uint8_t>> frames;
    std::vector<size_t> outcomes;
    // The chunks of every print-output response, in order.
    std::vector<std::vector<wire::PrintChunk>> prints;
    std::vector<orvik::alloc::SessionLimits> limit_updates;
    std::optional<wire::FrameError> fail_next;
};

}  // namespace orvik::proto::testing
