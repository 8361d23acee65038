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

namespace {

bool is_public(std::string_view name) { return !name.empty() && name[0] != '_'; }

void read_body(ast::Span<ast::Stmt> body, StubSurface& out) {
    for (const ast::Stmt& stmt : body) {
        if (auto* f = stmt.dyn<ast::StmtFunctionDef>()) {
            const std::string name(f->name.id.as_str());
            if (is_public(name)) out.names[name] = StubName{NameKind::Function, {}, {}, {}};
        } else if (auto* c = stmt.dyn<ast::StmtClassDef>()) {
            const std::string name(c->name.id.as_str());
            if (is_public(name)) out.names[name] = StubName{NameKind::Class, {}, {}, {}};
        } else if (auto* a = stmt.dyn<ast::StmtAnnAssign>()) {
            if (auto* target = a->target.dyn<ast::ExprName>()) {
                const std::string name(target->id.as_str());
                if (is_public(name)) out.names[name] = StubName{NameKind::Constant, {}, {}, {}};
            }
        } else if (auto* a = stmt.dyn<ast::StmtAssign>()) {
            for (const ast::Expr& t : a->targets) {
                auto* target = t.dyn<ast::ExprName>();
                if (!target || !is_public(target->id.as_str())) continue;
                StubName n{NameKind::Constant, {}, {}, {}};
                if (auto* value = a->value.dyn<ast::ExprName>()) n.alias_of = std::string(value->id.as_str());
                out.names[std::string(target->id.as_str())] = n;
            }
        } else if (auto* i = stmt.dyn<ast::StmtImport>()) {
            for (const ast::Alias& alias : i->names) {
                if (!alias.asname) continue;  // a plain import re-exports nothing
                const std::string name(alias.asname->id.as_str());
                if (!is_public(name)) continue;
                StubName n{NameKind::Module, {}, {}, {}};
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
                if (!alias.asname || alias.asname->id.as_str() != name || !is_public(name)) continue;
                out.names[std::string(name)] = StubName{NameKind::Constant, module, {}, std::string(name)};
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
    std::function<const std::map<std::string, NameKind>&(const std::string&)> resolve;
    resolve = [&](const std::string& module) -> const std::map<std::string, NameKind>& {
        if (auto it = resolved.find(module); it != resolved.end()) return it->second;
        static const std::map<std::string, NameKind> kEmpty;
        auto found = raw.find(module);
        if (found == raw.end() || !in_progress.insert(module).second) return kEmpty;
        std::map<std::string, NameKind> names;
        for (const std::string& star : found->second.star_imports) {
            for (const auto& [n, k] : resolve(absolute_module(module, star))) names[n] = k;
        }
        for (const auto& [n, entry] : found->second.names) {
            if (entry.alias_of) continue;  // after the names they alias
            NameKind kind = entry.kind;
            if (entry.from_module) {
                const std::string source_module = absolute_module(module, *entry.from_module);
                const std::string submodule = source_module.empty() ? entry.original : source_module + "." + entry.original;
                if (raw.contains(submodule)) {
                    kind = NameKind::Module;
                } else {
                    const auto& names_there = resolve(source_module);
                    auto k = names_there.find(entry.original);
                    kind = k == names_there.end() ? NameKind::Constant : k->second;
                }
            }
            names[n] = kind;
        }
        for (const auto& [n, entry] : found->second.names) {
            if (!entry.alias_of) continue;
            auto target = names.find(*entry.alias_of);
            names[n] = target == names.end() ? NameKind::Constant : target->second;
        }
        in_progress.erase(module);
        return resolved[module] = std::move(names);
    };
    for (const auto& [module, source] : stubs) resolve(module);
    return resolved;
}

}  // namespace orvik::typeshed
