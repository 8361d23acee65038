// Walks that other parts of the interpreter drive one step at a time: the fields of a dataclass,
// found in its class's annotation dict.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/hash_entries.h"
#include "orvik/value/value.h"

namespace orvik {

// Whether an annotation declares a class variable: the typing ClassVar marker, ClassVar[...],
// or a string or forward reference whose text names it ("ClassVar", "typing.ClassVar[int]",
// "'ClassVar'"), so that such an entry is no dataclass field.
bool is_class_var_annotation(const Value& annotation, Heap& heap, const Interns& interns);
// The text rule: surrounding quotes removed, everything from the first "[" cut, trailing white
// space trimmed, the part after the last "." kept, compared with "ClassVar".
bool names_class_var(std::string_view text);

// The walk over an annotation dict's entries in insertion order: removed entries, keys that
// are not interned strings and class variables are passed over.
class DataclassFieldWalk {
public:
    explicit DataclassFieldWalk(const DictStorage& annotations)
        : annotations_(&annotations), left_(annotations.live_count()) {}
    // The next field's name, or none at the end.
    std::optional<StringId> next(Heap& heap, const Interns& interns);

private:
    const DictStorage* annotations_;
    size_t position_ = 0;
    uint64_t left_;
};

}  // namespace orvik
