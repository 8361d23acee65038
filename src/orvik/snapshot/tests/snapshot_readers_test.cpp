// The snapshot readers over hand-assembled inputs: what each accepts, and the exact text of
// each refusal, as the host sees it after "malformed dump payload: ".
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>

#include "orvik/heap/heap_entry.h"
#include "orvik/intern/interns.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/session_dump.h"
#include "orvik/snapshot/values.h"
#include "orvik/runtime/static_strings.h"

namespace orvik::snapshot {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes from hex digits and quoted texts: hexb("a1 61") + text("Math") ...
Bytes hx(std::string_view digits) {
    Bytes out;
    int hi = -1;
    for (char c : digits) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}
// A definite text item.
Bytes tx(std::string_view s) {
    Encoder e;
    e.write_text(s);
    return e.take();
}
Bytes bx(std::string_view s) {
    Encoder e;
    e.write_bytes(s);
    return e.take();
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Each reader gives "ok ..." with what it read, or the error's text; the whole input must be read.
using Reader = std::function<std::string(const Bytes&)>;

template <class T, class Show>
std::string outcome(const cbor::DecodeResult<T>& r, const cbor::Decoder& d, Show show) {
    if (!r) return r.error().text();
    if (!d.at_end()) return "(input left)";
    return "ok " + show(*r);
}

std::string show_value(const Value& v) {
    switch (v.kind()) {
        case ValueKind::None: return "None";
        case ValueKind::Int: return fmt::format("Int {}", v.as_int());
        case ValueKind::Float: return fmt::format("Float {}", v.as_float());
        case ValueKind::InlineString: return fmt::format("Inline {} tag {}", v.inline_text(), v.tag());
        case ValueKind::InternString: return fmt::format("InternString {}", v.string_id().value);
        case ValueKind::Builtin:
            return v.builtin_variant() == kBuiltinTypeVariant ? fmt::format("Type {}", v.builtin_id())
                                                               : fmt::format("Function {}", v.builtin_id());
        case ValueKind::ModuleFunction: return fmt::format("ModuleFunction {} {}", v.module_id(), v.module_function_id());
        case ValueKind::Marker: return fmt::format("Marker {}", static_string_text(v.marker_id()));
        case ValueKind::Property: return "Property";
        case ValueKind::Ref: return fmt::format("Ref {}", v.heap_id().value);
        default: return fmt::format("kind {}", static_cast<int>(v.kind()));
    }
}

const Reader kValue = [](const Bytes& b) {
    SnapshotDecoder d(b);
    auto r = read_value(d);
    return outcome(r, d, show_value);
};
const Reader kExcType = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_exc_type(d), d, [](types::ExcType e) { return std::to_string(static_cast<int>(e)); });
};
std::string show_builtin(BuiltinRef r) {
    return (r.kind == BuiltinRef::Kind::Type ? "Type " : "Function ") + std::to_string(r.id);
}
const Reader kBuiltin = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_builtin_ref(d), d, show_builtin);
};
const Reader kBuiltinType = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_builtin_type(d), d, [](Type t) { return std::to_string(static_cast<int>(t)); });
};
const Reader kGraphType = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_graph_type(d), d, [&b](types::GraphBuiltinType t) {
        Encoder e;
        write_graph_type(e, t);
        return fmt::format("{} {}", t.code(), e.bytes() == b ? "written alike" : "written otherwise");
    });
};
const Reader kProperty = [](const Bytes& b) {
    cbor::Decoder d(b);
    auto r = read_property_ref(d);
    if (!r) return r.error().text();
    return std::string("ok");
};
std::string show_function(const ModuleFunctionName& f) {
    std::string s = fmt::format("{}.{}", function_module_name(f.module), module_function_member_name(f.module, f.member));
    if (f.options) s += fmt::format(" eq={} frozen={}", f.options->eq, f.options->frozen);
    return s;
}
const Reader kModuleFunction = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_module_function(d), d, show_function);
};
// The buffered readers: the item is buffered whole first.
template <class F>
Reader buffered(F read) {
    return [read](const Bytes& b) -> std::string {
        cbor::Decoder d(b);
        auto item = cbor::BufferedValue::read(d);
        if (!item) return item.error().text();
        auto r = read(item->root());
        if (!r) return r.error().text();
        return "ok " + [&] {
            if constexpr (std::is_same_v<std::decay_t<decltype(*r)>, ModuleFunctionName>) return show_function(*r);
            else if constexpr (std::is_same_v<std::decay_t<decltype(*r)>, BuiltinRef>) return show_builtin(*r);
            else return std::to_string(static_cast<int>(*r));
        }();
    };
}
const Reader kBufferedExcType = buffered([](cbor::BufRef i) { return read_buffered_exc_type(i); });
const Reader kBufferedBuiltin = buffered([](cbor::BufRef i) { return read_buffered_builtin_ref(i); });
const Reader kBufferedType = buffered([](cbor::BufRef i) { return read_buffered_builtin_type(i); });
const Reader kBufferedFunction = buffered([](cbor::BufRef i) { return read_buffered_module_function(i); });
const Reader kBigInt = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_big_int(d), d, [](const types::BigInt& v) { return v.to_decimal(); });
};
const Reader kDuration = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_duration(d), d, [](Duration v) { return fmt::format("{}s {}ns", v.secs, v.nanos); });
};
const Reader kId16 = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_id16(d), d, [](const std::array<uint8_t, 16>&) { return std::string("id"); });
};
const Reader kChar = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_char(d), d, [](char32_t c) { return std::to_string(static_cast<uint32_t>(c)); });
};
const Reader kCodeRange = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_code_range(d), d, [](CodeRangeForm r) { return fmt::format("{} {} {}", r.file, r.start, r.end); });
};
const Reader kArgValues = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_arg_values(d), d, [](const ArgValuesForm& a) {
        return fmt::format("kind {} args {}", static_cast<int>(a.kind), a.args.size());
    });
};
const Reader kDict = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_dict(d), d, [](const DictForm& f) {
        return fmt::format("entries {} kind {} factory {}", f.entries.size(), static_cast<int>(f.kind), f.default_factory.has_value());
    });
};
const Reader kColour = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_cycle_colour(d), d, [](uint8_t c) { return std::to_string(c); });
};
const Reader kInternedBytes = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_interned_bytes(d), d, [](const InternedBytesForm& f) { return fmt::format("{:x}", f.hash); });
};
const Reader kRng = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_rng_state(d), d, [](const std::optional<RngStateForm>& r) {
        return r ? fmt::format("{} words at {}", r->state.size(), r->index) : std::string("none");
    });
};
const Reader kGroupSpan = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_group_span(d), d, [](const std::optional<std::pair<uint64_t, uint64_t>>& s) {
        return s ? fmt::format("{} {}", s->first, s->second) : std::string("none");
    });
};
const Reader kDecimalContexts = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_decimal_contexts(d), d, [](const std::array<std::optional<uint64_t>, 4>& s) {
        std::string out;
        for (const auto& slot : s) out += slot ? std::to_string(*slot) + " " : std::string("- ");
        return out;
    });
};
const Reader kTypeCheck = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_type_check_state(d), d, [](const std::optional<TypeCheckStateForm>& s) {
        if (!s) return std::string("none");
        return fmt::format("stubs '{}' snippet {} format {} color {} imports '{}' '{}' modules {}", s->committed_stubs,
                           s->pending_snippet.value_or("-"), s->format, s->color, s->committed_imports,
                           s->pending_imports, s->asked_modules.size());
    });
};
const Reader kFileMode = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_file_mode(d), d, [](FileModeForm m) { return std::string(file_mode_text(m)); });
};
const Reader kRandomFunction = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_random_function(d), d, [](uint8_t i) { return std::to_string(i); });
};
const Reader kQuotingReader = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(cbor::read_unit_variant(d, cbor::NameTable(kQuoting)), d, [](size_t i) { return std::to_string(i); });
};
const Reader kSpecial = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(cbor::read_unit_variant(d, cbor::NameTable(kDecimalSpecials)), d, [](size_t i) { return std::to_string(i); });
};
const Reader kDiagnosticFormat = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(cbor::read_unit_variant(d, cbor::NameTable(kDiagnosticFormats)), d,
                   [](size_t i) { return std::to_string(i); });
};
const Reader kTypeRef = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_type_ref(d), d, [](TypeRefForm t) { return t.is_class ? fmt::format("Class {}", t.class_id) : fmt::format("Native {}", t.native); });
};

struct Case {
    const char* name;
    const Reader* reader;
    Bytes input;
    std::string result;
};

void run(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((*c.reader)(c.input), c.result);
    }
}

const std::string kAllExcNames =
    "one of `Exception`, `BaseException`, `SystemExit`, `KeyboardInterrupt`, `ArithmeticError`, `OverflowError`, "
    "`ZeroDivisionError`, `LookupError`, `IndexError`, `KeyError`, `RuntimeError`, `NotImplementedError`, "
    "`RecursionError`, `AttributeError`, `FrozenInstanceError`, `NameError`, `UnboundLocalError`, `ValueError`, "
    "`UnicodeDecodeError`, `UnicodeEncodeError`, `JsonDecodeError`, `TomlDecodeError`, `ImportError`, "
    "`ModuleNotFoundError`, `OSError`, `FileNotFoundError`, `FileExistsError`, `IsADirectoryError`, "
    "`NotADirectoryError`, `PermissionError`, `UnsupportedOperation`, `TimeoutError`, `AssertionError`, "
    "`MemoryError`, `StopIteration`, `SyntaxError`, `TypeError`, `RePatternError`, `BinasciiError`, "
    "`BinasciiIncomplete`, `StatisticsError`, `CsvError`, `DecimalException`, `DecimalClamped`, "
    "`DecimalInvalidOperation`, `DecimalConversionSyntax`, `DecimalDivisionByZero`, `DecimalDivisionImpossible`, "
    "`DecimalDivisionUndefined`, `DecimalInexact`, `DecimalInvalidContext`, `DecimalRounded`, `DecimalSubnormal`, "
    "`DecimalOverflow`, `DecimalUnderflow`, `DecimalFloatOperation`, `InvalidStateError`";

std::string math_list() { return module_function_names(FunctionModule::Math).expected_list(); }

TEST(SnapshotReadersTest, Values) {
    const Case cases[] = {
        {"None", &kValue, hx("61 4f"), "ok None"},
        {"Int 5", &kValue, hx("a1 61 49 05"), "ok Int 5"},
        {"Int -1", &kValue, hx("a1 61 49 20"), "ok Int -1"},
        {"Float 0.5", &kValue, hx("a1 61 46 fb 3f e0 00 00 00 00 00 00"), "ok Float 0.5"},
        {"Float as f32", &kValue, hx("a1 61 46 fa 3f c0 00 00"), "ok Float 1.5"},
        {"Float as f16", &kValue, hx("a1 61 46 f9 3c 00"), "unexpected type f16 at position 3: expected f64"},
        {"Int beyond i64", &kValue, hx("a1 61 49 1b ff ff ff ff ff ff ff ff"),
         "18446744073709551615 overflows target type at position 3: when converting u64 to i64"},
        {"inline of 15 bytes", &kValue, cat({hx("a1 61 53"), tx("abcdefghijklmno")}), "ok Inline abcdefghijklmno tag 15"},
        {"inline of 16 bytes", &kValue, cat({hx("a1 61 53"), tx("abcdefghijklmnop")}),
         "decode error: inline string exceeds capacity"},
        {"inline e-acute", &kValue, hx("a1 61 53 62 c3 a9"), "ok Inline \xC3\xA9 tag 18"},
        {"inline empty", &kValue, hx("a1 61 53 60"), "ok InternString 128"},
        {"inline of one byte", &kValue, hx("a1 61 53 61 7a"), "ok InternString 122"},
        {"a two-entry envelope", &kValue, hx("a2 61 49 01 61 49 02"), "decode error at position 0: invalid enum map length"},
        {"an indefinite envelope", &kValue, hx("bf 61 49 01 ff"),
         "unexpected type indefinite map at position 0: expected text (definite length)"},
        {"unit in map form", &kValue, hx("a1 61 4f f6"),
         "decode error at position 0: invalid type: newtype variant, expected unit variant"},
        {"unknown letter", &kValue, hx("61 5a"),
         "decode error: unknown variant `Z`, expected one of `U`, `E`, `N`, `O`, `B`, `I`, `F`, `T`, `S`, `R`, `L`, "
         "`A`, `M`, `D`, `K`, `P`, `C`"},
        {"marker", &kValue, cat({hx("a1 61 4b"), tx("perf_counter")}), "ok Marker perf_counter"},
        {"marker that is no static string", &kValue, cat({hx("a1 61 4b"), tx("nope")}),
         "decode error: Matching variant not found"},
        {"a heap id of 2^32", &kValue, hx("a1 61 43 1b 00 00 00 01 00 00 00 00"),
         "decode error: invalid value: integer `4294967296`, expected a heap id of at most 4294967295"},
        {"a string id of 2^31", &kValue, hx("a1 61 54 1a 80 00 00 00"),
         "decode error: invalid value: integer `2147483648`, expected a string id of at most 2147483647"},
        {"Ref", &kValue, hx("a1 61 43 0c"), "ok Ref 12"},
        {"property", &kValue, cat({hx("a1 61 50 a1"), tx("Os"), tx("GetEnviron")}), "ok Property"},
        {"property Getenv", &kValue, cat({hx("a1 61 50 a1"), tx("Os"), tx("Getenv")}),
         "decode error: unknown variant `Getenv`, expected `GetEnviron`"},
        {"property Posix", &kProperty, cat({hx("a1"), tx("Posix"), tx("GetEnviron")}),
         "decode error: unknown variant `Posix`, expected `Os`"},
        {"empty input", &kValue, {}, "end of input bytes"},
    };
    run(cases);
}

TEST(SnapshotReadersTest, BuiltinReferences) {
    const Case cases[] = {
        {"len", &kBuiltin, cat({hx("a1"), tx("Function"), tx("len")}), "ok Function 14"},
        {"the function type is the type Type", &kBuiltin, cat({hx("a1"), tx("Function"), tx("type")}), "ok Type 2"},
        {"ExcType ValueError", &kBuiltin, cat({hx("a1"), tx("ExcType"), tx("ValueError")}), "ok Type 121"},
        {"ExcType StatisticsError", &kBuiltin, cat({hx("a1"), tx("ExcType"), tx("StatisticsError")}), "ok Type 159"},
        {"legacy exception map", &kBuiltin, cat({hx("a1"), tx("Type"), hx("a1"), tx("Exception"), tx("KeyError")}),
         "ok Type 113"},
        {"object.__init_subclass__", &kBuiltin, cat({hx("a1"), tx("Function"), tx("object.__init_subclass__")}),
         "ok Function 40"},
        {"case matters", &kBuiltin, cat({hx("a1"), tx("Function"), tx("Len")}),
         "decode error: unknown variant `Len`, expected " + builtin_function_names().expected_list()},
        {"variant names, not Python names", &kBuiltin, cat({hx("a1"), tx("Type"), tx("int")}),
         "decode error: unknown variant `int`, expected " + runtime_type_names().expected_list()},
        {"two entries", &kBuiltin, cat({hx("a2"), tx("Function"), tx("len"), tx("Type"), tx("Int")}),
         "decode error at position 0: invalid enum map length"},
        {"indefinite map", &kBuiltin, cat({hx("bf"), tx("Function"), tx("len"), hx("ff")}),
         "unexpected type indefinite map at position 0: expected text (definite length)"},
        {"unknown kind", &kBuiltin, cat({hx("a1"), tx("Builtin"), tx("len")}),
         "decode error: unknown variant `Builtin`, expected one of `Function`, `ExcType`, `Type`"},
        {"type Int", &kBuiltinType, tx("Int"), "ok 5"},
        {"chunked type name", &kBuiltinType, hx("7f 62 49 6e 61 74 ff"), "ok 5"},
        {"type as integer", &kBuiltinType, hx("05"),
         "decode error: invalid type: integer `5`, expected a type variant name or a legacy exception map"},
        {"type as null", &kBuiltinType, hx("f6"),
         "decode error: invalid type: Option value, expected a type variant name or a legacy exception map"},
        {"type as bytes", &kBuiltinType, bx("Int"),
         "decode error: invalid type: byte array, expected a type variant name or a legacy exception map"},
        {"type as a 128-bit negative", &kBuiltinType, hx("3b 80 00 00 00 00 00 00 00"),
         "decode error: invalid type: integer `-9223372036854775809` as i128, expected a type variant name or a "
         "legacy exception map"},
        {"type as half float", &kBuiltinType, hx("f9 3c 00"), "unexpected type f16 at position 0: unexpected type"},
        {"legacy map, other key", &kBuiltinType, cat({hx("a1"), tx("Other"), hx("01")}),
         "decode error: unknown variant `Other`, expected `Exception`"},
        {"legacy map, empty", &kBuiltinType, hx("a0"),
         "decode error: invalid length 0, expected a type variant name or a legacy exception map"},
        {"legacy map, two entries", &kBuiltinType, cat({hx("a2"), tx("Exception"), tx("ValueError"), tx("x"), hx("01")}),
         "decode error: invalid length 2, expected 1 element in map"},
        // The builtin types of a value graph.
        {"graph type NoneType", &kGraphType, tx("NoneType"), "ok 59 written alike"},
        {"graph type in lower case", &kGraphType, tx("nonetype"),
         "decode error: unknown variant `nonetype`, expected " + graph_type_names().expected_list()},
        {"graph exception type", &kGraphType, cat({hx("a1"), tx("Exception"), tx("ValueError")}), "ok 17 written alike"},
        {"graph exception without its type", &kGraphType, tx("Exception"), "end of input bytes"},
        {"graph type, longest name", &kGraphType, tx("ItertoolsCombinationsWithReplacement"), "ok 134 written alike"},
        {"graph type, its prefix", &kGraphType, tx("ItertoolsCombinations"), "ok 133 written alike"},
        {"graph type in the map form", &kGraphType, cat({hx("a1"), tx("NoneType"), hx("00")}),
         "decode error at position 0: invalid type: newtype variant, expected unit variant"},
        {"graph type map of two", &kGraphType, cat({hx("a2"), tx("NoneType"), hx("f6"), tx("Int"), hx("f6")}),
         "decode error at position 0: invalid enum map length"},
        // Buffered: byte-string names and indexes.
        {"buffered function index 30", &kBufferedBuiltin, hx("a1 00 18 1e"), "ok Type 2"},
        {"buffered function index 42", &kBufferedBuiltin, hx("a1 00 18 2a"),
         "decode error: invalid value: integer `42`, expected variant index 0 <= i < 42"},
        {"buffered kind index 3", &kBufferedBuiltin, hx("a1 03 00"),
         "decode error: invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {"buffered function by bytes", &kBufferedBuiltin, cat({hx("a1"), bx("Function"), bx("len")}), "ok Function 14"},
        {"buffered type by bytes refused", &kBufferedBuiltin, cat({hx("a1"), tx("Type"), bx("Int")}),
         "decode error: invalid type: byte array, expected a type variant name or a legacy exception map"},
        {"buffered type tag ValueError", &kBufferedType, tx("ValueError"), "ok 121"},
        {"buffered legacy map", &kBufferedType, cat({hx("a1"), tx("Exception"), tx("ValueError")}), "ok 121"},
        {"buffered empty map", &kBufferedType, hx("a0"),
         "decode error: invalid length 0, expected a type variant name or a legacy exception map"},
        {"buffered map of two", &kBufferedType, cat({hx("a2"), tx("Exception"), tx("ValueError"), tx("x"), hx("01")}),
         "decode error: invalid length 2, expected 1 element in map"},
        {"buffered other key", &kBufferedType, cat({hx("a1"), tx("Other"), hx("01")}),
         "decode error: unknown variant `Other`, expected `Exception`"},
        {"buffered integer", &kBufferedType, hx("03"),
         "decode error: invalid type: integer `3`, expected a type variant name or a legacy exception map"},
    };
    run(cases);
}

TEST(SnapshotReadersTest, ExceptionTypes) {
    const Case cases[] = {
        {"ValueError", &kExcType, tx("ValueError"), "ok 17"},
        {"lower case", &kExcType, tx("valueerror"), "decode error: unknown variant `valueerror`, expected " + kAllExcNames},
        {"trailing space", &kExcType, tx("ValueError "), "decode error: unknown variant `ValueError `, expected " + kAllExcNames},
        {"BinasciiIncomplete", &kExcType, tx("BinasciiIncomplete"), "ok 39"},
        {"UnicodeDecodeError", &kExcType, tx("UnicodeDecodeError"), "ok 18"},
        {"a Python name", &kExcType, tx("json.JSONDecodeError"),
         "decode error: unknown variant `json.JSONDecodeError`, expected " + kAllExcNames},
        {"an index on the direct route", &kExcType, hx("11"), "unexpected type u8 at position 0: expected text (definite length)"},
        {"buffered index 56", &kBufferedExcType, hx("18 38"), "ok 56"},
        {"buffered index 57", &kBufferedExcType, hx("18 39"),
         "decode error: invalid value: integer `57`, expected variant index 0 <= i < 57"},
        {"buffered bytes KeyError", &kBufferedExcType, bx("KeyError"), "ok 9"},
        {"buffered bad bytes", &kBufferedExcType, hx("42 ff 41"),
         "decode error: unknown variant `\xEF\xBF\xBD" "A`, expected " + kAllExcNames},
    };
    run(cases);
}

TEST(SnapshotReadersTest, ModuleFunctions) {
    const Bytes configured = cat({hx("a1"), tx("Dataclasses"), hx("a1"), tx("Configured")});
    const Case cases[] = {
        {"math.floor", &kModuleFunction, cat({hx("a1"), tx("Math"), tx("Floor")}), "ok Math.Floor"},
        {"math.fma", &kModuleFunction, cat({hx("a1"), tx("Math"), tx("Fma")}), "ok Math.Fma"},
        {"case matters", &kModuleFunction, cat({hx("a1"), tx("Math"), tx("floor")}),
         "decode error: unknown variant `floor`, expected " + math_list()},
        {"another module's name", &kModuleFunction, cat({hx("a1"), tx("Math"), tx("Join")}),
         "decode error: unknown variant `Join`, expected " + math_list()},
        {"os.path.join", &kModuleFunction, cat({hx("a1"), tx("OsPath"), tx("Join")}), "ok OsPath.Join"},
        {"os has no join", &kModuleFunction, cat({hx("a1"), tx("Os"), tx("Join")}),
         "decode error: unknown variant `Join`, expected " + module_function_names(FunctionModule::Os).expected_list()},
        {"two entries", &kModuleFunction, cat({hx("a2"), tx("Math"), tx("Floor"), tx("Os"), tx("Getenv")}),
         "decode error at position 0: invalid enum map length"},
        {"configured", &kModuleFunction, cat({configured, hx("a2"), tx("eq"), hx("f4"), tx("frozen"), hx("f5")}),
         "ok Dataclasses.Configured eq=false frozen=true"},
        {"configured, keys reordered", &kModuleFunction, cat({configured, hx("a2"), tx("frozen"), hx("f5"), tx("eq"), hx("f4")}),
         "ok Dataclasses.Configured eq=false frozen=true"},
        {"configured without frozen", &kModuleFunction, cat({configured, hx("a1"), tx("eq"), hx("f4")}),
         "decode error: missing field `frozen`"},
        {"a unit function in map form", &kModuleFunction, cat({hx("a1"), tx("Math"), hx("a1"), tx("Floor"), hx("f6")}),
         "decode error at position 6: invalid type: newtype variant, expected unit variant"},
        {"unknown module", &kModuleFunction, cat({hx("a1"), tx("Sys"), tx("Exit")}),
         "decode error: unknown variant `Sys`, expected " + function_module_names().expected_list()},
        // Buffered.
        {"buffered math.floor", &kBufferedFunction, cat({hx("a1"), tx("Math"), tx("Floor")}), "ok Math.Floor"},
        {"buffered module index", &kBufferedFunction, cat({hx("a1 03"), tx("Floor")}), "ok Math.Floor"},
        {"buffered module index in 8 bytes", &kBufferedFunction, cat({hx("a1 1b 00 00 00 00 00 00 00 03"), tx("Floor")}),
         "ok Math.Floor"},
        {"buffered module as bytes", &kBufferedFunction, cat({hx("a1"), bx("Math"), tx("Floor")}), "ok Math.Floor"},
        {"buffered module index in 2 bytes", &kBufferedFunction, cat({hx("a1 19 00 03"), tx("Floor")}),
         "decode error: invalid type: integer `3`, expected variant identifier"},
        {"buffered module index 26", &kBufferedFunction, cat({hx("a1 18 1a"), tx("Floor")}),
         "decode error: invalid value: integer `26`, expected variant index 0 <= i < 26"},
        {"buffered function as integer", &kBufferedFunction, cat({hx("a1"), tx("Math"), hx("00")}),
         "decode error: invalid type: integer `0`, expected string or map"},
        {"buffered function as bare bytes", &kBufferedFunction, cat({hx("a1"), tx("Math"), bx("Floor")}),
         "decode error: invalid type: byte array, expected string or map"},
        {"buffered unit with null", &kBufferedFunction, cat({hx("a1"), tx("Math"), hx("a1 00 f6")}),
         "decode error: invalid type: Option value, expected unit"},
        {"buffered unit by name with null", &kBufferedFunction, cat({hx("a1"), tx("Math"), hx("a1"), tx("Floor"), hx("f6")}),
         "decode error: invalid type: Option value, expected unit"},
        {"buffered function index 57", &kBufferedFunction, cat({hx("a1"), tx("Math"), hx("a1 18 39 f6")}),
         "decode error: invalid value: integer `57`, expected variant index 0 <= i < 57"},
        {"buffered configured by index", &kBufferedFunction, cat({hx("a1"), tx("Dataclasses"), hx("a1 03 82 f5 f4")}),
         "ok Dataclasses.Configured eq=true frozen=false"},
        {"buffered dataclasses index 4", &kBufferedFunction, cat({hx("a1"), tx("Dataclasses"), hx("a1 04 82 f5 f4")}),
         "decode error: invalid value: integer `4`, expected variant index 0 <= i < 4"},
        {"buffered unknown function", &kBufferedFunction, cat({hx("a1"), tx("Collections"), tx("Tuple")}),
         "decode error: unknown variant `Tuple`, expected `Namedtuple`"},
        {"buffered copy", &kBufferedFunction, cat({hx("a1"), tx("Copy"), tx("copy")}),
         "decode error: unknown variant `copy`, expected `Copy` or `Deepcopy`"},
        {"buffered map of two", &kBufferedFunction, cat({hx("a1"), tx("Math"), hx("a2"), tx("Floor"), hx("01"), tx("Ceil"), hx("02")}),
         "decode error: invalid value: map, expected map with a single key"},
        {"buffered empty map", &kBufferedFunction, cat({hx("a1"), tx("Math"), hx("a0")}),
         "decode error: invalid value: map, expected map with a single key"},
        {"buffered float", &kBufferedFunction, cat({hx("a1"), tx("Math"), hx("fb 3f f8 00 00 00 00 00 00")}),
         "decode error: invalid type: floating point `1.5`, expected string or map"},
        {"buffered sequence", &kBufferedFunction, cat({hx("a1"), tx("Math"), hx("81 00")}),
         "decode error: invalid type: sequence, expected string or map"},
        {"buffered bare module", &kBufferedFunction, tx("Math"),
         "decode error: invalid type: unit variant, expected newtype variant"},
        {"buffered bare Configured", &kBufferedFunction, cat({hx("a1"), tx("Dataclasses"), tx("Configured")}),
         "decode error: invalid type: unit variant, expected newtype variant"},
        {"buffered configured as map with an extra key", &kBufferedFunction,
         cat({configured, hx("a3"), tx("eq"), hx("f5"), tx("frozen"), hx("f4"), tx("order"), hx("01")}),
         "ok Dataclasses.Configured eq=true frozen=false"},
        {"buffered configured by field index", &kBufferedFunction, cat({configured, hx("a2 00 f5 01 f4")}),
         "ok Dataclasses.Configured eq=true frozen=false"},
        {"buffered configured [true]", &kBufferedFunction, cat({configured, hx("81 f5")}),
         "decode error: invalid length 1, expected struct DataclassOptions with 2 elements"},
        {"buffered configured of three", &kBufferedFunction, cat({configured, hx("83 f5 f4 f5")}),
         "decode error: invalid length 3, expected 2 elements in sequence"},
        {"buffered configured without eq", &kBufferedFunction, cat({configured, hx("a1"), tx("frozen"), hx("f5")}),
         "decode error: missing field `eq`"},
        {"buffered configured eq twice", &kBufferedFunction, cat({configured, hx("a2"), tx("eq"), hx("f5"), tx("eq"), hx("f4")}),
         "decode error: duplicate field `eq`"},
        {"buffered configured eq 1", &kBufferedFunction, cat({configured, hx("a2"), tx("eq"), hx("01"), tx("frozen"), hx("f5")}),
         "decode error: invalid type: integer `1`, expected a boolean"},
        {"buffered configured 5", &kBufferedFunction, cat({configured, hx("05")}),
         "decode error: invalid type: integer `5`, expected struct DataclassOptions"},
        {"buffered os getcwdb by bytes", &kBufferedFunction, cat({hx("a1"), tx("Os"), hx("a1"), bx("Getcwdb"), hx("80")}),
         "decode error: invalid type: sequence, expected unit"},
    };
    run(cases);
}

TEST(SnapshotReadersTest, BigIntegers) {
    const Case cases[] = {
        {"5", &kBigInt, hx("82 01 81 05"), "ok 5"},
        {"-2^32", &kBigInt, hx("82 20 82 00 01"), "ok -4294967296"},
        {"0", &kBigInt, hx("82 00 80"), "ok 0"},
        {"2^64", &kBigInt, hx("82 01 83 00 00 01"), "ok 18446744073709551616"},
        {"indefinite digits", &kBigInt, hx("82 01 9f 01 02 ff"), "ok 8589934593"},
        {"sign 2", &kBigInt, hx("82 02 81 01"), "decode error: invalid value: integer `2`, expected a sign of -1, 0, or 1"},
        {"sign -129", &kBigInt, hx("82 38 80 81 01"), "128 overflows target type at position 1: when converting u8 to i8"},
        {"three items", &kBigInt, hx("83 01 81 05 09"), "decode error at position 0: invalid length Some(3), was expecting: 2"},
        {"indefinite pair", &kBigInt, hx("9f 01 81 05 ff"), "decode error at position 0: invalid length None, was expecting: 2"},
        {"a digit beyond 32 bits", &kBigInt, hx("82 01 81 1b 00 00 00 01 00 00 00 00"),
         "4294967296 overflows target type at position 3: when converting u64 to u32"},
        {"a negative digit", &kBigInt, hx("82 01 81 20"), "unexpected type i8 at position 3: expected u32"},
        // Forms the writer never makes are refused, not read as some other number.
        {"sign 0 with digits", &kBigInt, hx("82 00 81 07"), "decode error: invalid big integer: sign 0 with digits"},
        {"sign 1 without digits", &kBigInt, hx("82 01 80"), "decode error: invalid big integer: sign 1 without digits"},
        {"a high zero digit", &kBigInt, hx("82 01 83 05 00 00"),
         "decode error: invalid big integer: a most significant digit of zero"},
        {"all zero digits", &kBigInt, hx("82 01 82 00 00"),
         "decode error: invalid big integer: a most significant digit of zero"},
        {"2^40 digits announced", &kBigInt, hx("82 01 9b 00 00 01 00 00 00 00 00 01 02"), "end of input bytes"},
    };
    run(cases);
}

TEST(SnapshotReadersTest, ScalarsAndSmallRecords) {
    const Bytes secs = tx("secs"), nanos = tx("nanos");
    const Bytes entry = cat({hx("a3"), tx("K"), hx("61 4f"), tx("V"), hx("61 4f"), tx("H"), hx("07")});
    const Case cases[] = {
        {"duration, keys reordered", &kDuration, cat({hx("a2"), nanos, hx("05"), secs, hx("01")}), "ok 1s 5ns"},
        {"duration carries", &kDuration, cat({hx("a2"), secs, hx("00"), nanos, hx("1a 95 02 f9 00")}), "ok 2s 500000000ns"},
        {"duration at the top", &kDuration, cat({hx("a2"), secs, hx("1b ff ff ff ff ff ff ff ff"), nanos, hx("1a 3b 9a c9 ff")}),
         "ok 18446744073709551615s 999999999ns"},
        {"duration overflow", &kDuration, cat({hx("a2"), secs, hx("1b ff ff ff ff ff ff ff ff"), nanos, hx("1a 3b 9a ca 00")}),
         "decode error: overflow deserializing Duration"},
        {"duration unknown key", &kDuration, cat({hx("a2"), secs, hx("01"), tx("x"), hx("00")}),
         "decode error: unknown field `x`, expected `secs` or `nanos`"},
        {"duration empty", &kDuration, hx("a0"), "decode error: missing field `secs`"},
        {"duration nanos beyond 32 bits", &kDuration, cat({hx("a2"), secs, hx("00"), nanos, hx("1b 00 00 00 01 00 00 00 00")}),
         "4294967296 overflows target type at position 13: when converting u64 to u32"},
        {"duration as array", &kDuration, hx("82 01 02"), "unexpected type array at position 0: expected map"},
        {"id of 16 bytes", &kId16, bx(std::string(16, 'x')), "ok id"},
        {"id of 15 bytes", &kId16, bx(std::string(15, 'x')), "decode error: invalid length 15, expected a byte array of length 16"},
        {"id of 17 bytes", &kId16, bx(std::string(17, 'x')), "decode error: invalid length 17, expected a byte array of length 16"},
        {"id of none", &kId16, hx("40"), "decode error: invalid length 0, expected a byte array of length 16"},
        {"id as text", &kId16, tx("abc"), "unexpected type string at position 0: expected bytes (definite length)"},
        {"char 0x10ffff", &kChar, hx("1a 00 10 ff ff"), "ok 1114111"},
        {"char 0xd800", &kChar, hx("19 d8 00"), "decode error: invalid value: integer `55296`, expected a character"},
        {"char 0x110000", &kChar, hx("1a 00 11 00 00"), "decode error: invalid value: integer `1114112`, expected a character"},
        {"code range", &kCodeRange, cat({hx("a3"), tx("E"), hx("03"), tx("F"), hx("01"), tx("S"), hx("02")}), "ok 1 2 3"},
        {"code range missing F and S", &kCodeRange, cat({hx("a1"), tx("E"), hx("03")}), "decode error: missing field `F`"},
        {"code range twice", &kCodeRange, cat({hx("a2"), tx("S"), hx("03"), tx("S"), hx("03")}), "decode error: duplicate field `S`"},
        {"args Two None True", &kArgValues, hx("a1 63 54 77 6f 82 61 4f a1 61 42 f5"), "ok kind 2 args 2"},
        {"args Two of three", &kArgValues, hx("a1 63 54 77 6f 83 61 4f 61 4f 61 4f"),
         "decode error at position 5: invalid length Some(3), was expecting: 2"},
        {"args Empty in map form", &kArgValues, cat({hx("a1"), tx("Empty"), hx("f6")}),
         "decode error at position 0: invalid type: newtype variant, expected unit variant"},
        {"dict", &kDict, cat({hx("a3"), tx("E"), hx("81 a3"), tx("K"), hx("61 4f"), tx("V"), hx("61 4f"), tx("H"), hx("07"), tx("C"),
                              hx("f4"), tx("K"), hx("f6")}),
         "ok entries 1 kind 0 factory false"},
        {"dict counter", &kDict, cat({hx("a3"), tx("E"), hx("80"), tx("C"), hx("f4"), tx("K"), tx("Counter")}),
         "ok entries 0 kind 2 factory false"},
        {"dict default", &kDict, cat({hx("a3"), tx("E"), hx("80"), tx("C"), hx("f4"), tx("K"), hx("a1"), tx("Default"), hx("61 4f")}),
         "ok entries 0 kind 1 factory true"},
        {"dict kind unknown", &kDict, cat({hx("a3"), tx("E"), hx("80"), tx("C"), hx("f4"), tx("K"), tx("Ordered")}),
         "decode error: unknown variant `Ordered`, expected `Default` or `Counter`"},
        {"dict without K", &kDict, cat({hx("a2"), tx("E"), hx("80"), tx("C"), hx("f4")}), "decode error: missing field `K`"},
        {"dict entries announced 10^6, two held", &kDict, cat({hx("a3"), tx("E"), hx("9a 00 0f 42 40"), entry, entry}),
         "end of input bytes"},
        {"dict entries of 2^40, two held", &kDict, cat({hx("a3"), tx("E"), hx("9b 00 00 01 00 00 00 00 00"), entry, entry}),
         "end of input bytes"},
        {"colour W", &kColour, tx("W"), "ok 2"},
        {"colour w", &kColour, tx("w"), "decode error: unknown variant `w`, expected one of `B`, `G`, `W`, `P`"},
        {"interned bytes, empty", &kInternedBytes, hx("40"), "ok 429f5349a73861ba"},
        {"interned bytes a", &kInternedBytes, bx("a"), "ok 4146594409e4a74b"},
        {"interned bytes hello", &kInternedBytes, bx("hello"), "ok 78a2d195add1b163"},
        {"interned bytes chunked", &kInternedBytes, hx("5f 41 61 ff"),
         "unexpected type indefinite bytes at position 0: expected bytes (definite length)"},
        {"rng none", &kRng, hx("f6"), "ok none"},
        {"rng of 623 words", &kRng, cat({hx("a2"), tx("state"), hx("99 02 6f"), Bytes(623, 0x01), tx("index"), hx("00")}),
         "decode error: invalid length 623, expected a generator state of 624 words"},
        {"rng index 625", &kRng, cat({hx("a2"), tx("state"), hx("99 02 70"), Bytes(624, 0x01), tx("index"), hx("19 02 71")}),
         "decode error: invalid value: integer `625`, expected an index of at most 624"},
        {"rng", &kRng, cat({hx("a2"), tx("index"), hx("19 02 70"), tx("state"), hx("99 02 70"), Bytes(624, 0x01)}),
         "ok 624 words at 624"},
        {"group span [7, 7]", &kGroupSpan, hx("82 07 07"), "ok 7 7"},
        {"group span [7]", &kGroupSpan, hx("81 07"), "decode error at position 0: invalid length Some(1), was expecting: 2"},
        {"decimal contexts", &kDecimalContexts, hx("84 f6 05 f6 f6"), "ok - 5 - - "},
        {"decimal contexts of three", &kDecimalContexts, hx("83 f6 05 f6"),
         "decode error at position 0: invalid length Some(3), was expecting: 4"},
        {"decimal contexts indefinite", &kDecimalContexts, hx("9f f6 f6 f6 f6 ff"),
         "decode error at position 0: invalid length None, was expecting: 4"},
        {"file mode rb", &kFileMode, cat({hx("a1"), tx("Read"), hx("f5")}), "ok rb"},
        {"file mode a+", &kFileMode, cat({hx("a1"), tx("AppendUpdate"), hx("f4")}), "ok a+"},
        {"random function", &kRandomFunction, tx("Binomialvariate"), "ok 23"},
        {"random function lower case", &kRandomFunction, tx("binomialvariate"),
         "decode error: unknown variant `binomialvariate`, expected " +
             module_function_names(FunctionModule::Random).expected_list()},
        {"quoting None", &kQuotingReader, tx("None"), "ok 3"},
        {"decimal special Nan", &kSpecial, tx("Nan"),
         "decode error: unknown variant `Nan`, expected one of `Finite`, `Infinite`, `QuietNan`, `SignalingNan`"},
        {"type ref class", &kTypeRef, cat({hx("a1"), tx("Class"), hx("0c")}), "ok Class 12"},
        {"type ref native", &kTypeRef, cat({hx("a1"), tx("Native"), tx("Int")}), "ok Native 5"},
        {"diagnostic format", &kDiagnosticFormat, tx("JsonLines"), "ok 4"},
    };
    run(cases);
}

TEST(SnapshotReadersTest, TypeCheckState) {
    const Bytes config = cat({tx("config"), hx("a2"), tx("format"), tx("Full"), tx("color"), hx("f4")});
    const Case cases[] = {
        {"null", &kTypeCheck, hx("f6"), "ok none"},
        {"the two required fields", &kTypeCheck, cat({hx("a2"), tx("committed_stubs"), tx(""), config}),
         "ok stubs '' snippet - format 0 color false imports '' '' modules 0"},
        {"indefinite", &kTypeCheck, cat({hx("bf"), config, tx("committed_stubs"), tx("s"), tx("asked_modules"), hx("81"), tx("os"), hx("ff")}),
         "ok stubs 's' snippet - format 0 color false imports '' '' modules 1"},
        {"without config", &kTypeCheck, cat({hx("a1"), tx("committed_stubs"), tx("")}), "decode error: missing field `config`"},
        {"without both", &kTypeCheck, hx("a0"), "decode error: missing field `committed_stubs`"},
        {"asked_modules twice", &kTypeCheck,
         cat({hx("a4"), tx("committed_stubs"), tx(""), config, tx("asked_modules"), hx("80"), tx("asked_modules"), hx("80")}),
         "decode error: duplicate field `asked_modules`"},
        {"pending_snippet undefined", &kTypeCheck, cat({hx("a3"), tx("committed_stubs"), tx(""), tx("pending_snippet"), hx("f7"), config}),
         "unexpected type undefined at position 34: expected text (definite length)"},
        {"an unknown format", &kTypeCheck,
         cat({hx("a2"), tx("committed_stubs"), tx(""), tx("config"), hx("a2"), tx("format"), tx("Fancy"), tx("color"), hx("f4")}),
         "decode error: unknown variant `Fancy`, expected one of `Full`, `Concise`, `Azure`, `Json`, `JsonLines`, "
         "`Rdjson`, `Pylint`, `Gitlab`, `Github`"},
        {"committed_stubs null", &kTypeCheck, cat({hx("a2"), tx("committed_stubs"), hx("f6"), config}),
         "unexpected type null at position 17: expected text (definite length)"},
    };
    run(cases);
}

TEST(SnapshotReadersTest, StaticStringsAndInternedIds) {
    const Reader static_string = buffered([](cbor::BufRef i) { return read_buffered_static_string(i); });
    EXPECT_EQ(static_string(tx("perf_counter")), "ok " + std::to_string(static_string_lookup("perf_counter")));
    EXPECT_EQ(static_string(tx("nope")), "decode error: Matching variant not found");
    EXPECT_EQ(static_string(hx("05")), "decode error: invalid type: integer `5`, expected a string");

    // Ids that values name are checked once the interns are known.
    Interns interns;
    interns.append_string(InternEntry::owned("own"));
    interns.add_bytes("b");
    IdUses ids;
    EXPECT_TRUE(check_interned_ids(ids, interns).has_value());
    ids.note_string(129);
    ids.note_bytes(0);
    EXPECT_TRUE(check_interned_ids(ids, interns).has_value());
    ids.note_string(300);
    EXPECT_EQ(check_interned_ids(ids, interns).error().text(),
              "decode error: interned string id 300 does not exist (the snapshot has 1 interned strings)");
    IdUses functions;
    functions.note_function(0);
    EXPECT_EQ(check_interned_ids(functions, interns).error().text(),
              "decode error: function id 0 does not exist (the snapshot has 0 functions)");
    // A value read notes what it names.
    const Bytes values = cat({hx("84"), hx("a1 61 54 19 01 2c"), hx("a1 61 52 02"), hx("a1 61 44 07"), hx("a1 61 43 05")});
    SnapshotDecoder d(values);
    ASSERT_TRUE(read_value_vec(d).has_value());
    EXPECT_EQ(d.ids.string_end, 301u);
    EXPECT_EQ(d.ids.bytes_end, 3u);
    EXPECT_EQ(d.ids.function_end, 8u);
    EXPECT_EQ(d.ids.heap_refs, std::vector<uint32_t>{5});
}

// The envelope: the header, the top-level record and its trailing-bytes rule.
std::string load(const Bytes& bytes) {
    auto r = read_session_dump(bytes, [](SnapshotDecoder& d, SessionStateKind) -> cbor::DecodeResult<void> { return d.skip(); });
    if (!r) return r.error().text();
    return fmt::format("ok {} v{} state {} stubs {} type_check {}", r->script_name, r->version, static_cast<int>(r->state),
                       r->module_stubs.size(), r->type_check.has_value());
}

TEST(SnapshotReadersTest, Envelope) {
    const Bytes header = hx("4f 52 56 49 4b 00 11 00");
    const Bytes state = cat({tx("state"), hx("a1"), tx("Idle"), hx("a0")});
    const Bytes name = cat({tx("script_name"), tx("main.py")});
    EXPECT_EQ(load(hx("4f 52 56 49 4b 00 11")), "not a orvik dump");
    EXPECT_EQ(load(hx("4f 52 56 49 4c 00 11 00")), "not a orvik dump");
    EXPECT_EQ(load(hx("4f 52 56 49 4b 00 0c 00 a0")), "dump format version 12 is older than 13, the oldest this build reads");
    EXPECT_EQ(load(hx("4f 52 56 49 4b 00 12 00 a0")), "dump format version 18 is newer than 17, the newest this build reads");
    EXPECT_EQ(load(hx("4f 52 56 49 4b 00 00 11 a0")), "dump format version 4352 is newer than 17, the newest this build reads");
    EXPECT_EQ(load(header), "malformed dump payload: end of input bytes");
    EXPECT_EQ(load(cat({header, hx("a2"), name, state})), "ok main.py v17 state 0 stubs 0 type_check false");
    EXPECT_EQ(load(cat({hx("4f 52 56 49 4b 00 0d 00 a2"), name, state})), "ok main.py v13 state 0 stubs 0 type_check false");
    EXPECT_EQ(load(cat({header, hx("a2"), name, state, hx("00")})),
              "malformed dump payload: decode error: trailing bytes after the payload");
    EXPECT_EQ(load(cat({header, hx("a1"), name})), "malformed dump payload: decode error: missing field `state`");
    EXPECT_EQ(load(cat({header, hx("a3"), name, state, tx("script_name"), tx("x")})),
              "malformed dump payload: decode error: duplicate field `script_name`");
    EXPECT_EQ(load(cat({header, hx("a3"), name, tx("extra"), hx("82 a0 80"), state})),
              "ok main.py v17 state 0 stubs 0 type_check false");
    EXPECT_EQ(load(cat({header, hx("a3"), name, tx("module_stubs"), hx("81 a2"), tx("module"), tx("m"), tx("source"), tx("x = 1"), state})),
              "ok main.py v17 state 0 stubs 1 type_check false");
    EXPECT_EQ(load(cat({header, hx("a2"), name, tx("state"), hx("a1"), tx("Paused"), hx("a0")})),
              "malformed dump payload: decode error: unknown variant `Paused`, expected one of `Idle`, `Suspended`, `Running`");
    EXPECT_EQ(load(cat({header, hx("a2"), name, tx("state"), tx("Idle"), hx("a0")})),
              "malformed dump payload: decode error at position 27: invalid enum map length");
    EXPECT_EQ(load(cat({header, hx("a2"), name, tx("state"), hx("a2"), tx("Idle"), hx("a0"), tx("Running"), hx("a0")})),
              "malformed dump payload: decode error at position 27: invalid enum map length");

    // What the writer makes reads back the same.
    SessionDumpForm dump;
    dump.script_name = "s.py";
    dump.type_check = TypeCheckStateForm{"stubs", std::string("pending"), 8, true, "import re", "import os", {"a"}};
    dump.module_stubs = {{"m", "def f(): ..."}};
    dump.state = SessionStateKind::Suspended;
    const auto bytes = write_session_dump(dump, [](Encoder& e) { e.write_map_header(0); });
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), header);
    auto back = read_session_dump(bytes, [](SnapshotDecoder& d, SessionStateKind k) -> cbor::DecodeResult<void> {
        EXPECT_EQ(k, SessionStateKind::Suspended);
        return d.skip();
    });
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(back->script_name, "s.py");
    EXPECT_EQ(back->type_check, dump.type_check);
    EXPECT_EQ(back->module_stubs, dump.module_stubs);
}

}  // namespace
}  // namespace orvik::snapshot
