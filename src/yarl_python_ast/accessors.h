// Small reads of nodes that callers use instead of the fields: comparison parts, the body range
// of a string part, call arguments and parameters by name or position, the text of a relative
// module name, and whether a match pattern matches everything.
//
// The members themselves are declared with their node types (nodes.schema); this header adds
// the types they return.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "yarl_python_ast/generated/nodes.h"

namespace yarl::ast {

// A call argument found by `Arguments::find_argument`: positional or keyword.
class ArgumentRef {
public:
    static ArgumentRef positional(Expr arg) { return ArgumentRef(arg, nullptr); }
    static ArgumentRef keyword(const Keyword& keyword) { return ArgumentRef(Expr(), &keyword); }

    bool is_keyword() const { return keyword_ != nullptr; }
    // Only for a positional argument.
    Expr positional_argument() const {
        ORVIK_ASSERT(keyword_ == nullptr);
        return arg_;
    }
    // Only for a keyword argument.
    const Keyword& keyword_argument() const {
        ORVIK_ASSERT(keyword_ != nullptr);
        return *keyword_;
    }
    // The positional argument or the keyword's value.
    Expr value() const { return keyword_ ? keyword_->value : arg_; }

private:
    ArgumentRef(Expr arg, const Keyword* keyword) : arg_(arg), keyword_(keyword) {}
    Expr arg_;
    const Keyword* keyword_;
};

// The as-pattern that matches everything: its range and index, and the name it binds (absent
// for the wildcard `_`).
struct IrrefutableCapture {
    TextRange range;
    NodeIndex node_index;
    std::optional<Name> name;

    bool is_wildcard() const { return !name.has_value(); }
};

// The module of a from-import as written: `level` dots, then the module name. Borrows the name
// when there are no dots.
class RelativeModuleText {
public:
    RelativeModuleText(uint32_t level, const Option<Identifier>& module);
    std::string_view text() const { return owned_.empty() ? borrowed_ : std::string_view(owned_); }

private:
    std::string owned_;
    std::string_view borrowed_;
};

inline RelativeModuleText relative_module_text(uint32_t level, const Option<Identifier>& module) {
    return RelativeModuleText(level, module);
}

}  // namespace yarl::ast
