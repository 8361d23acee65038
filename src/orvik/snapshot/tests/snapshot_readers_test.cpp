// The snapshot readers over hand-assembled inputs: what each accepts, and the exact text of
// each refusal, as the host sees it after "malformed dump payload: ".
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>

#include "orvik/heap/heap_entry.h"
#include "orvik/intern/interns.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/code.h"
#include "orvik/snapshot/frames.h"
#include "orvik/snapshot/scheduler.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/os_policy.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/session_dump.h"
#include "orvik/snapshot/values.h"
#include "orvik/runtime/static_strings.h"

namespace orvik::snapshot {
namespace snapshot_readers_test {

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

}  // namespace snapshot_readers_test
}  // namespace orvik::snapshot

namespace orvik::snapshot {
namespace snapshot_readers_test {

const Reader kEntry = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_exception_entry(d), d, [](const ExceptionEntry& e) {
        return fmt::format("{}-{} to {} D{} C{} {}", e.start, e.end, e.handler, e.stack_depth, e.exception_depth,
                           e.kind == ExceptionKind::Consuming ? "Consuming" : "Cleanup");
    });
};
const Reader kLocations = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_code_locations(d), d, [](const std::vector<LocationEntry>& v) {
        std::string s = fmt::format("{} entries", v.size());
        for (const LocationEntry& e : v)
            s += fmt::format(" {}:{}-{}{}", e.offset, e.range.start_byte, e.range.end_byte, e.focus ? " focus" : "");
        return s;
    });
};
const Reader kCode = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_code(d), d, [](const Code& c) {
        return fmt::format("{} bytes, {} constants, {} names, flag {}, depth {}", c.bytecode.size(), c.constants.size(),
                           c.names.size(), c.flag, c.max_stack);
    });
};
const Reader kFunction = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_function_record(d), d, [](const std::shared_ptr<FunctionRecord>& f) {
        return fmt::format("name {} slots {} defaults {} annotate {}", f->name.value, f->namespace_size, f->default_count,
                           f->annotate ? std::to_string(f->annotate->value) : "none");
    });
};

// LoadNone, ReturnValue.
const Bytes kReturnNone = hx("42 05 65");
Bytes code_map(std::initializer_list<Bytes> entries, uint8_t count) {
    Bytes out{static_cast<uint8_t>(0xA0 + count)};
    for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
}
const Bytes kB = cat({tx("B"), kReturnNone}), kC = cat({tx("C"), hx("80")}), kL = cat({tx("L"), hx("41 01")}),
            kE = cat({tx("E"), hx("80")}), kN = cat({tx("N"), hx("80")});
// A function record's fields before "B": no parameters, an empty namespace.
Bytes function_head(const Bytes& closure) {
    return cat({tx("N"), hx("a4"), tx("P"), hx("a3 61 46 01 61 53 00 61 45 01"), tx("N"), hx("19 01 2c"),
                                 tx("I"), hx("f6"), tx("S"), tx("L"), tx("S"), hx("a2"), tx("Q"), hx("00"), tx("B"), hx("00"),
                                 tx("Z"), hx("00"), tx("E"), closure, tx("F"), closure, tx("C"), hx("80"), tx("P"),
                                 hx("80"), tx("D"), hx("00"), tx("A"), hx("f4")});
}
const Bytes kFunctionHead = function_head(hx("80"));

TEST(SnapshotReadersTest, CompiledCode) {
    const Case cases[] = {
        // Exception-table entries.
        {"entry", &kEntry, cat({hx("a6"), tx("S"), hx("00"), tx("E"), hx("02"), tx("H"), hx("03"), tx("D"), hx("01"), tx("C"),
                                hx("00"), tx("kind"), tx("Cleanup")}),
         "ok 0-2 to 3 D1 C0 Cleanup"},
        {"entry keys reversed, an extra key", &kEntry,
         cat({hx("a7"), tx("kind"), tx("Consuming"), tx("X"), hx("a0"), tx("C"), hx("02"), tx("D"), hx("01"), tx("H"), hx("03"),
              tx("E"), hx("02"), tx("S"), hx("00")}),
         "ok 0-2 to 3 D1 C2 Consuming"},
        {"entry without D", &kEntry,
         cat({hx("bf"), tx("S"), hx("00"), tx("E"), hx("02"), tx("H"), hx("03"), tx("C"), hx("00"), tx("kind"), tx("Cleanup"), hx("ff")}),
         "decode error: missing field `D`"},
        {"entry D of 65536", &kEntry, cat({hx("a1"), tx("D"), hx("1a 00 01 00 00")}),
         "65536 overflows target type at position 3: when converting u32 to u16"},
        {"entry kind Finally", &kEntry, cat({hx("a1"), tx("kind"), tx("Finally")}),
         "decode error: unknown variant `Finally`, expected `Consuming` or `Cleanup`"},
        // Location tables.
        {"no locations", &kLocations, hx("41 01"), "ok 0 entries"},
        {"empty byte string", &kLocations, hx("40"), "decode error: empty location table"},
        {"unknown format", &kLocations, hx("41 07"), "decode error: unknown location table format"},
        {"chunked", &kLocations, hx("5f 41 01 40 ff"), "ok 0 entries"},
        {"text", &kLocations, tx("abc"),
         "decode error: invalid type: string \"abc\", expected a location table byte string or a sequence of location entries"},
        {"integer", &kLocations, hx("05"),
         "decode error: invalid type: integer `5`, expected a location table byte string or a sequence of location entries"},
        {"empty array", &kLocations, hx("80"), "ok 0 entries"},
        {"entries with and without focus", &kLocations,
         cat({hx("83 a2"), tx("B"), hx("00"), tx("R"), hx("a3 61 46 01 61 53 00 61 45 04"), hx("a3"), tx("B"), hx("02"), tx("R"),
              hx("a3 61 46 01 61 53 01 61 45 02"), tx("F"), hx("f6"), hx("a3"), tx("B"), hx("03"), tx("R"),
              hx("a3 61 46 01 61 53 00 61 45 04"), tx("F"), hx("a3 61 46 01 61 53 01 61 45 02")}),
         "ok 3 entries 0:0-4 2:1-2 3:0-4 focus"},
        {"entry without B", &kLocations, cat({hx("81 a1"), tx("R"), hx("a3 61 46 01 61 53 00 61 45 04")}),
         "decode error: missing field `B`"},
        {"two million announced, one given", &kLocations,
         cat({hx("9a 00 1e 84 80 a2"), tx("B"), hx("00"), tx("R"), hx("a3 61 46 01 61 53 00 61 45 04")}), "end of input bytes"},
        // Code objects.
        {"code", &kCode, code_map({kB, kC, kL, kE, kN}, 5), "ok 2 bytes, 0 constants, 0 names, flag false, depth 1"},
        {"code with U", &kCode, code_map({kB, kC, kL, kE, kN, cat({tx("U"), hx("f5")})}, 6),
         "ok 2 bytes, 0 constants, 0 names, flag true, depth 1"},
        {"code with U false", &kCode, code_map({kN, kE, kL, kC, kB, cat({tx("U"), hx("f4")})}, 6),
         "ok 2 bytes, 0 constants, 0 names, flag false, depth 1"},
        {"U twice", &kCode, code_map({kB, kC, kL, kE, kN, cat({tx("U"), hx("f5")}), cat({tx("U"), hx("f5")})}, 7),
         "decode error: duplicate field `U`"},
        {"without B", &kCode, code_map({kC, kL, kE, kN}, 4), "decode error: missing field `B`"},
        {"B as text", &kCode, code_map({cat({tx("B"), tx("ab")})}, 1),
         "unexpected type string at position 3: expected bytes (definite length)"},
        {"unverifiable bytecode", &kCode, code_map({cat({tx("B"), hx("41 05")}), kC, kL, kE, kN}, 5),
         "decode error: code object: the instruction at offset 0 runs off the end of the bytecode"},
        // Compiled-function records.
        {"function", &kFunction, cat({hx("aa"), kFunctionHead, tx("B"), code_map({kB, kC, kL, kE, kN}, 5)}),
         "ok name 300 slots 0 defaults 0 annotate none"},
        {"function with T null and unknown keys", &kFunction,
         cat({hx("ae"), kFunctionHead, tx("T"), hx("f6"), tx("ZZ"), hx("80"), tx("a"), hx("01"), tx(""), hx("f6"), tx("B"),
              code_map({kB, kC, kL, kE, kN}, 5)}),
         "ok name 300 slots 0 defaults 0 annotate none"},
        {"function with T", &kFunction, cat({hx("ab"), kFunctionHead, tx("T"), hx("07"), tx("B"), code_map({kB, kC, kL, kE, kN}, 5)}),
         "ok name 300 slots 0 defaults 0 annotate 7"},
        {"function without B", &kFunction, cat({hx("a9"), kFunctionHead}), "decode error: missing field `B`"},
        {"function S twice", &kFunction, cat({hx("a2"), tx("S"), hx("a2"), tx("Q"), hx("00"), tx("B"), hx("00"), tx("S")}),
         "decode error: duplicate field `S`"},
        {"parameters without Q or B", &kFunction, cat({hx("a1"), tx("S"), hx("a0")}), "decode error: missing field `Q`"},
        {"more defaults than names", &kFunction,
         cat({hx("a1"), tx("S"), hx("a3"), tx("A"), hx("81 19 01 2d"), tx("Q"), hx("00"), tx("B"), hx("02")}),
         "decode error: function parameters: 2 defaults for 1 names"},
        {"keyword-only names without indexes", &kFunction,
         cat({hx("a1"), tx("S"), hx("a3"), tx("K"), hx("81 19 01 2d"), tx("Q"), hx("00"), tx("B"), hx("00")}),
         "decode error: function parameters: 0 keyword-only default indexes for 1 keyword-only names"},
        {"a free slot outside the namespace", &kFunction,
         cat({hx("aa"), function_head(hx("81 00")), tx("B"), code_map({kB, kC, kL, kE, kN}, 5)}),
         "decode error: function record: free slots out of order or outside the namespace"},
    };
    run(cases);
}

}  // namespace snapshot_readers_test
}  // namespace orvik::snapshot

namespace orvik::snapshot {
namespace snapshot_readers_test {

std::string show_frame(const DumpedFrameForm& f) {
    auto opt = [](const std::optional<uint32_t>& v) { return v ? std::to_string(*v) : std::string("none"); };
    return fmt::format("F {} P {} S {} L {} E {} C {} I {} N {} M {}", opt(f.function_id), f.ip, f.stack_base, f.locals_count,
                       f.exception_stack_base, opt(f.call_offset), f.is_initializer,
                       f.name_space ? static_cast<int>(f.name_space->kind) : -1, opt(f.import_from_module));
}
const Reader kLetterFrame = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_frame(d, FrameKeys::Letters), d, show_frame);
};
const Reader kLongFrame = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_frame(d, FrameKeys::Long), d, show_frame);
};
const Reader kNamespace = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_frame_namespace(d), d, [](const std::unique_ptr<FrameNamespaceForm>& ns) {
        if (!ns) return std::string("none");
        return fmt::format("kind {} globals {} dict {} locals {} first {} missing {}", static_cast<int>(ns->kind),
                           ns->function_globals, ns->globals_dict ? std::to_string(*ns->globals_dict) : "slots",
                           ns->locals ? std::to_string(*ns->locals) : "none", ns->globals_first,
                           static_cast<int>(ns->missing.kind));
    });
};
const Reader kCaught = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_caught_exception(d), d, [](const CaughtExceptionForm& c) {
        return show_value(c.value) + (c.error ? fmt::format(" frozen {} frames", c.error->frame_count()) : "");
    });
};
const Reader kModules = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_module_states(d), d, [](const std::map<std::string, ModuleStateForm>& m) {
        std::string s;
        for (const auto& [name, state] : m) s += fmt::format("{}={}{} ", name, state.module, state.initializing ? "*" : "");
        return s;
    });
};
const Reader kLookupEffect = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_lookup_effect(d), d, [](const std::optional<LookupEffectForm>& e) {
        return e ? fmt::format("kind {} {}", static_cast<int>(e->kind), show_value(e->default_value)) : std::string("none");
    });
};

Bytes frame_entries(std::initializer_list<std::pair<std::string_view, Bytes>> entries) {
    Bytes out{static_cast<uint8_t>(0xA0 + entries.size())};
    for (const auto& [k, v] : entries) {
        const Bytes key = tx(k);
        out.insert(out.end(), key.begin(), key.end());
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}
const Bytes kRaiseValueError = cat({hx("a4"), tx("exc"), hx("a4"), tx("exc_type"), tx("ValueError"), tx("arg"), hx("f6"), tx("data"),
                                    tx("None"), tx("chain"), hx("f6"), tx("frame"), hx("f6"), tx("snippet_frame"), hx("f6"),
                                    tx("hide_caret"), hx("f4")});

TEST(SnapshotReadersTest, FramesAndTheirRecords) {
    const Bytes zero = hx("00"), no = hx("f4"), null = hx("f6");
    const Case cases[] = {
        {"letters, optional keys absent", &kLetterFrame,
         frame_entries({{"P", hx("0c")}, {"S", zero}, {"L", hx("02")}, {"E", zero}, {"I", no}}),
         "ok F none P 12 S 0 L 2 E 0 C none I false N -1 M none"},
        {"letters with an extra X and PP", &kLetterFrame,
         frame_entries({{"X", hx("05")}, {"PP", hx("05")}, {"P", hx("0c")}, {"S", zero}, {"L", hx("02")}, {"E", zero}, {"I", no}}),
         "ok F none P 12 S 0 L 2 E 0 C none I false N -1 M none"},
        {"letters without I", &kLetterFrame, frame_entries({{"P", zero}, {"S", zero}, {"L", zero}, {"E", zero}}),
         "decode error: missing field `I`"},
        {"long keys in the machine's frames", &kLetterFrame,
         frame_entries({{"ip", zero}, {"stack_base", zero}, {"locals_count", zero}, {"exception_stack_base", zero}, {"is_initializer", no}}),
         "decode error: missing field `P`"},
        {"letters in a task's frames", &kLongFrame, frame_entries({{"P", zero}, {"S", zero}, {"L", zero}, {"E", zero}, {"I", no}}),
         "decode error: missing field `ip`"},
        {"locals 65535", &kLetterFrame,
         frame_entries({{"P", zero}, {"S", zero}, {"L", hx("19 ff ff")}, {"E", zero}, {"I", no}}),
         "ok F none P 0 S 0 L 65535 E 0 C none I false N -1 M none"},
        {"locals 65536", &kLetterFrame, frame_entries({{"L", hx("1a 00 01 00 00")}}),
         "65536 overflows target type at position 3: when converting u32 to u16"},
        {"function id beyond 32 bits", &kLetterFrame, frame_entries({{"F", hx("1b 00 00 00 01 00 00 00 00")}}),
         "4294967296 overflows target type at position 3: when converting u64 to u32"},
        {"P twice", &kLetterFrame, frame_entries({{"P", zero}, {"P", zero}}), "decode error: duplicate field `P`"},
        // Namespaces.
        {"no namespace", &kNamespace, null, "ok none"},
        {"function", &kNamespace, cat({hx("a1"), tx("Function"), hx("a1"), tx("globals"), hx("07")}),
         "ok kind 0 globals 7 dict slots locals none first false missing 0"},
        {"function without globals", &kNamespace, cat({hx("a1"), tx("Function"), hx("a0")}), "decode error: missing field `globals`"},
        {"snippet with defaults", &kNamespace, cat({hx("a1"), tx("Snippet"), hx("a1"), tx("globals"), tx("Slots")}),
         "ok kind 1 globals 0 dict slots locals none first false missing 0"},
        {"snippet with an unknown key", &kNamespace,
         cat({hx("a1"), tx("Snippet"), hx("a3"), tx("z"), hx("81 01"), tx("globals"), hx("a1"), tx("Dict"), hx("04"), tx("missing"),
              tx("NameError")}),
         "ok kind 1 globals 0 dict 4 locals none first false missing 2"},
        {"snippet locals twice", &kNamespace,
         cat({hx("a1"), tx("Snippet"), hx("a2"), tx("locals"), null, tx("locals")}), "decode error: duplicate field `locals`"},
        {"annotate without missing", &kNamespace,
         cat({hx("a1"), tx("Annotate"), hx("a2"), tx("globals"), tx("Slots"), tx("classdict"), hx("03")}),
         "decode error: missing field `missing`"},
        {"module", &kNamespace, cat({hx("a1"), tx("Module"), hx("a0")}),
         "decode error: unknown variant `Module`, expected one of `Function`, `Snippet`, `Annotate`"},
        {"two entries", &kNamespace, cat({hx("a2"), tx("Function"), hx("a0"), tx("Snippet"), hx("a0")}),
         "decode error at position 0: invalid enum map length"},
        {"forward ref without every_name", &kNamespace,
         cat({hx("a1"), tx("Annotate"), hx("a2"), tx("globals"), tx("Slots"), tx("missing"), hx("a1"), tx("ForwardRef"), hx("a2"),
              tx("owner"), tx("O"), tx("is_class"), no}),
         "decode error: missing field `every_name`"},
        // Exception-stack entries.
        {"a value", &kCaught, hx("a1 61 43 04"), "ok Ref 4"},
        {"frozen", &kCaught, cat({hx("a2"), tx("value"), hx("a1 61 43 04"), tx("error"), kRaiseValueError}), "ok Ref 4 frozen 0 frames"},
        {"frozen by positions, other keys ignored", &kCaught,
         cat({hx("a4 02 f6"), tx("other"), hx("05 00 a1 61 43 04 01"), kRaiseValueError}), "ok Ref 4 frozen 0 frames"},
        {"frozen without error", &kCaught, cat({hx("a1"), tx("value"), hx("a1 61 43 04")}),
         "decode error: data did not match any variant of untagged enum CaughtException"},
        {"frozen as a sequence", &kCaught, cat({hx("82 a1 61 43 04"), kRaiseValueError}),
         "decode error: data did not match any variant of untagged enum CaughtException"},
        {"cut short", &kCaught, hx("a2"), "end of input bytes"},
        // Modules and lookup continuations.
        {"a name twice keeps the second", &kModules,
         cat({hx("a3"), tx("a"), frame_entries({{"module", hx("01")}, {"initializing", no}}), tx("b"),
              frame_entries({{"module", hx("02")}, {"initializing", hx("f5")}}), tx("a"),
              frame_entries({{"module", hx("03")}, {"initializing", no}})}),
         "ok a=3 b=2* "},
        {"a module without initializing", &kModules, cat({hx("a1"), tx("a"), frame_entries({{"module", hx("01")}})}),
         "decode error: missing field `initializing`"},
        {"no lookup", &kLookupEffect, null, "ok none"},
        {"has attr", &kLookupEffect, tx("HasAttr"), "ok kind 0 None"},
        {"default None", &kLookupEffect, cat({hx("a1"), tx("Default"), hx("61 4f")}), "ok kind 1 None"},
        {"unknown lookup", &kLookupEffect, tx("GetAttr"),
         "decode error: unknown variant `GetAttr`, expected one of `HasAttr`, `Default`, `MatchAttr`"},
    };
    run(cases);
}

}  // namespace snapshot_readers_test
}  // namespace orvik::snapshot

namespace orvik::snapshot {
namespace snapshot_readers_test {

const Reader kScheduler = [](const Bytes& b) {
    SnapshotDecoder d(b);
    return outcome(read_scheduler(d), d, [](const SchedulerForm& s) {
        std::string out = fmt::format("{} tasks, ready", s.tasks.size());
        for (uint32_t id : s.ready_queue) out += fmt::format(" {}", id);
        out += fmt::format(", current {}, next {} name {} call {}", s.current_task ? std::to_string(*s.current_task) : "none",
                           s.next_task_id, s.next_task_name, s.next_call_id);
        for (const auto& [id, t] : s.tasks)
            out += fmt::format(", task {} {}{}{}", id, t.state.kind == TaskStateForm::Kind::Ready ? "ready" : "blocked",
                               t.state.error ? " with an error" : "", t.awaiter ? " awaited" : "");
        return out;
    });
};

Bytes u8(uint8_t v) { return Bytes{v}; }
Bytes task(uint8_t id, const Bytes& state, std::initializer_list<std::pair<std::string_view, Bytes>> more = {}) {
    std::vector<std::pair<std::string_view, Bytes>> entries{{"id", u8(id)},           {"frames", hx("80")},
                                                           {"stack", hx("80")},       {"exception_stack", hx("80")},
                                                           {"instruction_ip", u8(0)}, {"state", state}};
    entries.insert(entries.end(), more.begin(), more.end());
    Bytes out{static_cast<uint8_t>(0xA0 + entries.size())};
    for (const auto& [k, v] : entries) out = cat({out, tx(k), v});
    return out;
}
const Bytes kReadyOk = cat({hx("a1"), tx("Ready"), hx("a1"), tx("Ok"), hx("80")});
Bytes scheduler(const Bytes& tasks, const Bytes& ready, uint8_t next_task, uint8_t next_call, const Bytes& pending = hx("a0"),
                std::initializer_list<std::pair<std::string_view, Bytes>> more = {}) {
    std::vector<std::pair<std::string_view, Bytes>> entries{{"tasks", tasks},           {"ready_queue", ready},
                                                           {"next_task_id", u8(next_task)}, {"next_call_id", u8(next_call)},
                                                           {"pending_externals", pending}, {"coroutine_to_task", hx("a0")}};
    entries.insert(entries.end(), more.begin(), more.end());
    Bytes out{static_cast<uint8_t>(0xA0 + entries.size())};
    for (const auto& [k, v] : entries) out = cat({out, tx(k), v});
    return out;
}

TEST(SnapshotReadersTest, Scheduler) {
    const Bytes two_tasks = cat({hx("a2 03"), task(3, kReadyOk), hx("05"), task(5, cat({hx("a1"), tx("Blocked"), hx("07")}))});
    const Case cases[] = {
        {"empty", &kScheduler, scheduler(hx("a0"), hx("80"), 1, 0), "ok 0 tasks, ready, current none, next 1 name 2 call 0"},
        {"a ready queue naming 3 twice", &kScheduler, scheduler(two_tasks, hx("83 03 05 03"), 6, 0),
         "ok 2 tasks, ready 5 3, current none, next 6 name 2 call 0, task 3 ready, task 5 blocked"},
        {"current task, name counter, awaiter, error", &kScheduler,
         scheduler(cat({hx("a1 03"), task(3, cat({hx("a1"), tx("Ready"), hx("a1"), tx("Err"), hx("a1"), tx("Internal"), tx("x")}),
                                            {{"awaiter", cat({hx("a1"), tx("GatherSlot"), hx("a2"), tx("gather"), hx("09"), tx("source"), hx("01")})},
                                             {"extra", hx("82 01 02")}})}),
                   hx("80"), 4, 2, hx("a1 01 0a"), {{"current_task", hx("03")}, {"next_task_name", hx("07")}}),
         "ok 1 tasks, ready, current 3, next 4 name 7 call 2, task 3 ready with an error awaited"},
        {"Ok with a value", &kScheduler,
         scheduler(cat({hx("a1 03"), task(3, cat({hx("a1"), tx("Ready"), hx("a1"), tx("Ok"), hx("81 01")}))}), hx("80"), 4, 0),
         "decode error: expected unit, i.e. an empty array"},
        {"state Pending", &kScheduler, scheduler(cat({hx("a1 03"), task(3, cat({hx("a1"), tx("Pending"), hx("01")}))}), hx("80"), 4, 0),
         "decode error: unknown variant `Pending`, expected `Ready` or `Blocked`"},
        {"state of two entries", &kScheduler,
         scheduler(cat({hx("a1 03"), task(3, cat({hx("a2"), tx("Ready"), hx("a1"), tx("Ok"), hx("80"), tx("Blocked"), hx("07")}))}),
                   hx("80"), 4, 0),
         "decode error at position 68: invalid enum map length"},
        {"without pending_externals", &kScheduler,
         cat({hx("a4"), tx("tasks"), hx("a0"), tx("ready_queue"), hx("80"), tx("next_task_id"), hx("01"), tx("next_call_id"), hx("00")}),
         "decode error: missing field `pending_externals`"},
        {"without tasks and next_call_id", &kScheduler, cat({hx("a1"), tx("ready_queue"), hx("80")}),
         "decode error: missing field `tasks`"},
        {"tasks twice", &kScheduler, cat({hx("a2"), tx("tasks"), hx("a0"), tx("tasks"), hx("a0")}), "decode error: duplicate field `tasks`"},
        // What the scheduler relies on.
        {"a task given twice", &kScheduler, scheduler(cat({hx("a2 03"), task(3, kReadyOk), hx("03"), task(3, kReadyOk)}), hx("80"), 4, 0),
         "decode error: snapshot scheduler: task 3 is given twice"},
        {"a ready task that does not exist", &kScheduler, scheduler(two_tasks, hx("81 04"), 6, 0),
         "decode error: snapshot scheduler: ready task 4 does not exist"},
        {"a current task that does not exist", &kScheduler, scheduler(two_tasks, hx("80"), 6, 0, hx("a0"), {{"current_task", hx("09")}}),
         "decode error: snapshot scheduler: current task 9 does not exist"},
        {"a task filed under another id", &kScheduler, scheduler(cat({hx("a1 04"), task(3, kReadyOk)}), hx("80"), 6, 0),
         "decode error: snapshot scheduler: task 3 is filed under 4"},
        {"next task id not above the tasks", &kScheduler, scheduler(two_tasks, hx("80"), 5, 0),
         "decode error: snapshot scheduler: next task id 5 is not above task 5"},
        {"next call id not above a pending call", &kScheduler, scheduler(hx("a0"), hx("80"), 1, 2, hx("a1 02 0a")),
         "decode error: snapshot scheduler: next call id 2 is not above pending call 2"},
        {"an exhausted counter", &kScheduler,
         cat({hx("a6"), tx("tasks"), hx("a0"), tx("ready_queue"), hx("80"), tx("next_task_id"), hx("1a ff ff ff ff"), tx("next_call_id"),
              hx("00"), tx("pending_externals"), hx("a0"), tx("coroutine_to_task"), hx("a0")}),
         "decode error: snapshot scheduler: an id counter is exhausted"},
        {"a coroutine in a missing task", &kScheduler,
         cat({hx("a6"), tx("tasks"), hx("a0"), tx("ready_queue"), hx("80"), tx("next_task_id"), hx("01"), tx("next_call_id"), hx("00"),
              tx("pending_externals"), hx("a0"), tx("coroutine_to_task"), hx("a1 0c 00")}),
         "decode error: snapshot scheduler: coroutine 12 runs in task 0, which does not exist"},
    };
    run(cases);
}

}  // namespace snapshot_readers_test
}  // namespace orvik::snapshot

namespace orvik::snapshot {
namespace snapshot_readers_test {

const Reader kOsPolicy = [](const Bytes& b) {
    cbor::Decoder d(b);
    return outcome(read_os_policy(d), d, [](const types::SandboxPolicy& p) {
        std::string zone = std::holds_alternative<types::DatabaseZone>(p.timezone)
                               ? "zone " + std::get<types::DatabaseZone>(p.timezone).name
                               : fmt::format("offset {}", std::get<types::ExplicitZone>(p.timezone).offset_seconds);
        return fmt::format("datetime {} {} sleep {} process {} random {}", p.datetime.index(), zone, p.sleep.index(),
                           p.process_time.index(), p.random_start.index());
    });
};

Bytes policy(const Bytes& datetime, const Bytes& zone, const Bytes& process = tx("Zero"), const Bytes& random = tx("System")) {
    return cat({hx("a5"), tx("datetime"), datetime, tx("timezone"), zone, tx("sleep"), tx("Zero"), tx("process_time"), process,
                tx("random_start"), random});
}
const Bytes kUtc = cat({hx("a1"), tx("Fixed"), hx("a1"), tx("offset_seconds"), hx("00")});

TEST(SnapshotReadersTest, OsPolicy) {
    const Case cases[] = {
        {"fixed zone without a name", &kOsPolicy, policy(tx("System"), kUtc), "ok datetime 0 offset 0 sleep 2 process 0 random 0"},
        {"named zone", &kOsPolicy, policy(tx("CallHost"), cat({hx("a1"), tx("Named"), hx("a1"), tx("name"), tx("Europe/Paris")}), tx("Elapsed")),
         "ok datetime 1 zone Europe/Paris sleep 2 process 1 random 0"},
        {"a named zone with an extra key", &kOsPolicy,
         policy(tx("CallHost"), cat({hx("a1"), tx("Named"), hx("a2"), tx("x"), hx("80"), tx("name"), tx("Europe/Paris")})),
         "ok datetime 1 zone Europe/Paris sleep 2 process 0 random 0"},
        {"a named zone as its bare name", &kOsPolicy, policy(tx("System"), cat({hx("a1"), tx("Named"), tx("Europe/Paris")})),
         "unexpected type string at position 33: expected map"},
        {"a named zone without its name", &kOsPolicy, policy(tx("System"), cat({hx("a1"), tx("Named"), hx("a1"), tx("name"), hx("f6")})),
         "decode error: os policy: a named time zone without its name"},
        {"a zone the database does not know", &kOsPolicy,
         policy(tx("System"), cat({hx("a1"), tx("Named"), hx("a1"), tx("name"), tx("Mars/Olympus")})),
         "decode error: unknown timezone 'Mars/Olympus'"},
        {"a microsecond of 1000000", &kOsPolicy,
         policy(cat({hx("a1"), tx("Fixed"), hx("a2"), tx("unix_seconds"), hx("00"), tx("microsecond"), hx("1a 00 0f 42 40")}), kUtc),
         "decode error: os policy: a fixed instant's microsecond 1000000 is not below 1000000"},
        {"a fixed instant without microsecond", &kOsPolicy,
         policy(cat({hx("a1"), tx("Fixed"), hx("a1"), tx("unix_seconds"), hx("20")}), kUtc), "decode error: missing field `microsecond`"},
        {"an offset of a whole day", &kOsPolicy,
         policy(tx("System"), cat({hx("a1"), tx("Fixed"), hx("a1"), tx("offset_seconds"), hx("1a 00 01 51 80")})),
         "decode error: os policy: a fixed offset of 86400 seconds is outside the range -86399..=86399"},
        {"a NaN seed", &kOsPolicy,
         policy(tx("System"), kUtc, tx("Zero"), cat({hx("a1"), tx("Seed"), hx("a1"), tx("Float"), hx("fb 7f f8 00 00 00 00 00 00")})),
         "decode error: os policy: a float seed must be finite"},
        {"process time in lower case", &kOsPolicy, policy(tx("System"), kUtc, tx("elapsed")),
         "decode error: unknown variant `elapsed`, expected `Zero` or `Elapsed`"},
        {"System as a map", &kOsPolicy, policy(cat({hx("a1"), tx("System"), hx("f6")}), kUtc),
         "decode error at position 10: invalid type: newtype variant, expected unit variant"},
        {"without timezone", &kOsPolicy, cat({hx("a1"), tx("datetime"), tx("System")}), "decode error: missing field `timezone`"},
    };
    run(cases);
}

}  // namespace snapshot_readers_test
}  // namespace orvik::snapshot
