// The functions of the standard modules that the interpreter implements natively. A
// `ModuleFunction` value holds the module's number (0-25) and a function identifier; each module
// has its own enumeration of functions, listed here once with the Python name the display writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

// X(Member, "Python name") per module, in the order of the function numbers.
#define ORVIK_ASYNCIO_FUNCTIONS(X) \
    X(Gather, "gather") \
    X(Run, "run") \
    X(Sleep, "sleep") \
    X(CreateTask, "create_task") \
    X(Wait, "wait")

#define ORVIK_COLLECTIONS_FUNCTIONS(X) \
    X(Namedtuple, "namedtuple")

#define ORVIK_JSON_FUNCTIONS(X) \
    X(Loads, "loads") \
    X(Dumps, "dumps") \
    X(Load, "load") \
    X(Dump, "dump")

#define ORVIK_MATH_FUNCTIONS(X) \
    X(Floor, "floor") \
    X(Ceil, "ceil") \
    X(Trunc, "trunc") \
    X(Sqrt, "sqrt") \
    X(Isqrt, "isqrt") \
    X(Cbrt, "cbrt") \
    X(Pow, "pow") \
    X(Exp, "exp") \
    X(Exp2, "exp2") \
    X(Expm1, "expm1") \
    X(Log, "log") \
    X(Log1p, "log1p") \
    X(Log2, "log2") \
    X(Log10, "log10") \
    X(Fabs, "fabs") \
    X(Isnan, "isnan") \
    X(Isinf, "isinf") \
    X(Isfinite, "isfinite") \
    X(Copysign, "copysign") \
    X(Isclose, "isclose") \
    X(Nextafter, "nextafter") \
    X(Ulp, "ulp") \
    X(Sin, "sin") \
    X(Cos, "cos") \
    X(Tan, "tan") \
    X(Asin, "asin") \
    X(Acos, "acos") \
    X(Atan, "atan") \
    X(Atan2, "atan2") \
    X(Sinh, "sinh") \
    X(Cosh, "cosh") \
    X(Tanh, "tanh") \
    X(Asinh, "asinh") \
    X(Acosh, "acosh") \
    X(Atanh, "atanh") \
    X(Degrees, "degrees") \
    X(Radians, "radians") \
    X(Factorial, "factorial") \
    X(Gcd, "gcd") \
    X(Lcm, "lcm") \
    X(Comb, "comb") \
    X(Perm, "perm") \
    X(Fmod, "fmod") \
    X(Remainder, "remainder") \
    X(Modf, "modf") \
    X(Frexp, "frexp") \
    X(Ldexp, "ldexp") \
    X(Gamma, "gamma") \
    X(Lgamma, "lgamma") \
    X(Erf, "erf") \
    X(Erfc, "erfc") \
    X(Hypot, "hypot") \
    X(Dist, "dist") \
    X(Fsum, "fsum") \
    X(Prod, "prod") \
    X(Sumprod, "sumprod") \
    X(Fma, "fma")

#define ORVIK_OS_FUNCTIONS(X) \
    X(Getenv, "getenv") \
    X(Listdir, "listdir") \
    X(Stat, "stat") \
    X(Mkdir, "mkdir") \
    X(Makedirs, "makedirs") \
    X(Remove, "remove") \
    X(Unlink, "unlink") \
    X(Rmdir, "rmdir") \
    X(Rename, "rename") \
    X(Replace, "replace") \
    X(Fspath, "fspath") \
    X(Getcwd, "getcwd") \
    X(Getcwdb, "getcwdb") \
    X(Chdir, "chdir") \
    X(Urandom, "urandom") \
    X(Scandir, "scandir") \
    X(Walk, "walk")

#define ORVIK_OS_PATH_FUNCTIONS(X) \
    X(Abspath, "abspath") \
    X(Basename, "basename") \
    X(Commonpath, "commonpath") \
    X(Commonprefix, "commonprefix") \
    X(Dirname, "dirname") \
    X(Exists, "exists") \
    X(Expanduser, "expanduser") \
    X(Expandvars, "expandvars") \
    X(Getatime, "getatime") \
    X(Getctime, "getctime") \
    X(Getmtime, "getmtime") \
    X(Getsize, "getsize") \
    X(Isabs, "isabs") \
    X(Isdevdrive, "isdevdrive") \
    X(Isdir, "isdir") \
    X(Isfile, "isfile") \
    X(Isjunction, "isjunction") \
    X(Islink, "islink") \
    X(Ismount, "ismount") \
    X(Join, "join") \
    X(Lexists, "lexists") \
    X(Normcase, "normcase") \
    X(Normpath, "normpath") \
    X(Realpath, "realpath") \
    X(Relpath, "relpath") \
    X(Samefile, "samefile") \
    X(Samestat, "samestat") \
    X(Split, "split") \
    X(Splitdrive, "splitdrive") \
    X(Splitext, "splitext") \
    X(Splitroot, "splitroot")

#define ORVIK_RE_FUNCTIONS(X) \
    X(Compile, "compile") \
    X(Search, "search") \
    X(Match, "match") \
    X(Fullmatch, "fullmatch") \
    X(Findall, "findall") \
    X(Sub, "sub") \
    X(Split, "split") \
    X(Finditer, "finditer") \
    X(Escape, "escape")

#define ORVIK_UNICODEDATA_FUNCTIONS(X) \
    X(Category, "category") \
    X(Name, "name") \
    X(Lookup, "lookup") \
    X(Combining, "combining") \
    X(Normalize, "normalize") \
    X(IsNormalized, "is_normalized")

#define ORVIK_ITERTOOLS_FUNCTIONS(X) \
    X(Tee, "tee") \
    X(ChainFromIterable, "from_iterable")

#define ORVIK_FUNCTOOLS_FUNCTIONS(X) \
    X(Reduce, "reduce") \
    X(Cache, "cache") \
    X(LruCache, "lru_cache")

#define ORVIK_BASE64_FUNCTIONS(X) \
    X(B64Encode, "b64encode") \
    X(B64Decode, "b64decode") \
    X(StandardB64Encode, "standard_b64encode") \
    X(StandardB64Decode, "standard_b64decode") \
    X(UrlsafeB64Encode, "urlsafe_b64encode") \
    X(UrlsafeB64Decode, "urlsafe_b64decode") \
    X(B32Encode, "b32encode") \
    X(B32Decode, "b32decode") \
    X(B32HexEncode, "b32hexencode") \
    X(B32HexDecode, "b32hexdecode") \
    X(B16Encode, "b16encode") \
    X(B16Decode, "b16decode") \
    X(Encodebytes, "encodebytes") \
    X(Decodebytes, "decodebytes") \
    X(B85Encode, "b85encode") \
    X(B85Decode, "b85decode") \
    X(Z85Encode, "z85encode") \
    X(Z85Decode, "z85decode") \
    X(A85Encode, "a85encode") \
    X(A85Decode, "a85decode")

#define ORVIK_BINASCII_FUNCTIONS(X) \
    X(Hexlify, "hexlify") \
    X(Unhexlify, "unhexlify") \
    X(B2aHex, "b2a_hex") \
    X(A2bHex, "a2b_hex") \
    X(B2aBase64, "b2a_base64") \
    X(A2bBase64, "a2b_base64") \
    X(Crc32, "crc32") \
    X(CrcHqx, "crc_hqx") \
    X(B2aUu, "b2a_uu") \
    X(A2bUu, "a2b_uu") \
    X(B2aQp, "b2a_qp") \
    X(A2bQp, "a2b_qp")

#define ORVIK_RANDOM_FUNCTIONS(X) \
    X(Random, "random") \
    X(Seed, "seed") \
    X(Getstate, "getstate") \
    X(Setstate, "setstate") \
    X(Getrandbits, "getrandbits") \
    X(Randbytes, "randbytes") \
    X(Randrange, "randrange") \
    X(Randint, "randint") \
    X(Choice, "choice") \
    X(Choices, "choices") \
    X(Shuffle, "shuffle") \
    X(Sample, "sample") \
    X(Uniform, "uniform") \
    X(Triangular, "triangular") \
    X(Normalvariate, "normalvariate") \
    X(Gauss, "gauss") \
    X(Lognormvariate, "lognormvariate") \
    X(Expovariate, "expovariate") \
    X(Vonmisesvariate, "vonmisesvariate") \
    X(Gammavariate, "gammavariate") \
    X(Betavariate, "betavariate") \
    X(Paretovariate, "paretovariate") \
    X(Weibullvariate, "weibullvariate") \
    X(Binomialvariate, "binomialvariate")

#define ORVIK_COPY_FUNCTIONS(X) \
    X(Copy, "copy") \
    X(Deepcopy, "deepcopy")

#define ORVIK_FROZEN_FUNCTIONS(X) \
    X(AliasWith, "alias_with") \
    X(CacheClassAnnotations, "cache") \
    X(CallAnnotate, "call_annotate") \
    X(EvalHint, "eval_hint") \
    X(GetIter, "get_iter") \
    X(Store, "store") \
    X(TypeRepr, "type_repr") \
    X(ValidateIterator, "validate_iterator") \
    X(BuildMap, "build_map") \
    X(BuildFilter, "build_filter") \
    X(MapLengthError, "map_length_error") \
    X(EndForIter, "end_for_iter")

#define ORVIK_TIME_FUNCTIONS(X) \
    X(Time, "time") \
    X(Sleep, "sleep") \
    X(TimeNs, "time_ns") \
    X(Monotonic, "monotonic") \
    X(MonotonicNs, "monotonic_ns") \
    X(PerfCounter, "perf_counter") \
    X(PerfCounterNs, "perf_counter_ns") \
    X(ProcessTime, "process_time") \
    X(ProcessTimeNs, "process_time_ns") \
    X(ThreadTime, "thread_time") \
    X(ThreadTimeNs, "thread_time_ns") \
    X(Gmtime, "gmtime") \
    X(Localtime, "localtime") \
    X(Mktime, "mktime") \
    X(Asctime, "asctime") \
    X(Ctime, "ctime") \
    X(Strftime, "strftime") \
    X(Strptime, "strptime")

#define ORVIK_HASHLIB_FUNCTIONS(X) \
    X(Md5, "md5") \
    X(Sha1, "sha1") \
    X(Sha224, "sha224") \
    X(Sha256, "sha256") \
    X(Sha384, "sha384") \
    X(Sha512, "sha512") \
    X(Sha3_224, "sha3_224") \
    X(Sha3_256, "sha3_256") \
    X(Sha3_384, "sha3_384") \
    X(Sha3_512, "sha3_512") \
    X(Shake128, "shake_128") \
    X(Shake256, "shake_256") \
    X(New, "new") \
    X(Pbkdf2Hmac, "pbkdf2_hmac")

#define ORVIK_BISECT_FUNCTIONS(X) \
    X(BisectLeft, "bisect_left") \
    X(BisectRight, "bisect_right") \
    X(InsortLeft, "insort_left") \
    X(InsortRight, "insort_right")

#define ORVIK_CSV_FUNCTIONS(X) \
    X(Reader, "reader") \
    X(Writer, "writer") \
    X(GetDialect, "get_dialect") \
    X(ListDialects, "list_dialects") \
    X(FieldSizeLimit, "field_size_limit")

#define ORVIK_TOMLLIB_FUNCTIONS(X) \
    X(Loads, "loads") \
    X(Load, "load")

#define ORVIK_DECIMAL_FUNCTIONS(X) \
    X(Getcontext, "getcontext") \
    X(Setcontext, "setcontext") \
    X(Localcontext, "localcontext") \
    X(IeeeContext, "IEEEContext")

#define ORVIK_FNMATCH_FUNCTIONS(X) \
    X(Fnmatch, "fnmatch") \
    X(Fnmatchcase, "fnmatchcase") \
    X(Filter, "filter") \
    X(Translate, "translate")

#define ORVIK_TYPING_FUNCTIONS(X) \
    X(GetTypeHints, "get_type_hints") \
    X(Cast, "cast") \
    X(AssertType, "assert_type") \
    X(AssertNever, "assert_never")

#define ORVIK_ANNOTATIONLIB_FUNCTIONS(X) \
    X(GetAnnotations, "get_annotations")

#define ORVIK_STATISTICS_FUNCTIONS(X) \
    X(Mean, "mean") \
    X(Fmean, "fmean") \
    X(Median, "median") \
    X(MedianLow, "median_low") \
    X(MedianHigh, "median_high") \
    X(Mode, "mode") \
    X(Multimode, "multimode") \
    X(Pstdev, "pstdev") \
    X(Pvariance, "pvariance") \
    X(Stdev, "stdev") \
    X(Variance, "variance") \
    X(Quantiles, "quantiles")

#define ORVIK_DATACLASSES_FUNCTIONS(X) \
    X(Dataclass, "dataclass") \
    X(IsDataclass, "is_dataclass") \
    X(Field, "field") \
    X(Configured, "dataclass")

// X(number, Module, member list)
#define ORVIK_FUNCTION_MODULES(X) \
    X(0, Asyncio, ORVIK_ASYNCIO_FUNCTIONS) \
    X(1, Collections, ORVIK_COLLECTIONS_FUNCTIONS) \
    X(2, Json, ORVIK_JSON_FUNCTIONS) \
    X(3, Math, ORVIK_MATH_FUNCTIONS) \
    X(4, Os, ORVIK_OS_FUNCTIONS) \
    X(5, OsPath, ORVIK_OS_PATH_FUNCTIONS) \
    X(6, Re, ORVIK_RE_FUNCTIONS) \
    X(7, Unicodedata, ORVIK_UNICODEDATA_FUNCTIONS) \
    X(8, Itertools, ORVIK_ITERTOOLS_FUNCTIONS) \
    X(9, Dataclasses, ORVIK_DATACLASSES_FUNCTIONS) \
    X(10, Functools, ORVIK_FUNCTOOLS_FUNCTIONS) \
    X(11, Base64, ORVIK_BASE64_FUNCTIONS) \
    X(12, Binascii, ORVIK_BINASCII_FUNCTIONS) \
    X(13, Random, ORVIK_RANDOM_FUNCTIONS) \
    X(14, Copy, ORVIK_COPY_FUNCTIONS) \
    X(15, Frozen, ORVIK_FROZEN_FUNCTIONS) \
    X(16, Time, ORVIK_TIME_FUNCTIONS) \
    X(17, Hashlib, ORVIK_HASHLIB_FUNCTIONS) \
    X(18, Bisect, ORVIK_BISECT_FUNCTIONS) \
    X(19, Csv, ORVIK_CSV_FUNCTIONS) \
    X(20, Tomllib, ORVIK_TOMLLIB_FUNCTIONS) \
    X(21, Decimal, ORVIK_DECIMAL_FUNCTIONS) \
    X(22, Fnmatch, ORVIK_FNMATCH_FUNCTIONS) \
    X(23, Typing, ORVIK_TYPING_FUNCTIONS) \
    X(24, Annotationlib, ORVIK_ANNOTATIONLIB_FUNCTIONS) \
    X(25, Statistics, ORVIK_STATISTICS_FUNCTIONS)

// The modules of module functions, by number.
enum class FunctionModule : uint8_t {
#define ORVIK_X(number, module, members) module = number,
    ORVIK_FUNCTION_MODULES(ORVIK_X)
#undef ORVIK_X
};
inline constexpr unsigned kFunctionModuleCount = 26;

// One enumeration per module: `MathFunction::Sqrt`, `DataclassesFunction::Configured`, ...
#define ORVIK_MEMBER(member, python_name) member,
#define ORVIK_X(number, module, members) enum class module##Function : uint8_t { members(ORVIK_MEMBER) };
ORVIK_FUNCTION_MODULES(ORVIK_X)
#undef ORVIK_X
#undef ORVIK_MEMBER

// The function identifier of a member is its number, except in `Dataclasses`, whose identifier
// keeps the options of a configured decorator: low byte 2, 3, 4 for `Dataclass`, `IsDataclass`,
// `Field`; for `Configured` the low byte is `eq` (0 or 1) and the next byte `frozen` (0 or 1).
struct DataclassOptions {
    bool eq = true;
    bool frozen = false;
    friend bool operator==(DataclassOptions, DataclassOptions) = default;
};
uint32_t dataclasses_function_id(DataclassesFunction member, DataclassOptions options = {});

// A decoded module function: the module, the member's number in its enumeration and, for a
// configured dataclass decorator, its options. None for a module or identifier that names no
// function.
struct ModuleFunctionName {
    FunctionModule module;
    uint8_t member;
    std::optional<DataclassOptions> options;
};
std::optional<ModuleFunctionName> decode_module_function(uint8_t module, uint32_t function);

// The module's variant name ("OsPath").
std::string_view function_module_name(FunctionModule module);
// The member's name in its module's enumeration ("Sqrt"); empty when out of range.
std::string_view module_function_member_name(FunctionModule module, uint8_t member);
// The display: the function's Python name alone ("sqrt", "from_iterable", "IEEEContext").
std::string_view module_function_python_name(FunctionModule module, uint8_t member);

}  // namespace orvik
