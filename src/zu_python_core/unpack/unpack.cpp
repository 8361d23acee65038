#include "zu_python_core/unpack/unpack.h"

namespace zu::core {

void debug(yarl::ast::DebugWriter& w, UnpackMode mode) { w.raw(mode == UnpackMode::Sync ? "Sync" : "Async"); }

void debug(yarl::ast::DebugWriter& w, const UnpackKind& kind) {
    if (kind.tag == UnpackKind::Tag::Assign) {
        w.raw("Assign");
        return;
    }
    w.begin_struct(kind.tag == UnpackKind::Tag::Iterable ? "Iterable" : "ContextManager");
    w.field("mode");
    debug(w, kind.mode);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const UnpackValue& value) {
    w.begin_struct("UnpackValue");
    w.field("kind");
    debug(w, value.kind);
    w.field("expression");
    yarl::query::debug_value(w, value.expression);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, UnpackPosition position) {
    w.raw(position == UnpackPosition::First ? "First" : "Other");
}

}  // namespace zu::core
