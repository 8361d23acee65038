#include "orvik_proto/wire/exception_conversion.h"

#include "orvik_proto/wire/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace wire = orvik::proto::wire;
namespace types = orvik::types;
using types::ExcType;

wire::StackFrame frame(uint32_t start_line, uint32_t start_col, uint32_t end_line, uint32_t end_col,
                       std::optional<std::string> preview = std::nullopt) {
    wire::StackFrame f;
    f.filename = "main.py";
    f.start = wire::CodeLoc{start_line, start_col};
    f.end = wire::CodeLoc{end_line, end_col};
    f.preview_line = std::move(preview);
    return f;
}

std::string frame_result(wire::StackFrame f) {
    auto converted = wire::stack_frame_from_wire(std::move(f));
    return converted ? std::string("ok") : converted.error().to_string();
}

TEST(ExcTypeNames, KnownNamesKeepTheMessageUnknownOnesFoldIntoIt) {
    struct Case {
        const char* name;
        std::optional<std::string> message;
        ExcType type;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"KeyError", "k", ExcType::KeyError, "k"},
        {"KeyError", std::nullopt, ExcType::KeyError, std::nullopt},
        {"keyerror", "k", ExcType::Exception, "keyerror: k"},
        {"NoSuchError", std::nullopt, ExcType::Exception, "NoSuchError"},
        {"", "m", ExcType::Exception, ": m"},
        {"", std::nullopt, ExcType::Exception, ""},
        {"_csv.Error", "bad row", ExcType::CsvError, "bad row"},
        {"csv.Error", "bad row", ExcType::Exception, "csv.Error: bad row"},
        {"dataclasses.FrozenInstanceError", std::nullopt, ExcType::Exception,
         "dataclasses.FrozenInstanceError"},
        {"FrozenInstanceError", "x", ExcType::FrozenInstanceError, "x"},
        {"KeyError ", "", ExcType::Exception, "KeyError : "},
    };
    for (const Case& c : cases) {
        wire::ResolvedExcType resolved = wire::resolve_exc_type(c.name, c.message);
        EXPECT_EQ(resolved.exc_type, c.type) << c.name;
        EXPECT_EQ(resolved.message, c.expected) << c.name;
    }
}

TEST(ExcTypeNames, EveryTypeSurvivesTheWire) {
    for (size_t code = 0; code < types::kExcTypeCount; ++code) {
        types::RaisedException e;
        e.exc_type = static_cast<ExcType>(code);
        e.message = "m";
        wire::RaisedException on_wire = wire::exception_to_wire(e);
        auto back = wire::raised_exception_from_wire(on_wire);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->exc_type, e.exc_type) << on_wire.exc_type;
        EXPECT_EQ(back->message, "m");
    }
}

TEST(ExcTypeNames, ValueNodeFoldingIsChargedToTheDecodeBudget) {
    // Outside a frame every charge fails, but a known name needs none.
    auto known = wire::exc_type_from_wire("ValueError", "v");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->first, ExcType::ValueError);
    EXPECT_EQ(wire::exc_type_from_wire("Custom", "v").error().to_string(),
              "failed to decode Protobuf message: decode allocation outside a frame; use "
              "decode_frame or FrameReader");
    {
        wire::DecodeBudgetScope scope(100);
        auto folded = wire::exc_type_from_wire("Custom", std::string(10, 'a'));
        ASSERT_TRUE(folded);
        EXPECT_EQ(folded->second, "Custom: aaaaaaaaaa");
        EXPECT_EQ(wire::decode_budget_remaining(), 100u - (6 + 2 + 10));
        auto bare = wire::exc_type_from_wire("Custom", std::nullopt);
        EXPECT_EQ(bare->second, "Custom");
        EXPECT_EQ(wire::decode_budget_remaining(), 100u - 18 - 8);
    }
    {
        wire::DecodeBudgetScope scope(17);
        EXPECT_EQ(wire::exc_type_from_wire("Custom", std::string(10, 'a')).error().to_string(),
                  "failed to decode Protobuf message: frame exceeds decode memory budget");
    }
}

TEST(StackFrames, RequiredEndsAndColumnChecks) {
    wire::StackFrame no_end = frame(1, 0, 1, 0);
    no_end.end.reset();
    EXPECT_EQ(frame_result(no_end), "missing required field StackFrame.end");
    wire::StackFrame neither = no_end;
    neither.start.reset();
    EXPECT_EQ(frame_result(neither), "missing required field StackFrame.start");

    // "héllo" has 5 characters in 6 bytes.
    const std::string preview = "h\xC3\xA9llo";
    struct Case {
        wire::StackFrame frame;
        const char* expected;
    };
    const Case cases[] = {
        {frame(3, 5, 3, 4, "x = 1234567"),
         "invalid value for StackFrame.end.column: 4 is before start column 5"},
        {frame(3, 5, 3, 4), "ok"},  // without a preview line nothing is compared
        {frame(3, 5, 3, 5, "x = 1234567"), "ok"},
        {frame(1, 0, 1, 7, preview), "ok"},  // the bound is characters + 2
        {frame(1, 0, 1, 8, preview),
         "invalid value for StackFrame.end.column: 8 is beyond the 5-character preview line"},
        {frame(3, 9, 4, 1, preview), "ok"},   // different lines: columns are not compared
        {frame(5, 0, 4, 99, preview), "ok"},  // nor lines beyond their equality
        {frame(1, 0, 1, 2, ""), "ok"},
        {frame(1, 0, 1, 3, ""),
         "invalid value for StackFrame.end.column: 3 is beyond the 0-character preview line"},
        {frame(1, 0, 1, UINT32_MAX, preview),
         "invalid value for StackFrame.end.column: 4294967295 is beyond the 5-character preview "
         "line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_result(c.frame), c.expected);
}

TEST(StackFrames, FieldsPassAsReceived) {
    wire::StackFrame f = frame(2, 4, 2, 9, "    y = f(x)");
    f.frame_name = "<module>";
    f.hide_caret = true;
    f.hide_frame_name = true;
    auto converted = wire::stack_frame_from_wire(f);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->filename, "main.py");
    EXPECT_EQ(converted->start, (types::CodeLoc{2, 4}));
    EXPECT_EQ(converted->end, (types::CodeLoc{2, 9}));
    EXPECT_EQ(converted->frame_name, "<module>");
    ASSERT_NE(converted->preview_line, nullptr);
    EXPECT_EQ(*converted->preview_line, "    y = f(x)");
    EXPECT_TRUE(converted->hide_caret);
    EXPECT_TRUE(converted->hide_frame_name);
    f.preview_line.reset();
    f.frame_name.reset();
    converted = wire::stack_frame_from_wire(f);
    EXPECT_EQ(converted->preview_line, nullptr);
    EXPECT_EQ(converted->frame_name, std::nullopt);
}

TEST(RaisedExceptions, TheFirstFailingFrameEndsTheConversion) {
    wire::RaisedException e;
    e.exc_type = "ValueError";
    e.traceback = {frame(1, 0, 1, 1), frame(2, 5, 2, 1, "abc"), frame(3, 0, 3, 0)};
    e.traceback[2].end.reset();
    auto converted = wire::raised_exception_from_wire(e);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().to_string(),
              "invalid value for StackFrame.end.column: 1 is before start column 5");

    e.traceback[1] = frame(2, 0, 2, 1, "abc");
    converted = wire::raised_exception_from_wire(e);
    EXPECT_EQ(converted.error().to_string(), "missing required field StackFrame.end");

    e.traceback.pop_back();
    converted = wire::raised_exception_from_wire(e);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->frames.size(), 2u);
    EXPECT_EQ(converted->frames[0].start.line, 1u);  // wire order is kept
    EXPECT_EQ(converted->frames[1].start.line, 2u);
}

wire::RaisedException with_unicode(wire::UnicodeErrorData data, const char* type = "UnicodeError") {
    wire::RaisedException e;
    e.exc_type = type;
    e.message = "codec failed";
    e.data.emplace();
    e.data->kind.emplace<1>(std::move(data));
    return e;
}

wire::RaisedException with_json(wire::JsonErrorData data, std::optional<std::string> message) {
    wire::RaisedException e;
    e.exc_type = "json.JSONDecodeError";
    e.message = std::move(message);
    e.data.emplace();
    e.data->kind.emplace<2>(std::move(data));
    return e;
}

bool keeps_data(const wire::RaisedException& e) {
    auto converted = wire::raised_exception_from_wire(e);
    EXPECT_TRUE(converted);  // bad data never fails a conversion
    return converted && !std::holds_alternative<std::monostate>(converted->data);
}

TEST(ExceptionData, UnicodeRules) {
    auto str_object = [](std::string object, uint64_t start, uint64_t end) {
        wire::UnicodeErrorData d;
        d.encoding = "utf-8";
        d.object.emplace<2>(std::move(object));
        d.start = start;
        d.end = end;
        d.reason = "invalid";
        return d;
    };
    auto bytes_object = [](size_t size, uint64_t start, uint64_t end) {
        wire::UnicodeErrorData d;
        d.encoding = "utf-8";
        d.object.emplace<1>(wire::Bytes(size, 0xFF));
        d.start = start;
        d.end = end;
        return d;
    };
    const std::string three_chars = "a\xC3\xA9\xC3\xA9";  // 3 characters, 5 bytes
    struct Case {
        wire::UnicodeErrorData data;
        bool kept;
    };
    wire::UnicodeErrorData no_object = str_object("abc", 0, 1);
    no_object.object = std::monostate{};
    wire::UnicodeErrorData long_encoding = bytes_object(5, 0, 1);
    long_encoding.encoding.assign(wire::MAX_EXC_DATA_TEXT + 1, 'e');
    wire::UnicodeErrorData longest_encoding = bytes_object(5, 0, 1);
    longest_encoding.encoding.assign(wire::MAX_EXC_DATA_TEXT, 'e');
    wire::UnicodeErrorData long_reason = bytes_object(5, 0, 1);
    long_reason.reason.assign(wire::MAX_EXC_DATA_TEXT + 1, 'r');
    const Case cases[] = {
        {str_object(three_chars, 0, 3), true},
        {str_object(three_chars, 0, 4), false},  // characters count, not bytes
        {bytes_object(5, 0, 5), true},
        {bytes_object(5, 0, 6), false},
        {bytes_object(5, 2, 2), false},  // start must lie below end
        {bytes_object(5, 3, 2), false},
        {no_object, false},
        {long_encoding, false},
        {longest_encoding, true},
        {long_reason, false},
        {bytes_object(wire::MAX_EXC_DATA_TEXT, 0, 1), true},
        {bytes_object(wire::MAX_EXC_DATA_TEXT + 1, 0, 1), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(keeps_data(with_unicode(cases[i].data)), cases[i].kept) << "case " << i;

    // Nothing ties the data to the exception's type.
    auto on_value_error = wire::raised_exception_from_wire(
        with_unicode(str_object(three_chars, 1, 2), "ValueError"));
    ASSERT_TRUE(on_value_error);
    EXPECT_EQ(on_value_error->exc_type, ExcType::ValueError);
    const auto& data = std::get<types::UnicodeErrorData>(on_value_error->data);
    EXPECT_EQ(data.object_kind, types::UnicodeErrorData::Object::Str);
    EXPECT_EQ(data.object, three_chars);
    EXPECT_EQ(data.start, 1u);
    EXPECT_EQ(data.end, 2u);
    EXPECT_EQ(data.encoding, "utf-8");
    EXPECT_EQ(data.reason, "invalid");
}

TEST(ExceptionData, JsonRules) {
    auto json = [](std::string msg, std::optional<std::string> doc, uint64_t pos, uint64_t lineno,
                   uint64_t colno) { return wire::JsonErrorData{msg, doc, pos, lineno, colno}; };
    const std::string doc = "{\xC3\xA9}";  // 3 characters
    struct Case {
        wire::RaisedException exception;
        bool kept;
    };
    const Case cases[] = {
        {with_json(json("Expecting value", doc, 4, 1, 5), "Expecting value: line 1"), true},
        {with_json(json("Expecting value", doc, 5, 1, 5), "Expecting value: line 1"), false},
        {with_json(json("Expecting value", std::nullopt, 99, 1, 1), "Expecting value"), true},
        {with_json(json("m", doc, 0, 0, 1), "m"), false},
        {with_json(json("m", doc, 0, 1, 0), "m"), false},
        {with_json(json("longer than the message", std::nullopt, 0, 1, 1), "short"), false},
        {with_json(json(std::string(wire::MAX_EXC_DATA_TEXT, 'm'), std::nullopt, 0, 1, 1),
                   std::nullopt),
         true},
        {with_json(json(std::string(wire::MAX_EXC_DATA_TEXT + 1, 'm'), std::nullopt, 0, 1, 1),
                   std::nullopt),
         false},
        {with_json(json("m", std::string(wire::MAX_EXC_DATA_TEXT + 1, 'd'), 0, 1, 1), "m"), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(keeps_data(cases[i].exception), cases[i].kept) << "case " << i;

    // An ExcData without a kind is no data.
    wire::RaisedException empty_kind;
    empty_kind.exc_type = "ValueError";
    empty_kind.data.emplace();
    EXPECT_FALSE(keeps_data(empty_kind));
}

TEST(ExceptionToWire, FieldByField) {
    types::RaisedException e;
    e.exc_type = ExcType::UnicodeDecodeError;
    e.message = "'utf-8' codec can't decode byte 0xff";
    types::StackFrame with_preview;
    with_preview.filename = "<python-input-0>";
    with_preview.start = {1, 0};
    with_preview.end = {1, 7};
    with_preview.frame_name = "<module>";
    with_preview.preview_line = std::make_shared<const std::string>("b.decode()");
    with_preview.hide_caret = true;
    types::StackFrame bare;
    bare.filename = "lib.py";
    bare.hide_frame_name = true;
    e.frames = {with_preview, bare};
    e.data = types::UnicodeErrorData{"utf-8", types::UnicodeErrorData::Object::Bytes,
                                     std::string("\xFF", 1), 0, 1, "invalid start byte"};

    wire::RaisedException out = wire::exception_to_wire(e);
    EXPECT_EQ(out.exc_type, "UnicodeDecodeError");
    EXPECT_EQ(out.message, e.message);
    ASSERT_EQ(out.traceback.size(), 2u);
    EXPECT_EQ(out.traceback[0].preview_line, "b.decode()");
    EXPECT_EQ(out.traceback[0].frame_name, "<module>");
    EXPECT_TRUE(out.traceback[0].hide_caret);
    EXPECT_EQ(out.traceback[0].end->column, 7u);
    EXPECT_EQ(out.traceback[1].preview_line, std::nullopt);
    EXPECT_EQ(out.traceback[1].frame_name, std::nullopt);
    ASSERT_TRUE(out.traceback[1].start && out.traceback[1].end);  // always present
    EXPECT_TRUE(out.traceback[1].hide_frame_name);
    ASSERT_TRUE(out.data);
    const auto& unicode = std::get<1>(out.data->kind);
    EXPECT_EQ(std::get<1>(unicode.object), wire::Bytes{0xFF});
    EXPECT_EQ(unicode.reason, "invalid start byte");

    // And back: the same record.
    auto back = wire::raised_exception_from_wire(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, e);

    types::RaisedException plain;
    plain.exc_type = ExcType::JsonDecodeError;
    EXPECT_FALSE(wire::exception_to_wire(plain).data);
    EXPECT_FALSE(wire::exception_to_wire(plain).message);
    plain.data = types::JsonErrorData{"m", std::nullopt, 3, 1, 4};
    wire::RaisedException json_out = wire::exception_to_wire(plain);
    EXPECT_EQ(json_out.exc_type, "json.JSONDecodeError");
    EXPECT_EQ(std::get<2>(json_out.data->kind).doc, std::nullopt);
    EXPECT_EQ(std::get<2>(json_out.data->kind).colno, 4u);
}

}  // namespace
