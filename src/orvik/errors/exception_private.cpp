#include "orvik/errors/exception_private.h"

#include <fmt/format.h>

#include "orvik/errors/exception_records.h"
#include "orvik_types/format.h"
#include "orvik_types/unicode.h"

namespace orvik {

RunError type_error(std::string message) { return RunError::exc(ExcType::TypeError, std::move(message)); }
RunError value_error(std::string message) { return RunError::exc(ExcType::ValueError, std::move(message)); }
RunError runtime_error(std::string message) { return RunError::exc(ExcType::RuntimeError, std::move(message)); }
RunError overflow_error(std::string message) { return RunError::exc(ExcType::OverflowError, std::move(message)); }

namespace {

// "s" unless the count is one.
std::string_view plural(uint64_t n) { return n == 1 ? "" : "s"; }
std::string_view arguments_word(uint64_t n) { return n == 1 ? "argument" : "arguments"; }

std::string repr_of(std::string_view text) { return types::str_repr_string(text); }

}  // namespace

// ---- message formatters ----------------------------------------------------------------------

std::string quoted_name_list(std::span<const std::string_view> names) {
    switch (names.size()) {
        case 0:
            return {};
        case 1:
            return fmt::format("'{}'", names[0]);
        case 2:
            return fmt::format("'{}' and '{}'", names[0], names[1]);
        default: {
            std::string head;
            for (size_t i = 0; i + 1 < names.size(); ++i) {
                if (i) head += ", ";
                head += fmt::format("'{}'", names[i]);
            }
            return fmt::format("{}, and '{}'", head, names.back());
        }
    }
}

std::string positional_count_text(std::string_view name, uint64_t min, uint64_t max, uint64_t given,
                                  uint64_t kwonly_given) {
    const std::string takes = min == max ? fmt::format("{} positional {}", min, arguments_word(min))
                                         : fmt::format("from {} to {} positional arguments", min, max);
    if (kwonly_given > 0)
        return fmt::format("{}() takes {} but {} positional {} (and {} keyword-only {}) were given", name, takes,
                           given, arguments_word(given), kwonly_given, arguments_word(kwonly_given));
    return fmt::format("{}() takes {} but {} {} given", name, takes, given, given == 1 ? "was" : "were");
}

// ---- argument binding ------------------------------------------------------------------------

RunError type_error_arg_count(std::string_view name, uint64_t expected, uint64_t given) {
    if (expected == 1) return type_error(fmt::format("{}() takes exactly one argument ({} given)", name, given));
    return type_error(fmt::format("{} expected {} arguments, got {}", name, expected, given));
}

RunError type_error_at_most_args(std::string_view name, uint64_t max, uint64_t given) {
    return type_error(fmt::format("{} expected at most {} argument{}, got {}", name, max, plural(max), given));
}

RunError type_error_at_least_args(std::string_view name, uint64_t min, uint64_t given) {
    return type_error(fmt::format("{} expected at least {} argument{}, got {}", name, min, plural(min), given));
}

RunError type_error_expected_args(std::string_view name, uint64_t count, uint64_t given) {
    return type_error(fmt::format("{} expected {} argument{}, got {}", name, count, plural(count), given));
}

RunError type_error_takes_exactly(std::string_view name, uint64_t count, uint64_t given) {
    return type_error(fmt::format("{}() takes exactly {} argument{} ({} given)", name, count, plural(count), given));
}

RunError type_error_takes_at_most(std::string_view name, uint64_t max, uint64_t given, bool keyword) {
    return type_error(fmt::format("{}() takes at most {} {}argument{} ({} given)", name, max,
                                  keyword ? "keyword " : "", plural(max), given));
}

RunError type_error_takes_at_least_positional(std::string_view name, uint64_t min, uint64_t given) {
    return type_error(
        fmt::format("{}() takes at least {} positional argument{} ({} given)", name, min, plural(min), given));
}

RunError type_error_positional_count(std::string_view name, uint64_t count, uint64_t given, bool exactly) {
    if (count == 0) return type_error(fmt::format("{}() takes no positional arguments", name));
    return type_error(fmt::format("{}() takes {} {} positional argument{} ({} given)", name,
                                  exactly ? "exactly" : "at most", count, plural(count), given));
}

RunError type_error_function_at_most(uint64_t max, uint64_t given) {
    return type_error(fmt::format("function takes at most {} arguments ({} given)", max, given));
}

RunError type_error_no_kwargs(std::string_view name) {
    return type_error(fmt::format("{}() takes no keyword arguments", name));
}

RunError type_error_kwargs_unsupported(std::string_view name) {
    return RunError::exc(ExcType::NotImplementedError, fmt::format("{}() does not yet support keyword arguments", name));
}

RunError type_error_unexpected_kwarg(std::string_view name, std::string_view keyword) {
    return type_error(fmt::format("{}() got an unexpected keyword argument '{}'", name, keyword));
}

RunError type_error_unexpected_kwarg_anon(std::string_view keyword) {
    return type_error(fmt::format("this function got an unexpected keyword argument '{}'", keyword));
}

RunError type_error_multiple_values(std::string_view name, std::string_view parameter) {
    return type_error(fmt::format("{}() got multiple values for argument '{}'", name, parameter));
}

RunError type_error_multiple_values_kw(std::string_view name, std::string_view keyword) {
    return type_error(fmt::format("{}() got multiple values for keyword argument '{}'", name, keyword));
}

RunError type_error_positional_only_as_kw(std::string_view name, std::string_view names) {
    return type_error(
        fmt::format("{}() got some positional-only arguments passed as keyword arguments: '{}'", name, names));
}

RunError type_error_given_by_name_and_position(std::optional<std::string_view> name, std::string_view parameter,
                                               uint64_t position) {
    const std::string callee = name ? fmt::format("{}()", *name) : std::string("function");
    return type_error(fmt::format("argument for {} given by name ('{}') and position ({})", callee, parameter, position));
}

RunError type_error_missing_arg_pos(std::string_view name, std::string_view parameter, uint64_t position) {
    return type_error(fmt::format("{}() missing required argument '{}' (pos {})", name, parameter, position));
}

RunError type_error_function_missing_arg(std::string_view parameter, uint64_t position) {
    return type_error(fmt::format("function missing required argument '{}' (pos {})", parameter, position));
}

namespace {
RunError missing_arguments(std::string_view name, std::string_view kind, std::span<const std::string_view> names) {
    const std::string list = quoted_name_list(names);
    if (names.size() == 1) return type_error(fmt::format("{}() missing 1 required {} argument: {}", name, kind, list));
    return type_error(fmt::format("{}() missing {} required {} arguments: {}", name, names.size(), kind, list));
}
}  // namespace

RunError type_error_missing_positional(std::string_view name, std::span<const std::string_view> names) {
    return missing_arguments(name, "positional", names);
}

RunError type_error_missing_kwonly(std::string_view name, std::span<const std::string_view> names) {
    return missing_arguments(name, "keyword-only", names);
}

RunError type_error_kwargs_not_mapping(std::string_view name, std::string_view type_name) {
    return type_error(fmt::format("{}() argument after ** must be a mapping, not {}", name, type_name));
}

RunError type_error_too_many_positional(std::string_view name, uint64_t min, uint64_t max, uint64_t given,
                                        uint64_t kwonly_given) {
    return type_error(positional_count_text(name, min, max, given, kwonly_given));
}

// ---- type errors of operands and objects -----------------------------------------------------

RunError type_error_unsupported_comparison(std::string_view op, std::string_view left, std::string_view right) {
    return type_error(fmt::format("'{}' not supported between instances of '{}' and '{}'", op, left, right));
}

RunError type_error_bad_unary_operand(std::string_view op, std::string_view type_name) {
    return type_error(fmt::format("bad operand type for unary {}: '{}'", op, type_name));
}

RunError type_error_not_integer(std::string_view type_name) {
    return type_error(fmt::format("'{}' object cannot be interpreted as an integer", type_name));
}

RunError type_error_not_iterable(std::string_view type_name) {
    return type_error(fmt::format("'{}' object is not iterable", type_name));
}

RunError type_error_not_iterator(std::string_view type_name) {
    return type_error(fmt::format("'{}' object is not an iterator", type_name));
}

RunError type_error_not_reversible(std::string_view type_name) {
    return type_error(fmt::format("'{}' object is not reversible", type_name));
}

RunError type_error_not_callable(std::string_view type_name) {
    return type_error(fmt::format("'{}' object is not callable", type_name));
}

RunError type_error_not_subscriptable(std::string_view type_name) {
    return type_error(fmt::format("'{}' object is not subscriptable", type_name));
}

RunError type_error_not_subscriptable_type(std::string_view type_name) {
    return type_error(fmt::format("type '{}' is not subscriptable", type_name));
}

RunError type_error_not_mapping(std::string_view type_name) {
    return type_error(fmt::format("'{}' object is not a mapping", type_name));
}

RunError type_error_no_item_assignment(std::string_view type_name) {
    return type_error(fmt::format("'{}' object does not support item assignment", type_name));
}

RunError type_error_not_awaitable(std::string_view type_name) {
    return type_error(fmt::format("'{}' object can't be awaited", type_name));
}

RunError type_error_no_len(std::string_view type_name) {
    return type_error(fmt::format("object of type '{}' has no len()", type_name));
}

RunError type_error_cannot_create(std::string_view type_name) {
    return type_error(fmt::format("cannot create '{}' instances", type_name));
}

RunError bytes_conversion_error(std::string_view type_name) {
    return type_error(fmt::format("cannot convert '{}' object to bytes", type_name));
}

RunError type_error_sequence_index(std::string_view type_name) {
    return type_error(fmt::format("sequence index must be integer, not '{}'", type_name));
}

RunError type_error_indices(Type container, std::string_view index_type_name) {
    if (container == Type::Str) return type_error(fmt::format("string indices must be integers, not '{}'", index_type_name));
    if (container == Type::Bytes)
        return type_error(fmt::format("byte indices must be integers or slices, not {}", index_type_name));
    return type_error(
        fmt::format("{} indices must be integers or slices, not {}", type_name(container), index_type_name));
}

RunError expected_type_error(std::string_view expected, std::string_view type_name) {
    return type_error(fmt::format("expected {}, not {}", expected, type_name));
}

RunError type_error_expected_path_like(std::string_view type_name) {
    return type_error(fmt::format("expected {} object, not {}",
                                  type_name == "bytes" ? "str or os.PathLike" : "str, bytes or os.PathLike", type_name));
}

RunError type_error_first_arg_str_or_tuple(std::string_view method, std::string_view type_name) {
    return type_error(fmt::format("{0} first arg must be {1} or a tuple of {1}, not {2}", method, "str", type_name));
}

RunError type_error_tuple_must_contain(std::string_view method, std::string_view type_name) {
    return type_error(fmt::format("tuple for {} must only contain {}, not {}", method, "str", type_name));
}

RunError type_error_should_be(std::string_view function, std::string_view parameter, std::string_view accepted,
                              std::string_view type_name) {
    return type_error(fmt::format("{}: {} should be {}, not {}", function, parameter, accepted, type_name));
}

RunError type_error_dict_key(std::string_view type_name, std::string_view reason) {
    return type_error(fmt::format("cannot use '{}' as a dict key ({})", type_name, reason));
}

RunError type_error_set_element(std::string_view type_name, std::string_view reason) {
    return type_error(fmt::format("cannot use '{}' as a set element ({})", type_name, reason));
}

RunError int_arg_type_error(std::string_view type_name) {
    return type_error(
        fmt::format("int() argument must be a string, a bytes-like object or a real number, not '{}'", type_name));
}

RunError type_error_sum_strings(bool bytes) {
    return type_error(fmt::format("sum() can't sum {} [use {}.join(seq) instead]", bytes ? "bytes" : "strings",
                                  bytes ? "b''" : "''"));
}

RunError type_error_json_key(std::string_view type_name) {
    return type_error(fmt::format("keys must be str, int, float, bool or None, not {}", type_name));
}

RunError type_error_json_input(std::string_view type_name) {
    return type_error(fmt::format("the JSON object must be str, bytes or bytearray, not {}", type_name));
}

RunError tzinfo_type_error(std::string_view type_name) {
    return type_error(fmt::format("tzinfo argument must be None or of a tzinfo subclass, not type '{}'", type_name));
}

RunError pow_modulus_type_error() { return type_error("pow() 3rd argument not allowed unless all arguments are integers"); }
RunError type_error_parameterized_generic() {
    return type_error("isinstance() argument 2 cannot be a parameterized generic");
}
RunError mix_str_bytes_error() { return type_error("Can't mix strings and bytes in path components"); }
RunError type_error_slice_indices() {
    return type_error("slice indices must be integers or have an __index__ method");
}
RunError type_error_fill_char() { return type_error("The fill character must be exactly one character long"); }
RunError type_error_binary_mode() {
    return type_error("File must be opened in binary mode, e.g. use `open('foo.toml', 'rb')`");
}

std::optional<SimpleException> check_sequence_indexing(std::optional<Type> type, std::string_view type_name) {
    if (type) {
        switch (*type) {
            case Type::Range:
            case Type::Str:
            case Type::Bytes:
            case Type::List:
            case Type::Tuple:
            case Type::NamedTuple:
            case Type::Counter:
            case Type::Deque:
                return std::nullopt;
            case Type::Dict:
            case Type::DefaultDict:
                return exc_with_message(ExcType::TypeError, fmt::format("{} is not a sequence", type_name));
            default:
                break;
        }
    }
    return exc_with_message(ExcType::TypeError, fmt::format("'{}' object does not support indexing", type_name));
}

// ---- attribute and module errors -------------------------------------------------------------

RunError attribute_error_type_object(std::string_view class_name, std::string_view attribute) {
    return RunError::exc(ExcType::AttributeError,
                         fmt::format("type object '{}' has no attribute '{}'", class_name, attribute));
}

RunError attribute_error_no_dict(std::string_view type_name, std::string_view attribute) {
    return RunError::exc(
        ExcType::AttributeError,
        fmt::format("'{}' object has no attribute '{}' and no __dict__ for setting new attributes", type_name, attribute));
}

RunError attribute_error_not_writable(std::string_view attribute, std::string_view type_name) {
    return RunError::exc(ExcType::AttributeError,
                         fmt::format("attribute '{}' of '{}' objects is not writable", attribute, type_name));
}

RunError module_attribute_error(std::optional<std::string_view> module, std::string_view attribute) {
    if (module)
        return RunError::exc(ExcType::AttributeError,
                             fmt::format("module '{}' has no attribute '{}'", *module, attribute));
    return RunError::exc(ExcType::AttributeError, fmt::format("module has no attribute '{}'", attribute));
}

RunError module_not_found_error(std::string_view name, std::optional<std::string_view> parent) {
    std::string text = fmt::format("No module named '{}'", name);
    if (parent) text = fmt::format("{}; '{}' is not a package", text, *parent);
    return RunError::exc(ExcType::ModuleNotFoundError, std::move(text));
}

RunError import_error(std::string message) {
    RunError error = RunError::exc(ExcType::ImportError, std::move(message));
    error.raise().hide_caret = true;
    return error;
}

RunError cannot_import_name_error(std::string_view name, std::string_view module, std::string_view origin,
                                  bool partial) {
    if (partial)
        return import_error(fmt::format("cannot import name '{}' from partially initialized module '{}' (most "
                                        "likely due to a circular import) ({})",
                                        name, module, origin));
    return import_error(fmt::format("cannot import name '{}' from '{}' ({})", name, module, origin));
}

SimpleException name_error_not_defined(std::string_view name) {
    static constexpr std::string_view kSuggested[] = {"re", "sys", "json", "types", "typing", "asyncio"};
    std::string text = fmt::format("name '{}' is not defined", name);
    for (std::string_view module : kSuggested) {
        if (module == name) {
            text += fmt::format(". Did you forget to import '{}'?", name);
            break;
        }
    }
    return exc_with_message(ExcType::NameError, std::move(text));
}

// ---- value, lookup and state errors ----------------------------------------------------------

RunError value_error_unpack_count(uint64_t expected, uint64_t got) {
    return value_error(fmt::format("{} values to unpack (expected {}, got {})",
                                   got < expected ? "not enough" : "too many", expected, got));
}

RunError value_error_update_sequence_length(uint64_t index, uint64_t length) {
    return value_error(
        fmt::format("dictionary update sequence element #{} has length {}; 2 is required", index, length));
}

RunError value_error_float_not_compliant(std::string_view text) {
    return value_error(fmt::format("Out of range float values are not JSON compliant: {}", text));
}

RunError value_error_int_digits(uint64_t digits) {
    return value_error(fmt::format(
        "Exceeds the limit ({} digits) for integer string conversion: value has {} digits; use "
        "sys.set_int_max_str_digits() to increase the limit",
        kIntMaxStrDigits, digits));
}

RunError int_str_digits_limit_error() {
    return value_error(fmt::format(
        "Exceeds the limit ({} digits) for integer string conversion; use sys.set_int_max_str_digits() to "
        "increase the limit",
        kIntMaxStrDigits));
}

RunError isqrt_negative_error() { return value_error("isqrt() argument must be nonnegative"); }
RunError value_error_range_step_zero() { return value_error("range() arg 3 must not be zero"); }
RunError value_error_islice_step() { return value_error("Step for islice() must be a positive integer or None."); }
RunError value_error_batched_incomplete() { return value_error("batched(): incomplete batch"); }
RunError value_error_empty_wait_set() { return value_error("Set of Tasks/Futures is empty."); }
RunError value_error_list_index() { return value_error("list.index(x): x not in list"); }
RunError value_error_tuple_index() { return value_error("tuple.index(x): x not in tuple"); }
RunError value_error_not_in_deque() { return value_error("deque.index(x): x not in deque"); }
RunError value_error_precision_too_big() { return value_error("precision too big"); }
RunError value_error_complex_modulo() { return value_error("complex modulo"); }
RunError index_error_pop_empty_deque() { return RunError::exc(ExcType::IndexError, "pop from an empty deque"); }
RunError index_error_cannot_fit_index() {
    return RunError::exc(ExcType::IndexError, "cannot fit 'int' into an index-sized integer");
}
RunError index_error_cannot_fit(std::string_view type_name) {
    return RunError::exc(ExcType::IndexError, fmt::format("cannot fit '{}' into an index-sized integer", type_name));
}
SimpleException index_overflow_error() {
    return exc_with_message(ExcType::OverflowError, "cannot fit 'int' into an index-sized integer");
}
RunError overflow_error_c_int() { return RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int"); }
RunError overflow_error_ssize_t() {
    return RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t");
}
RunError overflow_error_uint64() { return RunError::exc(ExcType::OverflowError, "Python int too large for C uint64_t"); }
RunError key_error_invalid_signal_dict() { return RunError::exc(ExcType::KeyError, "invalid signal dict"); }
RunError runtime_error_deque_mutated() { return RunError::exc(ExcType::RuntimeError, "deque mutated during iteration"); }
RunError runtime_error_dict_changed_size() {
    return RunError::exc(ExcType::RuntimeError, "dictionary changed size during iteration");
}

RunError unknown_encoding_error(std::string_view encoding) {
    return RunError::exc(ExcType::LookupError, fmt::format("unknown encoding: {}", encoding));
}

RunError unavailable_on_platform_error(std::optional<std::string_view> function, std::string_view parameter) {
    if (function)
        return RunError::exc(ExcType::NotImplementedError,
                             fmt::format("{}: {} unavailable on this platform", *function, parameter));
    return RunError::exc(ExcType::NotImplementedError, fmt::format("{} unavailable on this platform", parameter));
}

RunError decode_error_handler_unsupported(std::string_view handler) {
    return RunError::exc(ExcType::NotImplementedError,
                         fmt::format("the '{}' error handler is not supported by Orvik for decoding: Orvik strings "
                                     "cannot contain the lone surrogate characters it produces",
                                     handler));
}

SimpleException cannot_suspend_error(SuspendingCall kind, std::string_view name) {
    static constexpr std::string_view kKinds[] = {"external function", "OS function", "method call"};
    return exc_with_message(ExcType::NotImplementedError,
                      fmt::format("{} '{}' cannot suspend in this synchronous context",
                                  kKinds[static_cast<size_t>(kind)], name));
}

RunError forward_ref_syntax_error(std::string_view text) {
    return RunError::exc(ExcType::SyntaxError,
                         fmt::format("Forward reference must be an expression -- got {}", repr_of(text)));
}

RunError file_not_found_error(std::string_view path) {
    return RunError::exc(ExcType::FileNotFoundError, fmt::format("[Errno 2] No such file or directory: {}", repr_of(path)));
}

RunError strptime_mismatch_error(std::string_view text, std::string_view format) {
    return RunError::exc(ExcType::ValueError,
                         fmt::format("time data {} does not match format {}", repr_of(text), repr_of(format)));
}

RunError not_a_directory_error(std::string_view path) {
    return RunError::exc(ExcType::NotADirectoryError, fmt::format("[Errno 20] Not a directory: {}", repr_of(path)));
}

// ---- errors with data ------------------------------------------------------------------------

namespace {
std::optional<UnicodeErrorData> unicode_data(UnicodeErrorData::Object kind, std::string_view encoding,
                                             std::string_view object, uint64_t start, uint64_t end,
                                             std::string_view reason) {
    if (object.size() > kExcDataMaxInput) return std::nullopt;
    return UnicodeErrorData{std::string(encoding), kind, std::string(object), start, end, std::string(reason)};
}

RunError with_data(ExcType type, std::string message, std::optional<ExcData> data) {
    SimpleException e = exc_with_message(type, std::move(message));
    if (data) e.data = std::make_unique<ExcData>(std::move(*data));
    return RunError::exc(std::move(e));
}
}  // namespace

std::optional<UnicodeErrorData> unicode_decode_data(std::string_view encoding, std::string_view object, uint64_t start,
                                                    uint64_t end, std::string_view reason) {
    return unicode_data(UnicodeErrorData::Object::Bytes, encoding, object, start, end, reason);
}

std::optional<UnicodeErrorData> unicode_encode_data(std::string_view encoding, std::string_view object, uint64_t start,
                                                    uint64_t end, std::string_view reason) {
    return unicode_data(UnicodeErrorData::Object::Str, encoding, object, start, end, reason);
}

JsonErrorData json_error_data(std::string_view msg, std::string_view doc, uint64_t pos, uint64_t lineno, uint64_t colno) {
    JsonErrorData data{std::string(msg), std::nullopt, pos, lineno, colno};
    if (doc.size() <= kExcDataMaxInput && types::is_valid_utf8(doc)) data.doc = std::string(doc);
    return data;
}

RunError json_decode_error_with_position(std::string_view msg, std::string_view doc, uint64_t lineno, uint64_t colno,
                                         uint64_t pos) {
    return with_data(ExcType::JsonDecodeError, fmt::format("{}: line {} column {} (char {})", msg, lineno, colno, pos),
                     ExcData(json_error_data(msg, doc, pos, lineno, colno)));
}

RunError unicode_decode_error(std::string_view encoding, std::string_view object, uint64_t start, uint64_t end,
                              std::string_view reason) {
    std::string message;
    if (end - start == 1) {
        const uint8_t byte = start < object.size() ? static_cast<uint8_t>(object[start]) : 0;
        message = fmt::format("'{}' codec can't decode byte 0x{:02x} in position {}: {}", encoding, byte, start, reason);
    } else {
        message = fmt::format("'{}' codec can't decode bytes in position {}-{}: {}", encoding, start, end - 1, reason);
    }
    std::optional<ExcData> data;
    if (auto d = unicode_decode_data(encoding, object, start, end, reason)) data = ExcData(std::move(*d));
    return with_data(ExcType::UnicodeDecodeError, std::move(message), std::move(data));
}

RunError unicode_encode_error(std::string message, std::string_view encoding, std::string_view text, uint64_t start,
                              uint64_t end, std::string_view reason) {
    std::optional<ExcData> data;
    if (auto d = unicode_encode_data(encoding, text, start, end, reason)) data = ExcData(std::move(*d));
    return with_data(ExcType::UnicodeEncodeError, std::move(message), std::move(data));
}

// ---- key errors and immutable builtins -------------------------------------------------------

RunError key_error_from_str(std::expected<std::string, RunError> key_text, std::string_view type_name) {
    if (key_text) return RunError::exc(ExcType::KeyError, std::move(*key_text));
    if (!key_text.error().is_catchable()) return std::move(key_text.error());
    return RunError::exc(ExcType::KeyError, fmt::format("<{}>", type_name));
}

namespace {
std::string_view immutable_name(ImmutableBuiltin type) {
    static constexpr std::string_view kNames[] = {"str", "bytes", "int"};
    return kNames[static_cast<size_t>(type)];
}
}  // namespace

RunError immutable_setitem_error(ImmutableBuiltin type, Value key, Value value, Heap& heap) {
    heap.release(key);
    heap.release(value);
    return type_error_no_item_assignment(immutable_name(type));
}

RunError immutable_setattr_error(ImmutableBuiltin type, std::string_view attribute, Value value, Heap& heap) {
    heap.release(value);
    return attribute_error_no_dict(immutable_name(type), attribute);
}

// ---- frames of errors found in source text ---------------------------------------------------

namespace {
types::StackFrame source_frame(std::string_view script_name, const SourceSpan& span, bool hide_frame_name) {
    types::StackFrame frame;
    frame.filename = std::string(script_name);
    frame.start = span.start;
    frame.end = span.end;
    frame.preview_line = span.preview_line;
    frame.hide_frame_name = hide_frame_name;
    return frame;
}
}  // namespace

types::StackFrame unsupported_syntax_frame(std::string_view script_name, const SourceSpan& span) {
    return source_frame(script_name, span, false);
}

types::StackFrame syntax_error_frame(std::string_view script_name, const SourceSpan& span) {
    return source_frame(script_name, span, true);
}

}  // namespace orvik
