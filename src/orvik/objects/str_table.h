// Str-keyed entries of dict storage: class namespaces, instance attributes and the keyword dicts
// of calls, where every key is a str. Keys compare by text; the stored hash is the string hash,
// so the entries stay valid for the general dict code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/attr_table.h"
#include "orvik/types/hash_entries.h"
#include "orvik/value/value.h"

namespace orvik {

// A str key as the tables compare it: its text and its string hash.
struct StrKeyText {
    std::string_view text;
    uint64_t hash = 0;
};

// The key of an interned name (its text and cached hash).
StrKeyText str_key_of(StringId name, const Interns& interns);
// The key of any str value; none for a value that is not a str.
std::optional<StrKeyText> str_key_of(const Value& key, Heap& heap, const Interns& interns);

// The live entry whose key is the str `key`, or null. An interned key with the same id matches
// without comparing texts; a non-str key never matches.
const DictEntry* find_str_entry(const DictStorage& table, StrKeyText key, Heap& heap, const Interns& interns);
DictEntry* find_str_entry(DictStorage& table, StrKeyText key, Heap& heap, const Interns& interns);
// The value stored under the interned `name` (borrowed), or none.
std::optional<Value> find_str_value(const DictStorage& table, StringId name, Heap& heap, const Interns& interns);
// The same for a key given by its text.
std::optional<Value> find_str_value(const DictStorage& table, StrKeyText key, Heap& heap, const Interns& interns);
// The same lookups over an instance's attribute table.
const DictEntry* find_str_entry(const AttrTable& table, StrKeyText key, Heap& heap, const Interns& interns);
DictEntry* find_str_entry(AttrTable& table, StrKeyText key, Heap& heap, const Interns& interns);
std::optional<Value> find_str_value(const AttrTable& table, StringId name, Heap& heap, const Interns& interns);
std::optional<Value> find_str_value(const AttrTable& table, StrKeyText key, Heap& heap, const Interns& interns);
// The key of a fixed text (its hash computed once per text by the caller).
inline StrKeyText str_key_of_text(std::string_view text) { return {text, string_hash(text)}; }

// Stores `value` under the str `key` (both consumed). When the key was present its old value is
// handed back (owned) and the new key released; otherwise a new entry is appended.
std::optional<Value> set_str_entry(DictStorage& table, Value key, StrKeyText text, Value value, Heap& heap,
                                   const Interns& interns);
std::optional<Value> set_str_entry(AttrTable& table, Value key, StrKeyText text, Value value, Heap& heap,
                                   const Interns& interns);

}  // namespace orvik
