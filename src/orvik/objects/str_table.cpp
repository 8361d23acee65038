#include "orvik/objects/str_table.h"

#include "orvik/types/str_value.h"

namespace orvik {

namespace {
// Up to this many entries a walk comparing ids beats hashing into the index.
constexpr size_t kIdentityScanEntries = 8;
}  // namespace

StrKeyText str_key_of(StringId name, const Interns& interns) {
    return {interns.get_str(name), interned_str_hash(name, interns)};
}

std::optional<StrKeyText> str_key_of(const Value& key, Heap& heap, const Interns& interns) {
    const std::optional<std::string_view> text = str_value_text(key, heap, interns);
    if (!text) return std::nullopt;
    return StrKeyText{*text, str_value_hash(key, *text, interns)};
}

namespace {

std::span<const DictEntry> entries_of(const DictStorage& t) { return t.entries; }
std::span<const DictEntry> entries_of(const AttrTable& t) { return t.entries(); }

template <class Table>
const DictEntry* find_entry(const Table& table, StrKeyText key, Heap& heap, const Interns& interns) {
    // Through the table's hash index (or, in a small attribute table, its stored hashes): a class
    // namespace or an instance can hold any number of names.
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

template <class Table>
std::optional<Value> find_value(const Table& table, StringId name, Heap& heap, const Interns& interns) {
    // The common case, for the few names of most instances: the key is the same interned name.
    const std::span<const DictEntry> entries = entries_of(table);
    if (entries.size() <= kIdentityScanEntries) {
        const Value interned = Value::intern_string(name);
        for (const DictEntry& e : entries)
            if (same_bits(e.key, interned)) return e.value;
    }
    if (const DictEntry* e = find_entry(table, str_key_of(name, interns), heap, interns)) return e->value;
    return std::nullopt;
}

template <class Table>
std::optional<Value> set_entry(Table& table, Value key, StrKeyText text, Value value, Heap& heap,
                               const Interns& interns) {
    if (DictEntry* e = const_cast<DictEntry*>(find_entry(table, text, heap, interns))) {
        const Value old = e->value;
        e->value = value;
        heap.release(key);
        return old;
    }
    table.append_new(key, value, text.hash);
    return std::nullopt;
}

}  // namespace

const DictEntry* find_str_entry(const DictStorage& table, StrKeyText key, Heap& heap, const Interns& interns) {
    return find_entry(table, key, heap, interns);
}
DictEntry* find_str_entry(DictStorage& table, StrKeyText key, Heap& heap, const Interns& interns) {
    return const_cast<DictEntry*>(find_entry(table, key, heap, interns));
}
const DictEntry* find_str_entry(const AttrTable& table, StrKeyText key, Heap& heap, const Interns& interns) {
    return find_entry(table, key, heap, interns);
}
DictEntry* find_str_entry(AttrTable& table, StrKeyText key, Heap& heap, const Interns& interns) {
    return const_cast<DictEntry*>(find_entry(table, key, heap, interns));
}

std::optional<Value> find_str_value(const DictStorage& table, StringId name, Heap& heap, const Interns& interns) {
    return find_value(table, name, heap, interns);
}
std::optional<Value> find_str_value(const AttrTable& table, StringId name, Heap& heap, const Interns& interns) {
    return find_value(table, name, heap, interns);
}

std::optional<Value> find_str_value(const DictStorage& table, StrKeyText key, Heap& heap, const Interns& interns) {
    if (const DictEntry* e = find_entry(table, key, heap, interns)) return e->value;
    return std::nullopt;
}
std::optional<Value> find_str_value(const AttrTable& table, StrKeyText key, Heap& heap, const Interns& interns) {
    if (const DictEntry* e = find_entry(table, key, heap, interns)) return e->value;
    return std::nullopt;
}

std::optional<Value> set_str_entry(DictStorage& table, Value key, StrKeyText text, Value value, Heap& heap,
                                   const Interns& interns) {
    return set_entry(table, key, text, value, heap, interns);
}
std::optional<Value> set_str_entry(AttrTable& table, Value key, StrKeyText text, Value value, Heap& heap,
                                   const Interns& interns) {
    return set_entry(table, key, text, value, heap, interns);
}

}  // namespace orvik
