#include "orvik/objects/str_table.h"

#include "orvik/types/str_value.h"

namespace orvik {

namespace {
// Up to this many entries a walk comparing ids beats hashing into the index.
constexpr size_t kIdentityScanEntries = 8;
}  // namespace

StrKeyText str_key_of(StringId name, const Interns& interns) {
    const std::string_view text = interns.get_str(name);
    if (name.value > kEmptyStringId.value) return {text, interns.string_entry(name).hash()};
    return {text, string_hash(text)};
}

std::optional<StrKeyText> str_key_of(const Value& key, Heap& heap, const Interns& interns) {
    const std::optional<std::string_view> text = str_value_text(key, heap, interns);
    if (!text) return std::nullopt;
    return StrKeyText{*text, str_value_hash(key, *text, interns)};
}

const DictEntry* find_str_entry(const DictStorage& table, StrKeyText key, Heap& heap, const Interns& interns) {
    // Through the table's hash index: a class namespace or an instance can hold any number of
    // names, and a walk over the entries would make each lookup cost their count.
    const DictEntry* found = nullptr;
    table.for_each_hash_match(key.hash, [&](uint64_t, const DictEntry& e) {
        if (e.removed()) return false;
        const std::optional<std::string_view> text = str_value_text(e.key, heap, interns);
        if (!text || *text != key.text) return false;
        found = &e;
        return true;
    });
    return found;
}

DictEntry* find_str_entry(DictStorage& table, StrKeyText key, Heap& heap, const Interns& interns) {
    return const_cast<DictEntry*>(find_str_entry(static_cast<const DictStorage&>(table), key, heap, interns));
}

std::optional<Value> find_str_value(const DictStorage& table, StringId name, Heap& heap, const Interns& interns) {
    // The common case, for the few names of most instances: the key is the same interned name.
    if (table.entries.size() <= kIdentityScanEntries) {
        const Value interned = Value::intern_string(name);
        for (const DictEntry& e : table.entries)
            if (same_bits(e.key, interned)) return e.value;
    }
    if (const DictEntry* e = find_str_entry(table, str_key_of(name, interns), heap, interns)) return e->value;
    return std::nullopt;
}

std::optional<Value> find_str_value(const DictStorage& table, StrKeyText key, Heap& heap, const Interns& interns) {
    if (const DictEntry* e = find_str_entry(table, key, heap, interns)) return e->value;
    return std::nullopt;
}

std::optional<Value> set_str_entry(DictStorage& table, Value key, StrKeyText text, Value value, Heap& heap,
                                   const Interns& interns) {
    if (DictEntry* e = find_str_entry(table, text, heap, interns)) {
        const Value old = e->value;
        e->value = value;
        heap.release(key);
        return old;
    }
    table.append_new(key, value, text.hash);
    return std::nullopt;
}

}  // namespace orvik
