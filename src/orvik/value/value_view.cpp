#include "orvik/value/value_view.h"

#include <algorithm>
#include <array>

#include "orvik/heap/heap_data.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"

namespace orvik {

namespace {

// The view kind of each heap kind.
constexpr std::array<ValueViewKind, kHeapKindCount> kViewOfHeapKind = [] {
    std::array<ValueViewKind, kHeapKindCount> out{};
    uint8_t next = static_cast<uint8_t>(ValueViewKind::List);
    for (size_t k = 0; k < kHeapKindCount; ++k) {
        const auto kind = static_cast<HeapKind>(k);
        if (kind == HeapKind::Str)
            out[k] = ValueViewKind::Str;
        else if (kind == HeapKind::Bytes)
            out[k] = ValueViewKind::Bytes;
        else if (kind == HeapKind::LongInt)
            out[k] = ValueViewKind::Int;
        else
            out[k] = static_cast<ValueViewKind>(next++);
    }
    return out;
}();

// Every heap kind's view variant carries the kind's name.
#define ORVIK_X(name, snapshot, rule) \
    static_assert(kViewOfHeapKind[static_cast<size_t>(HeapKind::name)] == ValueViewKind::name);
ORVIK_HEAP_KINDS(ORVIK_X)
#undef ORVIK_X

// The itertools types by an Itertools object's kind; a combinations object with replacement is
// itertools.combinations_with_replacement.
constexpr Type kItertoolsTypes[] = {
    Type::ItertoolsCount,        Type::ItertoolsRepeat,      Type::ItertoolsPairwise,
    Type::ItertoolsCompress,     Type::ItertoolsIslice,      Type::ItertoolsChain,
    Type::ItertoolsCycle,        Type::ItertoolsTakeWhile,   Type::ItertoolsDropWhile,
    Type::ItertoolsFilterFalse,  Type::ItertoolsStarMap,     Type::ItertoolsAccumulate,
    Type::ItertoolsBatched,      Type::ItertoolsZipLongest,  Type::ItertoolsCombinations,
    Type::ItertoolsPermutations, Type::ItertoolsProduct,     Type::ItertoolsGroupBy,
    Type::ItertoolsGrouper,      Type::ItertoolsTee,         Type::ItertoolsTeeDataObject,
};
static_assert(std::size(kItertoolsTypes) == kItertoolsKindCount);

bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

Type csv_type(uint8_t k) {
    switch (k) {
        case 49:
            return Type::CsvReader;
        case 50:
            return Type::CsvWriter;
        case 52:
            return Type::CsvDictWriter;
        case 53:
            return Type::CsvDialect;
        default:
            // Below 49 (the dict reader's own states) and 51.
            if (k < 49 || k == 51) return Type::CsvDictReader;
            ORVIK_UNREACHABLE("csv object kind {}", k);
    }
}

Type heap_builtin_type(const HeapView& g, Heap& heap, const Interns& interns) {
    switch (g.kind()) {
        case HeapKind::Str:
            return Type::Str;
        case HeapKind::Bytes:
            return Type::Bytes;
        case HeapKind::LongInt:
            return Type::Int;
        case HeapKind::List:
            return Type::List;
        case HeapKind::Deque:
            return Type::Deque;
        case HeapKind::Tuple:
            return Type::Tuple;
        case HeapKind::NamedTuple:
            return Type::NamedTuple;
        case HeapKind::NamedTupleClass:
        case HeapKind::HostClassType:
        case HeapKind::Class:
            return Type::Type;
        case HeapKind::Dict: {
            const Dict& d = g.data<Dict>();
            if (d.is_counter()) return Type::Counter;
            if (d.is_default_dict()) return Type::DefaultDict;
            return Type::Dict;
        }
        case HeapKind::DictKeysView:
            return Type::DictKeys;
        case HeapKind::DictItemsView:
            return Type::DictItems;
        case HeapKind::DictValuesView:
            return Type::DictValues;
        case HeapKind::Set:
            return Type::Set;
        case HeapKind::FrozenSet:
            return Type::FrozenSet;
        case HeapKind::Closure:
        case HeapKind::Function:
        case HeapKind::BoundMethod:
        case HeapKind::DataclassMethod:
        case HeapKind::ExtFunction:
            return Type::Function;
        case HeapKind::Cell:
            return Type::Cell;
        case HeapKind::Range:
            return Type::Range;
        case HeapKind::Slice:
            return Type::Slice;
        case HeapKind::Exception:
            return exc_type_builtin_type(g.data<Exception>().exc.exc_type);
        case HeapKind::DataclassField:
            return Type::DataclassField;
        case HeapKind::ListIterator:
            return Type::ListIterator;
        case HeapKind::DequeIterator:
            return Type::DequeIterator;
        case HeapKind::TupleIterator:
            return Type::TupleIterator;
        case HeapKind::StringIterator: {
            const std::optional<std::string_view> text = str_value_text(g.data<StringIterator>().string, heap, interns);
            return text && !all_ascii(*text) ? Type::StrIterator : Type::StrAsciiIterator;
        }
        case HeapKind::BytesIterator:
            return Type::BytesIterator;
        case HeapKind::RangeIterator:
            return Type::RangeIterator;
        case HeapKind::DictKeyIterator:
            return Type::DictKeyIterator;
        case HeapKind::DictItemIterator:
            return Type::DictItemIterator;
        case HeapKind::DictValueIterator:
            return Type::DictValueIterator;
        case HeapKind::SetIterator:
            return Type::SetIterator;
        case HeapKind::CallableIterator:
            return Type::CallableIterator;
        case HeapKind::MapFilter:
            return g.data<MapFilter>().is_filter ? Type::Filter : Type::Map;
        case HeapKind::Complex:
            return Type::Complex;
        case HeapKind::Module:
            return Type::Module;
        case HeapKind::Coroutine:
        case HeapKind::GatherFuture:
        case HeapKind::ExternalFuture:
        case HeapKind::WaitFuture:
            return Type::Coroutine;
        case HeapKind::Task:
            return Type::Task;
        case HeapKind::Path:
            return Type::Path;
        case HeapKind::OpenFile:
            switch (g.data<OpenFile>().mode) {
                case OpenFile::Mode::Text:
                    return Type::TextIOWrapper;
                case OpenFile::Mode::BufferedReader:
                    return Type::BufferedReader;
                case OpenFile::Mode::BufferedWriter:
                    return Type::BufferedWriter;
                case OpenFile::Mode::BufferedRandom:
                    return Type::BufferedRandom;
            }
            ORVIK_UNREACHABLE("open file mode");
        case HeapKind::RePattern:
            return Type::RePattern;
        case HeapKind::ReMatch:
            return Type::ReMatch;
        case HeapKind::Date:
            return Type::Date;
        case HeapKind::DateTime:
            return Type::DateTime;
        case HeapKind::TimeDelta:
            return Type::TimeDelta;
        case HeapKind::TimeZone:
            return Type::TimeZone;
        case HeapKind::Itertools: {
            const Itertools& it = g.data<Itertools>();
            if (const auto* c = std::get_if<itertools::Combinations>(&it.state); c && c->replacement)
                return Type::ItertoolsCombinationsWithReplacement;
            return kItertoolsTypes[static_cast<size_t>(it.kind())];
        }
        case HeapKind::DataclassParams:
            return Type::DataclassParams;
        case HeapKind::Time:
            return Type::Time;
        case HeapKind::Partial:
            return Type::Partial;
        case HeapKind::GenericAlias:
            return Type::GenericAlias;
        case HeapKind::Union:
            return Type::Union;
        case HeapKind::ForwardRef:
            return Type::ForwardRef;
        case HeapKind::Random:
            return Type::Random;
        case HeapKind::LruCache:
            return Type::LruCacheWrapper;
        case HeapKind::HashObject:
            switch (g.data<HashObject>().algorithm) {
                case 10:
                case 11:
                    return Type::HashlibHashXof;
                case 12:
                    return Type::Blake2b;
                case 13:
                    return Type::Blake2s;
                default:
                    return Type::HashlibHash;
            }
        case HeapKind::DirScan: {
            const uint8_t s = g.data<DirScan>().state;
            return s < 3 ? Type::WalkGenerator : s == 3 ? Type::DirEntry : Type::ScandirIterator;
        }
        case HeapKind::Csv:
            return csv_type(g.data<Csv>().sub_kind);
        case HeapKind::Decimal:
            return Type::Decimal;
        case HeapKind::DecimalContext:
            return Type::DecimalContext;
        case HeapKind::DecimalSignalDict:
            return Type::DecimalSignalDict;
        case HeapKind::DecimalContextManager:
            return Type::DecimalContextManager;
        case HeapKind::HostClass:
        case HeapKind::Instance:
            break;  // typed by their class
    }
    ORVIK_UNREACHABLE("heap kind {} has a class for its type", static_cast<unsigned>(g.kind()));
}

// Builtin types whose objects the interpreter iterates natively (the iterators among them too).
bool builtin_is_iterable(Type t) {
    switch (t) {
        case Type::Str:
        case Type::Bytes:
        case Type::List:
        case Type::Deque:
        case Type::Tuple:
        case Type::NamedTuple:
        case Type::Dict:
        case Type::DefaultDict:
        case Type::Counter:
        case Type::DictKeys:
        case Type::DictItems:
        case Type::DictValues:
        case Type::Set:
        case Type::FrozenSet:
        case Type::Range:
            return true;
        default:
            return type_is_iterator(t);
    }
}

// The outcome of looking a name up along a class's order: a stored value, a builtin base that
// provides it, or nothing.
struct MroHit {
    std::optional<Value> value;
    bool builtin = false;
    bool found() const { return value || builtin; }
};

template <class BuiltinHas>
MroHit find_along_mro(Heap& heap, const Interns& interns, HeapId class_id, std::string_view name,
                      BuiltinHas builtin_has) {
    for (const TypeRef& t : class_mro(heap, class_id)) {
        if (!t.is_class()) {
            if (builtin_has(t.builtin)) return MroHit{std::nullopt, true};
            continue;
        }
        HeapView cls = heap.view(t.class_id);
        if (cls.kind() != HeapKind::Class) continue;
        for (const DictEntry& e : cls.data<Class>().namespace_.entries) {
            if (e.removed()) continue;
            const std::optional<std::string_view> key = str_value_text(e.key, heap, interns);
            if (key && *key == name) return MroHit{e.value, false};
        }
    }
    return {};
}

std::vector<TypeRef> builtin_mro(Type t) {
    if (t == Type::Object) return {TypeRef::of(t)};
    return {TypeRef::of(t), TypeRef::of(Type::Object)};
}

// C3 merge of the bases' orders and the base list; false when no consistent order exists.
bool c3_merge(std::vector<std::vector<TypeRef>> seqs, std::vector<TypeRef>& out) {
    for (;;) {
        std::erase_if(seqs, [](const std::vector<TypeRef>& s) { return s.empty(); });
        if (seqs.empty()) return true;
        std::optional<TypeRef> pick;
        for (const std::vector<TypeRef>& s : seqs) {
            const TypeRef head = s.front();
            const bool in_tail = std::any_of(seqs.begin(), seqs.end(), [&](const std::vector<TypeRef>& o) {
                return std::find(o.begin() + 1, o.end(), head) != o.end();
            });
            if (!in_tail) {
                pick = head;
                break;
            }
        }
        if (!pick) return false;
        out.push_back(*pick);
        for (std::vector<TypeRef>& s : seqs)
            if (s.front() == *pick) s.erase(s.begin());
    }
}

std::vector<TypeRef> mro_of(Heap& heap, TypeRef t, size_t depth) {
    if (!t.is_class()) return builtin_mro(t.builtin);
    // A class graph is acyclic; the bound only keeps a corrupted one from recursing forever.
    if (depth > 10000) ORVIK_UNREACHABLE("class bases nest beyond any real hierarchy");
    std::vector<TypeRef> bases;
    {
        HeapView cls = heap.view(t.class_id);
        if (cls.kind() != HeapKind::Class) return {t, TypeRef::of(Type::Object)};
        for (const Value& b : cls.data<Class>().bases) {
            if (b.is_ref())
                bases.push_back(TypeRef::of_class(b.heap_id()));
            else if (std::optional<Type> bt = as_builtin_type(b))
                bases.push_back(TypeRef::of(*bt));
        }
    }
    if (bases.empty()) bases.push_back(TypeRef::of(Type::Object));
    std::vector<std::vector<TypeRef>> seqs;
    for (const TypeRef& b : bases) seqs.push_back(mro_of(heap, b, depth + 1));
    seqs.push_back(bases);
    std::vector<TypeRef> out{t};
    if (c3_merge(seqs, out)) return out;
    // No consistent order: depth-first, left to right, each type once.
    out.assign(1, t);
    for (size_t i = 0; i + 1 < seqs.size(); ++i)
        for (const TypeRef& x : seqs[i])
            if (std::find(out.begin(), out.end(), x) == out.end()) out.push_back(x);
    return out;
}

}  // namespace

std::vector<TypeRef> class_mro(Heap& heap, HeapId class_id) {
    return platform::grow_stack_if_needed([&] { return mro_of(heap, TypeRef::of_class(class_id), 0); });
}

std::optional<Value> lookup_class_attr(Heap& heap, const Interns& interns, HeapId class_id, std::string_view name) {
    return find_along_mro(heap, interns, class_id, name, [](Type) { return false; }).value;
}

ValueView ValueView::of(const Value& v, Heap& heap) {
    switch (v.kind()) {
        case ValueKind::InternString:
        case ValueKind::InlineString:
            return ValueView(ValueViewKind::Str, v);
        case ValueKind::InternBytes:
            return ValueView(ValueViewKind::Bytes, v);
        case ValueKind::Int:
            return ValueView(ValueViewKind::Int, v);
        case ValueKind::InternLongInt: {
            ValueView view(ValueViewKind::Int, v);
            view.selector_ = 1;
            return view;
        }
        case ValueKind::Undefined:
            return ValueView(ValueViewKind::Undefined, v);
        case ValueKind::Ellipsis:
            return ValueView(ValueViewKind::Ellipsis, v);
        case ValueKind::NotImplemented:
            return ValueView(ValueViewKind::NotImplemented, v);
        case ValueKind::None:
            return ValueView(ValueViewKind::None, v);
        case ValueKind::Bool:
            return ValueView(ValueViewKind::Bool, v);
        case ValueKind::Float:
            return ValueView(ValueViewKind::Float, v);
        case ValueKind::Builtin:
            return ValueView(ValueViewKind::Builtin, v);
        case ValueKind::ModuleFunction:
            return ValueView(ValueViewKind::ModuleFunction, v);
        case ValueKind::DefFunction:
            return ValueView(ValueViewKind::DefFunction, v);
        case ValueKind::Marker:
            return ValueView(ValueViewKind::Marker, v);
        case ValueKind::Property:
            return ValueView(ValueViewKind::Property, v);
        case ValueKind::Ref:
            return from_heap_entry(heap.view(v.heap_id()));
    }
    ORVIK_UNREACHABLE("ValueView::of: tag {:#x}", v.tag());
}

ValueView ValueView::from_heap_entry(HeapView guard) {
    const HeapKind kind = guard.kind();
    ValueView view(kViewOfHeapKind[static_cast<size_t>(kind)], Value::ref_unresolved(guard.id()));
    view.value_.set_entry(guard.entry());
    if (kind == HeapKind::LongInt) view.selector_ = 2;
    view.guard_.emplace(std::move(guard));
    return view;
}

std::optional<HeapId> ValueView::heap_id() const {
    if (!guard_) return std::nullopt;
    return guard_->id();
}

TypeRef ValueView::py_type(Heap& heap, const Interns& interns) const {
    if (guard_) {
        switch (guard_->kind()) {
            case HeapKind::Instance:
                return TypeRef::of_class(guard_->data<Instance>().class_id);
            case HeapKind::HostClass:
                return TypeRef::of_class(guard_->data<HostClass>().class_id);
            default:
                return TypeRef::of(heap_builtin_type(*guard_, heap, interns));
        }
    }
    switch (kind_) {
        case ValueViewKind::Str:
            return TypeRef::of(Type::Str);
        case ValueViewKind::Bytes:
            return TypeRef::of(Type::Bytes);
        case ValueViewKind::Int:
            return TypeRef::of(Type::Int);
        case ValueViewKind::Undefined:
            platform::panic("Cannot get type of undefined value");
        case ValueViewKind::Ellipsis:
            return TypeRef::of(Type::Ellipsis);
        case ValueViewKind::NotImplemented:
            return TypeRef::of(Type::NotImplementedType);
        case ValueViewKind::None:
            return TypeRef::of(Type::NoneType);
        case ValueViewKind::Bool:
            return TypeRef::of(Type::Bool);
        case ValueViewKind::Float:
            return TypeRef::of(Type::Float);
        case ValueViewKind::Builtin:
            return TypeRef::of(value_.builtin_variant() != 0 ? Type::Type : Type::BuiltinFunction);
        case ValueViewKind::ModuleFunction:
            return TypeRef::of(Type::BuiltinFunction);
        case ValueViewKind::DefFunction:
            return TypeRef::of(Type::Function);
        case ValueViewKind::Marker: {
            const uint16_t id = value_.marker_id();
            if (id == sid(StaticStrings::Missing)) return TypeRef::of(Type::MissingType);
            if (id == sid(StaticStrings::Stderr) || id == sid(StaticStrings::Stdout))
                return TypeRef::of(Type::TextIOWrapper);
            return TypeRef::of(Type::SpecialForm);
        }
        case ValueViewKind::Property:
            return TypeRef::of(Type::Property);
        default:
            ORVIK_UNREACHABLE("a heap view without its guard");
    }
}

bool ValueView::is_iterable(Heap& heap, const Interns& interns) const {
    switch (kind_) {
        case ValueViewKind::Str:
        case ValueViewKind::Bytes:
        case ValueViewKind::List:
        case ValueViewKind::Deque:
        case ValueViewKind::Tuple:
        case ValueViewKind::NamedTuple:
        case ValueViewKind::Dict:
        case ValueViewKind::DictKeysView:
        case ValueViewKind::DictItemsView:
        case ValueViewKind::DictValuesView:
        case ValueViewKind::Set:
        case ValueViewKind::FrozenSet:
        case ValueViewKind::Range:
        case ValueViewKind::OpenFile:
        case ValueViewKind::Itertools:
        case ValueViewKind::DecimalSignalDict:
            return true;
        case ValueViewKind::Instance: {
            const MroHit hit = find_along_mro(heap, interns, guard_->data<Instance>().class_id, "__iter__",
                                              builtin_is_iterable);
            // A class that sets __iter__ to None declares its instances not iterable.
            return hit.builtin || (hit.value && !hit.value->is_none());
        }
        case ValueViewKind::DirScan:
            return guard_->data<DirScan>().state != 3;
        case ValueViewKind::Csv: {
            const uint8_t k = guard_->data<Csv>().sub_kind;
            return k < 50 || k == 51;
        }
        default: {
            // The builtin iterators, ListIterator to MapFilter.
            const auto k = static_cast<uint8_t>(kind_);
            return k >= static_cast<uint8_t>(ValueViewKind::ListIterator) &&
                   k <= static_cast<uint8_t>(ValueViewKind::MapFilter);
        }
    }
}

TypeRef value_py_type(const Value& v, Heap& heap, const Interns& interns) {
    return ValueView::of(v, heap).py_type(heap, interns);
}

bool value_is_iterable(const Value& v, Heap& heap, const Interns& interns) {
    switch (v.kind()) {
        case ValueKind::InternString:
        case ValueKind::InlineString:
        case ValueKind::InternBytes:
            return true;
        case ValueKind::Ref:
            return ValueView::of(v, heap).is_iterable(heap, interns);
        default:
            return false;
    }
}

bool value_is_iterator(const Value& v, Heap& heap, const Interns& interns) {
    if (!v.is_ref()) return false;
    const ValueView view = ValueView::of(v, heap);
    if (view.kind() == ValueViewKind::Instance)
        return find_along_mro(heap, interns, view.guard()->data<Instance>().class_id, "__next__", type_is_iterator)
            .found();
    const TypeRef t = view.py_type(heap, interns);
    return !t.is_class() && type_is_iterator(t.builtin);
}

bool type_is_iterator(Type t) {
    switch (t) {
        case Type::ListIterator:
        case Type::CallableIterator:
        case Type::ScandirIterator:
        case Type::WalkGenerator:
        case Type::TupleIterator:
        case Type::StrAsciiIterator:
        case Type::StrIterator:
        case Type::BytesIterator:
        case Type::RangeIterator:
        case Type::DictKeyIterator:
        case Type::DictItemIterator:
        case Type::DictValueIterator:
        case Type::SetIterator:
        case Type::ItertoolsCount:
        case Type::ItertoolsRepeat:
        case Type::DequeIterator:
        case Type::ItertoolsPairwise:
        case Type::ItertoolsCompress:
        case Type::ItertoolsIslice:
        case Type::ItertoolsChain:
        case Type::ItertoolsCycle:
        case Type::ItertoolsTakeWhile:
        case Type::ItertoolsDropWhile:
        case Type::ItertoolsFilterFalse:
        case Type::ItertoolsStarMap:
        case Type::ItertoolsAccumulate:
        case Type::ItertoolsBatched:
        case Type::ItertoolsZipLongest:
        case Type::ItertoolsCombinations:
        case Type::ItertoolsCombinationsWithReplacement:
        case Type::ItertoolsPermutations:
        case Type::ItertoolsProduct:
        case Type::ItertoolsGroupBy:
        case Type::ItertoolsGrouper:
        case Type::ItertoolsTee:
        case Type::CsvReader:
        case Type::CsvDictReader:
        case Type::Map:
        case Type::Filter:
            return true;
        default:
            return false;
    }
}

}  // namespace orvik
