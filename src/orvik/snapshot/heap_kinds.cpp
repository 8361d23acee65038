#include "orvik/snapshot/heap_kinds.h"

#include <fmt/format.h>

#include <span>
#include <string_view>

#include "orvik/heap/heap_data.h"
#include "orvik/intern/interns.h"
#include "orvik/intern/snapshot.h"
#include "orvik/modules/datetime/datetime_core.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/exceptions.h"
#include "orvik/snapshot/futures.h"
#include "orvik/snapshot/module_kinds.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/payload_support.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"
#include "orvik_cbor/untagged.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;

namespace {

using WriteResult = PayloadWriteResult;

std::string_view kind_name(HeapKind k) { return heap_kind_names()[static_cast<size_t>(k)]; }

// ---- shared pieces --------------------------------------------------------------------------

// The texts of the interned strings 0 to 127: one ASCII character each.
constexpr std::array<char, 128> kAsciiChars = [] {
    std::array<char, 128> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(i);
    return a;
}();

bool any_ref(std::span<const Value> values) {
    for (const Value& v : values)
        if (v.is_ref()) return true;
    return false;
}

constexpr std::initializer_list<HeapKind> kClassLike = {HeapKind::Class, HeapKind::NamedTupleClass,
                                                        HeapKind::HostClassType};

void write_name_text(Encoder& out, const RcStr& name) {
    const std::string_view text = name.view();
    write_str_key(out, NameForm{static_cast<uint8_t>(text.size() <= kInlineStrMax ? 1 : 2), 0, std::string(text)});
}

// The text of an interned string, looked up in the loaded interns.
DecodeResult<RcStr> interned_text(SnapshotDecoder& in, uint64_t id) {
    if (id >= 129 && (in.interns == nullptr || id - 129 >= in.interns->string_count()))
        return std::unexpected(refusal(fmt::format("interned string id {} does not exist", id)));
    if (in.interns == nullptr) {
        // 0 to 127 are the one-character ASCII strings, 128 the empty string.
        const char c = static_cast<char>(id);
        return RcStr(id == 128 ? std::string_view() : std::string_view(&c, 1));
    }
    return RcStr(in.interns->get_str(StringId(static_cast<uint32_t>(id))));
}

// An interned string's id, checked against the interns once they are loaded.
DecodeResult<StringId> read_string_id(SnapshotDecoder& in) {
    auto id = in.read_u32();
    if (!id) return std::unexpected(id.error());
    if (*id > StringId::MAX_VALUE)
        return std::unexpected(cbor::invalid_value(cbor::unsigned_words(*id), "a string id of at most 2147483647"));
    if (*id >= 129) in.ids.note_string(*id);
    return StringId(*id);
}

// A `StrKey` as owned text: an interned one is looked up in the loaded interns.
DecodeResult<RcStr> read_name_text(SnapshotDecoder& in) {
    auto key = read_str_key(in);
    if (!key) return std::unexpected(key.error());
    if (key->form != 0) return RcStr(key->text);
    return interned_text(in, key->interned);
}

// A `StrKey` as an interned id: a text form must name a string of the loaded interns.
DecodeResult<StringId> read_name_id(SnapshotDecoder& in) {
    auto key = read_str_key(in);
    if (!key) return std::unexpected(key.error());
    if (key->form == 0) return StringId(key->interned);
    if (in.interns != nullptr)
        if (auto id = in.interns->lookup(key->text)) return *id;
    return std::unexpected(refusal(fmt::format("name `{}` is not an interned string", key->text)));
}

// The dict record over a table: the entries as stored, the flag, the dict kind.
template <class KindWriter>
void write_table_entries(Encoder& out, std::span<const DictEntry> entries, bool contains_refs, KindWriter&& write_kind) {
    out.write_map_header(3);
    write_key(out, "E");
    out.write_array_header(entries.size());
    for (const DictEntry& e : entries) {
        out.write_map_header(3);
        write_key(out, "K");
        write_value(out, e.key);
        write_key(out, "V");
        write_value(out, e.value);
        write_key_u64(out, "H", e.hash);
    }
    write_key_bool(out, "C", contains_refs);
    write_key(out, "K");
    write_kind();
}

template <class KindWriter>
void write_table(Encoder& out, const DictStorage& table, bool contains_refs, KindWriter&& write_kind) {
    write_table_entries(out, table.entries, contains_refs, std::forward<KindWriter>(write_kind));
}

bool table_has_refs(std::span<const DictEntry> entries) {
    for (const DictEntry& e : entries)
        if (e.key.is_ref() || e.value.is_ref()) return true;
    return false;
}

void write_plain_table(Encoder& out, std::span<const DictEntry> entries) {
    write_table_entries(out, entries, table_has_refs(entries), [&] { out.write_null(); });
}
void write_plain_table(Encoder& out, const DictStorage& table) { write_plain_table(out, std::span<const DictEntry>(table.entries)); }

DecodeResult<DictStorage> table_of(const DictForm& form) {
    bool refs = false;
    for (const DictEntryForm& e : form.entries) {
        // A deleted position holds nothing: `Undefined` key and value, hash 0.
        if (e.key.is_undefined() && (!e.value.is_undefined() || e.hash != 0))
            return std::unexpected(refusal("snapshot dict has a deleted entry that holds a value"));
        refs |= e.key.is_ref() || e.value.is_ref();
    }
    if (!form.contains_refs && refs)
        return std::unexpected(refusal("snapshot dict holds references but says it holds none"));
    DictStorage t = DictStorage::with_capacity(form.entries.size());
    for (const DictEntryForm& e : form.entries) t.entries.push_back(DictEntry{e.key, e.value, e.hash});
    t.rebuild_index();
    return t;
}

// An attribute or namespace table: a plain dict record.
DecodeResult<DictStorage> read_plain_table(SnapshotDecoder& in) {
    auto form = read_dict(in);
    if (!form) return std::unexpected(form.error());
    if (form->kind != DictForm::Kind::Plain)
        return std::unexpected(refusal("snapshot attribute table is a defaultdict or Counter"));
    return table_of(*form);
}

DecodeResult<Dict> read_dict_payload(SnapshotDecoder& in) {
    auto form = read_dict(in);
    if (!form) return std::unexpected(form.error());
    auto table = table_of(*form);
    if (!table) return std::unexpected(table.error());
    Dict d;
    d.table = std::move(*table);
    d.contains_refs = form->contains_refs;
    if (form->kind != DictForm::Kind::Plain) {
        d.flavour = std::make_unique<DictFlavour>();
        d.flavour->kind = form->kind == DictForm::Kind::Counter ? DictFlavour::Kind::Counter : DictFlavour::Kind::DefaultFactory;
        d.flavour->default_factory = form->default_factory.value_or(Value::none());
    }
    return d;
}

DecodeResult<SetStorage> read_set_payload(SnapshotDecoder& in) {
    auto entries = read_hashed_entries(in);
    if (!entries) return std::unexpected(entries.error());
    SetStorage s = SetStorage::with_capacity(entries->size());
    for (const HashedEntry& e : *entries) {
        if (e.value.is_undefined() && e.hash != 0)
            return std::unexpected(refusal("snapshot set has a deleted entry that holds a hash"));
        s.entries.push_back(SetEntry{e.value, e.hash});
    }
    s.rebuild_index();
    return s;
}

void write_set_payload(Encoder& out, const SetStorage& s) {
    out.write_array_header(s.entries.size());
    for (const SetEntry& e : s.entries) {
        out.write_map_header(2);
        write_key(out, "V");
        write_value(out, e.value);
        write_key_u64(out, "H", e.hash);
    }
}

// ---- field tables -----------------------------------------------------------------------------

constexpr cbor::Field kSeqFields[] = {{"I"}, {"C"}};
constexpr cbor::Field kNamedTupleFields[] = {
    {"name"}, {"field_names"}, {"items"}, {"class_id", cbor::Presence::MayBeMissing}, {"contains_refs"}};
constexpr cbor::Field kNamedTupleClassFields[] = {{"name"}, {"field_names"}, {"defaults"}, {"module"}, {"contains_refs"}};
constexpr cbor::Field kClosureFields[] = {{"F"}, {"C"}, {"D"}, {"G", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kFunctionFields[] = {{"F"}, {"D"}, {"G", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kRangeFields[] = {{"start"}, {"stop"}, {"step"}};
constexpr cbor::Field kSliceFields[] = {{"start", cbor::Presence::MayBeMissing},
                                        {"stop", cbor::Presence::MayBeMissing},
                                        {"step", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kHostClassFields[] = {{"instance_id"}, {"class_id"}, {"attrs"}};
constexpr cbor::Field kHostClassTypeFields[] = {{"name"}, {"type_id"}, {"is_dataclass"}, {"attrs"}};
constexpr cbor::Field kClassFields[] = {{"name"},
                                        {"namespace"},
                                        {"bases", cbor::Presence::MayBeMissing},
                                        {"mro", cbor::Presence::MayBeMissing},
                                        {"uuid", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kInstanceFields[] = {{"C"}, {"A"}, {"U", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kBoundMethodFields[] = {{"instance"}, {"func"}};
constexpr cbor::Field kListIteratorFields[] = {{"list"}, {"index"}};
constexpr cbor::Field kSourceIndexFields[] = {{"source"}, {"index"}};
constexpr cbor::Field kStringIteratorFields[] = {{"source"}, {"byte_offset"}, {"ascii"}};
constexpr cbor::Field kRangeIteratorFields[] = {{"next"}, {"step"}, {"remaining"}};
constexpr cbor::Field kDictIteratorFields[] = {{"dict"},      {"index"},     {"expected_len"},
                                               {"remaining"}, {"exhausted"}, {"size_changed"}};
constexpr cbor::Field kSetIteratorFields[] = {{"source"},    {"index"},     {"expected_len"},
                                              {"remaining"}, {"exhausted"}, {"size_changed"}};
constexpr cbor::Field kCallableIteratorFields[] = {{"callable"}, {"sentinel"}, {"done"}};
constexpr cbor::Field kMapFields[] = {{"function"}, {"iterators"}, {"strict"}};
constexpr cbor::Field kFilterFields[] = {{"function"}, {"iterator"}};
constexpr cbor::Field kComplexFields[] = {{"R"}, {"I"}};
constexpr cbor::Field kModuleFields[] = {
    {"name"}, {"attrs"}, {"id", cbor::Presence::MayBeMissing}, {"file", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kPartialFields[] = {{"func"}, {"args"}, {"keywords"}};
constexpr cbor::Field kAliasFields[] = {{"origin"}, {"args"}};
constexpr cbor::Field kUnionFields[] = {{"args"}};

constexpr std::array<std::string_view, 2> kMapFilterForms{"Map", "Filter"};
constexpr std::array<std::string_view, 3> kCoroutineStates{"New", "Running", "Completed"};
constexpr cbor::Field kDequeFields[] = {{"items"}, {"maxlen", cbor::Presence::MayBeMissing}, {"contains_refs"}, {"state"}};
constexpr cbor::Field kDequeIteratorFields[] = {{"deque"}, {"index"}, {"state"}};
constexpr cbor::Field kCoroutineFields[] = {{"func_id"}, {"namespace"}, {"state"}, {"globals", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kExtFunctionFields[] = {{"n"}, {"a", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kLruFields[] = {{"func", cbor::Presence::MayBeMissing},
                                      {"maxsize", cbor::Presence::MayBeMissing},
                                      {"typed"},
                                      {"hits"},
                                      {"misses"},
                                      {"cache"},
                                      {"clock"}};
constexpr cbor::Field kLruEntryFields[] = {{"key"}, {"value"}, {"hash"}, {"stamp"}};
constexpr cbor::Field kDataclassFieldFields[] = {{"name", cbor::Presence::MayBeMissing},
                                                 {"annotation", cbor::Presence::MayBeMissing},
                                                 {"default", cbor::Presence::MayBeMissing},
                                                 {"default_factory", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kDataclassMethodFields[] = {{"class_name"}, {"kind"}};
constexpr cbor::Field kDataclassInitFields[] = {{"fields"}, {"post_init"}, {"frozen"}};
constexpr cbor::Field kDataclassInitFieldFields[] = {{"name"}, {"init"}};
constexpr cbor::Field kDataclassParamsFields[] = {{"options"}};
constexpr cbor::Field kDateTimeFields[] = {{"naive"},
                                           {"offset_seconds", cbor::Presence::MayBeMissing},
                                           {"timezone_name", cbor::Presence::MayBeMissing},
                                           {"tzinfo_ref", cbor::Presence::MayBeMissing},
                                           {"fold", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kTimeFields[] = {{"hour"}, {"minute"}, {"second"}, {"microsecond"}, {"fold"}, {"tzinfo", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kTimeZoneFields[] = {{"offset_seconds"}, {"name", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kDataclassOptionsFields[] = {{"eq"}, {"frozen"}};
// In the order of `DataclassMethod::Kind` and `DataclassMethod::Default`.
constexpr std::array<std::string_view, 6> kDataclassMethodKinds{"Init", "Repr", "Eq", "Hash", "FrozenSetattr", "FrozenDelattr"};
constexpr std::array<std::string_view, 3> kFieldInitialisers{"Unsupplied", "Default", "Factory"};

// ---- writers ------------------------------------------------------------------------------------

void write_type_ref_of(Encoder& out, const TypeRef& t) {
    write_type_ref(out, TypeRefForm{t.is_class(), static_cast<uint8_t>(t.builtin), t.class_id.value});
}

WriteResult write_base(Encoder& out, const Value& base) {
    if (base.is_ref()) {
        write_type_ref(out, TypeRefForm{true, 0, base.heap_id().value});
        return {};
    }
    if (base.is(ValueKind::Builtin) && base.builtin_variant() == kBuiltinTypeVariant) {
        write_type_ref(out, TypeRefForm{false, static_cast<uint8_t>(base.builtin_id()), 0});
        return {};
    }
    return std::unexpected(std::string("a class base that is neither a builtin type nor a class"));
}

// `StringIterator` source text, for the ASCII flag.
std::expected<std::string_view, std::string> iterated_text(const Value& s, const StableHeap<HeapEntry>& slots,
                                                           const Interns* interns) {
    if (s.is_inline_string()) return s.inline_text();
    if (s.is_ref()) return slots.slot_ptr(s.heap_id().index())->data<Str>().text;
    const uint32_t id = s.string_id().value;
    if (id < 128) return std::string_view(&kAsciiChars[id], 1);
    if (id == 128) return std::string_view();
    if (interns == nullptr) return std::unexpected(std::string("a string iterator over an interned string needs the interns"));
    return interns->get_str(s.string_id());
}

void write_table_state(Encoder& out, uint64_t position, uint64_t size, uint64_t bound, uint16_t step_state) {
    write_key_u64(out, "index", position);
    write_key_u64(out, "expected_len", size);
    write_key_u64(out, "remaining", bound);
    write_key_bool(out, "exhausted", step_state & 1);
    write_key_bool(out, "size_changed", step_state & 2);
}

template <class It>
void write_dict_iterator(Encoder& out, const It& it) {
    out.write_indefinite_map_header();
    write_key_u64(out, "dict", it.dict.value);
    write_table_state(out, it.position, it.size, it.bound, it.step_state);
    out.write_break();
}

WriteResult write_alias_origin(Encoder& out, const Value& origin) {
    if (origin.is(ValueKind::Builtin) && origin.builtin_variant() == kBuiltinTypeVariant) {
        out.write_text(runtime_type_names()[origin.builtin_id()]);
        return {};
    }
    if (origin.is(ValueKind::Marker)) {
        const std::string_view text = static_string_text(origin.marker_id());
        // The reader takes a bare builtin type's name before a static string's: a typing name
        // spelt like a builtin type (typing.List) is written tagged.
        if (runtime_type_names().find(text)) {
            out.write_map_header(1);
            write_key_text(out, "Static", text);
            return {};
        }
        out.write_text(text);
        return {};
    }
    return std::unexpected(std::string("a generic alias whose origin is neither a builtin type nor a typing name"));
}

// ---- dates and times --------------------------------------------------------------------------

// "2024-06-09" and "2024-06-09T07:05:03[.fraction]": the fraction in nanoseconds, nine digits
// less their trailing zeros, and only when it is not zero.
std::string date_text(int32_t year, uint8_t month, uint8_t day) { return fmt::format("{:04}-{:02}-{:02}", year, month, day); }

std::string naive_text(const DateTime& d) {
    std::string t = fmt::format("{}T{:02}:{:02}:{:02}", date_text(d.year, d.month, d.day), d.hour, d.minute, d.second);
    if (d.microsecond != 0) {
        std::string fraction = fmt::format("{:09}", uint64_t{d.microsecond} * 1000);
        while (fraction.back() == '0') fraction.pop_back();
        t += '.';
        t += fraction;
    }
    return t;
}

// The zone an aware datetime or time refers to.
std::expected<const TimeZone*, std::string> zone_of(const std::optional<HeapId>& tzinfo, const StableHeap<HeapEntry>& slots) {
    if (!tzinfo) return nullptr;
    const HeapEntry* z = slots.slot_ptr(tzinfo->index());
    if (z == nullptr || z->vacant() || z->kind() != HeapKind::TimeZone)
        return std::unexpected(std::string("a datetime whose tzinfo is not a timezone"));
    return &z->data<TimeZone>();
}

WriteResult write_datetime(Encoder& out, const DateTime& d, const StableHeap<HeapEntry>& slots) {
    auto zone = zone_of(d.tzinfo, slots);
    if (!zone) return std::unexpected(zone.error());
    // The second of a repeated wall time is written with its fold; the first keeps the form
    // without one.
    out.write_map_header(d.fold != 0 ? 5 : 4);
    write_key_text(out, "naive", naive_text(d));
    write_key(out, "offset_seconds");
    if (*zone)
        out.write_i64((*zone)->offset_seconds);
    else
        out.write_null();
    write_key(out, "timezone_name");
    if (*zone && (*zone)->name)
        out.write_text((*zone)->name->view());
    else
        out.write_null();
    write_key(out, "tzinfo_ref");
    write_opt_heap_id(out, d.tzinfo);
    if (d.fold != 0) write_key_u64(out, "fold", d.fold);
    return {};
}

WriteResult write_time(Encoder& out, const Time& t, const StableHeap<HeapEntry>& slots) {
    if (auto zone = zone_of(t.tzinfo, slots); !zone) return std::unexpected(zone.error());
    out.write_map_header(6);
    write_key_u64(out, "hour", t.hour);
    write_key_u64(out, "minute", t.minute);
    write_key_u64(out, "second", t.second);
    write_key_u64(out, "microsecond", t.microsecond);
    write_key_u64(out, "fold", t.fold);
    write_key(out, "tzinfo");
    write_opt_heap_id(out, t.tzinfo);
    return {};
}

// [seconds, nanoseconds], the nanoseconds from 0 to 999,999,999.
void write_timedelta(Encoder& out, const TimeDelta& t) {
    const __int128 total_us = (static_cast<__int128>(t.days) * 86'400 + t.seconds) * 1'000'000 + t.microseconds;
    __int128 seconds = total_us / 1'000'000;
    __int128 us = total_us % 1'000'000;
    if (us < 0) us += 1'000'000, --seconds;
    out.write_array_header(2);
    out.write_i64(static_cast<int64_t>(seconds));  // within ±10^14 for every timedelta
    out.write_u64(static_cast<uint64_t>(us) * 1000);
}

WriteResult write_dataclass_field(Encoder& out, const DataclassField& f, const Interns* interns) {
    // The field's metadata has no place in the form (the module refuses one anyway).
    if (f.values[2].is_present()) return std::unexpected(std::string("a dataclass field with metadata"));
    out.write_map_header(4);
    write_key(out, "name");
    if (f.name.view().empty()) {
        out.write_null();
    } else {
        const std::optional<StringId> id = interns ? interns->lookup(f.name.view()) : std::nullopt;
        if (!id) return std::unexpected(fmt::format("a dataclass field named `{}`, which is not an interned string", f.name.view()));
        out.write_u64(id->value);
    }
    write_key(out, "annotation");
    write_opt_value(out, f.annotation);
    write_key(out, "default");
    write_opt_value(out, f.values[0]);
    write_key(out, "default_factory");
    write_opt_value(out, f.values[1]);
    return {};
}

void write_name_ids(Encoder& out, std::span<const StringId> ids) {
    out.write_array_header(ids.size());
    for (StringId id : ids) out.write_u64(id.value);
}

WriteResult write_dataclass_method(Encoder& out, const DataclassMethod& m) {
    using Kind = DataclassMethod::Kind;
    using Default = DataclassMethod::Default;
    if (m.kind == Kind::Init && (m.defaults.size() != m.fields.size() || m.init_values.size() != m.fields.size()))
        return std::unexpected(std::string("a dataclass __init__ whose fields and defaults differ in number"));
    out.write_map_header(2);
    write_key_text(out, "class_name", m.class_name.view());
    write_key(out, "kind");
    const std::string_view name = kDataclassMethodKinds[static_cast<size_t>(m.kind)];
    switch (m.kind) {
        case Kind::FrozenSetattr:
        case Kind::FrozenDelattr: out.write_text(name); return {};
        case Kind::Repr:
        case Kind::Eq:
        case Kind::Hash:
            out.write_map_header(1);
            out.write_text(name);
            write_name_ids(out, m.fields);
            return {};
        case Kind::Init: break;
    }
    out.write_map_header(1);
    out.write_text(name);
    out.write_map_header(3);
    write_key(out, "fields");
    out.write_array_header(m.fields.size());
    for (size_t k = 0; k < m.fields.size(); ++k) {
        out.write_map_header(2);
        write_key_u64(out, "name", m.fields[k].value);
        write_key(out, "init");
        const std::string_view initialiser = kFieldInitialisers[static_cast<size_t>(m.defaults[k])];
        if (m.defaults[k] == Default::Unsupplied) {
            out.write_text(initialiser);
            continue;
        }
        if (!m.init_values[k].is_present()) return std::unexpected(std::string("a dataclass __init__ default with no value"));
        out.write_map_header(1);
        out.write_text(initialiser);
        write_value(out, m.init_values[k]);
    }
    write_key_bool(out, "post_init", m.post_init);
    write_key_bool(out, "frozen", m.frozen);
    return {};
}

}  // namespace

std::expected<void, std::string> write_heap_data(Encoder& out, HeapEntry& e, const StableHeap<HeapEntry>& slots,
                                                 const Interns* interns) {
    const HeapKind kind = e.kind();
    out.write_map_header(1);
    out.write_text(kind_name(kind));
    switch (kind) {
        case HeapKind::Str: out.write_text(e.data<Str>().text); return {};
        case HeapKind::Bytes: out.write_bytes(std::string_view(e.data<Bytes>().bytes)); return {};
        case HeapKind::List: {
            const List& l = e.data<List>();
            out.write_map_header(2);
            write_key(out, "I");
            write_values(out, l.items);
            write_key_bool(out, "C", l.contains_refs);
            return {};
        }
        case HeapKind::Tuple: {
            const Tuple& t = e.data<Tuple>();
            out.write_map_header(2);
            write_key(out, "I");
            write_values(out, t.items());
            write_key_bool(out, "C", t.contains_refs);
            return {};
        }
        case HeapKind::NamedTuple: {
            const NamedTuple& t = e.data<NamedTuple>();
            out.write_map_header(5);
            write_key(out, "name");
            write_name_text(out, t.name);
            write_key(out, "field_names");
            out.write_array_header(t.field_names.size());
            for (StringId id : t.field_names) write_str_key(out, NameForm{0, id.value, {}});
            write_key(out, "items");
            write_values(out, t.items);
            write_key(out, "class_id");
            write_opt_heap_id(out, t.class_id);
            write_key_bool(out, "contains_refs", t.contains_refs);
            return {};
        }
        case HeapKind::NamedTupleClass: {
            const NamedTupleClass& c = e.data<NamedTupleClass>();
            out.write_map_header(5);
            write_key(out, "name");
            write_name_text(out, c.name);
            write_key(out, "field_names");
            out.write_array_header(c.field_names.size());
            for (StringId id : c.field_names) write_str_key(out, NameForm{0, id.value, {}});
            write_key(out, "defaults");
            write_values(out, c.defaults);
            write_key(out, "module");
            write_value(out, c.module);
            write_key_bool(out, "contains_refs", c.contains_refs);
            return {};
        }
        case HeapKind::Dict: {
            const Dict& d = e.data<Dict>();
            write_table(out, d.table, d.contains_refs, [&] {
                if (!d.flavour) {
                    out.write_null();
                } else if (d.flavour->kind == DictFlavour::Kind::Counter) {
                    out.write_text("Counter");
                } else {
                    out.write_map_header(1);
                    out.write_text("Default");
                    if (d.flavour->default_factory.is_none())
                        out.write_null();
                    else
                        write_value(out, d.flavour->default_factory);
                }
            });
            return {};
        }
        case HeapKind::DictKeysView:
        case HeapKind::DictItemsView:
        case HeapKind::DictValuesView: {
            // The three views share one layout.
            const HeapId source = kind == HeapKind::DictKeysView    ? e.data<DictKeysView>().source
                                  : kind == HeapKind::DictItemsView ? e.data<DictItemsView>().source
                                                                    : e.data<DictValuesView>().source;
            out.write_map_header(1);
            write_key_u64(out, "dict_id", source.value);
            return {};
        }
        case HeapKind::Set: write_set_payload(out, e.data<Set>().table); return {};
        case HeapKind::FrozenSet: write_set_payload(out, e.data<FrozenSet>().table); return {};
        case HeapKind::Closure: {
            const Closure& c = e.data<Closure>();
            out.write_map_header(4);
            write_key_u64(out, "F", c.function.value);
            write_key(out, "C");
            out.write_array_header(c.cells.size());
            for (HeapId id : c.cells) out.write_u64(id.value);
            write_key(out, "D");
            write_values(out, c.defaults);
            write_key(out, "G");
            write_opt_heap_id(out, c.binding);
            return {};
        }
        case HeapKind::Function: {
            const Function& f = e.data<Function>();
            out.write_map_header(3);
            write_key_u64(out, "F", f.function.value);
            write_key(out, "D");
            write_values(out, f.defaults);
            write_key(out, "G");
            write_opt_heap_id(out, f.binding);
            return {};
        }
        case HeapKind::Cell: write_value(out, e.data<Cell>().value); return {};
        case HeapKind::Range: {
            const Range& r = e.data<Range>();
            out.write_map_header(3);
            write_key_i64(out, "start", r.start);
            write_key_i64(out, "stop", r.stop);
            write_key_i64(out, "step", r.step);
            return {};
        }
        case HeapKind::Slice: {
            const Slice& s = e.data<Slice>();
            out.write_map_header(3);
            for (auto [key, part] : {std::pair{"start", &s.start}, {"stop", &s.stop}, {"step", &s.step}}) {
                write_key(out, key);
                if (*part)
                    out.write_i64(**part);
                else
                    out.write_null();
            }
            return {};
        }
        case HeapKind::HostClass: {
            const HostClass& h = e.data<HostClass>();
            out.write_map_header(3);
            write_key_id16(out, "instance_id", h.identity);
            write_key_u64(out, "class_id", h.class_id.value);
            write_key(out, "attrs");
            write_plain_table(out, h.attrs);
            return {};
        }
        case HeapKind::HostClassType: {
            const HostClassType& h = e.data<HostClassType>();
            out.write_map_header(4);
            write_key(out, "name");
            write_name_text(out, h.name);
            write_key_id16(out, "type_id", h.identity);
            write_key_bool(out, "is_dataclass", h.is_dataclass);
            write_key(out, "attrs");
            write_plain_table(out, h.attrs);
            return {};
        }
        case HeapKind::Class: {
            const Class& c = e.data<Class>();
            out.write_map_header(5);
            write_key(out, "name");
            write_name_text(out, c.name);
            write_key(out, "namespace");
            write_plain_table(out, c.namespace_);
            write_key(out, "bases");
            out.write_array_header(c.bases.size());
            for (const Value& b : c.bases)
                if (auto r = write_base(out, b); !r) return r;
            write_key(out, "mro");
            out.write_array_header(c.mro.size());
            for (const TypeRef& t : c.mro) write_type_ref_of(out, t);
            write_key(out, "uuid");
            if (c.identity)
                out.write_bytes(std::span<const uint8_t>(*c.identity));
            else
                out.write_null();
            return {};
        }
        case HeapKind::Instance: {
            const Instance& i = e.data<Instance>();
            out.write_map_header(3);
            write_key_u64(out, "C", i.class_id.value);
            write_key(out, "A");
            write_plain_table(out, i.attrs.entries());
            write_key(out, "U");
            if (i.identity)
                out.write_bytes(std::span<const uint8_t>(*i.identity));
            else
                out.write_null();
            return {};
        }
        case HeapKind::BoundMethod: {
            const BoundMethod& m = e.data<BoundMethod>();
            out.write_map_header(2);
            write_key(out, "instance");
            write_value(out, m.instance);
            write_key(out, "func");
            write_value(out, m.func);
            return {};
        }
        case HeapKind::ListIterator: {
            const ListIterator& it = e.data<ListIterator>();
            out.write_map_header(2);
            write_key_u64(out, "list", it.source.value);
            write_key_u64(out, "index", it.position);
            return {};
        }
        case HeapKind::TupleIterator: {
            const TupleIterator& it = e.data<TupleIterator>();
            const bool named = slots.slot_ptr(it.source.index())->kind() == HeapKind::NamedTuple;
            out.write_map_header(2);
            write_key(out, "source");
            out.write_map_header(1);
            write_key_u64(out, kTupleIterSources[named ? 1 : 0], it.source.value);
            write_key_u64(out, "index", it.position);
            return {};
        }
        case HeapKind::StringIterator: {
            const StringIterator& it = e.data<StringIterator>();
            auto text = iterated_text(it.string, slots, interns);
            if (!text) return std::unexpected(text.error());
            out.write_map_header(3);
            write_key(out, "source");
            out.write_map_header(1);
            if (it.string.is_inline_string())
                write_key_text(out, "Inline", it.string.inline_text());
            else if (it.string.is_ref())
                write_key_u64(out, "Heap", it.string.heap_id().value);
            else
                write_key_u64(out, "Intern", it.string.string_id().value);
            write_key_u64(out, "byte_offset", it.position);
            write_key_bool(out, "ascii", is_ascii(*text));
            return {};
        }
        case HeapKind::BytesIterator: {
            const BytesIterator& it = e.data<BytesIterator>();
            out.write_map_header(2);
            write_key(out, "source");
            out.write_map_header(1);
            if (it.source.is_ref())
                write_key_u64(out, "Heap", it.source.heap_id().value);
            else
                write_key_u64(out, "Intern", it.source.bytes_id().value);
            write_key_u64(out, "index", it.position);
            return {};
        }
        case HeapKind::RangeIterator: {
            const RangeIterator& it = e.data<RangeIterator>();
            out.write_map_header(3);
            write_key_i64(out, "next", it.next);
            write_key_i64(out, "step", it.step);
            write_key_u64(out, "remaining", it.remaining);
            return {};
        }
        case HeapKind::DictKeyIterator: write_dict_iterator(out, e.data<DictKeyIterator>()); return {};
        case HeapKind::DictItemIterator: write_dict_iterator(out, e.data<DictItemIterator>()); return {};
        case HeapKind::DictValueIterator: write_dict_iterator(out, e.data<DictValueIterator>()); return {};
        case HeapKind::SetIterator: {
            const SetIterator& it = e.data<SetIterator>();
            out.write_indefinite_map_header();
            write_key(out, "source");
            out.write_map_header(1);
            write_key_u64(out, kSetIterSources[it.frozen ? 1 : 0], it.set.value);
            write_table_state(out, it.position, it.size, it.bound, it.step_state);
            out.write_break();
            return {};
        }
        case HeapKind::CallableIterator: {
            const CallableIterator& it = e.data<CallableIterator>();
            out.write_map_header(3);
            write_key(out, "callable");
            write_value(out, it.callable);
            write_key(out, "sentinel");
            write_value(out, it.sentinel);
            write_key_bool(out, "done", it.done);
            return {};
        }
        case HeapKind::MapFilter: {
            const MapFilter& m = e.data<MapFilter>();
            out.write_map_header(1);
            out.write_text(kMapFilterForms[m.is_filter ? 1 : 0]);
            out.write_map_header(m.is_filter ? 2 : 3);
            write_key(out, "function");
            write_value(out, m.function);
            write_key(out, m.is_filter ? "iterator" : "iterators");
            write_value(out, m.iterator);
            if (!m.is_filter) write_key_bool(out, "strict", m.strict);
            return {};
        }
        case HeapKind::LongInt: write_big_int(out, e.data<LongInt>().value); return {};
        case HeapKind::Complex: {
            const Complex& c = e.data<Complex>();
            out.write_map_header(2);
            write_key(out, "R");
            out.write_f64(c.real);
            write_key(out, "I");
            out.write_f64(c.imag);
            return {};
        }
        case HeapKind::Module: {
            const Module& m = e.data<Module>();
            out.write_map_header(4);
            write_key(out, "name");
            if (const StringId* id = std::get_if<StringId>(&m.name.name))
                out.write_u64(id->value);
            else
                out.write_text(std::get<std::string>(m.name.name));
            write_key(out, "attrs");
            write_table(out, m.attrs, m.contains_refs, [&] { out.write_null(); });
            write_key(out, "id");
            out.write_null();
            write_key(out, "file");
            if (m.file) {
                out.write_map_header(2);
                write_key_u64(out, "namespace", m.file->namespace_id.value);
                write_key_text(out, "origin", m.file->path);
            } else {
                out.write_null();
            }
            return {};
        }
        case HeapKind::Partial: {
            const Partial& p = e.data<Partial>();
            out.write_map_header(3);
            write_key(out, "func");
            write_value(out, p.func);
            write_key(out, "args");
            write_values(out, p.args);
            write_key(out, "keywords");
            out.write_array_header(p.kwargs.size());
            for (const auto& [k, v] : p.kwargs) {
                out.write_array_header(2);
                write_value(out, k);
                write_value(out, v);
            }
            return {};
        }
        case HeapKind::GenericAlias: {
            const GenericAlias& a = e.data<GenericAlias>();
            out.write_map_header(2);
            write_key(out, "origin");
            if (auto r = write_alias_origin(out, a.origin); !r) return r;
            write_key(out, "args");
            write_value(out, a.args);
            return {};
        }
        case HeapKind::Union: {
            out.write_map_header(1);
            write_key(out, "args");
            write_value(out, e.data<Union>().args);
            return {};
        }
        case HeapKind::Deque: {
            // Front to back, with the mutation counter that walks compare.
            const Deque& q = e.data<Deque>();
            const uint64_t cap = q.buffer.size();
            const uint64_t head = cap == 0 ? 0 : q.head >= cap ? q.head - cap : q.head;
            out.write_map_header(4);
            write_key(out, "items");
            out.write_array_header(q.len);
            for (uint64_t i = 0; i < q.len; ++i) write_value(out, q.buffer[head + i < cap ? head + i : head + i - cap]);
            write_key_opt_u64(out, "maxlen", q.maxlen);
            write_key_bool(out, "contains_refs", q.contains_refs);
            write_key_u64(out, "state", q.state);
            return {};
        }
        case HeapKind::DequeIterator: {
            const DequeIterator& it = e.data<DequeIterator>();
            out.write_map_header(3);
            write_key_u64(out, "deque", it.source.value);
            write_key_u64(out, "index", it.position);
            write_key_u64(out, "state", it.state);
            return {};
        }
        case HeapKind::Coroutine: {
            const Coroutine& c = e.data<Coroutine>();
            out.write_map_header(4);
            write_key_u64(out, "func_id", c.function.value);
            write_key(out, "namespace");
            write_values(out, c.namespace_);
            write_key_text(out, "state", kCoroutineStates[static_cast<size_t>(c.state)]);
            write_key(out, "globals");
            write_opt_heap_id(out, c.globals);
            return {};
        }
        case HeapKind::ExtFunction: {
            const ExtFunction& f = e.data<ExtFunction>();
            out.write_map_header(2);
            write_key_text(out, "n", f.name.view());
            write_key_bool(out, "a", f.flag != 0);
            return {};
        }
        case HeapKind::LruCache: {
            const LruCache& c = e.data<LruCache>();
            out.write_map_header(7);
            write_key(out, "func");
            if (c.wrapped.is_present())
                write_value(out, c.wrapped);
            else
                out.write_null();
            write_key_opt_u64(out, "maxsize", c.maxsize);
            write_key_bool(out, "typed", c.typed);
            write_key_u64(out, "hits", c.hits);
            write_key_u64(out, "misses", c.misses);
            write_key(out, "cache");
            out.write_array_header(c.cache.entries.size());
            for (const LruEntry& x : c.cache.entries) {
                out.write_map_header(4);
                write_key(out, "key");
                write_value(out, x.key);
                write_key(out, "value");
                write_value(out, x.value);
                write_key_u64(out, "hash", x.hash);
                write_key_u64(out, "stamp", x.stamp);
            }
            write_key_u64(out, "clock", c.clock);
            return {};
        }
        case HeapKind::Exception: {
            const Exception& x = e.data<Exception>();
            // The form keeps the message alone: `args` beyond it would come back lost.
            if (x.args) return std::unexpected(std::string("an exception whose arguments are more than its message"));
            write_simple_exception(out, x.exc);
            return {};
        }
        case HeapKind::Date: {
            const Date& d = e.data<Date>();
            out.write_text(date_text(d.year, d.month, d.day));
            return {};
        }
        case HeapKind::DateTime: return write_datetime(out, e.data<DateTime>(), slots);
        case HeapKind::Time: return write_time(out, e.data<Time>(), slots);
        case HeapKind::TimeDelta: write_timedelta(out, e.data<TimeDelta>()); return {};
        case HeapKind::TimeZone: {
            const TimeZone& z = e.data<TimeZone>();
            out.write_map_header(2);
            write_key_i64(out, "offset_seconds", z.offset_seconds);
            write_key_opt_text(out, "name", z.name ? std::optional<std::string_view>(z.name->view()) : std::nullopt);
            return {};
        }
        case HeapKind::DataclassField: return write_dataclass_field(out, e.data<DataclassField>(), interns);
        case HeapKind::DataclassMethod: return write_dataclass_method(out, e.data<DataclassMethod>());
        case HeapKind::DataclassParams: {
            const uint32_t flags = e.data<DataclassParams>().flags;
            if ((flags & ~(DataclassParams::kEq | DataclassParams::kFrozen)) != 0)
                return std::unexpected(fmt::format("dataclass parameters with the flags {:#x}", flags));
            out.write_map_header(1);
            write_key(out, "options");
            out.write_map_header(2);
            write_key_bool(out, "eq", (flags & DataclassParams::kEq) != 0);
            write_key_bool(out, "frozen", (flags & DataclassParams::kFrozen) != 0);
            return {};
        }
        default:
            if (auto future = write_future_payload(out, e)) return *future;
            if (auto module = write_module_payload(out, e, slots, interns)) return *module;
            return std::unexpected(fmt::format("heap objects of kind `{}` have no snapshot writer", kind_name(kind)));
    }
}

// ---- readers --------------------------------------------------------------------------------------

namespace {

DecodeResult<FunctionId> read_function_id(SnapshotDecoder& in) {
    auto id = in.read_u32();
    if (!id) return std::unexpected(id.error());
    in.ids.note_function(*id);
    return FunctionId(*id);
}

DecodeResult<std::vector<StringId>> read_name_ids(SnapshotDecoder& in) {
    std::vector<StringId> out;
    if (auto r = cbor::read_sequence(in, out, [&] { return read_name_id(in); }); !r) return std::unexpected(r.error());
    return out;
}

DecodeResult<std::vector<TypeRef>> read_type_refs(SnapshotDecoder& in) {
    std::vector<TypeRef> out;
    auto r = cbor::read_sequence(in, out, [&]() -> DecodeResult<TypeRef> {
        auto t = read_type_ref(in);
        if (!t) return std::unexpected(t.error());
        if (!t->is_class) return TypeRef::of(static_cast<Type>(t->native));
        if (t->class_id > HeapId::MAX_VALUE)
            return std::unexpected(cbor::invalid_value(cbor::unsigned_words(t->class_id), "a heap id of at most 4294967295"));
        const HeapId id(static_cast<uint32_t>(t->class_id));
        claim(in, id, kClassLike);
        return TypeRef::of_class(id);
    });
    if (!r) return std::unexpected(r.error());
    return out;
}

DecodeResult<std::optional<HostIdentity>> read_identity(Decoder& in) { return read_opt_id16(in); }

// The contains-references flag as read, refused when it hides a reference.
DecodeResult<void> check_flag(bool flag, bool refs, std::string_view what) {
    if (!flag && refs)
        return std::unexpected(refusal(fmt::format("snapshot {} holds references but says it holds none", what)));
    return {};
}

DecodeResult<std::unique_ptr<PendingPayload>> read_sequence_payload(SnapshotDecoder& in, bool tuple) {
    std::vector<Value> items;
    bool flag = false;
    auto seen = cbor::read_record(in, kSeqFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_value_vec(in), items);
        return store(in.read_bool(), flag);
    });
    if (!seen) return std::unexpected(seen.error());
    if (auto r = check_flag(flag, any_ref(items), tuple ? "tuple" : "list"); !r) return std::unexpected(r.error());
    if (tuple) {
        if (items.size() > UINT32_MAX) return std::unexpected(refusal("snapshot tuple is too long"));
        Tuple t(items);
        t.contains_refs = flag;
        return held(std::move(t));
    }
    List l;
    l.items = std::move(items);
    l.contains_refs = flag;
    return held(std::move(l));
}

template <class View>
DecodeResult<std::unique_ptr<PendingPayload>> read_view(SnapshotDecoder& in) {
    HeapId id;
    auto seen = cbor::read_record(in, kViewFields, [&](size_t) { return store(read_heap_id(in), id); });
    if (!seen) return std::unexpected(seen.error());
    claim(in, id, {HeapKind::Dict});
    return held(View{id});
}

DecodeResult<std::unique_ptr<PendingPayload>> read_named_tuple(SnapshotDecoder& in) {
    NamedTuple t;
    auto seen = cbor::read_record(in, kNamedTupleFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_name_text(in), t.name);
            case 1: return store(read_name_ids(in), t.field_names);
            case 2: return store(read_value_vec(in), t.items);
            case 3: return store(read_opt_heap_id(in), t.class_id);
            default: return store(in.read_bool(), t.contains_refs);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (auto r = check_flag(t.contains_refs, any_ref(t.items), "named tuple"); !r) return std::unexpected(r.error());
    if (t.field_names.size() != t.items.size())
        return std::unexpected(refusal(fmt::format("snapshot named tuple has {} field names and {} items",
                                                   t.field_names.size(), t.items.size())));
    if (t.class_id) claim(in, *t.class_id, {HeapKind::NamedTupleClass});
    return held(std::move(t));
}

DecodeResult<std::unique_ptr<PendingPayload>> read_named_tuple_class(SnapshotDecoder& in) {
    NamedTupleClass c;
    auto seen = cbor::read_record(in, kNamedTupleClassFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_name_text(in), c.name);
            case 1: return store(read_name_ids(in), c.field_names);
            case 2: return store(read_value_vec(in), c.defaults);
            case 3: return store(read_value(in), c.module);
            default: return store(in.read_bool(), c.contains_refs);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (c.defaults.size() > c.field_names.size())
        return std::unexpected(refusal("snapshot named-tuple class has more defaults than fields"));
    if (auto r = check_flag(c.contains_refs, any_ref(c.defaults) || c.module.is_ref(), "named-tuple class"); !r)
        return std::unexpected(r.error());
    return held(std::move(c));
}

template <class F>
DecodeResult<std::unique_ptr<PendingPayload>> read_function_payload(SnapshotDecoder& in) {
    F fn;
    constexpr bool kClosure = std::is_same_v<F, Closure>;
    constexpr std::span<const cbor::Field> fields = kClosure ? std::span<const cbor::Field>(kClosureFields)
                                                             : std::span<const cbor::Field>(kFunctionFields);
    auto seen = cbor::read_record(in, fields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_function_id(in), fn.function);
        if constexpr (kClosure) {
            if (f == 1) {
                return cbor::read_sequence(in, fn.cells, [&]() -> DecodeResult<HeapId> {
                    auto id = read_heap_id(in);
                    if (id) claim(in, *id, {HeapKind::Cell});
                    return id;
                });
            }
            --f;
        }
        if (f == 1) return store(read_value_vec(in), fn.defaults);
        return store(read_opt_heap_id(in), fn.binding);
    });
    if (!seen) return std::unexpected(seen.error());
    if (fn.binding) claim(in, *fn.binding, {HeapKind::Dict});
    return held(std::move(fn));
}

DecodeResult<std::unique_ptr<PendingPayload>> read_class(SnapshotDecoder& in) {
    Class c;
    std::vector<TypeRef> bases;
    auto seen = cbor::read_record(in, kClassFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_name_text(in), c.name);
            case 1: return store(read_plain_table(in), c.namespace_);
            case 2: return store(read_type_refs(in), bases);
            case 3: return store(read_type_refs(in), c.mro);
            default: return store(read_identity(in), c.identity);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    c.bases.reserve(bases.size());
    for (const TypeRef& b : bases)
        c.bases.push_back(b.is_class() ? Value::ref_unresolved(b.class_id) : builtin_type_value(b.builtin));
    return held(std::move(c));
}

// ---- dates and times --------------------------------------------------------------------------

struct CivilText {
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nanosecond = 0;
};

// The date text, and with `with_time` the date-time text, exactly as the writer forms them.
DecodeResult<CivilText> parse_civil(std::string_view text, bool with_time) {
    size_t at = 0;
    auto number = [&](size_t digits, int64_t& into) -> std::optional<std::string> {
        into = 0;
        for (size_t k = 0; k < digits; ++k, ++at) {
            if (at >= text.size()) return "premature end of input";
            if (text[at] < '0' || text[at] > '9') return "input contains invalid characters";
            into = into * 10 + (text[at] - '0');
        }
        return std::nullopt;
    };
    auto separator = [&](char c) -> std::optional<std::string> {
        if (at >= text.size()) return "premature end of input";
        if (text[at] != c) return "input contains invalid characters";
        ++at;
        return std::nullopt;
    };
    CivilText c;
    std::optional<std::string> bad = number(4, c.year);
    if (!bad) bad = separator('-');
    if (!bad) bad = number(2, c.month);
    if (!bad) bad = separator('-');
    if (!bad) bad = number(2, c.day);
    if (with_time) {
        if (!bad) bad = separator('T');
        if (!bad) bad = number(2, c.hour);
        if (!bad) bad = separator(':');
        if (!bad) bad = number(2, c.minute);
        if (!bad) bad = separator(':');
        if (!bad) bad = number(2, c.second);
        if (!bad && at < text.size() && text[at] == '.') {
            ++at;
            size_t digits = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
                c.nanosecond = c.nanosecond * 10 + (text[at++] - '0');
                ++digits;
            }
            if (digits == 0) bad = at < text.size() ? "input contains invalid characters" : "premature end of input";
            for (; digits < 9; ++digits) c.nanosecond *= 10;
        }
    }
    if (!bad && at < text.size()) bad = "trailing input";
    if (!bad && (!date_new(c.year, c.month, c.day) || !validate_time_fields(c.hour, c.minute, c.second, 0, 0)))
        bad = "input is out of range";
    if (bad) return std::unexpected(refusal(*bad));
    return c;
}

DecodeResult<std::unique_ptr<PendingPayload>> read_date(SnapshotDecoder& in) {
    auto text = in.read_text();
    if (!text) return std::unexpected(text.error());
    auto c = parse_civil(*text, false);
    if (!c) return std::unexpected(c.error());
    return held(Date{static_cast<int32_t>(c->year), static_cast<uint8_t>(c->month), static_cast<uint8_t>(c->day)});
}

DecodeResult<std::unique_ptr<PendingPayload>> read_datetime(SnapshotDecoder& in) {
    std::string naive;
    std::optional<int32_t> offset;
    std::optional<std::string> zone_name;
    std::optional<HeapId> tzinfo;
    uint8_t fold = 0;
    auto seen = cbor::read_record(in, kDateTimeFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(cbor::read_owned_text(in), naive);
            case 1: return store(read_opt_i32(in), offset);
            case 2: return store(read_opt_string(in), zone_name);
            case 3: return store(read_opt_heap_id(in), tzinfo);
            default: return store(in.read_u8(), fold);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (fold > 1) return std::unexpected(refusal("snapshot datetime has a fold other than 0 or 1"));
    auto c = parse_civil(naive, true);
    if (!c) return std::unexpected(c.error());
    if (c->nanosecond % 1000 != 0) return std::unexpected(refusal("snapshot datetime has a fraction finer than a microsecond"));
    // The offset and the name are the zone's: an aware datetime holds them through its tzinfo.
    if (!tzinfo && (offset || zone_name)) return std::unexpected(refusal("snapshot datetime has an offset but no tzinfo"));
    DateTime d;
    d.year = static_cast<int32_t>(c->year);
    d.month = static_cast<uint8_t>(c->month);
    d.day = static_cast<uint8_t>(c->day);
    d.hour = static_cast<uint8_t>(c->hour);
    d.minute = static_cast<uint8_t>(c->minute);
    d.second = static_cast<uint8_t>(c->second);
    d.microsecond = static_cast<uint32_t>(c->nanosecond / 1000);
    d.fold = fold;
    d.tzinfo = tzinfo;
    if (tzinfo) claim(in, *tzinfo, {HeapKind::TimeZone});
    return held(d);
}

DecodeResult<std::unique_ptr<PendingPayload>> read_time(SnapshotDecoder& in) {
    uint64_t fields[5] = {};
    std::optional<HeapId> tzinfo;
    auto seen = cbor::read_record(in, kTimeFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 5) return store(read_opt_heap_id(in), tzinfo);
        if (f == 3) return store(in.read_u64(), fields[f]);
        auto v = in.read_u8();
        if (!v) return std::unexpected(v.error());
        fields[f] = *v;
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    if (fields[3] > 999'999 || !validate_time_fields(static_cast<int64_t>(fields[0]), static_cast<int64_t>(fields[1]),
                                                     static_cast<int64_t>(fields[2]), static_cast<int64_t>(fields[3]),
                                                     static_cast<int64_t>(fields[4])))
        return std::unexpected(refusal("snapshot time is out of range"));
    Time t;
    t.hour = static_cast<uint8_t>(fields[0]);
    t.minute = static_cast<uint8_t>(fields[1]);
    t.second = static_cast<uint8_t>(fields[2]);
    t.microsecond = static_cast<uint32_t>(fields[3]);
    t.fold = static_cast<uint8_t>(fields[4]);
    t.tzinfo = tzinfo;
    if (tzinfo) claim(in, *tzinfo, {HeapKind::TimeZone});
    return held(t);
}

// [seconds, nanoseconds]: the nanoseconds carried into the seconds; the span must be a
// timedelta's (whole microseconds, at most 999,999,999 days either way).
DecodeResult<std::unique_ptr<PendingPayload>> read_timedelta(SnapshotDecoder& in) {
    if (auto h = cbor::read_tuple_header(in, 2); !h) return std::unexpected(h.error());
    auto seconds = in.read_i64();
    if (!seconds) return std::unexpected(seconds.error());
    auto nanos = in.read_i32();
    if (!nanos) return std::unexpected(nanos.error());
    const __int128 total_ns = static_cast<__int128>(*seconds) * 1'000'000'000 + *nanos;
    const __int128 limit_ns = static_cast<__int128>(kMaxTimedeltaDays) * 86'400 * 1'000'000'000;
    if (total_ns <= -limit_ns - 1 || total_ns >= limit_ns + 86'400LL * 1'000'000'000)
        return std::unexpected(refusal("TimeDelta out of bounds"));
    if (total_ns % 1000 != 0) return std::unexpected(refusal("snapshot timedelta has a fraction finer than a microsecond"));
    // Past 2^63 microseconds at the far ends: the days are formed in 128 bits.
    const __int128 total_us = total_ns / 1000;
    __int128 days = total_us / kUsPerDay;
    if (days * kUsPerDay > total_us) --days;
    TimeDelta t;
    t.days = static_cast<int64_t>(days);
    const auto rest = static_cast<int64_t>(total_us - days * kUsPerDay);
    t.seconds = static_cast<int32_t>(rest / kUsPerSecond);
    t.microseconds = static_cast<int32_t>(rest % kUsPerSecond);
    return held(t);
}

DecodeResult<std::unique_ptr<PendingPayload>> read_timezone(SnapshotDecoder& in) {
    TimeZone z;
    std::optional<std::string> name;
    auto seen = cbor::read_record(in, kTimeZoneFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(in.read_i32(), z.offset_seconds);
        return store(read_opt_string(in), name);
    });
    if (!seen) return std::unexpected(seen.error());
    // Strictly inside a day either way, as the timezone constructor requires.
    if (z.offset_seconds <= -86'400 || z.offset_seconds >= 86'400)
        return std::unexpected(refusal("snapshot timezone's offset is not strictly within a day"));
    if (name) z.name = RcStr(*name);
    return held(std::move(z));
}

DecodeResult<std::unique_ptr<PendingPayload>> read_dataclass_field(SnapshotDecoder& in) {
    DataclassField f;
    std::optional<StringId> name;
    std::optional<Value> annotation, default_value, factory;
    auto seen = cbor::read_record(in, kDataclassFieldFields, [&](size_t k) -> DecodeResult<void> {
        switch (k) {
            case 0: return store(cbor::read_optional(in, [&] { return read_string_id(in); }), name);
            case 1: return store(read_opt_value(in), annotation);
            case 2: return store(read_opt_value(in), default_value);
            default: return store(read_opt_value(in), factory);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (name) {
        auto text = interned_text(in, name->value);
        if (!text) return std::unexpected(text.error());
        f.name = std::move(*text);
    }
    f.annotation = annotation.value_or(Value::absent());
    f.default_value() = default_value.value_or(Value::absent());
    f.default_factory() = factory.value_or(Value::absent());
    return held(std::move(f));
}

DecodeResult<std::vector<StringId>> read_string_ids(SnapshotDecoder& in) {
    std::vector<StringId> out;
    if (auto r = cbor::read_sequence(in, out, [&] { return read_string_id(in); }); !r) return std::unexpected(r.error());
    return out;
}

// One field of a generated __init__: its name and how the call fills it when not passed.
DecodeResult<void> read_init_field(SnapshotDecoder& in, DataclassMethod& m) {
    StringId name;
    DataclassMethod::Default how = DataclassMethod::Default::Unsupplied;
    Value value = Value::absent();
    auto seen = cbor::read_record(in, kDataclassInitFieldFields, [&](size_t k) -> DecodeResult<void> {
        if (k == 0) return store(read_string_id(in), name);
        auto v = cbor::read_variant(in, NameTable(kFieldInitialisers));
        if (!v) return std::unexpected(v.error());
        how = static_cast<DataclassMethod::Default>(v->index);
        if (how == DataclassMethod::Default::Unsupplied) return cbor::expect_unit(*v);
        return store(read_value(in), value);
    });
    if (!seen) return std::unexpected(seen.error());
    m.fields.push_back(name);
    m.defaults.push_back(how);
    m.init_values.push_back(value);
    return {};
}

DecodeResult<void> read_dataclass_method_kind(SnapshotDecoder& in, DataclassMethod& m) {
    using Kind = DataclassMethod::Kind;
    auto v = cbor::read_variant(in, NameTable(kDataclassMethodKinds));
    if (!v) return std::unexpected(v.error());
    m.kind = static_cast<Kind>(v->index);
    switch (m.kind) {
        case Kind::FrozenSetattr:
        case Kind::FrozenDelattr: return cbor::expect_unit(*v);
        case Kind::Repr:
        case Kind::Eq:
        case Kind::Hash: return store(read_string_ids(in), m.fields);
        case Kind::Init: break;
    }
    auto seen = cbor::read_record(in, kDataclassInitFields, [&](size_t k) -> DecodeResult<void> {
        if (k == 0) return cbor::for_each_element(in, [&] { return read_init_field(in, m); });
        return store(in.read_bool(), k == 1 ? m.post_init : m.frozen);
    });
    if (!seen) return std::unexpected(seen.error());
    return {};
}

DecodeResult<std::unique_ptr<PendingPayload>> read_dataclass_method(SnapshotDecoder& in) {
    DataclassMethod m;
    auto seen = cbor::read_record(in, kDataclassMethodFields, [&](size_t k) -> DecodeResult<void> {
        if (k == 1) return read_dataclass_method_kind(in, m);
        auto name = cbor::read_owned_text(in);
        if (!name) return std::unexpected(name.error());
        m.class_name = RcStr(*name);
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    return held(std::move(m));
}

DecodeResult<std::unique_ptr<PendingPayload>> read_dataclass_params(SnapshotDecoder& in) {
    DataclassParams p;
    auto seen = cbor::read_record(in, kDataclassParamsFields, [&](size_t) -> DecodeResult<void> {
        auto options = cbor::read_record(in, kDataclassOptionsFields, [&](size_t k) -> DecodeResult<void> {
            auto b = in.read_bool();
            if (!b) return std::unexpected(b.error());
            if (*b) p.flags |= k == 0 ? DataclassParams::kEq : DataclassParams::kFrozen;
            return {};
        });
        if (!options) return std::unexpected(options.error());
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    return held(p);
}

DecodeResult<std::unique_ptr<PendingPayload>> read_module(SnapshotDecoder& in) {
    Module m;
    std::optional<std::array<uint8_t, 16>> identity;
    bool flag = false;
    auto seen = cbor::read_record(in, kModuleFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: {
                // Untagged: an interned id of 32 bits, or an owned text.
                auto kind = in.peek_kind();
                if (!kind) return std::unexpected(kind.error());
                if (*kind == cbor::ItemKind::U8 || *kind == cbor::ItemKind::U16 || *kind == cbor::ItemKind::U32) {
                    auto id = read_string_id(in);
                    if (!id) return std::unexpected(id.error());
                    m.name.name = *id;
                    return {};
                }
                if (*kind == cbor::ItemKind::String) {
                    auto t = cbor::read_owned_text(in);
                    if (!t) return std::unexpected(t.error());
                    m.name.name = std::move(*t);
                    return {};
                }
                return std::unexpected(refusal("data did not match any variant of untagged enum ModuleName"));
            }
            case 1: {
                auto form = read_dict(in);
                if (!form) return std::unexpected(form.error());
                if (form->kind != DictForm::Kind::Plain)
                    return std::unexpected(refusal("snapshot attribute table is a defaultdict or Counter"));
                flag = form->contains_refs;
                return store(table_of(*form), m.attrs);
            }
            case 2: return store(read_opt_id16(in), identity);
            default: {
                if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
                if (in.consume_null()) return {};
                Module::File file;
                auto s = cbor::read_record(in, kModuleFileFields, [&](size_t g) -> DecodeResult<void> {
                    if (g == 0) return store(read_heap_id(in), file.namespace_id);
                    return store(cbor::read_owned_text(in), file.path);
                });
                if (!s) return std::unexpected(s.error());
                m.file = std::move(file);
                return {};
            }
        }
    });
    if (!seen) return std::unexpected(seen.error());
    // The interpreter gives modules no identity of their own.
    if (identity) return std::unexpected(refusal("snapshot module carries an identity"));
    m.contains_refs = flag;
    if (m.file) {
        claim(in, m.file->namespace_id, {HeapKind::Dict});
        m.is_package = std::string_view(m.file->path).ends_with("__init__.py") ? 1 : 0;
    }
    return held(std::move(m));
}

DecodeResult<std::unique_ptr<PendingPayload>> read_string_iterator(SnapshotDecoder& in) {
    StringIterator it;
    IterSourceForm source;
    bool ascii = false;
    auto seen = cbor::read_record(in, kStringIteratorFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_str_iter_source(in), source);
        if (f == 1) return store(in.read_u64(), it.position);
        return store(in.read_bool(), ascii);
    });
    if (!seen) return std::unexpected(seen.error());
    std::string_view text;
    bool known = true;
    switch (source.variant) {
        case 0:
            if (source.id > StringId::MAX_VALUE)
                return std::unexpected(cbor::invalid_value(cbor::unsigned_words(source.id), "a string id of at most 2147483647"));
            if (source.id >= 129) in.ids.note_string(static_cast<uint32_t>(source.id));
            it.string = Value::intern_string(StringId(static_cast<uint32_t>(source.id)));
            if (source.id < 128)
                text = std::string_view(&kAsciiChars[source.id], 1);
            else if (source.id >= 129)
                known = false;  // checked against the interns with the other interned ids
            break;
        case 1:
            text = source.inline_text;
            if (text.size() >= 2)
                it.string = Value::inline_string(text);
            else
                it.string = Value::intern_string(StringId(text.empty() ? 128 : static_cast<uint8_t>(text[0])));
            if (!text.empty() && static_cast<uint8_t>(text[0]) >= 0x80)
                return std::unexpected(refusal("snapshot string iterator has a broken inline text"));
            break;
        default: {
            if (source.id > HeapId::MAX_VALUE)
                return std::unexpected(cbor::invalid_value(cbor::unsigned_words(source.id), "a heap id of at most 4294967295"));
            const HeapId id(static_cast<uint32_t>(source.id));
            it.string = Value::ref_unresolved(id);
            claim(in, id, {HeapKind::Str});
            // The heap string's text is checked once the slots are read.
            known = false;
            in.string_iterator_ascii.emplace_back(in.current_slot, ascii);
            break;
        }
    }
    if (known) {
        if (is_ascii(text) != ascii) return std::unexpected(refusal("snapshot string iterator has a wrong ASCII flag"));
        if (it.position > text.size() || (it.position < text.size() && (static_cast<uint8_t>(text[it.position]) & 0xC0) == 0x80))
            return std::unexpected(refusal("snapshot string iterator's offset is not on a character boundary"));
    }
    return held(std::move(it));
}

DecodeResult<std::unique_ptr<PendingPayload>> read_bytes_iterator(SnapshotDecoder& in) {
    BytesIterator it;
    IterSourceForm source;
    auto seen = cbor::read_record(in, kSourceIndexFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_bytes_iter_source(in), source);
        return store(in.read_u64(), it.position);
    });
    if (!seen) return std::unexpected(seen.error());
    if (source.variant == 0) {
        in.ids.note_bytes(static_cast<uint32_t>(source.id));
        it.source = Value::intern_bytes(BytesId(static_cast<uint32_t>(source.id)));
    } else {
        if (source.id > HeapId::MAX_VALUE)
            return std::unexpected(cbor::invalid_value(cbor::unsigned_words(source.id), "a heap id of at most 4294967295"));
        const HeapId id(static_cast<uint32_t>(source.id));
        it.source = Value::ref_unresolved(id);
        claim(in, id, {HeapKind::Bytes});
    }
    return held(std::move(it));
}

struct TableState {
    uint64_t position = 0, size = 0, bound = 0;
    uint16_t step_state = 0;
};

DecodeResult<void> read_table_state_field(SnapshotDecoder& in, size_t f, TableState& s) {
    switch (f) {
        case 1: return store(in.read_u64(), s.position);
        case 2: return store(in.read_u64(), s.size);
        case 3: return store(in.read_u64(), s.bound);
        default: {
            auto b = in.read_bool();
            if (!b) return std::unexpected(b.error());
            const uint16_t bit = f == 4 ? 1 : 2;
            s.step_state = static_cast<uint16_t>(*b ? s.step_state | bit : s.step_state & ~bit);
            return {};
        }
    }
}

template <class It>
DecodeResult<std::unique_ptr<PendingPayload>> read_dict_iterator(SnapshotDecoder& in) {
    It it;
    TableState s;
    auto seen = cbor::read_record(in, kDictIteratorFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_heap_id(in), it.dict);
        return read_table_state_field(in, f, s);
    });
    if (!seen) return std::unexpected(seen.error());
    claim(in, it.dict, {HeapKind::Dict});
    it.position = s.position, it.size = s.size, it.bound = s.bound, it.step_state = s.step_state;
    return held(std::move(it));
}

DecodeResult<std::unique_ptr<PendingPayload>> read_set_iterator(SnapshotDecoder& in) {
    SetIterator it;
    TableState s;
    IterSourceForm source;
    auto seen = cbor::read_record(in, kSetIteratorFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_set_iter_source(in), source);
        return read_table_state_field(in, f, s);
    });
    if (!seen) return std::unexpected(seen.error());
    if (source.id > HeapId::MAX_VALUE)
        return std::unexpected(cbor::invalid_value(cbor::unsigned_words(source.id), "a heap id of at most 4294967295"));
    it.frozen = source.variant;
    it.set = HeapId(static_cast<uint32_t>(source.id));
    claim(in, it.set, {source.variant ? HeapKind::FrozenSet : HeapKind::Set});
    it.position = s.position, it.size = s.size, it.bound = s.bound, it.step_state = s.step_state;
    return held(std::move(it));
}

DecodeResult<std::unique_ptr<PendingPayload>> read_map_filter(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kMapFilterForms));
    if (!v) return std::unexpected(v.error());
    MapFilter m;
    m.is_filter = v->index == 1;
    auto seen = m.is_filter ? cbor::read_record(in, kFilterFields, [&](size_t f) -> DecodeResult<void> {
        return store(read_value(in), f == 0 ? m.function : m.iterator);
    })
                            : cbor::read_record(in, kMapFields, [&](size_t f) -> DecodeResult<void> {
                                  if (f == 2) return store(in.read_bool(), m.strict);
                                  return store(read_value(in), f == 0 ? m.function : m.iterator);
                              });
    if (!seen) return std::unexpected(seen.error());
    // A map walks a list of iterators; a filter's iterator may be any value (a step over one that
    // is no iterator raises).
    if (!m.is_filter)
        if (auto r = claim_ref(in, m.iterator, {HeapKind::List}, "a map's list of iterators"); !r) return std::unexpected(r.error());
    return held(std::move(m));
}

constexpr std::array<std::string_view, 1> kStaticOrigin{"Static"};

DecodeResult<Value> read_alias_origin(Decoder& in) {
    const auto no_match = [] { return std::unexpected(refusal("data did not match any variant of untagged enum AliasOrigin")); };
    // {"Static": text}: a static string, also one spelt like a builtin type.
    const bool tagged = in.at_definite_map();
    if (tagged)
        if (auto v = cbor::read_variant(in, NameTable(kStaticOrigin)); !v) return no_match();
    auto text = in.read_text();
    if (!text) return tagged ? no_match() : std::unexpected(text.error());
    if (!tagged)
        if (auto t = runtime_type_names().find(*text)) return builtin_type_value(static_cast<Type>(*t));
    const uint16_t id = static_string_lookup(*text);
    if (id == kNoStaticId) return no_match();
    return Value::marker(id);
}

}  // namespace

DecodeResult<std::unique_ptr<PendingPayload>> read_heap_data(SnapshotDecoder& in) {
    auto kind = cbor::read_variant(in, heap_kind_names());
    if (!kind) return std::unexpected(kind.error());
    switch (static_cast<HeapKind>(kind->index)) {
        case HeapKind::Str: {
            auto t = cbor::read_owned_text(in);
            if (!t) return std::unexpected(t.error());
            return held(Str{std::move(*t), 0});
        }
        case HeapKind::Bytes: {
            auto b = in.read_bytes();
            if (!b) return std::unexpected(b.error());
            return held(Bytes{std::string(b->begin(), b->end()), 0});
        }
        case HeapKind::List: return read_sequence_payload(in, false);
        case HeapKind::Tuple: return read_sequence_payload(in, true);
        case HeapKind::NamedTuple: return read_named_tuple(in);
        case HeapKind::NamedTupleClass: return read_named_tuple_class(in);
        case HeapKind::Dict: return held(read_dict_payload(in));
        case HeapKind::DictKeysView: return read_view<DictKeysView>(in);
        case HeapKind::DictItemsView: return read_view<DictItemsView>(in);
        case HeapKind::DictValuesView: return read_view<DictValuesView>(in);
        case HeapKind::Set: {
            auto s = read_set_payload(in);
            if (!s) return std::unexpected(s.error());
            return held(Set{std::move(*s)});
        }
        case HeapKind::FrozenSet: {
            auto s = read_set_payload(in);
            if (!s) return std::unexpected(s.error());
            return held(FrozenSet{std::move(*s)});
        }
        case HeapKind::Closure: return read_function_payload<Closure>(in);
        case HeapKind::Function: return read_function_payload<Function>(in);
        case HeapKind::Cell: {
            auto v = read_value(in);
            if (!v) return std::unexpected(v.error());
            return held(Cell{*v});
        }
        case HeapKind::Range: {
            Range r;
            auto seen = cbor::read_record(in, kRangeFields, [&](size_t f) -> DecodeResult<void> {
                return store(in.read_i64(), f == 0 ? r.start : f == 1 ? r.stop : r.step);
            });
            if (!seen) return std::unexpected(seen.error());
            if (r.step == 0) return std::unexpected(refusal("snapshot range has a step of 0"));
            return held(r);
        }
        case HeapKind::Slice: {
            Slice s;
            auto seen = cbor::read_record(in, kSliceFields, [&](size_t f) -> DecodeResult<void> {
                return store(read_opt_i64(in), f == 0 ? s.start : f == 1 ? s.stop : s.step);
            });
            if (!seen) return std::unexpected(seen.error());
            return held(s);
        }
        case HeapKind::HostClass: {
            HostClass h;
            auto seen = cbor::read_record(in, kHostClassFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_id16(in), h.identity);
                if (f == 1) return store(read_heap_id(in), h.class_id);
                return store(read_plain_table(in), h.attrs);
            });
            if (!seen) return std::unexpected(seen.error());
            claim(in, h.class_id, {HeapKind::HostClassType});
            return held(std::move(h));
        }
        case HeapKind::HostClassType: {
            HostClassType h;
            auto seen = cbor::read_record(in, kHostClassTypeFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_name_text(in), h.name);
                if (f == 1) return store(read_id16(in), h.identity);
                if (f == 2) return store(in.read_bool(), h.is_dataclass);
                return store(read_plain_table(in), h.attrs);
            });
            if (!seen) return std::unexpected(seen.error());
            return held(std::move(h));
        }
        case HeapKind::Class: return read_class(in);
        case HeapKind::Instance: {
            Instance i;
            auto seen = cbor::read_record(in, kInstanceFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_heap_id(in), i.class_id);
                if (f == 1) {
                    DecodeResult<DictStorage> attrs = read_plain_table(in);
                    if (!attrs) return std::unexpected(attrs.error());
                    i.attrs = std::move(*attrs);
                    return {};
                }
                auto identity = read_identity(in);
                if (!identity) return std::unexpected(identity.error());
                i.identity = *identity;
                return {};
            });
            if (!seen) return std::unexpected(seen.error());
            claim(in, i.class_id, {HeapKind::Class});
            return held(std::move(i));
        }
        case HeapKind::BoundMethod: {
            BoundMethod m;
            auto seen = cbor::read_record(in, kBoundMethodFields, [&](size_t f) -> DecodeResult<void> {
                return store(read_value(in), f == 0 ? m.instance : m.func);
            });
            if (!seen) return std::unexpected(seen.error());
            // A method named by a marker is a class method of a date or time type, bound to the type.
            if (m.func.is(ValueKind::Marker)) {
                const bool type = m.instance.is(ValueKind::Builtin) && m.instance.builtin_variant() == kBuiltinTypeVariant;
                if (!type || !is_datetime_class_method(static_cast<Type>(m.instance.builtin_id()), static_string_text(m.func.marker_id())))
                    return std::unexpected(refusal("snapshot bound method names a class method its type does not have"));
            }
            return held(m);
        }
        case HeapKind::ListIterator: {
            ListIterator it;
            auto seen = cbor::read_record(in, kListIteratorFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_heap_id(in), it.source);
                return store(in.read_u64(), it.position);
            });
            if (!seen) return std::unexpected(seen.error());
            claim(in, it.source, {HeapKind::List});
            return held(it);
        }
        case HeapKind::TupleIterator: {
            TupleIterator it;
            IterSourceForm source;
            auto seen = cbor::read_record(in, kSourceIndexFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_tuple_iter_source(in), source);
                return store(in.read_u64(), it.position);
            });
            if (!seen) return std::unexpected(seen.error());
            if (source.id > HeapId::MAX_VALUE)
                return std::unexpected(cbor::invalid_value(cbor::unsigned_words(source.id), "a heap id of at most 4294967295"));
            it.source = HeapId(static_cast<uint32_t>(source.id));
            claim(in, it.source, {source.variant ? HeapKind::NamedTuple : HeapKind::Tuple});
            return held(it);
        }
        case HeapKind::StringIterator: return read_string_iterator(in);
        case HeapKind::BytesIterator: return read_bytes_iterator(in);
        case HeapKind::RangeIterator: {
            RangeIterator it;
            auto seen = cbor::read_record(in, kRangeIteratorFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 2) return store(in.read_u64(), it.remaining);
                return store(in.read_i64(), f == 0 ? it.next : it.step);
            });
            if (!seen) return std::unexpected(seen.error());
            if (it.step == 0) return std::unexpected(refusal("snapshot range iterator has a step of 0"));
            // Every value still to come fits 64 bits: next + (remaining - 1) * step.
            if (it.remaining > 0) {
                __int128 last = static_cast<__int128>(it.next) + static_cast<__int128>(it.remaining - 1) * it.step;
                if (it.remaining - 1 > (uint64_t{1} << 63) || last > INT64_MAX || last < INT64_MIN)
                    return std::unexpected(refusal("snapshot range iterator runs past the 64-bit integers"));
            }
            return held(it);
        }
        case HeapKind::DictKeyIterator: return read_dict_iterator<DictKeyIterator>(in);
        case HeapKind::DictItemIterator: return read_dict_iterator<DictItemIterator>(in);
        case HeapKind::DictValueIterator: return read_dict_iterator<DictValueIterator>(in);
        case HeapKind::SetIterator: return read_set_iterator(in);
        case HeapKind::CallableIterator: {
            CallableIterator it;
            auto seen = cbor::read_record(in, kCallableIteratorFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 2) return store(in.read_bool(), it.done);
                return store(read_value(in), f == 0 ? it.callable : it.sentinel);
            });
            if (!seen) return std::unexpected(seen.error());
            return held(it);
        }
        case HeapKind::MapFilter: return read_map_filter(in);
        case HeapKind::LongInt: {
            auto v = read_big_int(in);
            if (!v) return std::unexpected(v.error());
            // A value that fits 64 bits is an `Int`, never a heap big integer.
            if (mpz_fits_slong_p(v->raw())) return std::unexpected(refusal("snapshot big integer fits a 64-bit integer"));
            return held(LongInt{std::move(*v)});
        }
        case HeapKind::Complex: {
            Complex c;
            auto seen = cbor::read_record(in, kComplexFields, [&](size_t f) -> DecodeResult<void> {
                return store(in.read_f64(), f == 0 ? c.real : c.imag);
            });
            if (!seen) return std::unexpected(seen.error());
            return held(c);
        }
        case HeapKind::Module: return read_module(in);
        case HeapKind::Partial: {
            Partial p;
            auto seen = cbor::read_record(in, kPartialFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_value(in), p.func);
                if (f == 1) return store(read_value_vec(in), p.args);
                return store(read_value_pair_vec(in), p.kwargs);
            });
            if (!seen) return std::unexpected(seen.error());
            return held(std::move(p));
        }
        case HeapKind::GenericAlias: {
            GenericAlias a;
            auto seen = cbor::read_record(in, kAliasFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_alias_origin(in), a.origin);
                return store(read_value(in), a.args);
            });
            if (!seen) return std::unexpected(seen.error());
            if (auto r = claim_ref(in, a.args, {HeapKind::Tuple}, "a generic alias's argument tuple"); !r) return std::unexpected(r.error());
            return held(a);
        }
        case HeapKind::Union: {
            Union u;
            auto seen = cbor::read_record(in, kUnionFields, [&](size_t) { return store(read_value(in), u.args); });
            if (!seen) return std::unexpected(seen.error());
            if (auto r = claim_ref(in, u.args, {HeapKind::Tuple}, "a union's member tuple"); !r) return std::unexpected(r.error());
            return held(u);
        }
        case HeapKind::Deque: {
            Deque q;
            auto seen = cbor::read_record(in, kDequeFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return store(read_value_vec(in), q.buffer);
                    case 1: return store(read_opt_u64(in), q.maxlen);
                    case 2: return store(in.read_bool(), q.contains_refs);
                    default: return store(in.read_u64(), q.state);
                }
            });
            if (!seen) return std::unexpected(seen.error());
            if (auto r = check_flag(q.contains_refs, any_ref(q.buffer), "deque"); !r) return std::unexpected(r.error());
            if (q.maxlen && q.buffer.size() > *q.maxlen)
                return std::unexpected(refusal("snapshot deque holds more items than its maxlen"));
            q.len = q.buffer.size();
            return held(std::move(q));
        }
        case HeapKind::DequeIterator: {
            // A counter other than the deque's is kept: the iterator's next step fails.
            DequeIterator it;
            auto seen = cbor::read_record(in, kDequeIteratorFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_heap_id(in), it.source);
                if (f == 1) return store(in.read_u64(), it.position);
                return store(in.read_u64(), it.state);
            });
            if (!seen) return std::unexpected(seen.error());
            claim(in, it.source, {HeapKind::Deque});
            return held(it);
        }
        case HeapKind::Coroutine: {
            Coroutine c;
            auto seen = cbor::read_record(in, kCoroutineFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return store(read_function_id(in), c.function);
                    case 1: return store(read_value_vec(in), c.namespace_);
                    case 2: {
                        auto st = cbor::read_unit_variant(in, NameTable(kCoroutineStates));
                        if (!st) return std::unexpected(st.error());
                        c.state = static_cast<Coroutine::State>(*st);
                        return {};
                    }
                    default: return store(read_opt_heap_id(in), c.globals);
                }
            });
            if (!seen) return std::unexpected(seen.error());
            if (c.globals) claim(in, *c.globals, {HeapKind::Dict});
            return held(std::move(c));
        }
        case HeapKind::ExtFunction: {
            // `DumpedExtFunction`: the name alone (not asynchronous), or {"n", "a"}.
            ExtFunction f;
            if (auto peek = in.peek_kind(); peek && *peek == cbor::ItemKind::String) {
                auto t = in.read_text();
                if (!t) return std::unexpected(t.error());
                f.name = RcStr(*t);
                return held(std::move(f));
            }
            bool async = false;
            auto read = cbor::read_name_or_record(
                in, "DumpedExtFunction", [&](std::string_view name) { f.name = RcStr(name); },
                [&](cbor::BufRef map) {
                    return cbor::buffered_record(map, kExtFunctionFields, "DumpedExtFunction", [&](size_t g, cbor::BufRef v) -> DecodeResult<void> {
                        if (g == 1) return store(cbor::buffered_bool(v), async);
                        auto name = cbor::buffered_string(v);
                        if (!name) return std::unexpected(name.error());
                        f.name = RcStr(*name);
                        return {};
                    });
                });
            if (!read) return std::unexpected(read.error());
            f.flag = async ? 1 : 0;
            return held(std::move(f));
        }
        case HeapKind::LruCache: {
            LruCache c;
            std::optional<Value> wrapped;
            std::vector<LruEntry> entries;
            auto seen = cbor::read_record(in, kLruFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return store(read_opt_value(in), wrapped);
                    case 1: return store(read_opt_u64(in), c.maxsize);
                    case 2: return store(in.read_bool(), c.typed);
                    case 3: return store(in.read_u64(), c.hits);
                    case 4: return store(in.read_u64(), c.misses);
                    case 5:
                        return cbor::read_sequence(in, entries, [&]() -> DecodeResult<LruEntry> {
                            LruEntry x;
                            auto s = cbor::read_record(in, kLruEntryFields, [&](size_t g) -> DecodeResult<void> {
                                if (g == 0) return store(read_value(in), x.key);
                                if (g == 1) return store(read_value(in), x.value);
                                return store(in.read_u64(), g == 2 ? x.hash : x.stamp);
                            });
                            if (!s) return std::unexpected(s.error());
                            return x;
                        });
                    default: return store(in.read_u64(), c.clock);
                }
            });
            if (!seen) return std::unexpected(seen.error());
            c.wrapped = wrapped.value_or(Value::absent());
            c.cache = LruStorage::with_capacity(entries.size());
            for (const LruEntry& x : entries) {
                if (x.key.is_undefined() && (!x.value.is_undefined() || x.hash != 0))
                    return std::unexpected(refusal("snapshot cache has a deleted entry that holds a value"));
                c.cache.entries.push_back(x);
            }
            c.cache.rebuild_index();
            return held(std::move(c));
        }
        case HeapKind::Exception: {
            auto exc = read_simple_exception(in);
            if (!exc) return std::unexpected(exc.error());
            if (exc->chain) {
                if (exc->chain->cause) claim(in, *exc->chain->cause, {HeapKind::Exception});
                if (exc->chain->context) claim(in, *exc->chain->context, {HeapKind::Exception});
            }
            return held(Exception{std::move(*exc), std::nullopt});
        }
        case HeapKind::Date: return read_date(in);
        case HeapKind::DateTime: return read_datetime(in);
        case HeapKind::Time: return read_time(in);
        case HeapKind::TimeDelta: return read_timedelta(in);
        case HeapKind::TimeZone: return read_timezone(in);
        case HeapKind::DataclassField: return read_dataclass_field(in);
        case HeapKind::DataclassMethod: return read_dataclass_method(in);
        case HeapKind::DataclassParams: return read_dataclass_params(in);
        default:
            if (auto future = read_future_payload(in, static_cast<HeapKind>(kind->index))) return std::move(*future);
            if (auto module = read_module_payload(in, static_cast<HeapKind>(kind->index))) return std::move(*module);
            return std::unexpected(refusal(
                fmt::format("heap objects of kind `{}` have no snapshot reader", heap_kind_names()[kind->index])));
    }
}

std::optional<std::string> check_loaded_entry(HeapEntry& e, uint64_t index, const StableHeap<HeapEntry>& slots) {
    switch (e.kind()) {
        case HeapKind::StringIterator: {
            const StringIterator& it = e.data<StringIterator>();
            if (!it.string.is_ref()) return std::nullopt;
            const std::string_view text = slots.slot_ptr(it.string.heap_id().index())->data<Str>().text;
            if (it.position > text.size() ||
                (it.position < text.size() && (static_cast<uint8_t>(text[it.position]) & 0xC0) == 0x80))
                return fmt::format("snapshot heap entry {}: a string iterator's offset is not on a character boundary", index);
            return std::nullopt;
        }
        default:
            if (auto problem = check_loaded_future_entry(e, index, slots)) return problem;
            return check_loaded_module_entry(e, index, slots);
    }
}

}  // namespace orvik::snapshot
