#include <gtest/gtest.h>

#include <string>

#include "orvik/heap/heap_data.h"
#include "orvik/runtime/identity.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/types/str_value.h"
#include "orvik/value/value_view.h"

namespace orvik {
namespace {

using testing::list_of;
using testing::str_of;

struct ViewFixture : ::testing::Test {
    Heap heap;
    Interns interns;

    Type builtin_type_of(Value v) {
        const TypeRef t = value_py_type(v, heap, interns);
        EXPECT_FALSE(t.is_class());
        return t.builtin;
    }
    Value new_class(std::vector<Value> bases, std::vector<std::pair<std::string, Value>> names) {
        return testing::class_of(heap, "C", std::move(bases), std::move(names));
    }
    Value new_instance(Value cls) { return testing::instance_of(heap, cls); }
};

TEST_F(ViewFixture, TypesOfImmediates) {
    struct Case {
        Value value;
        Type type;
    } cases[] = {
        {Value::none(), Type::NoneType},
        {Value::ellipsis(), Type::Ellipsis},
        {Value::not_implemented(), Type::NotImplementedType},
        {Value::boolean(false), Type::Bool},
        {Value::integer(5), Type::Int},
        {Value::intern_long_int(LongIntId(0)), Type::Int},
        {Value::floating(0.5), Type::Float},
        {Value::inline_string("ab"), Type::Str},
        {Value::intern_string(StringId(65)), Type::Str},
        {Value::intern_bytes(BytesId(0)), Type::Bytes},
        {builtin_function_value(Builtins::Len), Type::BuiltinFunction},
        {builtin_type_value(Type::Int), Type::Type},
        {builtin_type_value(Type::KeyError), Type::Type},
        {Value::module_function(3, 3), Type::BuiltinFunction},
        {Value::def_function(FunctionId(0)), Type::Function},
        {marker_value<StaticStrings::Missing>(), Type::MissingType},
        {marker_value<StaticStrings::Stdout>(), Type::TextIOWrapper},
        {marker_value<StaticStrings::Stderr>(), Type::TextIOWrapper},
        {Value::marker(sid(StaticStrings::EmptyString)), Type::SpecialForm},
        {Value::property(), Type::Property},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(type_name(c.type));
        EXPECT_EQ(builtin_type_of(c.value), c.type);
    }
    EXPECT_EQ(ValueView::of(Value::intern_long_int(LongIntId(0)), heap).int_selector(), 1u);
    EXPECT_FALSE(ValueView::of(Value::none(), heap).heap_id());
}

TEST_F(ViewFixture, TypesOfHeapObjectsFollowTheirSelectors) {
    auto dict_with = [&](std::optional<DictFlavour::Kind> flavour) {
        Dict d;
        if (flavour) d.flavour = std::make_unique<DictFlavour>(DictFlavour{*flavour, Value::none()});
        return heap.allocate_value(std::move(d));
    };
    auto hash_object = [&](uint8_t algorithm) { return heap.allocate_value(HashObject{algorithm, {}}); };
    auto dir_scan = [&](uint8_t state) {
        DirScan d;
        d.state = state;
        return heap.allocate_value(std::move(d));
    };
    auto csv = [&](uint8_t kind) {
        Csv c;
        c.sub_kind = kind;
        return heap.allocate_value(std::move(c));
    };
    auto iter_object = [&](Itertools::State state) { return heap.allocate_value(Itertools{std::move(state)}); };
    auto open_file = [&](OpenFile::Mode mode) {
        OpenFile f;
        f.mode = mode;
        return heap.allocate_value(std::move(f));
    };
    auto exception = [&](ExcType t) {
        Exception e;
        e.exc.exc_type = t;
        return heap.allocate_value(std::move(e));
    };
    auto str_iter = [&](Value s) { return heap.allocate_value(StringIterator{s, 0}); };
    MapFilter filter;
    filter.is_filter = true;
    struct Case {
        const char* what;
        Value value;
        Type type;
    } cases[] = {
        {"str", str_of(heap, "a heap string of some length"), Type::Str},
        {"list", list_of(heap, {}), Type::List},
        {"long int", heap.allocate_value(LongInt{types::BigInt(7)}), Type::Int},
        {"dict", dict_with(std::nullopt), Type::Dict},
        {"defaultdict", dict_with(DictFlavour::Kind::DefaultFactory), Type::DefaultDict},
        {"Counter", dict_with(DictFlavour::Kind::Counter), Type::Counter},
        {"ascii iterator", str_iter(Value::inline_string("ab")), Type::StrAsciiIterator},
        {"interned ascii iterator", str_iter(Value::intern_string(StringId(97))), Type::StrAsciiIterator},
        {"non-ascii iterator", str_iter(Value::inline_string("a\xc3\xa9")), Type::StrIterator},
        {"map", heap.allocate_value(MapFilter{}), Type::Map},
        {"filter", heap.allocate_value(std::move(filter)), Type::Filter},
        {"text file", open_file(OpenFile::Mode::Text), Type::TextIOWrapper},
        {"buffered random", open_file(OpenFile::Mode::BufferedRandom), Type::BufferedRandom},
        {"sha256", hash_object(3), Type::HashlibHash},
        {"shake", hash_object(10), Type::HashlibHashXof},
        {"shake_256", hash_object(11), Type::HashlibHashXof},
        {"blake2b", hash_object(12), Type::Blake2b},
        {"blake2s", hash_object(13), Type::Blake2s},
        {"walk", dir_scan(0), Type::WalkGenerator},
        {"entry", dir_scan(3), Type::DirEntry},
        {"scandir", dir_scan(4), Type::ScandirIterator},
        {"dict reader state", csv(10), Type::CsvDictReader},
        {"reader", csv(49), Type::CsvReader},
        {"writer", csv(50), Type::CsvWriter},
        {"dict reader", csv(51), Type::CsvDictReader},
        {"dict writer", csv(52), Type::CsvDictWriter},
        {"dialect", csv(53), Type::CsvDialect},
        {"count", iter_object(itertools::Count{}), Type::ItertoolsCount},
        {"combinations", iter_object(itertools::Combinations{}), Type::ItertoolsCombinations},
        {"combinations with replacement", iter_object(itertools::Combinations{{}, {}, true, Phase::Fresh}),
         Type::ItertoolsCombinationsWithReplacement},
        {"permutations", iter_object(itertools::Permutations{}), Type::ItertoolsPermutations},
        {"tee data", iter_object(itertools::TeeBlock{}), Type::ItertoolsTeeDataObject},
        {"ValueError", exception(ExcType::ValueError), Type::ValueError},
        {"coroutine", heap.allocate_value(Coroutine{}), Type::Coroutine},
        {"range", heap.allocate_value(Range{0, 3, 1}), Type::Range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(builtin_type_of(c.value), c.type);
        heap.release(c.value);
    }
}

TEST_F(ViewFixture, AViewHoldsItsSlotAndReportsItsId) {
    Value list = list_of(heap, {});
    {
        const ValueView view = ValueView::of(list, heap);
        EXPECT_EQ(view.kind(), ValueViewKind::List);
        EXPECT_EQ(view.heap_id(), list.heap_id());
        EXPECT_EQ(list.entry()->readers, 1u);
    }
    EXPECT_EQ(list.entry()->readers, 0u);
    Value big = heap.allocate_value(LongInt{types::BigInt(1)});
    EXPECT_EQ(ValueView::of(big, heap).kind(), ValueViewKind::Int);
    EXPECT_EQ(ValueView::of(big, heap).int_selector(), 2u);
    heap.release(big);
    heap.release(list);
}

TEST_F(ViewFixture, InstancesAreTypedAndIteratedThroughTheirClass) {
    const Value fn = Value::def_function(FunctionId(1));
    Value iterable = new_class({}, {{"__iter__", fn}});
    Value opted_out = new_class({}, {{"__iter__", Value::none()}});
    Value inherits = new_class({iterable}, {});
    heap.inc_ref(iterable.heap_id());
    Value list_sub = new_class({builtin_type_value(Type::List)}, {});
    Value iterator = new_class({}, {{"__iter__", fn}, {"__next__", fn}});
    Value plain = new_class({}, {{"x", Value::integer(1)}});

    struct Case {
        const char* what;
        Value cls;
        bool iterable;
        bool iterator;
    } cases[] = {
        {"defines __iter__", iterable, true, false},
        {"__iter__ is None", opted_out, false, false},
        {"inherits __iter__", inherits, true, false},
        {"subclass of list", list_sub, true, false},
        {"defines __next__", iterator, true, true},
        {"plain", plain, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value obj = new_instance(c.cls);
        EXPECT_EQ(value_py_type(obj, heap, interns), TypeRef::of_class(c.cls.heap_id()));
        EXPECT_EQ(value_is_iterable(obj, heap, interns), c.iterable);
        EXPECT_EQ(value_is_iterator(obj, heap, interns), c.iterator);
        heap.release(obj);
    }
    // A class object itself is a type.
    EXPECT_EQ(value_py_type(plain, heap, interns), TypeRef::of(Type::Type));
    for (Value v : {iterable, opted_out, inherits, list_sub, iterator, plain}) heap.release(v);
}

TEST_F(ViewFixture, NativeIterationAndIterators) {
    DirScan entry;
    entry.state = 3;
    Csv writer;
    writer.sub_kind = 50;
    Csv reader;
    reader.sub_kind = 51;
    Itertools count;
    Value source = list_of(heap, {});
    heap.inc_ref(source.heap_id());
    struct Case {
        const char* what;
        Value value;
        bool iterable;
        bool iterator;
    } cases[] = {
        {"inline str", Value::inline_string("ab"), true, false},
        {"interned bytes", Value::intern_bytes(BytesId(0)), true, false},
        {"int", Value::integer(1), false, false},
        {"none", Value::none(), false, false},
        {"list", list_of(heap, {}), true, false},
        {"list iterator", heap.allocate_value(ListIterator{source.heap_id(), 0}), true, true},
        {"map", heap.allocate_value(MapFilter{}), true, true},
        {"count", heap.allocate_value(std::move(count)), true, true},
        {"dir entry", heap.allocate_value(std::move(entry)), false, false},
        {"csv writer", heap.allocate_value(std::move(writer)), false, false},
        {"csv dict reader", heap.allocate_value(std::move(reader)), true, true},
        {"coroutine", heap.allocate_value(Coroutine{}), false, false},
        {"range", heap.allocate_value(Range{0, 1, 1}), true, false},
        {"complex", heap.allocate_value(Complex{1.0, 2.0}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(value_is_iterable(c.value, heap, interns), c.iterable);
        EXPECT_EQ(value_is_iterator(c.value, heap, interns), c.iterator);
        heap.release(c.value);
    }
    heap.release(source);
    int flagged = 0;
    for (unsigned t = 0; t < kTypeCount; ++t) flagged += type_is_iterator(static_cast<Type>(t));
    EXPECT_EQ(flagged, 39);
    EXPECT_FALSE(type_is_iterator(Type::Iterator));
}

TEST_F(ViewFixture, MethodOrderIsC3) {
    // class A: f; class B(A); class C(A): f; class D(B, C): D's f is C's, not A's.
    Value a = new_class({}, {{"f", Value::integer(1)}});
    heap.inc_ref(a.heap_id());
    Value b = new_class({a}, {});
    heap.inc_ref(a.heap_id());
    Value c = new_class({a}, {{"f", Value::integer(3)}});
    heap.inc_ref(b.heap_id());
    heap.inc_ref(c.heap_id());
    Value d = new_class({b, c}, {});
    const std::vector<TypeRef> mro = class_mro(heap, d.heap_id());
    const std::vector<TypeRef> expected = {TypeRef::of_class(d.heap_id()), TypeRef::of_class(b.heap_id()),
                                           TypeRef::of_class(c.heap_id()), TypeRef::of_class(a.heap_id()),
                                           TypeRef::of(Type::Object)};
    EXPECT_EQ(mro, expected);
    const std::optional<Value> f = lookup_class_attr(heap, interns, d.heap_id(), "f");
    ASSERT_TRUE(f);
    EXPECT_TRUE(same_bits(*f, Value::integer(3)));
    EXPECT_FALSE(lookup_class_attr(heap, interns, d.heap_id(), "g"));
    for (Value v : {d, c, b, a}) heap.release(v);
}

TEST(ValueViewDeathTest, UndefinedHasNoType) {
    EXPECT_DEATH(
        {
            Heap heap;
            Interns interns;
            (void)value_py_type(Value::undefined(), heap, interns);
        },
        "Cannot get type of undefined value");
}

}  // namespace
}  // namespace orvik
