#include "orvik_typeshed/stub_surface.h"

#include <fmt/format.h>

#include <functional>
#include <set>

#include "yarl_python_parser/parse.h"
#include "yarl_source_file/line_index.h"

namespace orvik::typeshed {

namespace ast = yarl::ast;

std::string_view name_kind_text(NameKind kind) {
    switch (kind) {
        case NameKind::Function: return "function";
        case NameKind::Class: return "class";
        case NameKind::Constant: return "constant";
        case NameKind::Module: return "module";
    }
    return "?";
}

std::string_view param_kind_text(ParamKind kind) {
    switch (kind) {
        case ParamKind::PositionalOnly: return "positional-only";
        case ParamKind::PositionalOrKeyword: return "positional-or-keyword";
        case ParamKind::VarPositional: return "variadic positional";
        case ParamKind::KeywordOnly: return "keyword-only";
        case ParamKind::VarKeyword: return "variadic keyword";
    }
    return "?";
}

std::string signature_text(const StubSignature& signature) {
    std::string out = "(";
    bool star_written = false;
    for (size_t i = 0; i < signature.size(); ++i) {
        const StubParam& p = signature[i];
        if (p.kind == ParamKind::KeywordOnly && !star_written) {
            out += out.size() > 1 ? ", *" : "*";
            star_written = true;
        }
        if (out.size() > 1) out += ", ";
        if (p.kind == ParamKind::VarPositional) {
            out += "*";
            star_written = true;
        }
        if (p.kind == ParamKind::VarKeyword) out += "**";
        out += p.name;
        if (p.has_default) out += "=...";
        const bool last_positional_only =
            p.kind == ParamKind::PositionalOnly &&
            (i + 1 == signature.size() || signature[i + 1].kind != ParamKind::PositionalOnly);
        if (last_positional_only) out += ", /";
    }
    return out + ")";
}

namespace {

bool is_public(std::string_view name) { return !name.empty() && name[0] != '_'; }

// The dotted text of a name or attribute chain ("typing.Mapping"), empty for anything else.
std::string dotted_name(const ast::Expr& e) {
    if (auto* n = e.dyn<ast::ExprName>()) return std::string(n->id.as_str());
    if (auto* a = e.dyn<ast::ExprAttribute>()) {
        std::string base = dotted_name(a->value);
        return base.empty() ? base : base + "." + std::string(a->attr.id.as_str());
    }
    return {};
}

StubSignature signature_of(const ast::Parameters& params, bool drop_receiver) {
    StubSignature out;
    for (const ast::ParameterWithDefault& p : params.posonlyargs)
        out.push_back({std::string(p.parameter.name.id.as_str()), ParamKind::PositionalOnly, bool(p.default_)});
    for (const ast::ParameterWithDefault& p : params.args)
        out.push_back({std::string(p.parameter.name.id.as_str()), ParamKind::PositionalOrKeyword, bool(p.default_)});
    if (params.vararg) out.push_back({std::string(params.vararg->name.id.as_str()), ParamKind::VarPositional, false});
    for (const ast::ParameterWithDefault& p : params.kwonlyargs)
        out.push_back({std::string(p.parameter.name.id.as_str()), ParamKind::KeywordOnly, bool(p.default_)});
    if (params.kwarg) out.push_back({std::string(params.kwarg->name.id.as_str()), ParamKind::VarKeyword, false});
    if (drop_receiver && !out.empty() &&
        (out.front().kind == ParamKind::PositionalOnly || out.front().kind == ParamKind::PositionalOrKeyword))
        out.erase(out.begin());
    return out;
}

// What a function's decorators make of it.
struct Decorated {
    bool property = false;  // `property`, or an accessor `x.setter` / `x.getter` / `x.deleter`
    bool classmethod = false;
    bool staticmethod = false;
};

Decorated decorations(const ast::StmtFunctionDef& f) {
    Decorated d;
    for (const ast::Decorator& dec : f.decorator_list) {
        const std::string name = dotted_name(dec.expression);
        const std::string last = name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
        if (name == "property" || (name != last && (last == "setter" || last == "getter" || last == "deleter")))
            d.property = true;
        else if (last == "classmethod")
            d.classmethod = true;
        else if (last == "staticmethod")
            d.staticmethod = true;
    }
    return d;
}

void read_class_body(ast::Span<ast::Stmt> body, std::map<std::string, StubMember>& out) {
    for (const ast::Stmt& stmt : body) {
        if (auto* f = stmt.dyn<ast::StmtFunctionDef>()) {
            const std::string name(f->name.id.as_str());
            // The constructor's signature is kept for the agreement of its parameters.
            if (!is_public(name) && name != "__init__" && name != "__new__") continue;
            const Decorated d = decorations(*f);
            StubMember& m = out[name];
            if (d.property) {
                m = StubMember{NameKind::Constant, false, {}};
                continue;
            }
            m.kind = NameKind::Function;
            m.on_class = d.classmethod || d.staticmethod;
            m.signatures.push_back(signature_of(*f->parameters, !d.staticmethod));
        } else if (auto* c = stmt.dyn<ast::StmtClassDef>()) {
            const std::string name(c->name.id.as_str());
            if (is_public(name)) out[name] = StubMember{NameKind::Class, true, {}};
        } else if (auto* a = stmt.dyn<ast::StmtAnnAssign>()) {
            if (auto* target = a->target.dyn<ast::ExprName>()) {
                if (!is_public(target->id.as_str())) continue;
                // `x: ClassVar[T]` is an attribute of the class.
                const ast::Expr* annotation = &a->annotation;
                if (auto* s = annotation->dyn<ast::ExprSubscript>()) annotation = &s->value;
                const std::string written = dotted_name(*annotation);
                const bool class_var = written == "ClassVar" || written.ends_with(".ClassVar");
                out[std::string(target->id.as_str())] = StubMember{NameKind::Constant, class_var, {}};
            }
        } else if (auto* a = stmt.dyn<ast::StmtAssign>()) {
            for (const ast::Expr& t : a->targets) {
                auto* target = t.dyn<ast::ExprName>();
                if (!target || !is_public(target->id.as_str())) continue;
                StubMember m;
                // `alias = method` keeps the method's signatures.
                if (auto* value = a->value.dyn<ast::ExprName>()) {
                    auto it = out.find(std::string(value->id.as_str()));
                    if (it != out.end()) m = it->second;
                }
                out[std::string(target->id.as_str())] = m;
            }
        } else if (auto* i = stmt.dyn<ast::StmtIf>()) {
            read_class_body(i->body, out);
            for (const ast::ElifElseClause& clause : i->elif_else_clauses) read_class_body(clause.body, out);
        }
    }
}

void read_body(ast::Span<ast::Stmt> body, StubSurface& out) {
    for (const ast::Stmt& stmt : body) {
        if (auto* f = stmt.dyn<ast::StmtFunctionDef>()) {
            const std::string name(f->name.id.as_str());
            if (!is_public(name)) continue;
            StubName& n = out.names[name];
            if (n.kind != NameKind::Function) n = StubName{};
            n.kind = NameKind::Function;
            n.signatures.push_back(signature_of(*f->parameters, false));
        } else if (auto* c = stmt.dyn<ast::StmtClassDef>()) {
            const std::string name(c->name.id.as_str());
            StubName n{NameKind::Class, {}, {}, {}, {}, {}, {}};
            read_class_body(c->body, n.members);
            if (c->arguments) {
                for (const ast::Expr& base : c->arguments->args) {
                    const ast::Expr* e = &base;
                    if (auto* s = e->dyn<ast::ExprSubscript>()) e = &s->value;
                    if (std::string text = dotted_name(*e); !text.empty()) n.bases.push_back(text);
                }
            }
            out.classes[name] = n;
            if (is_public(name)) out.names[name] = std::move(n);
        } else if (auto* a = stmt.dyn<ast::StmtAnnAssign>()) {
            if (auto* target = a->target.dyn<ast::ExprName>()) {
                const std::string name(target->id.as_str());
                if (is_public(name)) out.names[name] = StubName{};
            }
        } else if (auto* a = stmt.dyn<ast::StmtTypeAlias>()) {
            // `type X = ...`: an alias object, a constant of the module.
            if (auto* target = a->name.dyn<ast::ExprName>())
                if (is_public(target->id.as_str())) out.names[std::string(target->id.as_str())] = StubName{};
        } else if (auto* a = stmt.dyn<ast::StmtAssign>()) {
            for (const ast::Expr& t : a->targets) {
                auto* target = t.dyn<ast::ExprName>();
                if (!target) continue;
                StubName n;
                if (auto* value = a->value.dyn<ast::ExprName>()) n.alias_of = std::string(value->id.as_str());
                if (n.alias_of) {
                    // A private alias of a class can still be a base.
                    if (auto it = out.classes.find(*n.alias_of); it != out.classes.end())
                        out.classes[std::string(target->id.as_str())] = it->second;
                    else if (auto imp = out.imports.find(*n.alias_of); imp != out.imports.end())
                        out.imports[std::string(target->id.as_str())] = imp->second;
                }
                if (is_public(target->id.as_str())) out.names[std::string(target->id.as_str())] = n;
            }
        } else if (auto* i = stmt.dyn<ast::StmtImport>()) {
            for (const ast::Alias& alias : i->names) {
                const std::string module(alias.name.id.as_str());
                if (!alias.asname) {  // a plain import re-exports nothing
                    out.imports[module.substr(0, module.find('.'))] = {module.substr(0, module.find('.')), ""};
                    continue;
                }
                const std::string name(alias.asname->id.as_str());
                out.imports[name] = {module, ""};
                if (!is_public(name)) continue;
                StubName n;
                n.kind = NameKind::Module;
                out.names[name] = n;
            }
        } else if (auto* i = stmt.dyn<ast::StmtImportFrom>()) {
            std::string module(i->level, '.');
            if (i->module) module += i->module->id.as_str();
            for (const ast::Alias& alias : i->names) {
                const std::string_view name = alias.name.id.as_str();
                if (name == "*") {
                    out.star_imports.push_back(module);
                    continue;
                }
                const std::string local(alias.asname ? alias.asname->id.as_str() : name);
                out.imports[local] = {module, std::string(name)};
                if (!alias.asname || alias.asname->id.as_str() != name || !is_public(name)) continue;
                StubName n;
                n.from_module = module;
                n.original = std::string(name);
                out.names[std::string(name)] = n;
            }
        } else if (auto* i = stmt.dyn<ast::StmtIf>()) {
            read_body(i->body, out);
            for (const ast::ElifElseClause& clause : i->elif_else_clauses) read_body(clause.body, out);
        }
    }
}

}  // namespace

StubSurface read_stub_surface(std::string_view source) {
    StubSurface out;
    yarl::parser::ParseOptions options;
    options.target_version = ast::PythonVersion{3, 14};
    yarl::parser::Parser parser(source, options);
    std::optional<yarl::parser::Parsed<ast::RootModule>> module = std::move(parser).parse().try_into_module();
    if (!module) {
        out.errors.push_back("not a module");
        return out;
    }
    if (!module->errors().empty()) {
        const yarl::source_file::LineIndex index = yarl::source_file::LineIndex::build(source);
        for (const auto& e : module->errors()) {
            const auto p = index.position_of(e.range.start(), source, yarl::source_file::ColumnUnit::Characters);
            out.errors.push_back(fmt::format("{}:{}: {}", p.row.get(), p.column.get(), e.message()));
        }
    }
    for (const auto& e : module->unsupported_syntax_errors()) out.errors.push_back("unsupported syntax at 3.14: " + e.message());
    read_body(module->syntax().body, out);
    return out;
}

ResolvedSurfaces resolve_surfaces(const std::map<std::string, std::string>& stubs,
                                  const std::map<std::string, bool>& is_package) {
    std::map<std::string, StubSurface> raw;
    for (const auto& [module, source] : stubs) raw[module] = read_stub_surface(source);
    ResolvedSurfaces resolved;
    std::set<std::string> in_progress;
    // The absolute name of a module named from `module` (relative names start with ".").
    const auto absolute_module = [&](const std::string& module, const std::string& name) {
        size_t dots = 0;
        while (dots < name.size() && name[dots] == '.') ++dots;
        if (dots == 0) return name;
        std::string base = module;
        const auto package = is_package.find(module);
        const bool pkg = package != is_package.end() && package->second;
        // "." is the package itself for an __init__, the containing package otherwise.
        for (size_t k = pkg ? 1 : 0; k < dots; ++k) {
            const size_t cut = base.rfind('.');
            base = cut == std::string::npos ? std::string() : base.substr(0, cut);
        }
        const std::string rest = name.substr(dots);
        if (rest.empty()) return base;
        return base.empty() ? rest : base + "." + rest;
    };
    // The class that a name of `module` denotes (following imports and star imports) with the
    // module that defines it, or null.
    using Found = std::pair<const StubName*, std::string>;
    std::function<Found(const std::string&, const std::string&, int)> find_class;
    find_class = [&](const std::string& module, const std::string& name, int depth) -> Found {
        auto found = raw.find(module);
        if (found == raw.end() || depth > 16) return {nullptr, {}};
        const StubSurface& s = found->second;
        if (auto c = s.classes.find(name); c != s.classes.end()) return {&c->second, module};
        if (const size_t dot = name.find('.'); dot != std::string::npos) {
            auto imp = s.imports.find(name.substr(0, dot));
            if (imp == s.imports.end() || !imp->second.second.empty()) return {nullptr, {}};
            const std::string rest = name.substr(dot + 1);
            const size_t last = rest.rfind('.');
            const std::string in_module =
                last == std::string::npos ? imp->second.first : imp->second.first + "." + rest.substr(0, last);
            return find_class(absolute_module(module, in_module), last == std::string::npos ? rest : rest.substr(last + 1),
                              depth + 1);
        }
        if (auto imp = s.imports.find(name); imp != s.imports.end() && !imp->second.second.empty())
            return find_class(absolute_module(module, imp->second.first), imp->second.second, depth + 1);
        for (const std::string& star : s.star_imports)
            if (Found c = find_class(absolute_module(module, star), name, depth + 1); c.first) return c;
        // A name no stub binds is a builtin.
        if (module != "builtins" && depth == 0) return find_class("builtins", name, depth + 1);
        return {nullptr, {}};
    };
    // A class's members with those of its bases, nearest first; `module` defines the class.
    std::function<void(const std::string&, const StubName&, std::map<std::string, StubMember>&, int)> collect;
    collect = [&](const std::string& module, const StubName& cls, std::map<std::string, StubMember>& out, int depth) {
        if (depth > 32) return;
        for (const auto& [n, m] : cls.members) out.emplace(n, m);
        for (const std::string& base : cls.bases) {
            const Found b = find_class(module, base, 0);
            if (b.first && b.first != &cls) collect(b.second, *b.first, out, depth + 1);
        }
    };
    std::function<const std::map<std::string, ResolvedName>&(const std::string&)> resolve;
    resolve = [&](const std::string& module) -> const std::map<std::string, ResolvedName>& {
        if (auto it = resolved.find(module); it != resolved.end()) return it->second;
        static const std::map<std::string, ResolvedName> kEmpty;
        auto found = raw.find(module);
        if (found == raw.end() || !in_progress.insert(module).second) return kEmpty;
        std::map<std::string, ResolvedName> names;
        for (const std::string& star : found->second.star_imports) {
            for (const auto& [n, k] : resolve(absolute_module(module, star))) names[n] = k;
        }
        for (const auto& [n, entry] : found->second.names) {
            if (entry.alias_of) continue;  // after the names they alias
            ResolvedName r{entry.kind, entry.signatures, {}};
            if (entry.kind == NameKind::Class) collect(module, entry, r.members, 0);
            if (entry.from_module) {
                const std::string source_module = absolute_module(module, *entry.from_module);
                const std::string submodule = source_module.empty() ? entry.original : source_module + "." + entry.original;
                if (raw.contains(submodule)) {
                    r = ResolvedName{NameKind::Module, {}, {}};
                } else {
                    const auto& names_there = resolve(source_module);
                    auto k = names_there.find(entry.original);
                    r = k == names_there.end() ? ResolvedName{} : k->second;
                }
            }
            names[n] = std::move(r);
        }
        for (const auto& [n, entry] : found->second.names) {
            if (!entry.alias_of) continue;
            auto target = names.find(*entry.alias_of);
            if (target != names.end()) {
                names[n] = target->second;
                continue;
            }
            // An alias of an imported or private name.
            ResolvedName r;
            if (auto imp = found->second.imports.find(*entry.alias_of); imp != found->second.imports.end()) {
                if (imp->second.second.empty()) {
                    r.kind = NameKind::Module;
                } else {
                    const auto& names_there = resolve(absolute_module(module, imp->second.first));
                    if (auto k = names_there.find(imp->second.second); k != names_there.end()) r = k->second;
                }
            } else if (auto c = found->second.classes.find(*entry.alias_of); c != found->second.classes.end()) {
                r.kind = NameKind::Class;
                collect(module, c->second, r.members, 0);
            }
            names[n] = std::move(r);
        }
        in_progress.erase(module);
        return resolved[module] = std::move(names);
    };
    for (const auto& [module, source] : stubs) resolve(module);
    return resolved;
}

}  // namespace orvik::typeshed
