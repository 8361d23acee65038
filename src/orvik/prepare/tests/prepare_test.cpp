// Scope preparation: name kinds against CPython 3.11's symtable on a corpus, the slot tables of
// closures, comprehensions and classes, builtins at compile time, and the declaration errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orvik/intern/interns.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/parse/parse.h"
#include "orvik/prepare/preparer.h"
#include "orvik/prepare/walk.h"

namespace orvik {
namespace {

// ---- a compilation's front end: parse, convert, and hand-made definitions ---------------------

struct Front {
    Interns run;
    CompileInterner interner{run};
    NameMap globals;
    std::vector<std::unique_ptr<TreeArena>> arenas;
    StringId file = interner.intern("main.py");

    Front() { arenas.push_back(std::make_unique<TreeArena>()); }
    TreeArena& arena() { return *arenas.front(); }

    // The converted statements of a source, or the conversion's error.
    Prepared<Span<Node>> convert(std::string_view source) {
        auto out = parse_to_ast(source, file, interner, kNoSourceScan, false);
        if (!out) return std::unexpected(out.error());
        arenas.push_back(std::move(out->arena));
        return out->statements;
    }
    Span<Node> block(std::string_view source) {
        auto out = convert(source);
        EXPECT_TRUE(out.has_value()) << source << ": " << (out ? "" : out.error().message());
        return out ? *out : Span<Node>();
    }
    Span<Node> concat(std::initializer_list<Span<Node>> parts) {
        ListBuilder<Node> out(arena());
        for (Span<Node> part : parts)
            for (Node& n : part) out.push(n);
        return out.finish();
    }
    Identifier id(std::string_view name) { return Identifier{std::nullopt, CodeRange{file.value, 0, 1}, interner.intern(name)}; }
    Span<RawParam> params(std::initializer_list<std::string_view> names) {
        ListBuilder<RawParam> out(arena());
        for (std::string_view n : names) out.push(RawParam{interner.intern(n), std::nullopt});
        return out.finish();
    }
    // `def name(params): body`, as one statement.
    Span<Node> def(std::string_view name, std::initializer_list<std::string_view> parameters, Span<Node> body) {
        RawFunctionDef d{};
        d.params = params(parameters);
        d.body = body;
        d.name = id(name);
        return def(d, {});
    }
    Span<Node> def(const RawFunctionDef& definition, Span<ExprLoc> decorators) {
        ListBuilder<Node> out(arena(), 1);
        out.push(Node::make(arena(), node::FunctionDef{arena().make<RawFunctionDef>(definition), nullptr, decorators}));
        return out.finish();
    }
    // `class name: body`, its members listed as the conversion lists them.
    Span<Node> cls(std::string_view name, Span<Node> body, std::vector<std::string> members) {
        ListBuilder<Identifier> m(arena());
        for (const std::string& n : members) m.push(id(n));
        RawFunctionDef d{};
        d.body = body;
        d.name = id(name);
        ListBuilder<Node> out(arena(), 1);
        out.push(Node::make(arena(), node::ClassDef{CodeRange{file.value, 0, 5}, id(name), Span<SequenceItem>(),
                                                    Span<Kwarg>(), Box<RawFunctionDef>(arena().make<RawFunctionDef>(d)),
                                                    m.finish(), Span<ExprLoc>(), nullptr}));
        return out.finish();
    }

    Prepared<> prepare(Span<Node>& statements) { return prepare_module(statements, interner, globals, arena()); }
    std::string text(StringId id) const { return std::string(interner.text_of(id)); }
};

std::string builtin_text(BuiltinId id) {
    if (id.kind == kBuiltinTypeVariant) return std::string(type_name(static_cast<Type>(id.id)));
    return std::string(types::builtins_name(static_cast<Builtins>(id.id)));
}

// ---- the kinds of names, as the symtable golden lists them -----------------------------------

class KindDump {
public:
    explicit KindDump(const Front& front) : front_(front) {}

    void block(const std::string& path, const PreparedFunction* fn, Span<Node> body) {
        for (Node& s : body) statement(path, fn, s);
    }
    std::vector<std::string> lines() const { return {out_.begin(), out_.end()}; }
    // Every name met, in walk order, with its kind and slot.
    const std::vector<std::string>& sequence() const { return sequence_; }

private:
    void add(const std::string& path, const std::string& name, const char* kind) {
        static const std::set<std::string> generated = {"__doc__", "__annotations__", "__annotate__",
                                                        "__annotate_func__"};
        if (!generated.contains(name)) out_.insert(path + " " + name + " " + kind);
    }

    void ident(const std::string& path, const PreparedFunction* fn, const Identifier& id) {
        ASSERT_TRUE(id.namespace_id.has_value()) << front_.text(id.name) << " left unprepared";
        const char* kind = "global";
        switch (id.scope) {
            case NameScope::Local:
                kind = "local";
                break;
            case NameScope::Global:
            case NameScope::Name:
                break;
            case NameScope::CompVar:
                kind = "compvar";
                break;
            case NameScope::Cell: {
                ASSERT_NE(fn, nullptr);
                const bool free = std::find(fn->free_var_slots.begin(), fn->free_var_slots.end(), *id.namespace_id) !=
                                  fn->free_var_slots.end();
                kind = free ? "free" : "cell";
                break;
            }
        }
        add(path, front_.text(id.name), kind);
        sequence_.push_back(path + " " + front_.text(id.name) + " " + kind + " " + std::to_string(*id.namespace_id));
    }

    void target(const std::string& path, const PreparedFunction* fn, UnpackTarget& t) {
        if (auto* n = t.get_if<unpack_target::Name>()) ident(path, fn, n->id);
        if (auto* s = t.get_if<unpack_target::Starred>()) target(path, fn, *s->target);
        if (auto* tuple = t.get_if<unpack_target::Tuple>())
            for (UnpackTarget& inner : tuple->targets) target(path, fn, inner);
        walk::each_target_expr(t, [&](ExprLoc& e) { expr(path, fn, e); });
    }

    void pattern(const std::string& path, const PreparedFunction* fn, MatchPattern& p) {
        walk::each_pattern_part(p, [](ExprLoc&) {}, [&](std::optional<Identifier>& name) {
            if (name) ident(path, fn, *name);
        });
    }

    void generators(const std::string& path, const PreparedFunction* fn, Span<CompGenerator> gens) {
        for (CompGenerator& g : gens) target(path, fn, g.target);
    }

    void function(const std::string& path, const PreparedFunction* fn) {
        block(path, fn, fn->body);
    }

    void expr(const std::string& path, const PreparedFunction* fn, ExprLoc& e) {
        ASSERT_FALSE(e.is<expr::LambdaRaw>()) << "a raw lambda left after preparation";
        if (auto* n = e.get_if<expr::Name>()) ident(path, fn, n->id);
        if (auto* b = e.get_if<expr::Builtin>()) add(path, builtin_text(b->id), "global");
        if (auto* c = e.get_if<expr::Call>()) {
            if (auto* n = c->callable.get_if<callable::Name>()) ident(path, fn, n->id);
            if (auto* b = c->callable.get_if<callable::Builtin>()) add(path, builtin_text(b->id), "global");
        }
        if (auto* n = e.get_if<expr::Named>()) ident(path, fn, n->target);
        if (auto* c = e.get_if<expr::ListComp>()) generators(path, fn, c->generators);
        if (auto* c = e.get_if<expr::SetComp>()) generators(path, fn, c->generators);
        if (auto* c = e.get_if<expr::DictComp>()) generators(path, fn, c->generators);
        if (auto* l = e.get_if<expr::Lambda>()) {
            for (ExprLoc& d : l->function->defaults) expr(path, fn, d);
            function(path + ".lambda", l->function.get());
        }
        walk::each_child_expr(e, [&](ExprLoc& child) { expr(path, fn, child); });
    }

    void statement(const std::string& path, const PreparedFunction* fn, Node& s) {
        auto on_expr = [&](ExprLoc& e) { expr(path, fn, e); };
        switch (s.kind()) {
            case NodeKind::Assign:
                ident(path, fn, s.as<node::Assign>().target);
                break;
            case NodeKind::OpAssign:
                ident(path, fn, s.as<node::OpAssign>().target);
                break;
            case NodeKind::MultiAssign:
                for (AssignTarget& t : s.as<node::MultiAssign>().targets)
                    if (auto* n = t.get_if<assign_target::Name>()) ident(path, fn, n->id);
                break;
            case NodeKind::Try:
                for (ExceptHandlerNode& h : s.as<node::Try>().handlers)
                    if (h.name) ident(path, fn, *h.name);
                break;
            case NodeKind::Match:
                for (MatchCaseNode& c : s.as<node::Match>().cases) pattern(path, fn, c.pattern);
                break;
            case NodeKind::Import:
                for (ImportItem& item : s.as<node::Import>().items) ident(path, fn, item.binding);
                break;
            case NodeKind::ImportFrom:
                for (ImportFromName& n : s.as<node::ImportFrom>().names) ident(path, fn, n.binding);
                break;
            case NodeKind::FunctionDef: {
                auto& f = s.as<node::FunctionDef>();
                ASSERT_NE(f.prepared, nullptr);
                ident(path, fn, f.definition->name);
                for (ExprLoc& d : f.decorators) on_expr(d);
                for (ExprLoc& d : f.prepared->defaults) on_expr(d);
                function(path + "." + front_.text(f.definition->name.name), f.prepared);
                break;
            }
            case NodeKind::ClassDef: {
                auto& c = s.as<node::ClassDef>();
                ASSERT_NE(c.prepared, nullptr);
                ident(path, fn, c.prepared->name);
                for (SequenceItem& b : c.prepared->bases) on_expr(b.value);
                for (Kwarg& k : c.prepared->keywords) on_expr(k.value);
                for (ExprLoc& d : c.prepared->decorators) on_expr(d);
                function(path + "." + front_.text(c.name.name), c.prepared->function);
                break;
            }
            default:
                break;
        }
        walk::each_statement_part(
            s, on_expr, [&](UnpackTarget& t) { target(path, fn, t); },
            [&](Span<Node> inner) { block(path, fn, inner); });
    }

    const Front& front_;
    std::set<std::string> out_;
    std::vector<std::string> sequence_;
};

// ---- the symtable corpus ---------------------------------------------------------------------

std::string data_file(const std::string& name) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/src/orvik/prepare/tests/data/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Blocks of a file, each after a line "<marker><name>".
std::map<std::string, std::string> sections(const std::string& text, std::string_view marker) {
    std::map<std::string, std::string> out;
    std::string* current = nullptr;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(marker)) {
            current = &out[line.substr(marker.size())];
        } else if (current != nullptr && !line.starts_with("# ")) {
            *current += line + "\n";
        }
    }
    return out;
}

std::string kinds_or_error(const std::string& source) {
    Front front;
    auto statements = front.convert(source);
    if (!statements) return "error " + std::string(statements.error().text()) + "\n";
    auto prepared = front.prepare(*statements);
    if (!prepared) return "error " + std::string(prepared.error().text()) + "\n";
    KindDump dump(front);
    dump.block("top", nullptr, *statements);
    std::string out;
    for (const std::string& line : dump.lines()) out += line + "\n";
    return out;
}

TEST(PrepareCorpus, NameKindsAgreeWithCPythonSymtable) {
    const auto corpus = sections(data_file("scope_corpus.py"), "#== ");
    const auto goldens = sections(data_file("scope_goldens.txt"), "== ");
    ASSERT_EQ(corpus.size(), goldens.size()) << "regenerate scope_goldens.txt with scope_goldens.py";
    for (const auto& [name, source] : corpus) {
        ASSERT_TRUE(goldens.contains(name)) << name;
        EXPECT_EQ(kinds_or_error(source), goldens.at(name)) << name << "\n" << source;
    }
}

// ---- slot tables -----------------------------------------------------------------------------

// The value of the module's statement i (an assignment, an expression or the final return).
ExprLoc& value_of(Span<Node> statements, uint32_t i) {
    Node& s = statements[i];
    if (auto* a = s.get_if<node::Assign>()) return a->value;
    if (auto* r = s.get_if<node::Return>()) return *r->value;
    return s.as<node::Expr>().value;
}

PreparedFunction& lambda_of(ExprLoc& e) { return *e.as<expr::Lambda>().function; }

ExprLoc& returned(const PreparedFunction& f) { return *f.body.back().as<node::Return>().value; }

std::vector<NamespaceId> slots(Span<NamespaceId> s) { return {s.begin(), s.end()}; }

std::vector<std::pair<uint16_t, uint16_t>> sources(const PreparedFunction& f) {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const FreeVarSource& s : f.free_var_sources) out.emplace_back(s.kind, s.slot);
    return out;
}

struct PreparedModule {
    Front front;
    Span<Node> statements;
    Prepared<> result;

    explicit PreparedModule(std::string_view source) {
        statements = front.block(source);
        result = front.prepare(statements);
    }
    std::string error() const { return result ? "" : std::string(result.error().text()); }
};

TEST(PrepareSlots, NestedLambdaCapturesTheOuterParameterThroughACell) {
    PreparedModule m("f = lambda x: lambda: x");
    ASSERT_TRUE(m.result) << m.error();
    PreparedFunction& outer = lambda_of(value_of(m.statements, 0));
    EXPECT_EQ(slots(outer.cell_var_slots), (std::vector<NamespaceId>{1}));
    ASSERT_EQ(outer.cell_param_indexes.size(), 1u);
    EXPECT_EQ(outer.cell_param_indexes[0], std::optional<uint64_t>(0));
    EXPECT_EQ(outer.namespace_size, 2u);
    EXPECT_TRUE(outer.free_var_slots.empty());
    PreparedFunction& inner = lambda_of(returned(outer));
    EXPECT_EQ(sources(inner), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 1}}));
    EXPECT_EQ(slots(inner.free_var_slots), (std::vector<NamespaceId>{0}));
    ASSERT_EQ(inner.free_var_names.size(), 1u);
    EXPECT_EQ(m.front.text(inner.free_var_names[0]), "x");
    EXPECT_EQ(inner.name.namespace_id, std::optional<NamespaceId>(0));
    EXPECT_EQ(m.front.text(inner.name.name), "<lambda>");
}

TEST(PrepareSlots, ParametersTakeSlotsInSignatureOrder) {
    PreparedModule m("f = lambda a, /, b, *c, d, **e: (e, d, c, b, a)");
    ASSERT_TRUE(m.result) << m.error();
    PreparedFunction& f = lambda_of(value_of(m.statements, 0));
    std::vector<std::string> got;
    for (SequenceItem& item : returned(f).as<expr::Tuple>().items) {
        const Identifier& id = item.value.as<expr::Name>().id;
        ASSERT_EQ(id.scope, NameScope::Local);
        got.push_back(m.front.text(id.name) + std::to_string(*id.namespace_id));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"e4", "d3", "c2", "b1", "a0"}));
    EXPECT_EQ(f.namespace_size, 5u);
}

TEST(PrepareSlots, DefaultsAndKeywordOnlyDefaultIndexes) {
    PreparedModule m("f = lambda a=1, /, b=2, *, c=3, d, e=4: 0");
    ASSERT_TRUE(m.result) << m.error();
    PreparedFunction& f = lambda_of(value_of(m.statements, 0));
    std::vector<int64_t> defaults;
    for (ExprLoc& d : f.defaults) defaults.push_back(d.as<expr::Literal>().value.as<literal::Int>().value);
    EXPECT_EQ(defaults, (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(f.signature.positional_only_defaults, 1u);
    EXPECT_EQ(f.signature.param_defaults, 1u);
    ASSERT_TRUE(f.signature.keyword_only_defaults.has_value());
    EXPECT_EQ(*f.signature.keyword_only_defaults,
              (std::vector<std::optional<uint32_t>>{0, std::nullopt, 1}));
    EXPECT_FALSE(f.signature.var_args.has_value());
}

TEST(PrepareSlots, AnEmptyLambdaHasAnEmptyRecord) {
    PreparedModule m("f = lambda: 0");
    ASSERT_TRUE(m.result) << m.error();
    PreparedFunction& f = lambda_of(value_of(m.statements, 0));
    EXPECT_EQ(f.namespace_size, 0u);
    EXPECT_TRUE(f.defaults.empty() && f.free_var_slots.empty() && f.cell_var_slots.empty());
    EXPECT_FALSE(f.signature.positional_only || f.signature.params || f.signature.keyword_only);
}

TEST(PrepareSlots, LambdaInAComprehensionCapturesTheComprehensionVariable) {
    PreparedModule m("r = [lambda: i for i in xs]");
    ASSERT_TRUE(m.result) << m.error();
    auto& comp = value_of(m.statements, 0).as<expr::ListComp>();
    EXPECT_EQ(slots(comp.captured_slots), (std::vector<NamespaceId>{0}));
    PreparedFunction& f = lambda_of(*comp.elt);
    EXPECT_EQ(sources(f), (std::vector<std::pair<uint16_t, uint16_t>>{{1, 0}}));
}

TEST(PrepareSlots, WalrusInAComprehensionBindsInTheEnclosingFunction) {
    PreparedModule m("f = lambda data: [y := x * 2 for x in data]");
    ASSERT_TRUE(m.result) << m.error();
    PreparedFunction& f = lambda_of(value_of(m.statements, 0));
    auto& comp = returned(f).as<expr::ListComp>();
    const Identifier& y = comp.elt->as<expr::Named>().target;
    EXPECT_EQ(y.scope, NameScope::Local);
    EXPECT_EQ(y.namespace_id, std::optional<NamespaceId>(1));
    const Identifier& x = comp.generators[0].target.as<unpack_target::Name>().id;
    EXPECT_EQ(x.scope, NameScope::CompVar);
    EXPECT_EQ(x.namespace_id, std::optional<NamespaceId>(0));
    EXPECT_EQ(f.namespace_size, 2u);
}

// The slots of the comprehension variables of a module, in walk order.
std::vector<std::string> comp_slots(std::string_view source) {
    PreparedModule m(source);
    EXPECT_TRUE(m.result) << m.error();
    KindDump dump(m.front);
    dump.block("top", nullptr, m.statements);
    std::vector<std::string> out;
    for (const std::string& line : dump.sequence())
        if (line.find(" compvar ") != std::string::npos) out.push_back(line.substr(4));
    return out;
}

TEST(PrepareSlots, ComprehensionVariableSlots) {
    struct Case {
        const char* source;
        std::vector<std::string> slots;
    };
    const Case cases[] = {
        // siblings reuse the slots
        {"a = [x for x in r]\nb = [y for y in r]", {"x compvar 0", "x compvar 0", "y compvar 0", "y compvar 0"}},
        // a comprehension in the element goes above the outer variables
        {"a = [[z for z in w] for w in v]", {"w compvar 0", "z compvar 1", "w compvar 0", "z compvar 1"}},
        // the outer variables go above a comprehension of the first iterable
        {"a = [w for w in [z for z in v]]", {"w compvar 1", "z compvar 0", "z compvar 0", "w compvar 1"}},
        // one variable bound twice keeps one slot
        {"a = [x for x in p for x in q]", {"x compvar 0", "x compvar 0", "x compvar 0"}},
        // the later target is bound before the first condition is resolved
        {"a = [1 for a2 in xs if c for c in ys]", {"a2 compvar 0", "c compvar 1", "c compvar 1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(comp_slots(c.source), c.slots) << c.source;
}

TEST(PrepareSlots, SameSourceSameSlots) {
    const char* source =
        "f = lambda a, b: [lambda: (a, i, k) for i in b for k in i]\n"
        "g = lambda p: lambda q: lambda: (p, q)\n";
    std::vector<std::string> first;
    for (int round = 0; round < 2; ++round) {
        PreparedModule m(source);
        ASSERT_TRUE(m.result) << m.error();
        KindDump dump(m.front);
        dump.block("top", nullptr, m.statements);
        if (round == 0) first = dump.sequence();
        else EXPECT_EQ(dump.sequence(), first);
    }
    EXPECT_FALSE(first.empty());
}

// ---- builtins at compile time ------------------------------------------------------------------

// The callee of the last call (or lambda returning a call) that is a module statement's value.
std::string callee(std::string_view source) {
    PreparedModule m(source);
    EXPECT_TRUE(m.result) << m.error();
    if (!m.result) return "";
    uint32_t i = m.statements.size();
    while (i > 0 && !m.statements[i - 1].is<node::Return>() && !m.statements[i - 1].is<node::Expr>() &&
           !(m.statements[i - 1].is<node::Assign>() && value_of(m.statements, i - 1).is<expr::Lambda>()))
        --i;
    EXPECT_GT(i, 0u) << source;
    if (i == 0) return "";
    ExprLoc& e = value_of(m.statements, i - 1);
    if (auto* l = e.get_if<expr::Lambda>()) {
        auto& c = returned(*l->function).as<expr::Call>();
        auto& n = c.callable.as<callable::Name>().id;
        return "name " + m.front.text(n.name) + (n.scope == NameScope::Global ? " global" : " other");
    }
    auto& c = e.as<expr::Call>();
    if (auto* b = c.callable.get_if<callable::Builtin>()) return "builtin " + builtin_text(b->id);
    auto& n = c.callable.as<callable::Name>().id;
    return "name " + m.front.text(n.name) + (n.scope == NameScope::Global ? " global" : " other");
}

TEST(PrepareBuiltins, ModuleLevelCalleesOfBuiltinNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"len(x)", "builtin len"},
        {"ValueError('e')", "builtin ValueError"},
        {"int('3')", "builtin int"},
        {"from m import *\nlen(x)", "name len global"},
        {"if c:\n    from m import *\nlen(x)", "name len global"},
        {"try:\n    pass\nexcept E:\n    from m import *\nlen(x)", "name len global"},
        {"len = 1\nlen(x)", "name len global"},
        {"y = len\nlen(x)", "builtin len"},  // a read gives no slot: the later call stays builtin
        {"undefined_thing(x)", "name undefined_thing global"},
        {"f = lambda: len(x)", "name len global"},  // inside a function: a global name
        {"len(x)\nlen = 1", "name len global"},           // a binding later in the module
        {"def f():\n    global len\n    len = 1\nlen(x)", "name len global"},
        {"def f():\n    len = 1\nlen(x)", "builtin len"},  // a local of f binds nothing here
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(callee(source), expected) << source;
}

TEST(PrepareBuiltins, ABindingLaterInALoopIsSeenBeforeIt) {
    // The second round of the loop calls the rebound name, so the call cannot be the builtin.
    PreparedModule m("for i in range(2):\n    print(len('ab'))\n    len = lambda s: 0\n");
    ASSERT_TRUE(m.result) << m.error();
    auto& print = m.statements[0].as<node::For>().body[0].as<node::Expr>().value.as<expr::Call>();
    EXPECT_EQ(builtin_text(print.callable.as<callable::Builtin>().id), "print");
    auto& len = print.args->as<arg_exprs::One>().arg.as<expr::Call>();
    EXPECT_EQ(len.callable.as<callable::Name>().id.scope, NameScope::Global);
}

TEST(PrepareBuiltins, ABuiltinNameReadAtModuleLevelTakesNoSlot) {
    PreparedModule m("y = int\nz = print");
    ASSERT_TRUE(m.result) << m.error();
    EXPECT_EQ(builtin_text(value_of(m.statements, 0).as<expr::Builtin>().id), "int");
    EXPECT_EQ(builtin_text(value_of(m.statements, 1).as<expr::Builtin>().id), "print");
    EXPECT_FALSE(m.front.globals.slot_of(*m.front.interner.lookup("int")));
    EXPECT_TRUE(m.front.globals.slot_of(*m.front.interner.lookup("y")));
}

TEST(PrepareRaise, OnlyExceptionClassesAreCalled) {
    PreparedModule m("raise ValueError\nraise print\nraise ValueError('x')\nraise len from ValueError");
    ASSERT_TRUE(m.result) << m.error();
    auto exception = [&](uint32_t i) -> ExprLoc& { return *m.statements[i].as<node::Raise>().exception; };
    auto& called = exception(0).as<expr::Call>();
    EXPECT_EQ(builtin_text(called.callable.as<callable::Builtin>().id), "ValueError");
    EXPECT_TRUE(called.args->is<arg_exprs::Empty>());
    // `raise print` must not call print: the value is raised as it is (and refused at run time)
    EXPECT_EQ(builtin_text(exception(1).as<expr::Builtin>().id), "print");
    EXPECT_TRUE(exception(2).as<expr::Call>().args->is<arg_exprs::One>());
    EXPECT_EQ(builtin_text(exception(3).as<expr::Builtin>().id), "len");
    // the cause is never replaced
    EXPECT_TRUE(m.statements[3].as<node::Raise>().cause->is<expr::Builtin>());
}

TEST(PrepareModule, TheFinalExpressionBecomesTheResult) {
    const std::pair<const char*, NodeKind> cases[] = {
        {"x = 1\nx + 1", NodeKind::Return},
        {"x = 1\nNone", NodeKind::Expr},
        {"x = 1", NodeKind::Assign},
        {"print(1)\nx = 2", NodeKind::Assign},
    };
    for (const auto& [source, kind] : cases) {
        PreparedModule m(source);
        ASSERT_TRUE(m.result) << m.error();
        EXPECT_EQ(m.statements.back().kind(), kind) << source;
    }
    PreparedModule empty("pass\npass");
    ASSERT_TRUE(empty.result);
    EXPECT_TRUE(empty.statements.empty());
}

// ---- definitions (made by hand where the conversion does not take them yet) -----------------

PreparedFunction& def_of(Node& s) { return *s.as<node::FunctionDef>().prepared; }

TEST(PrepareDefinitions, AParameterCapturedByALambdaGetsACellSlot) {
    Front f;
    Span<Node> body = f.def("f", {"x"}, f.block("return lambda: x"));
    ASSERT_TRUE(f.prepare(body));
    PreparedFunction& fn = def_of(body[0]);
    EXPECT_EQ(slots(fn.cell_var_slots), (std::vector<NamespaceId>{1}));
    EXPECT_EQ(fn.cell_param_indexes[0], std::optional<uint64_t>(0));
    EXPECT_EQ(sources(lambda_of(returned(fn))), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 1}}));
}

TEST(PrepareDefinitions, ThreeLevelsPassTheCellThroughTheMiddleFunction) {
    Front f;
    Span<Node> c = f.def("c", {}, f.block("return v"));
    Span<Node> b = f.def("b", {}, f.concat({c, f.block("return c")}));
    Span<Node> a = f.def("a", {}, f.concat({f.block("v = 1"), b, f.block("return b")}));
    ASSERT_TRUE(f.prepare(a));
    PreparedFunction& fa = def_of(a[0]);
    PreparedFunction& fb = def_of(fa.body[1]);
    PreparedFunction& fc = def_of(fb.body[0]);
    ASSERT_EQ(fa.cell_var_slots.size(), 1u);
    EXPECT_EQ(sources(fb), (std::vector<std::pair<uint16_t, uint16_t>>{{0, fa.cell_var_slots[0]}}));
    ASSERT_EQ(fb.free_var_slots.size(), 1u);
    EXPECT_EQ(sources(fc), (std::vector<std::pair<uint16_t, uint16_t>>{{0, fb.free_var_slots[0]}}));
}

TEST(PrepareDefinitions, WalrusInAComprehensionOfADefBindsALocal) {
    Front f;
    Span<Node> body = f.def("f", {"data"}, f.block("r = [y := x * 2 for x in data]\nreturn y"));
    ASSERT_TRUE(f.prepare(body));
    PreparedFunction& fn = def_of(body[0]);
    const Identifier& y = returned(fn).as<expr::Name>().id;
    EXPECT_EQ(y.scope, NameScope::Local);
    auto& comp = fn.body[0].as<node::Assign>().value.as<expr::ListComp>();
    EXPECT_EQ(comp.elt->as<expr::Named>().target.namespace_id, y.namespace_id);
}

TEST(PrepareDefinitions, AMethodUsingClassGetsTheClassCell) {
    Front f;
    Span<Node> methods = f.concat({f.def("m", {"self"}, f.block("return __class__")),
                                   f.def("n", {"self"}, f.block("return __class__")), f.block("__doc__ = None")});
    Span<Node> body = f.cls("C", methods, {"m", "n", "__doc__"});
    ASSERT_TRUE(f.prepare(body)) << f.prepare(body).error().text();
    PreparedClass& c = *body[0].as<node::ClassDef>().prepared;
    ASSERT_TRUE(c.class_cell_slot.has_value());
    EXPECT_EQ(*c.class_cell_slot, 1u);  // after the one name the class had when `m` was prepared
    EXPECT_EQ(slots(c.function->cell_var_slots), (std::vector<NamespaceId>{1}));
    EXPECT_EQ(c.function->cell_param_indexes[0], std::nullopt);
    EXPECT_EQ(c.function->namespace_size, 4u);  // m, the cell, n, __doc__
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(sources(def_of(c.function->body[i])), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 1}}));
    std::vector<std::string> members;
    for (const Identifier& id : c.members) members.push_back(f.text(id.name) + std::to_string(*id.namespace_id));
    EXPECT_EQ(members, (std::vector<std::string>{"m0", "n2", "__doc__3"}));
}

TEST(PrepareDefinitions, AClassMemberShadowingACapturedVariableIsRefused) {
    Front f;
    Span<Node> cls = f.cls("C", f.concat({f.block("x = 1"), f.def("m", {"self"}, f.block("return x")),
                                          f.block("__doc__ = None")}),
                           {"x", "m", "__doc__"});
    Span<Node> body = f.def("f", {}, f.concat({f.block("x = 0"), cls}));
    auto result = f.prepare(body);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ParseError::Kind::NotImplemented);
    EXPECT_EQ(result.error().text(),
              "class member 'x' that shadows a captured variable of the same name from an enclosing scope");
}

TEST(PrepareDefinitions, AClassPassesAnEnclosingCellToItsMethod) {
    Front f;
    Span<Node> cls = f.cls("C", f.concat({f.def("m", {"self"}, f.block("return y")), f.block("__doc__ = None")}),
                           {"m", "__doc__"});
    Span<Node> body = f.def("f", {}, f.concat({f.block("y = 0"), cls, f.block("return C")}));
    ASSERT_TRUE(f.prepare(body));
    PreparedFunction& fn = def_of(body[0]);
    PreparedClass& c = *fn.body[1].as<node::ClassDef>().prepared;
    ASSERT_EQ(c.function->free_var_slots.size(), 1u);
    EXPECT_EQ(f.text(c.function->free_var_names[0]), "y");
    EXPECT_EQ(sources(def_of(c.function->body[0])),
              (std::vector<std::pair<uint16_t, uint16_t>>{{0, c.function->free_var_slots[0]}}));
    EXPECT_FALSE(c.class_cell_slot.has_value());
}

TEST(PrepareDefinitions, TheAnnotateBodyReadsFormatLocallyAndAnnotationsByName) {
    Front f;
    RawFunctionDef raw{};
    raw.params = f.params({"format"});
    raw.body = f.block("if format > 2:\n    raise NotImplementedError\nreturn {'a': int}");
    raw.name = f.id("__annotate__");
    raw.is_annotate_function = true;
    RawFunctionDef* annotate = f.arena().make<RawFunctionDef>(raw);
    Span<Node> body = f.def("g", {"a"}, f.block("return a"));
    body[0].as<node::FunctionDef>().definition->annotate = Option<Box<RawFunctionDef>>(annotate);
    ASSERT_TRUE(f.prepare(body));
    PreparedFunction* ann = def_of(body[0]).annotate_function;
    ASSERT_NE(ann, nullptr);
    EXPECT_TRUE(ann->is_annotate_function);
    auto& test = ann->body[0].as<node::If>().test.as<expr::CmpOp>();
    EXPECT_EQ(test.left->as<expr::Name>().id.scope, NameScope::Local);
    EXPECT_EQ(test.left->as<expr::Name>().id.namespace_id, std::optional<NamespaceId>(0));
    auto& raised = *ann->body[0].as<node::If>().body[0].as<node::Raise>().exception;
    EXPECT_EQ(raised.as<expr::Name>().id.scope, NameScope::Global);
    auto& dict = returned(*ann).as<expr::Dict>();
    EXPECT_EQ(dict.entries[0].value.as<expr::Name>().id.scope, NameScope::Name);
}

TEST(PrepareDefinitions, MatchCapturesBindBeforeTheGuardAndBody) {
    Front f;
    TreeArena& a = f.arena();
    const CodeRange at{f.file.value, 0, 1};
    ListBuilder<MatchPattern> items(a);
    items.push(MatchPattern::make(a, pattern::As{{}, f.id("x"), at}));
    items.push(MatchPattern::make(a, pattern::Star{f.id("rest"), at}));
    ListBuilder<MatchCaseNode> cases(a);
    cases.push(MatchCaseNode{MatchPattern::make(a, pattern::Sequence{items.finish(), at}),
                             value_of(f.block("x"), 0), f.block("return rest"), at});
    ListBuilder<Node> match(a);
    match.push(Node::make(a, node::Match{at, value_of(f.block("cmd"), 0), cases.finish()}));
    Span<Node> body = f.def("f", {"cmd"}, match.finish());
    ASSERT_TRUE(f.prepare(body));
    auto& m = def_of(body[0]).body[0].as<node::Match>();
    auto& seq = m.cases[0].pattern.as<pattern::Sequence>();
    const Identifier& x = *seq.patterns[0].as<pattern::As>().name;
    EXPECT_EQ(x.scope, NameScope::Local);
    EXPECT_EQ(m.cases[0].guard->as<expr::Name>().id.namespace_id, x.namespace_id);
    EXPECT_EQ(*m.cases[0].body[0].as<node::Return>().value->as<expr::Name>().id.namespace_id,
              *seq.patterns[1].as<pattern::Star>().name->namespace_id);
}

TEST(PrepareDefinitions, ConvertedClassesAndFunctions) {
    PreparedModule shadow("def f():\n    x = 0\n    class C:\n        x = 1\n        def m(self):\n            return x\n");
    EXPECT_EQ(shadow.error(),
              "class member 'x' that shadows a captured variable of the same name from an enclosing scope");

    PreparedModule cell("class C:\n    x = 1\n    def m(self):\n        return __class__\n");
    ASSERT_TRUE(cell.result) << cell.error();
    PreparedClass& c = *cell.statements[0].as<node::ClassDef>().prepared;
    ASSERT_TRUE(c.class_cell_slot.has_value());
    EXPECT_EQ(c.function->cell_var_slots.back(), *c.class_cell_slot);
    EXPECT_EQ(c.function->namespace_size, c.members.size() + 1);  // the members and the cell
    PreparedFunction& m = def_of(c.function->body[1]);
    EXPECT_EQ(sources(m), (std::vector<std::pair<uint16_t, uint16_t>>{{0, *c.class_cell_slot}}));

    // inside a function an exception name is a global name, and the raise keeps it
    PreparedModule raise("def f():\n    raise ValueError\n");
    ASSERT_TRUE(raise.result) << raise.error();
    auto& raised = *def_of(raise.statements[0]).body[0].as<node::Raise>().exception;
    EXPECT_EQ(raised.as<expr::Name>().id.scope, NameScope::Global);
}

// ---- declaration errors ------------------------------------------------------------------------

TEST(PrepareErrors, DeclarationsAndStarImportsInFunctions) {
    const std::pair<const char*, const char*> cases[] = {
        {"x = 1\nglobal x", "name 'x' is assigned to before global declaration"},
        {"print(x)\nglobal x", "name 'x' is used prior to global declaration"},
        // the assigned check comes first
        {"x = 1\nprint(x)\nglobal x", "name 'x' is assigned to before global declaration"},
        {"nonlocal q", "no binding for nonlocal 'q' found"},
        {"from m import *", "import * only allowed at module level"},
        {"import os\nglobal os", ""},  // import bindings are not assignments
        {"global g\ng = 1", ""},
    };
    for (const auto& [source, message] : cases) {
        Front f;
        Span<Node> body = f.def("f", {}, f.block(source));
        auto result = f.prepare(body);
        EXPECT_EQ(result ? "" : result.error().text(), message) << source;
        if (!result) {
            EXPECT_EQ(result.error().kind(), ParseError::Kind::Syntax);
        }
    }
}

TEST(PrepareErrors, NonlocalAgainstTheEnclosingFunction) {
    const std::pair<const char*, const char*> cases[] = {
        {"nonlocal n\nn = n + 1", ""},
        {"n = 1\nnonlocal n", "name 'n' is assigned to before nonlocal declaration"},
        {"print(n)\nnonlocal n", "name 'n' is used prior to nonlocal declaration"},
        {"nonlocal other", "no binding for nonlocal 'other' found"},
    };
    for (const auto& [source, message] : cases) {
        Front f;
        Span<Node> inner = f.def("inc", {}, f.block(source));
        Span<Node> body = f.def("outer", {}, f.concat({f.block("n = 0"), inner}));
        auto result = f.prepare(body);
        EXPECT_EQ(result ? "" : result.error().text(), message) << source;
    }
}

TEST(PrepareErrors, DuplicateArgumentAndComprehensionTargets) {
    Front f;
    Span<Node> body = f.def("f", {"a", "a"}, f.block("return a"));
    auto result = f.prepare(body);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "duplicate argument 'a' in function definition");

    PreparedModule attr("r = [1 for x.attr in data]");
    EXPECT_EQ(attr.error(), "comprehension target must be a name, not an attribute");
    PreparedModule sub("r = [1 for x[0] in data]");
    EXPECT_EQ(sub.error(), "comprehension target must be a name, not a subscript");
    PreparedModule module("nonlocal x");
    EXPECT_EQ(module.error(), "nonlocal declaration not allowed at module level");
}

}  // namespace
}  // namespace orvik
