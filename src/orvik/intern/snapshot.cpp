#include "orvik/intern/snapshot.h"

#include <fmt/format.h>

#include <set>

#include "orvik_cbor/records.h"
#include "orvik_types/format.h"

namespace orvik {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;

void write_big_int(Encoder& out, const types::BigInt& value) {
    out.write_array_header(2);
    const int sign = mpz_sgn(value.raw());
    out.write_i64(sign);
    const size_t words = sign == 0 ? 0 : (mpz_sizeinbase(value.raw(), 2) + 31) / 32;
    std::vector<uint32_t> digits(words);
    size_t count = 0;
    if (words) mpz_export(digits.data(), &count, -1, sizeof(uint32_t), 0, 0, value.raw());
    out.write_array_header(count);
    for (size_t i = 0; i < count; ++i) out.write_u64(digits[i]);
}

void write_interns(Encoder& out, const Interns& interns, const FunctionRecordWriter& write_function) {
    out.write_text("interns");
    out.write_map_header(7);

    out.write_text("strings");
    out.write_array_header(interns.string_count());
    for (uint64_t i = 0; i < interns.string_count(); ++i)
        out.write_text(interns.string_entry(StringId(static_cast<uint32_t>(129 + i))).text());

    out.write_text("bytes");
    out.write_array_header(interns.bytes_count());
    for (uint64_t i = 0; i < interns.bytes_count(); ++i)
        out.write_bytes(interns.get_bytes(BytesId(static_cast<uint32_t>(i))).bytes);

    out.write_text("long_ints");
    out.write_array_header(interns.long_int_count());
    for (uint64_t i = 0; i < interns.long_int_count(); ++i)
        write_big_int(out, interns.get_long_int(LongIntId(static_cast<uint32_t>(i))).value);

    out.write_text("functions");
    out.write_array_header(interns.function_count());
    for (uint64_t i = 0; i < interns.function_count(); ++i)
        write_function(out, interns.function_ptr(FunctionId(static_cast<uint32_t>(i))));

    out.write_text("frozen_functions");
    interns.with_frozen_functions([&](const Interns::FrozenFunctions& frozen) {
        out.write_map_header(frozen.size());
        for (const auto& [kind, id] : frozen) {
            out.write_text(frozen_function_name(kind));
            out.write_u64(id.value);
        }
    });

    out.write_text("eval_sources");
    out.write_array_header(interns.eval_source_count());
    for (uint64_t i = 0; i < interns.eval_source_count(); ++i) out.write_text(interns.eval_source(i).view());

    out.write_text("file_sources");
    out.write_array_header(interns.file_source_count());
    for (uint64_t i = 0; i < interns.file_source_count(); ++i) {
        const FileSource& f = interns.file_source(i);
        out.write_map_header(2);
        out.write_text("path");
        out.write_text(f.path.view());
        out.write_text("source");
        out.write_text(f.source.view());
    }
}

namespace {

void write_ids(Encoder& out, const std::vector<StringId>& ids) {
    out.write_array_header(ids.size());
    for (StringId id : ids) out.write_u64(id.value);
}
template <class T, class F>
void write_optional(Encoder& out, const std::optional<T>& v, F write) {
    if (v)
        write(*v);
    else
        out.write_null();
}
void write_slots(Encoder& out, const std::vector<uint16_t>& slots) {
    out.write_array_header(slots.size());
    for (uint16_t s : slots) out.write_u64(s);
}
void write_optional_uints(Encoder& out, const std::vector<std::optional<uint64_t>>& items) {
    out.write_array_header(items.size());
    for (const auto& v : items) write_optional(out, v, [&](uint64_t x) { out.write_u64(x); });
}

}  // namespace

void write_function_map(Encoder& out, const FunctionMapForm& f, const std::function<void(Encoder&)>& write_code) {
    out.write_map_header(10 + (f.t ? 1 : 0) + (f.q.empty() ? 0 : 1));
    out.write_text("N");
    out.write_map_header(4);
    out.write_text("P");
    out.write_map_header(3);
    out.write_text("F");
    out.write_u64(f.name_position.file);
    out.write_text("S");
    out.write_u64(f.name_position.start);
    out.write_text("E");
    out.write_u64(f.name_position.end);
    out.write_text("N");
    out.write_u64(f.name.value);
    out.write_text("I");
    write_optional(out, f.name_slot, [&](uint16_t s) { out.write_u64(s); });
    out.write_text("S");
    static constexpr const char* kScopeLetters[] = {"L", "G", "C", "V", "N"};
    ORVIK_ASSERT(f.name_scope < 5);
    out.write_text(kScopeLetters[f.name_scope]);

    out.write_text("S");
    out.write_map_header(8);
    out.write_text("P");
    write_optional(out, f.positional_only, [&](const auto& ids) { write_ids(out, ids); });
    out.write_text("Q");
    out.write_u64(f.positional_only_defaults);
    out.write_text("A");
    write_optional(out, f.args, [&](const auto& ids) { write_ids(out, ids); });
    out.write_text("B");
    out.write_u64(f.args_defaults);
    out.write_text("V");
    write_optional(out, f.var_args, [&](StringId id) { out.write_u64(id.value); });
    out.write_text("K");
    write_optional(out, f.kwonly, [&](const auto& ids) { write_ids(out, ids); });
    out.write_text("M");
    write_optional(out, f.kwonly_defaults, [&](const auto& items) { write_optional_uints(out, items); });
    out.write_text("W");
    write_optional(out, f.var_kwargs, [&](StringId id) { out.write_u64(id.value); });

    out.write_text("Z");
    out.write_u64(f.namespace_size);
    out.write_text("E");
    write_slots(out, f.e_slots);
    out.write_text("F");
    write_slots(out, f.free_var_slots);
    out.write_text("C");
    write_slots(out, f.cell_var_slots);
    out.write_text("P");
    write_optional_uints(out, f.p_items);
    out.write_text("D");
    out.write_u64(f.d);
    out.write_text("A");
    out.write_bool(f.a);
    if (f.t) {
        out.write_text("T");
        out.write_u64(*f.t);
    }
    if (!f.q.empty()) {
        out.write_text("Q");
        out.write_text(f.q);
    }
    out.write_text("B");
    write_code(out);
}

// ---- reading --------------------------------------------------------------------------------

DecodeResult<types::BigInt> read_big_int(Decoder& in) {
    if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
    auto sign = in.read_i8();
    if (!sign) return std::unexpected(sign.error());
    if (*sign < -1 || *sign > 1)
        return std::unexpected(cbor::invalid_value(cbor::integer_words(*sign), "a sign of -1, 0, or 1"));
    std::vector<uint32_t> digits;
    if (auto r = cbor::read_sequence(in, digits, [&] { return in.read_u32(); }); !r) return std::unexpected(r.error());
    // The writer's form is the only one: a zero sign with no digits, or a non-zero sign over a
    // magnitude whose most significant digit is not zero. Anything else is a forged value.
    if (*sign == 0 && !digits.empty())
        return std::unexpected(cbor::error_message("invalid big integer: sign 0 with digits"));
    if (*sign != 0 && digits.empty())
        return std::unexpected(cbor::error_message(fmt::format("invalid big integer: sign {} without digits", *sign)));
    if (!digits.empty() && digits.back() == 0)
        return std::unexpected(cbor::error_message("invalid big integer: a most significant digit of zero"));
    types::BigInt value;
    if (!digits.empty()) mpz_import(value.raw(), digits.size(), -1, sizeof(uint32_t), 0, 0, digits.data());
    if (*sign < 0) mpz_neg(value.raw(), value.raw());
    return value;
}

namespace {

constexpr cbor::Field kInternsFields[] = {
    {"strings"},   {"bytes"},        {"long_ints"},
    {"functions"}, {"frozen_functions", cbor::Presence::MayBeMissing},
    {"eval_sources"}, {"file_sources", cbor::Presence::MayBeMissing},
};
constexpr cbor::Field kFileSourceFields[] = {{"path"}, {"source"}};

const std::array<std::string_view, kFrozenFunctionCount> kFrozenNameTable = [] {
    std::array<std::string_view, kFrozenFunctionCount> names{};
    for (size_t i = 0; i < kFrozenFunctionCount; ++i) names[i] = frozen_function_name(static_cast<FrozenFunctionKind>(i));
    return names;
}();

}  // namespace

DecodeResult<Interns> read_interns(Decoder& in, const FunctionRecordReader& read_function) {
    std::vector<std::string_view> strings;
    std::vector<std::string> bytes;
    std::vector<types::BigInt> long_ints;
    std::vector<std::shared_ptr<FunctionRecord>> functions;
    Interns::FrozenFunctions frozen;
    std::vector<std::string_view> eval_sources;
    std::vector<FileSource> file_sources;

    auto record = cbor::read_record(in, kInternsFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return cbor::read_sequence(in, strings, [&] { return in.read_text(); });
            case 1:
                return cbor::read_sequence(in, bytes, [&]() -> DecodeResult<std::string> {
                    auto b = in.read_bytes();
                    if (!b) return std::unexpected(b.error());
                    return std::string(b->begin(), b->end());
                });
            case 2: return cbor::read_sequence(in, long_ints, [&] { return read_big_int(in); });
            case 3: return cbor::read_sequence(in, functions, [&] { return read_function(in); });
            case 4:
                return cbor::for_each_entry(in, [&]() -> DecodeResult<void> {
                    auto kind = cbor::read_unit_variant(in, cbor::NameTable(kFrozenNameTable));
                    if (!kind) return std::unexpected(kind.error());
                    auto id = in.read_u32();
                    if (!id) return std::unexpected(id.error());
                    // A key given twice keeps the later value.
                    frozen.insert_or_assign(static_cast<FrozenFunctionKind>(*kind), FunctionId(*id));
                    return {};
                });
            case 5: return cbor::read_sequence(in, eval_sources, [&] { return in.read_text(); });
            default:
                return cbor::read_sequence(in, file_sources, [&]() -> DecodeResult<FileSource> {
                    std::string_view path, source;
                    auto r = cbor::read_record(in, kFileSourceFields, [&](size_t f) -> DecodeResult<void> {
                        auto t = in.read_text();
                        if (!t) return std::unexpected(t.error());
                        (f == 0 ? path : source) = *t;
                        return {};
                    });
                    if (!r) return std::unexpected(r.error());
                    return FileSource{RcStr(path), RcStr(source)};
                });
        }
    });
    if (!record) return std::unexpected(record.error());

    // The static ids the snapshot leaves out come from the texts.
    InternParts parts;
    parts.strings.reserve(strings.size());
    for (std::string_view text : strings) {
        const uint16_t s = static_string_lookup(text);
        parts.strings.push_back(s != kNoStaticId ? InternEntry::for_static(s) : InternEntry::owned(text));
    }
    parts.bytes = std::move(bytes);
    parts.long_ints = std::move(long_ints);
    parts.functions = std::move(functions);
    parts.frozen = std::move(frozen);
    for (std::string_view e : eval_sources) parts.eval_sources.emplace_back(e);
    parts.file_sources = std::move(file_sources);
    auto interns = rebuild_interner_maps(std::move(parts));
    if (!interns) return std::unexpected(cbor::error_message(std::move(interns.error())));
    return std::move(*interns);
}

std::expected<Interns, std::string> rebuild_interner_maps(InternParts parts) {
    // Texts of fewer than two bytes are reserved for ids 0 to 128, and no text may be stored
    // twice (static or not).
    Interns interns;
    std::set<std::string_view> texts;
    for (InternEntry& entry : parts.strings) {
        const std::string_view text = entry.text();
        if (text.size() < 2 || !texts.insert(text).second)
            return std::unexpected("duplicate or reserved interned string " + types::debug_quoted_str(text));
        // The text stays where it is: an owned buffer moves with its entry, a static one is
        // constant data.
        interns.append_string(std::move(entry));
    }
    for (std::string& b : parts.bytes) interns.add_bytes(std::move(b));
    for (types::BigInt& v : parts.long_ints) {
        const uint64_t h = long_int_hash(v);
        interns.add_long_int(std::move(v), h);
    }
    for (auto& f : parts.functions) interns.add_function(std::move(f));
    for (const auto& [kind, id] : parts.frozen) interns.set_frozen_function(kind, id);
    for (RcStr& e : parts.eval_sources) interns.add_eval_source(std::move(e));
    for (FileSource& f : parts.file_sources) interns.add_file_source(std::move(f));
    return interns;
}

}  // namespace orvik
