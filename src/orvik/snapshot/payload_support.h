// What the payload readers of the heap kinds share: a read payload held until its entry's record
// is complete, the claims an id makes on the kind of the entry it names, and the refusal text.
#pragma once

#include <fmt/format.h>

#include <expected>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "orvik/heap/load.h"
#include "orvik/snapshot/decoder.h"
#include "orvik/snapshot/heap_kinds.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using PayloadWriteResult = std::expected<void, std::string>;

inline cbor::DecodeError refusal(std::string text) { return cbor::error_message(std::move(text)); }
// A writer's refusal of a state that has no snapshot form.
inline std::unexpected<std::string> refused(std::string text) { return std::unexpected(std::move(text)); }

template <class T>
struct HeldPayload final : PendingPayload {
    T value;
    explicit HeldPayload(T v) : value(std::move(v)) {}
    void push(HeapLoader& loader, uint64_t refcount, uint8_t colour) override {
        loader.push_entry(refcount, 0, colour, std::move(value));
    }
};

template <class T>
cbor::DecodeResult<std::unique_ptr<PendingPayload>> held(T value) {
    return std::unique_ptr<PendingPayload>(std::make_unique<HeldPayload<T>>(std::move(value)));
}

template <class T>
cbor::DecodeResult<std::unique_ptr<PendingPayload>> held(cbor::DecodeResult<T> value) {
    if (!value) return std::unexpected(value.error());
    return held(std::move(*value));
}

// The reader's claim that an id names an entry of one of `kinds`; checked once every slot is read.
inline void claim(SnapshotDecoder& in, HeapId id, std::initializer_list<HeapKind> kinds) {
    KindClaim c;
    c.holder = in.current_slot;
    c.target = id.value;
    for (HeapKind k : kinds) c.kinds[c.count++] = static_cast<uint8_t>(k);
    in.claims.push_back(c);
}

// A value its holder's use requires to be a reference to an entry of one of `kinds`.
inline cbor::DecodeResult<void> claim_ref(SnapshotDecoder& in, const Value& v, std::initializer_list<HeapKind> kinds,
                                          std::string_view what) {
    if (!v.is_ref())
        return std::unexpected(
            cbor::error_message(fmt::format("snapshot heap entry {}: {} is not a reference to a heap object", in.current_slot, what)));
    claim(in, v.heap_id(), kinds);
    return {};
}

}  // namespace orvik::snapshot
