#include "yarl_python_ast/accessors.h"

#include <fmt/format.h>

#include "orvik_platform/panic.h"

namespace yarl::ast {

Expr ExprCompare::left() const {
    if (operands.empty()) [[unlikely]]
        orvik::platform::panic("A comparison has a left operand");
    return operands[0];
}

Span<Expr> ExprCompare::comparators() const {
    if (operands.empty()) [[unlikely]]
        orvik::platform::panic("range start index 1 out of range for slice of length 0");
    return Span<Expr>(operands.data() + 1, operands.size() - 1);
}

TextRange StringLiteral::content_range() const {
    uint32_t quotes = flags.is_triple_quoted() ? 3 : 1;
    uint32_t start = range().start().raw + (flags.prefix_text().empty() ? 0 : 1) + quotes;
    uint32_t closing = flags.is_unclosed() ? 0 : quotes;
    uint32_t len = range().len().raw;
    // A part shorter than its quotes ends before its body starts, which the range refuses.
    uint32_t end = range().start().raw + (len >= closing ? len - closing : 0);
    return TextRange(TextSize(start), TextSize(end));
}

const Keyword* Arguments::find_keyword(std::string_view name) const {
    for (const Keyword& k : keywords)
        if (k.arg && k.arg->id.as_str() == name) return &k;
    return nullptr;
}

std::optional<ArgumentRef> Arguments::find_argument(std::string_view name, uint32_t position) const {
    if (const Keyword* k = find_keyword(name)) return ArgumentRef::keyword(*k);
    if (position >= args.size()) return std::nullopt;
    // A starred argument at or before the position makes the positions after it unknowable.
    for (uint32_t i = 0; i <= position; ++i)
        if (args[i].is<ExprStarred>()) return std::nullopt;
    return ArgumentRef::positional(args[position]);
}

Option<Expr> Arguments::find_by_name_or_position(std::string_view name, uint32_t position) const {
    std::optional<ArgumentRef> found = find_argument(name, position);
    if (!found) return Option<Expr>();
    return Option<Expr>(found->value());
}

std::optional<uint32_t> Parameters::find_position(std::string_view name) const {
    uint32_t position = 0;
    for (const Span<ParameterWithDefault>* list : {&posonlyargs, &args, &kwonlyargs}) {
        for (const ParameterWithDefault& p : *list) {
            if (p.parameter.name.id.as_str() == name) return position;
            ++position;
        }
    }
    return std::nullopt;
}

RelativeModuleText::RelativeModuleText(uint32_t level, const Option<Identifier>& module) {
    std::string_view name = module ? module->id.as_str() : std::string_view();
    if (level == 0) {
        borrowed_ = name;
        return;
    }
    owned_.assign(level, '.');
    owned_.append(name);
}

bool Pattern::is_irrefutable() const {
    if (const auto* as = dyn<PatternMatchAs>()) return !as->pattern || as->pattern->is_irrefutable();
    if (const auto* alternatives = dyn<PatternMatchOr>()) {
        for (Pattern p : alternatives->patterns)
            if (!p.is_irrefutable()) return false;
        return true;
    }
    return false;
}

std::optional<IrrefutableCapture> Pattern::irrefutable_capture() const {
    if (const auto* as = dyn<PatternMatchAs>()) {
        if (as->pattern) return as->pattern->irrefutable_capture();
        std::optional<Name> name;
        if (as->name) name = as->name->id;
        return IrrefutableCapture{as->range(), as->node_index().load(), name};
    }
    if (const auto* alternatives = dyn<PatternMatchOr>()) {
        for (Pattern p : alternatives->patterns)
            if (auto capture = p.irrefutable_capture()) return capture;
    }
    return std::nullopt;
}

}  // namespace yarl::ast
