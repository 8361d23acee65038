#include <gtest/gtest.h>

#include <string>

#include "orvik/errors/run_error.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/identity.h"
#include "orvik/value/debug_form.h"

namespace orvik {
namespace {

TEST(DebugFormTest, Values) {
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value::undefined(), "Undefined"},
        {Value::ellipsis(), "Ellipsis"},
        {Value::not_implemented(), "NotImplemented"},
        {Value::none(), "None"},
        {Value::boolean(true), "Bool(true)"},
        {Value::integer(3), "Int(3)"},
        {Value::integer(-42), "Int(-42)"},
        {Value::floating(2.5), "Float(2.5)"},
        {Value::floating(1.0), "Float(1.0)"},
        {Value::intern_string(StringId(200)), "InternString(StringId(200))"},
        {Value::intern_bytes(BytesId(4)), "InternBytes(BytesId(4))"},
        {Value::intern_long_int(LongIntId(1)), "InternLongInt(LongIntId(1))"},
        {Value::def_function(FunctionId(7)), "DefFunction(FunctionId(7))"},
        {Value::ref_unresolved(HeapId(5)), "Ref(HeapId(5))"},
        {builtin_function_value(Builtins::Len), "Builtin(Function(Len))"},
        {builtin_function_value(Builtins::TypeMro), "Builtin(Function(TypeMro))"},
        {builtin_type_value(Type::KeyError), "Builtin(Type(KeyError))"},
        {builtin_type_value(Type::InvalidStateError), "Builtin(Type(InvalidStateError))"},
        {Value::builtin(1, 200), "Builtin(Unknown(1, 200))"},
        {marker_value<StaticStrings::Missing>(), "Marker(Missing)"},
        {Value::marker(0), "Marker(AsciiNull)"},
        {Value::marker(128), "Marker(EmptyString)"},
        {Value::property(), "Property(Os(GetEnviron))"},
        {Value::module_function(3, static_cast<uint32_t>(MathFunction::Sqrt)), "ModuleFunction(Math(Sqrt))"},
        {Value::module_function(0, static_cast<uint32_t>(AsyncioFunction::CreateTask)),
         "ModuleFunction(Asyncio(CreateTask))"},
        {Value::module_function(14, 1), "ModuleFunction(Copy(Deepcopy))"},
        {Value::module_function(99, 1), "ModuleFunction(Unknown(99, 1))"},
        {Value::inline_string("ab"),
         "InlineString(InlineStr { tag: 2, bytes: [97, 98, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0] })"},
        {Value::inline_string("\xc3\xa9t\xc3\xa9"),
         "InlineString(InlineStr { tag: 21, bytes: [195, 169, 116, 195, 169, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0] })"},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_string(c.value), c.text);
}

TEST(DebugFormTest, AlternateFormPutsEachItemOnItsOwnLine) {
    EXPECT_EQ(debug_string(Value::ref_unresolved(HeapId(5)), true), "Ref(\n    HeapId(5),\n)");
    EXPECT_EQ(debug_string(DataclassOptions{true, false}, true),
              "DataclassOptions {\n    eq: true,\n    frozen: false,\n}");
    // Nested groups indent their own lines once more.
    const std::string text = debug_string(Value::inline_string("ab"), true);
    EXPECT_TRUE(text.starts_with("InlineString(\n    InlineStr {\n        tag: 2,\n")) << text;
    EXPECT_NE(text.find("        bytes: [\n            97,\n            98,\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("            0,\n        ],\n    },\n)")) << text;
}

TEST(DebugFormTest, Records) {
    EXPECT_EQ(debug_string(CodeRange{200, 4, 9}), "CodeRange{filename: StringId(200), start_byte: 4, end_byte: 9}");
    EXPECT_EQ(debug_string(ExcType::KeyError), "KeyError");
    EXPECT_EQ(debug_string(ExceptionChain{HeapId(3), std::nullopt, true}),
              "ExceptionChain { cause: Some(HeapId(3)), context: None, suppress_context: true }");

    RawStackFrame outer;
    outer.frame_name = StringId(130);
    RawStackFrame inner;
    inner.position = CodeRange{200, 1, 2};
    inner.hide_caret = true;
    inner.parent = std::make_unique<RawStackFrame>(std::move(outer));
    EXPECT_EQ(debug_string(inner),
              "RawStackFrame { position: Some(CodeRange{filename: StringId(200), start_byte: 1, end_byte: 2}), "
              "frame_name: None, parent: Some(RawStackFrame { position: None, frame_name: Some(StringId(130)), "
              "parent: None, hide_caret: false }), hide_caret: true }");

    types::StackFrame frame;
    frame.filename = "main.py";
    frame.start = {1, 0};
    frame.end = {1, 4};
    frame.frame_name = "<module>";
    frame.preview_line = std::make_shared<const std::string>("x = \"1\"");
    EXPECT_EQ(debug_string(frame),
              "StackFrame { filename: \"main.py\", start: CodeLoc { line: 1, column: 0 }, end: CodeLoc { line: 1, "
              "column: 4 }, frame_name: Some(\"<module>\"), preview_line: Some(\"x = \\\"1\\\"\"), hide_caret: false, "
              "hide_frame_name: false }");
}

TEST(DebugFormTest, FrameChains) {
    // Three frames linked through their parents: three nested Some levels below the raise, the
    // outermost frame's parent None; the alternate form puts every field on a line of its own.
    ExceptionRaise raise;
    raise.exc.exc_type = ExcType::KeyError;
    for (uint32_t name : {131u, 130u, 129u}) {
        RawStackFrame f;
        f.frame_name = StringId(name);
        raise.append_frame(std::move(f));
    }
    const std::string text = debug_string(raise);
    auto frame = [](int name) {
        return "Some(RawStackFrame { position: None, frame_name: Some(StringId(" + std::to_string(name) + ")), parent: ";
    };
    EXPECT_NE(text.find("frame: " + frame(131) + frame(130) + frame(129) +
                        "None, hide_caret: false }), hide_caret: false }), hide_caret: false }), snippet_frame: None"),
              std::string::npos)
        << text;
    const std::string pretty = debug_string(*raise.frame->parent->parent, true);
    EXPECT_EQ(pretty,
              "RawStackFrame {\n    position: None,\n    frame_name: Some(\n        StringId(129),\n    ),\n"
              "    parent: None,\n    hide_caret: false,\n}");
    EXPECT_EQ(debug_string(types::CodeLoc{12, 5}), "CodeLoc { line: 12, column: 5 }");
    EXPECT_EQ(debug_string(types::CodeLoc{12, 5}, true), "CodeLoc {\n    line: 12,\n    column: 5,\n}");
}

TEST(DebugFormTest, RunErrors) {
    EXPECT_EQ(debug_string(RunError::internal("bad \"state\"")), "Internal(\"bad \\\"state\\\"\")");
    EXPECT_EQ(debug_string(RunError::exc(ExcType::ValueError, "x")),
              "Exc(ExceptionRaise { exc: SimpleException { exc_type: ValueError, arg: Some(\"x\"), chain: None, "
              "data: None }, frame: None, snippet_frame: None, hide_caret: false })");
    EXPECT_EQ(debug_string(RunError::uncatchable(ExcType::MemoryError, "m")).substr(0, 46),
              "UncatchableExc(ExceptionRaise { exc: SimpleExc");

    SimpleException json;
    json.exc_type = ExcType::JsonDecodeError;
    json.data = std::make_unique<types::ExcData>(types::JsonErrorData{"Expecting value", "[", 1, 1, 2});
    EXPECT_EQ(debug_string(json),
              "SimpleException { exc_type: JsonDecodeError, arg: None, chain: None, data: Json(JsonErrorData { msg: "
              "\"Expecting value\", doc: Some(\"[\"), pos: 1, lineno: 1, colno: 2 }) }");
    SimpleException uni;
    uni.exc_type = ExcType::UnicodeDecodeError;
    uni.data = std::make_unique<types::ExcData>(
        types::UnicodeErrorData{"utf-8", types::UnicodeErrorData::Object::Bytes, "\xff", 0, 1, "invalid start byte"});
    EXPECT_NE(debug_string(uni).find("data: Unicode(UnicodeErrorData { encoding: \"utf-8\", object: Bytes([255]), "
                                     "start: 0, end: 1, reason: \"invalid start byte\" })"),
              std::string::npos);
}

TEST(DebugFormTest, ParseErrors) {
    EXPECT_EQ(debug_string(ParseError::syntax(CodeRange{3, 0, 5}, "invalid syntax")),
              "Syntax { msg: \"invalid syntax\", position: CodeRange{filename: StringId(3), start_byte: 0, end_byte: 5} }");
    EXPECT_EQ(debug_string(ParseError::not_implemented(CodeRange{3, 1, 2}, "generators")).substr(0, 38),
              "NotImplemented { msg: \"generators\", po");
    EXPECT_EQ(debug_string(ParseError::import(CodeRange{3, 1, 2}, "x")).substr(0, 20), "Import { msg: \"x\", p");
}

TEST(DebugFormTest, Operands) {
    struct Case {
        Operand op;
        const char* text;
    } cases[] = {
        {Operand::none(), "None"},
        {Operand::u8(7), "U8(7)"},
        {Operand::i8(-3), "I8(-3)"},
        {Operand::u16(300), "U16(300)"},
        {Operand::offset(-12), "Offset(-12)"},
        {Operand::u8u8(1, 2), "U8U8(1, 2)"},
        {Operand::u16u8(3, 4), "U16U8(3, 4)"},
        {Operand::u16u16(5, 6), "U16U16(5, 6)"},
        {Operand::u16u16u8(7, 8, 9), "U16U16U8(7, 8, 9)"},
        {Operand::u16u8u8(1, 2, 3), "U16U8U8(1, 2, 3)"},
        {Operand::call_kw(2, {4, 5}), "CallKw { pos_count: 2, kwname_ids: [4, 5] }"},
        {Operand::call_kw(0, {}), "CallKw { pos_count: 0, kwname_ids: [] }"},
        {Operand::call_attr_kw(9, 1, {6}), "CallAttrKw { attr_name_id: 9, pos_count: 1, kwname_ids: [6] }"},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_string(c.op), c.text);
    EXPECT_EQ(debug_string(OperandForm::U16U16U8), "U16U16U8");
    EXPECT_EQ(debug_string(OperandForm::CallAttrKw), "CallAttrKw");
}

TEST(ModuleFunctionsTest, DisplayAndDebugNames) {
    struct Case {
        FunctionModule module;
        uint8_t member;
        const char* python_name;
        const char* debug;
    } cases[] = {
        {FunctionModule::Json, static_cast<uint8_t>(JsonFunction::Dumps), "dumps", "Json(Dumps)"},
        {FunctionModule::Itertools, static_cast<uint8_t>(ItertoolsFunction::ChainFromIterable), "from_iterable",
         "Itertools(ChainFromIterable)"},
        {FunctionModule::Decimal, static_cast<uint8_t>(DecimalFunction::IeeeContext), "IEEEContext",
         "Decimal(IeeeContext)"},
        {FunctionModule::Copy, static_cast<uint8_t>(CopyFunction::Deepcopy), "deepcopy", "Copy(Deepcopy)"},
        {FunctionModule::Hashlib, static_cast<uint8_t>(HashlibFunction::Shake128), "shake_128", "Hashlib(Shake128)"},
        {FunctionModule::Hashlib, static_cast<uint8_t>(HashlibFunction::Sha3_512), "sha3_512", "Hashlib(Sha3_512)"},
        {FunctionModule::Binascii, static_cast<uint8_t>(BinasciiFunction::CrcHqx), "crc_hqx", "Binascii(CrcHqx)"},
        {FunctionModule::Random, static_cast<uint8_t>(RandomFunction::Random), "random", "Random(Random)"},
        {FunctionModule::OsPath, static_cast<uint8_t>(OsPathFunction::Splitroot), "splitroot", "OsPath(Splitroot)"},
        {FunctionModule::Time, static_cast<uint8_t>(TimeFunction::PerfCounterNs), "perf_counter_ns",
         "Time(PerfCounterNs)"},
        {FunctionModule::Frozen, static_cast<uint8_t>(FrozenFunction::CacheClassAnnotations), "cache",
         "Frozen(CacheClassAnnotations)"},
        {FunctionModule::Statistics, static_cast<uint8_t>(StatisticsFunction::Quantiles), "quantiles",
         "Statistics(Quantiles)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(module_function_python_name(c.module, c.member), c.python_name);
        DebugOut out;
        debug_module_function(out, static_cast<uint8_t>(c.module), c.member);
        EXPECT_EQ(out.text(), c.debug);
    }
    // Member counts of the largest enumerations, and the last members' numbers.
    EXPECT_EQ(static_cast<int>(MathFunction::Fma), 56);
    EXPECT_EQ(static_cast<int>(OsPathFunction::Splitroot), 30);
    EXPECT_EQ(static_cast<int>(RandomFunction::Binomialvariate), 23);
    EXPECT_EQ(static_cast<int>(OsFunction::Fspath), 10);
    EXPECT_TRUE(module_function_python_name(FunctionModule::Copy, 2).empty());
}

TEST(ModuleFunctionsTest, DataclassesKeepTheirOptionsInTheIdentifier) {
    const uint32_t plain = dataclasses_function_id(DataclassesFunction::Dataclass);
    const uint32_t configured = dataclasses_function_id(DataclassesFunction::Configured, {false, true});
    EXPECT_EQ(plain, 2u);
    EXPECT_EQ(dataclasses_function_id(DataclassesFunction::Field), 4u);
    EXPECT_EQ(configured, 0x100u);
    for (uint32_t id : {plain, configured, dataclasses_function_id(DataclassesFunction::Configured, {true, false})}) {
        const std::optional<ModuleFunctionName> f = decode_module_function(9, id);
        ASSERT_TRUE(f);
        EXPECT_EQ(module_function_python_name(f->module, f->member), "dataclass");
    }
    EXPECT_EQ(decode_module_function(9, configured)->options, (DataclassOptions{false, true}));
    EXPECT_EQ(debug_string(Value::module_function(9, configured)),
              "ModuleFunction(Dataclasses(Configured(DataclassOptions { eq: false, frozen: true })))");
    EXPECT_EQ(debug_string(Value::module_function(9, 3)), "ModuleFunction(Dataclasses(IsDataclass))");
    for (uint32_t bad : {5u, 0x200u, 0x102u}) EXPECT_FALSE(decode_module_function(9, bad)) << bad;
    // Distinct module functions have distinct identity keys.
    EXPECT_FALSE(IdentityPayload::from_value(Value::module_function(9, plain)) ==
                 IdentityPayload::from_value(Value::module_function(9, configured)));
}

}  // namespace
}  // namespace orvik
