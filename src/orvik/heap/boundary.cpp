// Boundary identifiers: the identity a class or instance keeps when it leaves the sandbox as a
// graph node and comes back.
#include <cstddef>
#include <span>

#include "orvik/heap/heap.h"
#include "orvik/types/class.h"
#include "orvik_platform/clock.h"
#include "orvik_platform/panic.h"

namespace orvik {

HostIdentity Heap::boundary_uuid(HeapId id) {
    HeapEntry& e = entries_.get(id.index());
    if (e.vacant()) [[unlikely]]
        platform::panic("Heap::boundary_uuid: entry already freed");
    const auto fresh_identity = [] {
        HostIdentity fresh{};
        if (!platform::try_system_random(std::as_writable_bytes(std::span(fresh)))) [[unlikely]]
            platform::panic("OS entropy source unavailable");
        fresh[6] = static_cast<uint8_t>((fresh[6] & 0x0F) | 0x40);
        fresh[8] = static_cast<uint8_t>((fresh[8] & 0x3F) | 0x80);
        return fresh;
    };
    const auto stored = [&](auto& slot) {
        if (!slot) slot = fresh_identity();
        identity_index_[*slot] = id;
        return *slot;
    };
    if (e.kind() == HeapKind::Class) return stored(e.data<Class>().identity);
    if (e.kind() == HeapKind::Instance) return stored(e.data<Instance>().identity);
    ORVIK_UNREACHABLE("Heap::boundary_uuid: only classes and instances carry a boundary uuid");
}

}  // namespace orvik
