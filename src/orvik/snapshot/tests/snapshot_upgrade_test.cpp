// Snapshots of the older formats: a dataclass stored without its generated methods gets them
// back, and the code of an eval text that begins with white space has its ranges moved onto the
// text's own bytes.
#include "orvik/snapshot/upgrade.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/bytecode/code.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/load.h"
#include "orvik/intern/interns.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/session_dump.h"
#include "orvik/source/source_entry.h"

namespace orvik::snapshot {
namespace {

Value R(uint32_t id) { return Value::ref_unresolved(HeapId(id)); }

struct Legacy {
    Interns interns;
    Value key(std::string_view text) { return Value::intern_string(interns.intern(text)); }
    // A namespace or field dict; the stored hashes are recomputed by the interns check.
    DictStorage table(std::vector<std::pair<Value, Value>> items) {
        DictStorage t = DictStorage::with_capacity(items.size());
        for (auto& [k, v] : items) t.entries.push_back(DictEntry{k, v, 1});
        t.rebuild_index();
        return t;
    }
    Dict dict(std::vector<std::pair<Value, Value>> items) {
        Dict d;
        d.table = table(std::move(items));
        d.contains_refs = true;
        return d;
    }
    Class cls(std::string_view name, std::vector<std::pair<Value, Value>> items) {
        Class c;
        c.name = RcStr(name);
        c.namespace_ = table(std::move(items));
        return c;
    }
};

DataclassField field(std::string_view name, std::optional<Value> dflt = std::nullopt) {
    DataclassField f;
    f.name = RcStr(name);
    if (dflt) f.default_value() = *dflt;
    return f;
}

// Classes in the layout of format 13: `P(x, y=3)` with eq, `F(x)` frozen with its own
// `__repr__`, `Half` with parameters but no field dict, `Odd` whose field dict is a list.
Heap legacy_heap(Legacy& s) {
    HeapLoader l(ResourceTracker{}, 0);
    auto push = [&](auto payload) { l.push_entry(1, 0, 0, std::move(payload)); };
    push(field("x"));                                                          // 0
    push(field("y", Value::integer(3)));                                       // 1
    push(s.dict({{s.key("x"), R(0)}, {s.key("y"), R(1)}}));                    // 2
    push(DataclassParams{DataclassParams::kEq});                               // 3
    push(s.cls("P", {{s.key("__dataclass_params__"), R(3)}, {s.key("__dataclass_fields__"), R(2)}}));  // 4
    push(field("x"));                                                          // 5
    push(s.dict({{s.key("x"), R(5)}}));                                        // 6
    push(DataclassParams{DataclassParams::kEq | DataclassParams::kFrozen});    // 7
    push(s.cls("F", {{s.key("__dataclass_params__"), R(7)},
                     {s.key("__dataclass_fields__"), R(6)},
                     {s.key("__repr__"), Value::integer(1)}}));                // 8
    push(DataclassParams{DataclassParams::kEq});                               // 9
    push(s.cls("Half", {{s.key("__dataclass_params__"), R(9)}}));              // 10
    push(DataclassParams{DataclassParams::kEq});                               // 11
    push(List{{}, false});                                                     // 12
    push(s.cls("Odd", {{s.key("__dataclass_params__"), R(11)}, {s.key("__dataclass_fields__"), R(12)}}));  // 13
    auto heap = l.finish(0, 0, std::nullopt, DecimalContexts{});
    EXPECT_TRUE(heap.has_value()) << heap.error();
    return std::move(*heap);
}

// The legacy heap through the writer, in the envelope of `version`, and back.
Heap through_dump(Legacy& s, uint16_t version) {
    Heap original = legacy_heap(s);
    EXPECT_TRUE(check_heap_against_interns(original, s.interns).has_value());
    SessionDumpForm dump;
    dump.script_name = "main.py";
    dump.version = version;
    bool written = false;
    const auto bytes = write_session_dump(dump, [&](cbor::Encoder& e) { written = write_heap(e, original, &s.interns).has_value(); });
    EXPECT_TRUE(written);
    EXPECT_EQ(bytes[6], version & 0xFF);
    std::optional<Heap> loaded;
    auto back = read_session_dump(bytes, [&](SnapshotDecoder& d, SessionStateKind) -> cbor::DecodeResult<void> {
        auto heap = read_heap(d);
        if (!heap) return std::unexpected(heap.error());
        loaded.emplace(std::move(*heap));
        return {};
    });
    EXPECT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(back->version, version);
    EXPECT_TRUE(loaded && check_heap_against_interns(*loaded, s.interns).has_value());
    return std::move(*loaded);
}

// Whether `v` is there and is `want` bit for bit.
bool holds(const std::optional<Value>& v, Value want) { return v && same_bits(*v, want); }

const DictStorage& namespace_of(Heap& heap, uint32_t id) { return heap.entries().slot_ptr(id)->data<Class>().namespace_; }

std::optional<Value> attr(Legacy& s, Heap& heap, uint32_t cls, std::string_view name) {
    return dict_get_str(namespace_of(heap, cls), name, heap, s.interns);
}

// The generated method a class holds under `name`, if it holds one.
const DataclassMethod* method(Legacy& s, Heap& heap, uint32_t cls, std::string_view name) {
    std::optional<Value> v = attr(s, heap, cls, name);
    if (!v || !v->is_ref() || v->entry()->kind() != HeapKind::DataclassMethod) return nullptr;
    return &v->entry()->data<DataclassMethod>();
}

TEST(SnapshotUpgradeTest, AFormat13DataclassGetsItsGeneratedMethods) {
    Legacy s;
    Heap heap = through_dump(s, 13);
    upgrade_legacy_snapshot(13, heap, s.interns);
    const StringId x = s.interns.intern("x"), y = s.interns.intern("y");

    using K = DataclassMethod::Kind;
    const DataclassMethod* init = method(s, heap, 4, "__init__");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->kind, K::Init);
    EXPECT_EQ(init->class_name, RcStr("P"));
    EXPECT_EQ(init->fields, (std::vector<StringId>{x, y}));
    EXPECT_EQ(init->defaults, (std::vector{DataclassMethod::Default::Unsupplied, DataclassMethod::Default::Default}));
    ASSERT_EQ(init->init_values.size(), 2u);
    EXPECT_TRUE(same_bits(init->init_values[1], Value::integer(3)));
    EXPECT_FALSE(init->frozen);
    for (auto [name, kind] : {std::pair{"__repr__", K::Repr}, std::pair{"__eq__", K::Eq}}) {
        SCOPED_TRACE(name);
        const DataclassMethod* m = method(s, heap, 4, name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, kind);
        EXPECT_EQ(m->fields, (std::vector<StringId>{x, y}));
    }
    EXPECT_TRUE(holds(attr(s, heap, 4, "__hash__"), Value::none()));
    std::optional<Value> match_args = attr(s, heap, 4, "__match_args__");
    ASSERT_TRUE(match_args && match_args->is_ref() && match_args->entry()->kind() == HeapKind::Tuple);
    const auto items = match_args->entry()->data<Tuple>().items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(same_bits(items[0], Value::intern_string(x)));
    EXPECT_TRUE(same_bits(items[1], Value::intern_string(y)));
    EXPECT_EQ(method(s, heap, 4, "__setattr__"), nullptr);

    // The frozen class: its own __repr__ stays, the frozen methods and the generated hash come.
    EXPECT_TRUE(holds(attr(s, heap, 8, "__repr__"), Value::integer(1)));
    for (auto [name, kind] : {std::pair{"__init__", K::Init}, std::pair{"__eq__", K::Eq}, std::pair{"__hash__", K::Hash},
                              std::pair{"__setattr__", K::FrozenSetattr}, std::pair{"__delattr__", K::FrozenDelattr}}) {
        SCOPED_TRACE(name);
        const DataclassMethod* m = method(s, heap, 8, name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, kind);
    }
    EXPECT_TRUE(method(s, heap, 8, "__init__")->frozen);

    // Without both entries in their kinds, a class is left as it was.
    EXPECT_EQ(namespace_of(heap, 10).live_count(), 1u);
    EXPECT_EQ(namespace_of(heap, 13).live_count(), 2u);
    EXPECT_TRUE(heap.audit().empty()) << heap.audit().front();
}

TEST(SnapshotUpgradeTest, FormatsFrom14OnKeepTheirClassesAsStored) {
    for (uint16_t version : {14, 15, 16}) {
        SCOPED_TRACE(version);
        Legacy s;
        Heap heap = through_dump(s, version);
        upgrade_legacy_snapshot(version, heap, s.interns);
        EXPECT_EQ(namespace_of(heap, 4).live_count(), 2u);
        EXPECT_EQ(namespace_of(heap, 8).live_count(), 3u);
    }
}

constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

CodeRange at(uint32_t source, uint32_t start, uint32_t end) { return CodeRange{kEvalSourceBase + source, start, end}; }

struct Sources {
    Interns interns;
    std::shared_ptr<const Code> shared;
    Sources() {
        interns.add_eval_source(RcStr("  x = 1"));    // 0: two bytes of white space, then a name
        interns.add_eval_source(RcStr("y = 2"));      // 1: none
        interns.add_eval_source(RcStr("\t\tpass"));    // 2: two tabs
        interns.add_eval_source(RcStr("\xE2\x80\x83z"));  // 3: an em space, white space the lexer refuses
        Code code;
        code.locations = {LocationEntry{0, at(0, 1, 3), at(1, 0, 1)}, LocationEntry{2, at(1, 0, 2), at(0, 4, 5)},
                          LocationEntry{4, at(0, 0, kMax - 1), std::nullopt}, LocationEntry{6, at(2, 1, 2), at(3, 0, 1)}};
        shared = std::make_shared<const Code>(std::move(code));
        for (CodeRange r : {at(0, 0, 5), at(0, 0, 7), at(0, kMax - 5, kMax - 1), at(1, 0, 3), at(2, 0, 3), at(3, 0, 2),
                            CodeRange{0, 0, 5}}) {
            auto f = std::make_shared<FunctionRecord>();
            f->range = r;
            f->code = shared;
            interns.add_function(std::move(f));
        }
    }
    CodeRange range(uint32_t f) const { return interns.get_function(FunctionId(f)).range; }
    std::vector<LocationEntry> locations(uint32_t f) const { return interns.get_function(FunctionId(f)).code->locations; }
};

// Below format 15 the ranges move; 15 and 16 keep them as stored.
TEST(SnapshotUpgradeTest, RangesOfCodeFromATextThatBeginsWithWhiteSpaceMoveOntoItsBytes) {
    const std::vector<CodeRange> stored = {at(0, 0, 5), at(0, 0, 7), at(0, kMax - 5, kMax - 1), at(1, 0, 3),
                                           at(2, 0, 3), at(3, 0, 2), CodeRange{0, 0, 5}};
    const std::vector<CodeRange> moved = {at(0, 2, 7), at(0, 0, 7) /* the whole text: its module code */,
                                          at(0, kMax - 3, kMax), at(1, 0, 3), at(2, 2, 5), at(3, 0, 2), CodeRange{0, 0, 5}};
    const std::vector<LocationEntry> moved_locations = {
        LocationEntry{0, at(0, 3, 5), at(1, 0, 1)}, LocationEntry{2, at(1, 0, 2), at(0, 6, 7)},
        LocationEntry{4, at(0, 2, kMax), std::nullopt}, LocationEntry{6, at(2, 3, 4), at(3, 0, 1)}};
    for (uint16_t version : {13, 14, 15, 16}) {
        SCOPED_TRACE(version);
        Sources s;
        const std::vector<LocationEntry> stored_locations = s.shared->locations;
        Heap heap;
        upgrade_legacy_snapshot(version, heap, s.interns);
        const bool moves = version < 15;
        for (uint32_t f = 0; f < stored.size(); ++f) {
            SCOPED_TRACE(f);
            EXPECT_EQ(s.range(f), moves ? moved[f] : stored[f]);
            EXPECT_EQ(s.locations(f), moves ? moved_locations : stored_locations);
        }
        // The code the functions shared before is not changed under its other holders.
        EXPECT_EQ(s.shared->locations, stored_locations);
    }
}

}  // namespace
}  // namespace orvik::snapshot
