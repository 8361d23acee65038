// The collector's child walks, kind by kind: for every kind that can close a cycle, a cycle
// through it is freed once nothing outside holds it, and survives with its counts restored while
// something does.
#include <gtest/gtest.h>

#include <set>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

using testing::count_of;
using testing::list_of;
using testing::list_push;

Value key(uint32_t id) { return Value::intern_string(StringId(id)); }

// Each case makes an object of `kind` that owns `target` (a counted reference to a list), so
// the list holding the object back closes a cycle through the kind.
struct KindCase {
    HeapKind kind;
    const char* what;
    Value (*make)(Heap&, Value target);
};

const KindCase kCases[] = {
    {HeapKind::List, "item", [](Heap& h, Value t) { return list_of(h, {t}); }},
    {HeapKind::Deque, "item", [](Heap& h, Value t) {
         Deque d;
         d.buffer = {t};
         d.len = 1;
         d.contains_refs = true;
         return h.allocate_value(std::move(d));
     }},
    {HeapKind::Tuple, "item", [](Heap& h, Value t) {
         Value items[] = {Value::integer(1), t};
         return h.allocate_value(Tuple(items));
     }},
    {HeapKind::NamedTuple, "item", [](Heap& h, Value t) {
         NamedTuple n = NamedTuple::make(RcStr("P"), {StringId(120)}, {t});
         n.contains_refs = true;
         return h.allocate_value(std::move(n));
     }},
    {HeapKind::NamedTupleClass, "default", [](Heap& h, Value t) {
         NamedTupleClass c;
         c.name = RcStr("P");
         c.field_names = {StringId(120)};
         c.defaults = {t};
         c.contains_refs = true;
         return h.allocate_value(std::move(c));
     }},
    {HeapKind::Dict, "value", [](Heap& h, Value t) {
         Dict d;
         d.table.append_new(key(120), t, 7);
         d.contains_refs = true;
         return h.allocate_value(std::move(d));
     }},
    {HeapKind::Dict, "default factory", [](Heap& h, Value t) {
         Dict d;
         d.flavour = std::make_unique<DictFlavour>(DictFlavour{DictFlavour::Kind::DefaultFactory, t});
         return h.allocate_value(std::move(d));
     }},
    {HeapKind::DictKeysView, "dict", [](Heap& h, Value t) { return h.allocate_value(DictKeysView{t.heap_id()}); }},
    {HeapKind::DictItemsView, "dict", [](Heap& h, Value t) { return h.allocate_value(DictItemsView{t.heap_id()}); }},
    {HeapKind::DictValuesView, "dict", [](Heap& h, Value t) { return h.allocate_value(DictValuesView{t.heap_id()}); }},
    {HeapKind::Set, "member", [](Heap& h, Value t) {
         Set s;
         s.table.push_new(SetEntry{t, 5});
         return h.allocate_value(std::move(s));
     }},
    {HeapKind::FrozenSet, "member", [](Heap& h, Value t) {
         FrozenSet s;
         s.table.push_new(SetEntry{t, 5});
         return h.allocate_value(std::move(s));
     }},
    {HeapKind::Closure, "default", [](Heap& h, Value t) {
         return h.allocate_value(Closure{FunctionId(0), {}, {t}, std::nullopt});
     }},
    {HeapKind::Closure, "binding", [](Heap& h, Value t) {
         return h.allocate_value(Closure{FunctionId(0), {}, {}, t.heap_id()});
     }},
    {HeapKind::Function, "default", [](Heap& h, Value t) {
         return h.allocate_value(Function{FunctionId(0), {Value::none(), t}, std::nullopt});
     }},
    {HeapKind::Function, "binding", [](Heap& h, Value t) {
         return h.allocate_value(Function{FunctionId(0), {}, t.heap_id()});
     }},
    {HeapKind::Cell, "value", [](Heap& h, Value t) { return h.allocate_value(Cell{t}); }},
    {HeapKind::Exception, "arguments", [](Heap& h, Value t) {
         Value items[] = {t};
         Exception e;
         e.args = h.allocate(Tuple(items));
         return h.allocate_value(std::move(e));
     }},
    {HeapKind::HostClass, "attribute", [](Heap& h, Value t) {
         HostClass instance;
         instance.class_id = h.allocate(HostClassType{});
         instance.attrs.append_new(key(120), t, 1);
         return h.allocate_value(std::move(instance));
     }},
    {HeapKind::HostClassType, "attribute", [](Heap& h, Value t) {
         HostClassType cls;
         cls.attrs.append_new(key(120), t, 1);
         return h.allocate_value(std::move(cls));
     }},
    {HeapKind::Class, "namespace", [](Heap& h, Value t) {
         Class cls;
         cls.namespace_.append_new(key(120), t, 1);
         return h.allocate_value(std::move(cls));
     }},
    {HeapKind::Class, "base", [](Heap& h, Value t) {
         Class cls;
         cls.bases = {t};
         return h.allocate_value(std::move(cls));
     }},
    {HeapKind::Instance, "attribute", [](Heap& h, Value t) {
         Instance inst;
         inst.class_id = h.allocate(Class{});
         inst.attrs.append_new(key(120), t, 1);
         return h.allocate_value(std::move(inst));
     }},
    {HeapKind::BoundMethod, "function", [](Heap& h, Value t) {
         return h.allocate_value(BoundMethod{Value::none(), t});
     }},
    {HeapKind::DataclassField, "default", [](Heap& h, Value t) {
         DataclassField f;
         f.default_value() = t;
         return h.allocate_value(std::move(f));
     }},
    {HeapKind::DataclassField, "annotation", [](Heap& h, Value t) {
         DataclassField f;
         f.annotation = t;
         return h.allocate_value(std::move(f));
     }},
    {HeapKind::DataclassMethod, "init default", [](Heap& h, Value t) {
         DataclassMethod m;
         m.fields = {StringId(120)};
         m.defaults = {DataclassMethod::Default::Default};
         m.init_values = {t};
         return h.allocate_value(std::move(m));
     }},
    {HeapKind::ListIterator, "list", [](Heap& h, Value t) { return h.allocate_value(ListIterator{t.heap_id()}); }},
    {HeapKind::DequeIterator, "deque", [](Heap& h, Value t) { return h.allocate_value(DequeIterator{t.heap_id()}); }},
    {HeapKind::TupleIterator, "tuple", [](Heap& h, Value t) { return h.allocate_value(TupleIterator{t.heap_id()}); }},
    {HeapKind::DictKeyIterator, "dict", [](Heap& h, Value t) { return h.allocate_value(DictKeyIterator{t.heap_id()}); }},
    {HeapKind::DictItemIterator, "dict", [](Heap& h, Value t) { return h.allocate_value(DictItemIterator{t.heap_id()}); }},
    {HeapKind::DictValueIterator, "dict", [](Heap& h, Value t) {
         return h.allocate_value(DictValueIterator{t.heap_id()});
     }},
    {HeapKind::SetIterator, "set", [](Heap& h, Value t) {
         SetIterator it;
         it.set = t.heap_id();
         return h.allocate_value(std::move(it));
     }},
    {HeapKind::CallableIterator, "sentinel", [](Heap& h, Value t) {
         return h.allocate_value(CallableIterator{Value::none(), t, false});
     }},
    {HeapKind::MapFilter, "iterator", [](Heap& h, Value t) {
         return h.allocate_value(MapFilter{false, false, Value::none(), t});
     }},
    {HeapKind::Module, "attribute", [](Heap& h, Value t) {
         Module m;
         m.attrs.append_new(key(120), t, 1);
         m.contains_refs = true;
         return h.allocate_value(std::move(m));
     }},
    {HeapKind::Coroutine, "globals", [](Heap& h, Value t) {
         Coroutine c;
         c.globals = t.heap_id();
         return h.allocate_value(std::move(c));
     }},
    {HeapKind::GatherFuture, "item", [](Heap& h, Value t) {
         GatherFuture g;
         g.items = {t};
         return h.allocate_value(std::move(g));
     }},
    {HeapKind::ExternalFuture, "result", [](Heap& h, Value t) {
         ExternalFuture f;
         f.state = ExternalFuture::State::Resolved;
         f.result = t;
         return h.allocate_value(std::move(f));
     }},
    {HeapKind::Task, "result", [](Heap& h, Value t) {
         Task task;
         task.coroutine = h.allocate(Coroutine{});
         task.state = Task::State::Completed;
         task.result = t;
         return h.allocate_value(std::move(task));
     }},
    {HeapKind::WaitFuture, "input", [](Heap& h, Value t) {
         WaitFuture w;
         w.state = WaitFuture::State::Pending;
         w.inputs = {t};
         return h.allocate_value(std::move(w));
     }},
    {HeapKind::Itertools, "groupby key function", [](Heap& h, Value t) {
         itertools::GroupBy g;
         g.keyfunc = t;
         return h.allocate_value(Itertools{std::move(g)});
     }},
    {HeapKind::Itertools, "zip_longest fill value", [](Heap& h, Value t) {
         itertools::ZipLongest z;
         z.fillvalue = t;
         return h.allocate_value(Itertools{std::move(z)});
     }},
    {HeapKind::Itertools, "accumulate total", [](Heap& h, Value t) {
         itertools::Accumulate a;
         a.total = t;
         return h.allocate_value(Itertools{std::move(a)});
     }},
    {HeapKind::Partial, "argument", [](Heap& h, Value t) {
         Partial p;
         p.args = {t};
         return h.allocate_value(std::move(p));
     }},
    {HeapKind::GenericAlias, "argument", [](Heap& h, Value t) {
         return h.allocate_value(GenericAlias{Value::none(), t});
     }},
    {HeapKind::Union, "arguments", [](Heap& h, Value t) { return h.allocate_value(Union{t}); }},
    {HeapKind::ForwardRef, "owner", [](Heap& h, Value t) {
         ForwardRef r;
         r.values[1] = t;
         return h.allocate_value(std::move(r));
     }},
    {HeapKind::ForwardRef, "module", [](Heap& h, Value t) {
         ForwardRef r;
         r.module = t;
         return h.allocate_value(std::move(r));
     }},
    {HeapKind::LruCache, "cache entry", [](Heap& h, Value t) {
         LruCache c;
         c.cache.push_new(LruEntry{{Value::integer(1), t, 3}, 1});
         return h.allocate_value(std::move(c));
     }},
    {HeapKind::DirScan, "walk error", [](Heap& h, Value t) {
         return h.allocate_value(DirScan{0, Value::none(), std::nullopt, t, nullptr});
     }},
    {HeapKind::Csv, "held value", [](Heap& h, Value t) {
         Csv c;
         c.values = {t};
         return h.allocate_value(std::move(c));
     }},
    {HeapKind::Csv, "held object", [](Heap& h, Value t) {
         Csv c;
         c.ids = {t.heap_id()};
         return h.allocate_value(std::move(c));
     }},
};

TEST(CollectorKindsTest, EveryKindThatCanCloseACycleHasACase) {
    std::set<HeapKind> covered;
    for (const KindCase& c : kCases) covered.insert(c.kind);
    for (size_t k = 0; k < kHeapKindCount; ++k) {
        if (kHeapKindInfo[k].candidate == CandidateRule::No) continue;
        EXPECT_TRUE(covered.contains(static_cast<HeapKind>(k))) << kHeapKindInfo[k].name << " has no cycle case";
    }
}

TEST(CollectorKindsTest, ACycleThroughEachKindIsFreedWhenNothingHoldsIt) {
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << kHeapKindInfo[static_cast<size_t>(c.kind)].name << " " << c.what);
        Heap heap;
        const uint64_t before = heap.live_count();
        Value holder = list_of(heap, {});
        heap.inc_ref(holder.heap_id());
        Value obj = c.make(heap, holder);
        ASSERT_EQ(obj.entry()->kind(), c.kind);
        list_push(heap, holder, obj);
        heap.release(obj);
        heap.release(holder);
        ASSERT_GT(heap.live_count(), before);  // counting alone frees nothing of a cycle
        heap.collect_garbage();
        EXPECT_EQ(heap.live_count(), before);
        EXPECT_TRUE(heap.audit().empty());
    }
}

TEST(CollectorKindsTest, ACycleThroughEachKindHeldFromOutsideKeepsItsCounts) {
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << kHeapKindInfo[static_cast<size_t>(c.kind)].name << " " << c.what);
        Heap heap;
        Value outside = list_of(heap, {});
        Value holder = list_of(heap, {});
        heap.inc_ref(holder.heap_id());
        Value obj = c.make(heap, holder);
        list_push(heap, holder, obj);
        list_push(heap, outside, holder);
        heap.release(obj);
        heap.release(holder);  // left: the object's reference and the outside list's
        const uint64_t live = heap.live_count();
        const uint64_t holder_count = count_of(holder), obj_count = count_of(obj);
        EXPECT_EQ(heap.collect_garbage(), 0u);
        EXPECT_EQ(heap.live_count(), live);
        EXPECT_EQ(count_of(holder), holder_count);
        EXPECT_EQ(count_of(obj), obj_count);
        EXPECT_TRUE(heap.audit().empty());
        heap.release(outside);
        heap.collect_garbage();
        EXPECT_EQ(heap.live_count(), 0u);
    }
}

}  // namespace
}  // namespace orvik
