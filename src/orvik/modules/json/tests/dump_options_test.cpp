// The json dump options: every indent and separators form of the json functions, in the three
// conversion modes, with the texts CPython's json.dumps gives for the same arguments.
#include <gtest/gtest.h>

#include <string>

#include "orvik/modules/json/dump_options.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/types/numbers.h"
#include "orvik/types/str_value.h"

namespace orvik {
namespace {

class JsonDumpOptionsTest : public testing::CallFixture {
protected:
    // "item|key|indent" (indent "-" when absent) and the flags, or the error's text.
    std::string convert(JsonDumpArgs args, uint8_t mode) {
        std::expected<JsonDumpOptions, RunError> o = json_dump_options(*vm, args, mode);
        if (!o) return error_text(o.error());
        return o->item_separator + "|" + o->key_separator + "|" + (o->indent ? "[" + *o->indent + "]" : "-") + "|" +
               std::to_string(o->flags);
    }
    Value pair(Value a, Value b) { return keep(tuple({a, b})); }
    Value keep(Value v) {
        held.push_back(v);
        return v;
    }
};

TEST_F(JsonDumpOptionsTest, IndentAndSeparators) {
    const Value big = keep(heap.allocate_value(LongInt{types::BigInt::from_decimal("18446744073709551616")}));
    struct Case {
        const char* name;
        Value indent;
        Value separators;
        uint8_t mode;
        const char* expected;
    };
    const Case cases[] = {
        {"the defaults", Value::none(), Value::none(), 2, ", |: |-|6"},
        {"two spaces, and items end without a space", Value::integer(2), Value::none(), 2, ",|: |[  ]|6"},
        {"zero and negative indents are present and empty", Value::integer(0), Value::none(), 2, ",|: |[]|6"},
        {"a negative indent", Value::integer(-3), Value::none(), 2, ",|: |[]|6"},
        {"a str indent is its text", str("\t"), Value::none(), 2, ",|: |[\t]|6"},
        {"True is one space", Value::boolean(true), Value::none(), 2, ",|: |[ ]|6"},
        {"given separators win over the indent's", Value::integer(1), pair(str(","), str(":")), 2, ",|:|[ ]|6"},
        {"mode 1 keeps the default texts", Value::none(), pair(str(","), str(":")), 1, ", |: |-|6"},
        {"mode 0 converts no indent", Value::integer(4), Value::none(), 0, ", |: |-|6"},
        {"separators that are no sequence", Value::none(), Value::integer(5), 0,
         "TypeError: cannot unpack non-iterable int object"},
        {"one separator", Value::none(), keep(tuple({str(",")})), 0,
         "ValueError: not enough values to unpack (expected 2, got 1)"},
        {"three separators", Value::none(), keep(tuple({str(","), str(":"), str(";")})), 0,
         "ValueError: too many values to unpack (expected 2, got 3)"},
        {"an item separator that is no str", Value::none(), pair(Value::integer(1), str(":")), 2,
         "TypeError: make_encoder() argument 6 must be str, not int"},
        {"a key separator that is no str", Value::none(), pair(str(","), Value::none()), 2,
         "TypeError: make_encoder() argument 5 must be str, not None"},
        {"a float indent", Value::floating(2.5), Value::none(), 2,
         "TypeError: can't multiply sequence by non-int of type 'float'"},
        {"an indent beyond 64 bits", big, Value::none(), 2,
         "OverflowError: cannot fit 'int' into an index-sized integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonDumpArgs args;
        args.indent = c.indent;
        args.separators = c.separators;
        EXPECT_EQ(convert(args, c.mode), c.expected);
    }
}

TEST_F(JsonDumpOptionsTest, FlagsFollowTheTruthOfTheirValues) {
    JsonDumpArgs args;
    args.sort_keys = Value::integer(3);
    args.ensure_ascii = str("");
    args.allow_nan = Value::none();
    args.skipkeys = Value::boolean(true);
    EXPECT_EQ(convert(args, 0), ", |: |-|9");
}

}  // namespace
}  // namespace orvik
