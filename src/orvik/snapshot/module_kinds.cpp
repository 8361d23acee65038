#include "orvik/snapshot/module_kinds.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "orvik/heap/heap_data.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/csv/csv_dialect.h"
#include "orvik/modules/csv/csv_objects.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/modules/random/mt19937.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/types/typing.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/frames.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"
#include "orvik_hash/block_buffer.h"
#include "orvik_hash/hash_core.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::Field;
using cbor::NameTable;
using Payload = DecodeResult<std::unique_ptr<PendingPayload>>;
using WriteResult = PayloadWriteResult;

namespace {

constexpr auto kMayBeMissing = cbor::Presence::MayBeMissing;

// Null or missing is `Value::absent()`.
DecodeResult<void> read_opt_value_into(SnapshotDecoder& in, Value& into) {
    auto v = read_opt_value(in);
    if (!v) return std::unexpected(v.error());
    into = v->value_or(Value::absent());
    return {};
}

void write_u64s(Encoder& out, std::span<const uint64_t> values) {
    out.write_array_header(values.size());
    for (uint64_t v : values) out.write_u64(v);
}

void write_opt_char(Encoder& out, uint32_t c) {
    if (c == kNoChar)
        out.write_null();
    else
        out.write_u64(c);
}

DecodeResult<void> read_opt_char_into(Decoder& in, uint32_t& into) {
    auto c = read_opt_char(in);
    if (!c) return std::unexpected(c.error());
    into = *c ? static_cast<uint32_t>(**c) : kNoChar;
    return {};
}

// The text a Str value holds that the payload reader can see: an inline one, or none.
bool is_text_value(const Value& v) {
    return v.is_inline_string() || v.is(ValueKind::InternString) || v.is_ref();
}

// ---- paths and random generators --------------------------------------------------------------

constexpr Field kPathFields[] = {{"path"}};
constexpr Field kRandomFields[] = {{"rng", kMayBeMissing}, {"gauss_next", kMayBeMissing}};

void write_random(Encoder& out, const Random& r) {
    out.write_map_header(2);
    write_key(out, "rng");
    if (r.index == kUnseededIndex) {
        out.write_null();
    } else {
        out.write_map_header(2);
        write_key(out, "state");
        out.write_array_header(r.state.size());
        for (uint32_t w : r.state) out.write_u64(w);
        write_key_u64(out, "index", r.index);
    }
    write_key(out, "gauss_next");
    if (r.gauss_next)
        out.write_f64(*r.gauss_next);
    else
        out.write_null();
}

Payload read_random(SnapshotDecoder& in) {
    std::optional<RngStateForm> rng;
    std::optional<double> gauss;
    auto seen = cbor::read_record(in, kRandomFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_rng_state(in), rng);
        return store(cbor::read_optional(in, [&] { return in.read_f64(); }), gauss);
    });
    if (!seen) return std::unexpected(seen.error());
    Random r;
    if (rng) {
        std::copy(rng->state.begin(), rng->state.end(), r.state.begin());
        r.index = static_cast<uint32_t>(rng->index);
    } else {
        r.index = kUnseededIndex;
    }
    r.gauss_next = gauss;
    return held(std::move(r));
}

// ---- decimals -----------------------------------------------------------------------------------

constexpr std::array<std::string_view, 8> kRoundings{"Ceiling", "Floor", "Up", "Down", "HalfUp", "HalfDown", "HalfEven", "Up05"};
constexpr Field kDecimalFields[] = {{"sign"}, {"coeff"}, {"exp"}, {"special"}};
constexpr Field kContextFields[] = {{"prec"},     {"rounding"}, {"emin"},  {"emax"},
                                    {"capitals"}, {"clamp"},    {"flags"}, {"traps"}};
constexpr Field kSignalDictFields[] = {{"context"}, {"traps"}};
constexpr Field kContextManagerFields[] = {{"local"}, {"saved", kMayBeMissing}};
// The thirteen condition bits a context's flags and traps use.
constexpr uint16_t kConditionBits = 0x1FFF;
// The most words a coefficient array reserves before its words arrive (1 MiB).
constexpr uint64_t kCoeffReservation = 131'072;

void write_decimal(Encoder& out, const decimal::Decimal& d) {
    out.write_map_header(4);
    write_key_bool(out, "sign", d.sign);
    write_key(out, "coeff");
    out.write_array_header(d.coeff.size());
    for (size_t i = 0; i < d.coeff.size(); ++i) out.write_u64(d.coeff[i]);
    write_key_i64(out, "exp", d.exp);
    write_key_text(out, "special", kDecimalSpecials[static_cast<size_t>(d.special)]);
}

// The words, least significant first, each below 10^19; high zero words are dropped.
DecodeResult<decimal::Coeff> read_coeff(Decoder& in) {
    auto header = in.read_array_header();
    if (!header) return std::unexpected(header.error());
    decimal::Coeff c;
    if (*header && **header > 2) c.reserve(std::min(std::bit_ceil(**header), kCoeffReservation));
    auto word = [&]() -> DecodeResult<void> {
        auto w = in.read_u64();
        if (!w) return std::unexpected(w.error());
        if (*w >= decimal::RADIX) return std::unexpected(refusal("snapshot decimal has a coefficient word of 10^19 or more"));
        c.push_back(*w);
        return {};
    };
    if (*header) {
        for (uint64_t i = 0; i < **header; ++i)
            if (auto r = word(); !r) return std::unexpected(r.error());
    } else {
        for (;;) {
            if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
            if (in.consume_break()) break;
            if (auto r = word(); !r) return std::unexpected(r.error());
        }
    }
    c.normalize();
    return c;
}

Payload read_decimal(SnapshotDecoder& in) {
    decimal::Decimal d;
    auto seen = cbor::read_record(in, kDecimalFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(in.read_bool(), d.sign);
            case 1: return store(read_coeff(in), d.coeff);
            case 2: return store(in.read_i64(), d.exp);
            default: {
                auto s = cbor::read_unit_variant(in, NameTable(kDecimalSpecials));
                if (!s) return std::unexpected(s.error());
                d.special = static_cast<decimal::Special>(*s);
                return {};
            }
        }
    });
    if (!seen) return std::unexpected(seen.error());
    // The exponents a decimal can reach; beyond them its adjusted exponent would overflow.
    if (d.exp < decimal::MIN_ETINY || d.exp > decimal::MAX_EMAX)
        return std::unexpected(refusal("snapshot decimal has an exponent outside the decimal module's range"));
    return held(std::move(d));
}

void write_context(Encoder& out, const decimal::Context& c) {
    out.write_map_header(8);
    write_key_i64(out, "prec", c.prec);
    write_key_text(out, "rounding", kRoundings[static_cast<size_t>(c.rounding)]);
    write_key_i64(out, "emin", c.emin);
    write_key_i64(out, "emax", c.emax);
    write_key_bool(out, "capitals", c.capitals);
    write_key_bool(out, "clamp", c.clamp);
    write_key_u64(out, "flags", c.flags);
    write_key_u64(out, "traps", c.traps);
}

Payload read_context(SnapshotDecoder& in) {
    DecimalContext c;
    auto seen = cbor::read_record(in, kContextFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(in.read_i64(), c.prec);
            case 1: {
                auto r = cbor::read_unit_variant(in, NameTable(kRoundings));
                if (!r) return std::unexpected(r.error());
                c.rounding = static_cast<decimal::Rounding>(*r);
                return {};
            }
            case 2: return store(in.read_i64(), c.emin);
            case 3: return store(in.read_i64(), c.emax);
            case 4: return store(in.read_bool(), c.capitals);
            case 5: return store(in.read_bool(), c.clamp);
            case 6: return store(in.read_u16(), c.flags);
            default: return store(in.read_u16(), c.traps);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (c.prec < 1 || c.prec > decimal::MAX_PREC)
        return std::unexpected(refusal("snapshot decimal context has a precision outside [1, MAX_PREC]"));
    if (c.emin < decimal::MIN_EMIN || c.emin > 0)
        return std::unexpected(refusal("snapshot decimal context has an Emin outside [MIN_EMIN, 0]"));
    if (c.emax < 0 || c.emax > decimal::MAX_EMAX)
        return std::unexpected(refusal("snapshot decimal context has an Emax outside [0, MAX_EMAX]"));
    if ((c.flags | c.traps) & ~kConditionBits)
        return std::unexpected(refusal("snapshot decimal context has flags or traps beyond its thirteen conditions"));
    return held(std::move(c));
}

// ---- hash objects -------------------------------------------------------------------------------

constexpr std::array<std::string_view, 14> kHashAlgorithms{"Md5",      "Sha1",     "Sha224",   "Sha256",  "Sha384",
                                                            "Sha512",   "Sha3_224", "Sha3_256", "Sha3_384", "Sha3_512",
                                                            "Shake128", "Shake256", "Blake2b",  "Blake2s"};
constexpr std::array<std::string_view, 9> kHashCores{"Md5",    "Sha1",   "Sha224",  "Sha256", "Sha384",
                                                      "Sha512", "Keccak", "Blake2b", "Blake2s"};
// The sponge rate and domain byte of the six Keccak algorithms (6 to 11).
constexpr uint8_t kKeccakRates[6] = {144, 136, 104, 72, 168, 136};
constexpr uint8_t kKeccakSuffixes[6] = {0x06, 0x06, 0x06, 0x06, 0x1F, 0x1F};
constexpr Field kHashFields[] = {{"algorithm"}, {"core"}};
constexpr Field kMd5Fields[] = {{"state"}, {"pending"}, {"length"}};
constexpr Field kKeccakFields[] = {{"state"}, {"rate"}, {"suffix"}, {"pending"}};
constexpr Field kBlake2Fields[] = {{"h"}, {"counter"}, {"pending"}, {"last_node"}, {"digest_size"}};

// The core an algorithm computes with: its index in kHashCores.
size_t core_of_algorithm(uint8_t algorithm) {
    if (algorithm <= 5) return algorithm;
    if (algorithm <= 11) return 6;
    return algorithm - 5;
}

std::string_view bytes_view(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The fixed layout of a SHA state: the chaining words, the count of whole blocks, the count of
// buffered bytes and the buffer less its last byte, every number little-endian.
template <class Word, size_t Block>
std::string sha_layout(std::span<const Word> h, size_t words, uint64_t length, const std::array<uint8_t, Block>& buffer) {
    constexpr size_t kCountBytes = Block == 64 ? 8 : 16;
    std::string out(words * sizeof(Word) + kCountBytes + Block, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    for (size_t i = 0; i < words; ++i) {
        if constexpr (sizeof(Word) == 4)
            hash::store_le32(p + 4 * i, h[i]);
        else
            hash::store_le64(p + 8 * i, h[i]);
    }
    p += words * sizeof(Word);
    hash::store_le64(p, length / Block);  // a 128-bit count's high half stays zero
    p += kCountBytes;
    const size_t waiting = length % Block;
    p[0] = static_cast<uint8_t>(waiting);
    std::memcpy(p + 1, buffer.data(), waiting);
    return out;
}

void write_blake2(Encoder& out, std::span<const uint64_t> h, unsigned __int128 counter, std::string_view pending, bool last_node,
                  uint8_t digest_size) {
    out.write_map_header(5);
    write_key(out, "h");
    write_u64s(out, h);
    write_key(out, "counter");
    write_u128(out, counter);
    write_key(out, "pending");
    out.write_bytes(pending);
    write_key_bool(out, "last_node", last_node);
    write_key_u64(out, "digest_size", digest_size);
}

WriteResult write_hash_object(Encoder& out, const HashObject& object) {
    hash::HashCore core;
    if (object.algorithm >= kHashAlgorithms.size() || object.state.size() != sizeof core)
        return std::unexpected(std::string("a hash object whose state is not a digest state"));
    std::memcpy(static_cast<void*>(&core), object.state.data(), sizeof core);
    out.write_map_header(2);
    write_key_text(out, "algorithm", kHashAlgorithms[object.algorithm]);
    write_key(out, "core");
    out.write_map_header(1);
    out.write_text(kHashCores[core_of_algorithm(object.algorithm)]);
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, hash::Md5State>) {
                out.write_map_header(3);
                write_key(out, "state");
                out.write_array_header(4);
                for (uint32_t w : s.state) out.write_u64(w);
                write_key(out, "pending");
                out.write_bytes(bytes_view(s.pending.data(), s.pending_len));
                write_key_u64(out, "length", s.length);
            } else if constexpr (std::is_same_v<S, hash::Sha1State>) {
                out.write_bytes(sha_layout<uint32_t, 64>(std::span<const uint32_t>(s.h), 5, s.length, s.buffer));
            } else if constexpr (std::is_same_v<S, hash::Sha256State>) {
                out.write_bytes(sha_layout<uint32_t, 64>(std::span<const uint32_t>(s.h), 8, s.length, s.buffer));
            } else if constexpr (std::is_same_v<S, hash::Sha512State>) {
                out.write_bytes(sha_layout<uint64_t, 128>(std::span<const uint64_t>(s.h), 8, s.length, s.buffer));
            } else if constexpr (std::is_same_v<S, hash::KeccakState>) {
                out.write_map_header(4);
                write_key(out, "state");
                write_u64s(out, s.lanes);
                write_key_u64(out, "rate", s.rate);
                write_key_u64(out, "suffix", s.suffix);
                write_key(out, "pending");
                out.write_bytes(bytes_view(s.pending.data(), s.pending_len));
            } else if constexpr (std::is_same_v<S, hash::Blake2bState>) {
                const unsigned __int128 counter = (static_cast<unsigned __int128>(s.counter_high) << 64) | s.counter_low;
                write_blake2(out, s.h, counter, bytes_view(s.pending.data(), s.pending_len), s.last_node, s.digest_size);
            } else {
                std::array<uint64_t, 8> h{};
                std::copy(s.h.begin(), s.h.end(), h.begin());
                write_blake2(out, h, s.counter, bytes_view(s.pending.data(), s.pending_len), s.last_node, s.digest_size);
            }
        },
        core.state());
    return {};
}

template <class Word, size_t N>
DecodeResult<std::array<Word, N>> read_words(Decoder& in) {
    if (auto t = cbor::read_tuple_header(in, N); !t) return std::unexpected(t.error());
    std::array<Word, N> out{};
    for (Word& w : out) {
        if constexpr (sizeof(Word) == 4) {
            auto v = in.read_u32();
            if (!v) return std::unexpected(v.error());
            w = *v;
        } else {
            auto v = in.read_u64();
            if (!v) return std::unexpected(v.error());
            w = *v;
        }
    }
    return out;
}

// Pending bytes into a buffer of `capacity` bytes.
template <size_t N>
DecodeResult<void> read_pending(Decoder& in, std::array<uint8_t, N>& buffer, uint8_t& length, size_t capacity) {
    auto b = in.read_bytes();
    if (!b) return std::unexpected(b.error());
    if (b->size() > capacity) return std::unexpected(refusal("snapshot hash state holds more pending bytes than its block"));
    std::memcpy(buffer.data(), b->data(), b->size());
    length = static_cast<uint8_t>(b->size());
    return {};
}

// A SHA state in its fixed layout: the buffered count below the block and nothing after it.
template <class State, class Word, size_t Words, size_t Block>
DecodeResult<hash::HashCore::State> read_sha_layout(Decoder& in) {
    constexpr size_t kCountBytes = Block == 64 ? 8 : 16;
    constexpr size_t kLength = Words * sizeof(Word) + kCountBytes + Block;
    auto b = in.read_bytes();
    if (!b) return std::unexpected(b.error());
    if (b->size() != kLength) return std::unexpected(refusal("could not convert slice to array"));
    const uint8_t* p = b->data();
    State s;
    for (size_t i = 0; i < Words; ++i) {
        if constexpr (sizeof(Word) == 4)
            s.h[i] = hash::load_le32(p + 4 * i);
        else
            s.h[i] = hash::load_le64(p + 8 * i);
    }
    p += Words * sizeof(Word);
    const uint64_t blocks = hash::load_le64(p);
    const uint64_t blocks_high = kCountBytes == 16 ? hash::load_le64(p + 8) : 0;
    p += kCountBytes;
    const size_t waiting = p[0];
    if (waiting >= Block) return std::unexpected(refusal("Deserialization error"));
    for (size_t i = waiting; i < Block - 1; ++i)
        if (p[1 + i] != 0) return std::unexpected(refusal("Deserialization error"));
    // The state counts bytes in 64 bits.
    if (blocks_high != 0 || blocks > (UINT64_MAX - waiting) / Block)
        return std::unexpected(refusal("snapshot hash state has counted more bytes than 2^64"));
    s.length = blocks * Block + waiting;
    std::memcpy(s.buffer.data(), p + 1, waiting);
    return hash::HashCore::State(s);
}

DecodeResult<hash::HashCore::State> read_md5(SnapshotDecoder& in) {
    hash::Md5State s;
    auto seen = cbor::read_record(in, kMd5Fields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_words<uint32_t, 4>(in), s.state);
        if (f == 1) return read_pending(in, s.pending, s.pending_len, 64);
        return store(in.read_u64(), s.length);
    });
    if (!seen) return std::unexpected(seen.error());
    // The last block stays pending until more input comes: 1 to 64 bytes once anything came.
    const bool fits = s.length == 0 ? s.pending_len == 0
                                    : s.pending_len >= 1 && s.pending_len <= s.length && (s.length - s.pending_len) % 64 == 0;
    if (!fits) return std::unexpected(refusal("snapshot MD5 state's pending bytes do not match its length"));
    return hash::HashCore::State(s);
}

// The rate is held to the algorithm's once both are read.
DecodeResult<hash::HashCore::State> read_keccak(SnapshotDecoder& in) {
    hash::KeccakState s;
    uint64_t rate = 0;
    auto seen = cbor::read_record(in, kKeccakFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_words<uint64_t, 25>(in), s.lanes);
            case 1: return store(in.read_u64(), rate);
            case 2: return store(in.read_u8(), s.suffix);
            default: return read_pending(in, s.pending, s.pending_len, s.pending.size());
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (rate == 0 || rate > s.pending.size() || s.pending_len > rate)
        return std::unexpected(refusal("snapshot hash state holds more pending bytes than its block"));
    s.rate = static_cast<uint8_t>(rate);
    return hash::HashCore::State(s);
}

template <class State, class Word, size_t Block, uint8_t MaxDigest>
DecodeResult<hash::HashCore::State> read_blake2(SnapshotDecoder& in) {
    State s;
    unsigned __int128 counter = 0;
    auto seen = cbor::read_record(in, kBlake2Fields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_words<Word, 8>(in), s.h);
            case 1: return store(read_u128(in), counter);
            case 2: return read_pending(in, s.pending, s.pending_len, Block);
            case 3: return store(in.read_bool(), s.last_node);
            default: return store(in.read_u8(), s.digest_size);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (s.digest_size < 1 || s.digest_size > MaxDigest)
        return std::unexpected(refusal(fmt::format("snapshot BLAKE2 state has a digest size outside 1 to {}", MaxDigest)));
    if constexpr (sizeof(Word) == 8) {
        s.counter_low = static_cast<uint64_t>(counter);
        s.counter_high = static_cast<uint64_t>(counter >> 64);
    } else {
        if (counter >> 64) return std::unexpected(refusal("snapshot BLAKE2s state has counted more bytes than 2^64"));
        s.counter = static_cast<uint64_t>(counter);
    }
    return hash::HashCore::State(s);
}

Payload read_hash_object(SnapshotDecoder& in) {
    std::optional<uint8_t> algorithm;
    std::optional<hash::HashCore::State> state;
    size_t core = 0;
    auto seen = cbor::read_record(in, kHashFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) {
            auto a = cbor::read_unit_variant(in, NameTable(kHashAlgorithms));
            if (!a) return std::unexpected(a.error());
            algorithm = static_cast<uint8_t>(*a);
            return {};
        }
        auto v = cbor::read_variant(in, NameTable(kHashCores));
        if (!v) return std::unexpected(v.error());
        core = v->index;
        auto put = [&](DecodeResult<hash::HashCore::State> r) -> DecodeResult<void> {
            if (!r) return std::unexpected(r.error());
            state = std::move(*r);
            return {};
        };
        switch (core) {
            case 0: return put(read_md5(in));
            case 1: return put(read_sha_layout<hash::Sha1State, uint32_t, 5, 64>(in));
            case 2:
            case 3: return put(read_sha_layout<hash::Sha256State, uint32_t, 8, 64>(in));
            case 4:
            case 5: return put(read_sha_layout<hash::Sha512State, uint64_t, 8, 128>(in));
            case 6: return put(read_keccak(in));
            case 7: return put(read_blake2<hash::Blake2bState, uint64_t, 128, 64>(in));
            default: return put(read_blake2<hash::Blake2sState, uint32_t, 64, 32>(in));
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (core != core_of_algorithm(*algorithm) || !state)
        return std::unexpected(refusal(fmt::format("snapshot hash object of `{}` holds a `{}` core", kHashAlgorithms[*algorithm], kHashCores[core])));
    if (const auto* k = std::get_if<hash::KeccakState>(&*state)) {
        const size_t i = *algorithm - 6u;
        if (k->rate != kKeccakRates[i] || k->suffix != kKeccakSuffixes[i])
            return std::unexpected(refusal(fmt::format("snapshot Keccak state's rate or suffix is not that of `{}`", kHashAlgorithms[*algorithm])));
    }
    const hash::HashCore c = hash::HashCore::from_state(*algorithm, std::move(*state));
    HashObject object;
    object.algorithm = *algorithm;
    object.state.assign(reinterpret_cast<const char*>(&c), sizeof c);
    return held(std::move(object));
}

// ---- regular expressions --------------------------------------------------------------------

constexpr Field kMatchFields[] = {{"full_match"}, {"start"},   {"end"},     {"groups"},
                                  {"group_spans"}, {"named_groups"}, {"subject"}, {"all_ascii"}};

void write_re_pattern(Encoder& out, const RePattern& p) {
    out.write_array_header(2);
    out.write_text(p.record->pattern);
    out.write_u64(p.record->flags);
}

// The text of the error a pattern's compilation ends with.
std::string compile_error_text(const RunError& error) {
    if (error.is_internal()) return error.internal_message();
    return fmt::format("{}: {}", types::exc_type_name(error.exc_type()), error.message().value_or(std::string()));
}

Payload read_re_pattern(SnapshotDecoder& in) {
    if (auto t = cbor::read_tuple_header(in, 2); !t) return std::unexpected(t.error());
    auto text = cbor::read_owned_text(in);
    if (!text) return std::unexpected(text.error());
    auto flags = in.read_u16();
    if (!flags) return std::unexpected(flags.error());
    auto record = build_pattern_record(*text, *flags, std::nullopt);
    if (!record) return std::unexpected(refusal(compile_error_text(record.error().error)));
    return held(RePattern{std::move(*record)});
}

// The start and end byte of every group of a match, from its place in the shared record.
std::span<const size_t> match_spans(const ReMatch& m) { return {m.spans->of(m.index), m.spans->width()}; }

// A match's subject text, when the payload alone shows it.
std::string_view match_group_text(std::string_view subject, size_t start, size_t end) { return subject.substr(start, end - start); }

WriteResult write_re_match(Encoder& out, const ReMatch& m, const StableHeap<HeapEntry>& slots, const Interns* interns) {
    std::string_view subject;
    if (m.subject.is_inline_string()) {
        subject = m.subject.inline_text();
    } else if (m.subject.is_ref() && slots.slot_ptr(m.subject.heap_id().index())->kind() == HeapKind::Str) {
        subject = slots.slot_ptr(m.subject.heap_id().index())->data<Str>().text;
    } else if (m.subject.is(ValueKind::InternString) && (m.subject.string_id().value < 129 || interns)) {
        const uint32_t id = m.subject.string_id().value;
        static constexpr std::array<char, 128> kAscii = [] {
            std::array<char, 128> a{};
            for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(i);
            return a;
        }();
        subject = id < 128 ? std::string_view(&kAscii[id], 1) : id == 128 ? std::string_view() : interns->get_str(m.subject.string_id());
    } else {
        return std::unexpected(std::string("a match over an interned string needs the interns"));
    }
    const std::span<const size_t> spans = match_spans(m);
    const size_t groups = spans.size() / 2;
    out.write_map_header(8);
    write_key_text(out, "full_match", match_group_text(subject, spans[0], spans[1]));
    write_key_u64(out, "start", spans[0]);
    write_key_u64(out, "end", spans[1]);
    write_key(out, "groups");
    out.write_array_header(groups - 1);
    for (size_t g = 1; g < groups; ++g) {
        if (spans[2 * g] == re_engine::kNoPos)
            out.write_null();
        else
            out.write_text(match_group_text(subject, spans[2 * g], spans[2 * g + 1]));
    }
    write_key(out, "group_spans");
    out.write_array_header(groups - 1);
    for (size_t g = 1; g < groups; ++g) {
        if (spans[2 * g] == re_engine::kNoPos) {
            out.write_null();
        } else {
            out.write_array_header(2);
            out.write_u64(spans[2 * g]);
            out.write_u64(spans[2 * g + 1]);
        }
    }
    write_key(out, "named_groups");
    const auto& names = m.spans->program->group_names();
    out.write_array_header(names.size());
    for (const auto& [name, number] : names) {
        out.write_array_header(2);
        out.write_text(name);
        out.write_u64(number);
    }
    write_key(out, "subject");
    write_value(out, m.subject);
    write_key_bool(out, "all_ascii", m.all_ascii);
    return {};
}

bool on_boundary(std::string_view text, size_t offset) {
    return offset == text.size() || (offset < text.size() && (static_cast<uint8_t>(text[offset]) & 0xC0) != 0x80);
}

// A match's positions against its subject's text: on character boundaries within it, and the
// ASCII flag the subject's own.
std::optional<std::string> check_match_subject(const ReMatch& m, std::string_view subject) {
    const std::span<const size_t> spans = match_spans(m);
    for (size_t i = 0; i < spans.size(); i += 2) {
        const size_t s = spans[i], e = spans[i + 1];
        if (s == re_engine::kNoPos) continue;
        if (e > subject.size() || !on_boundary(subject, s) || !on_boundary(subject, e))
            return std::string("a match's span lies outside its subject or inside a character");
    }
    if (m.all_ascii != is_ascii(subject)) return std::string("a match has a wrong ASCII flag");
    return std::nullopt;
}

// A program with the match's groups: its count and names, which is all a match asks of it.
DecodeResult<std::shared_ptr<const re_engine::Program>> group_program(size_t groups,
                                                                       const std::vector<std::pair<std::string, std::optional<uint64_t>>>& names) {
    std::vector<const std::string*> name_at(groups + 1, nullptr);
    for (const auto& [name, number] : names) {
        if (!number || *number < 1 || *number > groups || name_at[*number])
            return std::unexpected(refusal("snapshot match names a group it does not have"));
        name_at[*number] = &name;
    }
    std::string text;
    for (size_t g = 1; g <= groups; ++g) text += name_at[g] ? fmt::format("(?P<{}>)", *name_at[g]) : std::string("()");
    auto record = build_pattern_record(text, 0, std::nullopt);
    if (!record || (*record)->regex->group_count() != groups + 1)
        return std::unexpected(refusal("snapshot match names a group it does not have"));
    return (*record)->regex;
}

Payload read_re_match(SnapshotDecoder& in) {
    std::string full;
    uint64_t start = 0, end = 0;
    std::vector<std::optional<std::string>> groups;
    std::vector<std::optional<std::pair<uint64_t, uint64_t>>> spans;
    std::vector<std::pair<std::string, std::optional<uint64_t>>> names;
    ReMatch m;
    auto record = single_match_spans(nullptr, {});
    auto seen = cbor::read_record(in, kMatchFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(cbor::read_owned_text(in), full);
            case 1: return store(in.read_u64(), start);
            case 2: return store(in.read_u64(), end);
            case 3: return cbor::read_sequence(in, groups, [&] { return read_opt_string(in); });
            case 4: return cbor::read_sequence(in, spans, [&] { return read_group_span(in); });
            case 5: return cbor::read_sequence(in, names, [&] { return read_named_group(in); });
            case 6: return store(read_value(in), m.subject);
            default: return store(in.read_bool(), m.all_ascii);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (groups.size() != spans.size()) return std::unexpected(refusal("snapshot match has as many groups as spans"));
    // The texts are the subject's between the spans, which the live match slices again: each must
    // be as long as its span.
    auto fits = [](const std::string& text, uint64_t s, uint64_t e) { return s <= e && e < re_engine::kNoPos && text.size() == e - s; };
    if (!fits(full, start, end)) return std::unexpected(refusal("snapshot match's text is not as long as its span"));
    record->spans = {static_cast<size_t>(start), static_cast<size_t>(end)};
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].has_value() != spans[g].has_value())
            return std::unexpected(refusal("snapshot match has a group text without its span, or a span without its text"));
        if (groups[g] && !fits(*groups[g], spans[g]->first, spans[g]->second))
            return std::unexpected(refusal("snapshot match's text is not as long as its span"));
        record->spans.push_back(spans[g] ? static_cast<size_t>(spans[g]->first) : re_engine::kNoPos);
        record->spans.push_back(spans[g] ? static_cast<size_t>(spans[g]->second) : re_engine::kNoPos);
    }
    auto program = group_program(groups.size(), names);
    if (!program) return std::unexpected(program.error());
    record->program = std::move(*program);
    // A loaded match holds a record of its own, at its first place.
    m.spans = std::move(record);
    m.index = 0;
    if (!is_text_value(m.subject)) return std::unexpected(refusal("snapshot match's subject is not a string"));
    if (m.subject.is_inline_string()) {
        if (auto problem = check_match_subject(m, m.subject.inline_text())) return std::unexpected(refusal("snapshot " + *problem));
    } else if (m.subject.is_ref()) {
        claim(in, m.subject.heap_id(), {HeapKind::Str});
    }
    return held(std::move(m));
}

// ---- csv ------------------------------------------------------------------------------------

constexpr std::array<std::string_view, 5> kCsvObjects{"Reader", "Writer", "DictReader", "DictWriter", "Dialect"};
constexpr Field kDialectFields[] = {{"delimiter"},      {"quotechar", kMayBeMissing}, {"escapechar", kMayBeMissing},
                                    {"doublequote"},    {"skipinitialspace"},         {"lineterminator"},
                                    {"quoting"},        {"strict"}};
constexpr Field kCsvReaderFields[] = {{"source"}, {"dialect"}, {"line_num"}};
constexpr Field kCsvWriterFields[] = {{"target"}, {"write"}, {"dialect"}};
constexpr Field kCsvDictReaderFields[] = {{"reader"}, {"fieldnames", kMayBeMissing}, {"restkey"},
                                          {"restval"}, {"dialect"},                   {"line_num"}};
constexpr Field kCsvDictWriterFields[] = {{"writer"}, {"fieldnames"}, {"restval"}, {"extrasaction"}};

void write_dialect(Encoder& out, const CsvDialectRecord& d) {
    out.write_map_header(8);
    write_key_u64(out, "delimiter", d.delimiter);
    write_key(out, "quotechar");
    write_opt_char(out, d.quotechar);
    write_key(out, "escapechar");
    write_opt_char(out, d.escapechar);
    write_key_bool(out, "doublequote", d.doublequote);
    write_key_bool(out, "skipinitialspace", d.skipinitialspace);
    write_key_text(out, "lineterminator", d.lineterminator);
    write_key_text(out, "quoting", kQuoting[static_cast<size_t>(d.quoting)]);
    write_key_bool(out, "strict", d.strict);
}

// A dialect the csv module itself would build, shared.
DecodeResult<std::shared_ptr<const CsvDialectRecord>> read_dialect(Decoder& in) {
    CsvDialectRecord d;
    auto seen = cbor::read_record(in, kDialectFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: {
                auto c = read_char(in);
                if (!c) return std::unexpected(c.error());
                d.delimiter = static_cast<uint32_t>(*c);
                return {};
            }
            case 1: return read_opt_char_into(in, d.quotechar);
            case 2: return read_opt_char_into(in, d.escapechar);
            case 3: return store(in.read_bool(), d.doublequote);
            case 4: return store(in.read_bool(), d.skipinitialspace);
            case 5: return store(cbor::read_owned_text(in), d.lineterminator);
            case 6: {
                auto q = cbor::read_unit_variant(in, NameTable(kQuoting));
                if (!q) return std::unexpected(q.error());
                d.quoting = static_cast<Quoting>(*q);
                return {};
            }
            default: return store(in.read_bool(), d.strict);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (!seen->has(1)) d.quotechar = kNoChar;
    if (!seen->has(2)) d.escapechar = kNoChar;
    if (auto r = check_dialect_record(d); !r)
        return std::unexpected(refusal("snapshot csv dialect: " + r.error().message().value_or(std::string())));
    return share_dialect_record(std::move(d));
}

WriteResult write_csv(Encoder& out, const Csv& c) {
    if (c.sub_kind < kCsvReader || c.sub_kind > kCsvDialect || !c.ids.empty())
        return std::unexpected(std::string("a csv object of no known kind"));
    const size_t variant = c.sub_kind - kCsvReader;
    const size_t values[5] = {1, 2, 5, 4, 0};
    if (c.values.size() != values[variant] || (variant != 3 && variant != 2 && !c.dialect) || (variant == 2 && c.dialect))
        return std::unexpected(std::string("a csv object whose parts are not its kind's"));
    out.write_map_header(1);
    out.write_text(kCsvObjects[variant]);
    switch (variant) {
        case 0:
            out.write_map_header(3);
            write_key(out, "source");
            write_value(out, c.values[0]);
            write_key(out, "dialect");
            write_dialect(out, *c.dialect);
            write_key_u64(out, "line_num", c.line_num);
            return {};
        case 1:
            out.write_map_header(3);
            write_key(out, "target");
            write_value(out, c.values[0]);
            write_key(out, "write");
            write_value(out, c.values[1]);
            write_key(out, "dialect");
            write_dialect(out, *c.dialect);
            return {};
        case 2: {
            static constexpr std::string_view kKeys[] = {"reader", "fieldnames", "restkey", "restval", "dialect"};
            out.write_map_header(6);
            for (size_t i = 0; i < 5; ++i) {
                write_key(out, kKeys[i]);
                write_opt_value(out, c.values[i]);
            }
            write_key_u64(out, "line_num", c.line_num);
            return {};
        }
        case 3: {
            static constexpr std::string_view kKeys[] = {"writer", "fieldnames", "restval", "extrasaction"};
            out.write_map_header(4);
            for (size_t i = 0; i < 4; ++i) {
                write_key(out, kKeys[i]);
                write_value(out, c.values[i]);
            }
            return {};
        }
        default: write_dialect(out, *c.dialect); return {};
    }
}

Payload read_csv(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kCsvObjects));
    if (!v) return std::unexpected(v.error());
    Csv c;
    c.sub_kind = static_cast<uint8_t>(kCsvReader + v->index);
    DecodeResult<cbor::Seen> seen;
    switch (v->index) {
        case 0:
            c.values.resize(1);
            seen = cbor::read_record(in, kCsvReaderFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_value(in), c.values[0]);
                if (f == 1) return store(read_dialect(in), c.dialect);
                return store(in.read_u64(), c.line_num);
            });
            break;
        case 1:
            c.values.resize(2);
            seen = cbor::read_record(in, kCsvWriterFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 2) return store(read_dialect(in), c.dialect);
                return store(read_value(in), c.values[f]);
            });
            break;
        case 2:
            c.values.assign(5, Value::absent());
            seen = cbor::read_record(in, kCsvDictReaderFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 5) return store(in.read_u64(), c.line_num);
                if (f == 1) return read_opt_value_into(in, c.values[1]);
                return store(read_value(in), c.values[f]);
            });
            break;
        case 3:
            c.values.resize(4);
            seen = cbor::read_record(in, kCsvDictWriterFields, [&](size_t f) { return store(read_value(in), c.values[f]); });
            break;
        default: {
            auto d = read_dialect(in);
            if (!d) return std::unexpected(d.error());
            c.dialect = std::move(*d);
            return held(std::move(c));
        }
    }
    if (!seen) return std::unexpected(seen.error());
    // A dict reader and a dict writer work through a reader and a writer of this module.
    if (v->index == 2)
        if (auto r = claim_ref(in, c.values[0], {HeapKind::Csv}, "a dict reader's reader"); !r) return std::unexpected(r.error());
    if (v->index == 3)
        if (auto r = claim_ref(in, c.values[0], {HeapKind::Csv}, "a dict writer's writer"); !r) return std::unexpected(r.error());
    return held(std::move(c));
}

// ---- files ----------------------------------------------------------------------------------

constexpr std::array<std::string_view, 5> kNewlines{"Universal", "Passthrough", "Lf", "Cr", "CrLf"};
constexpr std::array<std::string_view, 2> kStrOrBytes{"Str", "Bytes"};
constexpr std::array<std::string_view, 5> kPendingReads{"All", "Size", "Line", "Lines", "Seek"};
constexpr Field kOpenFileFields[] = {{"path"},
                                     {"name", kMayBeMissing},
                                     {"mode"},
                                     {"newline", kMayBeMissing},
                                     {"first_write_done"},
                                     {"closed"},
                                     {"position"},
                                     {"buffer", kMayBeMissing},
                                     {"pending_read", kMayBeMissing},
                                     {"eof"},
                                     {"file_length"},
                                     {"length_state", kMayBeMissing}};
constexpr Field kSeekFields[] = {{"offset"}, {"whence"}};

void write_pending_read(Encoder& out, const OpenFile::PendingRead& p) {
    using Kind = OpenFile::PendingRead::Kind;
    switch (p.kind) {
        case Kind::Size:
            out.write_map_header(1);
            write_key_u64(out, "Size", p.size);
            return;
        case Kind::Seek:
            out.write_map_header(1);
            write_key(out, "Seek");
            out.write_map_header(2);
            write_key_i64(out, "offset", p.offset);
            write_key_i64(out, "whence", p.whence);
            return;
        default: out.write_text(kPendingReads[static_cast<size_t>(p.kind)]); return;
    }
}

DecodeResult<OpenFile::PendingRead> read_pending_read(Decoder& in) {
    using Kind = OpenFile::PendingRead::Kind;
    auto v = cbor::read_variant(in, NameTable(kPendingReads));
    if (!v) return std::unexpected(v.error());
    OpenFile::PendingRead p;
    p.kind = static_cast<Kind>(v->index);
    if (p.kind == Kind::Size) {
        if (auto r = store(in.read_u64(), p.size); !r) return std::unexpected(r.error());
    } else if (p.kind == Kind::Seek) {
        auto seen = cbor::read_record(in, kSeekFields, [&](size_t f) { return store(in.read_i64(), f == 0 ? p.offset : p.whence); });
        if (!seen) return std::unexpected(seen.error());
    } else if (auto r = cbor::expect_unit(*v); !r) {
        return std::unexpected(r.error());
    }
    return p;
}

void write_open_file(Encoder& out, const OpenFile& f) {
    out.write_map_header(12);
    write_key_text(out, "path", f.path.view());
    write_key(out, "name");
    if (f.name_kind == OpenFile::NameKind::Absent) {
        out.write_null();
    } else {
        out.write_map_header(1);
        out.write_text(kStrOrBytes[f.name_kind == OpenFile::NameKind::Str ? 0 : 1]);
        if (f.name_kind == OpenFile::NameKind::Str)
            out.write_text(f.name.view());
        else
            out.write_bytes(f.name.view());
    }
    write_key(out, "mode");
    write_file_mode(out, FileModeForm{static_cast<uint8_t>(f.file_mode.kind), f.file_mode.binary});
    write_key_text(out, "newline", kNewlines[static_cast<size_t>(f.newline)]);
    write_key_bool(out, "first_write_done", f.first_write_done);
    write_key_bool(out, "closed", f.closed);
    write_key_u64(out, "position", f.position);
    // Contents held in a value of their own (a short text) are not a heap object: the file loads
    // them from the host again when it next needs them.
    write_key(out, "buffer");
    if (f.buffer && f.buffer->is_ref())
        out.write_u64(f.buffer->heap_id().value);
    else
        out.write_null();
    write_key(out, "pending_read");
    if (f.pending_read)
        write_pending_read(out, *f.pending_read);
    else
        out.write_null();
    write_key_bool(out, "eof", f.eof);
    write_key_u64(out, "file_length", f.file_length);
    write_key_text(out, "length_state", kLengthStates[static_cast<size_t>(f.length_state)]);
}

DecodeResult<void> read_file_name(Decoder& in, OpenFile& f) {
    if (in.consume_null()) return {};
    auto v = cbor::read_variant(in, NameTable(kStrOrBytes));
    if (!v) return std::unexpected(v.error());
    if (v->index == 0) {
        auto t = in.read_text();
        if (!t) return std::unexpected(t.error());
        f.name = RcStr(*t);
        f.name_kind = OpenFile::NameKind::Str;
    } else {
        auto b = in.read_bytes();
        if (!b) return std::unexpected(b.error());
        f.name = RcStr(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
        f.name_kind = OpenFile::NameKind::Bytes;
    }
    return {};
}

Payload read_open_file(SnapshotDecoder& in) {
    OpenFile f;
    std::optional<HeapId> buffer;
    auto seen = cbor::read_record(in, kOpenFileFields, [&](size_t k) -> DecodeResult<void> {
        switch (k) {
            case 0: {
                auto t = in.read_text();
                if (!t) return std::unexpected(t.error());
                f.path = RcStr(*t);
                return {};
            }
            case 1: return read_file_name(in, f);
            case 2: {
                auto m = read_file_mode(in);
                if (!m) return std::unexpected(m.error());
                f.file_mode = types::FileMode{static_cast<types::FileModeKind>(m->kind), m->binary};
                return {};
            }
            case 3: {
                auto n = cbor::read_unit_variant(in, NameTable(kNewlines));
                if (!n) return std::unexpected(n.error());
                f.newline = static_cast<OpenFile::Newline>(*n);
                return {};
            }
            case 4: return store(in.read_bool(), f.first_write_done);
            case 5: return store(in.read_bool(), f.closed);
            case 6: return store(in.read_u64(), f.position);
            case 7: return store(read_opt_heap_id(in), buffer);
            case 8: return store(cbor::read_optional(in, [&] { return read_pending_read(in); }), f.pending_read);
            case 9: return store(in.read_bool(), f.eof);
            case 10: return store(in.read_u64(), f.file_length);
            default: {
                auto s = cbor::read_unit_variant(in, NameTable(kLengthStates));
                if (!s) return std::unexpected(s.error());
                f.length_state = static_cast<OpenFile::LengthState>(*s);
                return {};
            }
        }
    });
    if (!seen) return std::unexpected(seen.error());
    // The Python type follows from the mode, as when the file was opened.
    if (!f.file_mode.binary)
        f.mode = OpenFile::Mode::Text;
    else if (f.file_mode.kind == types::FileModeKind::Read)
        f.mode = OpenFile::Mode::BufferedReader;
    else if (f.file_mode.kind == types::FileModeKind::Write || f.file_mode.kind == types::FileModeKind::Append)
        f.mode = OpenFile::Mode::BufferedWriter;
    else
        f.mode = OpenFile::Mode::BufferedRandom;
    if (buffer) {
        // A text file's contents are a str, a binary file's bytes.
        claim(in, *buffer, {f.file_mode.binary ? HeapKind::Bytes : HeapKind::Str});
        f.buffer = Value::ref_unresolved(*buffer);
    }
    return held(std::move(f));
}

// ---- directory scans ------------------------------------------------------------------------

constexpr std::array<std::string_view, 3> kDirScans{"Entry", "Scandir", "Walk"};
constexpr uint8_t kWalkStrState = 0;
constexpr uint8_t kWalkPathState = 1;
constexpr uint8_t kDirEntryState = 3;
constexpr uint8_t kScandirState = 4;
constexpr Field kDirEntryFields[] = {{"name"}, {"path"}, {"info"}};
constexpr Field kScandirFields[] = {{"dir"}, {"entries"}, {"position"}};
constexpr Field kWalkFields[] = {{"tree"},    {"path_flavor"},           {"topdown"},
                                 {"followlinks"}, {"onerror"},           {"stack"},
                                 {"pending", kMayBeMissing}, {"root_error", kMayBeMissing}, {"running", kMayBeMissing}};
constexpr Field kWalkTreeFields[] = {{"entries"}, {"children"}};
constexpr std::array<std::string_view, 2> kWalkSteps{"Visit", "Yield"};
constexpr Field kVisitFields[] = {{"spelled"}, {"relative", kMayBeMissing}};
constexpr Field kYieldFields[] = {{"spelled"}, {"dirs"}, {"files"}};
constexpr Field kWalkPendingFields[] = {{"relative"}, {"spelled"}, {"dirnames"}};

EntryFlags flags_form(types::ScanFlags f) { return EntryFlags{f.is_dir, f.is_file, f.is_symlink}; }
types::ScanFlags scan_flags(EntryFlags f) { return types::ScanFlags{f.is_dir, f.is_file, f.is_symlink}; }

void write_listing(Encoder& out, const std::vector<types::ScanChild>& children) {
    out.write_array_header(children.size());
    for (const types::ScanChild& c : children) {
        out.write_array_header(2);
        out.write_text(c.name);
        write_entry_flags(out, flags_form(c.flags));
    }
}

DecodeResult<std::shared_ptr<const std::vector<types::ScanChild>>> read_listing(Decoder& in) {
    std::vector<std::pair<std::string, EntryFlags>> pairs;
    if (auto r = cbor::read_sequence(in, pairs, [&] { return read_dir_entry_pair(in); }); !r) return std::unexpected(r.error());
    auto children = std::make_shared<std::vector<types::ScanChild>>();
    children->reserve(pairs.size());
    for (auto& [name, flags] : pairs) children->push_back(types::ScanChild{std::move(name), scan_flags(flags)});
    return std::shared_ptr<const std::vector<types::ScanChild>>(std::move(children));
}

// The tree's maps in key order, so that a walk written twice gives the same bytes.
template <class Map>
std::vector<typename Map::const_pointer> sorted_entries(const Map& map) {
    std::vector<typename Map::const_pointer> items;
    items.reserve(map.size());
    for (const auto& item : map) items.push_back(&item);
    std::sort(items.begin(), items.end(), [](auto a, auto b) { return a->first < b->first; });
    return items;
}

void write_walk_tree(Encoder& out, const types::ScanIndex& tree) {
    out.write_map_header(2);
    write_key(out, "entries");
    out.write_map_header(tree.entry_map().size());
    for (const auto* item : sorted_entries(tree.entry_map())) {
        out.write_text(item->first);
        write_entry_flags(out, flags_form(item->second));
    }
    write_key(out, "children");
    out.write_map_header(tree.children_map().size());
    for (const auto* item : sorted_entries(tree.children_map())) {
        out.write_text(item->first);
        write_listing(out, *item->second);
    }
}

// A path named twice keeps its first key and the later value.
DecodeResult<types::ScanIndex> read_walk_tree(Decoder& in) {
    types::ScanIndex::EntryMap entries;
    types::ScanIndex::ChildrenMap children;
    auto seen = cbor::read_record(in, kWalkTreeFields, [&](size_t f) -> DecodeResult<void> {
        return cbor::for_each_entry(in, [&]() -> DecodeResult<void> {
            auto path = cbor::read_owned_text(in);
            if (!path) return std::unexpected(path.error());
            if (f == 0) {
                auto flags = read_entry_flags(in);
                if (!flags) return std::unexpected(flags.error());
                entries.insert_or_assign(std::move(*path), scan_flags(*flags));
                return {};
            }
            auto listing = read_listing(in);
            if (!listing) return std::unexpected(listing.error());
            children.insert_or_assign(std::move(*path), std::move(*listing));
            return {};
        });
    });
    if (!seen) return std::unexpected(seen.error());
    return types::ScanIndex::from_maps(std::move(entries), std::move(children));
}

void write_walk_step(Encoder& out, const DirScanState::Frame& f) {
    out.write_map_header(1);
    if (!f.yield) {
        out.write_text(kWalkSteps[0]);
        out.write_map_header(2);
        write_key_opt_text(out, "relative", f.relative ? std::optional<std::string_view>(*f.relative) : std::nullopt);
        write_key_text(out, "spelled", f.display);
        return;
    }
    out.write_text(kWalkSteps[1]);
    out.write_map_header(3);
    write_key_text(out, "spelled", f.display);
    write_key_texts(out, "dirs", f.dirs);
    write_key_texts(out, "files", f.files);
}

DecodeResult<DirScanState::Frame> read_walk_step(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kWalkSteps));
    if (!v) return std::unexpected(v.error());
    DirScanState::Frame f;
    f.yield = v->index == 1;
    if (!f.yield) {
        auto seen = cbor::read_record(in, kVisitFields, [&](size_t i) -> DecodeResult<void> {
            if (i == 0) return store(cbor::read_owned_text(in), f.display);
            return store(read_opt_string(in), f.relative);
        });
        if (!seen) return std::unexpected(seen.error());
        return f;
    }
    auto seen = cbor::read_record(in, kYieldFields, [&](size_t i) -> DecodeResult<void> {
        if (i == 0) return store(cbor::read_owned_text(in), f.display);
        return store(read_string_vec(in), i == 1 ? f.dirs : f.files);
    });
    if (!seen) return std::unexpected(seen.error());
    return f;
}

WriteResult write_walk(Encoder& out, const DirScan& d, const DirScanState::Walk& w) {
    if (d.extra.has_value() != w.last.has_value())
        return std::unexpected(std::string("a directory walk whose last result and its directory names disagree"));
    out.write_text(kDirScans[2]);
    out.write_map_header(9);
    write_key(out, "tree");
    write_walk_tree(out, *w.tree);
    write_key_bool(out, "path_flavor", w.path_flavor);
    write_key_bool(out, "topdown", w.topdown);
    write_key_bool(out, "followlinks", w.followlinks);
    write_key(out, "onerror");
    write_value(out, d.value);
    write_key(out, "stack");
    out.write_array_header(w.stack.size());
    for (const DirScanState::Frame& f : w.stack) write_walk_step(out, f);
    write_key(out, "pending");
    if (!w.last) {
        out.write_null();
    } else {
        out.write_map_header(3);
        write_key_opt_text(out, "relative", w.last->second ? std::optional<std::string_view>(*w.last->second) : std::nullopt);
        write_key_text(out, "spelled", w.last->first);
        write_key_u64(out, "dirnames", d.extra->value);
    }
    // The error the walk's top directory gave, kept as the exception object the walk reports.
    write_key(out, "root_error");
    if (d.error.is_none())
        out.write_null();
    else
        write_value(out, d.error);
    write_key_bool(out, "running", w.running);
    return {};
}

Payload read_walk(SnapshotDecoder& in) {
    DirScan d;
    DirScanState::Walk w;
    auto seen = cbor::read_record(in, kWalkFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: {
                auto tree = read_walk_tree(in);
                if (!tree) return std::unexpected(tree.error());
                w.tree = std::make_shared<const types::ScanIndex>(std::move(*tree));
                return {};
            }
            case 1: return store(in.read_bool(), w.path_flavor);
            case 2: return store(in.read_bool(), w.topdown);
            case 3: return store(in.read_bool(), w.followlinks);
            case 4: return store(read_value(in), d.value);
            case 5: return cbor::read_sequence(in, w.stack, [&] { return read_walk_step(in); });
            case 6: {
                if (in.consume_null()) return {};
                std::pair<std::string, std::optional<std::string>> last;
                HeapId dirnames;
                auto pending = cbor::read_record(in, kWalkPendingFields, [&](size_t i) -> DecodeResult<void> {
                    if (i == 0) return store(read_opt_string(in), last.second);
                    if (i == 1) return store(cbor::read_owned_text(in), last.first);
                    return store(read_heap_id(in), dirnames);
                });
                if (!pending) return std::unexpected(pending.error());
                w.last = std::move(last);
                d.extra = dirnames;
                return {};
            }
            case 7: {
                if (in.consume_null()) return {};
                return store(read_value(in), d.error);
            }
            default: return store(in.read_bool(), w.running);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    // The names a top-down walk handed out last are a list the program may have pruned; the
    // error it has still to report is an exception object.
    if (d.extra) claim(in, *d.extra, {HeapKind::List});
    if (!d.error.is_none()) {
        if (auto r = claim_ref(in, d.error, {HeapKind::Exception}, "a walk's root error"); !r) return std::unexpected(r.error());
    }
    d.state = w.path_flavor ? kWalkPathState : kWalkStrState;
    d.scan = std::make_shared<DirScanState>(DirScanState{std::move(w)});
    return held(std::move(d));
}

WriteResult write_dir_scan(Encoder& out, const DirScan& d) {
    if (!d.scan) return std::unexpected(std::string("a directory scan without its state"));
    out.write_map_header(1);
    if (const auto* w = std::get_if<DirScanState::Walk>(&d.scan->data)) return write_walk(out, d, *w);
    if (const auto* e = std::get_if<DirScanState::Entry>(&d.scan->data)) {
        out.write_text("Entry");
        out.write_map_header(3);
        write_key_text(out, "name", e->name);
        write_key_text(out, "path", e->path);
        write_key(out, "info");
        write_entry_flags(out, flags_form(e->flags));
        return {};
    }
    const auto& s = std::get<DirScanState::Scandir>(d.scan->data);
    out.write_text("Scandir");
    out.write_map_header(3);
    write_key_text(out, "dir", s.dir);
    write_key(out, "entries");
    write_listing(out, s.children ? *s.children : std::vector<types::ScanChild>{});
    write_key_u64(out, "position", s.position);
    return {};
}

Payload read_dir_scan(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kDirScans));
    if (!v) return std::unexpected(v.error());
    DirScan d;
    if (v->index == 0) {
        DirScanState::Entry e;
        auto seen = cbor::read_record(in, kDirEntryFields, [&](size_t f) -> DecodeResult<void> {
            if (f == 0) return store(cbor::read_owned_text(in), e.name);
            if (f == 1) return store(cbor::read_owned_text(in), e.path);
            auto flags = read_entry_flags(in);
            if (!flags) return std::unexpected(flags.error());
            e.flags = scan_flags(*flags);
            return {};
        });
        if (!seen) return std::unexpected(seen.error());
        d.state = kDirEntryState;
        d.scan = std::make_shared<DirScanState>(DirScanState{std::move(e)});
        return held(std::move(d));
    }
    if (v->index == 2) return read_walk(in);
    DirScanState::Scandir s;
    auto seen = cbor::read_record(in, kScandirFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(cbor::read_owned_text(in), s.dir);
        if (f == 1) return store(read_listing(in), s.children);
        return store(in.read_u64(), s.position);
    });
    if (!seen) return std::unexpected(seen.error());
    if (s.position > s.children->size()) return std::unexpected(refusal("snapshot scandir iterator stands past its entries"));
    d.state = kScandirState;
    d.scan = std::make_shared<DirScanState>(DirScanState{std::move(s)});
    return held(std::move(d));
}

// ---- forward references ---------------------------------------------------------------------

constexpr Field kForwardRefFields[] = {{"arg"},      {"module"},     {"owner"},
                                       {"is_argument"}, {"is_class"}, {"precedence"},
                                       {"globals", kMayBeMissing}};

// The globals a reference evaluates under: none for one the program made by calling ForwardRef
// (it takes its module's), "Slots" for the module's own names, or a dict.
WriteResult write_forward_ref(Encoder& out, const ForwardRef& f) {
    if (f.extra) return std::unexpected(std::string("a forward reference holding an extra object"));
    if (f.owner_derived && !f.values[0].is_none())
        return std::unexpected(std::string("a forward reference made by its constructor with globals of its own"));
    if (!f.values[0].is_none() && !(f.values[0].is_ref() && f.values[0].entry()->kind() == HeapKind::Dict))
        return std::unexpected(std::string("a forward reference whose globals are not a dict"));
    out.write_map_header(7);
    write_key_text(out, "arg", f.arg.view());
    write_key(out, "module");
    write_value(out, f.module);
    write_key(out, "owner");
    write_value(out, f.values[1].is_present() ? f.values[1] : Value::none());
    write_key_bool(out, "is_argument", f.is_argument);
    write_key_bool(out, "is_class", f.is_class());
    write_key(out, "precedence");
    out.write_text(kPrecedence[f.precedence]);
    write_key(out, "globals");
    if (f.owner_derived)
        out.write_null();
    else
        write_globals_ref(out, f.values[0].is_ref() ? std::optional<uint64_t>(f.values[0].heap_id().value) : std::nullopt);
    return {};
}

Payload read_forward_ref(SnapshotDecoder& in) {
    ForwardRef f;
    bool is_class = false;
    std::optional<std::optional<uint64_t>> globals;
    auto seen = cbor::read_record(in, kForwardRefFields, [&](size_t i) -> DecodeResult<void> {
        switch (i) {
            case 0: {
                auto t = in.read_text();
                if (!t) return std::unexpected(t.error());
                f.arg = RcStr(*t);
                return {};
            }
            case 1: return store(read_value(in), f.module);
            case 2: return store(read_value(in), f.values[1]);
            case 3: return store(in.read_bool(), f.is_argument);
            case 4: return store(in.read_bool(), is_class);
            case 5: {
                auto p = cbor::read_unit_variant(in, NameTable(kPrecedence));
                if (!p) return std::unexpected(p.error());
                f.precedence = static_cast<uint8_t>(*p);
                return {};
            }
            default: {
                if (in.consume_null()) return {};
                auto g = read_globals_ref(in);
                if (!g) return std::unexpected(g.error());
                globals = *g;
                return {};
            }
        }
    });
    if (!seen) return std::unexpected(seen.error());
    f.values[0] = Value::none();
    f.values[2] = Value::boolean(is_class);
    f.owner_derived = !globals.has_value();
    if (globals && *globals) {
        auto id = checked_heap_id(**globals);
        if (!id) return std::unexpected(id.error());
        claim(in, *id, {HeapKind::Dict});
        f.values[0] = Value::ref_unresolved(*id);
    }
    return held(std::move(f));
}

// ---- itertools ------------------------------------------------------------------------------

constexpr std::array<std::string_view, 21> kItertoolsKinds{
    "Count",       "Repeat",  "Pairwise",    "Compress",     "Islice",       "Chain",   "Cycle",
    "TakeWhile",   "DropWhile", "FilterFalse", "StarMap",    "Accumulate",   "Batched", "ZipLongest",
    "Combinations", "Permutations", "Product", "GroupBy",     "Grouper",      "Tee",     "TeeBlock"};
constexpr std::array<std::string_view, 2> kChainSources{"Args", "Outer"};
constexpr Field kChainArgsFields[] = {{"iterables"}, {"next"}};

// A value that may be absent (written null, read from null or a missing key).
struct OptionalValue {
    Value& v;
};

// Each kind's fields in declared order, handed to `f(name, field)`; an `OptionalValue` may be
// absent, every other field is required (an optional unsigned may be missing too).
template <class F>
void fields_of(itertools::Count& s, F&& f) { f("current", s.current), f("step", s.step); }
template <class F>
void fields_of(itertools::Repeat& s, F&& f) { f("object", s.object), f("remaining", s.remaining); }
template <class F>
void fields_of(itertools::Pairwise& s, F&& f) { f("source", OptionalValue{s.source}), f("previous", OptionalValue{s.previous}); }
template <class F>
void fields_of(itertools::Compress& s, F&& f) { f("data", s.data), f("selectors", s.selectors), f("done", s.done); }
template <class F>
void fields_of(itertools::Islice& s, F&& f) {
    f("source", OptionalValue{s.source}), f("consumed", s.consumed), f("next_index", s.next_index), f("stop", s.stop),
        f("step", s.step);
}
template <class F>
void fields_of(itertools::Chain& s, F&& f) { f("sources", s.sources), f("current", OptionalValue{s.current}), f("done", s.done); }
template <class F>
void fields_of(itertools::Cycle& s, F&& f) { f("source", OptionalValue{s.source}), f("saved", s.saved), f("index", s.index); }
template <class F>
void fields_of(itertools::TakeWhile& s, F&& f) { f("predicate", OptionalValue{s.predicate}), f("source", OptionalValue{s.source}); }
template <class F>
void fields_of(itertools::DropWhile& s, F&& f) { f("predicate", s.predicate), f("source", s.source), f("dropping", s.dropping); }
template <class F>
void fields_of(itertools::FilterFalse& s, F&& f) { f("predicate", s.predicate), f("source", s.source); }
template <class F>
void fields_of(itertools::StarMap& s, F&& f) { f("function", s.function), f("source", s.source); }
template <class F>
void fields_of(itertools::Accumulate& s, F&& f) {
    f("source", s.source), f("func", s.func), f("total", OptionalValue{s.total}), f("pending", s.pending);
}
template <class F>
void fields_of(itertools::Batched& s, F&& f) { f("source", OptionalValue{s.source}), f("n", s.n), f("strict", s.strict); }
template <class F>
void fields_of(itertools::ZipLongest& s, F&& f) { f("sources", s.sources), f("fillvalue", s.fillvalue), f("active", s.active); }
template <class F>
void fields_of(itertools::Combinations& s, F&& f) {
    f("pool", s.pool), f("indices", s.indices), f("replacement", s.replacement), f("phase", s.phase);
}
template <class F>
void fields_of(itertools::Permutations& s, F&& f) {
    f("pool", s.pool), f("indices", s.indices), f("cycles", s.cycles), f("r", s.r), f("phase", s.phase);
}
template <class F>
void fields_of(itertools::Product& s, F&& f) { f("pools", s.pools), f("indices", s.indices), f("phase", s.phase); }
template <class F>
void fields_of(itertools::GroupBy& s, F&& f) {
    f("source", s.source), f("keyfunc", s.keyfunc), f("target_key", OptionalValue{s.target_key}),
        f("current_key", OptionalValue{s.current_key}), f("current_value", OptionalValue{s.current_value}),
        f("current_grouper", s.current_grouper);
}
template <class F>
void fields_of(itertools::Grouper& s, F&& f) { f("parent", s.parent), f("target_key", s.target_key); }
template <class F>
void fields_of(itertools::Tee& s, F&& f) { f("block", s.block), f("index", s.index); }
template <class F>
void fields_of(itertools::TeeBlock& s, F&& f) {
    f("source", s.source), f("items", s.items), f("next", OptionalValue{s.next}), f("running", s.running);
}

// ZipLongest's sources: each absent once its iterator has ended.
using OptionalValues = std::vector<Value>;

struct FieldWriter {
    Encoder& out;
    bool optional_sources = false;  // a vector of values holds absent ones (ZipLongest)
    void operator()(std::string_view key, Value& v) { write_key(out, key), write_value(out, v); }
    void operator()(std::string_view key, OptionalValue v) { write_key(out, key), write_opt_value(out, v.v); }
    void operator()(std::string_view key, uint64_t v) { write_key_u64(out, key, v); }
    void operator()(std::string_view key, std::optional<uint64_t> v) { write_key_opt_u64(out, key, v); }
    void operator()(std::string_view key, std::optional<HeapId> v) {
        write_key(out, key);
        write_opt_heap_id(out, v);
    }
    void operator()(std::string_view key, bool v) { write_key_bool(out, key, v); }
    void operator()(std::string_view key, Phase p) { write_key_text(out, key, kPhases[static_cast<size_t>(p)]); }
    void operator()(std::string_view key, std::vector<Value>& values) {
        write_key(out, key);
        out.write_array_header(values.size());
        for (const Value& v : values) optional_sources ? write_opt_value(out, v) : write_value(out, v);
    }
    void operator()(std::string_view key, std::vector<uint64_t>& values) { write_key(out, key), write_u64s(out, values); }
    void operator()(std::string_view key, std::vector<std::vector<Value>>& pools) {
        write_key(out, key);
        out.write_array_header(pools.size());
        for (const auto& pool : pools) write_values(out, pool);
    }
    void operator()(std::string_view key, std::variant<itertools::ChainArgs, itertools::ChainOuter>& sources) {
        write_key(out, key);
        out.write_map_header(1);
        if (auto* a = std::get_if<itertools::ChainArgs>(&sources)) {
            out.write_text("Args");
            out.write_map_header(2);
            write_key(out, "iterables");
            write_values(out, a->iterables);
            write_key_u64(out, "next", a->next);
        } else {
            write_key(out, "Outer");
            write_value(out, std::get<itertools::ChainOuter>(sources).iterator);
        }
    }
};

// Reads field `index` of a kind's record; `fields` collects the table it is read against.
struct FieldReader {
    SnapshotDecoder& in;
    size_t index = 0;  // the field wanted
    size_t at = 0;     // the field being offered
    bool optional_sources = false;
    DecodeResult<void> result;

    template <class T>
    void operator()(std::string_view, T&& field) {
        if (at++ == index) result = read(std::forward<T>(field));
    }
    DecodeResult<void> read(Value& v) { return store(read_value(in), v); }
    DecodeResult<void> read(OptionalValue v) { return read_opt_value_into(in, v.v); }
    DecodeResult<void> read(uint64_t& v) { return store(in.read_u64(), v); }
    DecodeResult<void> read(std::optional<uint64_t>& v) { return store(read_opt_u64(in), v); }
    DecodeResult<void> read(std::optional<HeapId>& v) { return store(read_opt_heap_id(in), v); }
    DecodeResult<void> read(bool& v) { return store(in.read_bool(), v); }
    DecodeResult<void> read(Phase& p) {
        auto v = cbor::read_unit_variant(in, NameTable(kPhases));
        if (!v) return std::unexpected(v.error());
        p = static_cast<Phase>(*v);
        return {};
    }
    DecodeResult<void> read(std::vector<Value>& values) {
        if (!optional_sources) return store(read_value_vec(in), values);
        auto v = read_opt_value_vec(in);
        if (!v) return std::unexpected(v.error());
        values.clear();
        for (auto& x : *v) values.push_back(x.value_or(Value::absent()));
        return {};
    }
    DecodeResult<void> read(std::vector<uint64_t>& values) { return store(read_u64_vec(in), values); }
    DecodeResult<void> read(std::vector<std::vector<Value>>& pools) {
        pools.clear();
        return cbor::read_sequence(in, pools, [&] { return read_value_vec(in); });
    }
    DecodeResult<void> read(std::variant<itertools::ChainArgs, itertools::ChainOuter>& sources) {
        auto v = cbor::read_variant(in, NameTable(kChainSources));
        if (!v) return std::unexpected(v.error());
        if (v->index == 1) {
            auto it = read_value(in);
            if (!it) return std::unexpected(it.error());
            sources = itertools::ChainOuter{*it};
            return {};
        }
        itertools::ChainArgs a;
        auto seen = cbor::read_record(in, kChainArgsFields, [&](size_t f) -> DecodeResult<void> {
            if (f == 0) return store(read_value_vec(in), a.iterables);
            return store(in.read_u64(), a.next);
        });
        if (!seen) return std::unexpected(seen.error());
        sources = std::move(a);
        return {};
    }
};

struct FieldTable {
    std::vector<Field> fields;
    template <class T>
    void operator()(std::string_view name, const T&) {
        constexpr bool optional = std::is_same_v<std::decay_t<T>, OptionalValue> ||
                                  std::is_same_v<std::decay_t<T>, std::optional<uint64_t>> ||
                                  std::is_same_v<std::decay_t<T>, std::optional<HeapId>>;
        fields.push_back(Field{name, optional ? kMayBeMissing : cbor::Presence::Required});
    }
};

struct FieldCount {
    size_t n = 0;
    template <class T>
    void operator()(std::string_view, const T&) {
        ++n;
    }
};

void write_itertools(Encoder& out, Itertools& it) {
    out.write_map_header(1);
    out.write_text(kItertoolsKinds[it.state.index()]);
    std::visit(
        [&](auto& s) {
            FieldCount count;
            fields_of(s, count);
            out.write_map_header(count.n);
            FieldWriter w{out, std::is_same_v<std::decay_t<decltype(s)>, itertools::ZipLongest>};
            fields_of(s, w);
        },
        it.state);
}

// What a step relies on of its state, beyond the forms.
std::optional<std::string_view> itertools_problem(Itertools& it) {
    using namespace itertools;
    return std::visit(
        [](auto& s) -> std::optional<std::string_view> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Islice>) {
                if (s.step == 0) return "an islice with a step of 0";
            } else if constexpr (std::is_same_v<S, Batched>) {
                if (s.n == 0) return "a batched of size 0";
            } else if constexpr (std::is_same_v<S, ZipLongest>) {
                size_t live = 0;
                for (const Value& v : s.sources) live += v.is_present();
                if (s.active > live) return "a zip_longest counting more running iterators than it holds";
            } else if constexpr (std::is_same_v<S, Accumulate>) {
                if (s.pending && !s.total.is_present()) return "an accumulate with a pending initial value it does not hold";
            } else if constexpr (std::is_same_v<S, GroupBy>) {
                if (s.current_value.is_present() && !s.current_key.is_present()) return "a groupby holding an item without its key";
            } else if constexpr (std::is_same_v<S, Chain>) {
                if (const auto* a = std::get_if<ChainArgs>(&s.sources); a && a->next > a->iterables.size())
                    return "a chain past its iterables";
            } else if constexpr (std::is_same_v<S, Combinations>) {
                if (s.phase == Phase::Done) return std::nullopt;
                const uint64_t n = s.pool.size(), r = s.indices.size();
                if (!s.replacement && r > n) return "a combinations of more items than its pool";
                for (uint64_t i = 0; i < r; ++i)
                    if (s.indices[i] >= n || (!s.replacement && s.indices[i] > i + n - r)) return "a combinations index outside its pool";
            } else if constexpr (std::is_same_v<S, Permutations>) {
                if (s.phase == Phase::Done) return std::nullopt;
                const uint64_t n = s.pool.size();
                if (s.r > n || s.indices.size() != n || s.cycles.size() != s.r) return "a permutations whose indices do not fit its pool";
                std::vector<bool> seen(n);
                for (uint64_t x : s.indices) {
                    if (x >= n || seen[x]) return "a permutations whose indices do not fit its pool";
                    seen[x] = true;
                }
                for (uint64_t i = 0; i < s.r; ++i)
                    if (s.cycles[i] < 1 || s.cycles[i] > n - i) return "a permutations whose cycles do not fit its pool";
            } else if constexpr (std::is_same_v<S, Product>) {
                if (s.phase == Phase::Done) return std::nullopt;
                if (!s.indices.empty() && s.pools.empty()) return "a product index outside its pools";
                for (size_t k = 0; k < s.indices.size(); ++k)
                    if (s.indices[k] >= s.pools[k % s.pools.size()].size()) return "a product index outside its pools";
            } else if constexpr (std::is_same_v<S, Tee>) {
                if (s.index > kTeeBlockCapacity) return "a tee past the end of its block";
            } else if constexpr (std::is_same_v<S, TeeBlock>) {
                if (s.items.size() > kTeeBlockCapacity) return "a tee block holding more items than a block holds";
            }
            return std::nullopt;
        },
        it.state);
}

Payload read_itertools(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kItertoolsKinds));
    if (!v) return std::unexpected(v.error());
    Itertools it;
    // The variant of the tag read, default-constructed.
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((v->index == I ? (void)it.state.template emplace<I>() : (void)0), ...);
    }(std::make_index_sequence<kItertoolsKindCount>());
    DecodeResult<void> failed;
    std::visit(
        [&](auto& s) {
            FieldTable table;
            fields_of(s, table);
            const bool zip = std::is_same_v<std::decay_t<decltype(s)>, itertools::ZipLongest>;
            auto seen = cbor::read_record(in, table.fields, [&](size_t index) -> DecodeResult<void> {
                FieldReader r{in, index, 0, zip, {}};
                fields_of(s, r);
                return r.result;
            });
            if (!seen) failed = std::unexpected(seen.error());
        },
        it.state);
    if (!failed) return std::unexpected(failed.error());
    if (auto problem = itertools_problem(it)) return std::unexpected(refusal(fmt::format("snapshot itertools state: {}", *problem)));
    // The parts that must be other itertools objects; their kinds are checked once all are read.
    DecodeResult<void> claimed;
    if (auto* g = std::get_if<itertools::Grouper>(&it.state)) claimed = claim_ref(in, g->parent, {HeapKind::Itertools}, "a group's groupby");
    if (auto* t = std::get_if<itertools::Tee>(&it.state)) claimed = claim_ref(in, t->block, {HeapKind::Itertools}, "a tee's block");
    if (auto* b = std::get_if<itertools::TeeBlock>(&it.state); b && b->next.is_present())
        claimed = claim_ref(in, b->next, {HeapKind::Itertools}, "a tee block's next block");
    if (!claimed) return std::unexpected(claimed.error());
    return held(std::move(it));
}

ItertoolsKind itertools_kind_at(const StableHeap<HeapEntry>& slots, const Value& v) {
    return slots.slot_ptr(v.heap_id().index())->data<Itertools>().kind();
}

}  // namespace

std::optional<PayloadWriteResult> write_module_payload(Encoder& out, HeapEntry& e, const StableHeap<HeapEntry>& slots,
                                                       const Interns* interns) {
    switch (e.kind()) {
        case HeapKind::Path:
            out.write_map_header(1);
            write_key_text(out, "path", e.data<Path>().text.view());
            return WriteResult{};
        case HeapKind::Random: write_random(out, e.data<Random>()); return WriteResult{};
        case HeapKind::Decimal: write_decimal(out, e.data<Decimal>()); return WriteResult{};
        case HeapKind::DecimalContext: write_context(out, e.data<DecimalContext>()); return WriteResult{};
        case HeapKind::DecimalSignalDict: {
            const DecimalSignalDict& d = e.data<DecimalSignalDict>();
            out.write_map_header(2);
            write_key_u64(out, "context", d.context.value);
            write_key_bool(out, "traps", d.traps);
            return WriteResult{};
        }
        case HeapKind::DecimalContextManager: {
            const DecimalContextManager& m = e.data<DecimalContextManager>();
            out.write_map_header(2);
            write_key_u64(out, "local", m.local.value);
            write_key(out, "saved");
            write_opt_heap_id(out, m.saved);
            return WriteResult{};
        }
        case HeapKind::HashObject: return write_hash_object(out, e.data<HashObject>());
        case HeapKind::RePattern: write_re_pattern(out, e.data<RePattern>()); return WriteResult{};
        case HeapKind::ReMatch: return write_re_match(out, e.data<ReMatch>(), slots, interns);
        case HeapKind::Csv: return write_csv(out, e.data<Csv>());
        case HeapKind::OpenFile: write_open_file(out, e.data<OpenFile>()); return WriteResult{};
        case HeapKind::DirScan: return write_dir_scan(out, e.data<DirScan>());
        case HeapKind::Itertools: write_itertools(out, e.data<Itertools>()); return WriteResult{};
        case HeapKind::ForwardRef: return write_forward_ref(out, e.data<ForwardRef>());
        default: return std::nullopt;
    }
}

std::optional<Payload> read_module_payload(SnapshotDecoder& in, HeapKind kind) {
    switch (kind) {
        case HeapKind::Path: {
            Path p;
            auto seen = cbor::read_record(in, kPathFields, [&](size_t) -> DecodeResult<void> {
                auto t = in.read_text();
                if (!t) return std::unexpected(t.error());
                p.text = RcStr(*t);
                return {};
            });
            if (!seen) return Payload(std::unexpected(seen.error()));
            return held(std::move(p));
        }
        case HeapKind::Random: return read_random(in);
        case HeapKind::Decimal: return read_decimal(in);
        case HeapKind::DecimalContext: return read_context(in);
        case HeapKind::DecimalSignalDict: {
            DecimalSignalDict d;
            auto seen = cbor::read_record(in, kSignalDictFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_heap_id(in), d.context);
                return store(in.read_bool(), d.traps);
            });
            if (!seen) return Payload(std::unexpected(seen.error()));
            claim(in, d.context, {HeapKind::DecimalContext});
            return held(d);
        }
        case HeapKind::DecimalContextManager: {
            DecimalContextManager m;
            auto seen = cbor::read_record(in, kContextManagerFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_heap_id(in), m.local);
                return store(read_opt_heap_id(in), m.saved);
            });
            if (!seen) return Payload(std::unexpected(seen.error()));
            claim(in, m.local, {HeapKind::DecimalContext});
            if (m.saved) claim(in, *m.saved, {HeapKind::DecimalContext});
            return held(m);
        }
        case HeapKind::HashObject: return read_hash_object(in);
        case HeapKind::RePattern: return read_re_pattern(in);
        case HeapKind::ReMatch: return read_re_match(in);
        case HeapKind::Csv: return read_csv(in);
        case HeapKind::OpenFile: return read_open_file(in);
        case HeapKind::DirScan: return read_dir_scan(in);
        case HeapKind::Itertools: return read_itertools(in);
        case HeapKind::ForwardRef: return read_forward_ref(in);
        default: return std::nullopt;
    }
}

std::optional<std::string> check_loaded_module_entry(HeapEntry& e, uint64_t index, const StableHeap<HeapEntry>& slots) {
    auto problem = [&](std::string_view what) { return fmt::format("snapshot heap entry {}: {}", index, what); };
    switch (e.kind()) {
        case HeapKind::Itertools: {
            Itertools& it = e.data<Itertools>();
            if (auto* g = std::get_if<itertools::Grouper>(&it.state); g && itertools_kind_at(slots, g->parent) != ItertoolsKind::GroupBy)
                return problem("a group's parent is no groupby");
            if (auto* t = std::get_if<itertools::Tee>(&it.state); t && itertools_kind_at(slots, t->block) != ItertoolsKind::TeeBlock)
                return problem("a tee's block is no tee block");
            if (auto* b = std::get_if<itertools::TeeBlock>(&it.state);
                b && b->next.is_present() && itertools_kind_at(slots, b->next) != ItertoolsKind::TeeBlock)
                return problem("a tee block's next block is no tee block");
            return std::nullopt;
        }
        case HeapKind::Csv: {
            const Csv& c = e.data<Csv>();
            if (c.sub_kind != kCsvDictReader && c.sub_kind != kCsvDictWriter) return std::nullopt;
            const uint8_t wanted = c.sub_kind == kCsvDictReader ? kCsvReader : kCsvWriter;
            if (slots.slot_ptr(c.values[0].heap_id().index())->data<Csv>().sub_kind != wanted)
                return problem(c.sub_kind == kCsvDictReader ? "a dict reader's reader is no csv reader" : "a dict writer's writer is no csv writer");
            return std::nullopt;
        }
        case HeapKind::ReMatch: {
            const ReMatch& m = e.data<ReMatch>();
            if (!m.subject.is_ref()) return std::nullopt;
            if (auto p = check_match_subject(m, slots.slot_ptr(m.subject.heap_id().index())->data<Str>().text)) return problem(*p);
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

std::optional<std::string> check_module_entry_against_interns(HeapEntry& e, const Interns& interns) {
    if (e.kind() != HeapKind::ReMatch) return std::nullopt;
    const ReMatch& m = e.data<ReMatch>();
    if (!m.subject.is(ValueKind::InternString)) return std::nullopt;
    const uint32_t id = m.subject.string_id().value;
    if (id >= 129 && id - 129 >= interns.string_count()) return fmt::format("names interned string {}, which does not exist", id);
    const char c = static_cast<char>(id);
    const std::string_view text = id < 128 ? std::string_view(&c, 1) : id == 128 ? std::string_view() : interns.get_str(m.subject.string_id());
    if (auto p = check_match_subject(m, text)) return "holds " + *p;
    return std::nullopt;
}

}  // namespace orvik::snapshot
