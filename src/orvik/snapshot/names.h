// The closed name sets of the snapshot, each a `cbor::NameTable` in declared order: a name's
// position is the variant's number, and the unknown-variant error lists the names in this order.
// Most come from the interpreter's own X-macro tables (exception types, builtin types and
// functions, module functions, heap kinds, frozen helpers), so the snapshot names cannot drift
// from the enumerations they stand for; the small ones are listed here.
#pragma once

#include <array>
#include <string_view>

#include "orvik/intern/interns.h"
#include "orvik/modules/module_functions.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

// The 57 exception types by member name ("ValueError", "JsonDecodeError", "RePatternError").
const cbor::NameTable& exc_type_names();
// The 164 builtin types by variant name ("Int", "NoneType", "ValueError").
const cbor::NameTable& runtime_type_names();
// The 86 builtin types a value graph names, by member name ("NoneType", "Exception", "Decimal").
const cbor::NameTable& graph_type_names();
// The 42 builtin functions by Python name ("len", "object.__init_subclass__").
const cbor::NameTable& builtin_function_names();
// The 26 modules of module functions ("Math", "OsPath"), and each module's function names.
const cbor::NameTable& function_module_names();
const cbor::NameTable& module_function_names(FunctionModule module);
// The 71 heap kinds ("S", "B", "L", ..., "DecimalContextManager").
const cbor::NameTable& heap_kind_names();
// The 12 frozen helpers ("functools.reduce", ..., "type.__annotations__").
const cbor::NameTable& frozen_function_names();

// The 17 letters of `Value`, in variant order.
inline constexpr std::array<std::string_view, 17> kValueLetters{"U", "E", "N", "O", "B", "I", "F", "T", "S",
                                                                 "R", "L", "A", "M", "D", "K", "P", "C"};

// Small enumerations.
inline constexpr std::array<std::string_view, 3> kBuiltinRefKinds{"Function", "ExcType", "Type"};
inline constexpr std::array<std::string_view, 1> kPropertyKinds{"Os"};
inline constexpr std::array<std::string_view, 1> kOsProperties{"GetEnviron"};
inline constexpr std::array<std::string_view, 1> kLegacyExceptionKey{"Exception"};
inline constexpr std::array<std::string_view, 3> kStrKeyForms{"Interned", "Inline", "Heap"};
inline constexpr std::array<std::string_view, 5> kArgValuesForms{"Empty", "One", "Two", "Kwargs", "ArgsKargs"};
inline constexpr std::array<std::string_view, 4> kKwargsForms{"Empty", "Inline", "Pairs", "Dict"};
inline constexpr std::array<std::string_view, 9> kDiagnosticFormats{"Full",      "Concise", "Azure",  "Json",  "JsonLines",
                                                                     "Rdjson",    "Pylint",  "Gitlab", "Github"};
inline constexpr std::array<std::string_view, 3> kSessionStates{"Idle", "Suspended", "Running"};
inline constexpr std::array<std::string_view, 2> kExecutionClocks{"wall", "cpu"};
inline constexpr std::array<std::string_view, 4> kGcColours{"B", "G", "W", "P"};
inline constexpr std::array<std::string_view, 2> kDictKinds{"Default", "Counter"};
inline constexpr std::array<std::string_view, 2> kSetIterSources{"Set", "FrozenSet"};
inline constexpr std::array<std::string_view, 2> kTupleIterSources{"Tuple", "NamedTuple"};
inline constexpr std::array<std::string_view, 2> kBytesIterSources{"Intern", "Heap"};
inline constexpr std::array<std::string_view, 3> kStrIterSources{"Intern", "Inline", "Heap"};
inline constexpr std::array<std::string_view, 3> kTextStorageForms{"Interned", "Inline", "Heap"};
// Inside heap payloads and call continuations.
inline constexpr std::array<std::string_view, 3> kReturnWhen{"AllCompleted", "FirstCompleted", "FirstException"};
inline constexpr std::array<std::string_view, 12> kPrecedence{"Tuple", "Test",  "BitOr", "BitXor", "BitAnd", "Shift",
                                                              "Arith", "Term",  "Factor", "Power", "Await", "Atom"};
inline constexpr std::array<std::string_view, 2> kLengthStates{"Known", "Unknown"};
inline constexpr std::array<std::string_view, 4> kDecimalSpecials{"Finite", "Infinite", "QuietNan", "SignalingNan"};
inline constexpr std::array<std::string_view, 6> kQuoting{"Minimal", "All", "Nonnumeric", "None", "Strings", "Notnull"};
inline constexpr std::array<std::string_view, 3> kPhases{"Fresh", "Running", "Done"};
inline constexpr std::array<std::string_view, 4> kHashKinds{"Identity", "Fields", "Unhashable", "Custom"};
inline constexpr std::array<std::string_view, 2> kSleepDestinations{"Value", "Wait"};
inline constexpr std::array<std::string_view, 6> kFileModes{"Read",        "ReadUpdate", "Write",
                                                            "WriteUpdate", "Append",     "AppendUpdate"};
inline constexpr std::array<std::string_view, 5> kClockReadingKinds{"Nanoseconds", "Gmtime", "Localtime", "Ctime",
                                                                    "Strftime"};
inline constexpr std::array<std::string_view, 2> kTypeRefForms{"Native", "Class"};
// Compiled code.
inline constexpr std::array<std::string_view, 2> kHandlerKinds{"Consuming", "Cleanup"};
inline constexpr std::array<std::string_view, 5> kNameScopes{"L", "G", "C", "V", "N"};

}  // namespace orvik::snapshot
