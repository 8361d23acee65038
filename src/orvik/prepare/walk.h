// The child walks of the interpreter's tree that scope analysis and preparation share: the
// direct sub-expressions of an expression, the expressions inside call arguments, targets and
// match patterns, and the parts of a statement.
#pragma once

#include "orvik/expressions/tree.h"
#include "orvik_platform/panic.h"

namespace orvik::walk {

template <class F>
void each_arg_expr(ArgExprs& args, F&& f) {
    switch (args.kind()) {
        case ArgExprsKind::Empty:
            break;
        case ArgExprsKind::One:
            f(args.as<arg_exprs::One>().arg);
            break;
        case ArgExprsKind::Two: {
            auto& a = args.as<arg_exprs::Two>();
            f(a.first);
            f(a.second);
            break;
        }
        case ArgExprsKind::Args:
            for (ExprLoc& e : args.as<arg_exprs::Args>().args) f(e);
            break;
        case ArgExprsKind::Kwargs:
            for (Kwarg& k : args.as<arg_exprs::Kwargs>().kwargs) f(k.value);
            break;
        case ArgExprsKind::ArgsKargs: {
            auto& a = args.as<arg_exprs::ArgsKargs>();
            for (ExprLoc& e : a.args) f(e);
            if (a.var_args) f(*a.var_args.get());
            for (Kwarg& k : a.kwargs) f(k.value);
            if (a.var_kwargs) f(*a.var_kwargs.get());
            break;
        }
        case ArgExprsKind::General: {
            auto& a = args.as<arg_exprs::General>();
            for (SequenceItem& item : a.args) f(item.value);
            for (KeywordItem& item : a.kwargs) f(item.keyword.value);
            break;
        }
    }
}

// The expressions inside a target (attribute objects, subscript objects and indexes).
template <class F>
void each_target_expr(UnpackTarget& t, F&& f) {
    switch (t.kind()) {
        case UnpackTargetKind::Name:
            break;
        case UnpackTargetKind::Attr:
            f(*t.as<unpack_target::Attr>().object);
            break;
        case UnpackTargetKind::Subscript: {
            auto& s = t.as<unpack_target::Subscript>();
            f(*s.object);
            f(*s.index);
            break;
        }
        case UnpackTargetKind::Starred:
            each_target_expr(*t.as<unpack_target::Starred>().target, f);
            break;
        case UnpackTargetKind::Tuple:
            for (UnpackTarget& inner : t.as<unpack_target::Tuple>().targets) each_target_expr(inner, f);
            break;
    }
}

template <class F>
void each_assign_target_expr(AssignTarget& t, F&& f) {
    switch (t.kind()) {
        case AssignTargetKind::Name:
            break;
        case AssignTargetKind::Attr:
            f(t.as<assign_target::Attr>().object);
            break;
        case AssignTargetKind::Subscript: {
            auto& s = t.as<assign_target::Subscript>();
            f(s.object);
            f(s.index);
            break;
        }
        case AssignTargetKind::Unpack:
            for (UnpackTarget& inner : t.as<assign_target::Unpack>().targets) each_target_expr(inner, f);
            break;
    }
}

// The parts of a pattern in the order they are prepared: the expressions evaluated while it is
// tried (values, mapping keys, class expressions) to `expr`, every capture name slot (a capture
// or `as` name after its sub-pattern, a star name, a mapping's `**rest` after its values) to
// `name`, which receives `std::optional<Identifier>&`.
template <class E, class N>
void each_pattern_part(MatchPattern& pattern, E&& expr, N&& name) {
    auto sub = [&](Span<MatchPattern> list) {
        for (MatchPattern& p : list) each_pattern_part(p, expr, name);
    };
    switch (pattern.kind()) {
        case MatchPatternKind::Value:
            expr(pattern.as<pattern::Value>().value);
            break;
        case MatchPatternKind::Singleton:
            expr(pattern.as<pattern::Singleton>().value);
            break;
        case MatchPatternKind::Sequence:
            sub(pattern.as<pattern::Sequence>().patterns);
            break;
        case MatchPatternKind::Mapping: {
            auto& m = pattern.as<pattern::Mapping>();
            for (ExprLoc& k : m.keys) expr(k);
            sub(m.patterns);
            name(m.rest);
            break;
        }
        case MatchPatternKind::Class: {
            auto& c = pattern.as<pattern::Class>();
            expr(c.cls);
            sub(c.patterns);
            sub(c.attribute_patterns);
            break;
        }
        case MatchPatternKind::Star:
            name(pattern.as<pattern::Star>().name);
            break;
        case MatchPatternKind::As: {
            auto& a = pattern.as<pattern::As>();
            if (a.pattern) each_pattern_part(*a.pattern.get(), expr, name);
            name(a.name);
            break;
        }
        case MatchPatternKind::Or:
            sub(pattern.as<pattern::Or>().patterns);
            break;
    }
}

template <class F>
void each_pattern_expr(MatchPattern& pattern, F&& f) {
    each_pattern_part(pattern, f, [](std::optional<Identifier>&) {});
}

template <class F>
void each_fstring_part_expr(Span<FStringPart> parts, F&& f) {
    for (FStringPart& part : parts) {
        auto* field = part.get_if<fstring_part::Interpolation>();
        if (field == nullptr) continue;
        f(*field->expr);
        if (auto* spec = field->format_spec.get_if<format_spec::Dynamic>())
            each_fstring_part_expr(spec->parts, f);
    }
}

template <class F>
void each_generator_expr(Span<CompGenerator> generators, F&& f) {
    for (CompGenerator& g : generators) {
        f(g.iter);
        each_target_expr(g.target, f);
        for (ExprLoc& c : g.ifs) f(c);
    }
}

// The direct sub-expressions of an expression, in evaluation order. The callee of a direct call
// is a name, not an expression, and is not visited; a lambda's defaults come before its body.
template <class F>
void each_child_expr(ExprLoc& e, F&& f) {
    switch (e.kind()) {
        case ExprKind::Literal:
        case ExprKind::Builtin:
        case ExprKind::Name:
        case ExprKind::Lambda:
            break;
        case ExprKind::Call:
            each_arg_expr(*e.as<expr::Call>().args, f);
            break;
        case ExprKind::AttrCall: {
            auto& c = e.as<expr::AttrCall>();
            f(*c.object);
            each_arg_expr(*c.args, f);
            break;
        }
        case ExprKind::IndirectCall: {
            auto& c = e.as<expr::IndirectCall>();
            f(*c.callable);
            each_arg_expr(*c.args, f);
            break;
        }
        case ExprKind::AttrGet:
            f(*e.as<expr::AttrGet>().object);
            break;
        case ExprKind::Op: {
            auto& o = e.as<expr::Op>();
            f(*o.left);
            f(*o.right);
            break;
        }
        case ExprKind::CmpOp: {
            auto& o = e.as<expr::CmpOp>();
            f(*o.left);
            f(*o.right);
            break;
        }
        case ExprKind::ChainCmp: {
            auto& c = e.as<expr::ChainCmp>();
            f(*c.left);
            for (Comparison& cmp : c.comparisons) f(cmp.operand);
            break;
        }
        case ExprKind::List:
            for (SequenceItem& i : e.as<expr::List>().items) f(i.value);
            break;
        case ExprKind::Tuple:
            for (SequenceItem& i : e.as<expr::Tuple>().items) f(i.value);
            break;
        case ExprKind::Set:
            for (SequenceItem& i : e.as<expr::Set>().items) f(i.value);
            break;
        case ExprKind::Subscript: {
            auto& s = e.as<expr::Subscript>();
            f(*s.object);
            f(*s.index);
            break;
        }
        case ExprKind::Slice: {
            auto& s = e.as<expr::Slice>();
            if (s.lower) f(*s.lower.get());
            if (s.upper) f(*s.upper.get());
            if (s.step) f(*s.step.get());
            break;
        }
        case ExprKind::Dict:
            for (DictDisplayEntry& d : e.as<expr::Dict>().entries) {
                if (d.key) f(*d.key);
                f(d.value);
            }
            break;
        case ExprKind::Not:
            f(*e.as<expr::Not>().operand);
            break;
        case ExprKind::UnaryNeg:
            f(*e.as<expr::UnaryNeg>().operand);
            break;
        case ExprKind::UnaryPos:
            f(*e.as<expr::UnaryPos>().operand);
            break;
        case ExprKind::UnaryInvert:
            f(*e.as<expr::UnaryInvert>().operand);
            break;
        case ExprKind::Await:
            f(*e.as<expr::Await>().operand);
            break;
        case ExprKind::FString:
            each_fstring_part_expr(e.as<expr::FString>().parts, f);
            break;
        case ExprKind::IfElse: {
            auto& i = e.as<expr::IfElse>();
            f(*i.test);
            f(*i.body);
            f(*i.orelse);
            break;
        }
        case ExprKind::ListComp: {
            auto& c = e.as<expr::ListComp>();
            each_generator_expr(c.generators, f);
            f(*c.elt);
            break;
        }
        case ExprKind::SetComp: {
            auto& c = e.as<expr::SetComp>();
            each_generator_expr(c.generators, f);
            f(*c.elt);
            break;
        }
        case ExprKind::DictComp: {
            auto& c = e.as<expr::DictComp>();
            each_generator_expr(c.generators, f);
            f(*c.key);
            f(*c.value);
            break;
        }
        case ExprKind::LambdaRaw: {
            auto& l = e.as<expr::LambdaRaw>();
            for (auto list : {l.positional_only, l.params, l.keyword_only})
                for (RawParam& param : list)
                    if (param.default_value) f(*param.default_value);
            f(*l.body);
            break;
        }
        case ExprKind::Named:
            f(*e.as<expr::Named>().value);
            break;
    }
}

// The default values of a parameter list, in parameter order.
template <class F>
void each_default(Span<RawParam> positional_only, Span<RawParam> params, Span<RawParam> keyword_only,
                  F&& f) {
    for (auto list : {positional_only, params, keyword_only})
        for (RawParam& param : list)
            if (param.default_value) f(*param.default_value);
}

// The parts of the statements that need no special case in a walk: every expression (`expr`),
// every unpacking target (`target`) and every nested block (`block`), in source order. A name
// target of an assignment, a declaration, an import and the definitions are left to the caller;
// of a definition nothing is visited here.
template <class E, class T, class B>
void each_statement_part(Node& s, E&& expr, T&& target, B&& block) {
    switch (s.kind()) {
        case NodeKind::Pass:
        case NodeKind::Break:
        case NodeKind::Continue:
        case NodeKind::Global:
        case NodeKind::Nonlocal:
        case NodeKind::Import:
        case NodeKind::ImportFrom:
        case NodeKind::ImportStar:
        case NodeKind::FunctionDef:
        case NodeKind::ClassDef:
            break;
        case NodeKind::Expr:
            expr(s.as<node::Expr>().value);
            break;
        case NodeKind::Return:
            if (auto& r = s.as<node::Return>(); r.value) expr(*r.value);
            break;
        case NodeKind::Raise: {
            auto& r = s.as<node::Raise>();
            if (r.exception) expr(*r.exception);
            if (r.cause) expr(*r.cause);
            break;
        }
        case NodeKind::Assert: {
            auto& a = s.as<node::Assert>();
            expr(a.test);
            if (a.message) expr(*a.message);
            break;
        }
        case NodeKind::Assign:
            expr(s.as<node::Assign>().value);
            break;
        case NodeKind::OpAssign:
            expr(s.as<node::OpAssign>().value);
            break;
        case NodeKind::UnpackAssign: {
            auto& a = s.as<node::UnpackAssign>();
            for (UnpackTarget& t : a.targets) target(t);
            expr(a.value);
            break;
        }
        case NodeKind::SubscriptOpAssign: {
            auto& a = s.as<node::SubscriptOpAssign>();
            expr(a.object);
            expr(a.index);
            expr(a.value);
            break;
        }
        case NodeKind::SubscriptAssign: {
            auto& a = s.as<node::SubscriptAssign>();
            expr(a.target.object);
            expr(a.target.index);
            expr(a.value);
            break;
        }
        case NodeKind::AttrOpAssign: {
            auto& a = s.as<node::AttrOpAssign>();
            expr(a.object);
            expr(a.value);
            break;
        }
        case NodeKind::AttrAssign: {
            auto& a = s.as<node::AttrAssign>();
            expr(a.target.object);
            expr(a.value);
            break;
        }
        case NodeKind::SubscriptDelete: {
            for (AssignTarget& t : s.as<node::SubscriptDelete>().targets) {
                auto& d = t.as<assign_target::Subscript>();
                expr(d.object);
                expr(d.index);
            }
            break;
        }
        case NodeKind::MultiAssign: {
            auto& a = s.as<node::MultiAssign>();
            for (AssignTarget& t : a.targets) {
                if (auto* u = t.get_if<assign_target::Unpack>()) {
                    for (UnpackTarget& inner : u->targets) target(inner);
                } else {
                    each_assign_target_expr(t, expr);
                }
            }
            expr(a.value);
            break;
        }
        case NodeKind::For: {
            auto& f = s.as<node::For>();
            target(f.target);
            expr(f.iter);
            block(f.body);
            block(f.orelse);
            break;
        }
        case NodeKind::While: {
            auto& w = s.as<node::While>();
            expr(w.test);
            block(w.body);
            block(w.orelse);
            break;
        }
        case NodeKind::If: {
            auto& i = s.as<node::If>();
            expr(i.test);
            block(i.body);
            block(i.orelse);
            break;
        }
        case NodeKind::Try: {
            auto& t = s.as<node::Try>();
            block(t.body);
            for (ExceptHandlerNode& h : t.handlers) {
                if (h.type) expr(*h.type);
                block(h.body);
            }
            block(t.orelse);
            block(t.finalbody);
            break;
        }
        case NodeKind::Match: {
            auto& m = s.as<node::Match>();
            expr(m.subject);
            for (MatchCaseNode& c : m.cases) {
                each_pattern_expr(c.pattern, expr);
                if (c.guard) expr(*c.guard);
                block(c.body);
            }
            break;
        }
        case NodeKind::With: {
            auto& w = s.as<node::With>();
            expr(w.item.context);
            if (w.item.target) target(*w.item.target);
            block(w.body);
            break;
        }
    }
}

}  // namespace orvik::walk
