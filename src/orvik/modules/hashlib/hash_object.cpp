#include "orvik/modules/hashlib/hash_object.h"

#include <fmt/format.h>

#include <cstring>
#include <type_traits>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/binascii/integer_arg.h"
#include "orvik/modules/hashlib/algorithms.h"
#include "orvik/objects/traits.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/strings/bytes_methods.h"
#include "orvik/types/library.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

constexpr size_t kUpdateSlice = 65'536;
constexpr uint64_t kMaxXofLength = 0x1FFF'FFFF;

// A hash object keeps its running state as the bytes of a `HashCore` in its payload's `state`,
// copied out to be read or updated and copied back after an update.
static_assert(std::is_trivially_copyable_v<hash::HashCore>);

hash::HashCore core_of(const Value& object) {
    hash::HashCore core;
    const std::string& state = object.entry()->data<HashObject>().state;
    ORVIK_ASSERT(state.size() == sizeof core);
    std::memcpy(static_cast<void*>(&core), state.data(), sizeof core);
    return core;
}

void store_core(const Value& object, const hash::HashCore& core) {
    std::string& state = object.entry()->data<HashObject>().state;
    std::memcpy(state.data(), static_cast<const void*>(&core), sizeof core);
}
uint8_t algorithm_of(const Value& object) { return object.entry()->data<HashObject>().algorithm; }

std::string_view qualified_type_name(uint8_t algorithm) { return type_name(hash_object_type(algorithm)); }

// "HASH" for every algorithm but BLAKE2, whose prefix is its type's short name.
std::string method_name(uint8_t algorithm, std::string_view method) {
    std::string_view prefix = algorithm == 12 ? "blake2b" : algorithm == 13 ? "blake2s" : "HASH";
    return fmt::format("{}.{}", prefix, method);
}

std::string_view core_bytes(const hash::DigestBytes& d) { return d.view(); }

// SHAKE's length: a bool or non-negative int, or an object's __index__; ValueError for a
// negative one, OverflowError from 2^64 on.
std::expected<uint64_t, RunError> value_to_usize(VM& vm, const Value& v) {
    std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, v, true);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::unexpected(not_an_integer_error(vm, v));
    if ((*read)->negative) return std::unexpected(RunError::exc(ExcType::ValueError, "Cannot convert negative int"));
    if (!(*read)->fits_u64)
        return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large for C unsigned long"));
    return (*read)->u64;
}

// The length check of SHAKE output: at most 0x1FFFFFFF, and `length * per_byte` bytes must fit
// the memory limit.
std::expected<uint64_t, RunError> check_digest_length(VM& vm, uint64_t length, uint64_t per_byte) {
    if (length > kMaxXofLength) return std::unexpected(RunError::exc(ExcType::ValueError, "length is too large"));
    if (auto violation = vm.heap.tracker().check_memory(length * per_byte)) return std::unexpected(resource_error_into_exception(*violation));
    return length;
}

// The only positional value of a call that has exactly one and no keywords.
Value take_only_positional(ArgValues&& args, Heap& heap) {
    ArgValues::Sources sources = std::move(args).into_sources();
    const Value v = sources.positional.take();
    drop_with_heap(std::move(sources.positional), heap);
    drop_with_heap(std::move(sources.keywords), heap);
    return v;
}

std::expected<Value, RunError> shake_output(VM& vm, const Value& object, ArgValues&& args, bool hex) {
    const std::string name = method_name(algorithm_of(object), hex ? "hexdigest" : "digest");
    std::optional<Value> length_value;
    if (args.positional_count() == 1 && !args.has_keywords()) {
        length_value = take_only_positional(std::move(args), vm.heap);
    } else {
        using P = NativeParam;
        static const NativeSignature digest_signature =
            NativeSignature::make("digest", ArgErrorStyle::NamedDeferred, {P::positional("length", true)});
        static const NativeSignature hexdigest_signature =
            NativeSignature::make("hexdigest", ArgErrorStyle::NamedDeferred, {P::positional("length", true)});
        const NativeSignature& signature = hex ? hexdigest_signature : digest_signature;
        std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
        if (!bound) return std::unexpected(std::move(bound.error()));
        if (!(*bound)[0]) return std::unexpected(missing_argument_error(signature, 0));
        length_value = (*bound)[0];
    }
    HeapGuard<Value> held(*length_value, vm.heap);
    std::expected<uint64_t, RunError> length = value_to_usize(vm, held.get());
    if (!length) return std::unexpected(std::move(length.error()));
    if (auto checked = check_digest_length(vm, *length, hex ? 3 : 1); !checked) return std::unexpected(std::move(checked.error()));
    std::optional<std::string> out = core_of(object).digest_xof(static_cast<size_t>(*length), [&vm] {
        return !vm.heap.tracker().check_time().has_value();
    });
    if (!out) {
        if (std::optional<RunError> e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        return std::unexpected(RunError::internal("the squeeze stopped without a time limit"));
    }
    if (hex) return str_value_from_string(bytes_to_hex(*out), vm.heap, AsciiHint::Yes);
    return bytes_value_from_vec(std::move(*out), vm.heap);
}

}  // namespace

Type hash_object_type(uint8_t algorithm) {
    if (hash::algorithm_is_xof(algorithm)) return Type::HashlibHashXof;
    if (algorithm == 12) return Type::Blake2b;
    if (algorithm == 13) return Type::Blake2s;
    return Type::HashlibHash;
}

Value allocate_hash_object(VM& vm, hash::HashCore&& core) {
    const uint8_t algorithm = core.algorithm();
    return vm.heap.allocate_value(
        HashObject{algorithm, std::string(reinterpret_cast<const char*>(static_cast<const void*>(&core)), sizeof core)});
}

std::expected<void, RunError> hash_update_checked(VM& vm, hash::HashCore& core, std::string_view data) {
    for (size_t at = 0; at < data.size(); at += kUpdateSlice) {
        if (at > 0)
            if (std::optional<RunError> e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        core.update(data.substr(at, kUpdateSlice));
    }
    return {};
}

std::expected<std::string_view, RunError> hash_data_arg(VM& vm, const Value& v) {
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, v)) return *bytes;
    if (str_operand_text(vm, v)) return std::unexpected(RunError::exc(ExcType::TypeError, "Strings must be encoded before hashing"));
    return std::unexpected(RunError::exc(ExcType::TypeError, "object supporting the buffer API required"));
}

std::string bytes_to_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = kDigits[c >> 4];
        out[2 * i + 1] = kDigits[c & 15];
    }
    return out;
}

std::expected<Value, RunError> hash_call_method(VM& vm, const Value& object, const StrKey& name, ArgValues&& args) {
    const uint8_t algorithm = algorithm_of(object);
    const auto id = static_cast<StaticStrings>(name.static_string_id(vm.interns));
    switch (id) {
        case StaticStrings::Update: {
            const std::string method = method_name(algorithm, "update");
            if (args.has_keywords()) {
                drop_with_heap(std::move(args), vm.heap);
                return std::unexpected(type_error_no_kwargs(method));
            }
            if (args.positional_count() != 1) {
                const size_t given = args.positional_count();
                drop_with_heap(std::move(args), vm.heap);
                return std::unexpected(type_error_arg_count(method, 1, given));
            }
            HeapGuard<Value> data(take_only_positional(std::move(args), vm.heap), vm.heap);
            std::expected<std::string_view, RunError> bytes = hash_data_arg(vm, data.get());
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            hash::HashCore core = core_of(object);
            std::expected<void, RunError> updated = hash_update_checked(vm, core, *bytes);
            // What was absorbed before a time stop stays absorbed.
            store_core(object, core);
            if (!updated) return std::unexpected(std::move(updated.error()));
            return Value::none();
        }
        case StaticStrings::Digest:
        case StaticStrings::Hexdigest: {
            const bool hex = id == StaticStrings::Hexdigest;
            if (hash::algorithm_is_xof(algorithm)) return shake_output(vm, object, std::move(args), hex);
            if (auto checked = std::move(args).check_no_args(method_name(algorithm, hex ? "hexdigest" : "digest"), vm.heap); !checked)
                return std::unexpected(std::move(checked.error()));
            const hash::DigestBytes digest = core_of(object).digest();
            if (hex) return str_value_from_string(bytes_to_hex(core_bytes(digest)), vm.heap, AsciiHint::Yes);
            return bytes_value_from_vec(std::string(core_bytes(digest)), vm.heap);
        }
        case StaticStrings::Copy: {
            if (auto checked = std::move(args).check_no_args(method_name(algorithm, "copy"), vm.heap); !checked)
                return std::unexpected(std::move(checked.error()));
            hash::HashCore copy = core_of(object);
            return allocate_hash_object(vm, std::move(copy));
        }
        default:
            drop_with_heap(std::move(args), vm.heap);
            return std::unexpected(attribute_error_no_attribute(qualified_type_name(algorithm), name.as_str(vm.interns)));
    }
}

std::optional<Value> hash_getattr(VM& vm, const Value& object, std::string_view name) {
    const uint8_t algorithm = algorithm_of(object);
    if (name == "name") return str_value_from_slice(hash_algorithm_name(algorithm), vm.heap, AsciiHint::Yes);
    if (name == "digest_size") return Value::integer(core_of(object).digest_size());
    if (name == "block_size") return Value::integer(hash::algorithm_block_size(algorithm));
    return blake2_class_attr(hash_object_type(algorithm), name);
}

RunError hash_setattr(VM& vm, const Value& object, std::string_view name, Value value) {
    vm.heap.release(value);
    const std::string_view type = qualified_type_name(algorithm_of(object));
    if (name == "name" || name == "digest_size" || name == "block_size") return attribute_error_not_writable(name, type);
    return attribute_error_no_dict(type, name);
}

std::string hash_object_repr(const Value& object, std::string_view identity_hex) {
    const uint8_t algorithm = algorithm_of(object);
    if (algorithm >= 12) return fmt::format("<{} object at 0x{}>", qualified_type_name(algorithm), identity_hex);
    return fmt::format("<{} {} object @ 0x{}>", hash_algorithm_name(algorithm), qualified_type_name(algorithm), identity_hex);
}

std::optional<Value> blake2_class_attr(Type type, std::string_view name) {
    if (type != Type::Blake2b && type != Type::Blake2s) return std::nullopt;
    const bool big = type == Type::Blake2b;
    if (name == "MAX_DIGEST_SIZE" || name == "MAX_KEY_SIZE") return Value::integer(big ? 64 : 32);
    if (name == "PERSON_SIZE" || name == "SALT_SIZE") return Value::integer(big ? 16 : 8);
    return std::nullopt;
}

}  // namespace orvik
