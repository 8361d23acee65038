#include "yarl_python_ast/tree_support.h"

namespace yarl::ast {

// Always decimal, also in the hexadecimal style.
void debug(DebugWriter& w, TextRange range) { w.raw(to_debug_string(range)); }

void debug(DebugWriter& w, Name name) {
    w.begin_tuple("Name");
    w.item();
    w.quoted(name.as_str());
    w.end_tuple();
}

void debug(DebugWriter& w, Text text) { w.quoted(text.as_str()); }

void debug(DebugWriter& w, Bytes bytes) {
    w.begin_list();
    for (uint8_t b : bytes.as_bytes()) {
        w.item();
        w.unsigned_int(b);
    }
    w.end_list();
}

NumberValue clone(Cloner& c, const NumberValue& v) {
    if (v.kind() == NumberValue::Kind::Int && !v.as_int().is_small())
        return NumberValue::from_int(IntValue::big(c.text(v.as_int().big_text())));
    return v;
}

DebugText clone(Cloner& c, const DebugText& v) {
    std::string_view joined = c.arena().copy_str(v.text());
    uint32_t start = v.expression_start(), end = v.expression_end();
    return DebugText::make(c.arena(), joined.substr(0, start), joined.substr(start, end - start),
                           joined.substr(end));
}

}  // namespace yarl::ast
