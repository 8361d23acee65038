// Fuzzes the request decoder: any bytes as a frame body, decoded as the worker decodes them.
//
// Beyond "no crash, no leak, no undefined behaviour, no allocation beyond the sanitizer's
// limits": a failure must display as a decode error, an accepted body must decode the same way
// twice, and a decode must never leave a budget active behind it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvik_platform/panic.h"
#include "orvik_proto/wire/frame.h"

using namespace orvik::proto::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> body(data, data + size);
    auto first = decode_frame(body);
    ORVIK_ASSERT(!decode_budget_remaining().has_value());
    if (!first) {
        const std::string text = first.error().to_string();
        ORVIK_ASSERT(text.starts_with("failed to decode Protobuf message: "));
        ORVIK_ASSERT(!first.error().description().empty());
        auto again = decode_frame(std::move(body));
        ORVIK_ASSERT(!again && again.error().to_string() == text);
        return 0;
    }
    auto again = decode_frame(std::move(body));
    ORVIK_ASSERT(again.has_value());
    ORVIK_ASSERT(again->kind.index() == first->kind.index());
    ORVIK_ASSERT(again->traceparent == first->traceparent);
    return 0;
}
