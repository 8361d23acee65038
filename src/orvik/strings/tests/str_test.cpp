// Str operands, str(), the str methods, format specs and the per-kind dispatch of method calls
// and item assignment; the method calls and formats are checked against CPython goldens
// (data/str_methods.txt, data/format_values.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/heap/heap_data.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/dispatch.h"
#include "orvik/repr/repr.h"
#include "orvik/strings/format.h"
#include "orvik/strings/str_construct.h"
#include "orvik/strings/str_methods.h"
#include "orvik/strings/str_ops.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/range.h"
#include "orvik/types/str.h"
#include "orvik/types/str_arg.h"

namespace orvik::testing {
namespace {

class StrTest : public CallFixture {
protected:
    // The value of the goldens' encoding at `pos` (ints, floats, strs, None, bools, lists,
    // tuples).
    Value build(std::string_view text, size_t& pos) {
        const char c = text[pos++];
        auto body = [&] {
            size_t end = text.find(';', pos);
            std::string_view b = text.substr(pos, end - pos);
            pos = end + 1;
            return b;
        };
        switch (c) {
            case 'N': return Value::none();
            case 'T': return Value::boolean(true);
            case 'F': return Value::boolean(false);
            case 'i': {
                std::string digits(body());
                if (digits.size() < 19 || digits == "9223372036854775807" || digits == "-9223372036854775808")
                    return Value::integer(std::stoll(digits));
                return heap.allocate_value(LongInt{types::BigInt::from_decimal(digits.c_str())});
            }
            case 'f': return Value::floating(std::bit_cast<double>(std::stoull(std::string(body()), nullptr, 16)));
            case 's': return str_value_from_slice(unhex(body()), heap);
            case '[': {
                List list;
                while (text[pos] != ']') list.extend_values({build(text, pos)});
                ++pos;
                return heap.allocate_value(std::move(list));
            }
            case '(': {
                std::vector<Value> items;
                while (text[pos] != ')') items.push_back(build(text, pos));
                ++pos;
                if (items.empty()) return clone_value(Value::ref(&heap.get_entry(kEmptyTupleId)), heap);
                return tuple(items);
            }
        }
        ADD_FAILURE() << "bad encoding: " << text;
        return Value::none();
    }

    std::vector<Value> build_all(std::string_view text) {
        std::vector<Value> out;
        size_t pos = 0;
        while (pos < text.size()) out.push_back(build(text, pos));
        return out;
    }

    std::string outcome(std::expected<Value, RunError> r) {
        if (!r) return "!" + error_text(r.error());
        std::expected<std::string, RunError> text = py_repr_text(*vm, *r);
        heap.release(*r);
        return "=" + text.value_or("<repr failed>");
    }

    std::string outcome(CallOutcome r) {
        if (!r) return "!" + error_text(r.error());
        if (Value* v = std::get_if<Value>(&*r)) return outcome(std::expected<Value, RunError>(*v));
        release_call_result(std::move(*r), heap);
        return "<unfinished call>";
    }

    ArgValues args_of(std::vector<Value> positional, std::vector<std::pair<std::string, Value>> keywords = {}) {
        if (keywords.empty()) return ArgValues::from_vec(std::move(positional));
        kwargs::Pairs pairs;
        for (auto& [name, value] : keywords) pairs.entries.emplace_back(str(name), value);
        return ArgValues::make(std::move(positional), KwargsValues(std::move(pairs)));
    }
};

// A small index into a long non-ASCII heap str walks from the nearer end and leaves the count
// unknown; a large one counts once and caches the count, which later indexes and slices use.
TEST_F(StrTest, IndexingCountsALongTextOnceAndCaches) {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i) text += i % 2 ? "\xc3\xa9" : "x";
    const Value s = heap.allocate_value(Str{text, 0});
    const Str& payload = s.entry()->data<Str>();
    auto item = [&](int64_t i) {
        std::optional<StrArg> self = StrArg::from_value(s, heap);
        std::expected<Value, RunError> r = str_getitem(*vm, *self, Value::integer(i));
        EXPECT_TRUE(r);
        const std::string shown = r ? repr(*r) : "";
        if (r) heap.release(*r);
        return shown;
    };
    EXPECT_EQ(item(5), "'\xc3\xa9'");
    EXPECT_EQ(item(-3), "'\xc3\xa9'");
    EXPECT_LT(payload.char_count_cache, 2u);
    EXPECT_EQ(item(500'000), "'x'");
    EXPECT_EQ(payload.char_count_cache, 1'000'000u);
    EXPECT_EQ(item(999'999), "'\xc3\xa9'");
    EXPECT_TRUE(payload.char_index && !payload.char_index->empty());
    EXPECT_EQ(item(-1'000'000), "'x'");
    heap.release(s);
}

// Indexes and slices of long mixed texts (characters of one to four bytes, so that every walk
// crosses 16-byte blocks mid-character and the text keeps an index of code points) against the
// decoded text: positions from both ends, steps of either sign below and above eight, and the
// code-point count a slice records for len().
TEST_F(StrTest, IndexesAndSlicesOfMixedTextsAgreeWithTheDecodedText) {
    const char* pieces[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "b", "c", "d"};
    std::string text;
    std::vector<std::string> chars;
    for (int i = 0; i < 3'000; ++i) {
        const char* piece = pieces[(i * 7 + i / 5) % 7];
        text += piece;
        chars.emplace_back(piece);
    }
    const auto n = static_cast<int64_t>(chars.size());
    const Value s = heap.allocate_value(Str{text, 0});
    auto expected_slice = [&](int64_t start, int64_t stop, int64_t step) {
        std::string out;
        if (step > 0)
            for (int64_t i = start; i < stop; i += step) out += chars[static_cast<size_t>(i)];
        else
            for (int64_t i = start; i > stop; i += step) out += chars[static_cast<size_t>(i)];
        return out;
    };
    uint64_t seed = 7;
    auto next = [&](int64_t bound) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int64_t>((seed >> 33) % static_cast<uint64_t>(bound));
    };
    for (int round = 0; round < 400; ++round) {
        const int64_t i = next(2 * n) - n;
        std::optional<StrArg> self = StrArg::from_value(s, heap);
        std::expected<Value, RunError> item = str_getitem(*vm, *self, Value::integer(i));
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(*str_value_text(*item, heap, interns), chars[static_cast<size_t>(i < 0 ? n + i : i)]) << i;
        heap.release(*item);

        const int64_t steps[] = {1, 2, 3, 7, 8, 9, 40, -1, -2, -3, -8, -9, -40};
        const int64_t step = steps[next(13)];
        const int64_t start = next(n);
        const bool open_end = next(4) == 0;
        const int64_t bound = next(n + 1);
        const int64_t stop = open_end ? (step > 0 ? n : -1) : bound;
        const Value slice = heap.allocate_value(Slice{start, open_end ? std::nullopt : std::optional<int64_t>(bound), step});
        std::expected<Value, RunError> sliced = str_getitem(*vm, *self, slice);
        ASSERT_TRUE(sliced) << start << ":" << stop << ":" << step;
        const std::string want = expected_slice(start, stop, step);
        EXPECT_EQ(*str_value_text(*sliced, heap, interns), want) << start << ":" << stop << ":" << step;
        std::optional<StrArg> part = StrArg::from_value(*sliced, heap);
        EXPECT_EQ(part->char_count(interns), count_code_points(want)) << start << ":" << stop << ":" << step;
        part.reset();
        self.reset();
        heap.release(*sliced);
        heap.release(slice);
    }
    heap.release(s);
}

TEST_F(StrTest, OperandFormsCountsAndRanges) {
    struct Case {
        std::string text;
        bool ascii;
        uint64_t chars;
    };
    const Case cases[] = {
        {"", true, 0}, {"a", true, 1}, {"hello", true, 5}, {"h\xc3\xa9llo", false, 5},
        {std::string(15, 'x'), true, 15}, {std::string(16, 'x'), true, 16}, {"\xe2\x82\xac" + std::string(20, 'a'), false, 21},
    };
    for (const Case& c : cases) {
        Value v = str_value_from_slice(c.text, heap);
        std::optional<StrArg> a = StrArg::from_value(v, heap);
        ASSERT_TRUE(a.has_value());
        const StrArg::Form form = c.text.size() <= 1 ? StrArg::Form::Interned
                                  : c.text.size() <= 15 ? StrArg::Form::Inline
                                                        : StrArg::Form::Heap;
        EXPECT_EQ(a->form(), form) << c.text;
        EXPECT_EQ(a->as_str(interns), c.text);
        EXPECT_EQ(a->is_ascii(interns), c.ascii) << c.text;
        EXPECT_EQ(a->char_count(interns), c.chars) << c.text;
        a.reset();
        heap.release(v);
    }
    EXPECT_EQ(Value::inline_string("h\xc3\xa9llo").tag(), 6 + 16);
    EXPECT_EQ(Value::inline_string("hello").tag(), 5);
    EXPECT_FALSE(StrArg::from_value(Value::integer(1), heap).has_value());

    // a (1 byte), é (2), € (3), b (1).
    Value mixed = str_value_from_slice("a\xc3\xa9\xe2\x82\xac" "b", heap);
    std::optional<StrArg> a = StrArg::from_value(mixed, heap);
    EXPECT_EQ(a->char_range_to_bytes(1, 3, heap, interns).value(), (ByteRange{1, 1, 6}));
    EXPECT_EQ(a->char_range_to_bytes(0, -1, heap, interns).value(), (ByteRange{0, 0, 7}));
    EXPECT_EQ(a->char_range_to_bytes(3, 4, heap, interns).value(), (ByteRange{3, 6, 7}));
    EXPECT_EQ(a->byte_to_char_index(6, 1, 1, heap, interns).value(), 3u);
    EXPECT_EQ(a->byte_to_char_index(1, 1, 1, heap, interns).value(), 1u);
    EXPECT_EQ(a->byte_to_char_index(7, 0, 0, heap, interns).value(), 4u);
    a.reset();
    heap.release(mixed);
}

TEST_F(StrTest, Constructor) {
    auto bytes = [&](std::string b) { return heap.allocate_value(Bytes{std::move(b), 0}); };
    struct Case {
        std::vector<Value> positional;
        std::vector<std::pair<std::string, Value>> keywords;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({{}, {}, "=''"});
    cases.push_back({{}, {{"encoding", str("utf-8")}}, "=''"});
    cases.push_back({{Value::integer(5)}, {}, "='5'"});
    cases.push_back({{str("x"), str("utf-8")}, {}, "!TypeError: decoding str is not supported"});
    cases.push_back({{Value::integer(5), str("utf-8")}, {}, "!TypeError: decoding to str: need a bytes-like object, int found"});
    cases.push_back({{bytes("x"), Value::integer(5)}, {}, "!TypeError: str() argument 'encoding' must be str, not int"});
    cases.push_back({{bytes("x"), str("utf-8"), Value::integer(5)}, {}, "!TypeError: str() argument 'errors' must be str, not int"});
    cases.push_back({{bytes("caf\xc3\xa9"), str("utf-8")}, {}, "='caf\xc3\xa9'"});
    cases.push_back({{bytes("caf\xc3\xa9")}, {{"encoding", str("UTF8")}}, "='caf\xc3\xa9'"});
    cases.push_back({{bytes("\xff"), str("utf-8")}, {}, "!UnicodeDecodeError: 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"});
    cases.push_back({{bytes("ab\x80"), str("ascii")}, {}, "!UnicodeDecodeError: 'ascii' codec can't decode byte 0x80 in position 2: ordinal not in range(128)"});
    cases.push_back({{bytes("abc")}, {}, "=\"b'abc'\""});
    for (Case& c : cases) EXPECT_EQ(outcome(str_new(*vm, args_of(std::move(c.positional), std::move(c.keywords)))), c.expected);
}

TEST_F(StrTest, LimitedCopy) {
    std::string text(65'535, 'a');
    text += "\xe2\x82\xac";  // the chunk boundary falls inside this character
    text += "tail";
    std::expected<std::string, RunError> copy = copy_text_limited(text, heap.tracker());
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, text);
    EXPECT_EQ(copy_text_limited("", heap.tracker()).value(), "");
}

TEST_F(StrTest, MethodsAgreeWithCPython) {
    // Where this system's texts differ from CPython 3.11's on purpose: CPython's text, then ours.
    std::map<std::string, std::string> allowed;
    for (const std::string& line : data_lines("strings/tests/data/str_methods_allowed.txt")) {
        std::vector<std::string_view> cols = split_tabs(line);
        ASSERT_EQ(cols.size(), 2u) << line;
        allowed.emplace(std::string(cols[0]), std::string(cols[1]));
    }
    size_t checked = 0;
    for (const std::string& line : data_lines("strings/tests/data/str_methods.txt")) {
        std::vector<std::string_view> cols = split_tabs(line);
        ASSERT_EQ(cols.size(), 5u) << line;
        size_t pos = 0;
        Value receiver = build(cols[0], pos);
        std::vector<Value> positional = build_all(cols[2]);
        std::vector<std::pair<std::string, Value>> keywords;
        std::string_view kw = cols[3];
        while (!kw.empty()) {
            const size_t eq = kw.find('=');
            std::string name(kw.substr(0, eq));
            size_t p = eq + 1;
            Value v = build(kw, p);
            keywords.emplace_back(name, v);
            kw.remove_prefix(p);
        }
        std::string expected = std::string(1, cols[4][0]) + unhex(cols[4].substr(1));
        if (auto it = allowed.find(expected); it != allowed.end()) expected = it->second;
        std::optional<StrArg> self = StrArg::from_value(receiver, heap);
        StrKey name = StrKey::owned(std::string(cols[1]));
        name.intern_if_known(interns);
        EXPECT_EQ(outcome(call_str_method(*vm, *self, name, args_of(std::move(positional), std::move(keywords)))), expected)
            << line;
        self.reset();
        heap.release(receiver);
        ++checked;
    }
    EXPECT_GT(checked, 80u);
}

TEST_F(StrTest, FormatsAgreeWithCPython) {
    size_t checked = 0;
    for (const std::string& line : data_lines("strings/tests/data/format_values.txt")) {
        std::vector<std::string_view> cols = split_tabs(line);
        ASSERT_EQ(cols.size(), 3u) << line;
        size_t pos = 0;
        Value v = build(cols[0], pos);
        const std::string spec = unhex(cols[1]);
        const std::string expected = std::string(1, cols[2][0]) + unhex(cols[2].substr(1));
        std::expected<std::string, RunError> r = format_with_spec(*vm, v, ConversionKind::None, spec);
        EXPECT_EQ(r ? "=" + *r : "!" + error_text(r.error()), expected) << line << " spec " << spec;
        heap.release(v);
        ++checked;
    }
    EXPECT_GT(checked, 1000u);
}

TEST_F(StrTest, ConversionsBeforeTheSpec) {
    Value s = str("h\xc3\xa9");
    struct Case {
        ConversionKind conversion;
        const char* spec;
        const char* expected;
    };
    const Case cases[] = {
        {ConversionKind::Repr, ">8", "    'h\xc3\xa9'"},
        {ConversionKind::Ascii, "", "'h\\xe9'"},
        {ConversionKind::Str, "*^5", "*h\xc3\xa9**"},
        {ConversionKind::Str, "d", "!ValueError: Unknown format code 'd' for object of type 'str'"},
    };
    for (const Case& c : cases) {
        std::expected<std::string, RunError> r = format_with_spec(*vm, s, c.conversion, std::string_view(c.spec));
        EXPECT_EQ(r ? *r : "!" + error_text(r.error()), c.expected);
    }
}

// Values of other types are formatted through their str(); a presentation type is refused.
TEST_F(StrTest, OtherValuesFormatThroughTheirStr) {
    Value list = heap.allocate_value(List{});
    struct Case {
        Value value;
        const char* spec;
        const char* expected;
    };
    const Case cases[] = {
        {Value::none(), ">6", "  None"},
        {Value::none(), ".2", "No"},
        {list, "*^6", "**[]**"},
        {Value::none(), "d", "!ValueError: Unknown format code 'd' for object of type 'NoneType'"},
        {list, ",", "!ValueError: Cannot specify ',' with 's'."},
        {Value::none(), "#", "!ValueError: Alternate form (#) not allowed in string format specifier"},
    };
    for (const Case& c : cases) {
        std::expected<std::string, RunError> r = format_with_spec(*vm, c.value, ConversionKind::None, std::string_view(c.spec));
        EXPECT_EQ(r ? *r : "!" + error_text(r.error()), c.expected) << c.spec;
    }
    heap.release(list);
}

TEST_F(StrTest, DispatchByReceiverKind) {
    Value t = tuple({Value::integer(1), Value::integer(2)});
    Value l = heap.allocate_value(List{});
    struct SetCase {
        Value container;
        const char* expected;
    };
    const SetCase sets[] = {
        {t, "TypeError: 'tuple' object does not support item assignment"},
        {str("abc"), "TypeError: 'str' object does not support item assignment"},
        {Value::integer(3), "TypeError: 'int' object does not support item assignment"},
        {Value::none(), "TypeError: 'NoneType' object does not support item assignment"},
    };
    for (const SetCase& c : sets) {
        Value item = heap.allocate_value(List{});  // released by the failed assignment
        std::expected<void, RunError> r = py_setitem(*vm, c.container, Value::integer(0), item);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(error_text(r.error()), c.expected);
    }
    struct AttrCase {
        Value receiver;
        const char* name;
        const char* expected;
    };
    Value range = heap.allocate_value(Range{0, 3, 1});
    const AttrCase attrs[] = {
        {range, "foo", "!AttributeError: 'range' object has no attribute 'foo'"},
        {Value::none(), "foo", "!AttributeError: 'NoneType' object has no attribute 'foo'"},
        {str("a,b"), "split", "!TypeError: expected str"},
        {str("abc"), "upper", "!TypeError: str.upper() takes no arguments (1 given)"},
        {str("abc"), "nope", "!AttributeError: 'str' object has no attribute 'nope'"},
    };
    for (const AttrCase& c : attrs) {
        StrKey name = StrKey::owned(c.name);
        name.intern_if_known(interns);
        EXPECT_EQ(outcome(py_call_attr(*vm, c.receiver, name, args_of({heap.allocate_value(List{})}))), c.expected)
            << c.name;
    }
    heap.release(range);
    heap.release(l);
    heap.release(t);
}

}  // namespace
}  // namespace orvik::testing
