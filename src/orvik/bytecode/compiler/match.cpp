// The match statement: each case's pattern is tried in order against the subject.
#include "orvik/bytecode/compiler/checks.h"
#include "orvik/bytecode/compiler/compiler.h"

namespace orvik {

CompileResult<> compile_match(CodeBuilder& b, CompileContext& c, const node::Match& m) {
    (void)b;
    (void)c;
    return std::unexpected(compile_error_at("this statement is not compiled yet", m.position));
}

}  // namespace orvik
