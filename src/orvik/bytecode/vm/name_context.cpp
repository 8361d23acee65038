#include "orvik/bytecode/vm/name_context.h"

#include "orvik/heap/heap.h"

namespace orvik {

std::optional<HeapId> NameContext::globals_dict() const {
    if (const auto* s = std::get_if<Scopes>(&kind)) return s->globals;
    if (const auto* c = std::get_if<CallScopes>(&kind)) return c->globals;
    return std::get<Namespace>(kind).dict;
}

void release_name_context(NameContext* context, Heap& heap) {
    if (!context) return;
    const auto release_scopes = [&](const auto& s) {
        if (s.globals) heap.dec_ref(*s.globals);
        if (s.locals) heap.dec_ref(*s.locals);
        heap.release(s.owner);
    };
    if (const auto* s = std::get_if<NameContext::Scopes>(&context->kind)) {
        release_scopes(*s);
    } else if (const auto* c = std::get_if<NameContext::CallScopes>(&context->kind)) {
        release_scopes(*c);
    } else {
        heap.dec_ref(std::get<NameContext::Namespace>(context->kind).dict);
    }
    delete context;
}

}  // namespace orvik
