#include "zu_module_resolver/resolve/resolve_module.h"

#include <algorithm>
#include <memory>

#include "yarl_db/db.h"
#include "yarl_db/log.h"
#include "zu_module_resolver/module_name/name_tables.h"
#include "zu_module_resolver/path/module_candidate.h"
#include "zu_module_resolver/resolve/search/desperate_paths.h"
#include "zu_module_resolver/resolve/search/dynamic_paths.h"

namespace zu::resolver {

namespace detail_resolve_module {

constexpr std::string_view kLogTarget = "zu_module_resolver::resolve";

using CandidateList = std::vector<ModuleCandidate>;

enum class Narrowing : uint8_t { Intermediate, Last };

// The search paths of one walk: the environment's in the mode's order, or explicit ones.
class PathWalk {
public:
    PathWalk(const ResolverContext& ctx, const std::vector<SearchPath>* explicit_paths) : explicit_(explicit_paths) {
        if (!explicit_) iterator_.emplace(ctx.db, ctx.environment, ctx.mode);
    }
    const SearchPath* next() {
        if (iterator_) return iterator_->next();
        return index_ < explicit_->size() ? &(*explicit_)[index_++] : nullptr;
    }

private:
    const std::vector<SearchPath>* explicit_;
    std::optional<SearchPathIterator> iterator_;
    size_t index_ = 0;
};

void narrow(const ResolverContext& ctx, CandidateList& list, Narrowing narrowing) {
    if (list.size() <= 1) return;
    bool stub_non_namespace = false;
    bool ordinary_non_namespace = false;
    for (const ModuleCandidate& c : list) {
        if (is_namespace_like(ctx, c)) continue;
        (c.ordinary() ? ordinary_non_namespace : stub_non_namespace) = true;
    }
    std::stable_partition(list.begin(), list.end(), [](const ModuleCandidate& c) { return !c.ordinary(); });
    const auto discard = [&](const ModuleCandidate& c) {
        if (!is_namespace_like(ctx, c)) return false;
        bool remove;
        if (narrowing == Narrowing::Last) remove = stub_non_namespace || ordinary_non_namespace;
        else if (c.ordinary()) remove = ordinary_non_namespace;
        else remove = stub_non_namespace || (ordinary_non_namespace && !c.partial());
        if (remove)
            YARL_LOG(Trace, kLogTarget, "Discarding namespace package `{}` because a non-namespace entry of the same name was found",
                     c.display(ctx.db));
        return remove;
    };
    list.erase(std::remove_if(list.begin(), list.end(), discard), list.end());
}

// Each candidate moved down by `component`; the walk goes past a candidate only while it lies in
// a partial stub package or is still namespace-like.
CandidateList advance(const ResolverContext& ctx, CandidateList list, std::string_view component, bool stubs_only,
                      Narrowing narrowing) {
    CandidateList out;
    for (size_t i = 0; i < list.size(); ++i) {
        ModuleCandidate& c = list[i];
        const bool found = c.push(ctx, component, stubs_only);
        const bool go_on = c.partial() || is_namespace_like(ctx, c);
        if (found) out.push_back(std::move(c));
        if (!go_on) break;
    }
    narrow(ctx, out, narrowing);
    return out;
}

// The stub package `stub_name` ("foo-stubs") in `path`: a directory, never a module file.
void stub_package_lookup(const ResolverContext& ctx, const SearchPath& path, const std::string& stub_name, CandidateList& out) {
    ModuleCandidate candidate = ModuleCandidate::root(ctx, path, false);
    if (!candidate.push(ctx, stub_name, false)) return;
    if (candidate.kind() == CandidateKind::ModuleFile) {
        YARL_LOG(Debug, kLogTarget, "Search path `{}` contains a module named `{}` but a standalone module isn't a valid stub.",
                 path.display(), stub_name);
        return;
    }
    out.push_back(std::move(candidate));
}

bool is_non_shadowable(const ResolverContext& ctx, std::string_view name) {
    return is_known_stdlib_module(ctx.python_version().minor, name) || name == "types" ||
           (ctx.mode != ModuleResolveMode::RuntimeWithSomeShadowing && name == "typing_extensions");
}

// The stub-package index of the walk: the environment's (a query) or one over explicit paths.
StubPackageIndex stub_index(const ResolverContext& ctx, const std::vector<SearchPath>* explicit_paths) {
    if (explicit_paths) return stub_package_index_of(ctx.db, *explicit_paths);
    return yarl::query::fetch<StubPackageIndexQuery>(ctx.db, ctx.environment);
}

size_t leading_extra_count(const std::vector<SearchPath>& paths) {
    return size_t(std::find_if(paths.begin(), paths.end(), [](const SearchPath& p) { return p.kind() != SearchPathKind::Extra; }) -
                  paths.begin());
}

// The search for a first component `c` over the walk's paths, appended to `list`. For the
// fallback of typing mode the leading extra paths (already searched) are passed over, in the
// walk and in the stub-package index.
CandidateList top_level_search(const ResolverContext& ctx, std::string_view c, const std::vector<SearchPath>* explicit_paths,
                               bool shadowing_rule, Narrowing narrowing, CandidateList list, bool after_extras) {
    const bool non_shadowable = shadowing_rule && is_non_shadowable(ctx, c);
    std::vector<SearchPath> deferred;
    std::string stub_name;
    if (ctx.typing() && !non_shadowable) {
        const StubPackageIndex index = stub_index(ctx, explicit_paths);
        const size_t skip = after_extras ? leading_extra_count(index.stub_search_paths) : 0;
        const size_t position = std::max(index.stdlib_position, skip);
        if (index.stub_search_paths.size() > skip) {
            stub_name = std::string(c) + "-stubs";
            for (size_t i = skip; i < position && i < index.stub_search_paths.size(); ++i)
                stub_package_lookup(ctx, index.stub_search_paths[i], stub_name, list);
            for (size_t i = position; i < index.stub_search_paths.size(); ++i) {
                const SearchPath& path = index.stub_search_paths[i];
                const DirectoryListing* listing =
                    path.system_path() ? list_directory(ctx.db, *path.system_path()) : nullptr;
                if (path.kind() == SearchPathKind::StandardLibraryVendored || (listing && listing->has_entry_with_prefix(stub_name)))
                    deferred.push_back(path);
            }
        }
    }
    PathWalk walk(ctx, explicit_paths);
    bool in_leading_extras = after_extras;
    while (const SearchPath* path = walk.next()) {
        if (in_leading_extras) {
            if (path->kind() == SearchPathKind::Extra) continue;
            in_leading_extras = false;
        }
        if (non_shadowable && !path->is_standard_library()) continue;
        ModuleCandidate candidate = ModuleCandidate::root(ctx, *path, true);
        const bool found = candidate.push(ctx, c, false);
        const bool settled = found && !candidate.partial() && !is_namespace_like(ctx, candidate);
        if (found) list.push_back(std::move(candidate));
        if (settled && (path->is_standard_library() || deferred.empty())) break;
        if (path->is_standard_library() && !stub_name.empty()) {
            for (const SearchPath& d : deferred) stub_package_lookup(ctx, d, stub_name, list);
            deferred.clear();
        }
    }
    narrow(ctx, list, narrowing);
    return list;
}

// What a resolution carries from one component of a dotted name to the next.
struct State {
    enum class Kind : uint8_t { Start, Candidates, Split };
    Kind kind = Kind::Start;
    std::optional<ModuleName> name;
    // The list (runtime modes) or the primary list (typing mode).
    CandidateList list;
    // Typing mode over the environment's paths: the first component's candidates in the leading
    // extra paths, before narrowing; the seed of the fallback.
    std::shared_ptr<const CandidateList> raw;
    std::optional<CandidateList> fallback;
};

class Resolution {
public:
    Resolution(const ResolverContext& ctx, const std::vector<SearchPath>* explicit_paths) : ctx_(ctx), explicit_(explicit_paths) {}

    // The candidates of `name`, best first; empty when it is not found.
    CandidateList resolve(const ModuleName& name) {
        const std::vector<std::string_view> components = name.components();
        State state;
        for (size_t i = 0; i + 1 < components.size(); ++i)
            if (!advance_state(state, components, i)) return {};
        return finish(state, components);
    }

private:
    // The fallback of typing mode: the whole search for the first component past the leading
    // extra paths, advanced through the components after the first, up to `through`.
    CandidateList compute_fallback(const State& state, std::span<const std::string_view> components, size_t through) {
        CandidateList seed = state.raw ? *state.raw : CandidateList{};
        CandidateList list = top_level_search(ctx_, components[0], explicit_, false, Narrowing::Intermediate, std::move(seed), true);
        for (size_t i = 1; i <= through && !list.empty(); ++i)
            list = advance(ctx_, std::move(list), components[i], false, Narrowing::Intermediate);
        return list;
    }

    bool advance_state(State& state, std::span<const std::string_view> components, size_t i) {
        const std::string_view c = components[i];
        switch (state.kind) {
            case State::Kind::Start: {
                state.name = ModuleName::parse(c);
                if (!state.name) return false;
                if (!ctx_.typing()) {
                    state.list = top_level_search(ctx_, c, explicit_, false, Narrowing::Intermediate, {}, false);
                    state.kind = State::Kind::Candidates;
                    return !state.list.empty();
                }
                state.kind = State::Kind::Split;
                if (explicit_) {
                    state.fallback = top_level_search(ctx_, c, explicit_, false, Narrowing::Intermediate, {}, false);
                    return !state.fallback->empty();
                }
                state.raw = std::make_shared<const CandidateList>(extra_paths_phase(c));
                state.list = *state.raw;
                narrow(ctx_, state.list, Narrowing::Intermediate);
                if (state.list.empty()) {
                    state.fallback = compute_fallback(state, components, 0);
                    if (state.fallback->empty()) return false;
                }
                return true;
            }
            case State::Kind::Candidates:
                state.name->append_component(c);
                state.list = advance(ctx_, std::move(state.list), c, false, Narrowing::Intermediate);
                return !state.list.empty();
            case State::Kind::Split:
                state.name->append_component(c);
                state.list = advance(ctx_, std::move(state.list), c, false, Narrowing::Intermediate);
                if (state.fallback) state.fallback = advance(ctx_, std::move(*state.fallback), c, false, Narrowing::Intermediate);
                if (state.list.empty()) {
                    if (!state.fallback) state.fallback = compute_fallback(state, components, i);
                    if (state.fallback->empty()) return false;
                }
                return true;
        }
        return false;
    }

    CandidateList finish(State& state, std::span<const std::string_view> components) {
        const size_t last = components.size() - 1;
        const std::string_view c = components[last];
        switch (state.kind) {
            case State::Kind::Start:
                if (!ModuleName::parse(c)) return {};
                return top_level_search(ctx_, c, explicit_, true, Narrowing::Last, {}, false);
            case State::Kind::Candidates:
                return advance(ctx_, std::move(state.list), c, false, Narrowing::Last);
            case State::Kind::Split: {
                CandidateList primary = advance(ctx_, std::move(state.list), c, true, Narrowing::Last);
                if (!primary.empty()) return primary;
                // The fallback stands after the components before `c`; it is advanced by `c` once.
                if (!state.fallback) state.fallback = compute_fallback(state, components, last - 1);
                return advance(ctx_, std::move(*state.fallback), c, false, Narrowing::Last);
            }
        }
        return {};
    }

    // Typing mode's first look: stub packages and then the module in the leading extra paths.
    CandidateList extra_paths_phase(std::string_view c) {
        CandidateList list;
        const StubPackageIndex& index = yarl::query::fetch<StubPackageIndexQuery>(ctx_.db, ctx_.environment);
        const size_t extras = leading_extra_count(index.stub_search_paths);
        if (extras > 0) {
            const std::string stub_name = std::string(c) + "-stubs";
            for (size_t i = 0; i < extras; ++i) stub_package_lookup(ctx_, index.stub_search_paths[i], stub_name, list);
        }
        SearchPathIterator it(ctx_.db, ctx_.environment, ctx_.mode);
        while (const SearchPath* path = it.next()) {
            if (path->kind() != SearchPathKind::Extra) break;
            ModuleCandidate candidate = ModuleCandidate::root(ctx_, *path, true);
            if (!candidate.push(ctx_, c, false)) continue;
            const bool settled = !candidate.partial() && !is_namespace_like(ctx_, candidate);
            list.push_back(std::move(candidate));
            if (settled) break;
        }
        return list;
    }

    const ResolverContext& ctx_;
    const std::vector<SearchPath>* explicit_;
};

Module module_from_candidate(const ResolverContext& ctx, const ModuleCandidate& candidate, const ModuleName& name) {
    switch (candidate.kind()) {
        case CandidateKind::NamespaceDirectory:
            YARL_LOG(Trace, kLogTarget, "Resolve namespace package `{}`", name.as_str());
            return make_namespace_package(ctx.db, ctx.environment, name);
        case CandidateKind::RegularPackage:
            YARL_LOG(Trace, kLogTarget, "Resolved package `{}` to `{}`", name.as_str(), candidate.display(ctx.db));
            return make_file_module(ctx.db, *candidate.file(), ctx.environment, name, ModuleKind::Package, candidate.search_path());
        case CandidateKind::ModuleFile:
            YARL_LOG(Trace, kLogTarget, "Resolved module `{}` to `{}`", name.as_str(), candidate.display(ctx.db));
            return make_file_module(ctx.db, *candidate.file(), ctx.environment, name, ModuleKind::Module, candidate.search_path());
    }
    return make_namespace_package(ctx.db, ctx.environment, name);
}

}  // namespace detail_resolve_module

ResolveModuleQuery::Value ResolveModuleQuery::execute(yarl::query::Database& db, ModuleNameIngredient ingredient) {
    const ResolverContext ctx{db, ingredient.environment(db), ingredient.mode(db)};
    const ModuleName& name = ingredient.name(db);
    detail_resolve_module::Resolution resolution(ctx, nullptr);
    const detail_resolve_module::CandidateList candidates = resolution.resolve(name);
    if (candidates.empty()) {
        YARL_LOG(Debug, detail_resolve_module::kLogTarget, "Module `{}` not found in search paths", name.as_str());
        return std::nullopt;
    }
    return detail_resolve_module::module_from_candidate(ctx, candidates.front(), name);
}

DesperatelyResolveModuleQuery::Value DesperatelyResolveModuleQuery::execute(yarl::query::Database& db, DesperateKey key) {
    const ModuleNameIngredient ingredient = key.ingredient(db);
    const ResolverContext ctx{db, ingredient.environment(db), ingredient.mode(db)};
    const ModuleName& name = ingredient.name(db);
    const ResolverFile file = make_resolver_file(db, key.file(db), ctx.environment);
    const std::optional<std::vector<SearchPath>>& paths = yarl::query::fetch<AbsoluteDesperateSearchPathsQuery>(db, file);
    const std::vector<SearchPath> none;
    detail_resolve_module::Resolution resolution(ctx, paths ? &*paths : &none);
    const detail_resolve_module::CandidateList candidates = resolution.resolve(name);
    if (candidates.empty()) {
        YARL_LOG(Debug, detail_resolve_module::kLogTarget, "Module `{}` not found while looking in parent dirs ({})", name.as_str(),
                 module_resolve_mode_text(ctx.mode));
        return std::nullopt;
    }
    return detail_resolve_module::module_from_candidate(ctx, candidates.front(), name);
}

std::optional<Module> resolve_module_in_mode(yarl::query::Database& db, const ImportOrigin& origin, const ModuleName& name,
                                             ModuleResolveMode mode) {
    const ResolverEnvironment environment = origin.environment(db);
    const ModuleNameIngredient ingredient = make_module_name_ingredient(db, name, mode, environment);
    if (const std::optional<Module>& found = resolve_module_query(db, ingredient)) return found;
    const DesperateKey key = DesperateKey::intern(db, DesperateKeyData{origin.file(db), ingredient});
    return yarl::query::fetch<DesperatelyResolveModuleQuery>(db, key);
}

}  // namespace zu::resolver
