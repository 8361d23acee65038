// The formatting options of json.dumps and json.dump, validated and turned into plain text
// before anything is written: the item and key separators, the indent text and four flags.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

struct JsonDumpOptions {
    static constexpr uint8_t kSortKeys = 1;
    static constexpr uint8_t kEnsureAscii = 2;
    static constexpr uint8_t kAllowNan = 4;
    static constexpr uint8_t kSkipKeys = 8;

    std::string item_separator = ", ";
    std::string key_separator = ": ";
    // One level of indentation; absent: compact output on one line.
    std::optional<std::string> indent;
    uint8_t flags = kEnsureAscii | kAllowNan;
};

// The bound option values (borrowed), as the json functions bind them; an option the call does
// not give holds its default (indent and separators None, sort_keys and skipkeys False,
// ensure_ascii and allow_nan True).
struct JsonDumpArgs {
    Value indent = Value::none();
    Value sort_keys = Value::boolean(false);
    Value ensure_ascii = Value::boolean(true);
    Value allow_nan = Value::boolean(true);
    Value separators = Value::none();
    Value skipkeys = Value::boolean(false);
};

// What the caller needs converted: 0 neither the indent nor the separator texts, 1 the indent,
// 2 the indent and the separator texts. The flags are converted and the separators' shape is
// checked in every mode. Errors: TypeError "cannot unpack non-iterable {} object" (separators
// not a list or tuple), ValueError "not enough values to unpack (expected 2, got {})" / "too
// many values ...", TypeError "make_encoder() argument {6|5} must be
// str, not {}", TypeError "can't multiply sequence by non-int of type '{}'" (indent),
// OverflowError "cannot fit 'int' into an index-sized integer", the memory limit for the indent
// spaces, and the error of a flag's truth test.
std::expected<JsonDumpOptions, RunError> json_dump_options(VM& vm, const JsonDumpArgs& args, uint8_t mode);

}  // namespace orvik
