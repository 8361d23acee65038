// Function and class definitions. Annotations leave the parameters: they are gathered into
// (name, annotation) entries and compiled into a generated function that returns them as a dict
// (`__annotate__`; for classes `__annotate_func__`), or, under `from __future__ import
// annotations`, into a dict of their source texts.
#include <fmt/format.h>

#include <vector>

#include "orvik/parse/convert.h"
#include "yarl_python_codegen/generator.h"

namespace orvik {

namespace {

constexpr std::string_view kClassBodyRefused =
    "class bodies containing anything other than methods and simple class variables";
constexpr std::string_view kComplexClassTarget = "complex class variable targets (only `name = <expr>` is allowed)";
constexpr std::string_view kNamedInClassBody = "assignment expressions (`:=`) in class bodies";

ExprLoc make_expr(ConvertContext& cx, CodeRange at, auto value) { return ExprLoc::make(cx.arena, at, value); }

Identifier identifier_at(StringId name, CodeRange at) { return Identifier{std::nullopt, at, name, NameScope::Local}; }

// The annotated parameters: positional-or-keyword, positional-only, `*args`, keyword-only,
// `**kwargs` (the order of `__annotations__`).
void collect_parameter_annotations(ConvertContext& cx, const ast::Parameters& p, std::vector<AnnotationEntry>& out) {
    auto add = [&](const ast::Parameter& parameter) {
        if (parameter.annotation.has_value())
            out.push_back(AnnotationEntry{cx.intern(parameter.name.id.as_str()), *parameter.annotation});
    };
    for (const ast::ParameterWithDefault& q : p.args) add(q.parameter);
    for (const ast::ParameterWithDefault& q : p.posonlyargs) add(q.parameter);
    if (const ast::Parameter* v = p.vararg.get()) add(*v);
    for (const ast::ParameterWithDefault& q : p.kwonlyargs) add(q.parameter);
    if (const ast::Parameter* k = p.kwarg.get()) add(*k);
}

Span<Node> one_node(ConvertContext& cx, Node n) {
    ListBuilder<Node> out(cx.arena, 1);
    out.push(n);
    return out.finish();
}

}  // namespace

Converted<Span<DictDisplayEntry>> build_annotations_dict(ConvertContext& cx, std::span<const AnnotationEntry> entries,
                                                  CodeRange position) {
    ListBuilder<DictDisplayEntry> out(cx.arena, static_cast<uint32_t>(entries.size()));
    for (const AnnotationEntry& entry : entries) {
        CONVERT_CHECK(check_annotation(cx, entry.annotation));
        const ExprLoc key = make_expr(cx, position, expr::Literal{Literal(literal::Str{entry.name})});
        if (cx.future_annotations) {
            // The annotation regenerated as source text (not the text as written).
            const StringId text_id = cx.intern(yarl::codegen::generate_expression(entry.annotation));
            const ExprLoc text = make_expr(cx, cx.range(entry.annotation.range()), expr::Literal{Literal(literal::Str{text_id})});
            out.push(DictDisplayEntry{DictDisplayEntry::Kind::Pair, key, text});
            continue;
        }
        CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, entry.annotation));
        out.push(DictDisplayEntry{DictDisplayEntry::Kind::Pair, key, value});
    }
    return out.finish();
}

Converted<RawFunctionDef*> build_annotate_function(ConvertContext& cx, std::span<const AnnotationEntry> entries,
                                                   StringId name, CodeRange position) {
    CONVERT_TRY(Span<DictDisplayEntry> dict, build_annotations_dict(cx, entries, position));
    const StringId format = cx.intern("format");
    const StringId not_implemented = cx.intern("NotImplementedError");

    // if format > 2: raise NotImplementedError
    const ExprLoc format_load = make_expr(cx, position, expr::Name{identifier_at(format, position)});
    const ExprLoc two = make_expr(cx, position, expr::Literal{Literal(literal::Int{2})});
    const ExprLoc test = make_expr(cx, position, expr::CmpOp{box(cx.arena, format_load), box(cx.arena, two), CmpOperator::Gt});
    const ExprLoc error = make_expr(cx, position, expr::Name{identifier_at(not_implemented, position)});
    const Node raise = Node::make(cx.arena, node::Raise{error, std::nullopt, position});
    const Node guard = Node::make(cx.arena, node::If{test, one_node(cx, raise), {}});
    // return {name: annotation, ...}
    const Node ret = Node::make(cx.arena, node::Return{make_expr(cx, position, expr::Dict{dict}), std::nullopt});
    ListBuilder<Node> body(cx.arena, 2);
    body.push(guard);
    body.push(ret);

    ListBuilder<RawParam> params(cx.arena, 1);
    params.push(RawParam{format, std::nullopt});
    RawFunctionDef def{};
    def.params = params.finish();
    def.body = body.finish();
    def.name = identifier_at(name, position);
    def.is_annotate_function = true;
    return cx.arena.make<RawFunctionDef>(def);
}

Converted<Node> convert_function_def(ConvertContext& cx, const ast::StmtFunctionDef& def) {
    CONVERT_TRY(Span<ExprLoc> decorators, convert_expression_list(cx, def.decorator_list));
    const ast::Parameters& p = *def.parameters;
    std::vector<AnnotationEntry> annotations;
    collect_parameter_annotations(cx, p, annotations);
    if (def.returns.has_value()) annotations.push_back(AnnotationEntry{cx.intern("return"), *def.returns});

    RawFunctionDef out{};
    CONVERT_TRY(out.positional_only, convert_parameters(cx, p.posonlyargs));
    CONVERT_TRY(out.params, convert_parameters(cx, p.args));
    if (const ast::Parameter* v = p.vararg.get()) out.var_args = cx.intern(v->name.id.as_str());
    CONVERT_TRY(out.keyword_only, convert_parameters(cx, p.kwonlyargs));
    if (const ast::Parameter* k = p.kwarg.get()) out.var_kwargs = cx.intern(k->name.id.as_str());
    out.name = convert_identifier(cx, def.name);
    if (!annotations.empty()) {
        CONVERT_TRY(RawFunctionDef * annotate,
                    build_annotate_function(cx, annotations, cx.intern("__annotate__"), out.name.position));
        out.annotate = Option<Box<RawFunctionDef>>(Box<RawFunctionDef>(annotate));
    }
    CONVERT_TRY(out.body, convert_block(cx, def.body));
    out.is_async = def.is_async;
    return Node::make(cx.arena, node::FunctionDef{cx.arena.make<RawFunctionDef>(out), nullptr, decorators});
}

// ---- classes ---------------------------------------------------------------------------------

namespace {

// `__init_subclass__` and `__class_getitem__` are class methods whether or not they say so: the
// one decorator `@classmethod` on them changes nothing, and the class body accepts it.
bool implicit_classmethod(const ast::StmtFunctionDef& def) {
    if (def.decorator_list.size() != 1) return false;
    const std::string_view name = def.name.id.as_str();
    if (name != "__init_subclass__" && name != "__class_getitem__") return false;
    const auto* decorator = def.decorator_list[0].expression.dyn<ast::ExprName>();
    return decorator && decorator->id.as_str() == "classmethod";
}

class ClassBodyConverter {
public:
    ClassBodyConverter(ConvertContext& cx, CodeRange name_position)
        : cx_(cx), body_(cx.arena), members_(cx.arena),
          docstring_(make_expr(cx, name_position, expr::Literal{Literal(literal::None{})})) {}

    Converted<std::monostate> statement(ast::Stmt stmt, bool first) {
        const yarl::TextRange range = stmt.range();
        switch (stmt.kind()) {
            case ast::NodeKind::StmtFunctionDef: {
                const auto& def = *stmt.as<ast::StmtFunctionDef>();
                const bool implicit = implicit_classmethod(def);
                if (!def.decorator_list.empty() && !implicit)
                    return refuse(range, "method decorators (classmethod/staticmethod/property)");
                const ast::Parameters& p = *def.parameters;
                for (auto list : {p.posonlyargs, p.args, p.kwonlyargs})
                    for (const ast::ParameterWithDefault& q : list)
                        if (q.default_.has_value()) CONVERT_CHECK(check_class_expression(*q.default_));
                CONVERT_TRY(Node method, convert_function_def(cx_, def));
                // The decorator restates what the method already is: it is not applied.
                if (implicit) method.as<node::FunctionDef>().decorators = Span<ExprLoc>{};
                members_.push(method.as<node::FunctionDef>().definition->name);
                body_.push(method);
                return std::monostate{};
            }
            case ast::NodeKind::StmtAssign: {
                const auto& s = *stmt.as<ast::StmtAssign>();
                if (s.targets.size() != 1 || !s.targets[0].is<ast::ExprName>()) return refuse(range, kComplexClassTarget);
                return class_variable(s.targets[0], s.value);
            }
            case ast::NodeKind::StmtAnnAssign: {
                const auto& s = *stmt.as<ast::StmtAnnAssign>();
                if (const auto* name = s.target.dyn<ast::ExprName>()) {
                    annotations_.push_back(AnnotationEntry{cx_.intern(name->id.as_str()), s.annotation});
                    if (s.value.has_value()) return class_variable(s.target, *s.value);
                    return std::monostate{};
                }
                if (s.value.has_value()) return refuse(range, kComplexClassTarget);
                return std::monostate{};
            }
            case ast::NodeKind::StmtImportFrom: {
                for (const ast::Alias& alias : stmt.as<ast::StmtImportFrom>()->names)
                    if (alias.name.id.as_str() == "*")
                        return std::unexpected(
                            ParseError::syntax(cx_.range(alias.range()), "import * only allowed at module level"));
                return refuse(range, kClassBodyRefused);
            }
            case ast::NodeKind::StmtExpr: {
                const ast::Expr value = stmt.as<ast::StmtExpr>()->value;
                if (value.is<ast::ExprStringLiteral>()) {
                    if (first) {
                        CONVERT_TRY(docstring_, convert_sub_expression(cx_, value));
                    }
                    return std::monostate{};
                }
                if (value.is<ast::ExprEllipsisLiteral>()) return std::monostate{};
                return refuse(range, kClassBodyRefused);
            }
            case ast::NodeKind::StmtPass:
                return std::monostate{};
            default:
                return refuse(range, kClassBodyRefused);
        }
    }

    // The `__doc__` assignment and the annotations member close the body.
    Converted<std::monostate> finish(CodeRange name_position, CodeRange class_position) {
        const Identifier doc = identifier_at(cx_.intern("__doc__"), name_position);
        members_.push(doc);
        body_.push(Node::make(cx_.arena, node::Assign{doc, docstring_}));
        if (annotations_.empty()) return std::monostate{};
        if (cx_.future_annotations) {
            const StringId name = cx_.intern("__annotations__");
            for (uint32_t i = 0; i < members_.size(); ++i)
                if (members_[i].name == name)
                    return std::unexpected(ParseError::not_implemented(
                        class_position, "assigning `__annotations__` in a class body with annotated names"));
            CONVERT_TRY(Span<DictDisplayEntry> dict, build_annotations_dict(cx_, annotations_, class_position));
            const Identifier target = identifier_at(name, class_position);
            members_.push(target);
            body_.push(Node::make(cx_.arena, node::Assign{target, make_expr(cx_, class_position, expr::Dict{dict})}));
            return std::monostate{};
        }
        const StringId name = cx_.intern("__annotate_func__");
        CONVERT_TRY(RawFunctionDef * annotate, build_annotate_function(cx_, annotations_, name, class_position));
        members_.push(identifier_at(name, class_position));
        body_.push(Node::make(cx_.arena, node::FunctionDef{annotate, nullptr, {}}));
        return std::monostate{};
    }

    Span<Node> body() { return body_.finish(); }
    Span<Identifier> members() { return members_.finish(); }

private:
    Converted<std::monostate> refuse(yarl::TextRange range, std::string_view feature) {
        return std::unexpected(ParseError::not_implemented(cx_.range(range), feature));
    }

    // The value of a class variable or a method default: within the budget, without `:=`.
    Converted<std::monostate> check_class_expression(ast::Expr e) {
        if (measure_expression_depth(cx_.depth_budget, e)) return std::unexpected(cx_.too_deep(e.range()));
        if (contains_named_expression(e)) return refuse(e.range(), kNamedInClassBody);
        return std::monostate{};
    }

    Converted<std::monostate> class_variable(ast::Expr target, ast::Expr value) {
        CONVERT_CHECK(check_class_expression(value));
        CONVERT_TRY(ExprLoc converted, convert_sub_expression(cx_, value));
        const Identifier id = identifier_at(cx_.intern(target.as<ast::ExprName>()->id.as_str()), cx_.range(target.range()));
        members_.push(id);
        body_.push(Node::make(cx_.arena, node::Assign{id, converted}));
        return std::monostate{};
    }

    ConvertContext& cx_;
    ListBuilder<Node> body_;
    ListBuilder<Identifier> members_;
    std::vector<AnnotationEntry> annotations_;
    ExprLoc docstring_;
};

// From the statement's start, or for a decorated class from its own `class` keyword.
CodeRange class_position(ConvertContext& cx, const ast::StmtClassDef& def) {
    uint32_t start = def.range().start().raw;
    if (!def.decorator_list.empty()) {
        const uint32_t after = def.decorator_list[def.decorator_list.size() - 1].range().end().raw;
        const uint32_t before = def.name.range().start().raw;
        auto it = std::lower_bound(cx.class_keyword_offsets.begin(), cx.class_keyword_offsets.end(), after);
        if (it != cx.class_keyword_offsets.end() && *it < before) start = *it;
    }
    return CodeRange{cx.filename, start, def.range().end().raw};
}

}  // namespace

Converted<Node> convert_class_def(ConvertContext& cx, const ast::StmtClassDef& def) {
    const CodeRange position = class_position(cx, def);
    CONVERT_TRY(Span<ExprLoc> decorators, convert_expression_list(cx, def.decorator_list));
    Span<Kwarg> keywords;
    Span<SequenceItem> bases;
    if (const ast::Arguments* arguments = def.arguments.get()) {
        CONVERT_CHECK(check_duplicate_keywords(cx, arguments->keywords));
        ListBuilder<Kwarg> kw(cx.arena, arguments->keywords.size());
        for (const ast::Keyword& k : arguments->keywords) {
            if (!k.arg.has_value())
                return std::unexpected(
                    ParseError::not_implemented(cx.range(k.range()), "**kwargs unpacking in class definition"));
            if (k.arg->id.as_str() == "metaclass")
                return std::unexpected(ParseError::not_implemented(cx.range(k.range()), "metaclasses"));
            const Identifier key = convert_identifier(cx, *k.arg);
            CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, k.value));
            kw.push(Kwarg{value, key});
        }
        keywords = kw.finish();
        ListBuilder<SequenceItem> positional(cx.arena, arguments->args.size());
        for (ast::Expr arg : arguments->args) {
            CONVERT_TRY(SequenceItem item, convert_positional_item(cx, arg));
            positional.push(item);
        }
        bases = positional.finish();
    }
    const Identifier name = convert_identifier(cx, def.name);
    cx.intern("__doc__");
    cx.intern("__class__");

    ClassBodyConverter body(cx, name.position);
    for (uint32_t i = 0; i < def.body.size(); ++i) CONVERT_CHECK(body.statement(def.body[i], i == 0));
    CONVERT_CHECK(body.finish(name.position, position));

    RawFunctionDef class_body{};
    class_body.body = body.body();
    class_body.name = name;
    return Node::make(cx.arena, node::ClassDef{position, name, bases, keywords, box(cx.arena, class_body),
                                               body.members(), decorators});
}

}  // namespace orvik
