// Exception objects on the heap.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik_types/exception.h"
#include "orvik_types/names.h"

namespace orvik {

using types::ExcData;
using types::ExcType;
using types::JsonErrorData;
using types::UnicodeErrorData;

// The explicit cause (`raise ... from ...`) and implicit context of an exception.
struct ExceptionChain {
    std::optional<HeapId> cause;
    std::optional<HeapId> context;
    bool suppress_context = false;
};

struct SimpleException {
    ExcType exc_type = ExcType::Exception;
    std::optional<std::string> arg;  // the message, when there is one
    std::unique_ptr<ExceptionChain> chain;
    // The attributes of UnicodeDecodeError, UnicodeEncodeError, JSONDecodeError and
    // TOMLDecodeError; null for every other exception (and for those without data).
    std::unique_ptr<ExcData> data;
};

struct Exception {
    static constexpr HeapKind kKind = HeapKind::Exception;
    SimpleException exc;
    // The tuple of the arguments the exception was made with, when `args` is not just its
    // message: `ValueError(1, 2)`, `KeyError('k')`, a missing key's KeyError. Without it `args`
    // is the message alone, or empty.
    std::optional<HeapId> args;

    // An exception with a chain can close a cycle (`raise e from e`, `e.__context__ = e`), and so
    // can its arguments (a list among them that comes to hold the exception), so it is a cycle
    // candidate while it holds any of them.
    bool is_cycle_candidate() const { return args || (exc.chain && (exc.chain->cause || exc.chain->context)); }

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, args);
        if (!exc.chain) return;
        visit_id(v, exc.chain->cause);
        visit_id(v, exc.chain->context);
    }
};

}  // namespace orvik
