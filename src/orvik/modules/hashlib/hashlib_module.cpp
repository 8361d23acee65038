// The functions of the hashlib module: the twelve named constructors, new (which hands the
// names blake2b and blake2s to the BLAKE2 constructor), the BLAKE2 constructor behind the types
// _blake2.blake2b and _blake2.blake2s, and pbkdf2_hmac.
#include <fmt/format.h>

#include <array>
#include <string>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/binascii/integer_arg.h"
#include "orvik/modules/hashlib/algorithms.h"
#include "orvik/modules/hashlib/hash_object.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/traits.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/strings/bytes_methods.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using P = NativeParam;

RunError exclusive_data_error() {
    return RunError::exc(ExcType::TypeError,
                         "'data' and 'string' are mutually exclusive and support for 'string' keyword parameter is slated "
                         "for removal in a future version.");
}

// `data` or `string`, whichever was passed (None counts as passed); both is the exclusivity error.
std::expected<std::optional<Value>, RunError> select_initial_data(const std::optional<Value>& data,
                                                                  const std::optional<Value>& string) {
    if (data && string) return std::unexpected(exclusive_data_error());
    return data ? data : string;
}

// A key, salt, person or password: only bytes.
std::expected<std::string_view, RunError> value_to_bytes_arg(VM& vm, const Value& v) {
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, v)) return *bytes;
    return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("a bytes-like object is required, not '{}'",
                                                                        py_type_name(v, vm.heap, vm.interns))));
}

std::expected<Value, RunError> hash_with_data(VM& vm, hash::HashCore&& core, const std::optional<Value>& data) {
    if (data) {
        std::expected<std::string_view, RunError> bytes = hash_data_arg(vm, *data);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        if (auto updated = hash_update_checked(vm, core, *bytes); !updated) return std::unexpected(std::move(updated.error()));
    }
    return allocate_hash_object(vm, std::move(core));
}

const NativeSignature& constructor_signature(uint8_t algorithm) {
    static const std::array<NativeSignature, 12> signatures = [] {
        std::array<NativeSignature, 12> out;
        static const std::array<std::string, 12> names = [] {
            std::array<std::string, 12> n;
            for (uint8_t i = 0; i < 12; ++i) n[i] = "openssl_" + std::string(hash_algorithm_name(i));
            return n;
        }();
        for (uint8_t i = 0; i < 12; ++i)
            out[i] = NativeSignature::make(names[i], ArgErrorStyle::NamedDeferred,
                                           {P::positional("data", false), P::keyword_only("usedforsecurity"),
                                            P::keyword_only("string")});
        return out;
    }();
    return signatures[algorithm];
}

std::expected<Value, RunError> named_constructor(VM& vm, uint8_t algorithm, ArgValues&& args) {
    std::expected<NativeArgValues, RunError> bound = bind_native_values(constructor_signature(algorithm), std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    std::expected<std::optional<Value>, RunError> data = select_initial_data(slots[0], slots[2]);
    if (!data) return std::unexpected(std::move(data.error()));
    return hash_with_data(vm, hash::HashCore::make(algorithm), *data);
}

// ---- BLAKE2 -------------------------------------------------------------------------------

enum Blake2Slot : size_t {
    kData, kDigestSize, kKey, kSalt, kPerson, kFanout, kDepth, kLeafSize, kNodeOffset, kNodeDepth, kInnerSize,
    kLastNode, kUsedForSecurity, kString
};

const NativeSignature& blake2_signature(bool big) {
    auto make = [](std::string_view name) {
        return NativeSignature::make(
            name, ArgErrorStyle::NamedDeferred,
            {P::positional("data", false), P::keyword_only("digest_size"), P::keyword_only("key"), P::keyword_only("salt"),
             P::keyword_only("person"), P::keyword_only("fanout"), P::keyword_only("depth"), P::keyword_only("leaf_size"),
             P::keyword_only("node_offset"), P::keyword_only("node_depth"), P::keyword_only("inner_size"),
             P::keyword_only("last_node"), P::keyword_only("usedforsecurity"), P::keyword_only("string")});
    };
    static const NativeSignature b = make("blake2b");
    static const NativeSignature s = make("blake2s");
    return big ? b : s;
}

// A signed 32-bit parameter: OverflowError outside the range, TypeError for a non-integer.
std::expected<int32_t, RunError> value_to_c_int(VM& vm, const Value& v) {
    std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, v, false);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::unexpected(not_an_integer_error(vm, v));
    if (!(*read)->fits_i32()) return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int"));
    return static_cast<int32_t>((*read)->i64);
}

std::expected<uint64_t, RunError> value_to_c_unsigned(VM& vm, const Value& v, std::string_view c_name) {
    std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, v, false);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::unexpected(not_an_integer_error(vm, v));
    if ((*read)->negative) return std::unexpected(RunError::exc(ExcType::ValueError, "Cannot convert negative int"));
    if (!(*read)->fits_u64)
        return std::unexpected(RunError::exc(ExcType::OverflowError, fmt::format("Python int too large for C {}", c_name)));
    return (*read)->u64;
}

std::expected<Value, RunError> blake2_construct(VM& vm, bool big, ArgValues&& args) {
    const NativeSignature& signature = blake2_signature(big);
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    const int64_t max_size = big ? 64 : 32;
    const int64_t part_size = big ? 16 : 8;

    bool last_node = false;
    if (slots[kLastNode]) {
        std::expected<bool, RunError> truth = value_truth(vm, *slots[kLastNode]);
        if (!truth) return std::unexpected(std::move(truth.error()));
        last_node = *truth;
    }
    int32_t digest_size = static_cast<int32_t>(max_size), fanout = 1, depth = 1, node_depth = 0, inner_size = 0;
    uint64_t leaf_size = 0, node_offset = 0;
    std::string_view key, salt, person;
    auto c_int = [&](size_t slot, int32_t& out) -> std::expected<void, RunError> {
        if (!slots[slot]) return {};
        std::expected<int32_t, RunError> v = value_to_c_int(vm, *slots[slot]);
        if (!v) return std::unexpected(std::move(v.error()));
        out = *v;
        return {};
    };
    auto bytes = [&](size_t slot, std::string_view& out) -> std::expected<void, RunError> {
        if (!slots[slot]) return {};
        std::expected<std::string_view, RunError> v = value_to_bytes_arg(vm, *slots[slot]);
        if (!v) return std::unexpected(std::move(v.error()));
        out = *v;
        return {};
    };
    auto c_unsigned = [&](size_t slot, std::string_view c_name, uint64_t& out) -> std::expected<void, RunError> {
        if (!slots[slot]) return {};
        std::expected<uint64_t, RunError> v = value_to_c_unsigned(vm, *slots[slot], c_name);
        if (!v) return std::unexpected(std::move(v.error()));
        out = *v;
        return {};
    };
    if (auto r = c_int(kDigestSize, digest_size); !r) return std::unexpected(std::move(r.error()));
    if (auto r = bytes(kKey, key); !r) return std::unexpected(std::move(r.error()));
    if (auto r = bytes(kSalt, salt); !r) return std::unexpected(std::move(r.error()));
    if (auto r = bytes(kPerson, person); !r) return std::unexpected(std::move(r.error()));
    if (auto r = c_int(kFanout, fanout); !r) return std::unexpected(std::move(r.error()));
    if (auto r = c_int(kDepth, depth); !r) return std::unexpected(std::move(r.error()));
    if (auto r = c_unsigned(kLeafSize, "unsigned long", leaf_size); !r) return std::unexpected(std::move(r.error()));
    if (auto r = c_unsigned(kNodeOffset, "unsigned long long", node_offset); !r) return std::unexpected(std::move(r.error()));
    if (auto r = c_int(kNodeDepth, node_depth); !r) return std::unexpected(std::move(r.error()));
    if (auto r = c_int(kInnerSize, inner_size); !r) return std::unexpected(std::move(r.error()));
    std::expected<std::optional<Value>, RunError> data = select_initial_data(slots[kData], slots[kString]);
    if (!data) return std::unexpected(std::move(data.error()));

    auto value_error = [](std::string text) { return std::unexpected(RunError::exc(ExcType::ValueError, std::move(text))); };
    auto unsigned32 = [](int32_t v) { return static_cast<uint32_t>(v); };
    if (unsigned32(digest_size) < 1 || unsigned32(digest_size) > max_size)
        return value_error(fmt::format("digest_size for {} must be between 1 and {} bytes, here it is {}",
                                       big ? "Blake2b" : "Blake2s", max_size, digest_size));
    if (static_cast<int64_t>(salt.size()) > part_size) return value_error(fmt::format("maximum salt length is {} bytes", part_size));
    if (static_cast<int64_t>(person.size()) > part_size)
        return value_error(fmt::format("maximum person length is {} bytes", part_size));
    if (unsigned32(fanout) > 255) return value_error("fanout must be between 0 and 255");
    if (unsigned32(depth) < 1 || unsigned32(depth) > 255) return value_error("depth must be between 1 and 255");
    if (leaf_size > 0xFFFF'FFFFu) return std::unexpected(RunError::exc(ExcType::OverflowError, "leaf_size is too large"));
    if (!big && node_offset >= (uint64_t{1} << 48))
        return std::unexpected(RunError::exc(ExcType::OverflowError, "node_offset is too large"));
    if (unsigned32(node_depth) > 255) return value_error("node_depth must be between 0 and 255");
    if (unsigned32(inner_size) > max_size) return value_error(fmt::format("inner_size must be between 0 and is {}", max_size));
    if (static_cast<int64_t>(key.size()) > max_size) return value_error(fmt::format("maximum key length is {} bytes", max_size));

    auto span_of = [](std::string_view s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    hash::Blake2Params params;
    params.key = span_of(key);
    params.salt = span_of(salt);
    params.person = span_of(person);
    params.node_offset = node_offset;
    params.leaf_size = static_cast<uint32_t>(leaf_size);
    params.digest_size = static_cast<uint8_t>(digest_size);
    params.fanout = static_cast<uint8_t>(fanout);
    params.depth = static_cast<uint8_t>(depth);
    params.node_depth = static_cast<uint8_t>(node_depth);
    params.inner_size = static_cast<uint8_t>(inner_size);
    params.last_node = last_node;
    return hash_with_data(vm, hash::HashCore::make_blake2(big ? 12 : 13, params), *data);
}

// ---- new ------------------------------------------------------------------------------------

std::expected<Value, RunError> hashlib_new(VM& vm, ArgValues&& args) {
    static const NativeSignature name_only =
        NativeSignature::make("__hash_new", ArgErrorStyle::Python, {P::positional("name", true)});
    static const NativeSignature full = NativeSignature::make(
        "new", ArgErrorStyle::NamedDeferred,
        {P::positional("name", true), P::positional("data", false), P::keyword_only("usedforsecurity"),
         P::keyword_only("string")});
    // The name comes out first, by position or by keyword; everything else stays as it came.
    ArgValues::Sources sources = std::move(args).into_sources();
    std::vector<Value> positional;
    extend_values_from_positional(positional, std::move(sources.positional));
    std::vector<std::pair<Value, Value>> keywords;
    KwargsIter iter(std::move(sources.keywords));
    while (auto entry = iter.next()) keywords.push_back(*entry);
    std::optional<Value> name;
    if (!positional.empty()) {
        name = positional.front();
        positional.erase(positional.begin());
    } else {
        for (size_t i = 0; i < keywords.size(); ++i) {
            std::optional<std::string_view> key = str_operand_text(vm, keywords[i].first);
            if (key && *key == "name") {
                name = keywords[i].second;
                vm.heap.release(keywords[i].first);
                keywords.erase(keywords.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    if (!name) {
        drop_with_heap(std::move(positional), vm.heap);
        drop_with_heap(std::move(keywords), vm.heap);
        return std::unexpected(missing_argument_error(name_only, 0));
    }
    std::optional<std::string_view> text = str_operand_text(vm, *name);
    if (text && (*text == "blake2b" || *text == "blake2s")) {
        const bool big = *text == "blake2b";
        vm.heap.release(*name);
        return blake2_construct(vm, big, ArgValues::make(std::move(positional), KwargsValues(kwargs::Pairs{std::move(keywords)})));
    }
    positional.insert(positional.begin(), *name);
    std::expected<NativeArgValues, RunError> bound =
        bind_native_values(full, ArgValues::make(std::move(positional), KwargsValues(kwargs::Pairs{std::move(keywords)})), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    std::optional<std::string_view> algorithm_name = str_operand_text(vm, *slots[0]);
    if (!algorithm_name)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("new() argument 'name' must be str, not {}",
                                                                            py_type_name(*slots[0], vm.heap, vm.interns))));
    std::expected<std::optional<Value>, RunError> data = select_initial_data(slots[1], slots[3]);
    if (!data) return std::unexpected(std::move(data.error()));
    if (*data)
        if (auto bytes = hash_data_arg(vm, **data); !bytes) return std::unexpected(std::move(bytes.error()));
    std::optional<uint8_t> algorithm = hash_algorithm_by_name(*algorithm_name);
    if (!algorithm)
        return std::unexpected(RunError::exc(ExcType::ValueError, fmt::format("unsupported hash type {}", *algorithm_name)));
    return hash_with_data(vm, hash::HashCore::make(*algorithm), *data);
}

// ---- pbkdf2_hmac ----------------------------------------------------------------------------

// A C long parameter: an int or bool; OverflowError beyond 64 bits, TypeError for the rest.
std::expected<int64_t, RunError> value_to_c_long(VM& vm, const Value& v) {
    std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, v, false);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::unexpected(not_an_integer_error(vm, v));
    if (!(*read)->fits_i64) return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C long"));
    return (*read)->i64;
}

// The HMAC state fed with the key block XOR `pad`.
hash::HashCore hmac_pad_state(uint8_t algorithm, std::string_view key_block, uint8_t pad) {
    std::string padded(key_block);
    for (char& c : padded) c = static_cast<char>(static_cast<uint8_t>(c) ^ pad);
    hash::HashCore core = hash::HashCore::make(algorithm);
    core.update(padded);
    return core;
}

std::expected<std::string, RunError> pbkdf2_hmac_derive(VM& vm, uint8_t algorithm, std::string_view password,
                                                        std::string_view salt, uint32_t iterations, uint32_t dklen) {
    const size_t block = hash::algorithm_block_size(algorithm);
    std::string key_block(block, '\0');
    if (password.size() > block) {
        hash::HashCore core = hash::HashCore::make(algorithm);
        if (auto r = hash_update_checked(vm, core, password); !r) return std::unexpected(std::move(r.error()));
        const hash::DigestBytes d = core.digest();
        key_block.replace(0, d.size, d.view());
    } else {
        key_block.replace(0, password.size(), password);
    }
    const hash::HashCore inner = hmac_pad_state(algorithm, key_block, 0x36);
    const hash::HashCore outer = hmac_pad_state(algorithm, key_block, 0x5c);
    hash::HashCore salted = inner;
    if (auto r = hash_update_checked(vm, salted, salt); !r) return std::unexpected(std::move(r.error()));
    std::string out;
    out.reserve(dklen);
    uint64_t counter = 0;
    auto step = [&]() -> std::optional<RunError> {
        if (counter % 64 == 63)
            if (std::optional<RunError> e = time_limit_error(vm)) return e;
        ++counter;
        return std::nullopt;
    };
    for (uint32_t index = 1;; ++index) {
        uint8_t be[4] = {static_cast<uint8_t>(index >> 24), static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 8),
                         static_cast<uint8_t>(index)};
        hash::DigestBytes u = hash::hmac_digest(salted, outer, std::string_view(reinterpret_cast<const char*>(be), 4));
        hash::DigestBytes t = u;
        for (uint32_t i = 1; i < iterations; ++i) {
            if (std::optional<RunError> e = step()) return std::unexpected(std::move(*e));
            u = hash::hmac_digest(inner, outer, u.view());
            for (size_t k = 0; k < t.size; ++k) t.bytes[k] ^= u.bytes[k];
        }
        const size_t take = std::min<size_t>(t.size, dklen - out.size());
        out.append(t.view().substr(0, take));
        if (out.size() == dklen) return out;
        if (std::optional<RunError> e = step()) return std::unexpected(std::move(*e));
    }
}

std::expected<Value, RunError> pbkdf2_hmac(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "pbkdf2_hmac", ArgErrorStyle::NamedDeferred,
        {P::positional("hash_name", false), P::positional("password", false), P::positional("salt", false),
         P::positional("iterations", false), P::positional("dklen", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    static constexpr std::string_view kNames[4] = {"hash_name", "password", "salt", "iterations"};
    auto missing = [](size_t i) { return std::unexpected(type_error_missing_arg_pos("pbkdf2_hmac", kNames[i], i + 1)); };
    if (!slots[0]) return missing(0);
    std::optional<std::string_view> hash_name = str_operand_text(vm, *slots[0]);
    if (!hash_name)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("pbkdf2_hmac() argument 'hash_name' must be str, not {}",
                                                                            py_type_name(*slots[0], vm.heap, vm.interns))));
    for (size_t i = 1; i < 4; ++i)
        if (!slots[i]) return missing(i);
    std::expected<std::string_view, RunError> password = value_to_bytes_arg(vm, *slots[1]);
    if (!password) return std::unexpected(std::move(password.error()));
    std::expected<std::string_view, RunError> salt = value_to_bytes_arg(vm, *slots[2]);
    if (!salt) return std::unexpected(std::move(salt.error()));
    std::expected<int64_t, RunError> iterations = value_to_c_long(vm, *slots[3]);
    if (!iterations) return std::unexpected(std::move(iterations.error()));
    std::optional<uint8_t> algorithm = hash_algorithm_by_name(*hash_name);
    if (!algorithm) return std::unexpected(RunError::exc(ExcType::ValueError, fmt::format("unsupported hash type {}", *hash_name)));
    if (*iterations < 1) return std::unexpected(RunError::exc(ExcType::ValueError, "iteration value must be greater than 0."));
    if (*iterations > INT32_MAX) return std::unexpected(RunError::exc(ExcType::OverflowError, "iteration value is too great."));
    int64_t dklen = 0;
    if (!slots[4] || slots[4]->is_none()) {
        dklen = digest_size(*algorithm);
        if (dklen == 0) return std::unexpected(RunError::exc(ExcType::ValueError, "key length must be greater than 0."));
    } else {
        std::expected<int64_t, RunError> given = value_to_c_long(vm, *slots[4]);
        if (!given) return std::unexpected(std::move(given.error()));
        if (*given > INT32_MAX) return std::unexpected(RunError::exc(ExcType::OverflowError, "key length is too great."));
        if (*given < 1) return std::unexpected(RunError::exc(ExcType::ValueError, "key length must be greater than 0."));
        dklen = *given;
    }
    if (hash::algorithm_is_xof(*algorithm))
        return std::unexpected(RunError::exc(ExcType::ValueError, "[Provider routines] xof digests not allowed"));
    if (auto violation = vm.heap.tracker().check_memory(static_cast<uint64_t>(dklen)))
        return std::unexpected(resource_error_into_exception(*violation));
    std::expected<std::string, RunError> derived = pbkdf2_hmac_derive(vm, *algorithm, *password, *salt,
                                                                      static_cast<uint32_t>(*iterations),
                                                                      static_cast<uint32_t>(dklen));
    if (!derived) return std::unexpected(std::move(derived.error()));
    return bytes_value_from_vec(std::move(*derived), vm.heap);
}

}  // namespace

std::expected<Value, RunError> blake2_type_call(VM& vm, Type type, ArgValues&& args) {
    return blake2_construct(vm, type == Type::Blake2b, std::move(args));
}

ValueResult dispatch_hashlib(VM& vm, uint32_t function, ArgValues&& args) {
    const auto id = static_cast<HashlibFunction>(function);
    switch (id) {
        case HashlibFunction::New: return hashlib_new(vm, std::move(args));
        case HashlibFunction::Pbkdf2Hmac: return pbkdf2_hmac(vm, std::move(args));
        default:
            if (function < 12) return named_constructor(vm, static_cast<uint8_t>(function), std::move(args));
            drop_with_heap(std::move(args), vm.heap);
            ORVIK_UNREACHABLE("hashlib has fourteen functions");
    }
}

}  // namespace orvik
