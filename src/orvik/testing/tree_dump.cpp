#include "orvik/testing/tree_dump.h"

#include <fmt/format.h>

namespace orvik::testing {

namespace {

constexpr const char* kOperators[] = {"Add",    "Sub",    "Mult",   "MatMult", "Div",
                                      "Mod",    "Pow",    "LShift", "RShift",  "BitOr",
                                      "BitXor", "BitAnd", "FloorDiv", "And",   "Or"};
constexpr const char* kCmpOperators[] = {"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};

class Dumper {
public:
    explicit Dumper(const CompileInterner& interner) : in_(interner) {}

    std::string name(StringId id) const { return std::string(in_.text_of(id)); }
    std::string quoted(StringId id) const { return fmt::format("'{}'", in_.text_of(id)); }
    std::string id(const Identifier& i) const { return name(i.name); }

    template <class T, class F>
    std::string list(Span<T> items, F&& f) const {
        std::string out = "[";
        for (uint32_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            out += f(items[i]);
        }
        return out + "]";
    }
    std::string exprs(Span<ExprLoc> items) const {
        return list(items, [&](const ExprLoc& e) { return expr(e); });
    }
    std::string opt(const std::optional<ExprLoc>& e) const { return e ? expr(*e) : "-"; }
    std::string opt(Option<Box<ExprLoc>> e) const { return e.has_value() ? expr(**e) : "-"; }
    std::string opt_name(const std::optional<StringId>& n) const { return n ? name(*n) : "-"; }
    std::string opt_id(const std::optional<Identifier>& n) const { return n ? id(*n) : "-"; }

    std::string literal(const Literal& l) const {
        return l.visit([&](const auto& v) -> std::string {
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, literal::Ellipsis>) return "Ellipsis";
            else if constexpr (std::is_same_v<T, literal::None>) return "None";
            else if constexpr (std::is_same_v<T, literal::Bool>) return v.value ? "True" : "False";
            else if constexpr (std::is_same_v<T, literal::Int>) return fmt::format("Int({})", v.value);
            else if constexpr (std::is_same_v<T, literal::Float>) return fmt::format("Float({})", v.value);
            else if constexpr (std::is_same_v<T, literal::Imaginary>) return fmt::format("Imaginary({})", v.value);
            else if constexpr (std::is_same_v<T, literal::Str>) return fmt::format("Str({})", quoted(v.id));
            else if constexpr (std::is_same_v<T, literal::Bytes>) return fmt::format("Bytes(#{})", v.id.value);
            else return fmt::format("LongInt({})", in_.long_int(v.id).to_decimal());
        });
    }

    std::string seq_item(const SequenceItem& s) const {
        return s.kind == SequenceItem::Kind::Unpack ? "*" + expr(s.value) : expr(s.value);
    }
    std::string kwarg(const Kwarg& k) const { return fmt::format("{}={}", id(k.key), expr(k.value)); }

    std::string args(const ArgExprs& a) const {
        return a.visit([&](const auto& v) -> std::string {
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, arg_exprs::Empty>) return "Empty";
            else if constexpr (std::is_same_v<T, arg_exprs::One>) return fmt::format("One({})", expr(v.arg));
            else if constexpr (std::is_same_v<T, arg_exprs::Two>) return fmt::format("Two({}, {})", expr(v.first), expr(v.second));
            else if constexpr (std::is_same_v<T, arg_exprs::Args>) return fmt::format("Args({})", exprs(v.args));
            else if constexpr (std::is_same_v<T, arg_exprs::Kwargs>)
                return fmt::format("Kwargs({})", list(v.kwargs, [&](const Kwarg& k) { return kwarg(k); }));
            else if constexpr (std::is_same_v<T, arg_exprs::ArgsKargs>)
                return fmt::format("ArgsKargs({}, {}, *{}, **{})", exprs(v.args),
                                   list(v.kwargs, [&](const Kwarg& k) { return kwarg(k); }), opt(v.var_args),
                                   opt(v.var_kwargs));
            else
                return fmt::format("General({}, {})", list(v.args, [&](const SequenceItem& s) { return seq_item(s); }),
                                   list(v.kwargs, [&](const KeywordItem& k) {
                                       return k.kind == KeywordItem::Kind::Unpack ? "**" + expr(k.keyword.value)
                                                                                  : kwarg(k.keyword);
                                   }));
        });
    }

    std::string format_spec(const FormatSpec& f) const {
        return f.visit([&](const auto& v) -> std::string {
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, format_spec::Absent>) return "-";
            else if constexpr (std::is_same_v<T, format_spec::Encoded>) return fmt::format("Encoded({:#x})", v.word);
            else return fmt::format("Dynamic({})", list(v.parts, [&](const FStringPart& p) { return fpart(p); }));
        });
    }
    std::string fpart(const FStringPart& p) const {
        if (const auto* l = p.get_if<fstring_part::Literal>()) return quoted(l->text);
        const auto& i = p.as<fstring_part::Interpolation>();
        return fmt::format("{{{} conv={} spec={} debug={}}}", expr(*i.expr), static_cast<int>(i.conversion),
                           format_spec(i.format_spec), i.debug_prefix ? quoted(*i.debug_prefix) : "-");
    }

    std::string unpack(const UnpackTarget& t) const {
        return t.visit([&](const auto& v) -> std::string {
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, unpack_target::Name>) return id(v.id);
            else if constexpr (std::is_same_v<T, unpack_target::Attr>) return fmt::format("{}.{}", expr(*v.object), name(v.attr));
            else if constexpr (std::is_same_v<T, unpack_target::Subscript>) return fmt::format("{}[{}]", expr(*v.object), expr(*v.index));
            else if constexpr (std::is_same_v<T, unpack_target::Starred>) return "*" + unpack(*v.target);
            else return list(v.targets, [&](const UnpackTarget& u) { return unpack(u); });
        });
    }
    std::string unpacks(Span<UnpackTarget> ts) const {
        return list(ts, [&](const UnpackTarget& u) { return unpack(u); });
    }
    std::string assign_target(const AssignTarget& t) const {
        return t.visit([&](const auto& v) -> std::string {
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, assign_target::Name>) return id(v.id);
            else if constexpr (std::is_same_v<T, assign_target::Attr>) return fmt::format("{}.{}", expr(v.object), name(v.attr));
            else if constexpr (std::is_same_v<T, assign_target::Subscript>) return fmt::format("{}[{}]", expr(v.object), expr(v.index));
            else return fmt::format("Unpack{}", unpacks(v.targets));
        });
    }
    std::string generators(Span<CompGenerator> gs) const {
        return list(gs, [&](const CompGenerator& g) {
            return fmt::format("for {} in {} if {}", unpack(g.target), expr(g.iter), exprs(g.ifs));
        });
    }
    std::string params(Span<RawParam> ps) const {
        return list(ps, [&](const RawParam& p) {
            return p.default_value ? fmt::format("{}={}", name(p.name), expr(*p.default_value)) : name(p.name);
        });
    }

    std::string expr(const ExprLoc& e) const {
        return e.visit([&](const auto& v) -> std::string {
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, expr::Literal>) return literal(v.value);
            else if constexpr (std::is_same_v<T, expr::Builtin>) return fmt::format("Builtin({}:{})", v.id.kind, v.id.id);
            else if constexpr (std::is_same_v<T, expr::Name>) return fmt::format("Name({})", id(v.id));
            else if constexpr (std::is_same_v<T, expr::Call>) {
                const std::string callee = v.callable.template is<callable::Name>()
                                               ? id(v.callable.template as<callable::Name>().id)
                                               : "builtin";
                return fmt::format("Call({}, {})", callee, args(*v.args));
            } else if constexpr (std::is_same_v<T, expr::AttrCall>)
                return fmt::format("AttrCall({}, {}, {})", expr(*v.object), name(v.attr), args(*v.args));
            else if constexpr (std::is_same_v<T, expr::IndirectCall>)
                return fmt::format("IndirectCall({}, {})", expr(*v.callable), args(*v.args));
            else if constexpr (std::is_same_v<T, expr::AttrGet>) return fmt::format("AttrGet({}, {})", expr(*v.object), name(v.attr));
            else if constexpr (std::is_same_v<T, expr::Op>)
                return fmt::format("Op({}, {}, {})", kOperators[static_cast<int>(v.op)], expr(*v.left), expr(*v.right));
            else if constexpr (std::is_same_v<T, expr::CmpOp>)
                return fmt::format("CmpOp({}, {}, {})", kCmpOperators[static_cast<int>(v.op)], expr(*v.left), expr(*v.right));
            else if constexpr (std::is_same_v<T, expr::ChainCmp>)
                return fmt::format("ChainCmp({}, {})", expr(*v.left), list(v.comparisons, [&](const Comparison& c) {
                                       return fmt::format("{} {}", kCmpOperators[static_cast<int>(c.op)], expr(c.operand));
                                   }));
            else if constexpr (std::is_same_v<T, expr::List>)
                return fmt::format("List{}", list(v.items, [&](const SequenceItem& s) { return seq_item(s); }));
            else if constexpr (std::is_same_v<T, expr::Tuple>)
                return fmt::format("Tuple{}", list(v.items, [&](const SequenceItem& s) { return seq_item(s); }));
            else if constexpr (std::is_same_v<T, expr::Set>)
                return fmt::format("Set{}", list(v.items, [&](const SequenceItem& s) { return seq_item(s); }));
            else if constexpr (std::is_same_v<T, expr::Subscript>) return fmt::format("Subscript({}, {})", expr(*v.object), expr(*v.index));
            else if constexpr (std::is_same_v<T, expr::Slice>)
                return fmt::format("Slice({}, {}, {})", opt(v.lower), opt(v.upper), opt(v.step));
            else if constexpr (std::is_same_v<T, expr::Dict>)
                return fmt::format("Dict{}", list(v.entries, [&](const DictDisplayEntry& d) {
                                       return d.kind == DictDisplayEntry::Kind::Unpack ? "**" + expr(d.value)
                                                                                : fmt::format("{}: {}", expr(*d.key), expr(d.value));
                                   }));
            else if constexpr (std::is_same_v<T, expr::Not>) return fmt::format("Not({})", expr(*v.operand));
            else if constexpr (std::is_same_v<T, expr::UnaryNeg>) return fmt::format("Neg({})", expr(*v.operand));
            else if constexpr (std::is_same_v<T, expr::UnaryPos>) return fmt::format("Pos({})", expr(*v.operand));
            else if constexpr (std::is_same_v<T, expr::UnaryInvert>) return fmt::format("Invert({})", expr(*v.operand));
            else if constexpr (std::is_same_v<T, expr::Await>) return fmt::format("Await({})", expr(*v.operand));
            else if constexpr (std::is_same_v<T, expr::FString>)
                return fmt::format("FString{}", list(v.parts, [&](const FStringPart& p) { return fpart(p); }));
            else if constexpr (std::is_same_v<T, expr::IfElse>)
                return fmt::format("IfElse({}, {}, {})", expr(*v.test), expr(*v.body), expr(*v.orelse));
            else if constexpr (std::is_same_v<T, expr::ListComp>)
                return fmt::format("ListComp({}, {})", expr(*v.elt), generators(v.generators));
            else if constexpr (std::is_same_v<T, expr::SetComp>)
                return fmt::format("SetComp({}, {})", expr(*v.elt), generators(v.generators));
            else if constexpr (std::is_same_v<T, expr::DictComp>)
                return fmt::format("DictComp({}: {}, {})", expr(*v.key), expr(*v.value), generators(v.generators));
            else if constexpr (std::is_same_v<T, expr::LambdaRaw>)
                return fmt::format("Lambda({} / {} *{} {} **{}: {})", params(v.positional_only), params(v.params),
                                   opt_name(v.var_args), params(v.keyword_only), opt_name(v.var_kwargs), expr(*v.body));
            else if constexpr (std::is_same_v<T, expr::Lambda>) return "PreparedLambda";
            else return fmt::format("Named({}, {})", id(v.target), expr(*v.value));
        });
    }

    std::string block(Span<Node> body) const {
        return list(body, [&](const Node& n) { return node(n); });
    }
    std::string dotted(const DottedName& d) const {
        std::string out = name(d.first);
        for (const DottedComponent& c : d.rest) out += fmt::format(" {}@{}", name(c.component), name(c.prefix));
        return out;
    }
    std::string function(const RawFunctionDef& f) const {
        std::string out = fmt::format("{}({} / {} *{} {} **{}){}: {}", id(f.name), params(f.positional_only), params(f.params),
                                      opt_name(f.var_args), params(f.keyword_only), opt_name(f.var_kwargs),
                                      f.is_async ? " async" : "", block(f.body));
        if (f.annotate.has_value()) out += fmt::format(" annotate={}", function(**f.annotate));
        return out;
    }
    std::string pattern(const MatchPattern& p) const {
        return p.visit([&](const auto& v) -> std::string {
            using T = std::remove_cvref_t<decltype(v)>;
            auto pats = [&](Span<MatchPattern> ps) { return list(ps, [&](const MatchPattern& q) { return pattern(q); }); };
            if constexpr (std::is_same_v<T, pattern::Value>) return fmt::format("Value({})", expr(v.value));
            else if constexpr (std::is_same_v<T, pattern::Singleton>) return fmt::format("Singleton({})", expr(v.value));
            else if constexpr (std::is_same_v<T, pattern::Sequence>) return fmt::format("Sequence{}", pats(v.patterns));
            else if constexpr (std::is_same_v<T, pattern::Mapping>)
                return fmt::format("Mapping({}, {}, **{})", exprs(v.keys), pats(v.patterns), opt_id(v.rest));
            else if constexpr (std::is_same_v<T, pattern::Class>)
                return fmt::format("Class({}, {}, {}, {})", expr(v.cls), pats(v.patterns),
                                   list(v.attribute_names, [&](StringId s) { return name(s); }), pats(v.attribute_patterns));
            else if constexpr (std::is_same_v<T, pattern::Star>) return fmt::format("Star({})", opt_id(v.name));
            else if constexpr (std::is_same_v<T, pattern::As>)
                return fmt::format("As({}, {})", v.pattern.has_value() ? pattern(**v.pattern) : "-", opt_id(v.name));
            else return fmt::format("Or{}", pats(v.patterns));
        });
    }

    std::string node(const Node& n) const {
        return n.visit([&](const auto& v) -> std::string {
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, node::Pass>) return "Pass";
            else if constexpr (std::is_same_v<T, node::Expr>) return fmt::format("Expr({})", expr(v.value));
            else if constexpr (std::is_same_v<T, node::Return>) return fmt::format("Return({})", opt(v.value));
            else if constexpr (std::is_same_v<T, node::Raise>) return fmt::format("Raise({}, {})", opt(v.exception), opt(v.cause));
            else if constexpr (std::is_same_v<T, node::Assert>) return fmt::format("Assert({}, {})", expr(v.test), opt(v.message));
            else if constexpr (std::is_same_v<T, node::Assign>) return fmt::format("Assign({}, {})", id(v.target), expr(v.value));
            else if constexpr (std::is_same_v<T, node::UnpackAssign>)
                return fmt::format("UnpackAssign({}, {})", unpacks(v.targets), expr(v.value));
            else if constexpr (std::is_same_v<T, node::OpAssign>)
                return fmt::format("OpAssign({}, {}, {})", kOperators[static_cast<int>(v.op)], id(v.target), expr(v.value));
            else if constexpr (std::is_same_v<T, node::SubscriptOpAssign>)
                return fmt::format("SubscriptOpAssign({}, {}, {}, {})", kOperators[static_cast<int>(v.op)], expr(v.object),
                                   expr(v.index), expr(v.value));
            else if constexpr (std::is_same_v<T, node::SubscriptAssign>)
                return fmt::format("SubscriptAssign({}, {}, {})", expr(v.target.object), expr(v.target.index), expr(v.value));
            else if constexpr (std::is_same_v<T, node::AttrOpAssign>)
                return fmt::format("AttrOpAssign({}, {}, {}, {})", kOperators[static_cast<int>(v.op)], expr(v.object),
                                   name(v.attr), expr(v.value));
            else if constexpr (std::is_same_v<T, node::AttrAssign>)
                return fmt::format("AttrAssign({}, {}, {})", expr(v.target.object), name(v.target.attr), expr(v.value));
            else if constexpr (std::is_same_v<T, node::SubscriptDelete>) {
                std::string out = "SubscriptDelete(";
                for (uint32_t i = 0; i < v.targets.size(); ++i) {
                    const auto& d = v.targets[i].template as<assign_target::Subscript>();
                    out += fmt::format("{}{}[{}]", i ? ", " : "", expr(d.object), expr(d.index));
                }
                return out + ")";
            }
            else if constexpr (std::is_same_v<T, node::MultiAssign>)
                return fmt::format("MultiAssign({}, {})", list(v.targets, [&](const AssignTarget& t) { return assign_target(t); }),
                                   expr(v.value));
            else if constexpr (std::is_same_v<T, node::For>)
                return fmt::format("For({}, {}, {}, {})", unpack(v.target), expr(v.iter), block(v.body), block(v.orelse));
            else if constexpr (std::is_same_v<T, node::While>)
                return fmt::format("While({}, {}, {})", expr(v.test), block(v.body), block(v.orelse));
            else if constexpr (std::is_same_v<T, node::Break>) return "Break";
            else if constexpr (std::is_same_v<T, node::Continue>) return "Continue";
            else if constexpr (std::is_same_v<T, node::If>)
                return fmt::format("If({}, {}, {})", expr(v.test), block(v.body), block(v.orelse));
            else if constexpr (std::is_same_v<T, node::FunctionDef>)
                return fmt::format("FunctionDef({}, decorators={})", function(*v.definition), exprs(v.decorators));
            else if constexpr (std::is_same_v<T, node::ClassDef>)
                return fmt::format("ClassDef({}, bases={}, keywords={}, members={}, body={}, decorators={})", id(v.name),
                                   list(v.bases, [&](const SequenceItem& s) { return seq_item(s); }),
                                   list(v.keywords, [&](const Kwarg& k) { return kwarg(k); }),
                                   list(v.member_names, [&](const Identifier& i) { return id(i); }),
                                   function(*v.class_body), exprs(v.decorators));
            else if constexpr (std::is_same_v<T, node::Global>)
                return fmt::format("Global{}", list(v.names, [&](StringId s) { return name(s); }));
            else if constexpr (std::is_same_v<T, node::Nonlocal>)
                return fmt::format("Nonlocal{}", list(v.names, [&](StringId s) { return name(s); }));
            else if constexpr (std::is_same_v<T, node::Try>)
                return fmt::format("Try({}, {}, {}, {})", block(v.body), list(v.handlers, [&](const ExceptHandlerNode& h) {
                                       return fmt::format("except {} as {}: {}", opt(h.type), opt_id(h.name), block(h.body));
                                   }),
                                   block(v.orelse), block(v.finalbody));
            else if constexpr (std::is_same_v<T, node::Match>)
                return fmt::format("Match({}, {})", expr(v.subject), list(v.cases, [&](const MatchCaseNode& c) {
                                       return fmt::format("case {} if {}: {}", pattern(c.pattern), opt(c.guard), block(c.body));
                                   }));
            else if constexpr (std::is_same_v<T, node::With>)
                return fmt::format("With({} as {}, {})", expr(v.item.context),
                                   v.item.target ? unpack(*v.item.target) : "-", block(v.body));
            else if constexpr (std::is_same_v<T, node::Import>)
                return fmt::format("Import{}", list(v.items, [&](const ImportItem& i) {
                                       return fmt::format("{} as {}{}", dotted(i.module), id(i.binding),
                                                          i.binds_top_package ? " (top)" : "");
                                   }));
            else if constexpr (std::is_same_v<T, node::ImportFrom>)
                return fmt::format("ImportFrom({}, {})", dotted(v.module), list(v.names, [&](const ImportFromName& i) {
                                       return fmt::format("{} as {}", name(i.name), id(i.binding));
                                   }));
            else return fmt::format("ImportStar({})", dotted(v.module));
        });
    }

private:
    const CompileInterner& in_;
};

}  // namespace

std::string dump_expr(const CompileInterner& interner, const ExprLoc& e) { return Dumper(interner).expr(e); }
std::string dump_node(const CompileInterner& interner, const Node& n) { return Dumper(interner).node(n); }
std::string dump_block(const CompileInterner& interner, Span<Node> body) {
    std::string out;
    for (const Node& n : body) out += Dumper(interner).node(n) + "\n";
    return out;
}

}  // namespace orvik::testing
