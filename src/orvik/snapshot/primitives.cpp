#include "orvik/snapshot/primitives.h"

#include <fmt/format.h>

#include <limits>

#include "orvik/objects/builtin_type.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/values.h"
#include "orvik/runtime/static_strings.h"

namespace orvik::snapshot {

using cbor::NameTable;

// ---- keyed writers --------------------------------------------------------------------------

void write_key_opt_text(Encoder& out, std::string_view key, const std::optional<std::string_view>& v) {
    out.write_text(key);
    v ? out.write_text(*v) : out.write_null();
}
void write_key_opt_u64(Encoder& out, std::string_view key, const std::optional<uint64_t>& v) {
    out.write_text(key);
    v ? out.write_u64(*v) : out.write_null();
}
void write_key_opt_bool(Encoder& out, std::string_view key, const std::optional<bool>& v) {
    out.write_text(key);
    v ? out.write_bool(*v) : out.write_null();
}
void write_key_texts(Encoder& out, std::string_view key, std::span<const std::string> texts) {
    out.write_text(key);
    out.write_array_header(texts.size());
    for (const std::string& t : texts) out.write_text(t);
}
void write_key_u64s(Encoder& out, std::string_view key, std::span<const uint64_t> values) {
    out.write_text(key);
    out.write_array_header(values.size());
    for (uint64_t v : values) out.write_u64(v);
}
void write_key_id16(Encoder& out, std::string_view key, const std::array<uint8_t, 16>& id) {
    out.write_text(key);
    out.write_bytes(std::span<const uint8_t>(id));
}

// ---- durations ------------------------------------------------------------------------------

namespace {
constexpr cbor::Field kDurationFields[] = {{"secs"}, {"nanos"}};
}

void write_duration(Encoder& out, Duration d) {
    out.write_map_header(2);
    write_key_u64(out, "secs", d.secs);
    write_key_u64(out, "nanos", d.nanos);
}

DecodeResult<Duration> read_duration(Decoder& in) {
    uint64_t secs = 0;
    uint32_t nanos = 0;
    auto seen = cbor::read_record(
        in, kDurationFields,
        [&](size_t field) -> DecodeResult<void> {
            if (field == 0) {
                auto s = in.read_u64();
                if (!s) return std::unexpected(s.error());
                secs = *s;
            } else {
                auto n = in.read_u32();
                if (!n) return std::unexpected(n.error());
                nanos = *n;
            }
            return {};
        },
        cbor::UnknownKeys::Refuse);
    if (!seen) return std::unexpected(seen.error());
    const uint64_t carry = nanos / 1'000'000'000u;
    if (secs > std::numeric_limits<uint64_t>::max() - carry)
        return std::unexpected(cbor::error_message("overflow deserializing Duration"));
    return Duration{secs + carry, static_cast<uint32_t>(nanos % 1'000'000'000u)};
}

DecodeResult<std::optional<Duration>> read_opt_duration(Decoder& in) {
    return cbor::read_optional(in, [&] { return read_duration(in); });
}

// ---- counters, pairs ------------------------------------------------------------------------

void write_u128(Encoder& out, unsigned __int128 v) {
    if (v >> 64 == 0) {
        out.write_u64(static_cast<uint64_t>(v));
        return;
    }
    uint8_t bytes[16];
    for (int i = 15; i >= 0; --i, v >>= 8) bytes[i] = static_cast<uint8_t>(v);
    size_t first = 0;
    while (bytes[first] == 0) ++first;
    out.write_tag(2);
    out.write_bytes(std::span<const uint8_t>(bytes + first, 16 - first));
}

void write_u32_pairs(Encoder& out, std::span<const std::pair<uint32_t, uint32_t>> pairs) {
    out.write_array_header(pairs.size());
    for (const auto& [a, b] : pairs) {
        out.write_array_header(2);
        out.write_u64(a);
        out.write_u64(b);
    }
}

DecodeResult<std::vector<std::pair<uint32_t, uint32_t>>> read_u32_pairs(Decoder& in) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    auto r = cbor::read_sequence(in, out, [&]() -> DecodeResult<std::pair<uint32_t, uint32_t>> {
        if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
        auto a = in.read_u32();
        if (!a) return std::unexpected(a.error());
        auto b = in.read_u32();
        if (!b) return std::unexpected(b.error());
        return std::pair{*a, *b};
    });
    if (!r) return std::unexpected(r.error());
    return out;
}

// ---- identities, characters, optional scalars -----------------------------------------------

DecodeResult<std::array<uint8_t, 16>> read_id16(Decoder& in) {
    auto b = in.read_bytes();
    if (!b) return std::unexpected(b.error());
    if (b->size() != 16) return std::unexpected(cbor::invalid_length(b->size(), "a byte array of length 16"));
    std::array<uint8_t, 16> id;
    std::copy(b->begin(), b->end(), id.begin());
    return id;
}
DecodeResult<std::optional<std::array<uint8_t, 16>>> read_opt_id16(Decoder& in) {
    return cbor::read_optional(in, [&] { return read_id16(in); });
}

DecodeResult<char32_t> read_char(Decoder& in) {
    auto v = in.read_u32();
    if (!v) return std::unexpected(v.error());
    if ((*v >= 0xD800 && *v <= 0xDFFF) || *v > 0x10FFFF)
        return std::unexpected(cbor::invalid_value(cbor::unsigned_words(*v), "a character"));
    return static_cast<char32_t>(*v);
}
DecodeResult<std::optional<char32_t>> read_opt_char(Decoder& in) {
    return cbor::read_optional(in, [&] { return read_char(in); });
}
DecodeResult<std::optional<uint64_t>> read_opt_u64(Decoder& in) {
    return cbor::read_optional(in, [&] { return in.read_u64(); });
}
DecodeResult<std::optional<uint32_t>> read_opt_u32(Decoder& in) {
    return cbor::read_optional(in, [&] { return in.read_u32(); });
}
DecodeResult<std::optional<int32_t>> read_opt_i32(Decoder& in) {
    return cbor::read_optional(in, [&] { return in.read_i32(); });
}
DecodeResult<std::optional<int64_t>> read_opt_i64(Decoder& in) {
    return cbor::read_optional(in, [&] { return in.read_i64(); });
}
DecodeResult<std::optional<bool>> read_opt_bool(Decoder& in) {
    return cbor::read_optional(in, [&] { return in.read_bool(); });
}
DecodeResult<std::optional<std::string>> read_opt_string(Decoder& in) {
    return cbor::read_optional(in, [&] { return cbor::read_owned_text(in); });
}
DecodeResult<std::optional<Value>> read_opt_value(SnapshotDecoder& in) {
    return cbor::read_optional(in, [&] { return read_value(in); });
}

// ---- sequences ------------------------------------------------------------------------------

namespace {

template <class T, class F>
DecodeResult<std::vector<T>> sequence_of(Decoder& in, F read_one) {
    std::vector<T> out;
    if (auto r = cbor::read_sequence(in, out, read_one); !r) return std::unexpected(r.error());
    return out;
}

}  // namespace

DecodeResult<std::vector<std::string>> read_string_vec(Decoder& in) {
    return sequence_of<std::string>(in, [&] { return cbor::read_owned_text(in); });
}
DecodeResult<std::vector<uint16_t>> read_u16_vec(Decoder& in) {
    return sequence_of<uint16_t>(in, [&] { return in.read_u16(); });
}
DecodeResult<std::vector<uint32_t>> read_u32_vec(Decoder& in) {
    return sequence_of<uint32_t>(in, [&] { return in.read_u32(); });
}
DecodeResult<std::optional<std::vector<uint32_t>>> read_opt_u32_vec(Decoder& in) {
    return cbor::read_optional(in, [&] { return read_u32_vec(in); });
}
DecodeResult<std::vector<uint64_t>> read_u64_vec(Decoder& in) {
    return sequence_of<uint64_t>(in, [&] { return in.read_u64(); });
}
DecodeResult<std::vector<std::optional<uint64_t>>> read_opt_u64_vec(Decoder& in) {
    return sequence_of<std::optional<uint64_t>>(in, [&] { return read_opt_u64(in); });
}
DecodeResult<std::vector<Value>> read_value_vec(SnapshotDecoder& in) {
    return sequence_of<Value>(in, [&] { return read_value(in); });
}
DecodeResult<std::vector<std::optional<Value>>> read_opt_value_vec(SnapshotDecoder& in) {
    return sequence_of<std::optional<Value>>(in, [&] { return read_opt_value(in); });
}
DecodeResult<std::vector<std::pair<Value, Value>>> read_value_pair_vec(SnapshotDecoder& in) {
    return sequence_of<std::pair<Value, Value>>(in, [&]() -> DecodeResult<std::pair<Value, Value>> {
        if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
        auto a = read_value(in);
        if (!a) return std::unexpected(a.error());
        auto b = read_value(in);
        if (!b) return std::unexpected(b.error());
        return std::pair{*a, *b};
    });
}

DecodeResult<uint16_t> read_buffered_static_string(cbor::BufRef item) {
    auto text = cbor::buffered_string(item);
    if (!text) return std::unexpected(text.error());
    const uint16_t id = static_string_lookup(*text);
    if (id == kNoStaticId) return std::unexpected(cbor::error_message("Matching variant not found"));
    return id;
}

// ---- enumerations ---------------------------------------------------------------------------

void write_hash_kind(Encoder& out, const HashKind& h) {
    if (h.kind != 1) {
        out.write_text(kHashKinds[h.kind]);
        return;
    }
    out.write_map_header(1);
    write_key_texts(out, "Fields", h.fields);
}

DecodeResult<HashKind> read_hash_kind(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kHashKinds));
    if (!v) return std::unexpected(v.error());
    HashKind h{static_cast<uint8_t>(v->index), {}};
    if (v->index != 1) {
        if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
        return h;
    }
    auto fields = read_string_vec(in);
    if (!fields) return std::unexpected(fields.error());
    h.fields = std::move(*fields);
    return h;
}

void write_file_mode(Encoder& out, FileModeForm m) {
    out.write_map_header(1);
    out.write_text(kFileModes[m.kind]);
    out.write_bool(m.binary);
}

DecodeResult<FileModeForm> read_file_mode(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kFileModes));
    if (!v) return std::unexpected(v.error());
    auto b = in.read_bool();
    if (!b) return std::unexpected(b.error());
    return FileModeForm{static_cast<uint8_t>(v->index), *b};
}

std::string_view file_mode_text(FileModeForm m) {
    static constexpr std::string_view kTexts[6][2] = {{"r", "rb"}, {"r+", "rb+"}, {"w", "wb"},
                                                      {"w+", "wb+"}, {"a", "ab"}, {"a+", "ab+"}};
    return kTexts[m.kind][m.binary ? 1 : 0];
}

void write_clock_reading(Encoder& out, const ClockReadingForm& c) {
    if (c.kind != 4) {
        out.write_text(kClockReadingKinds[c.kind]);
        return;
    }
    out.write_map_header(1);
    write_key_text(out, "Strftime", c.format);
}

DecodeResult<ClockReadingForm> read_clock_reading(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kClockReadingKinds));
    if (!v) return std::unexpected(v.error());
    ClockReadingForm c{static_cast<uint8_t>(v->index), {}};
    if (v->index != 4) {
        if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
        return c;
    }
    auto f = cbor::read_owned_text(in);
    if (!f) return std::unexpected(f.error());
    c.format = std::move(*f);
    return c;
}

void write_sleep_destination(Encoder& out, const SleepDestinationForm& s) {
    if (!s.wait) {
        out.write_text("Value");
        return;
    }
    out.write_map_header(1);
    out.write_text("Wait");
    write_value(out, *s.wait);
}

DecodeResult<SleepDestinationForm> read_sleep_destination(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kSleepDestinations));
    if (!v) return std::unexpected(v.error());
    if (v->index == 0) {
        if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
        return SleepDestinationForm{};
    }
    auto value = read_value(in);
    if (!value) return std::unexpected(value.error());
    return SleepDestinationForm{*value};
}

void write_type_ref(Encoder& out, TypeRefForm t) {
    out.write_map_header(1);
    if (t.is_class) {
        write_key_u64(out, "Class", t.class_id);
    } else {
        out.write_text("Native");
        out.write_text(runtime_type_names()[t.native]);
    }
}

DecodeResult<TypeRefForm> read_type_ref(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kTypeRefForms));
    if (!v) return std::unexpected(v.error());
    if (v->index == 0) {
        auto t = read_builtin_type(in);
        if (!t) return std::unexpected(t.error());
        return TypeRefForm{false, static_cast<uint8_t>(*t), 0};
    }
    auto id = in.read_u64();
    if (!id) return std::unexpected(id.error());
    return TypeRefForm{true, 0, *id};
}

DecodeResult<uint8_t> read_random_function(Decoder& in) {
    auto i = cbor::read_unit_variant(in, module_function_names(FunctionModule::Random));
    if (!i) return std::unexpected(i.error());
    return static_cast<uint8_t>(*i);
}

// ---- heap ids -------------------------------------------------------------------------------

DecodeResult<HeapId> checked_heap_id(uint64_t id) {
    if (id > HeapId::MAX_VALUE)
        return std::unexpected(cbor::invalid_value(cbor::unsigned_words(id), "a heap id of at most 4294967295"));
    return HeapId(static_cast<uint32_t>(id));
}

DecodeResult<HeapId> read_heap_id(Decoder& in) {
    auto id = in.read_u64();
    if (!id) return std::unexpected(id.error());
    return checked_heap_id(*id);
}

DecodeResult<std::optional<HeapId>> read_opt_heap_id(Decoder& in) {
    if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
    if (in.consume_null()) return std::optional<HeapId>();
    auto id = read_heap_id(in);
    if (!id) return std::unexpected(id.error());
    return std::optional<HeapId>(*id);
}

void write_opt_heap_id(Encoder& out, const std::optional<HeapId>& id) {
    if (id)
        out.write_u64(id->value);
    else
        out.write_null();
}

}  // namespace orvik::snapshot
