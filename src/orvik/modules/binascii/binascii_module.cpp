// The functions of the binascii module: hexadecimal with separators, Base64 lines, uuencode
// lines, quoted-printable, CRC-32 and CRC-CCITT.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/binascii/byte_args.h"
#include "orvik/modules/binascii/codecs.h"
#include "orvik/modules/binascii/integer_arg.h"
#include "orvik/modules/module_functions.h"
#include "orvik/operators/operators.h"
#include "orvik/strings/bytes_methods.h"
#include "orvik_hash/crc32.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using P = NativeParam;
constexpr std::string_view kAsciiWhat = "bytes, buffer or ASCII string";

ValueResult bytes_result(codecs::Bytes&& produced, VM& vm) {
    if (!produced) return std::unexpected(std::move(produced.error()));
    return bytes_value_from_vec(std::move(*produced), vm.heap);
}

std::expected<bool, RunError> flag(VM& vm, const std::optional<Value>& v, bool absent) {
    if (!v) return absent;
    return value_truth(vm, *v);
}

// A value as a C long of 32 bits, as bytes_per_sep is read.
std::expected<int32_t, RunError> to_c_long(VM& vm, const Value& v) {
    std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, v, true);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::unexpected(not_an_integer_error(vm, v));
    if (!(*read)->fits_i64) return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C long"));
    if ((*read)->i64 > INT32_MAX) return std::unexpected(RunError::exc(ExcType::OverflowError, "signed integer is greater than maximum"));
    if ((*read)->i64 < INT32_MIN) return std::unexpected(RunError::exc(ExcType::OverflowError, "signed integer is less than minimum"));
    return static_cast<int32_t>((*read)->i64);
}

// A CRC start value: an int of any size or a bool, taken modulo 2^32.
std::expected<uint32_t, RunError> crc_start_value(VM& vm, const Value& v) {
    std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, v, false);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::unexpected(not_an_integer_error(vm, v));
    return (*read)->low32;
}

ValueResult hexlify(VM& vm, std::string_view name, ArgValues&& args) {
    static const NativeSignature hexlify_sig = NativeSignature::make(
        "hexlify", ArgErrorStyle::NamedDeferred,
        {P::positional("data", true), P::positional("sep", false), P::positional("bytes_per_sep", false)});
    static const NativeSignature b2a_hex_sig = NativeSignature::make(
        "b2a_hex", ArgErrorStyle::NamedDeferred,
        {P::positional("data", true), P::positional("sep", false), P::positional("bytes_per_sep", false)});
    const NativeSignature& signature = name == "hexlify" ? hexlify_sig : b2a_hex_sig;
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    if (!slots[0]) return std::unexpected(missing_argument_error(signature, 0));
    int32_t bytes_per_sep = 1;
    if (slots[2]) {
        std::expected<int32_t, RunError> n = to_c_long(vm, *slots[2]);
        if (!n) return std::unexpected(std::move(n.error()));
        bytes_per_sep = *n;
    }
    std::optional<char> sep;
    if (slots[1]) {
        std::expected<uint64_t, RunError> length = py_len(vm, *slots[1]);
        if (!length) return std::unexpected(std::move(length.error()));
        if (*length != 1) return std::unexpected(RunError::exc(ExcType::ValueError, "sep must be length 1."));
        if (std::optional<std::string_view> text = str_operand_text(vm, *slots[1])) {
            if (static_cast<uint8_t>((*text)[0]) >= 0x80) return std::unexpected(RunError::exc(ExcType::ValueError, "sep must be ASCII."));
            sep = (*text)[0];
        } else if (std::optional<std::string_view> bytes = bytes_operand_text(vm, *slots[1])) {
            sep = (*bytes)[0];
        } else {
            return std::unexpected(RunError::exc(ExcType::TypeError, "sep must be str or bytes."));
        }
    }
    std::expected<std::string_view, RunError> data = require_bytes_arg(vm, *slots[0], "");
    if (!data) return std::unexpected(std::move(data.error()));
    if (auto checked = check_large_output(vm, codecs::hexlify_size(data->size(), sep.has_value(), bytes_per_sep)); !checked)
        return std::unexpected(std::move(checked.error()));
    return bytes_value_from_vec(codecs::hexlify(*data, sep, bytes_per_sep), vm.heap);
}

// unhexlify, a2b_hex and a2b_uu take one positional argument and no keywords.
std::expected<Value, RunError> single_argument(VM& vm, std::string_view qualified, ArgValues&& args) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_no_kwargs(qualified));
    }
    if (args.positional_count() != 1) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count(qualified, 1, given));
    }
    ArgValues::Sources sources = std::move(args).into_sources();
    const Value v = sources.positional.take();
    drop_with_heap(std::move(sources.positional), vm.heap);
    drop_with_heap(std::move(sources.keywords), vm.heap);
    return v;
}

ValueResult unhexlify(VM& vm, std::string_view qualified, ArgValues&& args) {
    std::expected<Value, RunError> arg = single_argument(vm, qualified, std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> held(*arg, vm.heap);
    std::expected<std::string_view, RunError> data = ascii_or_bytes_arg(vm, held.get(), kAsciiWhat);
    if (!data) return std::unexpected(std::move(data.error()));
    return bytes_result(codecs::unhexlify(*data), vm);
}

ValueResult b2a_base64(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "b2a_base64", ArgErrorStyle::NamedDeferred, {P::positional_only("data", true), P::keyword_only("newline")});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    if (!slots[0]) return std::unexpected(missing_argument_error(signature, 0));
    std::expected<bool, RunError> newline = flag(vm, slots[1], true);
    if (!newline) return std::unexpected(std::move(newline.error()));
    std::expected<std::string_view, RunError> data = require_bytes_arg(vm, *slots[0], "");
    if (!data) return std::unexpected(std::move(data.error()));
    if (auto checked = check_large_output(vm, codecs::b64_encoded_size(data->size()) + (*newline ? 1 : 0)); !checked)
        return std::unexpected(std::move(checked.error()));
    std::string out = codecs::b64_encode(*data, *newline ? 1 : 0);
    if (*newline) out += '\n';
    return bytes_value_from_vec(std::move(out), vm.heap);
}

ValueResult a2b_base64(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "a2b_base64", ArgErrorStyle::NamedDeferred, {P::positional_only("data", true), P::keyword_only("strict_mode")});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    if (!slots[0]) return std::unexpected(missing_argument_error(signature, 0));
    std::expected<bool, RunError> strict = flag(vm, slots[1], false);
    if (!strict) return std::unexpected(std::move(strict.error()));
    std::expected<std::string_view, RunError> data = ascii_or_bytes_arg(vm, *slots[0], kAsciiWhat);
    if (!data) return std::unexpected(std::move(data.error()));
    return bytes_result(codecs::b64_decode(*data, *strict), vm);
}

ValueResult crc(VM& vm, bool hqx, ArgValues&& args) {
    static const NativeSignature crc32_sig =
        NativeSignature::make("crc32", ArgErrorStyle::PositionalExpected,
                              {P::positional_only("data", true), P::positional_only("crc", false)}, {.error_name = "binascii.crc32"});
    static const NativeSignature hqx_sig =
        NativeSignature::make("crc_hqx", ArgErrorStyle::PositionalExpected,
                              {P::positional_only("data", true), P::positional_only("crc", true)}, {.error_name = "binascii.crc_hqx"});
    const NativeSignature& signature = hqx ? hqx_sig : crc32_sig;
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    for (size_t i = 0; i < (hqx ? 2u : 1u); ++i)
        if (!slots[i]) return std::unexpected(missing_argument_error(signature, i));
    uint32_t start = 0;
    if (slots[1]) {
        std::expected<uint32_t, RunError> value = crc_start_value(vm, *slots[1]);
        if (!value) return std::unexpected(std::move(value.error()));
        start = *value;
    }
    std::expected<std::string_view, RunError> data = require_bytes_arg(vm, *slots[0], "");
    if (!data) return std::unexpected(std::move(data.error()));
    if (hqx) return Value::integer(codecs::crc_hqx(*data, start));
    return Value::integer(hash::crc32(*data, start));
}

ValueResult b2a_uu(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "b2a_uu", ArgErrorStyle::NamedDeferred, {P::positional_only("data", true), P::keyword_only("backtick")});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    if (!slots[0]) return std::unexpected(missing_argument_error(signature, 0));
    std::expected<bool, RunError> backtick = flag(vm, slots[1], false);
    if (!backtick) return std::unexpected(std::move(backtick.error()));
    std::expected<std::string_view, RunError> data = require_bytes_arg(vm, *slots[0], "");
    if (!data) return std::unexpected(std::move(data.error()));
    return bytes_result(codecs::uu_encode_line(*data, *backtick), vm);
}

ValueResult a2b_uu(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> arg = single_argument(vm, "binascii.a2b_uu", std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> held(*arg, vm.heap);
    std::expected<std::string_view, RunError> data = ascii_or_bytes_arg(vm, held.get(), kAsciiWhat);
    if (!data) return std::unexpected(std::move(data.error()));
    return bytes_result(codecs::uu_decode_line(*data), vm);
}

ValueResult b2a_qp(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "b2a_qp", ArgErrorStyle::NamedDeferred,
        {P::positional("data", true), P::positional("quotetabs", false), P::positional("istext", false),
         P::positional("header", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    if (!slots[0]) return std::unexpected(missing_argument_error(signature, 0));
    std::expected<bool, RunError> quotetabs = flag(vm, slots[1], false);
    if (!quotetabs) return std::unexpected(std::move(quotetabs.error()));
    std::expected<bool, RunError> istext = flag(vm, slots[2], true);
    if (!istext) return std::unexpected(std::move(istext.error()));
    std::expected<bool, RunError> header = flag(vm, slots[3], false);
    if (!header) return std::unexpected(std::move(header.error()));
    std::expected<std::string_view, RunError> data = require_bytes_arg(vm, *slots[0], "");
    if (!data) return std::unexpected(std::move(data.error()));
    if (auto checked = check_large_output(vm, codecs::qp_encoded_estimate(*data, *quotetabs, *istext, *header)); !checked)
        return std::unexpected(std::move(checked.error()));
    return bytes_value_from_vec(codecs::qp_encode(*data, *quotetabs, *istext, *header), vm.heap);
}

ValueResult a2b_qp(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "a2b_qp", ArgErrorStyle::NamedDeferred, {P::positional("data", true), P::positional("header", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    if (!slots[0]) return std::unexpected(missing_argument_error(signature, 0));
    std::expected<bool, RunError> header = flag(vm, slots[1], false);
    if (!header) return std::unexpected(std::move(header.error()));
    std::expected<std::string_view, RunError> data = ascii_or_bytes_arg(vm, *slots[0], kAsciiWhat);
    if (!data) return std::unexpected(std::move(data.error()));
    return bytes_value_from_vec(codecs::qp_decode(*data, *header), vm.heap);
}

}  // namespace

ValueResult dispatch_binascii(VM& vm, uint32_t function, ArgValues&& args) {
    using F = BinasciiFunction;
    switch (static_cast<F>(function)) {
        case F::Hexlify: return hexlify(vm, "hexlify", std::move(args));
        case F::B2aHex: return hexlify(vm, "b2a_hex", std::move(args));
        case F::Unhexlify: return unhexlify(vm, "binascii.unhexlify", std::move(args));
        case F::A2bHex: return unhexlify(vm, "binascii.a2b_hex", std::move(args));
        case F::B2aBase64: return b2a_base64(vm, std::move(args));
        case F::A2bBase64: return a2b_base64(vm, std::move(args));
        case F::Crc32: return crc(vm, false, std::move(args));
        case F::CrcHqx: return crc(vm, true, std::move(args));
        case F::B2aUu: return b2a_uu(vm, std::move(args));
        case F::A2bUu: return a2b_uu(vm, std::move(args));
        case F::B2aQp: return b2a_qp(vm, std::move(args));
        case F::A2bQp: return a2b_qp(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("binascii has twelve functions");
}

}  // namespace orvik
