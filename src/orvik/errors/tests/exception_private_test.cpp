#include "orvik/errors/exception_private.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "orvik/heap/heap_data.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

using Builder = std::function<RunError()>;
using names = std::vector<std::string_view>;

// The builder that reproduces each case of the CPython golden, with the fill values of the
// operation the golden ran.
const std::map<std::string, Builder>& oracle_builders() {
    static const std::map<std::string, Builder> builders = {
        {"arg_count_one", [] { return type_error_arg_count("len", 1, 3); }},
        {"arg_count", [] { return type_error_arg_count("isinstance", 2, 1); }},
        {"at_most", [] { return type_error_at_most_args("range", 3, 4); }},
        {"at_most_one", [] { return type_error_at_most_args("float", 1, 2); }},
        {"at_least", [] { return type_error_at_least_args("getattr", 2, 1); }},
        {"at_least_one", [] { return type_error_at_least_args("min", 1, 0); }},
        {"takes_at_most", [] { return type_error_takes_at_most("split", 2, 3, false); }},
        {"no_kwargs", [] { return type_error_no_kwargs("len"); }},
        {"unexpected_kwarg", [] { return type_error_unexpected_kwarg("f0", "x"); }},
        {"multiple_values", [] { return type_error_multiple_values("fdef", "a"); }},
        {"multiple_values_kw", [] { return type_error_multiple_values_kw("print", "a"); }},
        {"positional_only_as_kw", [] { return type_error_positional_only_as_kw("fpos", "a"); }},
        {"given_by_name_and_position", [] { return type_error_given_by_name_and_position("split", "sep", 1); }},
        {"missing_positional_1", [] { return type_error_missing_positional("f3", names{"c"}); }},
        {"missing_positional_2", [] { return type_error_missing_positional("f3", names{"b", "c"}); }},
        {"missing_positional_3", [] { return type_error_missing_positional("f3", names{"a", "b", "c"}); }},
        {"missing_kwonly_2", [] { return type_error_missing_kwonly("fko", names{"a", "b"}); }},
        {"too_many_range", [] { return type_error_too_many_positional("fdef", 1, 2, 3, 0); }},
        {"too_many_none", [] { return type_error_too_many_positional("f0", 0, 0, 1, 0); }},
        {"too_many_kwonly", [] { return type_error_too_many_positional("fkw", 2, 2, 3, 1); }},
        {"unsupported_comparison", [] { return type_error_unsupported_comparison("<", "int", "str"); }},
        {"bad_unary", [] { return type_error_bad_unary_operand("-", "str"); }},
        {"not_integer", [] { return type_error_not_integer("float"); }},
        {"not_iterable", [] { return type_error_not_iterable("int"); }},
        {"not_iterator", [] { return type_error_not_iterator("int"); }},
        {"not_reversible", [] { return type_error_not_reversible("int"); }},
        {"not_callable", [] { return type_error_not_callable("int"); }},
        {"not_subscriptable", [] { return type_error_not_subscriptable("int"); }},
        {"not_subscriptable_type", [] { return type_error_not_subscriptable_type("NoneType"); }},
        {"not_mapping", [] { return type_error_not_mapping("int"); }},
        {"no_item_assignment", [] { return type_error_no_item_assignment("str"); }},
        {"not_awaitable", [] { return type_error_not_awaitable("int"); }},
        {"no_len", [] { return type_error_no_len("int"); }},
        {"cannot_create", [] { return type_error_cannot_create(type_name(Type::BuiltinFunction)); }},
        {"bytes_conversion", [] { return bytes_conversion_error("float"); }},
        {"sequence_index", [] { return type_error_sequence_index("str"); }},
        {"indices_str", [] { return type_error_indices(Type::Str, "str"); }},
        {"indices_bytes", [] { return type_error_indices(Type::Bytes, "str"); }},
        {"indices_list", [] { return type_error_indices(Type::List, "str"); }},
        {"indices_tuple", [] { return type_error_indices(Type::Tuple, "str"); }},
        {"expected_path_like", [] { return type_error_expected_path_like("int"); }},
        {"first_arg_str_or_tuple", [] { return type_error_first_arg_str_or_tuple("startswith", "int"); }},
        {"tuple_must_contain", [] { return type_error_tuple_must_contain("startswith", "int"); }},
        {"dict_key", [] { return type_error_dict_key("list", "unhashable type: 'list'"); }},
        {"set_element", [] { return type_error_set_element("list", "unhashable type: 'list'"); }},
        {"int_arg", [] { return int_arg_type_error("list"); }},
        {"sum_strings", [] { return type_error_sum_strings(false); }},
        {"sum_bytes", [] { return type_error_sum_strings(true); }},
        {"json_key", [] { return type_error_json_key("tuple"); }},
        {"json_input", [] { return type_error_json_input("int"); }},
        {"tzinfo", [] { return tzinfo_type_error("int"); }},
        {"pow_modulus", [] { return pow_modulus_type_error(); }},
        {"parameterized_generic", [] { return type_error_parameterized_generic(); }},
        {"mix_str_bytes", [] { return mix_str_bytes_error(); }},
        {"fill_char", [] { return type_error_fill_char(); }},
        {"binary_mode", [] { return type_error_binary_mode(); }},
        {"type_object", [] { return attribute_error_type_object("int", "foo"); }},
        {"no_dict", [] { return attribute_error_no_dict("int", "foo"); }},
        {"not_writable", [] { return attribute_error_not_writable("real", "int"); }},
        {"module_attribute", [] { return module_attribute_error("math", "foo"); }},
        {"module_not_found", [] { return module_not_found_error("nosuchmodule", std::nullopt); }},
        {"module_not_package", [] { return module_not_found_error("math.x", "math"); }},
        {"name_error_plain", [] { return RunError::exc(name_error_not_defined("numpy")); }},
        {"unpack_short", [] { return value_error_unpack_count(2, 1); }},
        {"unpack_long", [] { return value_error_unpack_count(2, 3); }},
        {"update_sequence", [] { return value_error_update_sequence_length(0, 3); }},
        {"float_not_compliant", [] { return value_error_float_not_compliant("nan"); }},
        {"int_digits", [] { return value_error_int_digits(5000); }},
        {"int_str_digits", [] { return int_str_digits_limit_error(); }},
        {"isqrt", [] { return isqrt_negative_error(); }},
        {"range_step_zero", [] { return value_error_range_step_zero(); }},
        {"islice_step", [] { return value_error_islice_step(); }},
        {"batched", [] { return value_error_batched_incomplete(); }},
        {"list_index", [] { return value_error_list_index(); }},
        {"tuple_index", [] { return value_error_tuple_index(); }},
        {"precision", [] { return value_error_precision_too_big(); }},
        {"pop_empty_deque", [] { return index_error_pop_empty_deque(); }},
        {"cannot_fit_index", [] { return index_error_cannot_fit_index(); }},
        {"dict_changed_size", [] { return runtime_error_dict_changed_size(); }},
        {"deque_mutated", [] { return runtime_error_deque_mutated(); }},
        {"unknown_encoding", [] { return unknown_encoding_error("nosuch"); }},
        {"json_decode", [] { return json_decode_error_with_position("Expecting value", "[1,", 1, 4, 3); }},
        {"unicode_decode_byte", [] { return unicode_decode_error("utf-8", "\xff", 0, 1, "invalid start byte"); }},
        {"unicode_decode_range",
         [] { return unicode_decode_error("utf-8", "ab\xe2\x82", 2, 4, "unexpected end of data"); }},
    };
    return builders;
}

// The Python name CPython's type(e).__name__ gives for an exception type.
std::string short_name(ExcType type) {
    std::string_view name = types::exc_type_name(type);
    const size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

void expect_plain(const RunError& e) {
    EXPECT_TRUE(e.is_catchable());
    EXPECT_EQ(e.raise().frame, nullptr);
    EXPECT_EQ(e.raise().snippet_frame, nullptr);
    EXPECT_FALSE(e.raise().hide_caret);
    EXPECT_EQ(e.raise().exc.chain, nullptr);
}

TEST(ExceptionBuildersTest, MessagesEqualCPython) {
    const auto lines = testing::data_lines("errors/tests/data/exception_messages.txt");
    ASSERT_EQ(lines.size(), oracle_builders().size());
    for (const std::string& line : lines) {
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        ASSERT_NE(t2, std::string::npos) << line;
        const std::string id = line.substr(0, t1), type = line.substr(t1 + 1, t2 - t1 - 1), message = line.substr(t2 + 1);
        SCOPED_TRACE(id);
        auto it = oracle_builders().find(id);
        ASSERT_NE(it, oracle_builders().end());
        RunError e = it->second();
        EXPECT_EQ(short_name(e.exc_type()), type);
        EXPECT_EQ(e.message(), message);
        EXPECT_TRUE(e.is_catchable());
        EXPECT_EQ(e.raise().frame, nullptr);
        if (e.exc_type() != ExcType::JsonDecodeError && e.exc_type() != ExcType::UnicodeDecodeError) {
            EXPECT_EQ(e.raise().exc.data, nullptr);
        }
    }
}

// Texts that no CPython operation produces in this form (our own wording, or CPython words them
// differently in 3.14); they follow the message table of the interpreter.
TEST(ExceptionBuildersTest, OwnTexts) {
    const std::vector<std::pair<RunError, std::string>> cases = [] {
        std::vector<std::pair<RunError, std::string>> c;
        c.emplace_back(type_error_arg_count("f", 1, 3), "f() takes exactly one argument (3 given)");
        c.emplace_back(type_error_at_most_args("f", 1, 2), "f expected at most 1 argument, got 2");
        c.emplace_back(type_error_expected_args("reversed", 1, 2), "reversed expected 1 argument, got 2");
        c.emplace_back(type_error_expected_args("f", 2, 3), "f expected 2 arguments, got 3");
        c.emplace_back(type_error_takes_exactly("f", 1, 0), "f() takes exactly 1 argument (0 given)");
        c.emplace_back(type_error_takes_exactly("f", 2, 1), "f() takes exactly 2 arguments (1 given)");
        c.emplace_back(type_error_takes_at_most("f", 1, 2, true), "f() takes at most 1 keyword argument (2 given)");
        c.emplace_back(type_error_takes_at_least_positional("f", 1, 0),
                       "f() takes at least 1 positional argument (0 given)");
        c.emplace_back(type_error_takes_at_least_positional("f", 2, 1),
                       "f() takes at least 2 positional arguments (1 given)");
        c.emplace_back(type_error_positional_count("f", 0, 1, true), "f() takes no positional arguments");
        c.emplace_back(type_error_positional_count("f", 1, 2, true), "f() takes exactly 1 positional argument (2 given)");
        c.emplace_back(type_error_positional_count("f", 3, 4, false), "f() takes at most 3 positional arguments (4 given)");
        c.emplace_back(type_error_function_at_most(1, 2), "function takes at most 1 arguments (2 given)");
        c.emplace_back(type_error_unexpected_kwarg_anon("k"), "this function got an unexpected keyword argument 'k'");
        c.emplace_back(type_error_given_by_name_and_position(std::nullopt, "x", 2),
                       "argument for function given by name ('x') and position (2)");
        c.emplace_back(type_error_missing_arg_pos("f", "x", 1), "f() missing required argument 'x' (pos 1)");
        c.emplace_back(type_error_function_missing_arg("x", 2), "function missing required argument 'x' (pos 2)");
        c.emplace_back(type_error_missing_kwonly("g", names{"a"}), "g() missing 1 required keyword-only argument: 'a'");
        c.emplace_back(type_error_missing_kwonly("g", names{"a", "b", "c", "d"}),
                       "g() missing 4 required keyword-only arguments: 'a', 'b', 'c', and 'd'");
        c.emplace_back(type_error_kwargs_not_mapping("f", "int"), "f() argument after ** must be a mapping, not int");
        c.emplace_back(type_error_too_many_positional("f", 2, 2, 3, 2),
                       "f() takes 2 positional arguments but 3 positional arguments (and 2 keyword-only arguments) "
                       "were given");
        c.emplace_back(type_error_too_many_positional("f", 1, 1, 2, 0), "f() takes 1 positional argument but 2 were given");
        c.emplace_back(type_error_too_many_positional("f", 0, 0, 1, 1),
                       "f() takes 0 positional arguments but 1 positional argument (and 1 keyword-only argument) were "
                       "given");
        c.emplace_back(type_error_indices(Type::Deque, "str"), "collections.deque indices must be integers or slices, not str");
        c.emplace_back(expected_type_error("str", "int"), "expected str, not int");
        c.emplace_back(type_error_expected_path_like("bytes"), "expected str or os.PathLike object, not bytes");
        c.emplace_back(type_error_should_be("lstat", "path", "string or os.PathLike", "int"),
                       "lstat: path should be string or os.PathLike, not int");
        c.emplace_back(type_error_slice_indices(), "slice indices must be integers or have an __index__ method");
        c.emplace_back(module_attribute_error(std::nullopt, "x"), "module has no attribute 'x'");
        c.emplace_back(value_error_empty_wait_set(), "Set of Tasks/Futures is empty.");
        c.emplace_back(value_error_not_in_deque(), "deque.index(x): x not in deque");
        c.emplace_back(value_error_complex_modulo(), "complex modulo");
        c.emplace_back(overflow_error_c_int(), "Python int too large to convert to C int");
        c.emplace_back(overflow_error_ssize_t(), "Python int too large to convert to C ssize_t");
        c.emplace_back(overflow_error_uint64(), "Python int too large for C uint64_t");
        c.emplace_back(key_error_invalid_signal_dict(), "invalid signal dict");
        c.emplace_back(unavailable_on_platform_error("stat", "dir_fd"), "stat: dir_fd unavailable on this platform");
        c.emplace_back(unavailable_on_platform_error(std::nullopt, "follow_symlinks"),
                       "follow_symlinks unavailable on this platform");
        c.emplace_back(decode_error_handler_unsupported("surrogateescape"),
                       "the 'surrogateescape' error handler is not supported by Orvik for decoding: Orvik strings "
                       "cannot contain the lone surrogate characters it produces");
        c.emplace_back(forward_ref_syntax_error("1 +"), "Forward reference must be an expression -- got '1 +'");
        c.emplace_back(file_not_found_error("/no/such"), "[Errno 2] No such file or directory: '/no/such'");
        c.emplace_back(not_a_directory_error("a'b"), "[Errno 20] Not a directory: \"a'b\"");
        c.emplace_back(strptime_mismatch_error("it's", "%Y"), "time data \"it's\" does not match format '%Y'");
        c.emplace_back(RunError::exc(name_error_not_defined("json")),
                       "name 'json' is not defined. Did you forget to import 'json'?");
        c.emplace_back(RunError::exc(name_error_not_defined("typing")),
                       "name 'typing' is not defined. Did you forget to import 'typing'?");
        c.emplace_back(RunError::exc(name_error_not_defined("jsonx")), "name 'jsonx' is not defined");
        return c;
    }();
    for (const auto& [e, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(e.message(), text);
        expect_plain(e);
    }
    EXPECT_EQ(type_error_kwargs_unsupported("f").exc_type(), ExcType::NotImplementedError);
    EXPECT_EQ(type_error_kwargs_unsupported("f").message(), "f() does not yet support keyword arguments");
    EXPECT_EQ(forward_ref_syntax_error("x").exc_type(), ExcType::SyntaxError);
    EXPECT_EQ(not_a_directory_error("p").exc_type(), ExcType::NotADirectoryError);
}

TEST(ExceptionBuildersTest, Records) {
    const std::tuple<SimpleException, ExcType, std::string> cases[] = {
        {index_overflow_error(), ExcType::OverflowError, "cannot fit 'int' into an index-sized integer"},
        {cannot_suspend_error(SuspendingCall::ExternalFunction, "fetch"), ExcType::NotImplementedError,
         "external function 'fetch' cannot suspend in this synchronous context"},
        {cannot_suspend_error(SuspendingCall::OsFunction, "Path.read_text"), ExcType::NotImplementedError,
         "OS function 'Path.read_text' cannot suspend in this synchronous context"},
        {cannot_suspend_error(SuspendingCall::MethodCall, "m"), ExcType::NotImplementedError,
         "method call 'm' cannot suspend in this synchronous context"},
        {name_error_not_defined("x"), ExcType::NameError, "name 'x' is not defined"},
    };
    for (const auto& [e, type, text] : cases) {
        EXPECT_EQ(e.exc_type, type);
        EXPECT_EQ(e.arg, text);
        EXPECT_EQ(e.chain, nullptr);
        EXPECT_EQ(e.data, nullptr);
    }
}

TEST(ExceptionBuildersTest, Formatters) {
    EXPECT_EQ(quoted_name_list(names{}), "");
    EXPECT_EQ(quoted_name_list(names{"a"}), "'a'");
    EXPECT_EQ(quoted_name_list(names{"a", "b"}), "'a' and 'b'");
    EXPECT_EQ(quoted_name_list(names{"a", "b", "c"}), "'a', 'b', and 'c'");
    EXPECT_EQ(positional_count_text("f", 1, 2, 3, 0), "f() takes from 1 to 2 positional arguments but 3 were given");
    EXPECT_EQ(positional_count_text("f", 0, 0, 1, 0), "f() takes 0 positional arguments but 1 was given");
    EXPECT_EQ(positional_count_text("f", 2, 2, 3, 1),
              "f() takes 2 positional arguments but 3 positional arguments (and 1 keyword-only argument) were given");
}

TEST(ExceptionBuildersTest, SequenceIndexingCheck) {
    for (Type t : {Type::Range, Type::Str, Type::Bytes, Type::List, Type::Tuple, Type::NamedTuple, Type::Counter,
                   Type::Deque})
        EXPECT_FALSE(check_sequence_indexing(t, type_name(t)).has_value()) << type_name(t);
    const std::tuple<std::optional<Type>, std::string_view, std::string> failing[] = {
        {Type::Dict, "dict", "dict is not a sequence"},
        {Type::DefaultDict, "collections.defaultdict", "collections.defaultdict is not a sequence"},
        {Type::Set, "set", "'set' object does not support indexing"},
        {std::nullopt, "Foo", "'Foo' object does not support indexing"},
    };
    for (const auto& [type, name, text] : failing) {
        auto e = check_sequence_indexing(type, name);
        ASSERT_TRUE(e.has_value()) << text;
        EXPECT_EQ(e->exc_type, ExcType::TypeError);
        EXPECT_EQ(e->arg, text);
    }
}

TEST(ExceptionBuildersTest, DataOfDecodeErrors) {
    RunError e = unicode_decode_error("utf-8", "ab\xe2\x82", 2, 4, "unexpected end of data");
    ASSERT_NE(e.raise().exc.data, nullptr);
    const auto& u = std::get<UnicodeErrorData>(*e.raise().exc.data);
    EXPECT_EQ(u, (UnicodeErrorData{"utf-8", UnicodeErrorData::Object::Bytes, "ab\xe2\x82", 2, 4,
                                   "unexpected end of data"}));
    // The byte at a start position outside the input reads as 0.
    EXPECT_EQ(unicode_decode_error("ascii", "a", 5, 6, "r").message(), "'ascii' codec can't decode byte 0x00 in position 5: r");
    EXPECT_EQ(unicode_decode_error("ascii", "\x05", 0, 1, "r").message(),
              "'ascii' codec can't decode byte 0x05 in position 0: r");

    // Inputs beyond 65,536 bytes are not kept; the message is unchanged.
    const std::string big(kExcDataMaxInput + 1, 'x');
    RunError large = unicode_decode_error("utf-8", big, 0, 1, "r");
    EXPECT_EQ(large.raise().exc.data, nullptr);
    EXPECT_TRUE(unicode_decode_data("utf-8", std::string(kExcDataMaxInput, 'x'), 0, 1, "r").has_value());
    auto encode = unicode_encode_data("ascii", "\xc3\xa9", 0, 1, "ordinal not in range(128)");
    ASSERT_TRUE(encode.has_value());
    EXPECT_EQ(encode->object_kind, UnicodeErrorData::Object::Str);
    EXPECT_FALSE(unicode_encode_data("ascii", big, 0, 1, "r").has_value());

    RunError j = json_decode_error_with_position("Expecting value", "[1,", 1, 4, 3);
    EXPECT_EQ(j.exc_type(), ExcType::JsonDecodeError);
    ASSERT_NE(j.raise().exc.data, nullptr);
    EXPECT_EQ(std::get<JsonErrorData>(*j.raise().exc.data), (JsonErrorData{"Expecting value", "[1,", 3, 1, 4}));
    // The document is dropped when too long or not UTF-8; the other fields stay.
    EXPECT_EQ(json_error_data("m", big, 1, 2, 3), (JsonErrorData{"m", std::nullopt, 1, 2, 3}));
    EXPECT_EQ(json_error_data("m", "\xff", 1, 2, 3), (JsonErrorData{"m", std::nullopt, 1, 2, 3}));
    EXPECT_EQ(json_error_data("m", std::string(kExcDataMaxInput, 'x'), 0, 1, 1).doc->size(), kExcDataMaxInput);

    // A copy of the error keeps its data.
    RunError copy = j.copy();
    ASSERT_NE(copy.raise().exc.data, nullptr);
    EXPECT_EQ(*copy.raise().exc.data, *j.raise().exc.data);
    EXPECT_NE(copy.raise().exc.data.get(), j.raise().exc.data.get());
}

TEST(ExceptionBuildersTest, KeyErrorFromStr) {
    RunError ok = key_error_from_str(std::string("a"), "str");
    EXPECT_EQ(ok.exc_type(), ExcType::KeyError);
    EXPECT_EQ(ok.message(), "a");
    // A catchable failure of str() gives the type name in angle brackets.
    RunError failed = key_error_from_str(std::unexpected(RunError::exc(ExcType::ValueError, "boom")), "Foo");
    EXPECT_EQ(failed.exc_type(), ExcType::KeyError);
    EXPECT_EQ(failed.message(), "<Foo>");
    EXPECT_TRUE(failed.is_catchable());
    // An uncatchable one passes through.
    RunError limit =
        key_error_from_str(std::unexpected(RunError::uncatchable(ExcType::TimeoutError, "feed time limit")), "Foo");
    EXPECT_EQ(limit.exc_type(), ExcType::TimeoutError);
    EXPECT_FALSE(limit.is_catchable());
    EXPECT_EQ(limit.message(), "feed time limit");
}

TEST(ExceptionBuildersTest, ImmutableBuiltinsReleaseWhatTheyAreGiven) {
    Heap heap;
    Value key = testing::str_of(heap, "a key that lives on the heap");
    Value value = testing::list_of(heap, {});
    RunError e = immutable_setitem_error(ImmutableBuiltin::Bytes, key, value, heap);
    EXPECT_EQ(e.message(), "'bytes' object does not support item assignment");
    EXPECT_EQ(heap.live_count(), 0u);

    Value v = testing::list_of(heap, {});
    RunError a = immutable_setattr_error(ImmutableBuiltin::Int, "real", v, heap);
    EXPECT_EQ(a.exc_type(), ExcType::AttributeError);
    EXPECT_EQ(a.message(), "'int' object has no attribute 'real' and no __dict__ for setting new attributes");
    EXPECT_EQ(heap.live_count(), 0u);
    EXPECT_EQ(immutable_setitem_error(ImmutableBuiltin::Str, Value::integer(0), Value::none(), heap).message(),
              "'str' object does not support item assignment");
}

TEST(ExceptionBuildersTest, SourceFrames) {
    auto line = std::make_shared<const std::string>("x = (1 +");
    const SourceSpan span{{2, 5}, {2, 9}, line};
    types::StackFrame s = syntax_error_frame("main.py", span);
    EXPECT_EQ(s.filename, "main.py");
    EXPECT_EQ(s.start, (types::CodeLoc{2, 5}));
    EXPECT_EQ(s.end, (types::CodeLoc{2, 9}));
    EXPECT_EQ(s.frame_name, std::nullopt);
    EXPECT_EQ(s.preview_line, line);
    EXPECT_TRUE(s.hide_frame_name);
    EXPECT_FALSE(s.hide_caret);
    types::StackFrame u = unsupported_syntax_frame("main.py", SourceSpan{{1, 1}, {3, 2}, nullptr});
    EXPECT_FALSE(u.hide_frame_name);
    EXPECT_FALSE(u.hide_caret);
    EXPECT_EQ(u.preview_line, nullptr);
}

}  // namespace
}  // namespace orvik
