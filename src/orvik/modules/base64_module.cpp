// The functions of the base64 module over the shared codecs: Base64 in its standard, URL-safe,
// altchars and line-wrapped forms, Base32 with both alphabets, Base16, Ascii85 with Adobe
// framing and wrapping, base85 and Z85.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/binascii/byte_args.h"
#include "orvik/modules/binascii/codecs.h"
#include "orvik/modules/binascii/integer_arg.h"
#include "orvik/modules/module_functions.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/strings/bytes_methods.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using P = NativeParam;
using Base64Fn = Base64Function;
constexpr std::string_view kWhat = "a bytes-like object or ASCII string";
constexpr std::string_view kMemoryview = "memoryview: ";

// The parameter lists: the data parameter first, then the optional ones.
const NativeSignature& signature_of(Base64Fn function) {
    static const std::array<NativeSignature, 20> table = [] {
        std::array<NativeSignature, 20> t;
        auto make = [&](Base64Fn f, std::string_view name, std::initializer_list<NativeParam> params) {
            t[static_cast<size_t>(f)] = NativeSignature::make(name, ArgErrorStyle::Python, params);
        };
        make(Base64Fn::B64Encode, "b64encode", {P::positional("s", true), P::positional("altchars", false)});
        make(Base64Fn::B64Decode, "b64decode", {P::positional("s", true), P::positional("altchars", false), P::positional("validate", false)});
        make(Base64Fn::StandardB64Encode, "standard_b64encode", {P::positional("s", true)});
        make(Base64Fn::StandardB64Decode, "standard_b64decode", {P::positional("s", true)});
        make(Base64Fn::UrlsafeB64Encode, "urlsafe_b64encode", {P::positional("s", true)});
        make(Base64Fn::UrlsafeB64Decode, "urlsafe_b64decode", {P::positional("s", true)});
        make(Base64Fn::B32Encode, "b32encode", {P::positional("s", true)});
        make(Base64Fn::B32Decode, "b32decode", {P::positional("s", true), P::positional("casefold", false), P::positional("map01", false)});
        make(Base64Fn::B32HexEncode, "b32hexencode", {P::positional("s", true)});
        make(Base64Fn::B32HexDecode, "b32hexdecode", {P::positional("s", true), P::positional("casefold", false)});
        make(Base64Fn::B16Encode, "b16encode", {P::positional("s", true)});
        make(Base64Fn::B16Decode, "b16decode", {P::positional("s", true), P::positional("casefold", false)});
        make(Base64Fn::Encodebytes, "encodebytes", {P::positional("s", true)});
        make(Base64Fn::Decodebytes, "decodebytes", {P::positional("s", true)});
        make(Base64Fn::B85Encode, "b85encode", {P::positional("b", true), P::positional("pad", false)});
        make(Base64Fn::B85Decode, "b85decode", {P::positional("b", true)});
        make(Base64Fn::Z85Encode, "z85encode", {P::positional("s", true)});
        make(Base64Fn::Z85Decode, "z85decode", {P::positional("s", true)});
        make(Base64Fn::A85Encode, "a85encode",
             {P::positional("b", true), P::keyword_only("foldspaces"), P::keyword_only("wrapcol"), P::keyword_only("pad"),
              P::keyword_only("adobe")});
        make(Base64Fn::A85Decode, "a85decode",
             {P::positional("b", true), P::keyword_only("foldspaces"), P::keyword_only("adobe"), P::keyword_only("ignorechars")});
        return t;
    }();
    return table[static_cast<size_t>(function)];
}

std::expected<bool, RunError> flag(VM& vm, const std::optional<Value>& v) {
    if (!v) return false;
    return value_truth(vm, *v);
}

ValueResult checked_bytes(VM& vm, uint64_t predicted, const std::function<std::string()>& produce) {
    if (auto checked = check_large_output(vm, predicted); !checked) return std::unexpected(std::move(checked.error()));
    return bytes_value_from_vec(produce(), vm.heap);
}

ValueResult decoded(VM& vm, codecs::Bytes&& produced) {
    if (!produced) return std::unexpected(std::move(produced.error()));
    return bytes_value_from_vec(std::move(*produced), vm.heap);
}

#define ORVIK_TRY(var, expr)                                        \
    auto var = (expr);                                              \
    if (!var) return std::unexpected(std::move(var.error()))

ValueResult b64encode(VM& vm, const BoundValues& a) {
    ORVIK_TRY(data, require_bytes_arg(vm, *a[0], ""));
    if (auto checked = check_large_output(vm, codecs::b64_encoded_size(data->size())); !checked)
        return std::unexpected(std::move(checked.error()));
    std::string out = codecs::b64_encode(*data);
    if (a[1] && !a[1]->is_none()) {
        if (auto two = check_len_is_two(vm, *a[1]); !two) return std::unexpected(std::move(two.error()));
        ORVIK_TRY(altchars, require_bytes_arg(vm, *a[1], ""));
        translate_bytes(out, "+/", *altchars);
    }
    return bytes_value_from_vec(std::move(out), vm.heap);
}

ValueResult b64decode(VM& vm, const BoundValues& a) {
    ORVIK_TRY(data, ascii_or_bytes_arg(vm, *a[0], kWhat));
    std::string copy(*data);
    if (a[1] && !a[1]->is_none()) {
        ORVIK_TRY(altchars, ascii_or_bytes_arg(vm, *a[1], kWhat));
        if (auto two = check_bytes_len_is(*altchars, 2); !two) return std::unexpected(std::move(two.error()));
        translate_bytes(copy, *altchars, "+/");
    }
    ORVIK_TRY(validate, flag(vm, a[2]));
    return decoded(vm, codecs::b64_decode(copy, *validate));
}

ValueResult urlsafe(VM& vm, const BoundValues& a, bool encode) {
    if (encode) {
        ORVIK_TRY(data, require_bytes_arg(vm, *a[0], ""));
        if (auto checked = check_large_output(vm, codecs::b64_encoded_size(data->size())); !checked)
            return std::unexpected(std::move(checked.error()));
        std::string out = codecs::b64_encode(*data);
        translate_bytes(out, "+/", "-_");
        return bytes_value_from_vec(std::move(out), vm.heap);
    }
    ORVIK_TRY(data, ascii_or_bytes_arg(vm, *a[0], kWhat));
    std::string copy(*data);
    translate_bytes(copy, "-_", "+/");
    return decoded(vm, codecs::b64_decode(copy, false));
}

ValueResult b32decode(VM& vm, const BoundValues& a, bool hex) {
    ORVIK_TRY(data, ascii_or_bytes_arg(vm, *a[0], kWhat));
    std::string copy(*data);
    if (copy.size() % 8 != 0) return std::unexpected(codecs::binascii_error("Incorrect padding"));
    if (!hex && a[2] && !a[2]->is_none()) {
        ORVIK_TRY(map01, ascii_or_bytes_arg(vm, *a[2], kWhat));
        if (auto one = check_bytes_len_is(*map01, 1); !one) return std::unexpected(std::move(one.error()));
        translate_bytes(copy, "01", std::string("O") + (*map01)[0]);
    }
    ORVIK_TRY(casefold, flag(vm, a[1]));
    return decoded(vm, codecs::b32_decode(copy, hex ? codecs::kBase32HexAlphabet : codecs::kBase32Alphabet, *casefold));
}

ValueResult encodebytes(VM& vm, const BoundValues& a) {
    ORVIK_TRY(data, expect_bytes_arg(vm, *a[0]));
    const uint64_t lines = (data->size() + 56) / 57;
    return checked_bytes(vm, lines * 77, [&] {
        std::string out;
        out.reserve(lines * 77);
        for (size_t at = 0; at < data->size(); at += 57) {
            out += codecs::b64_encode(data->substr(at, 57));
            out += '\n';
        }
        return out;
    });
}

// The effective wrapping column: the larger of `wrapcol` and `minimum` in Python's ordering.
std::expected<uint64_t, RunError> wrapcol_at_least(VM& vm, const Value& wrapcol, int64_t minimum) {
    ORVIK_TRY(greater, compare_ordering(vm, CmpOp::Gt, wrapcol, Value::integer(minimum)));
    if (!*greater) return static_cast<uint64_t>(minimum);
    ORVIK_TRY(read, read_integer(vm, wrapcol, true));
    if (!*read) return std::unexpected(not_an_integer_error(vm, wrapcol));
    if (!(*read)->fits_i64 || (*read)->negative) return UINT64_MAX;
    return static_cast<uint64_t>((*read)->i64);
}

ValueResult a85encode(VM& vm, const BoundValues& a) {
    ORVIK_TRY(data, require_bytes_arg(vm, *a[0], kMemoryview));
    const std::string copy(*data);
    ORVIK_TRY(foldspaces, flag(vm, a[1]));
    bool pad = false;
    if (copy.size() % 4 != 0) {
        ORVIK_TRY(p, flag(vm, a[3]));
        pad = *p;
    }
    ORVIK_TRY(adobe, flag(vm, a[4]));
    const size_t extra = *adobe ? 4 : 0;
    if (auto checked = check_large_output(vm, extra + codecs::a85_encoded_size(copy.size())); !checked)
        return std::unexpected(std::move(checked.error()));
    std::string text = codecs::a85_encode(copy, pad, *foldspaces, extra);
    if (*adobe) text.insert(0, "<~");
    bool wrap = false;
    if (a[2]) {
        ORVIK_TRY(w, value_truth(vm, *a[2]));
        wrap = *w;
    }
    if (wrap) {
        ORVIK_TRY(column, wrapcol_at_least(vm, *a[2], *adobe ? 2 : 1));
        if (auto checked = check_large_output(vm, codecs::wrapped_size(text.size(), *column, *adobe)); !checked)
            return std::unexpected(std::move(checked.error()));
        text = codecs::wrap_lines(text, *column, *adobe);
    }
    if (*adobe) text += "~>";
    return bytes_value_from_vec(std::move(text), vm.heap);
}

ValueResult a85decode(VM& vm, const BoundValues& a) {
    ORVIK_TRY(data, ascii_or_bytes_arg(vm, *a[0], kWhat));
    std::string_view view = *data;
    ORVIK_TRY(adobe, flag(vm, a[2]));
    if (*adobe) {
        if (view.size() < 2 || view.substr(view.size() - 2) != "~>")
            return std::unexpected(RunError::exc(ExcType::ValueError, "Ascii85 encoded byte sequences must end with b'~>'"));
        view.remove_suffix(2);
        if (view.starts_with("<~")) view.remove_prefix(2);
    }
    const std::string copy(view);
    ORVIK_TRY(foldspaces, flag(vm, a[1]));
    if (auto checked = check_large_output(vm, codecs::a85_decoded_size(copy, *foldspaces)); !checked)
        return std::unexpected(std::move(checked.error()));
    uint64_t others = 0;
    const std::optional<Value>& ignorechars = a[3];
    auto skip = [&](uint8_t c) -> std::expected<bool, RunError> {
        if (++others % 64 == 0)
            if (std::optional<RunError> e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        if (ignorechars) return py_contains(vm, *ignorechars, Value::integer(c));
        return c == 9 || c == 10 || c == 11 || c == 13 || c == 32;
    };
    return decoded(vm, codecs::a85_decode(copy, *foldspaces, skip));
}

ValueResult run(VM& vm, Base64Fn function, const BoundValues& a) {
    switch (function) {
        case Base64Fn::B64Encode: return b64encode(vm, a);
        case Base64Fn::B64Decode: return b64decode(vm, a);
        case Base64Fn::StandardB64Encode: {
            ORVIK_TRY(data, require_bytes_arg(vm, *a[0], ""));
            return checked_bytes(vm, codecs::b64_encoded_size(data->size()), [&] { return codecs::b64_encode(*data); });
        }
        case Base64Fn::StandardB64Decode: {
            ORVIK_TRY(data, ascii_or_bytes_arg(vm, *a[0], kWhat));
            return decoded(vm, codecs::b64_decode(*data, false));
        }
        case Base64Fn::UrlsafeB64Encode: return urlsafe(vm, a, true);
        case Base64Fn::UrlsafeB64Decode: return urlsafe(vm, a, false);
        case Base64Fn::B32Encode:
        case Base64Fn::B32HexEncode: {
            ORVIK_TRY(data, require_bytes_arg(vm, *a[0], kMemoryview));
            const std::string_view alphabet = function == Base64Fn::B32Encode ? codecs::kBase32Alphabet : codecs::kBase32HexAlphabet;
            return checked_bytes(vm, codecs::b32_encoded_size(data->size()), [&] { return codecs::b32_encode(*data, alphabet); });
        }
        case Base64Fn::B32Decode: return b32decode(vm, a, false);
        case Base64Fn::B32HexDecode: return b32decode(vm, a, true);
        case Base64Fn::B16Encode: {
            ORVIK_TRY(data, require_bytes_arg(vm, *a[0], ""));
            return checked_bytes(vm, 2 * static_cast<uint64_t>(data->size()), [&] { return codecs::b16_encode(*data); });
        }
        case Base64Fn::B16Decode: {
            ORVIK_TRY(data, ascii_or_bytes_arg(vm, *a[0], kWhat));
            const std::string copy(*data);
            ORVIK_TRY(casefold, flag(vm, a[1]));
            return decoded(vm, codecs::b16_decode(copy, *casefold));
        }
        case Base64Fn::Encodebytes: return encodebytes(vm, a);
        case Base64Fn::Decodebytes: {
            ORVIK_TRY(data, expect_bytes_arg(vm, *a[0]));
            return decoded(vm, codecs::b64_decode(*data, false));
        }
        case Base64Fn::B85Encode: {
            ORVIK_TRY(pad, flag(vm, a[1]));
            ORVIK_TRY(data, require_bytes_arg(vm, *a[0], kMemoryview));
            return checked_bytes(vm, codecs::a85_encoded_size(data->size()),
                                 [&] { return codecs::b85_encode(*data, codecs::kBase85Alphabet, *pad); });
        }
        case Base64Fn::B85Decode: {
            ORVIK_TRY(data, ascii_or_bytes_arg(vm, *a[0], kWhat));
            return decoded(vm, codecs::b85_decode(*data, codecs::kBase85Alphabet, "base85"));
        }
        case Base64Fn::Z85Encode: {
            ORVIK_TRY(data, require_bytes_arg(vm, *a[0], kMemoryview));
            return checked_bytes(vm, codecs::a85_encoded_size(data->size()),
                                 [&] { return codecs::b85_encode(*data, codecs::kZ85Alphabet, false); });
        }
        case Base64Fn::Z85Decode: {
            ORVIK_TRY(data, ascii_or_bytes_arg(vm, *a[0], kWhat));
            return decoded(vm, codecs::b85_decode(*data, codecs::kZ85Alphabet, "z85"));
        }
        case Base64Fn::A85Encode: return a85encode(vm, a);
        case Base64Fn::A85Decode: return a85decode(vm, a);
    }
    ORVIK_UNREACHABLE("base64 has twenty functions");
}

#undef ORVIK_TRY

}  // namespace

ValueResult dispatch_base64(VM& vm, uint32_t function, ArgValues&& args) {
    if (function >= 20) {
        drop_with_heap(std::move(args), vm.heap);
        ORVIK_UNREACHABLE("base64 has twenty functions");
    }
    const Base64Fn f = static_cast<Base64Fn>(function);
    const NativeSignature& signature = signature_of(f);
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundValues slots{std::move(*bound), vm.heap};
    if (!slots[0]) return std::unexpected(missing_argument_error(signature, 0));
    return run(vm, f, slots);
}

}  // namespace orvik
