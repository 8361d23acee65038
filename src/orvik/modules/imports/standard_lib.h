// The builtin modules: their identities and the builder of their module objects. Nothing is
// cached: every import of a builtin module builds a new module object (only the three decimal
// template contexts are shared, through the heap).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvik/value/value.h"

namespace orvik {

class VM;

#define ORVIK_STANDARD_LIBS(X) \
    X(0, Sys, "sys")                  \
    X(1, Typing, "typing")            \
    X(2, Asyncio, "asyncio")          \
    X(3, Pathlib, "pathlib")          \
    X(4, Os, "os")                    \
    X(5, OsPath, "os.path")           \
    X(6, Math, "math")                \
    X(7, Json, "json")                \
    X(8, Re, "re")                    \
    X(9, Datetime, "datetime")        \
    X(10, Unicodedata, "unicodedata") \
    X(11, Itertools, "itertools")     \
    X(12, Dataclasses, "dataclasses") \
    X(13, Collections, "collections") \
    X(14, Functools, "functools")     \
    X(15, Base64, "base64")           \
    X(16, Binascii, "binascii")       \
    X(17, Random, "random")           \
    X(18, Copy, "copy")               \
    X(19, Time, "time")               \
    X(20, Hashlib, "hashlib")         \
    X(21, Bisect, "bisect")           \
    X(22, Csv, "csv")                 \
    X(23, Tomllib, "tomllib")         \
    X(24, Decimal, "decimal")         \
    X(25, Fnmatch, "fnmatch")         \
    X(26, Annotationlib, "annotationlib") \
    X(27, Statistics, "statistics")

// A builtin module (ids 0 to 27).
enum class StandardLib : uint8_t {
#define ORVIK_X(id, member, name) member = id,
    ORVIK_STANDARD_LIBS(ORVIK_X)
#undef ORVIK_X
};
inline constexpr unsigned kStandardLibCount = 28;

// The builtin module of a name: the 28 module names and "posixpath", which names `os.path`.
std::optional<StandardLib> standard_lib_from_name(std::string_view name);
// The module of a static string id (none for every other static string).
std::optional<StandardLib> standard_lib_from_static_id(uint16_t static_id);
// The module's name ("os.path" for `OsPath`).
std::string_view standard_lib_name(StandardLib lib);

// A new module object for `lib` (the caller owns its one count). Cannot fail as seen by Python
// code: allocation failures end the worker.
HeapId create_standard_lib(StandardLib lib, VM& vm);

}  // namespace orvik
