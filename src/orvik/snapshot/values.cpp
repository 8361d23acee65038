#include "orvik/snapshot/values.h"

#include <fmt/format.h>

#include "orvik/intern/interns.h"
#include "orvik/snapshot/names.h"
#include "orvik/runtime/static_strings.h"
#include "orvik_platform/panic.h"

namespace orvik::snapshot {

using cbor::DecodeError;
using cbor::Decoder;
using cbor::NameTable;

namespace {

constexpr std::string_view kTypeExpectation = "a type variant name or a legacy exception map";

}  // namespace

// ---- exception types ------------------------------------------------------------------------

void write_exc_type(Encoder& out, types::ExcType type) { out.write_text(types::exc_type_member_name(type)); }

void write_exc_type_form(Encoder& out, types::ExcType type) {
    out.write_map_header(1);
    out.write_text("Exception");
    write_exc_type(out, type);
}

DecodeResult<types::ExcType> read_exc_type(Decoder& in) {
    auto i = cbor::read_unit_variant(in, exc_type_names());
    if (!i) return std::unexpected(i.error());
    return static_cast<types::ExcType>(*i);
}

void write_graph_type(Encoder& out, types::GraphBuiltinType type) {
    const std::string_view name = graph_type_names()[static_cast<size_t>(type.kind())];
    if (auto exc = type.exc_type()) {
        out.write_map_header(1);
        out.write_text(name);
        write_exc_type(out, *exc);
        return;
    }
    out.write_text(name);
}

DecodeResult<types::GraphBuiltinType> read_graph_type(Decoder& in) {
    auto v = cbor::read_variant(in, graph_type_names());
    if (!v) return std::unexpected(v.error());
    const auto kind = static_cast<types::GraphBuiltinKind>(v->index);
    if (kind == types::GraphBuiltinKind::Exception) {
        auto exc = read_exc_type(in);
        if (!exc) return std::unexpected(exc.error());
        return types::GraphBuiltinType::exception(*exc);
    }
    if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
    return types::GraphBuiltinType(kind);
}

DecodeResult<types::ExcType> read_buffered_exc_type(BufRef item) {
    auto v = cbor::buffered_variant(item, exc_type_names(), cbor::BareName::TextBytesOrIndex);
    if (!v) return std::unexpected(v.error());
    if (auto u = cbor::buffered_expect_unit(*v); !u) return std::unexpected(u.error());
    return static_cast<types::ExcType>(v->index);
}

// ---- builtin references ---------------------------------------------------------------------

void write_builtin_ref(Encoder& out, BuiltinRef ref) {
    out.write_map_header(1);
    if (ref.kind == BuiltinRef::Kind::Function) {
        out.write_text("Function");
        out.write_text(types::builtins_name(static_cast<types::Builtins>(ref.id)));
    } else {
        out.write_text("Type");
        out.write_text(type_variant_name(static_cast<Type>(ref.id)));
    }
}

namespace {

BuiltinRef function_ref(size_t index) {
    // The function `type` is the builtin type `Type`.
    if (static_cast<types::Builtins>(index) == types::Builtins::Type) return BuiltinRef::type(Type::Type);
    return BuiltinRef::function(static_cast<types::Builtins>(index));
}

DecodeResult<Type> type_by_name(std::string_view name) {
    auto i = runtime_type_names().find(name);
    if (!i) return std::unexpected(cbor::unknown_variant(name, runtime_type_names()));
    return static_cast<Type>(*i);
}

// The words for an item the builtin type reader does not take: integers beyond 64 bits say
// so ("integer `n` as i128").
std::string type_item_words(BufRef item) {
    std::string words = item.describe();
    if (item.kind() == cbor::BufKind::I128) words += " as i128";
    if (item.kind() == cbor::BufKind::U128) words += " as u128";
    return words;
}

}  // namespace

DecodeResult<Type> read_builtin_type(Decoder& in) {
    auto kind = in.peek_kind();
    if (!kind) return std::unexpected(kind.error());
    switch (*kind) {
        case cbor::ItemKind::String: {
            auto t = in.read_text();
            if (!t) return std::unexpected(t.error());
            return type_by_name(*t);
        }
        case cbor::ItemKind::IndefiniteString: {
            std::string joined;
            if (auto r = in.read_chunks(joined); !r) return std::unexpected(r.error());
            return type_by_name(joined);
        }
        case cbor::ItemKind::Map:
        case cbor::ItemKind::IndefiniteMap: {
            // The legacy exception map {"Exception": name}.
            auto header = in.read_map_header();
            if (!header) return std::unexpected(header.error());
            if ((*header && **header == 0) || (!*header && in.at_break())) {
                if (!*header) in.consume_break();
                return std::unexpected(cbor::invalid_length(0, kTypeExpectation));
            }
            auto key = in.read_text();
            if (!key) return std::unexpected(key.error());
            if (*key != "Exception") return std::unexpected(cbor::unknown_variant(*key, NameTable(kLegacyExceptionKey)));
            auto exc = read_exc_type(in);
            if (!exc) return std::unexpected(exc.error());
            uint64_t entries = 1;
            if (*header) {
                entries = **header;
            } else {
                for (;;) {
                    if (in.at_end()) return std::unexpected(DecodeError::end_of_input());
                    if (in.consume_break()) break;
                    if (auto s = in.skip(); !s) return std::unexpected(s.error());
                    if (auto s = in.skip(); !s) return std::unexpected(s.error());
                    ++entries;
                }
            }
            if (entries != 1) return std::unexpected(cbor::invalid_length(entries, "1 element in map"));
            return exc_type_builtin_type(*exc);
        }
        default: {
            auto item = cbor::BufferedValue::read(in);
            if (!item) return std::unexpected(item.error());
            return std::unexpected(cbor::invalid_type(type_item_words(item->root()), kTypeExpectation));
        }
    }
}

DecodeResult<Type> read_buffered_builtin_type(BufRef item) {
    if (item.kind() == cbor::BufKind::Text) return type_by_name(item.text());
    if (item.kind() != cbor::BufKind::Map) return std::unexpected(cbor::invalid_type(type_item_words(item), kTypeExpectation));
    if (item.count() == 0) return std::unexpected(cbor::invalid_length(0, kTypeExpectation));
    BufRef key = item.first_child();
    auto name = cbor::buffered_string(key);
    if (!name) return std::unexpected(name.error());
    if (*name != "Exception") return std::unexpected(cbor::unknown_variant(*name, NameTable(kLegacyExceptionKey)));
    auto exc = read_buffered_exc_type(key.next_sibling());
    if (!exc) return std::unexpected(exc.error());
    if (item.count() > 1) return std::unexpected(cbor::invalid_length(item.count(), "1 element in map"));
    return exc_type_builtin_type(*exc);
}

DecodeResult<BuiltinRef> read_builtin_ref(Decoder& in) {
    auto kind = cbor::read_variant(in, NameTable(kBuiltinRefKinds));
    if (!kind) return std::unexpected(kind.error());
    switch (kind->index) {
        case 0: {
            auto f = cbor::read_unit_variant(in, builtin_function_names());
            if (!f) return std::unexpected(f.error());
            return function_ref(*f);
        }
        case 1: {
            auto e = read_exc_type(in);
            if (!e) return std::unexpected(e.error());
            return BuiltinRef::type(exc_type_builtin_type(*e));
        }
        default: {
            auto t = read_builtin_type(in);
            if (!t) return std::unexpected(t.error());
            return BuiltinRef::type(*t);
        }
    }
}

DecodeResult<BuiltinRef> read_buffered_builtin_ref(BufRef item) {
    auto kind = cbor::buffered_variant(item, NameTable(kBuiltinRefKinds));
    if (!kind) return std::unexpected(kind.error());
    auto payload = cbor::buffered_expect_payload(*kind);
    if (!payload) return std::unexpected(payload.error());
    switch (kind->index) {
        case 0: {
            auto f = cbor::buffered_variant(*payload, builtin_function_names(), cbor::BareName::TextBytesOrIndex);
            if (!f) return std::unexpected(f.error());
            if (auto u = cbor::buffered_expect_unit(*f); !u) return std::unexpected(u.error());
            return function_ref(f->index);
        }
        case 1: {
            auto e = read_buffered_exc_type(*payload);
            if (!e) return std::unexpected(e.error());
            return BuiltinRef::type(exc_type_builtin_type(*e));
        }
        default: {
            auto t = read_buffered_builtin_type(*payload);
            if (!t) return std::unexpected(t.error());
            return BuiltinRef::type(*t);
        }
    }
}

// ---- the os module's environ property -------------------------------------------------------

void write_property_ref(Encoder& out) {
    out.write_map_header(1);
    out.write_text("Os");
    out.write_text("GetEnviron");
}

DecodeResult<void> read_property_ref(Decoder& in) {
    auto kind = cbor::read_variant(in, NameTable(kPropertyKinds));
    if (!kind) return std::unexpected(kind.error());
    auto p = cbor::read_unit_variant(in, NameTable(kOsProperties));
    if (!p) return std::unexpected(p.error());
    return {};
}

DecodeResult<void> read_buffered_property_ref(BufRef item) {
    auto kind = cbor::buffered_variant(item, NameTable(kPropertyKinds));
    if (!kind) return std::unexpected(kind.error());
    auto payload = cbor::buffered_expect_payload(*kind);
    if (!payload) return std::unexpected(payload.error());
    auto p = cbor::buffered_variant(*payload, NameTable(kOsProperties), cbor::BareName::TextBytesOrIndex);
    if (!p) return std::unexpected(p.error());
    return cbor::buffered_expect_unit(*p);
}

// ---- module functions -----------------------------------------------------------------------

namespace {

constexpr cbor::Field kDataclassOptionsFields[] = {{"eq"}, {"frozen"}};
constexpr uint8_t kConfigured = static_cast<uint8_t>(DataclassesFunction::Configured);

}  // namespace

void write_module_function(Encoder& out, const ModuleFunctionName& f) {
    out.write_map_header(1);
    out.write_text(function_module_name(f.module));
    if (f.module == FunctionModule::Dataclasses && f.member == kConfigured) {
        const DataclassOptions o = f.options.value_or(DataclassOptions{});
        out.write_map_header(1);
        out.write_text("Configured");
        out.write_map_header(2);
        out.write_text("eq");
        out.write_bool(o.eq);
        out.write_text("frozen");
        out.write_bool(o.frozen);
        return;
    }
    out.write_text(module_function_member_name(f.module, f.member));
}

Value module_function_value(const ModuleFunctionName& f) {
    const uint8_t module = static_cast<uint8_t>(f.module);
    if (f.module == FunctionModule::Dataclasses)
        return Value::module_function(
            module, dataclasses_function_id(static_cast<DataclassesFunction>(f.member), f.options.value_or(DataclassOptions{})));
    return Value::module_function(module, f.member);
}

DecodeResult<ModuleFunctionName> read_module_function(Decoder& in) {
    auto module = cbor::read_variant(in, function_module_names());
    if (!module) return std::unexpected(module.error());
    const auto m = static_cast<FunctionModule>(module->index);
    auto member = cbor::read_variant(in, module_function_names(m));
    if (!member) return std::unexpected(member.error());
    ModuleFunctionName f{m, static_cast<uint8_t>(member->index), std::nullopt};
    if (m == FunctionModule::Dataclasses && f.member == kConfigured) {
        DataclassOptions o;
        auto seen = cbor::read_record(in, kDataclassOptionsFields, [&](size_t field) -> DecodeResult<void> {
            auto b = in.read_bool();
            if (!b) return std::unexpected(b.error());
            (field == 0 ? o.eq : o.frozen) = *b;
            return {};
        });
        if (!seen) return std::unexpected(seen.error());
        f.options = o;
        return f;
    }
    if (auto u = cbor::expect_unit(*member); !u) return std::unexpected(u.error());
    return f;
}

DecodeResult<ModuleFunctionName> read_buffered_module_function(BufRef item) {
    auto module = cbor::buffered_variant(item, function_module_names());
    if (!module) return std::unexpected(module.error());
    auto payload = cbor::buffered_expect_payload(*module);
    if (!payload) return std::unexpected(payload.error());
    const auto m = static_cast<FunctionModule>(module->index);
    auto member = cbor::buffered_variant(*payload, module_function_names(m));
    if (!member) return std::unexpected(member.error());
    ModuleFunctionName f{m, static_cast<uint8_t>(member->index), std::nullopt};
    if (m == FunctionModule::Dataclasses && f.member == kConfigured) {
        auto options = cbor::buffered_expect_payload(*member);
        if (!options) return std::unexpected(options.error());
        DataclassOptions o;
        auto seen = cbor::buffered_record(*options, kDataclassOptionsFields, "DataclassOptions",
                                          [&](size_t field, BufRef value) -> DecodeResult<void> {
                                              auto b = cbor::buffered_bool(value);
                                              if (!b) return std::unexpected(b.error());
                                              (field == 0 ? o.eq : o.frozen) = *b;
                                              return {};
                                          });
        if (!seen) return std::unexpected(seen.error());
        f.options = o;
        return f;
    }
    if (auto u = cbor::buffered_expect_unit(*member); !u) return std::unexpected(u.error());
    return f;
}

// ---- values ---------------------------------------------------------------------------------

namespace {

void letter_map(Encoder& out, char letter) {
    const uint8_t head[3] = {0xA1, 0x61, static_cast<uint8_t>(letter)};
    out.write_raw(head);
}

}  // namespace

void write_value(Encoder& out, const Value& v) {
    ORVIK_ASSERT(v.is_present());
    switch (v.kind()) {
        case ValueKind::Undefined: out.write_text("U"); return;
        case ValueKind::Ellipsis: out.write_text("E"); return;
        case ValueKind::NotImplemented: out.write_text("N"); return;
        case ValueKind::None: out.write_text("O"); return;
        case ValueKind::Bool: letter_map(out, 'B'), out.write_bool(v.as_bool()); return;
        case ValueKind::Int: letter_map(out, 'I'), out.write_i64(v.as_int()); return;
        case ValueKind::Float: letter_map(out, 'F'), out.write_f64(v.as_float()); return;
        case ValueKind::InternString: letter_map(out, 'T'), out.write_u64(v.string_id().value); return;
        case ValueKind::InlineString: letter_map(out, 'S'), out.write_text(v.inline_text()); return;
        case ValueKind::InternBytes: letter_map(out, 'R'), out.write_u64(v.bytes_id().value); return;
        case ValueKind::InternLongInt: letter_map(out, 'L'), out.write_u64(v.long_int_id().value); return;
        case ValueKind::Builtin:
            letter_map(out, 'A');
            write_builtin_ref(out, v.builtin_variant() == kBuiltinFunctionVariant
                                       ? BuiltinRef{BuiltinRef::Kind::Function, static_cast<uint8_t>(v.builtin_id())}
                                       : BuiltinRef{BuiltinRef::Kind::Type, static_cast<uint8_t>(v.builtin_id())});
            return;
        case ValueKind::ModuleFunction: {
            auto f = decode_module_function(v.module_id(), v.module_function_id());
            ORVIK_ASSERT(f.has_value());
            letter_map(out, 'M');
            write_module_function(out, *f);
            return;
        }
        case ValueKind::DefFunction: letter_map(out, 'D'), out.write_u64(v.function_id().value); return;
        case ValueKind::Marker: letter_map(out, 'K'), out.write_text(static_string_text(v.marker_id())); return;
        case ValueKind::Property: letter_map(out, 'P'), write_property_ref(out); return;
        case ValueKind::Ref: letter_map(out, 'C'), out.write_u64(v.heap_id().value); return;
    }
}

void write_opt_value(Encoder& out, const Value& v) {
    if (v.is_present())
        write_value(out, v);
    else
        out.write_null();
}

void write_values(Encoder& out, std::span<const Value> values) {
    out.write_array_header(values.size());
    for (const Value& v : values) write_value(out, v);
}

DecodeResult<Value> read_value(SnapshotDecoder& in) {
    auto letter = cbor::read_variant(in, NameTable(kValueLetters));
    if (!letter) return std::unexpected(letter.error());
    auto u32_id = [&]() { return in.read_u32(); };
    switch (letter->index) {
        case 0:
        case 1:
        case 2:
        case 3: {
            if (auto u = cbor::expect_unit(*letter); !u) return std::unexpected(u.error());
            constexpr Value kUnits[] = {Value::undefined(), Value::ellipsis(), Value::not_implemented(), Value::none()};
            return kUnits[letter->index];
        }
        case 4: {
            auto b = in.read_bool();
            if (!b) return std::unexpected(b.error());
            return Value::boolean(*b);
        }
        case 5: {
            auto i = in.read_i64();
            if (!i) return std::unexpected(i.error());
            return Value::integer(*i);
        }
        case 6: {
            auto f = in.read_f64();
            if (!f) return std::unexpected(f.error());
            return Value::floating(*f);
        }
        case 7: {
            auto id = u32_id();
            if (!id) return std::unexpected(id.error());
            if (*id > StringId::MAX_VALUE)
                return std::unexpected(cbor::invalid_value(cbor::unsigned_words(*id), "a string id of at most 2147483647"));
            if (*id >= 129) in.ids.note_string(*id);
            return Value::intern_string(StringId(*id));
        }
        case 8: {
            auto t = in.read_text();
            if (!t) return std::unexpected(t.error());
            if (t->size() > kInlineStrMax) return std::unexpected(cbor::error_message("inline string exceeds capacity"));
            // Texts of 0 and 1 bytes are the interned strings 128 and 0..127.
            if (t->empty()) return Value::intern_string(kEmptyStringId);
            if (t->size() == 1) return Value::intern_string(StringId(static_cast<uint8_t>((*t)[0])));
            return Value::inline_string(*t);
        }
        case 9: {
            auto id = u32_id();
            if (!id) return std::unexpected(id.error());
            in.ids.note_bytes(*id);
            return Value::intern_bytes(BytesId(*id));
        }
        case 10: {
            auto id = u32_id();
            if (!id) return std::unexpected(id.error());
            in.ids.note_long_int(*id);
            return Value::intern_long_int(LongIntId(*id));
        }
        case 11: {
            auto b = read_builtin_ref(in);
            if (!b) return std::unexpected(b.error());
            return Value::builtin(b->kind == BuiltinRef::Kind::Function ? kBuiltinFunctionVariant : kBuiltinTypeVariant, b->id);
        }
        case 12: {
            auto f = read_module_function(in);
            if (!f) return std::unexpected(f.error());
            return module_function_value(*f);
        }
        case 13: {
            auto id = u32_id();
            if (!id) return std::unexpected(id.error());
            in.ids.note_function(*id);
            return Value::def_function(FunctionId(*id));
        }
        case 14: {
            auto t = in.read_text();
            if (!t) return std::unexpected(t.error());
            const uint16_t id = static_string_lookup(*t);
            if (id == kNoStaticId) return std::unexpected(cbor::error_message("Matching variant not found"));
            return Value::marker(id);
        }
        case 15: {
            if (auto p = read_property_ref(in); !p) return std::unexpected(p.error());
            return Value::property();
        }
        default: {
            auto id = in.read_u64();
            if (!id) return std::unexpected(id.error());
            if (*id > HeapId::MAX_VALUE)
                return std::unexpected(cbor::invalid_value(cbor::unsigned_words(*id), "a heap id of at most 4294967295"));
            in.ids.heap_refs.push_back(static_cast<uint32_t>(*id));
            return Value::ref_unresolved(HeapId(static_cast<uint32_t>(*id)));
        }
    }
}

// ---- id checks ------------------------------------------------------------------------------

cbor::DecodeResult<void> check_interned_ids(const IdUses& ids, const Interns& interns) {
    auto check = [](uint64_t end, uint64_t count, uint64_t first, const char* what, const char* plural) -> DecodeResult<void> {
        if (end > first + count)
            return std::unexpected(cbor::error_message(
                fmt::format("{} id {} does not exist (the snapshot has {} {})", what, end - 1, count, plural)));
        return {};
    };
    if (auto r = check(ids.string_end, interns.string_count(), 129, "interned string", "interned strings"); !r) return r;
    if (auto r = check(ids.bytes_end, interns.bytes_count(), 0, "interned bytes", "interned byte strings"); !r) return r;
    if (auto r = check(ids.long_int_end, interns.long_int_count(), 0, "interned integer", "interned integers"); !r) return r;
    return check(ids.function_end, interns.function_count(), 0, "function", "functions");
}

}  // namespace orvik::snapshot
