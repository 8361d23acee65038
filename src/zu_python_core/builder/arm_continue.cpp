#include "zu_python_core/builder/arm_break_continue.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_continue(SemanticIndexBuilder& builder, yarl::ast::Stmt) { record_loop_exit(builder, /*is_break=*/false); }

}  // namespace zu::core
