// The csv module's heap objects (kind `Csv`) and the operations the interpreter's dispatchers
// route to them. The `Csv` payload's `sub_kind` says which object it is and `values` holds:
//   reader       [source iterator]                         dialect record, line_num, row_size_hint
//   writer       [target, write callable]                  dialect record
//   DictReader   [reader, fieldnames, restkey, restval, dialect argument]   line_num, row_size_hint
//                (fieldnames is absent while it is Value::absent())
//   DictWriter   [writer, fieldnames, restval, extrasaction]
//   Dialect      []                                        dialect record
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/run_error.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
struct CsvDialectRecord;

inline constexpr uint8_t kCsvReader = 49;
inline constexpr uint8_t kCsvWriter = 50;
inline constexpr uint8_t kCsvDictReader = 51;
inline constexpr uint8_t kCsvDictWriter = 52;
inline constexpr uint8_t kCsvDialect = 53;

// The record of a `_csv.Dialect` object, null for any other value.
const CsvDialectRecord* csv_dialect_of(const Value& v);

// A new `_csv.Dialect` object holding the record.
Value new_csv_dialect_object(Heap& heap, const CsvDialectRecord& record);
// A new `_csv.Dialect` object of a built-in dialect ("excel", "excel-tab", "unix").
Value new_builtin_dialect_object(Heap& heap, std::string_view name);

// The attribute `name` of a csv object; none when it has no such attribute.
std::expected<std::optional<Value>, RunError> csv_getattr(VM& vm, const Value& object, std::string_view name);
// Assignment to an attribute of a csv object (owns `value`).
std::expected<void, RunError> csv_setattr(VM& vm, const Value& object, std::string_view name, Value value);
// A method call on a csv object (owns `args`).
CallOutcome csv_call_method(VM& vm, const Value& object, std::string_view name, ArgValues&& args);
// `iter` and `next` of a csv object.
std::expected<Value, RunError> csv_iter(VM& vm, const Value& object);
std::expected<std::optional<Value>, RunError> csv_next(VM& vm, const Value& object);
// A call of `csv.Dialect`, `csv.DictReader` or `csv.DictWriter` (owns `args`).
CallOutcome csv_type_call(VM& vm, Type type, ArgValues&& args);
// `csv.DictReader` called again once the file it was given is loaded: the deferred call's callee
// (`function` is not used).
CallOutcome csv_dict_reader_again(VM& vm, uint32_t function, ArgValues&& args);

}  // namespace orvik
