// The snapshot writers against the golden bytes of tests/data/snapshot_forms.txt (made and
// decoded by cbor2, tests/data/snapshot_forms.py), and each written form read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "orvik/heap/heap_data.h"
#include "orvik/heap/load.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/code.h"
#include "orvik/snapshot/exceptions.h"
#include "orvik/snapshot/frames.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/heap_kinds.h"
#include "orvik/modules/csv/csv_dialect.h"
#include "orvik/modules/csv/csv_objects.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/modules/random/mt19937.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/snapshot/names.h"
#include "orvik/types/typing.h"
#include "orvik_hash/hash_core.h"
#include "orvik/snapshot/os_policy.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/scheduler.h"
#include "orvik/snapshot/session_dump.h"
#include "orvik/snapshot/values.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/testing/test_data.h"

namespace orvik::snapshot {
namespace {

using Writer = std::function<void(Encoder&)>;

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) out += digits[b >> 4], out += digits[b & 15];
    return out;
}

Writer value(Value v) {
    return [v](Encoder& e) { write_value(e, v); };
}
Writer big(const char* decimal) {
    return [decimal](Encoder& e) { write_big_int(e, types::BigInt::from_decimal(decimal)); };
}
// A heap built by `fill`; the writer gets slot 0's envelope and payload.
Writer heap_payload(std::function<void(HeapLoader&)> fill) {
    return [fill](Encoder& e) {
        HeapLoader l(ResourceTracker{}, 0);
        fill(l);
        auto heap = l.finish(0, 0, std::nullopt, DecimalContexts{});
        ASSERT_TRUE(heap.has_value()) << heap.error();
        auto r = write_heap_data(e, *heap->entries().slot_ptr(0), heap->entries(), nullptr);
        EXPECT_TRUE(r.has_value()) << r.error();
    };
}
template <class T, class... Args>
Writer one(Args... args) {
    return heap_payload([=](HeapLoader& l) { l.push_entry(1, 0, 0, T{args...}); });
}
DictStorage no_entries() { return DictStorage{}; }

ModuleFunctionName fn(FunctionModule m, uint8_t member, std::optional<DataclassOptions> o = std::nullopt) {
    return {m, member, o};
}

// The module objects' payloads; a reference names slot 1, of the kind its holder needs.
void module_writers(std::map<std::string, Writer>& w) {
    const Value r1 = Value::ref_unresolved(HeapId(1));
    auto with = [](auto first, auto second) {
        return heap_payload([=](HeapLoader& l) {
            l.push_entry(1, 0, 0, first);
            l.push_entry(1, 0, 0, second);
        });
    };
    w["heap Path empty"] = one<Path>(RcStr(""));
    w["heap Random unseeded"] = heap_payload([](HeapLoader& l) {
        Random r;
        r.index = kUnseededIndex;
        r.gauss_next = 0.5;
        l.push_entry(1, 0, 0, r);
    });
    w["heap Random seeded"] = heap_payload([](HeapLoader& l) {
        Random r;
        for (uint32_t i = 0; i < 624; ++i) r.state[i] = i;
        l.push_entry(1, 0, 0, r);
    });
    w["heap Decimal -0.5"] = heap_payload([](HeapLoader& l) { l.push_entry(1, 0, 0, decimal::Decimal::finite(true, decimal::Coeff(5), -1)); });
    w["heap Decimal 10^19+5"] = heap_payload([](HeapLoader& l) {
        decimal::Coeff c(5);
        c.push_back(1);
        l.push_entry(1, 0, 0, decimal::Decimal::finite(false, std::move(c), 0));
    });
    w["heap Decimal -Infinity"] = heap_payload([](HeapLoader& l) { l.push_entry(1, 0, 0, decimal::Decimal::infinity(true)); });
    w["heap DecimalContext default"] = heap_payload([](HeapLoader& l) {
        DecimalContext c;
        static_cast<decimal::Context&>(c) = decimal::default_context();
        l.push_entry(1, 0, 0, c);
    });
    w["heap DecimalSignalDict traps"] = with(DecimalSignalDict{HeapId(1), true}, DecimalContext{});
    w["heap DecimalContextManager"] = with(DecimalContextManager{HeapId(1), std::nullopt}, DecimalContext{});
    auto hashed = [](uint8_t algorithm, std::string fed) {
        return heap_payload([=](HeapLoader& l) {
            hash::HashCore core = hash::HashCore::make(algorithm);
            core.update(fed);
            l.push_entry(1, 0, 0, HashObject{algorithm, std::string(reinterpret_cast<const char*>(&core), sizeof core)});
        });
    };
    w["heap HashObject md5 abc"] = hashed(0, "abc");
    w["heap HashObject sha1 70 bytes"] = hashed(1, std::string(70, 'x'));
    w["heap HashObject sha256 fresh"] = hashed(3, "");
    w["heap HashObject sha3_256 fresh"] = hashed(7, "");
    w["heap HashObject blake2b fresh"] = hashed(12, "");
    w["heap HashObject blake2b counter 2^64"] = heap_payload([](HeapLoader& l) {
        hash::HashCore core = hash::HashCore::make(12);
        hash::Blake2bState s = std::get<hash::Blake2bState>(core.state());
        s.counter_high = 1;
        s.last_node = true;
        core = hash::HashCore::from_state(12, s);
        l.push_entry(1, 0, 0, HashObject{12, std::string(reinterpret_cast<const char*>(&core), sizeof core)});
    });
    auto pattern = [](std::string_view text, uint16_t flags) {
        return heap_payload([=](HeapLoader& l) { l.push_entry(1, 0, 0, RePattern{*build_pattern_record(text, flags, std::nullopt)}); });
    };
    w["heap RePattern flags 256"] = pattern("a+", 256);
    w["heap RePattern empty"] = pattern("", 0);
    w["heap ReMatch"] = heap_payload([](HeapLoader& l) {
        ReMatch m;
        m.subject = Value::inline_string("hallo");
        m.spans = single_match_spans((*build_pattern_record("(l+)(?P<tail>x)?", 0, std::nullopt))->regex,
                                     {2, 4, 2, 4, re_engine::kNoPos, re_engine::kNoPos});
        m.all_ascii = true;
        l.push_entry(1, 0, 0, std::move(m));
    });
    w["heap ReMatch no groups"] = heap_payload([=](HeapLoader& l) {
        ReMatch m;
        m.subject = r1;
        m.spans = single_match_spans((*build_pattern_record("a", 0, std::nullopt))->regex, {2, 3});
        l.push_entry(1, 0, 0, std::move(m));
        l.push_entry(1, 0, 0, Str{"\xC3\xA9" "a", 0});
    });
    auto csv = [](uint8_t kind, std::vector<Value> values, const char* dialect, uint64_t line_num) {
        return heap_payload([=](HeapLoader& l) {
            Csv c;
            c.sub_kind = kind;
            c.values = values;
            if (dialect) c.dialect = share_dialect_record(*builtin_dialect(dialect));
            c.line_num = line_num;
            l.push_entry(1, 0, 0, std::move(c));
            l.push_entry(1, 0, 0, Csv{});
        });
    };
    w["heap Csv Reader"] = csv(kCsvReader, {r1}, "excel", 3);
    w["heap Csv Dialect excel-tab"] = csv(kCsvDialect, {}, "excel-tab", 0);
    w["heap Csv DictReader"] = csv(kCsvDictReader, {r1, Value::absent(), Value::none(), Value::none(), Value::inline_string("excel")}, nullptr, 0);
    w["heap OpenFile read"] = heap_payload([](HeapLoader& l) {
        OpenFile f;
        f.path = RcStr("a.txt"), f.name = RcStr("a.txt"), f.name_kind = OpenFile::NameKind::Str;
        l.push_entry(1, 0, 0, std::move(f));
    });
    w["heap OpenFile seeking"] = heap_payload([=](HeapLoader& l) {
        OpenFile f;
        f.path = RcStr("b");
        f.file_mode = types::FileMode{types::FileModeKind::ReadUpdate, true};
        f.newline = OpenFile::Newline::Lf;
        f.first_write_done = true, f.position = 3, f.eof = true, f.file_length = 9;
        f.length_state = OpenFile::LengthState::Unknown;
        f.buffer = r1;
        f.pending_read = OpenFile::PendingRead{OpenFile::PendingRead::Kind::Seek, 0, -2, 2};
        l.push_entry(1, 0, 0, std::move(f));
        l.push_entry(1, 0, 0, Bytes{"contents!", 0});
    });
    w["heap DirScan Scandir"] = heap_payload([](HeapLoader& l) {
        DirScan d;
        d.state = 4;
        auto children = std::make_shared<std::vector<types::ScanChild>>(std::vector<types::ScanChild>{{"a", {false, true, false}}});
        d.scan = std::make_shared<DirScanState>(DirScanState{DirScanState::Scandir{"d", children, 1}});
        l.push_entry(1, 0, 0, std::move(d));
    });
    w["heap DirScan Entry"] = heap_payload([](HeapLoader& l) {
        DirScan d;
        d.state = 3;
        d.scan = std::make_shared<DirScanState>(DirScanState{DirScanState::Entry{"a", "d/a", {false, true, false}}});
        l.push_entry(1, 0, 0, std::move(d));
    });
    w["heap DirScan Walk"] = heap_payload([](HeapLoader& l) {
        const types::ScanFlags file{false, true, false}, dir{true, false, false};
        auto listing = [](std::vector<types::ScanChild> c) { return std::make_shared<const std::vector<types::ScanChild>>(std::move(c)); };
        DirScanState::Walk w;
        w.tree = std::make_shared<const types::ScanIndex>(types::ScanIndex::from_maps(
            {{"s", dir}, {"a", file}, {"", dir}}, {{"s", listing({})}, {"", listing({{"a", file}, {"s", dir}})}}));
        w.stack = {DirScanState::Frame{false, "top/s", "s", {}, {}}, DirScanState::Frame{false, "/x", std::nullopt, {}, {}},
                   DirScanState::Frame{true, "top/y", std::nullopt, {"d"}, {"f", "g"}}};
        w.last = std::pair{std::string("top"), std::optional<std::string>("")};
        DirScan d;
        d.state = 0;
        d.extra = HeapId(1);
        d.error = Value::ref_unresolved(HeapId(2));
        d.scan = std::make_shared<DirScanState>(DirScanState{std::move(w)});
        l.push_entry(1, 0, 0, std::move(d));
        l.push_entry(1, 0, 0, List{});
        l.push_entry(1, 0, 0, Exception{SimpleException{ExcType::FileNotFoundError, "top", nullptr, nullptr}, std::nullopt});
    });
    w["heap DirScan Walk of paths bottom-up"] = heap_payload([](HeapLoader& l) {
        DirScan d;
        d.state = 1;
        d.scan = std::make_shared<DirScanState>(DirScanState{DirScanState::Walk{
            std::make_shared<const types::ScanIndex>(), true, false, true, false, {}, std::nullopt}});
        l.push_entry(1, 0, 0, std::move(d));
    });
    auto forward_ref = [](std::string_view arg, std::array<Value, 3> values, Value module, bool is_argument, bool made,
                          uint8_t precedence, bool second) {
        return heap_payload([=](HeapLoader& l) {
            ForwardRef f;
            f.arg = RcStr(arg);
            f.values = values;
            f.module = module;
            f.is_argument = is_argument;
            f.owner_derived = made;
            f.precedence = precedence;
            l.push_entry(1, 0, 0, std::move(f));
            if (second) l.push_entry(1, 0, 0, Dict{});
        });
    };
    const Value none = Value::none();
    w["heap ForwardRef made by its constructor"] = forward_ref(
        "list[int] | None", {none, none, Value::boolean(false)}, Value::inline_string("mod"), true, true, 0, false);
    w["heap ForwardRef of a class body"] = forward_ref("T", {none, r1, Value::boolean(true)}, none, false, false, 11, true);
    w["heap ForwardRef under a globals dict"] = forward_ref("U", {r1, none, Value::boolean(false)}, none, false, false, 5, true);
    auto iter = [](Itertools::State state, bool second) {
        return heap_payload([=](HeapLoader& l) {
            l.push_entry(1, 0, 0, Itertools{state});
            if (second) l.push_entry(1, 0, 0, List{});
        });
    };
    using namespace itertools;
    w["heap Itertools Repeat endless"] = iter(Repeat{Value::integer(1), std::nullopt}, false);
    w["heap Itertools Chain finished"] = iter(Chain{ChainArgs{}, Value::absent(), true}, false);
    w["heap Itertools Permutations"] =
        iter(Permutations{{Value::integer(1), Value::integer(2)}, {0, 1}, {2}, 1, Phase::Fresh}, false);
    w["heap Itertools GroupBy"] =
        iter(GroupBy{r1, Value::none(), Value::integer(1), Value::integer(2), Value::integer(2), HeapId(1)}, true);
    w["heap Itertools ZipLongest"] = iter(ZipLongest{{Value::absent(), r1}, Value::none(), 1}, true);
}

std::map<std::string, Writer> writers() {
    std::map<std::string, Writer> w;
    w["u 23"] = [](Encoder& e) { e.write_u64(23); };
    w["u 24"] = [](Encoder& e) { e.write_u64(24); };
    w["u 255"] = [](Encoder& e) { e.write_u64(255); };
    w["u 256"] = [](Encoder& e) { e.write_u64(256); };
    w["u 65536"] = [](Encoder& e) { e.write_u64(65536); };
    w["u 2^32"] = [](Encoder& e) { e.write_u64(uint64_t{1} << 32); };
    w["i -1"] = [](Encoder& e) { e.write_i64(-1); };
    w["i -24"] = [](Encoder& e) { e.write_i64(-24); };
    w["i -25"] = [](Encoder& e) { e.write_i64(-25); };
    w["i 300"] = [](Encoder& e) { e.write_i64(300); };
    w["i -3600"] = [](Encoder& e) { e.write_i64(-3600); };
    w["i -4294967297"] = [](Encoder& e) { e.write_i64(-4294967297); };
    w["f 1.0"] = [](Encoder& e) { e.write_f64(1.0); };
    w["f 1.5"] = [](Encoder& e) { e.write_f64(1.5); };
    w["empty text"] = [](Encoder& e) { e.write_text(""); };
    w["empty sequence"] = [](Encoder& e) { e.write_array_header(0); };
    w["null"] = [](Encoder& e) { e.write_null(); };

    w["value Undefined"] = value(Value::undefined());
    w["value Ellipsis"] = value(Value::ellipsis());
    w["value NotImplemented"] = value(Value::not_implemented());
    w["value None"] = value(Value::none());
    w["value True"] = value(Value::boolean(true));
    w["value Int 5"] = value(Value::integer(5));
    w["value Int -1"] = value(Value::integer(-1));
    w["value Float 0.5"] = value(Value::floating(0.5));
    w["value InternString 200"] = value(Value::intern_string(StringId(200)));
    w["value InlineString e-acute"] = value(Value::inline_string("\xC3\xA9"));
    w["value InlineString 15"] = value(Value::inline_string("abcdefghijklmno"));
    w["value InternBytes 3"] = value(Value::intern_bytes(BytesId(3)));
    w["value InternLongInt 4"] = value(Value::intern_long_int(LongIntId(4)));
    w["value Builtin len"] = value(builtin_function_value(types::Builtins::Len));
    w["value Builtin type Int"] = value(builtin_type_value(Type::Int));
    w["value Builtin type Type"] = value(builtin_type_value(Type::Type));
    w["value Builtin type ValueError"] = value(builtin_type_value(Type::ValueError));
    w["value ModuleFunction math.floor"] =
        value(module_function_value(fn(FunctionModule::Math, static_cast<uint8_t>(MathFunction::Floor))));
    w["value ModuleFunction collections.namedtuple"] = value(module_function_value(fn(FunctionModule::Collections, 0)));
    w["value ModuleFunction dataclass(eq=True, frozen=False)"] = value(module_function_value(
        fn(FunctionModule::Dataclasses, static_cast<uint8_t>(DataclassesFunction::Configured), DataclassOptions{true, false})));
    w["value DefFunction 7"] = value(Value::def_function(FunctionId(7)));
    w["value Marker perf_counter"] = value(Value::marker(static_string_lookup("perf_counter")));
    w["value Property"] = value(Value::property());
    w["value Ref 12"] = value(Value::ref_unresolved(HeapId(12)));

    w["builtin object.__init_subclass__"] = [](Encoder& e) {
        write_builtin_ref(e, BuiltinRef::function(types::Builtins::ObjectInitSubclass));
    };
    w["property"] = [](Encoder& e) { write_property_ref(e); };
    w["exc ValueError"] = [](Encoder& e) { write_exc_type(e, types::ExcType::ValueError); };
    w["exc form KeyError"] = [](Encoder& e) { write_exc_type_form(e, types::ExcType::KeyError); };
    w["exc form StatisticsError"] = [](Encoder& e) { write_exc_type_form(e, types::ExcType::StatisticsError); };
    auto module = [](ModuleFunctionName f) { return [f](Encoder& e) { write_module_function(e, f); }; };
    w["module math.fma"] = module(fn(FunctionModule::Math, static_cast<uint8_t>(MathFunction::Fma)));
    w["module collections.namedtuple"] = module(fn(FunctionModule::Collections, 0));
    w["module annotationlib.get_annotations"] = module(fn(FunctionModule::Annotationlib, 0));
    w["module os.path.join"] = module(fn(FunctionModule::OsPath, static_cast<uint8_t>(OsPathFunction::Join)));
    w["module dataclasses.field"] = module(fn(FunctionModule::Dataclasses, static_cast<uint8_t>(DataclassesFunction::Field)));
    w["module dataclass(eq=False, frozen=True)"] =
        module(fn(FunctionModule::Dataclasses, static_cast<uint8_t>(DataclassesFunction::Configured), DataclassOptions{false, true}));
    w["module dataclass(eq=True, frozen=False)"] =
        module(fn(FunctionModule::Dataclasses, static_cast<uint8_t>(DataclassesFunction::Configured), DataclassOptions{true, false}));

    auto args = [](ArgValuesForm a) { return [a](Encoder& e) { write_arg_values(e, a); }; };
    w["args Empty"] = args({});
    w["args One None"] = args({ArgValuesForm::Kind::One, {Value::none()}, {}});
    w["args Two None True"] = args({ArgValuesForm::Kind::Two, {Value::none(), Value::boolean(true)}, {}});
    w["args Kwargs Inline empty"] = args({ArgValuesForm::Kind::Kwargs, {}, {KwargsForm::Kind::Inline, {}, {}, {}}});
    {
        KwargsForm k{KwargsForm::Kind::Pairs, {}, {{Value::inline_string("ab"), Value::none()}}, {}};
        w["args ArgsKargs"] = args({ArgValuesForm::Kind::ArgsKargs, {Value::integer(1)}, k});
    }
    w["kwargs Inline"] = [](Encoder& e) {
        write_kwargs_values(e, {KwargsForm::Kind::Inline, {{130, Value::integer(2)}}, {}, {}});
    };
    w["kwargs Dict"] = [](Encoder& e) { write_kwargs_values(e, {KwargsForm::Kind::Dict, {}, {}, {}}); };

    w["str key Interned"] = [](Encoder& e) { write_str_key(e, {0, 129, {}}); };
    w["str key Inline"] = [](Encoder& e) { write_str_key(e, {1, 0, "name"}); };
    w["str key Heap"] = [](Encoder& e) { write_str_key(e, {2, 0, "a longer name than fifteen bytes"}); };
    w["code range"] = [](Encoder& e) { write_code_range(e, {0, 4, 300}); };
    w["hashed entries"] = [](Encoder& e) { write_hashed_entries(e, {{Value::integer(1), 1}, {Value::undefined(), 0}}); };
    w["entry flags"] = [](Encoder& e) { write_entry_flags(e, {true, false, false}); };
    w["dict plain"] = [](Encoder& e) {
        DictForm d;
        d.entries = {{Value::inline_string("ab"), Value::integer(1), 7}, {Value::undefined(), Value::undefined(), 0}};
        write_dict(e, d);
    };
    w["dict counter"] = [](Encoder& e) { write_dict(e, {{}, false, DictForm::Kind::Counter, std::nullopt}); };
    w["dict default without factory"] = [](Encoder& e) { write_dict(e, {{}, true, DictForm::Kind::Default, std::nullopt}); };
    w["dict default list"] = [](Encoder& e) {
        write_dict(e, {{}, true, DictForm::Kind::Default, builtin_type_value(Type::List)});
    };

    w["bigint 5"] = big("5");
    w["bigint 0"] = big("0");
    w["bigint -1"] = big("-1");
    w["bigint 2^32"] = big("4294967296");
    w["bigint -2^32"] = big("-4294967296");
    w["bigint 2^64"] = big("18446744073709551616");
    w["counter 300"] = [](Encoder& e) { write_u128(e, 300); };
    w["counter 2^64"] = [](Encoder& e) { write_u128(e, static_cast<unsigned __int128>(1) << 64); };
    w["counter 2^128-1"] = [](Encoder& e) { write_u128(e, ~static_cast<unsigned __int128>(0)); };
    w["u32 pairs"] = [](Encoder& e) {
        const std::pair<uint32_t, uint32_t> p[] = {{1, 2}, {3, 4}};
        write_u32_pairs(e, p);
    };
    w["duration 1s 5ns"] = [](Encoder& e) { write_duration(e, {1, 5}); };

    w["keyed case_sensitive"] = [](Encoder& e) {
        e.write_map_header(3);
        write_key_opt_bool(e, "case_sensitive", false);
        write_key_opt_bool(e, "case_sensitive ", std::nullopt);
        write_key_opt_bool(e, "case_sensitive  ", true);
    };
    w["keyed preview_line unset"] = [](Encoder& e) {
        e.write_map_header(1);
        write_key_opt_text(e, "preview_line", std::nullopt);
    };
    w["keyed u16 300"] = [](Encoder& e) {
        e.write_map_header(1);
        write_key_u64(e, "flags", uint16_t{300});
    };
    w["keyed offset_seconds -3600"] = [](Encoder& e) {
        e.write_map_header(1);
        write_key_i64(e, "offset_seconds", -3600);
    };
    w["keyed return_when"] = [](Encoder& e) {
        e.write_map_header(1);
        write_key(e, "return_when");
        write_name(e, cbor::NameTable(kReturnWhen), 2);
    };
    w["keyed special"] = [](Encoder& e) {
        e.write_map_header(1);
        write_key(e, "special");
        write_name(e, cbor::NameTable(kDecimalSpecials), 2);
    };
    w["quoting None"] = [](Encoder& e) { write_name(e, cbor::NameTable(kQuoting), 3); };
    w["hash kind Fields empty"] = [](Encoder& e) { write_hash_kind(e, {1, {}}); };
    w["hash kind Identity"] = [](Encoder& e) { write_hash_kind(e, {0, {}}); };
    w["file mode rb"] = [](Encoder& e) { write_file_mode(e, {0, true}); };
    w["file mode a+"] = [](Encoder& e) { write_file_mode(e, {5, false}); };
    w["clock Strftime"] = [](Encoder& e) { write_clock_reading(e, {4, "%Y"}); };
    w["clock Ctime"] = [](Encoder& e) { write_clock_reading(e, {3, {}}); };
    w["sleep Value"] = [](Encoder& e) { write_sleep_destination(e, {}); };
    w["sleep Wait"] = [](Encoder& e) { write_sleep_destination(e, {Value::ref_unresolved(HeapId(3))}); };
    w["type ref Native Int"] = [](Encoder& e) { write_type_ref(e, {false, static_cast<uint8_t>(Type::Int), 0}); };
    w["type ref Class 12"] = [](Encoder& e) { write_type_ref(e, {true, 0, 12}); };
    w["identity"] = [](Encoder& e) {
        std::array<uint8_t, 16> id;
        for (uint8_t i = 0; i < 16; ++i) id[i] = i;
        e.write_map_header(1);
        write_key_id16(e, "id", id);
    };
    w["heap L empty"] = one<List>();
    w["heap T three"] = heap_payload([](HeapLoader& l) {
        const Value items[] = {Value::integer(1), Value::none(), Value::ref_unresolved(HeapId(0))};
        l.push_entry(1, 0, 0, Tuple(items));
    });
    w["heap G 2^64"] = heap_payload(
        [](HeapLoader& l) { l.push_entry(1, 0, 0, LongInt{types::BigInt::from_decimal("18446744073709551616")}); });
    w["heap G -2^32"] =
        heap_payload([](HeapLoader& l) { l.push_entry(1, 0, 0, LongInt{types::BigInt::from_decimal("-4294967296")}); });
    w["heap Slice stop 5"] = one<Slice>(std::optional<int64_t>(), std::optional<int64_t>(5), std::optional<int64_t>());
    w["heap Range negative"] = one<Range>(int64_t{-1}, int64_t{-30}, int64_t{-2});
    w["heap J zeros"] = one<Complex>(0.0, -0.0);
    auto dict = [](std::vector<DictEntry> entries, int flavour) {
        return heap_payload([=](HeapLoader& l) {
            Dict d;
            d.table = DictStorage::with_capacity(entries.size());
            for (const DictEntry& x : entries) d.table.entries.push_back(x);
            d.table.rebuild_index();
            if (flavour) {
                d.flavour = std::make_unique<DictFlavour>();
                d.flavour->kind = flavour == 1 ? DictFlavour::Kind::Counter : DictFlavour::Kind::DefaultFactory;
                if (flavour == 3) d.flavour->default_factory = builtin_type_value(Type::List);
            }
            l.push_entry(1, 0, 0, std::move(d));
        });
    };
    w["heap D deleted key"] =
        dict({{Value::integer(1), Value::none(), 1}, {Value::undefined(), Value::undefined(), 0}}, 0);
    w["heap D Counter"] = dict({}, 1);
    w["heap D defaultdict"] = dict({}, 2);
    w["heap D defaultdict list"] = dict({}, 3);
    w["heap U"] = heap_payload([](HeapLoader& l) { l.push_entry(1, 0, 0, Function{FunctionId(3), {Value::integer(1)}, std::nullopt}); });
    w["heap A"] = heap_payload([](HeapLoader& l) {
        Class c;
        c.name = RcStr("C");
        c.bases = {builtin_type_value(Type::Object)};
        l.push_entry(1, 0, 0, std::move(c));
    });
    w["heap I"] = heap_payload([](HeapLoader& l) {
        HostIdentity id;
        for (uint8_t i = 0; i < 16; ++i) id[i] = i;
        l.push_entry(1, 0, 0, Instance{HeapId(0), no_entries(), id});
    });
    w["heap Module interned"] = heap_payload([](HeapLoader& l) {
        Module m;
        m.name.name = StringId(17);
        l.push_entry(1, 0, 0, std::move(m));
    });
    w["heap StringIterator inline"] = one<StringIterator>(Value::inline_string("h\xC3\xA9llo"), uint64_t{1});
    w["heap MapFilter filter"] = one<MapFilter>(true, false, Value::none(), Value::ref_unresolved(HeapId(0)));
    w["heap GenericAlias list"] = one<GenericAlias>(builtin_type_value(Type::List), Value::integer(1));
    w["heap Q wrapped"] = heap_payload([](HeapLoader& l) {
        Deque q;  // the front is at 2: written 1, the reference, 3
        q.buffer = {Value::integer(3), Value::none(), Value::integer(1), Value::ref_unresolved(HeapId(0))};
        q.head = 2;
        q.len = 3;
        q.maxlen = 5;
        q.contains_refs = true;
        q.state = 9;
        l.push_entry(1, 0, 0, std::move(q));
    });
    w["heap DequeIterator"] = one<DequeIterator>(HeapId(0), uint64_t{1}, uint64_t{8});
    w["heap DataclassField"] = heap_payload([](HeapLoader& l) {
        DataclassField f;
        f.annotation = builtin_type_value(Type::Int);
        f.default_value() = Value::integer(3);
        l.push_entry(1, 0, 0, std::move(f));
    });
    auto method = [](DataclassMethod::Kind kind) {
        return heap_payload([kind](HeapLoader& l) {
            using D = DataclassMethod::Default;
            DataclassMethod m;
            m.class_name = RcStr("P");
            m.kind = kind;
            m.fields = {StringId(120), StringId(121)};
            if (kind == DataclassMethod::Kind::Init) {
                m.fields.push_back(StringId(122));
                m.defaults = {D::Unsupplied, D::Default, D::Factory};
                m.init_values = {Value::absent(), Value::integer(0), builtin_type_value(Type::List)};
                m.post_init = m.frozen = true;
            }
            l.push_entry(1, 0, 0, std::move(m));
        });
    };
    w["heap DataclassMethod Init"] = method(DataclassMethod::Kind::Init);
    w["heap DataclassMethod Repr"] = method(DataclassMethod::Kind::Repr);
    w["heap DataclassMethod FrozenSetattr"] = method(DataclassMethod::Kind::FrozenSetattr);
    w["heap DataclassParams"] = one<DataclassParams>(DataclassParams::kEq);
    w["heap Date"] = one<Date>(int32_t{987}, uint8_t{6}, uint8_t{9});
    auto datetime = [](uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, uint32_t us) {
        DateTime d;
        d.year = year, d.month = month, d.day = day, d.hour = hour, d.minute = minute, d.second = second, d.microsecond = us;
        return d;
    };
    w["heap DateTime naive"] = heap_payload([=](HeapLoader& l) { l.push_entry(1, 0, 0, datetime(2024, 1, 2, 3, 4, 5, 120000)); });
    w["heap DateTime whole seconds"] = heap_payload([=](HeapLoader& l) { l.push_entry(1, 0, 0, datetime(2024, 1, 2, 3, 4, 5, 0)); });
    w["heap DateTime aware"] = heap_payload([=](HeapLoader& l) {
        DateTime d = datetime(9999, 12, 31, 23, 59, 59, 1);
        d.tzinfo = HeapId(1);
        l.push_entry(1, 0, 0, d);
        l.push_entry(1, 0, 0, TimeZone{-3600, RcStr("West")});
    });
    w["heap Time"] = heap_payload([](HeapLoader& l) {
        Time t;
        t.hour = 23, t.minute = 59, t.second = 59, t.microsecond = 999999, t.fold = 1;
        l.push_entry(1, 0, 0, t);
    });
    w["heap TimeDelta -1us"] = one<TimeDelta>(int64_t{-1}, int32_t{86399}, int32_t{999999});
    w["heap TimeDelta -1.5s"] = one<TimeDelta>(int64_t{-1}, int32_t{86398}, int32_t{500000});
    w["heap TimeDelta 0"] = one<TimeDelta>(int64_t{0}, int32_t{0}, int32_t{0});
    w["heap TimeZone"] = one<TimeZone>(int32_t{-3600}, std::optional<RcStr>());
    w["heap DateTime fold 1"] = heap_payload([=](HeapLoader& l) {
        DateTime d = datetime(2024, 11, 3, 1, 30, 0, 0);
        d.fold = 1;
        l.push_entry(1, 0, 0, d);
    });
    w["heap GenericAlias typing.List"] = one<GenericAlias>(Value::marker(static_string_lookup("List")), Value::integer(1));
    module_writers(w);
    w["exception ValueError bad"] = [](Encoder& e) { write_simple_exception(e, SimpleException{ExcType::ValueError, "bad", nullptr, nullptr}); };
    w["exception Unicode chained"] = [](Encoder& e) {
        types::UnicodeErrorData u{"utf-8", types::UnicodeErrorData::Object::Bytes, "a\xff", 1, 2, "invalid start byte"};
        SimpleException x{ExcType::UnicodeDecodeError, std::nullopt, std::make_unique<ExceptionChain>(), std::make_unique<ExcData>(u)};
        x.chain->cause = HeapId(3);
        x.chain->suppress_context = true;
        write_simple_exception(e, x);
    };
    w["exception Json"] = [](Encoder& e) {
        types::JsonErrorData j{"Expecting value", "", 0, 1, 1};
        write_simple_exception(e, SimpleException{ExcType::JsonDecodeError, "Expecting value: line 1 column 1 (char 0)", nullptr,
                                                  std::make_unique<ExcData>(j)});
    };
    w["raw frame"] = [](Encoder& e) {
        EXPECT_TRUE(write_raw_stack_frame(e, RawStackFrame{CodeRange{3, 10, 14}, StringId(200), false, nullptr}).has_value());
    };
    w["code loc 1 0"] = [](Encoder& e) { write_code_location(e, types::CodeLoc{1, 0}); };
    w["heap dict iterator at the start"] = heap_payload([](HeapLoader& l) {
        l.push_entry(1, 0, 0, DictKeyIterator{HeapId(5), 0, 3, 3, 0});
        for (int i = 1; i <= 5; ++i) l.push_entry(1, 0, 0, Dict{});
    });
    w["code empty"] = [](Encoder& e) { write_code(e, Code{}); };
    w["code with a handler and the flag"] = [](Encoder& e) {
        Code c;
        c.bytecode = {5, 101, 5, 101};
        c.constants = {Value::integer(5), Value::none()};
        c.exception_table = {ExceptionEntry{0, 2, 2, 0, 1, ExceptionKind::Consuming},
                             ExceptionEntry{2, 4, 2, 1, 0, ExceptionKind::Cleanup}};
        c.names = {0, 200};
        c.flag = true;
        write_code(e, c);
    };
    auto function_code = [] {
        auto c = std::make_shared<Code>();
        c->bytecode = {5, 101};
        return c;
    };
    w["function record"] = [=](Encoder& e) {
        FunctionRecord f;
        f.code = function_code();
        f.name = StringId(300);
        f.range = CodeRange{1, 4, 7};
        f.namespace_size = 5;
        f.default_count = 2;
        f.signature.params = std::vector<StringId>{StringId(301), StringId(302)};
        f.signature.param_defaults = 1;
        f.signature.keyword_only = std::vector<StringId>{StringId(303)};
        f.signature.keyword_only_defaults = std::vector<std::optional<uint32_t>>{0u};
        f.cell_var_slots = {CellVarSlot{0, 0}};
        f.free_var_slots = {4};
        write_function_record(e, f);
    };
    w["function record with an annotate function"] = [=](Encoder& e) {
        FunctionRecord f;
        f.code = function_code();
        f.name = StringId(300);
        f.range = CodeRange{1, 0, 1};
        f.is_async = true;
        f.annotate = FunctionId(7);
        write_function_record(e, f);
    };
    w["function record with a qualified name"] = [=](Encoder& e) {
        FunctionRecord f;
        f.code = function_code();
        f.name = StringId(300);
        f.range = CodeRange{1, 0, 1};
        f.annotate = FunctionId(7);
        f.qualname = "outer.<locals>.f";
        write_function_record(e, f);
    };
    w["frame letters"] = [](Encoder& e) {
        DumpedFrameForm f;
        f.ip = 12;
        f.locals_count = 2;
        write_frame(e, f, FrameKeys::Letters);
    };
    w["frame long keys"] = [](Encoder& e) {
        DumpedFrameForm f{3, 40, 5, 1, 1, 36, true, std::make_unique<FrameNamespaceForm>(), 300};
        f.name_space->function_globals = 7;
        write_frame(e, f, FrameKeys::Long);
    };
    w["namespace snippet"] = [](Encoder& e) {
        FrameNamespaceForm ns;
        ns.kind = FrameNamespaceForm::Kind::Snippet;
        ns.globals_dict = 4;
        ns.globals_first = true;
        write_frame_namespace(e, &ns);
    };
    w["namespace annotate"] = [](Encoder& e) {
        FrameNamespaceForm ns;
        ns.kind = FrameNamespaceForm::Kind::Annotate;
        ns.locals = 3;
        ns.missing = MissingNameForm{MissingNameForm::Kind::ForwardRef, Value::none(), true, false};
        write_frame_namespace(e, &ns);
    };
    w["caught exception value"] = [](Encoder& e) {
        EXPECT_TRUE(write_caught_exception(e, CaughtExceptionForm{Value::ref_unresolved(HeapId(4)), nullptr}).has_value());
    };
    w["caught exception frozen"] = [](Encoder& e) {
        RunError error = RunError::exc(ExcType::ValueError, "bad");
        error.raise().append_frame(RawStackFrame{CodeRange{3, 10, 14}, std::nullopt, false, nullptr});
        CaughtExceptionForm c{Value::ref_unresolved(HeapId(4)), std::make_unique<ExceptionRaise>(std::move(error.raise()))};
        EXPECT_TRUE(write_caught_exception(e, c).has_value());
    };
    w["modules"] = [](Encoder& e) { write_module_states(e, {{"mod", {12, true}}, {"json", {9, false}}}); };
    w["lookup effect none"] = [](Encoder& e) { write_lookup_effect(e, std::nullopt); };
    w["lookup effect default"] = [](Encoder& e) { write_lookup_effect(e, LookupEffectForm{LookupEffectForm::Kind::Default, Value::none()}); };
    w["lookup effect match"] = [](Encoder& e) { write_lookup_effect(e, LookupEffectForm{LookupEffectForm::Kind::MatchAttr}); };
    w["scheduler of a running gather"] = [](Encoder& e) {
        SchedulerForm s;
        SchedulerTaskForm& first = s.tasks[1];
        first.id = 1;
        first.frames.emplace_back();
        first.frames[0].function_id = 2;
        first.frames[0].ip = 10;
        first.frames[0].locals_count = 1;
        first.stack = {Value::ref_unresolved(HeapId(3))};
        first.instruction_ip = 7;
        first.coroutine_id = 3;
        first.awaiter = AwaiterForm{AwaiterForm::Kind::GatherSlot, 6, 0};
        SchedulerTaskForm& second = s.tasks[2];
        second.id = 2;
        second.coroutine_id = 4;
        second.awaiter = AwaiterForm{AwaiterForm::Kind::Task, 0, 0};
        second.python_handle = 8;
        second.state.kind = TaskStateForm::Kind::Blocked;
        second.state.blocked_on = 9;
        s.ready_queue = {1};
        s.next_task_id = 3;
        s.next_task_name = 4;
        s.next_call_id = 2;
        s.pending_externals = {{1, 9}};
        s.coroutine_to_task = {{3, 1}, {4, 2}};
        EXPECT_TRUE(write_scheduler(e, s).has_value());
    };
    w["os policy default"] = [](Encoder& e) { write_os_policy(e, types::SandboxPolicy{}); };
    w["os policy fixed"] = [](Encoder& e) {
        types::SandboxPolicy p;
        p.datetime = types::policy::FixedDateTime{-86400, 5};
        p.timezone = types::ExplicitZone{19800, std::nullopt};
        p.sleep = types::policy::CallHost{};
        p.process_time = types::policy::Elapsed{};
        p.random_start = types::RandomSeed(types::seed::Float{1.0});
        write_os_policy(e, p);
    };
    w["os policy named zone"] = [](Encoder& e) {
        types::SandboxPolicy p;
        p.datetime = types::policy::CallHost{};
        auto zone = types::zone_from_name("Europe/Paris");
        ASSERT_TRUE(zone.has_value()) << zone.error();
        p.timezone = std::move(*zone);
        p.sleep = types::policy::Zero{};
        p.random_start = types::RandomSeed(types::seed::Int{types::BigInt::from_decimal("4294967296")});
        write_os_policy(e, p);
    };
    w["os policy text seed"] = [](Encoder& e) {
        types::SandboxPolicy p;
        p.timezone = types::ExplicitZone{-3600, std::string("X")};
        p.sleep = types::policy::Zero{};
        p.random_start = types::RandomSeed(types::seed::Str{""});
        write_os_policy(e, p);
    };
    w["raise one frame"] = [](Encoder& e) {
        RunError error = RunError::exc(ExcType::KeyError);
        error.raise().append_frame(RawStackFrame{CodeRange{3, 10, 14}, StringId(200), false, nullptr});
        EXPECT_TRUE(write_exception_raise(e, error.raise()).has_value());
    };
    w["raise two frames and a snippet"] = [](Encoder& e) {
        RunError error = RunError::exc(ExcType::SyntaxError, "invalid syntax");
        error.raise().append_frame(RawStackFrame{CodeRange{1, 0, 4}, std::nullopt, false, nullptr});
        error.raise().append_frame(RawStackFrame{CodeRange{2, 300, 301}, StringId(129), true, nullptr});
        auto snippet = std::make_unique<types::StackFrame>();
        snippet->filename = "<string>";
        snippet->start = {1, 4};
        snippet->end = {1, 5};
        snippet->preview_line = std::make_shared<const std::string>("1 +* 2");
        snippet->hide_frame_name = true;
        error.raise().snippet_frame = std::move(snippet);
        error.raise().hide_caret = true;
        EXPECT_TRUE(write_exception_raise(e, error.raise()).has_value());
    };
    w["run error Internal"] = [](Encoder& e) { EXPECT_TRUE(write_run_error(e, RunError::internal("no frame")).has_value()); };
    w["run error UncatchableExc"] = [](Encoder& e) {
        EXPECT_TRUE(write_run_error(e, RunError::uncatchable(ExcType::MemoryError, "memory limit exceeded")).has_value());
    };
    w["heap entries"] = [](Encoder& e) {
        HeapLoader l(ResourceTracker{}, 0);
        l.push_vacant();
        l.push_entry(2, 0, 3, Str{"a", 0});
        l.push_vacant();
        auto heap = l.finish(0, 0, std::nullopt, DecimalContexts{});
        ASSERT_TRUE(heap.has_value()) << heap.error();
        auto r = write_heap_entries(e, heap->entries(), nullptr);
        EXPECT_TRUE(r.has_value()) << r.error();
    };
    w["heap record empty cpu"] = [](Encoder& e) {
        ResourceTracker tracker;
        tracker.execution_clock = ExecutionClock::Cpu;
        tracker.limits.max_recursion_depth = 1000;
        tracker.limits.max_suspensions = 10;
        auto heap = HeapLoader(std::move(tracker), 0).finish(0, 0, std::nullopt, DecimalContexts{});
        ASSERT_TRUE(heap.has_value()) << heap.error();
        auto r = write_heap(e, *heap, nullptr);
        EXPECT_TRUE(r.has_value()) << r.error();
    };
    w["type check none"] = [](Encoder& e) { write_type_check_state(e, std::nullopt); };
    w["type check"] = [](Encoder& e) {
        write_type_check_state(e, TypeCheckStateForm{"x: int", std::nullopt, 4, true, "import os", "", {"os", "re"}});
    };
    return w;
}

std::vector<std::pair<std::string, std::string>> golden_lines() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/src/orvik/snapshot/tests/data/snapshot_forms.txt");
    std::vector<std::pair<std::string, std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        const size_t bar = line.find('|');
        if (bar != std::string::npos) lines.emplace_back(line.substr(0, bar), line.substr(bar + 1));
    }
    return lines;
}

TEST(SnapshotFormsTest, WritersGiveTheGoldenBytes) {
    const auto lines = golden_lines();
    ASSERT_FALSE(lines.empty()) << "tests/data/snapshot_forms.txt not found (ORVIK_SOURCE_DIR)";
    auto w = writers();
    for (const auto& [name, bytes] : lines) {
        SCOPED_TRACE(name);
        auto it = w.find(name);
        ASSERT_NE(it, w.end()) << "no writer for this golden";
        Encoder e;
        it->second(e);
        EXPECT_EQ(hex(e.bytes()), bytes);
        w.erase(it);
    }
    EXPECT_TRUE(w.empty()) << w.size() << " writers have no golden";
}

// The program and machine records read back from their golden bytes and write them again.
TEST(SnapshotFormsTest, MachineRecordsReadAndWriteTheSameBytes) {
    using Again = std::function<std::string(SnapshotDecoder&, Encoder&)>;
    auto ok = [](auto r, auto write) -> std::string {
        if (!r) return r.error().text();
        write(*r);
        return "";
    };
    const std::map<std::string, Again> again = {
        {"frame letters", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_frame(d, FrameKeys::Letters), [&](auto& f) { write_frame(e, f, FrameKeys::Letters); }); }},
        {"frame long keys", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_frame(d, FrameKeys::Long), [&](auto& f) { write_frame(e, f, FrameKeys::Long); }); }},
        {"namespace snippet", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_frame_namespace(d), [&](auto& n) { write_frame_namespace(e, n.get()); }); }},
        {"namespace annotate", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_frame_namespace(d), [&](auto& n) { write_frame_namespace(e, n.get()); }); }},
        {"caught exception value", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_caught_exception(d), [&](auto& c) { (void)write_caught_exception(e, c); }); }},
        {"caught exception frozen", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_caught_exception(d), [&](auto& c) { (void)write_caught_exception(e, c); }); }},
        {"modules", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_module_states(d), [&](auto& m) { write_module_states(e, m); }); }},
        {"lookup effect default", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_lookup_effect(d), [&](auto& l) { write_lookup_effect(e, l); }); }},
        {"scheduler of a running gather", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_scheduler(d), [&](auto& s) { (void)write_scheduler(e, s); }); }},
        {"code with a handler and the flag", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_code(d), [&](auto& c) { write_code(e, c); }); }},
        {"function record", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_function_record(d), [&](auto& f) { write_function_record(e, *f); }); }},
        {"function record with an annotate function", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_function_record(d), [&](auto& f) { write_function_record(e, *f); }); }},
        {"function record with a qualified name", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_function_record(d), [&](auto& f) { write_function_record(e, *f); }); }},
        {"raw frame", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_raw_stack_frame(d), [&](auto& f) { (void)write_raw_stack_frame(e, *f); }); }},
        {"os policy default", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_os_policy(d), [&](auto& p) { write_os_policy(e, p); }); }},
        {"os policy fixed", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_os_policy(d), [&](auto& p) { write_os_policy(e, p); }); }},
        {"os policy named zone", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_os_policy(d), [&](auto& p) { write_os_policy(e, p); }); }},
        {"os policy text seed", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_os_policy(d), [&](auto& p) { write_os_policy(e, p); }); }},
        {"code loc 1 0", [&](SnapshotDecoder& d, Encoder& e) { return ok(read_code_location(d), [&](auto& l) { write_code_location(e, l); }); }},
    };
    size_t checked = 0;
    for (const auto& [name, bytes] : golden_lines()) {
        auto it = again.find(name);
        if (it == again.end()) continue;
        SCOPED_TRACE(name);
        const std::string raw = testing::unhex(bytes);
        const std::vector<uint8_t> input(raw.begin(), raw.end());
        SnapshotDecoder d(input);
        Encoder e;
        EXPECT_EQ(it->second(d, e), "");
        EXPECT_TRUE(d.at_end());
        EXPECT_EQ(hex(e.bytes()), bytes);
        ++checked;
    }
    EXPECT_EQ(checked, again.size());
    // The sizes the byte examples give.
    for (const auto& [name, bytes] : golden_lines()) {
        if (name == "exception ValueError bad") {
            EXPECT_EQ(bytes.size() / 2, 46u);
        } else if (name == "raw frame") {
            EXPECT_EQ(bytes.size() / 2, 53u);
        } else if (name == "code loc 1 0") {
            EXPECT_EQ(bytes, "a2614c01614300");
        }
    }
}

// What the writers produce reads back to the same value.
TEST(SnapshotFormsTest, ValuesReadBackAsWritten) {
    const Value values[] = {
        Value::undefined(), Value::ellipsis(), Value::not_implemented(), Value::none(), Value::boolean(false),
        Value::integer(INT64_MIN), Value::floating(-0.0), Value::intern_string(StringId(0x7FFFFFFF)),
        Value::inline_string("\xC3\xA9"), Value::inline_string("abcdefghijklmno"), Value::intern_bytes(BytesId(9)),
        Value::intern_long_int(LongIntId(1)), builtin_function_value(types::Builtins::Len),
        builtin_type_value(Type::InvalidStateError), builtin_type_value(Type::Type),
        module_function_value(fn(FunctionModule::Statistics, 11)),
        module_function_value(fn(FunctionModule::Dataclasses, 3, DataclassOptions{false, true})),
        module_function_value(fn(FunctionModule::Dataclasses, 0)), Value::def_function(FunctionId(0xFFFFFFFF)),
        Value::marker(static_string_lookup("perf_counter")), Value::property(),
        Value::ref_unresolved(HeapId(0xFFFFFFFF)),
    };
    for (const Value& v : values) {
        Encoder e;
        write_value(e, v);
        const auto bytes = e.take();
        SCOPED_TRACE(hex(bytes));
        SnapshotDecoder d(bytes);
        auto back = read_value(d);
        ASSERT_TRUE(back.has_value()) << back.error().text();
        EXPECT_TRUE(same_bits(*back, v));
        EXPECT_TRUE(d.at_end());
    }
    // Every module function and builtin reference round-trips by name.
    for (unsigned m = 0; m < kFunctionModuleCount; ++m) {
        const auto module = static_cast<FunctionModule>(m);
        for (size_t i = 0; i < module_function_names(module).size(); ++i) {
            Encoder e;
            write_module_function(e, fn(module, static_cast<uint8_t>(i)));
            const auto bytes = e.take();
            cbor::Decoder d(bytes);
            auto back = read_module_function(d);
            ASSERT_TRUE(back.has_value()) << back.error().text();
            EXPECT_EQ(back->module, module);
            EXPECT_EQ(back->member, i);
        }
    }
    for (unsigned t = 0; t < kTypeCount; ++t) {
        Encoder e;
        write_builtin_ref(e, BuiltinRef::type(static_cast<Type>(t)));
        const auto bytes = e.take();
        cbor::Decoder d(bytes);
        EXPECT_EQ(read_builtin_ref(d).value(), BuiltinRef::type(static_cast<Type>(t)));
    }
}

TEST(SnapshotFormsTest, NameTablesFollowTheirEnumerations) {
    EXPECT_EQ(exc_type_names().size(), 57u);
    EXPECT_EQ(exc_type_names()[17], "ValueError");
    EXPECT_EQ(exc_type_names()[37], "RePatternError");
    EXPECT_EQ(exc_type_names()[56], "InvalidStateError");
    EXPECT_EQ(runtime_type_names().size(), 164u);
    EXPECT_EQ(runtime_type_names()[5], "Int");
    EXPECT_EQ(runtime_type_names()[113], "KeyError");
    EXPECT_EQ(runtime_type_names()[159], "StatisticsError");
    EXPECT_EQ(builtin_function_names().size(), 42u);
    EXPECT_EQ(builtin_function_names()[30], "type");
    EXPECT_EQ(builtin_function_names()[41], "type.mro");
    EXPECT_EQ(function_module_names().size(), 26u);
    size_t total = 0;
    for (unsigned m = 0; m < kFunctionModuleCount; ++m) total += module_function_names(static_cast<FunctionModule>(m)).size();
    EXPECT_EQ(total, 277u);
    EXPECT_EQ(module_function_names(FunctionModule::Math).size(), 57u);
    EXPECT_EQ(module_function_names(FunctionModule::Hashlib)[6], "Sha3_224");
    EXPECT_EQ(module_function_names(FunctionModule::Binascii)[2], "B2aHex");
    EXPECT_EQ(module_function_names(FunctionModule::Decimal)[3], "IeeeContext");
    EXPECT_EQ(heap_kind_names().size(), 71u);
    EXPECT_EQ(heap_kind_names()[70], "DecimalContextManager");
    EXPECT_EQ(frozen_function_names()[11], "type.__annotations__");
    // Every exception type is the builtin type of the same name.
    for (size_t i = 0; i < 57; ++i)
        EXPECT_EQ(runtime_type_names()[static_cast<size_t>(exc_type_builtin_type(static_cast<types::ExcType>(i)))],
                  exc_type_names()[i]);
}

}  // namespace
}  // namespace orvik::snapshot
