// Module objects: builtin modules (an attribute table filled by their builder) and modules loaded
// from source (a namespace dict that their body runs in, and the source path).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/types/hash_entries.h"

namespace orvik {

class Interns;

// A module's name: interned (builtin modules) or owned (modules loaded from source).
struct ModuleName {
    std::variant<StringId, std::string> name;

    std::string_view text(const Interns& interns) const;
};

struct Module {
    static constexpr HeapKind kKind = HeapKind::Module;

    // The source a module was loaded from and the namespace its body ran in (one count held).
    struct File {
        std::string path;
        HeapId namespace_id;
    };

    DictStorage attrs;  // keys are interned strings; empty for modules with a file
    ModuleName name;
    std::optional<File> file;
    uint8_t is_package = 0;
    bool contains_refs = false;  // set when an attribute value may be a heap reference

    template <class V>
    void visit_refs(V& v) {
        if (file) visit_id(v, file->namespace_id);
        if (!contains_refs) return;
        attrs.visit_entries(v);
    }
};

}  // namespace orvik
