// The heap kinds' payloads: a heap holding one object of every written kind comes back from its
// bytes and writes the same bytes again (the payloads' exact bytes are goldens of
// snapshot_forms_test.cpp); the states the writer refuses.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

#include "orvik/bytecode/function_record.h"
#include "orvik/containers/hashing.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/load.h"
#include "orvik/intern/snapshot.h"
#include "orvik/modules/csv/csv_dialect.h"
#include "orvik/modules/csv/csv_objects.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/modules/random/mt19937.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik_hash/hash_core.h"
#include "orvik/types/typing.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/heap_kinds.h"

namespace orvik::snapshot {
namespace {

Value R(uint32_t id) { return Value::ref_unresolved(HeapId(id)); }
Value I(int64_t i) { return Value::integer(i); }

HostIdentity identity(uint8_t first) {
    HostIdentity id{};
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(first + i);
    return id;
}

DictStorage table(std::vector<DictEntry> entries) {
    DictStorage t = DictStorage::with_capacity(entries.size());
    for (DictEntry& e : entries) t.entries.push_back(e);
    t.rebuild_index();
    return t;
}

SetStorage set_table(std::vector<SetEntry> entries) {
    SetStorage t = SetStorage::with_capacity(entries.size());
    for (SetEntry& e : entries) t.entries.push_back(e);
    t.rebuild_index();
    return t;
}

HashObject hash_object(uint8_t algorithm, std::string_view fed) {
    hash::HashCore core = hash::HashCore::make(algorithm);
    core.update(fed);
    return HashObject{algorithm, std::string(reinterpret_cast<const char*>(&core), sizeof core)};
}

Itertools iter(Itertools::State s) { return Itertools{std::move(s)}; }

// The module objects, from slot 72 on; they name the core objects of `every_kind` below.
constexpr uint32_t kModuleSlots = 72;
void push_module_objects(HeapLoader& l) {
    auto push = [&](auto payload) { l.push_entry(100, 0, 0, std::move(payload)); };
    push(Path{RcStr("/data/in.csv")});  // 72
    {
        Random r;
        for (size_t i = 0; i < r.state.size(); ++i) r.state[i] = static_cast<uint32_t>(i * 2654435761u);
        r.index = 5;
        r.gauss_next = 0.25;
        push(r);  // 73
    }
    {
        Random r;
        r.index = kUnseededIndex;
        push(r);  // 74
    }
    push(decimal::Decimal::finite(true, decimal::Coeff(5), -1));  // 75: -0.5
    {
        decimal::Coeff c;
        c.push_back(5);
        c.push_back(1);
        push(decimal::Decimal::finite(false, std::move(c), 3));  // 76: (10^19 + 5)E3
    }
    {
        decimal::Decimal nan = decimal::Decimal::nan();
        nan.special = decimal::Special::SignalingNan;
        nan.coeff = decimal::Coeff(12);
        push(std::move(nan));  // 77: sNaN12
    }
    {
        DecimalContext c;
        c.prec = 9, c.rounding = decimal::Rounding::Up05, c.emin = -99, c.emax = 99, c.capitals = false, c.clamp = true;
        c.flags = decimal::cond::Inexact | decimal::cond::Rounded;
        c.traps = decimal::kSignalMasks[0] | decimal::cond::DivisionByZero;
        push(c);  // 78
    }
    push(DecimalSignalDict{HeapId(78), true});                     // 79
    push(DecimalContextManager{HeapId(78), HeapId(78)});           // 80
    push(hash_object(0, "abc"));                                  // 81 md5
    push(hash_object(1, std::string(70, 'x')));                   // 82 sha1 past a block
    push(hash_object(3, "a running sha-256"));                    // 83 sha256
    push(hash_object(4, std::string(130, 'y')));                  // 84 sha384 past a block
    push(hash_object(6, "keccak"));                               // 85 sha3_224
    push(hash_object(11, std::string(136, 'z')));                 // 86 shake256, a whole block pending
    push(hash_object(12, "blake"));                               // 87 blake2b
    push(hash_object(13, std::string(64, 'w')));                  // 88 blake2s, a whole block pending
    auto pattern = build_pattern_record("(l+)(?P<tail>x)?", 0, std::nullopt);
    EXPECT_TRUE(pattern.has_value());
    push(RePattern{*pattern});  // 89
    {
        ReMatch m;  // "ll" of slot 0's "héllo"
        m.subject = R(0);
        m.spans = single_match_spans((*pattern)->regex, {3, 5, 3, 5, re_engine::kNoPos, re_engine::kNoPos});
        push(std::move(m));  // 90
    }
    {
        ReMatch m;
        m.subject = Value::inline_string("hallo");
        m.spans = single_match_spans((*pattern)->regex, {2, 4, 2, 4, re_engine::kNoPos, re_engine::kNoPos});
        m.all_ascii = true;
        push(std::move(m));  // 91
    }
    auto dialect = share_dialect_record(*builtin_dialect("excel-tab"));
    {
        Csv c;
        c.sub_kind = kCsvReader;
        c.values = {R(25)};
        c.dialect = dialect;
        c.line_num = 2;
        push(std::move(c));  // 92
    }
    {
        Csv c;
        c.sub_kind = kCsvWriter;
        c.values = {R(2), R(16)};
        c.dialect = dialect;
        push(std::move(c));  // 93
    }
    {
        Csv c;
        c.sub_kind = kCsvDictReader;
        c.values = {R(92), Value::absent(), Value::none(), Value::intern_string(StringId('-')), Value::inline_string("excel")};
        c.line_num = 2;
        push(std::move(c));  // 94
    }
    {
        Csv c;
        c.sub_kind = kCsvDictWriter;
        c.values = {R(93), R(4), Value::intern_string(StringId(128)), Value::inline_string("raise")};
        push(std::move(c));  // 95
    }
    {
        CsvDialectRecord d;
        d.quotechar = kNoChar, d.quoting = Quoting::None, d.escapechar = '\\', d.delimiter = 0x2022;  // a bullet
        Csv c;
        c.sub_kind = kCsvDialect;
        c.dialect = share_dialect_record(d);
        push(std::move(c));  // 96
    }
    {
        OpenFile f;
        f.path = RcStr("notes.txt");
        f.name = RcStr("notes.txt"), f.name_kind = OpenFile::NameKind::Str;
        f.file_mode = types::FileMode{types::FileModeKind::ReadUpdate, false};
        f.newline = OpenFile::Newline::CrLf;
        f.position = 4, f.file_length = 26, f.eof = false;
        f.buffer = R(0);
        f.pending_read = OpenFile::PendingRead{OpenFile::PendingRead::Kind::Seek, 0, -2, 2};
        push(std::move(f));  // 97
    }
    {
        OpenFile f;
        f.path = RcStr("out.bin");
        f.name = RcStr("\xff"), f.name_kind = OpenFile::NameKind::Bytes;
        f.file_mode = types::FileMode{types::FileModeKind::Append, true};
        f.mode = OpenFile::Mode::BufferedWriter;
        f.first_write_done = true, f.closed = true;
        f.length_state = OpenFile::LengthState::Unknown;
        f.pending_read = OpenFile::PendingRead{OpenFile::PendingRead::Kind::Size, 7, 0, 0};
        push(std::move(f));  // 98
    }
    {
        DirScan d;
        d.state = 3;
        d.scan = std::make_shared<DirScanState>(DirScanState{DirScanState::Entry{"a.txt", "dir/a.txt", {false, true, false}}});
        push(std::move(d));  // 99
    }
    {
        auto children = std::make_shared<std::vector<types::ScanChild>>(
            std::vector<types::ScanChild>{{"a.txt", {false, true, false}}, {"sub", {true, false, true}}});
        DirScan d;
        d.state = 4;
        d.scan = std::make_shared<DirScanState>(DirScanState{DirScanState::Scandir{"dir", children, 1}});
        push(std::move(d));  // 100
    }
    using namespace itertools;
    push(iter(Count{Value::floating(0.5), I(2)}));                                   // 101
    push(iter(Repeat{R(0), 3}));                                                      // 102
    push(iter(Pairwise{R(25), I(1)}));                                               // 103
    push(iter(Compress{R(25), R(31), true}));                                         // 104
    push(iter(Islice{R(25), 2, 4, std::nullopt, 2}));                                 // 105
    push(iter(Chain{ChainArgs{{Value::none(), R(2)}, 1}, R(25), false}));              // 106
    push(iter(Cycle{Value::absent(), {I(1), I(2)}, 1}));                              // 107
    push(iter(TakeWhile{}));                                                          // 108: stopped
    push(iter(DropWhile{R(16), R(25), false}));                                       // 109
    push(iter(FilterFalse{Value::none(), R(25)}));                                    // 110
    push(iter(StarMap{R(16), R(25)}));                                                // 111
    push(iter(Accumulate{R(25), Value::none(), I(10), true}));                        // 112
    push(iter(Batched{R(25), 3, true}));                                              // 113
    push(iter(ZipLongest{{R(25), Value::absent()}, Value::none(), 1}));               // 114
    push(iter(Combinations{{I(1), I(2), I(3)}, {0, 2}, false, Phase::Running}));      // 115
    push(iter(Permutations{{I(1), I(2), I(3)}, {1, 0, 2}, {3, 1}, 2, Phase::Running}));  // 116
    push(iter(Product{{{I(1), I(2)}, {R(0)}}, {1, 0, 0, 0}, Phase::Fresh}));          // 117
    push(iter(GroupBy{R(25), Value::none(), I(1), I(2), R(0), HeapId(119)}));         // 118
    push(iter(Grouper{R(118), I(1)}));                                                // 119
    push(iter(Tee{R(121), 1}));                                                       // 120
    push(iter(TeeBlock{R(25), {I(7), R(0)}, R(122), false}));                         // 121
    push(iter(TeeBlock{R(25), {}, Value::absent(), true}));                           // 122
    push(iter(Chain{ChainOuter{R(25)}, Value::absent(), false}));                     // 123
    {
        DateTime d;  // the second 01:30 of a day whose clocks went back
        d.year = 2024, d.month = 11, d.day = 3, d.hour = 1, d.minute = 30, d.fold = 1;
        push(d);  // 124
    }
    push(GenericAlias{Value::marker(static_string_lookup("List")), R(4)});  // 125: typing.List[...]
    {
        // A top-down walk that handed out "top" (its names in list 3), with "top/sub" to visit
        // and a bottom-up result waiting; the tree lists a path twice and a directory of its own.
        types::ScanIndex::EntryMap entries{{"a.txt", {false, true, false}}, {"sub", {true, false, false}}, {"", {true, false, false}}};
        types::ScanIndex::ChildrenMap children{
            {"", std::make_shared<const std::vector<types::ScanChild>>(
                     std::vector<types::ScanChild>{{"a.txt", {false, true, false}}, {"sub", {true, false, false}}})},
            {"sub", std::make_shared<const std::vector<types::ScanChild>>()}};
        DirScanState::Walk w;
        w.tree = std::make_shared<const types::ScanIndex>(types::ScanIndex::from_maps(std::move(entries), std::move(children)));
        w.topdown = true;
        w.stack = {DirScanState::Frame{false, "top/sub", "sub", {}, {}}, DirScanState::Frame{false, "/abs", std::nullopt, {}, {}},
                   DirScanState::Frame{true, "top/old", std::nullopt, {"x", "y"}, {"f"}}};
        w.last = std::pair{std::string("top"), std::optional<std::string>("")};
        DirScan d;
        d.state = 0;
        d.value = R(16);
        d.extra = HeapId(3);
        d.error = R(69);
        d.scan = std::make_shared<DirScanState>(DirScanState{std::move(w)});
        push(std::move(d));  // 126
    }
    {
        ForwardRef f;  // ForwardRef(text, module="mod"), as the program makes one
        f.arg = RcStr("a forward reference's longer text");
        f.values = {Value::none(), Value::none(), Value::boolean(false)};
        f.module = Value::inline_string("mod");
        f.is_argument = true;
        f.owner_derived = true;
        f.precedence = 0;
        push(std::move(f));  // 127
        ForwardRef g;  // a name stringified inside a class, under the module's own globals
        g.arg = RcStr("T");
        g.values = {Value::none(), R(21), Value::boolean(true)};
        push(std::move(g));  // 128
        ForwardRef h;  // and under a globals dict
        h.arg = RcStr("U");
        h.values = {R(7), Value::none(), Value::boolean(false)};
        h.precedence = 5;
        push(std::move(h));  // 129
    }
}

// A heap with one object of every kind that has a snapshot form, references between them, a
// free slot inside and one at the end. Every count is 100: at least its holders.
Heap every_kind() {
    HeapLoader l(ResourceTracker{}, 0);
    auto push = [&](auto payload) { l.push_entry(100, 0, 0, std::move(payload)); };
    push(Str{"h\xC3\xA9llo w\xC3\xB6rld, a longer text", 0});  // 0
    push(Bytes{std::string("\x00\xFF", 2), 0});                // 1
    {
        List list;
        list.items = {I(1), R(0), R(1), Value::floating(-0.5)};
        list.contains_refs = true;
        push(std::move(list));  // 2
    }
    push(List{});  // 3
    {
        const Value items[] = {R(0), I(2), Value::none()};
        push(Tuple(items));  // 4
    }
    {
        NamedTupleClass c;
        c.name = RcStr("Point");
        c.field_names = {StringId('x'), StringId('y')};
        c.defaults = {I(0)};
        c.module = R(0);
        c.contains_refs = true;
        push(std::move(c));  // 5
    }
    {
        NamedTuple t;
        t.name = RcStr("Point");
        t.field_names = {StringId('x'), StringId('y')};
        t.items = {I(1), R(2)};
        t.class_id = HeapId(5);
        t.contains_refs = true;
        push(std::move(t));  // 6
    }
    {
        Dict d;
        DictEntry removed{Value::undefined(), Value::undefined(), 0};
        d.table = table({{I(1), R(0), 1}, removed, {R(0), I(3), 7}});
        d.contains_refs = true;
        push(std::move(d));  // 7
    }
    for (int flavour = 0; flavour < 3; ++flavour) {  // 8 Counter, 9 defaultdict(), 10 defaultdict(list)
        Dict d;
        d.flavour = std::make_unique<DictFlavour>();
        d.flavour->kind = flavour == 0 ? DictFlavour::Kind::Counter : DictFlavour::Kind::DefaultFactory;
        if (flavour == 2) d.flavour->default_factory = builtin_type_value(Type::List);
        push(std::move(d));
    }
    push(DictItemsView{HeapId(7)});                                                        // 11
    push(Set{set_table({{R(4), 5}, {Value::undefined(), 0}, {I(3), 3}})});                 // 12
    push(FrozenSet{set_table({{I(9), 9}}), 0});                                            // 13
    push(Cell{R(2)});                                                                      // 14
    push(Closure{FunctionId(3), {HeapId(14)}, {I(4)}, HeapId(7)});                         // 15
    push(Function{FunctionId(4), {}, std::nullopt});                                       // 16
    push(Range{1, -10, -3});                                                               // 17
    push(Slice{std::nullopt, 5, std::nullopt});                                            // 18
    push(HostClassType{RcStr("AHostDefinedClassName"), identity(1), true, DictStorage{}});  // 19
    push(HostClass{identity(2), HeapId(19), table({{Value::inline_string("ab"), R(0), 11}})});  // 20
    {
        Class c;
        c.name = RcStr("Base");
        c.namespace_ = table({{Value::inline_string("mm"), R(16), 12}});
        c.bases = {builtin_type_value(Type::Object)};
        push(std::move(c));  // 21
    }
    {
        Class c;
        c.name = RcStr("Derived");
        c.bases = {R(21)};
        c.mro = {TypeRef::of_class(HeapId(21)), TypeRef::of(Type::Object)};
        c.identity = identity(3);
        push(std::move(c));  // 22
    }
    push(Instance{HeapId(22), table({{Value::inline_string("xx"), R(3), 13}}), identity(4)});  // 23
    push(BoundMethod{R(23), R(16)});                                                            // 24
    push(ListIterator{HeapId(2), 1});                                                           // 25
    push(TupleIterator{HeapId(6), 0});                                                          // 26
    push(TupleIterator{HeapId(4), 2});                                                          // 27
    push(StringIterator{R(0), 3});                                                              // 28
    push(StringIterator{Value::inline_string("abc"), 1});                                       // 29
    push(StringIterator{Value::intern_string(StringId(65)), 0});                                // 30
    push(BytesIterator{R(1), 1});                                                               // 31
    push(BytesIterator{Value::intern_bytes(BytesId(0)), 0});                                    // 32
    push(RangeIterator{5, -2, 3});                                                              // 33
    push(DictKeyIterator{HeapId(7), 1, 2, 1, 2});                                               // 34
    push(SetIterator{1, HeapId(13), 0, 1, 1, 0});                                               // 35
    push(SetIterator{0, HeapId(12), 3, 2, 0, 1});                                               // 36
    push(CallableIterator{R(16), Value::none(), true});                                         // 37
    push(MapFilter{false, true, R(16), R(2)});                                                  // 38
    push(MapFilter{true, false, Value::none(), R(25)});                                         // 39
    push(LongInt{types::BigInt::from_decimal("-18446744073709551616")});                        // 40
    push(Complex{-0.0, 1.5});                                                                   // 41
    {
        Module m;
        m.name.name = std::string("pkg");
        m.file = Module::File{"/src/pkg/__init__.py", HeapId(7)};
        m.is_package = 1;
        push(std::move(m));  // 42
    }
    {
        Module m;
        m.name.name = StringId(5);
        m.attrs = table({{Value::intern_string(StringId(118)), R(0), 14}});
        m.contains_refs = true;
        push(std::move(m));  // 43
    }
    push(Partial{R(16), {I(1)}, {{Value::inline_string("key"), I(2)}}});  // 44
    push(GenericAlias{builtin_type_value(Type::List), R(4)});             // 45
    push(GenericAlias{Value::marker(static_string_lookup("Optional")), R(4)});  // 46
    push(Union{R(4)});                                                          // 47
    l.push_vacant();                                                            // 48
    push(DictValuesView{HeapId(7)});                                            // 49
    push(DictKeysView{HeapId(9)});                                              // 50
    l.push_vacant();                                                            // 51
    {
        Deque q;  // [1, R0, 3] wrapped: the front is at 2
        q.buffer = {I(3), Value::none(), I(1), R(0)};
        q.head = 2;
        q.len = 3;
        q.maxlen = 5;
        q.contains_refs = true;
        q.state = 9;
        push(std::move(q));  // 52
    }
    push(DequeIterator{HeapId(52), 1, 8});                                           // 53: made before a change
    push(Coroutine{FunctionId(2), {I(1), R(0)}, Coroutine::State::Running, HeapId(7)});  // 54
    push(ExtFunction{RcStr("fetch"), 1});                                            // 55
    {
        LruCache c;
        c.wrapped = R(16);
        c.maxsize = 8;
        c.hits = 3;
        c.misses = 1;
        c.clock = 4;
        c.cache = LruStorage::with_capacity(1);
        LruEntry x;
        x.key = I(1), x.value = R(0), x.hash = 1, x.stamp = 4;
        c.cache.entries.push_back(x);
        c.cache.rebuild_index();
        push(std::move(c));  // 56
    }
    push(LruCache{});  // 57
    // datetime.now read as a value: the type bound to the name of its class method.
    push(BoundMethod{builtin_type_value(Type::DateTime), Value::marker(static_string_lookup("now"))});  // 58
    {
        DataclassField f;
        f.annotation = builtin_type_value(Type::List);
        f.default_factory() = R(16);
        push(std::move(f));  // 59
    }
    for (auto kind : {DataclassMethod::Kind::Init, DataclassMethod::Kind::Hash}) {
        DataclassMethod m;
        m.class_name = RcStr("Point");
        m.kind = kind;
        m.fields = {StringId(120), StringId(121)};
        if (kind == DataclassMethod::Kind::Init) {
            m.defaults = {DataclassMethod::Default::Unsupplied, DataclassMethod::Default::Factory};
            m.init_values = {Value::absent(), R(3)};
            m.post_init = true;
        }
        push(std::move(m));  // 60 __init__, 61 __hash__
    }
    push(DataclassParams{DataclassParams::kEq | DataclassParams::kFrozen});  // 62
    push(TimeZone{19800, RcStr("IST")});                                      // 63
    {
        DateTime d;
        d.year = 2024, d.month = 2, d.day = 29, d.hour = 23, d.microsecond = 999999;
        d.tzinfo = HeapId(63);
        push(d);  // 64
    }
    {
        Time t;
        t.hour = 12, t.second = 7, t.fold = 1;
        t.tzinfo = HeapId(63);
        push(t);  // 65
    }
    push(TimeDelta{-999'999'999, 0, 0});        // 66: the least timedelta
    push(TimeDelta{999'999'999, 86399, 999999});  // 67: the greatest
    push(Date{1, 1, 1});                        // 68
    push(Exception{SimpleException{ExcType::ValueError, "bad", nullptr, nullptr}, std::nullopt});  // 69
    {
        SimpleException x{ExcType::UnicodeDecodeError, std::nullopt, std::make_unique<ExceptionChain>(),
                          std::make_unique<ExcData>(types::UnicodeErrorData{"utf-8", types::UnicodeErrorData::Object::Bytes, "\xff", 0, 1, "invalid start byte"})};
        x.chain->context = HeapId(69);
        push(Exception{std::move(x), std::nullopt});  // 70
    }
    l.push_vacant();  // 71
    push_module_objects(l);  // 72 on
    auto heap = l.finish(0, 7, std::nullopt, DecimalContexts{});
    EXPECT_TRUE(heap.has_value()) << heap.error();
    return std::move(*heap);
}

std::vector<uint8_t> write(Heap& heap) {
    cbor::Encoder e;
    auto r = write_heap(e, heap, nullptr);
    EXPECT_TRUE(r.has_value()) << r.error();
    return e.take();
}

TEST(SnapshotHeapKindsTest, EveryKindWritesReadsAndWritesTheSameBytes) {
    ASSERT_NE(static_string_lookup("Optional"), kNoStaticId);
    Heap original = every_kind();
    ASSERT_TRUE(original.audit().empty()) << original.audit().front();
    const std::vector<uint8_t> first = write(original);

    SnapshotDecoder d(first);
    auto loaded = read_heap(d);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    EXPECT_TRUE(d.at_end());
    EXPECT_EQ(write(*loaded), first);

    // The loaded objects are the written ones, references resolved to their entries.
    const auto& slots = loaded->entries();
    ASSERT_EQ(slots.count(), 130u);
    EXPECT_TRUE(slots.slot_ptr(48)->vacant());
    EXPECT_TRUE(slots.slot_ptr(51)->vacant());
    EXPECT_TRUE(slots.slot_ptr(71)->vacant());
    EXPECT_EQ(slots.slot_ptr(2)->data<List>().items[1].entry(), slots.slot_ptr(0));
    EXPECT_EQ(slots.slot_ptr(4)->data<Tuple>().size(), 3u);
    EXPECT_EQ(slots.slot_ptr(6)->data<NamedTuple>().class_id, HeapId(5));
    EXPECT_EQ(slots.slot_ptr(7)->data<Dict>().table.live_count(), 2u);
    EXPECT_TRUE(slots.slot_ptr(8)->data<Dict>().is_counter());
    EXPECT_EQ(slots.slot_ptr(15)->data<Closure>().cells, std::vector<HeapId>{HeapId(14)});
    EXPECT_EQ(slots.slot_ptr(22)->data<Class>().bases[0].entry(), slots.slot_ptr(21));
    EXPECT_EQ(slots.slot_ptr(22)->data<Class>().mro[1], TypeRef::of(Type::Object));
    EXPECT_EQ(slots.slot_ptr(23)->data<Instance>().identity, identity(4));
    EXPECT_EQ(slots.slot_ptr(28)->data<StringIterator>().position, 3u);
    EXPECT_EQ(slots.slot_ptr(34)->data<DictKeyIterator>().step_state, 2u);
    EXPECT_EQ(slots.slot_ptr(35)->data<SetIterator>().frozen, 1u);
    EXPECT_EQ(slots.slot_ptr(40)->data<LongInt>().value.to_decimal(), "-18446744073709551616");
    EXPECT_TRUE(std::signbit(slots.slot_ptr(41)->data<Complex>().real));
    EXPECT_EQ(slots.slot_ptr(42)->data<Module>().is_package, 1u);
    EXPECT_EQ(slots.slot_ptr(46)->data<GenericAlias>().origin.marker_id(), static_string_lookup("Optional"));
    // The deque comes back front first, unwrapped.
    EXPECT_EQ(slots.slot_ptr(52)->data<Deque>().buffer[0].as_int(), 1);
    EXPECT_EQ(slots.slot_ptr(52)->data<Deque>().buffer[1].entry(), slots.slot_ptr(0));
    EXPECT_EQ(slots.slot_ptr(52)->data<Deque>().buffer[2].as_int(), 3);
    EXPECT_EQ(slots.slot_ptr(52)->data<Deque>().state, 9u);
    EXPECT_EQ(slots.slot_ptr(53)->data<DequeIterator>().state, 8u);
    EXPECT_EQ(slots.slot_ptr(54)->data<Coroutine>().state, Coroutine::State::Running);
    EXPECT_EQ(slots.slot_ptr(55)->data<ExtFunction>().flag, 1u);
    EXPECT_EQ(slots.slot_ptr(56)->data<LruCache>().cache.live_count(), 1u);
    EXPECT_FALSE(slots.slot_ptr(57)->data<LruCache>().wrapped.is_present());
    EXPECT_EQ(slots.slot_ptr(59)->data<DataclassField>().default_factory().entry(), slots.slot_ptr(16));
    EXPECT_FALSE(slots.slot_ptr(59)->data<DataclassField>().default_value().is_present());
    const DataclassMethod& init = slots.slot_ptr(60)->data<DataclassMethod>();
    EXPECT_EQ(init.defaults[1], DataclassMethod::Default::Factory);
    EXPECT_EQ(init.init_values[1].entry(), slots.slot_ptr(3));
    EXPECT_FALSE(init.init_values[0].is_present());
    EXPECT_EQ(slots.slot_ptr(61)->data<DataclassMethod>().fields, (std::vector<StringId>{StringId(120), StringId(121)}));
    EXPECT_EQ(slots.slot_ptr(62)->data<DataclassParams>().flags, DataclassParams::kEq | DataclassParams::kFrozen);
    EXPECT_EQ(slots.slot_ptr(64)->data<DateTime>().microsecond, 999999u);
    EXPECT_EQ(slots.slot_ptr(64)->data<DateTime>().tzinfo, HeapId(63));
    EXPECT_EQ(slots.slot_ptr(65)->data<Time>().fold, 1u);
    EXPECT_EQ(slots.slot_ptr(66)->data<TimeDelta>().days, -999'999'999);
    EXPECT_EQ(slots.slot_ptr(67)->data<TimeDelta>().microseconds, 999999);
    EXPECT_EQ(slots.slot_ptr(70)->data<Exception>().exc.chain->context, HeapId(69));
    EXPECT_EQ(std::get<types::UnicodeErrorData>(*slots.slot_ptr(70)->data<Exception>().exc.data).reason, "invalid start byte");
    EXPECT_EQ(loaded->allocations_since_gc(), 7u);
    EXPECT_TRUE(loaded->audit().empty());

    // The module objects.
    EXPECT_EQ(slots.slot_ptr(72)->data<Path>().text.view(), "/data/in.csv");
    EXPECT_EQ(slots.slot_ptr(73)->data<Random>().state[623], static_cast<uint32_t>(623 * 2654435761u));
    EXPECT_EQ(slots.slot_ptr(73)->data<Random>().gauss_next, 0.25);
    EXPECT_EQ(slots.slot_ptr(74)->data<Random>().index, kUnseededIndex);
    EXPECT_EQ(slots.slot_ptr(76)->data<Decimal>().coeff.size(), 2u);
    EXPECT_EQ(slots.slot_ptr(77)->data<Decimal>().special, decimal::Special::SignalingNan);
    EXPECT_EQ(slots.slot_ptr(78)->data<DecimalContext>().traps, decimal::kSignalMasks[0] | decimal::cond::DivisionByZero);
    EXPECT_EQ(slots.slot_ptr(78)->data<DecimalContext>().rounding, decimal::Rounding::Up05);
    EXPECT_EQ(slots.slot_ptr(80)->data<DecimalContextManager>().saved, HeapId(78));
    // A hash state comes back whole: it goes on to the digest of the whole input.
    for (uint32_t slot = 81; slot <= 88; ++slot) {
        SCOPED_TRACE(slot);
        auto more = [](const HashObject& h) {
            hash::HashCore core;
            std::memcpy(static_cast<void*>(&core), h.state.data(), sizeof core);
            core.update("and more");
            return std::string(core.digest().view());
        };
        EXPECT_EQ(more(slots.slot_ptr(slot)->data<HashObject>()), more(original.entries().slot_ptr(slot)->data<HashObject>()));
    }
    EXPECT_EQ(slots.slot_ptr(89)->data<RePattern>().record->pattern, "(l+)(?P<tail>x)?");
    const ReMatch& match = slots.slot_ptr(90)->data<ReMatch>();
    EXPECT_EQ(match.index, 0u);
    EXPECT_EQ(match.spans->spans, (std::vector<size_t>{3, 5, 3, 5, re_engine::kNoPos, re_engine::kNoPos}));
    EXPECT_EQ(match.spans->program->group_names(), (std::vector<std::pair<std::string, uint32_t>>{{"tail", 2}}));
    EXPECT_EQ(match.subject.entry(), slots.slot_ptr(0));
    EXPECT_EQ(slots.slot_ptr(92)->data<Csv>().dialect->delimiter, uint32_t{'\t'});
    EXPECT_FALSE(slots.slot_ptr(94)->data<Csv>().values[1].is_present());
    EXPECT_EQ(slots.slot_ptr(96)->data<Csv>().dialect->quotechar, kNoChar);
    EXPECT_EQ(slots.slot_ptr(97)->data<OpenFile>().buffer->entry(), slots.slot_ptr(0));
    EXPECT_EQ(slots.slot_ptr(97)->data<OpenFile>().pending_read->offset, -2);
    EXPECT_EQ(slots.slot_ptr(98)->data<OpenFile>().mode, OpenFile::Mode::BufferedWriter);
    EXPECT_EQ(slots.slot_ptr(98)->data<OpenFile>().name_kind, OpenFile::NameKind::Bytes);
    EXPECT_EQ(std::get<DirScanState::Scandir>(slots.slot_ptr(100)->data<DirScan>().scan->data).children->at(1).name, "sub");
    EXPECT_EQ(slots.slot_ptr(116)->data<Itertools>().as<itertools::Permutations>().cycles, (std::vector<uint64_t>{3, 1}));
    EXPECT_EQ(slots.slot_ptr(118)->data<Itertools>().as<itertools::GroupBy>().current_grouper, HeapId(119));
    EXPECT_FALSE(slots.slot_ptr(108)->data<Itertools>().as<itertools::TakeWhile>().source.is_present());
    EXPECT_EQ(slots.slot_ptr(124)->data<DateTime>().fold, 1u);
    EXPECT_EQ(slots.slot_ptr(125)->data<GenericAlias>().origin.marker_id(), static_string_lookup("List"));
    {
        const DirScan& d = slots.slot_ptr(126)->data<DirScan>();
        const auto& w = std::get<DirScanState::Walk>(d.scan->data);
        EXPECT_EQ(d.extra, HeapId(3));
        EXPECT_EQ(d.error.entry(), slots.slot_ptr(69));
        EXPECT_EQ(d.value.entry(), slots.slot_ptr(16));
        ASSERT_EQ(w.stack.size(), 3u);
        EXPECT_EQ(w.stack[0].relative, std::optional<std::string>("sub"));
        EXPECT_FALSE(w.stack[1].relative.has_value());
        EXPECT_EQ(w.stack[2].dirs, (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(w.last->second, std::optional<std::string>(""));
        EXPECT_EQ(w.tree->children("")->at(1).name, "sub");
        EXPECT_TRUE(w.tree->entry("sub")->is_dir);
    }
    const ForwardRef& made = slots.slot_ptr(127)->data<ForwardRef>();
    EXPECT_TRUE(made.owner_derived);
    EXPECT_TRUE(made.values[0].is_none());
    EXPECT_EQ(made.arg.view(), "a forward reference's longer text");
    EXPECT_FALSE(slots.slot_ptr(128)->data<ForwardRef>().owner_derived);
    EXPECT_TRUE(slots.slot_ptr(128)->data<ForwardRef>().is_class());
    EXPECT_EQ(slots.slot_ptr(128)->data<ForwardRef>().values[1].entry(), slots.slot_ptr(21));
    EXPECT_EQ(slots.slot_ptr(129)->data<ForwardRef>().values[0].entry(), slots.slot_ptr(7));
    EXPECT_EQ(slots.slot_ptr(129)->data<ForwardRef>().precedence, 5u);
}

// One live slot's "D" item, as written, or the writer's refusal.
std::string payload_hex(auto payload) {
    HeapLoader l(ResourceTracker{}, 0);
    l.push_entry(1, 0, 0, std::move(payload));
    auto heap = l.finish(0, 0, std::nullopt, DecimalContexts{});
    if (!heap) return heap.error();
    cbor::Encoder e;
    auto r = write_heap_data(e, *heap->entries().slot_ptr(0), heap->entries(), nullptr);
    if (!r) return r.error();
    std::string hex;
    for (uint8_t b : e.take()) hex += fmt::format("{:02x}", b);
    return hex;
}

// A heap record cbor2 made (fuzz/snapshot/make_seeds.py, behind the fuzz target's selector byte)
// with one object of most kinds loads, and what it writes loads and writes the same again.
TEST(SnapshotHeapKindsTest, AHeapAnotherEncoderMadeLoads) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream file(std::string(root ? root : ".") + "/fuzz/snapshot/seeds/16_heap_kinds", std::ios::binary);
    const std::vector<uint8_t> seed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_GT(seed.size(), 1u) << "fuzz/snapshot/seeds/16_heap_kinds not found (ORVIK_SOURCE_DIR)";
    const std::vector<uint8_t> input(seed.begin() + 1, seed.end());
    SnapshotDecoder d(input);
    auto heap = read_heap(d);
    ASSERT_TRUE(heap.has_value()) << heap.error().text();
    EXPECT_EQ(heap->entries().count(), 34u);
    EXPECT_TRUE(heap->audit().empty());
    const std::vector<uint8_t> once = write(*heap);
    SnapshotDecoder again(once);
    auto back = read_heap(again);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(write(*back), once);
}

TEST(SnapshotHeapKindsTest, SetAndDictIteratorsAreIndefiniteMapsOfSixEntries) {
    Heap heap = every_kind();
    for (uint64_t slot : {34u, 35u, 36u}) {
        SCOPED_TRACE(slot);
        cbor::Encoder e;
        ASSERT_TRUE(write_heap_data(e, *heap.entries().slot_ptr(slot), heap.entries(), nullptr).has_value());
        const std::vector<uint8_t> bytes = e.take();
        cbor::Decoder d(bytes);
        ASSERT_TRUE(d.read_map_header().has_value());  // the envelope
        ASSERT_TRUE(d.read_text().has_value());
        auto header = d.read_map_header();
        ASSERT_TRUE(header.has_value());
        EXPECT_FALSE(header->has_value()) << "a definite map";
        size_t entries = 0;
        while (!d.consume_break()) {
            ASSERT_TRUE(d.read_text().has_value());
            ASSERT_TRUE(d.skip().has_value());
            ++entries;
        }
        EXPECT_EQ(entries, 6u);
        EXPECT_TRUE(d.at_end());
    }
}

// The matches of one finditer share a record of spans; each is written with its own spans only,
// as a match that owns its record would be.
TEST(SnapshotHeapKindsTest, AMatchOfASharedRecordWritesItsOwnSpans) {
    const auto program = (*build_pattern_record("(l)", 0, std::nullopt))->regex;
    auto shared = single_match_spans(program, {2, 3, 2, 3, 3, 4, 3, 4});
    auto match = [&](std::shared_ptr<const ReMatchSpans> spans, uint32_t index) {
        ReMatch m;
        m.subject = Value::inline_string("hallo");
        m.spans = std::move(spans);
        m.index = index;
        m.all_ascii = true;
        return m;
    };
    const std::string second = payload_hex(match(shared, 1));
    EXPECT_EQ(second, payload_hex(match(single_match_spans(program, {3, 4, 3, 4}), 0)));
    EXPECT_NE(second, payload_hex(match(shared, 0)));
}

TEST(SnapshotHeapKindsTest, StatesWithNoFormAreRefusedByTheWriter) {
    // A class origin has no form.
    EXPECT_EQ(payload_hex(GenericAlias{R(0), Value::none()}), "a generic alias whose origin is neither a builtin type nor a typing name");
    EXPECT_EQ(payload_hex(StringIterator{Value::intern_string(StringId(200)), 0}),
              "a string iterator over an interned string needs the interns");
    // A field's name is written as its interned string's id.
    DataclassField named;
    named.name = RcStr("x");
    EXPECT_EQ(payload_hex(std::move(named)), "a dataclass field named `x`, which is not an interned string");
    EXPECT_EQ(payload_hex(DataclassParams{4}), "dataclass parameters with the flags 0x4");
    EXPECT_EQ(payload_hex(Exception{SimpleException{ExcType::KeyError, "k", nullptr, nullptr}, HeapId(0)}),
              "an exception whose arguments are more than its message");
    // A top-down walk hands out its directory names with the directory they belong to.
    DirScan walk;
    walk.state = 0;
    walk.scan = std::make_shared<DirScanState>(
        DirScanState{DirScanState::Walk{std::make_shared<const types::ScanIndex>(), false, true, false, false, {}, std::nullopt}});
    walk.extra = HeapId(0);
    EXPECT_EQ(payload_hex(std::move(walk)), "a directory walk whose last result and its directory names disagree");
    ForwardRef made;
    made.arg = RcStr("T");
    made.owner_derived = true;
    made.values[0] = R(0);
    EXPECT_EQ(payload_hex(std::move(made)), "a forward reference made by its constructor with globals of its own");
    ForwardRef extra;
    extra.arg = RcStr("T");
    extra.extra = HeapId(0);
    EXPECT_EQ(payload_hex(std::move(extra)), "a forward reference holding an extra object");
}

}  // namespace
}  // namespace orvik::snapshot

namespace orvik::snapshot {
namespace {

// Function objects and string iterators against the interns they name.
TEST(SnapshotHeapKindsTest, FunctionsAndInternedStringsAgreeWithTheInterns) {
    InternParts parts;
    parts.strings.push_back(InternEntry::owned("h\xC3\xA9llo"));
    auto record = std::make_shared<FunctionRecord>();
    record->namespace_size = 2;
    record->default_count = 1;
    record->free_var_slots = {1};
    parts.functions.push_back(record);
    auto plain = std::make_shared<FunctionRecord>(*record);  // the same without free variables
    plain->free_var_slots.clear();
    parts.functions.push_back(plain);
    auto interns = rebuild_interner_maps(std::move(parts));
    ASSERT_TRUE(interns.has_value()) << interns.error();

    auto check = [&](auto payload) -> std::string {
        HeapLoader l(ResourceTracker{}, 0);
        l.push_entry(2, 0, 0, Cell{Value::none()});
        l.push_entry(1, 0, 0, std::move(payload));
        auto heap = l.finish(0, 0, std::nullopt, DecimalContexts{});
        if (!heap) return heap.error();
        auto r = check_heap_against_interns(*heap, *interns);
        return r ? "ok" : r.error().text();
    };
    const Value interned = Value::intern_string(StringId(129));
    EXPECT_EQ(check(Closure{FunctionId(0), {HeapId(0)}, {I(1)}, std::nullopt}), "ok");
    EXPECT_EQ(check(Closure{FunctionId(0), {}, {I(1)}, std::nullopt}), "decode error: snapshot heap entry 1 has 0 cells for 1 free variables");
    EXPECT_EQ(check(Closure{FunctionId(0), {HeapId(0), HeapId(0)}, {I(1)}, std::nullopt}),
              "decode error: snapshot heap entry 1 has 2 cells for 1 free variables");
    EXPECT_EQ(check(Function{FunctionId(0), {I(1)}, std::nullopt}),
              "decode error: snapshot heap entry 1 has no cells for 1 free variables");
    EXPECT_EQ(check(Function{FunctionId(1), {}, std::nullopt}), "decode error: snapshot heap entry 1 has 0 defaults for the function's 1");
    EXPECT_EQ(check(Function{FunctionId(1), {I(1)}, std::nullopt}), "ok");
    EXPECT_EQ(check(Function{FunctionId(5), {I(1)}, std::nullopt}),
              "decode error: snapshot heap entry 1 names function 5, which does not exist");
    EXPECT_EQ(check(Coroutine{FunctionId(0), {I(1)}, Coroutine::State::New, std::nullopt}),
              "decode error: snapshot heap entry 1 holds 1 local slots of the function's 2");
    EXPECT_EQ(check(Coroutine{FunctionId(0), {}, Coroutine::State::Completed, std::nullopt}), "ok");
    EXPECT_EQ(check(StringIterator{interned, 3}), "ok");
    EXPECT_EQ(check(StringIterator{interned, 2}),
              "decode error: snapshot heap entry 1 is a string iterator whose offset is not on a character boundary");
    EXPECT_EQ(check(StringIterator{Value::intern_string(StringId(130)), 0}),
              "decode error: snapshot heap entry 1 names interned string 130, which does not exist");
}

}  // namespace
}  // namespace orvik::snapshot

namespace orvik::snapshot {
namespace {

// A stored hash is not trusted: each key the loader can hash itself gets the hash this build
// computes, and lookups under it find the entry.
TEST(SnapshotHeapKindsTest, StoredHashesOfKeysHashedWithoutCodeAreRecomputed) {
    InternParts parts;
    parts.strings.push_back(InternEntry::owned("interned key"));
    auto interns = rebuild_interner_maps(std::move(parts));
    ASSERT_TRUE(interns.has_value()) << interns.error();

    HeapLoader l(ResourceTracker{}, 0);
    l.push_entry(3, 0, 0, Str{"a heap string used as a key", 0});  // 0
    const std::vector<Value> keys = {I(5), Value::floating(2.5), Value::inline_string("ab"), R(0),
                                     Value::intern_string(StringId(129)), Value::intern_string(StringId('q'))};
    {
        Dict d;
        d.table = table({});
        uint64_t forged = 1;
        for (const Value& k : keys) d.table.entries.push_back(DictEntry{k, Value::none(), forged++});
        d.table.entries.push_back(DictEntry{Value::undefined(), Value::undefined(), 0});
        d.table.rebuild_index();
        d.contains_refs = true;
        l.push_entry(1, 0, 0, std::move(d));  // 1
    }
    {
        std::vector<SetEntry> elements;
        uint64_t forged = 100;
        for (const Value& k : keys) elements.push_back(SetEntry{k, forged++});
        l.push_entry(1, 0, 0, FrozenSet{set_table(std::move(elements)), 0});  // 2
    }
    auto heap = l.finish(0, 0, std::nullopt, DecimalContexts{});
    ASSERT_TRUE(heap.has_value()) << heap.error();
    ASSERT_TRUE(check_heap_against_interns(*heap, *interns).has_value());

    auto found = [](const auto& t, uint64_t position) {
        bool hit = false;
        t.for_each_hash_match(t.entries[position].hash, [&](uint64_t p, const auto&) { return hit = p == position; });
        return hit;
    };
    const Dict& d = heap->entries().slot_ptr(1)->data<Dict>();
    const FrozenSet& f = heap->entries().slot_ptr(2)->data<FrozenSet>();
    for (size_t k = 0; k < keys.size(); ++k) {
        SCOPED_TRACE(k);
        const std::optional<uint64_t> h = plain_hash(d.table.entries[k].key, *heap, *interns);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(d.table.entries[k].hash, *h);
        EXPECT_EQ(f.table.entries[k].hash, *h);
        EXPECT_TRUE(found(d.table, k));
        EXPECT_TRUE(found(f.table, k));
    }
    // The deleted position keeps its place and holds nothing.
    EXPECT_EQ(d.table.entries.back().hash, 0u);
    EXPECT_EQ(d.table.live_count(), keys.size());
}

}  // namespace
}  // namespace orvik::snapshot
