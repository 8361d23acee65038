#include "orvik/snapshot/carriers.h"

#include "orvik/intern/storage.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::Decoder;
using cbor::NameTable;

namespace {

void write_name_form(Encoder& out, const NameForm& n) {
    out.write_map_header(1);
    out.write_text(kStrKeyForms[n.form]);
    if (n.form == 0)
        out.write_u64(n.interned);
    else
        out.write_text(n.text);
}

DecodeResult<NameForm> read_name_form(SnapshotDecoder& in, const NameTable& names) {
    auto v = cbor::read_variant(in, names);
    if (!v) return std::unexpected(v.error());
    NameForm n{static_cast<uint8_t>(v->index), 0, {}};
    if (v->index == 0) {
        auto id = in.read_u32();
        if (!id) return std::unexpected(id.error());
        if (*id > StringId::MAX_VALUE)
            return std::unexpected(cbor::invalid_value(cbor::unsigned_words(*id), "a string id of at most 2147483647"));
        if (*id >= 129) in.ids.note_string(*id);
        n.interned = *id;
        return n;
    }
    if (v->index == 1) {
        auto t = read_inline_str(in);
        if (!t) return std::unexpected(t.error());
        n.text = *t;
        return n;
    }
    if (auto r = store(cbor::read_owned_text(in), n.text); !r) return std::unexpected(r.error());
    return n;
}

constexpr cbor::Field kSetEntryFields[] = {{"V"}, {"H"}};
constexpr cbor::Field kDictFields[] = {{"E"}, {"C"}, {"K"}};
constexpr cbor::Field kDictEntryFields[] = {{"K"}, {"V"}, {"H"}};
constexpr cbor::Field kArgsKargsFields[] = {{"args"}, {"kwargs"}};
constexpr cbor::Field kEntryFlagsFields[] = {{"is_dir"}, {"is_file"}, {"is_symlink"}};
constexpr cbor::Field kRngFields[] = {{"state"}, {"index"}};

}  // namespace

void write_str_key(Encoder& out, const NameForm& key) { write_name_form(out, key); }
DecodeResult<NameForm> read_str_key(SnapshotDecoder& in) { return read_name_form(in, NameTable(kStrKeyForms)); }
void write_text_storage(Encoder& out, const NameForm& text) { write_name_form(out, text); }
DecodeResult<NameForm> read_text_storage(SnapshotDecoder& in) { return read_name_form(in, NameTable(kTextStorageForms)); }

DecodeResult<std::string_view> read_inline_str(Decoder& in) {
    auto t = in.read_text();
    if (!t) return std::unexpected(t.error());
    if (t->size() > kInlineStrMax) return std::unexpected(cbor::error_message("inline string exceeds capacity"));
    return *t;
}

void write_code_range(Encoder& out, CodeRangeForm r) {
    out.write_map_header(3);
    write_key_u64(out, "F", r.file);
    write_key_u64(out, "S", r.start);
    write_key_u64(out, "E", r.end);
}

DecodeResult<CodeRangeForm> read_code_range(Decoder& in) {
    CodeRangeForm r;
    auto seen = cbor::read_record(in, kCodeRangeFields, [&](size_t field) -> DecodeResult<void> {
        return store(in.read_u32(), field == 0 ? r.file : field == 1 ? r.start : r.end);
    });
    if (!seen) return std::unexpected(seen.error());
    return r;
}

void write_hashed_entries(Encoder& out, const std::vector<HashedEntry>& entries) {
    out.write_array_header(entries.size());
    for (const HashedEntry& e : entries) {
        out.write_map_header(2);
        write_key(out, "V");
        write_value(out, e.value);
        write_key_u64(out, "H", e.hash);
    }
}

DecodeResult<std::vector<HashedEntry>> read_hashed_entries(SnapshotDecoder& in) {
    std::vector<HashedEntry> out;
    auto r = cbor::read_sequence(in, out, [&]() -> DecodeResult<HashedEntry> {
        HashedEntry e;
        auto seen = cbor::read_record(in, kSetEntryFields, [&](size_t field) -> DecodeResult<void> {
            if (field == 0) return store(read_value(in), e.value);
            return store(in.read_u64(), e.hash);
        });
        if (!seen) return std::unexpected(seen.error());
        return e;
    });
    if (!r) return std::unexpected(r.error());
    return out;
}

void write_dict(Encoder& out, const DictForm& d) {
    out.write_map_header(3);
    write_key(out, "E");
    out.write_array_header(d.entries.size());
    for (const DictEntryForm& e : d.entries) {
        out.write_map_header(3);
        write_key(out, "K");
        write_value(out, e.key);
        write_key(out, "V");
        write_value(out, e.value);
        write_key_u64(out, "H", e.hash);
    }
    write_key_bool(out, "C", d.contains_refs);
    write_key(out, "K");
    switch (d.kind) {
        case DictForm::Kind::Plain: out.write_null(); break;
        case DictForm::Kind::Counter: out.write_text("Counter"); break;
        case DictForm::Kind::Default:
            out.write_map_header(1);
            out.write_text("Default");
            if (d.default_factory)
                write_value(out, *d.default_factory);
            else
                out.write_null();
            break;
    }
}

DecodeResult<DictForm> read_dict(SnapshotDecoder& in) {
    DictForm d;
    auto seen = cbor::read_record(in, kDictFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 0)
            return cbor::read_sequence(in, d.entries, [&]() -> DecodeResult<DictEntryForm> {
                DictEntryForm e;
                auto s = cbor::read_record(in, kDictEntryFields, [&](size_t f) -> DecodeResult<void> {
                    if (f == 0) return store(read_value(in), e.key);
                    if (f == 1) return store(read_value(in), e.value);
                    return store(in.read_u64(), e.hash);
                });
                if (!s) return std::unexpected(s.error());
                return e;
            });
        if (field == 1) return store(in.read_bool(), d.contains_refs);
        if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
        if (in.consume_null()) return {};
        auto kind = cbor::read_variant(in, NameTable(kDictKinds));
        if (!kind) return std::unexpected(kind.error());
        if (kind->index == 1) {
            d.kind = DictForm::Kind::Counter;
            return cbor::expect_unit(*kind);
        }
        d.kind = DictForm::Kind::Default;
        return store(read_opt_value(in), d.default_factory);
    });
    if (!seen) return std::unexpected(seen.error());
    return d;
}

void write_kwargs_values(Encoder& out, const KwargsForm& k) {
    switch (k.kind) {
        case KwargsForm::Kind::Empty: out.write_text("Empty"); return;
        case KwargsForm::Kind::Inline:
            out.write_map_header(1);
            out.write_text("Inline");
            out.write_array_header(k.inline_pairs.size());
            for (const auto& [name, value] : k.inline_pairs) {
                out.write_array_header(2);
                out.write_u64(name);
                write_value(out, value);
            }
            return;
        case KwargsForm::Kind::Pairs:
            out.write_map_header(1);
            out.write_text("Pairs");
            out.write_array_header(k.pairs.size());
            for (const auto& [name, value] : k.pairs) {
                out.write_array_header(2);
                write_value(out, name);
                write_value(out, value);
            }
            return;
        case KwargsForm::Kind::Dict:
            out.write_map_header(1);
            out.write_text("Dict");
            write_dict(out, k.dict);
            return;
    }
}

DecodeResult<KwargsForm> read_kwargs_values(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kKwargsForms));
    if (!v) return std::unexpected(v.error());
    KwargsForm k;
    k.kind = static_cast<KwargsForm::Kind>(v->index);
    switch (k.kind) {
        case KwargsForm::Kind::Empty:
            if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
            return k;
        case KwargsForm::Kind::Inline:
            if (auto r = cbor::read_sequence(in, k.inline_pairs, [&] { return read_name_value_pair(in); }); !r)
                return std::unexpected(r.error());
            return k;
        case KwargsForm::Kind::Pairs:
            if (auto r = store(read_value_pair_vec(in), k.pairs); !r) return std::unexpected(r.error());
            return k;
        case KwargsForm::Kind::Dict:
            if (auto r = store(read_dict(in), k.dict); !r) return std::unexpected(r.error());
            return k;
    }
    return k;
}

void write_arg_values(Encoder& out, const ArgValuesForm& a) {
    switch (a.kind) {
        case ArgValuesForm::Kind::Empty: out.write_text("Empty"); return;
        case ArgValuesForm::Kind::One:
            out.write_map_header(1);
            out.write_text("One");
            write_value(out, a.args.at(0));
            return;
        case ArgValuesForm::Kind::Two:
            out.write_map_header(1);
            out.write_text("Two");
            out.write_array_header(2);
            write_value(out, a.args.at(0));
            write_value(out, a.args.at(1));
            return;
        case ArgValuesForm::Kind::Kwargs:
            out.write_map_header(1);
            out.write_text("Kwargs");
            write_kwargs_values(out, a.kwargs);
            return;
        case ArgValuesForm::Kind::ArgsKargs:
            out.write_map_header(1);
            out.write_text("ArgsKargs");
            out.write_map_header(2);
            write_key(out, "args");
            out.write_array_header(a.args.size());
            for (const Value& v : a.args) write_value(out, v);
            write_key(out, "kwargs");
            write_kwargs_values(out, a.kwargs);
            return;
    }
}

DecodeResult<ArgValuesForm> read_arg_values(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kArgValuesForms));
    if (!v) return std::unexpected(v.error());
    ArgValuesForm a;
    a.kind = static_cast<ArgValuesForm::Kind>(v->index);
    switch (a.kind) {
        case ArgValuesForm::Kind::Empty:
            if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
            return a;
        case ArgValuesForm::Kind::One: {
            auto value = read_value(in);
            if (!value) return std::unexpected(value.error());
            a.args.push_back(*value);
            return a;
        }
        case ArgValuesForm::Kind::Two: {
            if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
            for (int i = 0; i < 2; ++i) {
                auto value = read_value(in);
                if (!value) return std::unexpected(value.error());
                a.args.push_back(*value);
            }
            return a;
        }
        case ArgValuesForm::Kind::Kwargs:
            if (auto r = store(read_kwargs_values(in), a.kwargs); !r) return std::unexpected(r.error());
            return a;
        case ArgValuesForm::Kind::ArgsKargs: {
            auto seen = cbor::read_record(in, kArgsKargsFields, [&](size_t field) -> DecodeResult<void> {
                if (field == 0) return store(read_value_vec(in), a.args);
                return store(read_kwargs_values(in), a.kwargs);
            });
            if (!seen) return std::unexpected(seen.error());
            return a;
        }
    }
    return a;
}

void write_entry_flags(Encoder& out, EntryFlags f) {
    out.write_map_header(3);
    write_key_bool(out, "is_dir", f.is_dir);
    write_key_bool(out, "is_file", f.is_file);
    write_key_bool(out, "is_symlink", f.is_symlink);
}

DecodeResult<EntryFlags> read_entry_flags(Decoder& in) {
    EntryFlags f;
    auto seen = cbor::read_record(in, kEntryFlagsFields, [&](size_t field) -> DecodeResult<void> {
        return store(in.read_bool(), field == 0 ? f.is_dir : field == 1 ? f.is_file : f.is_symlink);
    });
    if (!seen) return std::unexpected(seen.error());
    return f;
}

namespace {

// Every variant of an iterator source carries one payload: a heap id (u64), an interned id
// (u32) or an inline text. `payload(i)` says which: 'h', 'i' or 's'.
template <size_t N>
DecodeResult<IterSourceForm> read_iter_source(Decoder& in, const std::array<std::string_view, N>& names,
                                              const char (&payload)[N + 1]) {
    auto v = cbor::read_variant(in, NameTable(names));
    if (!v) return std::unexpected(v.error());
    IterSourceForm s{static_cast<uint8_t>(v->index), 0, {}};
    switch (payload[v->index]) {
        case 'h': {
            auto id = in.read_u64();
            if (!id) return std::unexpected(id.error());
            s.id = *id;
            return s;
        }
        case 'i': {
            auto id = in.read_u32();
            if (!id) return std::unexpected(id.error());
            s.id = *id;
            return s;
        }
        default: {
            auto t = read_inline_str(in);
            if (!t) return std::unexpected(t.error());
            s.inline_text = *t;
            return s;
        }
    }
}

}  // namespace

DecodeResult<IterSourceForm> read_set_iter_source(Decoder& in) { return read_iter_source(in, kSetIterSources, "hh"); }
DecodeResult<IterSourceForm> read_tuple_iter_source(Decoder& in) { return read_iter_source(in, kTupleIterSources, "hh"); }
DecodeResult<IterSourceForm> read_bytes_iter_source(Decoder& in) { return read_iter_source(in, kBytesIterSources, "ih"); }
DecodeResult<IterSourceForm> read_str_iter_source(Decoder& in) { return read_iter_source(in, kStrIterSources, "ish"); }

DecodeResult<std::pair<uint32_t, Value>> read_name_value_pair(SnapshotDecoder& in) {
    if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
    auto name = in.read_u32();
    if (!name) return std::unexpected(name.error());
    if (*name >= 129) in.ids.note_string(*name);
    auto value = read_value(in);
    if (!value) return std::unexpected(value.error());
    return std::pair{*name, *value};
}

DecodeResult<std::pair<std::string, std::string>> read_string_pair(Decoder& in) {
    if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
    auto a = cbor::read_owned_text(in);
    if (!a) return std::unexpected(a.error());
    auto b = cbor::read_owned_text(in);
    if (!b) return std::unexpected(b.error());
    return std::pair{std::move(*a), std::move(*b)};
}

DecodeResult<std::pair<std::string, EntryFlags>> read_dir_entry_pair(Decoder& in) {
    if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
    auto a = cbor::read_owned_text(in);
    if (!a) return std::unexpected(a.error());
    auto b = read_entry_flags(in);
    if (!b) return std::unexpected(b.error());
    return std::pair{std::move(*a), *b};
}

DecodeResult<std::pair<std::string, std::optional<uint64_t>>> read_named_group(Decoder& in) {
    if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
    auto a = cbor::read_owned_text(in);
    if (!a) return std::unexpected(a.error());
    auto b = read_opt_u64(in);
    if (!b) return std::unexpected(b.error());
    return std::pair{std::move(*a), *b};
}

DecodeResult<std::optional<ModuleFileInfoForm>> read_module_file_info(Decoder& in) {
    return cbor::read_optional(in, [&]() -> DecodeResult<ModuleFileInfoForm> {
        ModuleFileInfoForm f;
        auto seen = cbor::read_record(in, kModuleFileFields, [&](size_t field) -> DecodeResult<void> {
            if (field == 0) return store(in.read_u64(), f.namespace_id);
            return store(cbor::read_owned_text(in), f.origin);
        });
        if (!seen) return std::unexpected(seen.error());
        return f;
    });
}

DecodeResult<std::optional<RngStateForm>> read_rng_state(Decoder& in) {
    return cbor::read_optional(in, [&]() -> DecodeResult<RngStateForm> {
        RngStateForm r;
        auto seen = cbor::read_record(in, kRngFields, [&](size_t field) -> DecodeResult<void> {
            if (field == 0) return store(read_u32_vec(in), r.state);
            return store(in.read_u64(), r.index);
        });
        if (!seen) return std::unexpected(seen.error());
        if (r.state.size() != 624)
            return std::unexpected(cbor::invalid_length(r.state.size(), "a generator state of 624 words"));
        if (r.index > 624)
            return std::unexpected(cbor::invalid_value(cbor::unsigned_words(r.index), "an index of at most 624"));
        return r;
    });
}

DecodeResult<std::optional<std::pair<uint64_t, uint64_t>>> read_group_span(Decoder& in) {
    return cbor::read_optional(in, [&]() -> DecodeResult<std::pair<uint64_t, uint64_t>> {
        if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
        auto a = in.read_u64();
        if (!a) return std::unexpected(a.error());
        auto b = in.read_u64();
        if (!b) return std::unexpected(b.error());
        return std::pair{*a, *b};
    });
}

DecodeResult<std::array<std::optional<uint64_t>, 4>> read_decimal_contexts(Decoder& in) {
    if (auto t = cbor::read_tuple_header(in, 4); !t) return std::unexpected(t.error());
    std::array<std::optional<uint64_t>, 4> slots;
    for (auto& slot : slots)
        if (auto r = store(read_opt_u64(in), slot); !r) return std::unexpected(r.error());
    return slots;
}

DecodeResult<uint8_t> read_cycle_colour(Decoder& in) {
    auto c = cbor::read_unit_variant(in, NameTable(kGcColours));
    if (!c) return std::unexpected(c.error());
    return static_cast<uint8_t>(*c);
}

DecodeResult<InternedBytesForm> read_interned_bytes(Decoder& in) {
    auto b = in.read_bytes();
    if (!b) return std::unexpected(b.error());
    InternedBytesForm f;
    f.bytes.assign(b->begin(), b->end());
    f.hash = bytes_entry_hash(f.bytes);
    return f;
}

}  // namespace orvik::snapshot
