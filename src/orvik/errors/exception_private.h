// The exceptions raised at fixed sites, one builder per message.
//
// Every place that raises a Python exception with a fixed wording calls one of these builders,
// so each message is written in one place, with CPython's wording. A builder formats its text
// from the values its caller passes (names and type names inserted as plain text, counts in
// decimal) and returns a catchable `RunError` of its exception type, with no frame, data or
// chain; the builders marked "record" return the bare `SimpleException` for callers that attach
// it to something before raising. All of them are out of line and cold: they run only on error
// paths and add nothing to the code of the hot paths that call them.
//
// A "type name" is the Python name of a value's type as messages show it (a user class's name,
// or the builtin type's Python name).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/objects/builtin_type.h"

#define ORVIK_COLD [[gnu::cold, gnu::noinline]]

namespace orvik {

// The digit limit of conversions between integers and decimal text.
inline constexpr uint64_t kIntMaxStrDigits = 4300;

// ---- message formatters ----------------------------------------------------------------------

// The missing-names list: "" for none, "'a'", "'a' and 'b'", "'a', 'b', and 'c'".
std::string quoted_name_list(std::span<const std::string_view> names);

// The text for too many positional arguments: "f() takes 2 positional arguments but 3 were
// given", "f() takes from 1 to 2 positional arguments but 3 were given", and with keyword-only
// arguments given "f() takes 2 positional arguments but 3 positional arguments (and 1
// keyword-only argument) were given".
std::string positional_count_text(std::string_view name, uint64_t min, uint64_t max, uint64_t given,
                                  uint64_t kwonly_given);

// ---- messages composed by the raising site ---------------------------------------------------

// A catchable exception of the named type with the caller's own text, for the messages a site
// composes from its values; the fixed wordings have their builders below.
ORVIK_COLD RunError type_error(std::string message);
ORVIK_COLD RunError value_error(std::string message);
ORVIK_COLD RunError runtime_error(std::string message);
ORVIK_COLD RunError overflow_error(std::string message);

// ---- argument binding ------------------------------------------------------------------------

// "{}() takes exactly one argument ({} given)" when one argument is expected, else
// "{} expected {} arguments, got {}".
ORVIK_COLD RunError type_error_arg_count(std::string_view name, uint64_t expected, uint64_t given);
// "{} expected at most {} argument{}, got {}"
ORVIK_COLD RunError type_error_at_most_args(std::string_view name, uint64_t max, uint64_t given);
// "{} expected at least {} argument{}, got {}"
ORVIK_COLD RunError type_error_at_least_args(std::string_view name, uint64_t min, uint64_t given);
// "{} expected {} argument{}, got {}"
ORVIK_COLD RunError type_error_expected_args(std::string_view name, uint64_t count, uint64_t given);
// "{}() takes exactly {} argument{} ({} given)"
ORVIK_COLD RunError type_error_takes_exactly(std::string_view name, uint64_t count, uint64_t given);
// "{}() takes at most {} {}argument{} ({} given)", "keyword " in the middle when `keyword`.
ORVIK_COLD RunError type_error_takes_at_most(std::string_view name, uint64_t max, uint64_t given, bool keyword);
// "{}() takes at least {} positional argument{} ({} given)"
ORVIK_COLD RunError type_error_takes_at_least_positional(std::string_view name, uint64_t min, uint64_t given);
// "{}() takes no positional arguments" for a count of zero, else
// "{}() takes {} {} positional argument{} ({} given)" with "exactly" or "at most".
ORVIK_COLD RunError type_error_positional_count(std::string_view name, uint64_t count, uint64_t given, bool exactly);
// "function takes at most {} arguments ({} given)"
ORVIK_COLD RunError type_error_function_at_most(uint64_t max, uint64_t given);
// "{}() takes no keyword arguments"
ORVIK_COLD RunError type_error_no_kwargs(std::string_view name);
// NotImplementedError "{}() does not yet support keyword arguments"
ORVIK_COLD RunError type_error_kwargs_unsupported(std::string_view name);
// "{}() got an unexpected keyword argument '{}'"
ORVIK_COLD RunError type_error_unexpected_kwarg(std::string_view name, std::string_view keyword);
// "this function got an unexpected keyword argument '{}'"
ORVIK_COLD RunError type_error_unexpected_kwarg_anon(std::string_view keyword);
// "{}() got multiple values for argument '{}'"
ORVIK_COLD RunError type_error_multiple_values(std::string_view name, std::string_view parameter);
// "{}() got multiple values for keyword argument '{}'"
ORVIK_COLD RunError type_error_multiple_values_kw(std::string_view name, std::string_view keyword);
// "{}() got some positional-only arguments passed as keyword arguments: '{}'"
ORVIK_COLD RunError type_error_positional_only_as_kw(std::string_view name, std::string_view names);
// "argument for {}() given by name ('{}') and position ({})", "function" without a name.
ORVIK_COLD RunError type_error_given_by_name_and_position(std::optional<std::string_view> name,
                                                          std::string_view parameter, uint64_t position);
// "{}() missing required argument '{}' (pos {})"
ORVIK_COLD RunError type_error_missing_arg_pos(std::string_view name, std::string_view parameter, uint64_t position);
// "function missing required argument '{}' (pos {})"
ORVIK_COLD RunError type_error_function_missing_arg(std::string_view parameter, uint64_t position);
// "{}() missing 1 required positional argument: {}" / "{}() missing {} required positional
// arguments: {}", the names through `quoted_name_list`.
ORVIK_COLD RunError type_error_missing_positional(std::string_view name, std::span<const std::string_view> names);
// The same for keyword-only arguments.
ORVIK_COLD RunError type_error_missing_kwonly(std::string_view name, std::span<const std::string_view> names);
// "{}() argument after ** must be a mapping, not {}"
ORVIK_COLD RunError type_error_kwargs_not_mapping(std::string_view name, std::string_view type_name);
// `positional_count_text` as a TypeError.
ORVIK_COLD RunError type_error_too_many_positional(std::string_view name, uint64_t min, uint64_t max, uint64_t given,
                                                   uint64_t kwonly_given);

// ---- type errors of operands and objects -----------------------------------------------------

// "'{}' not supported between instances of '{}' and '{}'"
ORVIK_COLD RunError type_error_unsupported_comparison(std::string_view op, std::string_view left,
                                                      std::string_view right);
// "bad operand type for unary {}: '{}'"
ORVIK_COLD RunError type_error_bad_unary_operand(std::string_view op, std::string_view type_name);
// "'{}' object cannot be interpreted as an integer"
ORVIK_COLD RunError type_error_not_integer(std::string_view type_name);
// "'{}' object is not iterable"
ORVIK_COLD RunError type_error_not_iterable(std::string_view type_name);
// "'{}' object is not an iterator"
ORVIK_COLD RunError type_error_not_iterator(std::string_view type_name);
// "'{}' object is not reversible"
ORVIK_COLD RunError type_error_not_reversible(std::string_view type_name);
// "'{}' object is not callable"
ORVIK_COLD RunError type_error_not_callable(std::string_view type_name);
// "'{}' object is not subscriptable"
ORVIK_COLD RunError type_error_not_subscriptable(std::string_view type_name);
// "type '{}' is not subscriptable"
ORVIK_COLD RunError type_error_not_subscriptable_type(std::string_view type_name);
// "'{}' object is not a mapping"
ORVIK_COLD RunError type_error_not_mapping(std::string_view type_name);
// "'{}' object does not support item assignment"
ORVIK_COLD RunError type_error_no_item_assignment(std::string_view type_name);
// "'{}' object can't be awaited"
ORVIK_COLD RunError type_error_not_awaitable(std::string_view type_name);
// "object of type '{}' has no len()"
ORVIK_COLD RunError type_error_no_len(std::string_view type_name);
// "cannot create '{}' instances"
ORVIK_COLD RunError type_error_cannot_create(std::string_view type_name);
// "cannot convert '{}' object to bytes"
ORVIK_COLD RunError bytes_conversion_error(std::string_view type_name);
// "sequence index must be integer, not '{}'"
ORVIK_COLD RunError type_error_sequence_index(std::string_view type_name);
// The subscript error of a container by its builtin type: "string indices must be integers, not
// '{}'" (str), "byte indices must be integers or slices, not {}" (bytes), else "{} indices must
// be integers or slices, not {}" with the container's type name.
ORVIK_COLD RunError type_error_indices(Type container, std::string_view index_type_name);
// "expected {}, not {}"
ORVIK_COLD RunError expected_type_error(std::string_view expected, std::string_view type_name);
// "expected str or os.PathLike object, not bytes" for bytes, else "expected str, bytes or
// os.PathLike object, not {}".
ORVIK_COLD RunError type_error_expected_path_like(std::string_view type_name);
// "{} first arg must be str or a tuple of str, not {}"
ORVIK_COLD RunError type_error_first_arg_str_or_tuple(std::string_view method, std::string_view type_name);
// "tuple for {} must only contain str, not {}"
ORVIK_COLD RunError type_error_tuple_must_contain(std::string_view method, std::string_view type_name);
// "{}: {} should be {}, not {}" (function, parameter, accepted kinds, type name).
ORVIK_COLD RunError type_error_should_be(std::string_view function, std::string_view parameter,
                                         std::string_view accepted, std::string_view type_name);
// "cannot use '{}' as a dict key ({})"
ORVIK_COLD RunError type_error_dict_key(std::string_view type_name, std::string_view reason);
// "cannot use '{}' as a set element ({})"
ORVIK_COLD RunError type_error_set_element(std::string_view type_name, std::string_view reason);
// "int() argument must be a string, a bytes-like object or a real number, not '{}'"
ORVIK_COLD RunError int_arg_type_error(std::string_view type_name);
// "sum() can't sum strings [use ''.join(seq) instead]", or the bytes form.
ORVIK_COLD RunError type_error_sum_strings(bool bytes);
// "keys must be str, int, float, bool or None, not {}"
ORVIK_COLD RunError type_error_json_key(std::string_view type_name);
// "the JSON object must be str, bytes or bytearray, not {}"
ORVIK_COLD RunError type_error_json_input(std::string_view type_name);
// "tzinfo argument must be None or of a tzinfo subclass, not type '{}'"
ORVIK_COLD RunError tzinfo_type_error(std::string_view type_name);
// The fixed texts.
ORVIK_COLD RunError pow_modulus_type_error();
ORVIK_COLD RunError type_error_parameterized_generic();
ORVIK_COLD RunError mix_str_bytes_error();
ORVIK_COLD RunError type_error_slice_indices();
ORVIK_COLD RunError type_error_fill_char();
ORVIK_COLD RunError type_error_binary_mode();

// The sequence test of indexing operations: range, str, bytes, list, tuple, namedtuple, Counter
// and deque pass (nothing returned); dict and defaultdict give TypeError "{} is not a sequence",
// anything else (instances of user classes included, `type` absent) "'{}' object does not
// support indexing". Record.
ORVIK_COLD std::optional<SimpleException> check_sequence_indexing(std::optional<Type> type, std::string_view type_name);

// ---- attribute and module errors -------------------------------------------------------------

// "type object '{}' has no attribute '{}'"
ORVIK_COLD RunError attribute_error_type_object(std::string_view class_name, std::string_view attribute);
// "'{}' object has no attribute '{}' and no __dict__ for setting new attributes"
ORVIK_COLD RunError attribute_error_no_dict(std::string_view type_name, std::string_view attribute);
// "attribute '{}' of '{}' objects is not writable"
ORVIK_COLD RunError attribute_error_not_writable(std::string_view attribute, std::string_view type_name);
// "module '{}' has no attribute '{}'", or "module has no attribute '{}'" without a module name.
ORVIK_COLD RunError module_attribute_error(std::optional<std::string_view> module, std::string_view attribute);
// ModuleNotFoundError "No module named '{}'", with "; '{}' is not a package" for a parent.
ORVIK_COLD RunError module_not_found_error(std::string_view name, std::optional<std::string_view> parent);
// A catchable ImportError with the message, no frame yet, the caret hidden at the raise site.
ORVIK_COLD RunError import_error(std::string message);
// ImportError "cannot import name '{}' from '{}' ({})", or while the module is still initializing
// "cannot import name '{}' from partially initialized module '{}' (most likely due to a circular
// import) ({})"; the origin is the module's file or "unknown location".
ORVIK_COLD RunError cannot_import_name_error(std::string_view name, std::string_view module,
                                             std::string_view origin, bool partial);
// NameError "name '{}' is not defined", with ". Did you forget to import '{}'?" for re, sys,
// json, types, typing and asyncio. Record.
ORVIK_COLD SimpleException name_error_not_defined(std::string_view name);

// ---- value, lookup and state errors ----------------------------------------------------------

// "not enough values to unpack (expected {}, got {})" when got < expected, else "too many
// values to unpack (expected {}, got {})".
ORVIK_COLD RunError value_error_unpack_count(uint64_t expected, uint64_t got);
// "dictionary update sequence element #{} has length {}; 2 is required"
ORVIK_COLD RunError value_error_update_sequence_length(uint64_t index, uint64_t length);
// "Out of range float values are not JSON compliant: {}"
ORVIK_COLD RunError value_error_float_not_compliant(std::string_view text);
// "Exceeds the limit (4300 digits) for integer string conversion: value has {} digits; use
// sys.set_int_max_str_digits() to increase the limit"
ORVIK_COLD RunError value_error_int_digits(uint64_t digits);
// The same without the digit count.
ORVIK_COLD RunError int_str_digits_limit_error();
ORVIK_COLD RunError isqrt_negative_error();
ORVIK_COLD RunError value_error_range_step_zero();
ORVIK_COLD RunError value_error_islice_step();
ORVIK_COLD RunError value_error_batched_incomplete();
ORVIK_COLD RunError value_error_empty_wait_set();
ORVIK_COLD RunError value_error_list_index();
ORVIK_COLD RunError value_error_tuple_index();
ORVIK_COLD RunError value_error_not_in_deque();
ORVIK_COLD RunError value_error_precision_too_big();
ORVIK_COLD RunError value_error_complex_modulo();
ORVIK_COLD RunError index_error_pop_empty_deque();
// IndexError "cannot fit 'int' into an index-sized integer"
ORVIK_COLD RunError index_error_cannot_fit_index();
// IndexError "cannot fit '{}' into an index-sized integer" with the operand's type name.
ORVIK_COLD RunError index_error_cannot_fit(std::string_view type_name);
// OverflowError "cannot fit 'int' into an index-sized integer". Record.
ORVIK_COLD SimpleException index_overflow_error();
// "Python int too large to convert to C int"
ORVIK_COLD RunError overflow_error_c_int();
// "Python int too large to convert to C ssize_t"
ORVIK_COLD RunError overflow_error_ssize_t();
// "Python int too large for C uint64_t"
ORVIK_COLD RunError overflow_error_uint64();
ORVIK_COLD RunError key_error_invalid_signal_dict();
ORVIK_COLD RunError runtime_error_deque_mutated();
ORVIK_COLD RunError runtime_error_dict_changed_size();
// LookupError "unknown encoding: {}"
ORVIK_COLD RunError unknown_encoding_error(std::string_view encoding);
// NotImplementedError "{}: {} unavailable on this platform", or "{} unavailable on this
// platform" without a function name.
ORVIK_COLD RunError unavailable_on_platform_error(std::optional<std::string_view> function, std::string_view parameter);
// NotImplementedError "the '{}' error handler is not supported by Orvik for decoding: Orvik
// strings cannot contain the lone surrogate characters it produces"
ORVIK_COLD RunError decode_error_handler_unsupported(std::string_view handler);
// NotImplementedError "{} '{}' cannot suspend in this synchronous context". Record.
enum class SuspendingCall : uint8_t { ExternalFunction, OsFunction, MethodCall };
ORVIK_COLD SimpleException cannot_suspend_error(SuspendingCall kind, std::string_view name);
// SyntaxError "Forward reference must be an expression -- got {}" with the text's repr.
ORVIK_COLD RunError forward_ref_syntax_error(std::string_view text);
// FileNotFoundError "[Errno 2] No such file or directory: {}" with the path's repr.
ORVIK_COLD RunError file_not_found_error(std::string_view path);
// NotADirectoryError "[Errno 20] Not a directory: {}" with the path's repr.
ORVIK_COLD RunError not_a_directory_error(std::string_view path);
// ValueError "time data {} does not match format {}" with the reprs of the text and the format
// (strptime).
ORVIK_COLD RunError strptime_mismatch_error(std::string_view text, std::string_view format);

// ---- errors with data ------------------------------------------------------------------------

// Inputs longer than this are not kept in the exception's data.
inline constexpr size_t kExcDataMaxInput = 65'536;

// The data of a UnicodeDecodeError (the input bytes) or UnicodeEncodeError (the text); nothing
// when the input is longer than 65,536 bytes.
std::optional<UnicodeErrorData> unicode_decode_data(std::string_view encoding, std::string_view object, uint64_t start,
                                                    uint64_t end, std::string_view reason);
std::optional<UnicodeErrorData> unicode_encode_data(std::string_view encoding, std::string_view object, uint64_t start,
                                                    uint64_t end, std::string_view reason);
// The data of a JSON or TOML decode error; the document is kept when it is at most 65,536 bytes
// of valid UTF-8.
JsonErrorData json_error_data(std::string_view msg, std::string_view doc, uint64_t pos, uint64_t lineno, uint64_t colno);

// json.JSONDecodeError "{}: line {} column {} (char {})" with its data.
ORVIK_COLD RunError json_decode_error_with_position(std::string_view msg, std::string_view doc, uint64_t lineno,
                                                    uint64_t colno, uint64_t pos);
// UnicodeDecodeError "'{}' codec can't decode byte 0x{:02x} in position {}: {}" for one byte,
// else "'{}' codec can't decode bytes in position {}-{}: {}", with its data.
ORVIK_COLD RunError unicode_decode_error(std::string_view encoding, std::string_view object, uint64_t start,
                                         uint64_t end, std::string_view reason);
// UnicodeEncodeError with the given message and the data (codec, text, start, end, reason);
// positions count code points.
ORVIK_COLD RunError unicode_encode_error(std::string message, std::string_view encoding, std::string_view text,
                                         uint64_t start, uint64_t end, std::string_view reason);

// ---- key errors and immutable builtins -------------------------------------------------------

// The KeyError of a missing key from the outcome of str(key): the text is the message; a
// catchable failure of str() is dropped and the message is "<{}>" with the key's type name; an
// uncatchable failure (time or memory limit) is returned in place of the KeyError.
ORVIK_COLD RunError key_error_from_str(std::expected<std::string, RunError> key_text, std::string_view type_name);

// The builtin types whose values can be neither assigned into nor given attributes.
enum class ImmutableBuiltin : uint8_t { Str, Bytes, Int };
// Item assignment on one of them: releases the key and the value, then TypeError "'{}' object
// does not support item assignment".
ORVIK_COLD RunError immutable_setitem_error(ImmutableBuiltin type, Value key, Value value, Heap& heap);
// Attribute assignment: releases the value, then AttributeError "'{}' object has no attribute
// '{}' and no __dict__ for setting new attributes".
ORVIK_COLD RunError immutable_setattr_error(ImmutableBuiltin type, std::string_view attribute, Value value, Heap& heap);

// ---- frames of errors found in source text ---------------------------------------------------

// Where a byte range of a source lies, as the source's line table answers it.
struct SourceSpan {
    types::CodeLoc start;
    types::CodeLoc end;
    // The text of the line when the range lies on one line.
    std::shared_ptr<const std::string> preview_line;
};
// The frame of syntax the interpreter does not support (NotImplementedError): the script name,
// no frame name, caret and frame name shown.
types::StackFrame unsupported_syntax_frame(std::string_view script_name, const SourceSpan& span);
// The frame of a SyntaxError: the same with the frame name hidden.
types::StackFrame syntax_error_frame(std::string_view script_name, const SourceSpan& span);

}  // namespace orvik
