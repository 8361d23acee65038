// The name context a frame may own: how code compiled in name mode (eval and exec source, a
// module loaded from source, an annotate function called with substitute namespaces, a
// coroutine with its own namespace) resolves its names at run time. It owns one count on every
// dictionary and value it names; releasing the frame releases them.
#pragma once

#include <optional>
#include <variant>

#include "orvik/value/value.h"

namespace orvik {

class Heap;

struct NameContext {
    // Source run by eval or exec, or a module loaded from source.
    struct Scopes {
        std::optional<HeapId> globals;  // a dict; absent: the module's own global slots
        std::optional<HeapId> locals;   // a dict, when there is one
        uint8_t name_mode = 0;          // 0 plain, 1 fake globals, 2 strict
        bool is_class = false;
        Value owner = Value::none();
        bool stringify_all = false;
        bool globals_first = false;
    };
    // A function called with substitute namespaces.
    struct CallScopes {
        std::optional<HeapId> globals;
        std::optional<HeapId> locals;
        uint8_t name_mode = 0;
        bool is_class = false;
        Value owner = Value::none();
        bool stringify_all = false;
    };
    // One dictionary for every load, store and delete.
    struct Namespace {
        HeapId dict;
    };

    std::variant<Scopes, CallScopes, Namespace> kind;

    // The dictionary a function created under this context keeps as its globals, if any.
    std::optional<HeapId> globals_dict() const;
};

// Releases what the context names and frees it.
void release_name_context(NameContext* context, Heap& heap);

}  // namespace orvik
