// The snapshot forms of `Value` and of the names it can hold instead of a heap object: builtin
// functions and types, exception types, module functions and the os module's environ property.
// Each has a writer, a direct reader and, where a value can be met inside buffered content, a
// buffered reader (byte-string names and indexes accepted as the forms say).
//
//   Value          "U" "E" "N" "O" | {"B": bool} {"I": i64} {"F": f64} {"T": StringId}
//                  {"S": text of 0..15 bytes} {"R": BytesId} {"L": LongIntId} {"A": builtin}
//                  {"M": module function} {"D": FunctionId} {"K": static string text}
//                  {"P": {"Os": "GetEnviron"}} {"C": HeapId}
//   builtin        {"Function": "len"} | {"Type": "Int"}; also read: {"ExcType": "ValueError"},
//                  {"Type": {"Exception": "KeyError"}}; {"Function": "type"} is the type `Type`
//   module fn      {"Math": "Floor"} | {"Dataclasses": {"Configured": {"eq": b, "frozen": b}}}
//   exception type "ValueError" (the member name); its type-identifier form {"Exception": name}
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orvik/objects/builtin_type.h"
#include "orvik/modules/module_functions.h"
#include "orvik/snapshot/decoder.h"
#include "orvik/value/value.h"
#include "orvik_cbor/buffered.h"
#include "orvik_cbor/cbor.h"
#include "orvik_types/names.h"

namespace orvik::snapshot {

using cbor::BufRef;
using cbor::DecodeResult;
using cbor::Encoder;

// ---- exception types ------------------------------------------------------------------------

void write_exc_type(Encoder& out, types::ExcType type);
// {"Exception": name}: a type identifier naming an exception type.
void write_exc_type_form(Encoder& out, types::ExcType type);
DecodeResult<types::ExcType> read_exc_type(cbor::Decoder& in);
// A builtin type of a value graph: its member name, or {"Exception": exception type}.
void write_graph_type(Encoder& out, types::GraphBuiltinType type);
DecodeResult<types::GraphBuiltinType> read_graph_type(cbor::Decoder& in);
// Also a byte-string name, or the index 0 to 56 ("variant index 0 <= i < 57").
DecodeResult<types::ExcType> read_buffered_exc_type(BufRef item);

// ---- builtin references ---------------------------------------------------------------------

struct BuiltinRef {
    enum class Kind : uint8_t { Function, Type };
    Kind kind = Kind::Function;
    uint8_t id = 0;  // a `Builtins` number, or a builtin `Type` number
    static BuiltinRef function(types::Builtins f) { return {Kind::Function, static_cast<uint8_t>(f)}; }
    static BuiltinRef type(Type t) { return {Kind::Type, static_cast<uint8_t>(t)}; }
    friend bool operator==(BuiltinRef, BuiltinRef) = default;
};

void write_builtin_ref(Encoder& out, BuiltinRef ref);
DecodeResult<BuiltinRef> read_builtin_ref(cbor::Decoder& in);
DecodeResult<BuiltinRef> read_buffered_builtin_ref(BufRef item);

// A builtin type: its variant name, or the legacy map {"Exception": exception type}. Any other
// item fails with "invalid type: ..., expected a type variant name or a legacy exception map".
DecodeResult<Type> read_builtin_type(cbor::Decoder& in);
DecodeResult<Type> read_buffered_builtin_type(BufRef item);

// ---- the os module's environ property -------------------------------------------------------

void write_property_ref(Encoder& out);
DecodeResult<void> read_property_ref(cbor::Decoder& in);
DecodeResult<void> read_buffered_property_ref(BufRef item);

// ---- module functions -----------------------------------------------------------------------

void write_module_function(Encoder& out, const ModuleFunctionName& f);
DecodeResult<ModuleFunctionName> read_module_function(cbor::Decoder& in);
DecodeResult<ModuleFunctionName> read_buffered_module_function(BufRef item);
// The value of a module function, and back.
Value module_function_value(const ModuleFunctionName& f);

// ---- values ---------------------------------------------------------------------------------

// Writes a value by the table above. Absent states are no values: a caller's fault.
void write_value(Encoder& out, const Value& v);
// A value that may be absent: null when it is.
void write_opt_value(Encoder& out, const Value& v);
// An array of values.
void write_values(Encoder& out, std::span<const Value> values);
// Reads a value. Interned ids and heap ids are noted in `in.ids` for the checks after the
// tables are read; a `Ref` comes back unresolved. "S" of 0 or 1 bytes gives the interned
// string of that text; a heap id beyond 32 bits or a StringId beyond 2^31 - 1 is refused.
DecodeResult<Value> read_value(SnapshotDecoder& in);

}  // namespace orvik::snapshot
