// The interpreter's builtin Python types, in their fixed order (the number is part of values,
// snapshots and the wire), with their Python names and, for exception types, the `ExcType` each
// stands for. A builtin type or function is an immediate `Builtin` value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orvik/value/value.h"
#include "orvik_types/names.h"

namespace orvik {

using types::Builtins;
using types::ExcType;

// X(Variant, "Python name", Exc for an exception type (the variant is its ExcType member) or Obj)
#define ORVIK_BUILTIN_TYPES(X) \
    X(Ellipsis, "ellipsis", Obj) \
    X(NotImplementedType, "NotImplementedType", Obj) \
    X(Type, "type", Obj) \
    X(NoneType, "NoneType", Obj) \
    X(Bool, "bool", Obj) \
    X(Int, "int", Obj) \
    X(Float, "float", Obj) \
    X(Complex, "complex", Obj) \
    X(Range, "range", Obj) \
    X(Slice, "slice", Obj) \
    X(Date, "datetime.date", Obj) \
    X(DateTime, "datetime.datetime", Obj) \
    X(TimeDelta, "datetime.timedelta", Obj) \
    X(TimeZone, "datetime.timezone", Obj) \
    X(Str, "str", Obj) \
    X(Bytes, "bytes", Obj) \
    X(List, "list", Obj) \
    X(Tuple, "tuple", Obj) \
    X(NamedTuple, "namedtuple", Obj) \
    X(Dict, "dict", Obj) \
    X(DefaultDict, "collections.defaultdict", Obj) \
    X(Counter, "Counter", Obj) \
    X(DictKeys, "dict_keys", Obj) \
    X(DictItems, "dict_items", Obj) \
    X(DictValues, "dict_values", Obj) \
    X(Set, "set", Obj) \
    X(FrozenSet, "frozenset", Obj) \
    X(Function, "function", Obj) \
    X(BuiltinFunction, "builtin_function_or_method", Obj) \
    X(Cell, "cell", Obj) \
    X(Iterator, "iterator", Obj) \
    X(ListIterator, "list_iterator", Obj) \
    X(CallableIterator, "callable_iterator", Obj) \
    X(Coroutine, "coroutine", Obj) \
    X(Module, "module", Obj) \
    X(TextIOWrapper, "_io.TextIOWrapper", Obj) \
    X(BufferedReader, "_io.BufferedReader", Obj) \
    X(BufferedWriter, "_io.BufferedWriter", Obj) \
    X(BufferedRandom, "_io.BufferedRandom", Obj) \
    X(SpecialForm, "typing._SpecialForm", Obj) \
    X(Path, "PosixPath", Obj) \
    X(Property, "property", Obj) \
    X(RePattern, "re.Pattern", Obj) \
    X(ReMatch, "re.Match", Obj) \
    X(DirEntry, "posix.DirEntry", Obj) \
    X(ScandirIterator, "posix.ScandirIterator", Obj) \
    X(WalkGenerator, "generator", Obj) \
    X(TupleIterator, "tuple_iterator", Obj) \
    X(StrAsciiIterator, "str_ascii_iterator", Obj) \
    X(StrIterator, "str_iterator", Obj) \
    X(BytesIterator, "bytes_iterator", Obj) \
    X(RangeIterator, "range_iterator", Obj) \
    X(DictKeyIterator, "dict_keyiterator", Obj) \
    X(DictItemIterator, "dict_itemiterator", Obj) \
    X(DictValueIterator, "dict_valueiterator", Obj) \
    X(SetIterator, "set_iterator", Obj) \
    X(ItertoolsCount, "itertools.count", Obj) \
    X(ItertoolsRepeat, "itertools.repeat", Obj) \
    X(DataclassField, "Field", Obj) \
    X(Deque, "collections.deque", Obj) \
    X(DequeIterator, "_collections._deque_iterator", Obj) \
    X(ItertoolsPairwise, "itertools.pairwise", Obj) \
    X(ItertoolsCompress, "itertools.compress", Obj) \
    X(ItertoolsIslice, "itertools.islice", Obj) \
    X(ItertoolsChain, "itertools.chain", Obj) \
    X(ItertoolsCycle, "itertools.cycle", Obj) \
    X(DataclassParams, "_DataclassParams", Obj) \
    X(MissingType, "dataclasses._MISSING_TYPE", Obj) \
    X(ItertoolsTakeWhile, "itertools.takewhile", Obj) \
    X(ItertoolsDropWhile, "itertools.dropwhile", Obj) \
    X(ItertoolsFilterFalse, "itertools.filterfalse", Obj) \
    X(ItertoolsStarMap, "itertools.starmap", Obj) \
    X(Object, "object", Obj) \
    X(Time, "datetime.time", Obj) \
    X(Partial, "functools.partial", Obj) \
    X(ItertoolsAccumulate, "itertools.accumulate", Obj) \
    X(ItertoolsBatched, "itertools.batched", Obj) \
    X(ItertoolsZipLongest, "itertools.zip_longest", Obj) \
    X(GenericAlias, "types.GenericAlias", Obj) \
    X(Union, "typing.Union", Obj) \
    X(ItertoolsCombinations, "itertools.combinations", Obj) \
    X(ItertoolsCombinationsWithReplacement, "itertools.combinations_with_replacement", Obj) \
    X(ItertoolsPermutations, "itertools.permutations", Obj) \
    X(ItertoolsProduct, "itertools.product", Obj) \
    X(ItertoolsGroupBy, "itertools.groupby", Obj) \
    X(ItertoolsGrouper, "itertools._grouper", Obj) \
    X(ItertoolsTee, "itertools._tee", Obj) \
    X(ItertoolsTeeDataObject, "itertools._tee_dataobject", Obj) \
    X(Random, "random.Random", Obj) \
    X(LruCacheWrapper, "functools._lru_cache_wrapper", Obj) \
    X(HashlibHash, "_hashlib.HASH", Obj) \
    X(HashlibHashXof, "_hashlib.HASHXOF", Obj) \
    X(Blake2b, "_blake2.blake2b", Obj) \
    X(Blake2s, "_blake2.blake2s", Obj) \
    X(CsvReader, "_csv.reader", Obj) \
    X(CsvWriter, "_csv.writer", Obj) \
    X(CsvDictReader, "csv.DictReader", Obj) \
    X(CsvDictWriter, "csv.DictWriter", Obj) \
    X(CsvDialect, "_csv.Dialect", Obj) \
    X(Decimal, "decimal.Decimal", Obj) \
    X(DecimalContext, "decimal.Context", Obj) \
    X(DecimalSignalDict, "SignalDict", Obj) \
    X(DecimalContextManager, "decimal.ContextManager", Obj) \
    X(ForwardRef, "annotationlib.ForwardRef", Obj) \
    X(Exception, "Exception", Exc) \
    X(BaseException, "BaseException", Exc) \
    X(SystemExit, "SystemExit", Exc) \
    X(KeyboardInterrupt, "KeyboardInterrupt", Exc) \
    X(ArithmeticError, "ArithmeticError", Exc) \
    X(OverflowError, "OverflowError", Exc) \
    X(ZeroDivisionError, "ZeroDivisionError", Exc) \
    X(LookupError, "LookupError", Exc) \
    X(IndexError, "IndexError", Exc) \
    X(KeyError, "KeyError", Exc) \
    X(RuntimeError, "RuntimeError", Exc) \
    X(NotImplementedError, "NotImplementedError", Exc) \
    X(RecursionError, "RecursionError", Exc) \
    X(AttributeError, "AttributeError", Exc) \
    X(FrozenInstanceError, "FrozenInstanceError", Exc) \
    X(NameError, "NameError", Exc) \
    X(UnboundLocalError, "UnboundLocalError", Exc) \
    X(ValueError, "ValueError", Exc) \
    X(UnicodeDecodeError, "UnicodeDecodeError", Exc) \
    X(UnicodeEncodeError, "UnicodeEncodeError", Exc) \
    X(JsonDecodeError, "json.JSONDecodeError", Exc) \
    X(TomlDecodeError, "tomllib.TOMLDecodeError", Exc) \
    X(ImportError, "ImportError", Exc) \
    X(ModuleNotFoundError, "ModuleNotFoundError", Exc) \
    X(OSError, "OSError", Exc) \
    X(FileNotFoundError, "FileNotFoundError", Exc) \
    X(FileExistsError, "FileExistsError", Exc) \
    X(IsADirectoryError, "IsADirectoryError", Exc) \
    X(NotADirectoryError, "NotADirectoryError", Exc) \
    X(PermissionError, "PermissionError", Exc) \
    X(UnsupportedOperation, "io.UnsupportedOperation", Exc) \
    X(TimeoutError, "TimeoutError", Exc) \
    X(AssertionError, "AssertionError", Exc) \
    X(MemoryError, "MemoryError", Exc) \
    X(StopIteration, "StopIteration", Exc) \
    X(SyntaxError, "SyntaxError", Exc) \
    X(TypeError, "TypeError", Exc) \
    X(RePatternError, "re.PatternError", Exc) \
    X(BinasciiError, "binascii.Error", Exc) \
    X(BinasciiIncomplete, "binascii.Incomplete", Exc) \
    X(CsvError, "_csv.Error", Exc) \
    X(DecimalException, "decimal.DecimalException", Exc) \
    X(DecimalClamped, "decimal.Clamped", Exc) \
    X(DecimalInvalidOperation, "decimal.InvalidOperation", Exc) \
    X(DecimalConversionSyntax, "decimal.ConversionSyntax", Exc) \
    X(DecimalDivisionByZero, "decimal.DivisionByZero", Exc) \
    X(DecimalDivisionImpossible, "decimal.DivisionImpossible", Exc) \
    X(DecimalDivisionUndefined, "decimal.DivisionUndefined", Exc) \
    X(DecimalInexact, "decimal.Inexact", Exc) \
    X(DecimalInvalidContext, "decimal.InvalidContext", Exc) \
    X(DecimalRounded, "decimal.Rounded", Exc) \
    X(DecimalSubnormal, "decimal.Subnormal", Exc) \
    X(DecimalOverflow, "decimal.Overflow", Exc) \
    X(DecimalUnderflow, "decimal.Underflow", Exc) \
    X(DecimalFloatOperation, "decimal.FloatOperation", Exc) \
    X(StatisticsError, "statistics.StatisticsError", Exc) \
    X(Map, "map", Obj) \
    X(Filter, "filter", Obj) \
    X(Task, "_asyncio.Task", Obj) \
    X(InvalidStateError, "asyncio.exceptions.InvalidStateError", Exc)

enum class Type : uint8_t {
#define ORVIK_X(variant, name, kind) variant,
    ORVIK_BUILTIN_TYPES(ORVIK_X)
#undef ORVIK_X
};

inline constexpr unsigned kTypeCount = 0
#define ORVIK_X(variant, name, kind) +1
    ORVIK_BUILTIN_TYPES(ORVIK_X)
#undef ORVIK_X
    ;
static_assert(kTypeCount == 164);

namespace detail {
inline constexpr std::array<std::string_view, kTypeCount> kTypeNames = {{
#define ORVIK_X(variant, name, kind) name,
    ORVIK_BUILTIN_TYPES(ORVIK_X)
#undef ORVIK_X
}};
inline constexpr std::array<std::string_view, kTypeCount> kTypeVariantNames = {{
#define ORVIK_X(variant, name, kind) #variant,
    ORVIK_BUILTIN_TYPES(ORVIK_X)
#undef ORVIK_X
}};
inline constexpr uint8_t kNoExc = 0xFF;
inline constexpr std::array<uint8_t, kTypeCount> kTypeExc = [] {
    std::array<uint8_t, kTypeCount> out{};
    unsigned i = 0;
#define ORVIK_TYPE_EXC_Obj(variant) kNoExc
#define ORVIK_TYPE_EXC_Exc(variant) static_cast<uint8_t>(ExcType::variant)
#define ORVIK_X(variant, name, kind) out[i++] = ORVIK_TYPE_EXC_##kind(variant);
    ORVIK_BUILTIN_TYPES(ORVIK_X)
#undef ORVIK_X
#undef ORVIK_TYPE_EXC_Obj
#undef ORVIK_TYPE_EXC_Exc
    return out;
}();
}  // namespace detail

constexpr std::string_view type_name(Type t) { return detail::kTypeNames[static_cast<unsigned>(t)]; }
// The short name of a builtin type: its Python name after the first "." ("datetime.date" is
// "date"), the whole name when it has none. Class names and messages that name the type by its
// own name use it.
constexpr std::string_view type_short_name(Type t) {
    const std::string_view n = type_name(t);
    const size_t dot = n.find('.');
    return dot == std::string_view::npos ? n : n.substr(dot + 1);
}
constexpr std::string_view type_variant_name(Type t) {
    return detail::kTypeVariantNames[static_cast<unsigned>(t)];
}

// The exception type a builtin type stands for, when it is an exception class.
constexpr std::optional<ExcType> type_exc_type(Type t) {
    const uint8_t e = detail::kTypeExc[static_cast<unsigned>(t)];
    if (e == detail::kNoExc) return std::nullopt;
    return static_cast<ExcType>(e);
}

// The builtin type of an exception type.
Type exc_type_builtin_type(ExcType e);

constexpr std::optional<Type> type_from_number(uint32_t n) {
    if (n >= kTypeCount) return std::nullopt;
    return static_cast<Type>(n);
}

// `Builtin` values: a builtin function (variant 0) or a builtin type (variant 1).
inline constexpr uint8_t kBuiltinFunctionVariant = 0;
inline constexpr uint8_t kBuiltinTypeVariant = 1;

constexpr Value builtin_function_value(Builtins f) {
    return Value::builtin(kBuiltinFunctionVariant, static_cast<uint32_t>(f));
}
constexpr Value builtin_type_value(Type t) {
    return Value::builtin(kBuiltinTypeVariant, static_cast<uint32_t>(t));
}
// The builtin type a `Builtin` value names, when it names one.
inline std::optional<Type> as_builtin_type(const Value& v) {
    if (!v.is(ValueKind::Builtin) || v.builtin_variant() != kBuiltinTypeVariant) return std::nullopt;
    return type_from_number(v.builtin_id());
}

}  // namespace orvik
