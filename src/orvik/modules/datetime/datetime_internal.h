// What the files of the datetime module share among themselves.
#pragma once

#include <expected>
#include <string_view>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/heap/heap_entry.h"

namespace orvik {

// The bound values of a native signature, released when it goes.
struct BoundArgs {
    NativeArgValues values;
    Heap* heap;
    BoundArgs(NativeArgValues v, Heap& h) : values(std::move(v)), heap(&h) {}
    BoundArgs(BoundArgs&& o) noexcept : values(o.values), heap(o.heap) {
        for (std::optional<Value>& v : o.values) v.reset();
    }
    BoundArgs(const BoundArgs&) = delete;
    BoundArgs& operator=(const BoundArgs&) = delete;
    BoundArgs& operator=(BoundArgs&&) = delete;
    ~BoundArgs();
};

std::expected<BoundArgs, RunError> bind_args(VM& vm, const NativeSignature& sig, ArgValues&& args);

// `fromordinal` and `fromtimestamp` called on a date or datetime instance; `handled` false for
// any other name (the arguments are then untouched).
std::expected<Value, RunError> shared_class_method_on_instance(VM& vm, HeapKind kind, std::string_view name, ArgValues&& args,
                                                               bool& handled);

#define DT_TRY(var, expr)                                                \
    auto var##_r = (expr);                                               \
    if (!var##_r) return std::unexpected(std::move(var##_r.error()));    \
    auto var = std::move(*var##_r)

}  // namespace orvik
