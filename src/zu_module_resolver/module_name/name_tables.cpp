#include "zu_module_resolver/module_name/name_tables.h"

#include <algorithm>
#include <array>
#include <span>

namespace zu::resolver {

namespace detail_name_tables {

constexpr std::array<std::string_view, 35> kKeywords = {
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def",
    "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is",
    "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield",
};

struct AliasRow {
    std::string_view module;
    std::string_view alias;
    TypingAliasReplacement replacement;
};
constexpr std::array<AliasRow, 11> kTypingAliases = {{
    {"typing", "List", {"", "list"}},
    {"typing", "Dict", {"", "dict"}},
    {"typing", "Set", {"", "set"}},
    {"typing", "FrozenSet", {"", "frozenset"}},
    {"typing", "Tuple", {"", "tuple"}},
    {"typing", "Type", {"", "type"}},
    {"typing", "Deque", {"collections", "deque"}},
    {"typing", "DefaultDict", {"collections", "defaultdict"}},
    {"typing_extensions", "Type", {"", "type"}},
    {"typing_extensions", "Deque", {"collections", "deque"}},
    {"typing_extensions", "DefaultDict", {"collections", "defaultdict"}},
}};

// The builtins of every supported version, in byte order.
constexpr std::array<std::string_view, 152> kBuiltinsAlways = {
    "ArithmeticError", "AssertionError", "AttributeError", "BaseException", "BlockingIOError",
    "BrokenPipeError", "BufferError", "BytesWarning", "ChildProcessError", "ConnectionAbortedError",
    "ConnectionError", "ConnectionRefusedError", "ConnectionResetError", "DeprecationWarning", "EOFError",
    "Ellipsis", "EnvironmentError", "Exception", "False", "FileExistsError", "FileNotFoundError",
    "FloatingPointError", "FutureWarning", "GeneratorExit", "IOError", "ImportError", "ImportWarning",
    "IndentationError", "IndexError", "InterruptedError", "IsADirectoryError", "KeyError",
    "KeyboardInterrupt", "LookupError", "MemoryError", "ModuleNotFoundError", "NameError", "None",
    "NotADirectoryError", "NotImplemented", "NotImplementedError", "OSError", "OverflowError",
    "PendingDeprecationWarning", "PermissionError", "ProcessLookupError", "RecursionError", "ReferenceError",
    "ResourceWarning", "RuntimeError", "RuntimeWarning", "StopAsyncIteration", "StopIteration",
    "SyntaxError", "SyntaxWarning", "SystemError", "SystemExit", "TabError", "TimeoutError", "True",
    "TypeError", "UnboundLocalError", "UnicodeDecodeError", "UnicodeEncodeError", "UnicodeError",
    "UnicodeTranslateError", "UnicodeWarning", "UserWarning", "ValueError", "Warning", "ZeroDivisionError",
    "__build_class__", "__debug__", "__doc__", "__import__", "__loader__", "__name__", "__package__",
    "__spec__", "abs", "all", "any", "ascii", "bin", "bool", "breakpoint", "bytearray", "bytes", "callable",
    "chr", "classmethod", "compile", "complex", "copyright", "credits", "delattr", "dict", "dir", "divmod",
    "enumerate", "eval", "exec", "exit", "filter", "float", "format", "frozenset", "getattr", "globals",
    "hasattr", "hash", "help", "hex", "id", "input", "int", "isinstance", "issubclass", "iter", "len",
    "license", "list", "locals", "map", "max", "memoryview", "min", "next", "object", "oct", "open", "ord",
    "pow", "print", "property", "quit", "range", "repr", "reversed", "round", "set", "setattr", "slice",
    "sorted", "staticmethod", "str", "sum", "super", "tuple", "type", "vars", "zip",
};

struct LaterBuiltin {
    std::string_view name;
    uint8_t minor;
};
constexpr std::array<LaterBuiltin, 10> kLaterBuiltins = {{
    {"aiter", 10}, {"anext", 10}, {"EncodingWarning", 10}, {"ExceptionGroup", 11}, {"BaseExceptionGroup", 11},
    {"PythonFinalizationError", 13}, {"sentinel", 15}, {"frozendict", 15}, {"__lazy_import__", 15},
    {"ImportCycleError", 15},
}};

// The interpreter's built-in modules of every minor version, in byte order.
constexpr std::array<std::string_view, 87> kStdlibModulesAlways = {
    "_abc", "_ast", "_asyncio", "_bisect", "_blake2", "_bz2", "_codecs", "_codecs_cn", "_codecs_hk",
    "_codecs_iso2022", "_codecs_jp", "_codecs_kr", "_codecs_tw", "_collections", "_contextvars", "_csv",
    "_ctypes", "_curses", "_curses_panel", "_datetime", "_decimal", "_elementtree", "_functools", "_hashlib",
    "_heapq", "_imp", "_io", "_json", "_locale", "_lsprof", "_lzma", "_md5", "_multibytecodec",
    "_multiprocessing", "_opcode", "_operator", "_pickle", "_posixshmem", "_posixsubprocess", "_queue",
    "_random", "_scproxy", "_sha1", "_sha3", "_signal", "_socket", "_sqlite3", "_sre", "_ssl", "_stat",
    "_statistics", "_string", "_struct", "_symtable", "_testinternalcapi", "_thread", "_tracemalloc",
    "_uuid", "_warnings", "_weakref", "array", "atexit", "binascii", "builtins", "cmath", "errno",
    "faulthandler", "fcntl", "gc", "grp", "itertools", "marshal", "math", "mmap", "posix", "pwd", "pyexpat",
    "readline", "resource", "select", "sys", "syslog", "termios", "time", "unicodedata", "xxsubtype", "zlib",
};

struct StdlibAddition {
    std::string_view name;
    uint8_t first_minor;
    uint8_t last_minor;
};
constexpr std::array<StdlibAddition, 28> kStdlibAdditions = {{
    {"_ctypes_test", 8, 8}, {"_dbm", 8, 8}, {"_tkinter", 8, 8},
    {"parser", 8, 9},
    {"_peg_parser", 9, 9}, {"_testbuffer", 9, 9}, {"_testimportmultiple", 9, 9}, {"_testmultiphase", 9, 9},
    {"_sha256", 8, 11}, {"_sha512", 8, 11},
    {"audioop", 8, 12},
    {"_xxsubinterpreters", 9, 12},
    {"_xxtestfuzz", 9, 15}, {"_zoneinfo", 9, 15},
    {"_tokenize", 11, 15}, {"_typing", 11, 15},
    {"_xxinterpchannels", 12, 12},
    {"_sha2", 12, 15},
    {"_interpchannels", 13, 15}, {"_interpqueues", 13, 15}, {"_interpreters", 13, 15}, {"_suggestions", 13, 15},
    {"_sysconfig", 13, 15},
    {"_hmac", 14, 15}, {"_remote_debugging", 14, 15}, {"_types", 14, 15}, {"_zstd", 14, 15},
    {"_math_integer", 15, 15},
}};

bool in_sorted(std::span<const std::string_view> table, std::string_view name) {
    return std::binary_search(table.begin(), table.end(), name);
}

}  // namespace detail_name_tables

bool is_keyword(std::string_view text) {
    for (std::string_view k : detail_name_tables::kKeywords)
        if (k == text) return true;
    return false;
}

bool is_mangled_private_name(std::string_view name) {
    return name.size() > 1 && name.starts_with("__") && !name.ends_with("__");
}

std::optional<TypingAliasReplacement> typing_alias_replacement(std::string_view module, std::string_view name) {
    for (const detail_name_tables::AliasRow& row : detail_name_tables::kTypingAliases)
        if (row.module == module && row.alias == name) return row.replacement;
    return std::nullopt;
}

std::optional<uint8_t> builtin_added_in_version(std::string_view name) {
    for (const detail_name_tables::LaterBuiltin& b : detail_name_tables::kLaterBuiltins)
        if (b.name == name) return b.minor;
    if (detail_name_tables::in_sorted(detail_name_tables::kBuiltinsAlways, name)) return uint8_t(0);
    return std::nullopt;
}

bool is_known_stdlib_module(uint8_t minor, std::string_view name) {
    if (detail_name_tables::in_sorted(detail_name_tables::kStdlibModulesAlways, name)) return true;
    for (const detail_name_tables::StdlibAddition& a : detail_name_tables::kStdlibAdditions)
        if (a.name == name) return a.first_minor <= minor && minor <= a.last_minor;
    return false;
}

}  // namespace zu::resolver
