// The four vocabularies that Python code, tracebacks and the host see by name: exception types
// (`ExcType`), the builtin types a value graph can name (`GraphBuiltinType`), the builtin
// functions (`Builtins`) and the sandbox's standard modules; and the check of module names that
// the host offers as import stubs.
//
// The enumerations' orders are fixed: a member's number is its position, used on the wire and in
// snapshots. Names are the same everywhere they appear.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace orvik::types {

// X(member, "Python name")
#define ORVIK_EXC_TYPES(X)                                     \
    X(Exception, "Exception")                                  \
    X(BaseException, "BaseException")                          \
    X(SystemExit, "SystemExit")                                \
    X(KeyboardInterrupt, "KeyboardInterrupt")                  \
    X(ArithmeticError, "ArithmeticError")                      \
    X(OverflowError, "OverflowError")                          \
    X(ZeroDivisionError, "ZeroDivisionError")                  \
    X(LookupError, "LookupError")                              \
    X(IndexError, "IndexError")                                \
    X(KeyError, "KeyError")                                    \
    X(RuntimeError, "RuntimeError")                            \
    X(NotImplementedError, "NotImplementedError")              \
    X(RecursionError, "RecursionError")                        \
    X(AttributeError, "AttributeError")                        \
    X(FrozenInstanceError, "FrozenInstanceError")              \
    X(NameError, "NameError")                                  \
    X(UnboundLocalError, "UnboundLocalError")                  \
    X(ValueError, "ValueError")                                \
    X(UnicodeDecodeError, "UnicodeDecodeError")                \
    X(UnicodeEncodeError, "UnicodeEncodeError")                \
    X(JsonDecodeError, "json.JSONDecodeError")                 \
    X(TomlDecodeError, "tomllib.TOMLDecodeError")              \
    X(ImportError, "ImportError")                              \
    X(ModuleNotFoundError, "ModuleNotFoundError")              \
    X(OSError, "OSError")                                      \
    X(FileNotFoundError, "FileNotFoundError")                  \
    X(FileExistsError, "FileExistsError")                      \
    X(IsADirectoryError, "IsADirectoryError")                  \
    X(NotADirectoryError, "NotADirectoryError")                \
    X(PermissionError, "PermissionError")                      \
    X(UnsupportedOperation, "io.UnsupportedOperation")         \
    X(TimeoutError, "TimeoutError")                            \
    X(AssertionError, "AssertionError")                        \
    X(MemoryError, "MemoryError")                              \
    X(StopIteration, "StopIteration")                          \
    X(SyntaxError, "SyntaxError")                              \
    X(TypeError, "TypeError")                                  \
    X(RePatternError, "re.PatternError")                       \
    X(BinasciiError, "binascii.Error")                         \
    X(BinasciiIncomplete, "binascii.Incomplete")               \
    X(StatisticsError, "statistics.StatisticsError")           \
    X(CsvError, "_csv.Error")                                  \
    X(DecimalException, "decimal.DecimalException")            \
    X(DecimalClamped, "decimal.Clamped")                       \
    X(DecimalInvalidOperation, "decimal.InvalidOperation")     \
    X(DecimalConversionSyntax, "decimal.ConversionSyntax")     \
    X(DecimalDivisionByZero, "decimal.DivisionByZero")         \
    X(DecimalDivisionImpossible, "decimal.DivisionImpossible") \
    X(DecimalDivisionUndefined, "decimal.DivisionUndefined")   \
    X(DecimalInexact, "decimal.Inexact")                       \
    X(DecimalInvalidContext, "decimal.InvalidContext")         \
    X(DecimalRounded, "decimal.Rounded")                       \
    X(DecimalSubnormal, "decimal.Subnormal")                   \
    X(DecimalOverflow, "decimal.Overflow")                     \
    X(DecimalUnderflow, "decimal.Underflow")                   \
    X(DecimalFloatOperation, "decimal.FloatOperation")         \
    X(InvalidStateError, "asyncio.exceptions.InvalidStateError")

enum class ExcType : uint8_t {
#define ORVIK_X(member, name) member,
    ORVIK_EXC_TYPES(ORVIK_X)
#undef ORVIK_X
};
inline constexpr size_t kExcTypeCount = 57;

// The Python name (also the wire name) of an exception type.
std::string_view exc_type_name(ExcType type);
// The exception type whose Python name is exactly `name`.
std::optional<ExcType> exc_type_from_name(std::string_view name);
// The member's own identifier ("JsonDecodeError"), for debug forms.
std::string_view exc_type_member_name(ExcType type);

// A Python exception to raise, as far as code without the interpreter's heap can describe it: its
// type and message, no stack frames.
struct ExcMessage {
    ExcType exc_type;
    std::string message;
    friend bool operator==(const ExcMessage&, const ExcMessage&) = default;
};

// X(member, "Python name")
#define ORVIK_BUILTINS(X)                             \
    X(Abs, "abs")                                     \
    X(All, "all")                                     \
    X(Any, "any")                                     \
    X(Bin, "bin")                                     \
    X(Chr, "chr")                                     \
    X(Divmod, "divmod")                               \
    X(Enumerate, "enumerate")                         \
    X(Filter, "filter")                               \
    X(Getattr, "getattr")                             \
    X(Hasattr, "hasattr")                             \
    X(Hash, "hash")                                   \
    X(Hex, "hex")                                     \
    X(Id, "id")                                       \
    X(Isinstance, "isinstance")                       \
    X(Len, "len")                                     \
    X(Map, "map")                                     \
    X(Max, "max")                                     \
    X(Min, "min")                                     \
    X(Next, "next")                                   \
    X(Oct, "oct")                                     \
    X(Open, "open")                                   \
    X(Ord, "ord")                                     \
    X(Pow, "pow")                                     \
    X(Print, "print")                                 \
    X(Repr, "repr")                                   \
    X(Reversed, "reversed")                           \
    X(Round, "round")                                 \
    X(Setattr, "setattr")                             \
    X(Sorted, "sorted")                               \
    X(Sum, "sum")                                     \
    X(Type, "type")                                   \
    X(Zip, "zip")                                     \
    X(ObjectSetattr, "object.__setattr__")            \
    X(Format, "format")                               \
    X(Eval, "eval")                                   \
    X(Exec, "exec")                                   \
    X(Locals, "locals")                               \
    X(Issubclass, "issubclass")                       \
    X(ObjectNew, "object.__new__")                    \
    X(ObjectInit, "object.__init__")                  \
    X(ObjectInitSubclass, "object.__init_subclass__") \
    X(TypeMro, "type.mro")

// The builtin functions, numbered 0 to 41. (The interpreter's own `Builtins` value wraps one of
// these as its function variant.)
enum class Builtins : uint8_t {
#define ORVIK_X(member, name) member,
    ORVIK_BUILTINS(ORVIK_X)
#undef ORVIK_X
};
inline constexpr size_t kBuiltinsCount = 42;

std::string_view builtins_name(Builtins function);
std::string_view builtins_member_name(Builtins function);
// Exact, case-sensitive match of the whole text against the 42 names.
std::optional<Builtins> builtins_from_name(std::string_view name);

// X(member, "Python name"); `Exception` takes the name of the exception type it carries.
#define ORVIK_GRAPH_BUILTIN_TYPES(X)                                                   \
    X(Ellipsis, "ellipsis")                                                            \
    X(Type, "type")                                                                    \
    X(NoneType, "NoneType")                                                            \
    X(Bool, "bool")                                                                    \
    X(Int, "int")                                                                      \
    X(Float, "float")                                                                  \
    X(Complex, "complex")                                                              \
    X(Range, "range")                                                                  \
    X(Slice, "slice")                                                                  \
    X(Date, "datetime.date")                                                           \
    X(DateTime, "datetime.datetime")                                                   \
    X(TimeDelta, "datetime.timedelta")                                                 \
    X(TimeZone, "datetime.timezone")                                                   \
    X(Str, "str")                                                                      \
    X(Bytes, "bytes")                                                                  \
    X(List, "list")                                                                    \
    X(Deque, "collections.deque")                                                      \
    X(ListIterator, "list_iterator")                                                   \
    X(CallableIterator, "callable_iterator")                                           \
    X(Map, "map")                                                                      \
    X(Filter, "filter")                                                                \
    X(Tuple, "tuple")                                                                  \
    X(NamedTuple, "namedtuple")                                                        \
    X(Dict, "dict")                                                                    \
    X(DictKeys, "dict_keys")                                                           \
    X(DictItems, "dict_items")                                                         \
    X(DictValues, "dict_values")                                                       \
    X(Set, "set")                                                                      \
    X(FrozenSet, "frozenset")                                                          \
    X(Exception, "")                                                                   \
    X(Function, "function")                                                            \
    X(BuiltinFunction, "builtin_function_or_method")                                   \
    X(Cell, "cell")                                                                    \
    X(Iterator, "iterator")                                                            \
    X(Coroutine, "coroutine")                                                          \
    X(Module, "module")                                                                \
    X(TextIOWrapper, "_io.TextIOWrapper")                                              \
    X(BufferedReader, "_io.BufferedReader")                                            \
    X(BufferedWriter, "_io.BufferedWriter")                                            \
    X(BufferedRandom, "_io.BufferedRandom")                                            \
    X(SpecialForm, "typing._SpecialForm")                                              \
    X(Path, "PosixPath")                                                               \
    X(Property, "property")                                                            \
    X(RePattern, "re.Pattern")                                                         \
    X(ReMatch, "re.Match")                                                             \
    X(TupleIterator, "tuple_iterator")                                                 \
    X(StrAsciiIterator, "str_ascii_iterator")                                          \
    X(StrIterator, "str_iterator")                                                     \
    X(BytesIterator, "bytes_iterator")                                                 \
    X(RangeIterator, "range_iterator")                                                 \
    X(DictKeyIterator, "dict_keyiterator")                                             \
    X(DictItemIterator, "dict_itemiterator")                                           \
    X(DictValueIterator, "dict_valueiterator")                                         \
    X(SetIterator, "set_iterator")                                                     \
    X(ItertoolsCount, "itertools.count")                                               \
    X(ItertoolsRepeat, "itertools.repeat")                                             \
    X(Field, "Field")                                                                  \
    X(ItertoolsPairwise, "itertools.pairwise")                                         \
    X(ItertoolsCompress, "itertools.compress")                                         \
    X(ItertoolsIslice, "itertools.islice")                                             \
    X(ItertoolsChain, "itertools.chain")                                               \
    X(ItertoolsCycle, "itertools.cycle")                                               \
    X(NotImplementedType, "NotImplementedType")                                        \
    X(DataclassParams, "_DataclassParams")                                             \
    X(ItertoolsTakeWhile, "itertools.takewhile")                                       \
    X(ItertoolsDropWhile, "itertools.dropwhile")                                       \
    X(ItertoolsFilterFalse, "itertools.filterfalse")                                   \
    X(ItertoolsStarMap, "itertools.starmap")                                           \
    X(Object, "object")                                                                \
    X(Time, "datetime.time")                                                           \
    X(Partial, "functools.partial")                                                    \
    X(ItertoolsAccumulate, "itertools.accumulate")                                     \
    X(ItertoolsBatched, "itertools.batched")                                           \
    X(ItertoolsZipLongest, "itertools.zip_longest")                                    \
    X(GenericAlias, "types.GenericAlias")                                              \
    X(Union, "typing.Union")                                                           \
    X(ItertoolsCombinations, "itertools.combinations")                                 \
    X(ItertoolsCombinationsWithReplacement, "itertools.combinations_with_replacement") \
    X(ItertoolsPermutations, "itertools.permutations")                                 \
    X(ItertoolsProduct, "itertools.product")                                           \
    X(ItertoolsGroupBy, "itertools.groupby")                                           \
    X(ItertoolsGrouper, "itertools._grouper")                                          \
    X(ItertoolsTee, "itertools._tee")                                                  \
    X(ItertoolsTeeDataObject, "itertools._tee_dataobject")                             \
    X(LruCacheWrapper, "functools._lru_cache_wrapper")                                 \
    X(Decimal, "decimal.Decimal")

enum class GraphBuiltinKind : uint8_t {
#define ORVIK_X(member, name) member,
    ORVIK_GRAPH_BUILTIN_TYPES(ORVIK_X)
#undef ORVIK_X
};
inline constexpr size_t kGraphBuiltinKindCount = 86;

// A builtin type that a value graph can name: one of the 86 kinds, where `Exception` carries an
// exception type. Its one-byte code is the exception type's number (0 to 56) for `Exception` and
// 57 plus the kind's number for every other kind.
class GraphBuiltinType {
  public:
    // Any kind but `Exception` (use `exception`).
    explicit GraphBuiltinType(GraphBuiltinKind kind);
    static GraphBuiltinType exception(ExcType type) {
        return GraphBuiltinType(static_cast<uint8_t>(type));
    }
    // The type of a one-byte code, or nothing for 143 and above.
    static std::optional<GraphBuiltinType> from_code(uint8_t code);
    // The type whose Python name is exactly `name` (one of the 142 names), or nothing.
    static std::optional<GraphBuiltinType> from_name(std::string_view name);

    GraphBuiltinKind kind() const {
        return code_ < kExcTypeCount ? GraphBuiltinKind::Exception
                                     : static_cast<GraphBuiltinKind>(code_ - kExcTypeCount);
    }
    // The carried exception type of an `Exception`, else nothing.
    std::optional<ExcType> exc_type() const {
        if (code_ < kExcTypeCount) return static_cast<ExcType>(code_);
        return std::nullopt;
    }
    uint8_t code() const { return code_; }
    std::string_view name() const;

    friend bool operator==(GraphBuiltinType, GraphBuiltinType) = default;

  private:
    explicit GraphBuiltinType(uint8_t code) : code_(code) {}
    uint8_t code_;
};

inline constexpr std::array<std::string_view, 33> STANDARD_MODULE_NAMES = {
    "_stat",       "annotationlib",
    "asyncio",     "base64",
    "binascii",    "bisect",
    "collections", "colorsys",
    "copy",        "csv",
    "dataclasses", "datetime",
    "decimal",     "fnmatch",
    "functools",   "gc",
    "hashlib",     "itertools",
    "json",        "keyword",
    "math",        "os",
    "pathlib",     "posixpath",
    "random",      "re",
    "stat",        "statistics",
    "sys",         "time",
    "tomllib",     "typing",
    "unicodedata"};

bool is_standard_module_name(std::string_view name);

// Python's identifier test: XID_Start or "_" first, XID_Continue after, and not a keyword.
bool is_python_identifier(std::string_view text);
bool is_python_keyword(std::string_view text);

// The first component of a module name offered as an import stub.
enum class ModuleHead : uint8_t { NotAnIdentifier, StandardModule, OrdinaryIdentifier };
ModuleHead classify_module_head(std::string_view text);

// Why a module name offered as an import stub is refused.
struct StubNameError {
    enum class Kind : uint8_t { NotAnIdentifier, ProvidedModule };
    Kind kind;
    std::string name;  // the whole dotted name, or the provided module's component

    std::string message() const;
    friend bool operator==(const StubNameError&, const StubNameError&) = default;
};
StubNameError stub_name_error(std::string_view whole_name, std::string_view component);

}  // namespace orvik::types

// `ExcType` and `Builtins` format as their Python names, honouring width, alignment and
// precision like any text argument.
template <>
struct fmt::formatter<orvik::types::ExcType> : fmt::formatter<std::string_view> {
    auto format(orvik::types::ExcType type, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(orvik::types::exc_type_name(type), ctx);
    }
};
template <>
struct fmt::formatter<orvik::types::Builtins> : fmt::formatter<std::string_view> {
    auto format(orvik::types::Builtins function, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(orvik::types::builtins_name(function), ctx);
    }
};
template <>
struct fmt::formatter<orvik::types::StubNameError> : fmt::formatter<std::string_view> {
    auto format(const orvik::types::StubNameError& error, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
