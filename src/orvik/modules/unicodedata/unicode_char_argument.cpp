#include "orvik/modules/unicodedata/unicode_char_argument.h"

#include <fmt/format.h>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/operators/operators.h"
#include "ucd/ucd.h"

namespace orvik {

std::expected<char32_t, RunError> unicode_char_argument(std::string_view function, const Value& value, bool numbered,
                                                        VM& vm) {
    const std::string_view label = numbered ? "argument 1" : "argument";
    std::optional<std::string_view> text = str_operand_text(vm, value);
    if (!text) {
        return std::unexpected(RunError::exc(
            ExcType::TypeError,
            fmt::format("{}() {} must be a unicode character, not {}", function, label, value_type_name(vm, value))));
    }
    uint64_t length = 0;
    for (char byte : *text)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++length;
    if (length != 1) {
        return std::unexpected(RunError::exc(
            ExcType::TypeError,
            fmt::format("{}(): {} must be a unicode character, not a string of length {}", function, label, length)));
    }
    size_t i = 0;
    return ucd::decode_utf8(*text, i);
}

}  // namespace orvik
