#include "orvik/modules/io/dir_scan.h"

#include <fmt/format.h>

#include <algorithm>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/os/os_bind.h"
#include "orvik/modules/pathlib/path_object.h"
#include "orvik/modules/pathlib/path_text.h"
#include "orvik/operators/operators.h"
#include "orvik/types/list.h"
#include "orvik/types/str_value.h"
#include "orvik/run/issued_effect.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"
#include "orvik_types/format.h"

namespace orvik {

namespace {

using types::ScanChild;
using types::ScanFlags;
using types::ScanIndex;

constexpr uint8_t kWalkStr = 0;
constexpr uint8_t kWalkPath = 1;
constexpr uint8_t kEntry = 3;
constexpr uint8_t kScandir = 4;

Value str_of(VM& vm, std::string_view text) { return str_value_from_slice(text, vm.heap); }

DirScan* dir_scan_of(const Value& v) { return v.is_ref() ? v.entry()->data_if<DirScan>() : nullptr; }

template <class T>
T* state_of(const Value& v) {
    DirScan* d = dir_scan_of(v);
    if (!d || !d->scan) return nullptr;
    return std::get_if<T>(&d->scan->data);
}

std::string_view type_name_of(const DirScan& d) {
    if (d.state == kEntry) return "posix.DirEntry";
    if (d.state == kScandir) return "posix.ScandirIterator";
    return "generator";
}

Value new_dir_scan(VM& vm, uint8_t state, DirScanState::Data data, Value value = Value::none(),
                   Value error = Value::none()) {
    DirScan d;
    d.state = state;
    d.value = value;
    d.error = error;
    d.scan = std::make_shared<DirScanState>(DirScanState{std::move(data)});
    return vm.heap.allocate_value(std::move(d));
}

bool dangling(ScanFlags f) { return f.is_symlink && !f.is_dir && !f.is_file; }

// "a" joined with "b" as os.walk joins display paths.
std::string join_display(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

std::vector<Value> names_of(VM& vm, const std::vector<std::string>& names) {
    std::vector<Value> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(str_of(vm, n));
    return out;
}

Value list_of(VM& vm, std::vector<Value> items) {
    List list;
    list.extend_values(std::move(items));
    return vm.heap.allocate_value(std::move(list));
}

// The triple a walk yields; the dirnames list is also returned to be kept for pruning.
std::pair<Value, Value> walk_triple(VM& vm, bool path_flavor, const std::string& display,
                                    const std::vector<std::string>& dirs, const std::vector<std::string>& files) {
    const Value dirpath = path_flavor ? new_path_value(vm, normalize_path_text(display)) : str_of(vm, display);
    const Value dirnames = list_of(vm, names_of(vm, dirs));
    const Value filenames = list_of(vm, names_of(vm, files));
    const Value items[3] = {dirpath, clone_value(dirnames, vm.heap), filenames};
    return {allocate_tuple(items, vm.heap), dirnames};
}

}  // namespace

CallOutcome scandir_request(VM& vm, std::string path) {
    std::string spelled = path;
    return issue_with_effect(vm, types::os::Scan{std::move(path), 1, false, std::nullopt, std::nullopt, false},
                   effect::ScandirScan{std::move(spelled)});
}

CallOutcome walk_request(VM& vm, std::string top, bool path_flavor, bool topdown, Value onerror, bool followlinks) {
    effect::WalkScan e{top, path_flavor, topdown, followlinks, onerror};
    if (top.empty()) {
        // A walk of the empty path fails as a scan the host refused would.
        auto walk = apply_scan_error(vm, std::move(e), file_not_found_error(""));
        if (!walk) return std::unexpected(std::move(walk.error()));
        return CallResult(*walk);
    }
    return issue_with_effect(vm, types::os::Scan{std::move(top), std::nullopt, followlinks, std::nullopt, std::nullopt, false},
                   std::move(e));
}

CallOutcome path_walk(VM& vm, std::string text, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "Path.walk", ArgErrorStyle::Python,
        {NativeParam::positional_only("self", true), NativeParam::positional("top_down", false),
         NativeParam::positional("on_error", false), NativeParam::positional("follow_symlinks", false)});
    auto bound = bind_os_args<4>(kSignature, std::move(args).prepend(Value::none()), vm, 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto& [self, top_down, on_error, follow] = *bound;
    vm.release(self);
    bool flags[2] = {true, false};
    std::optional<RunError> error;
    const Value* given[2] = {&top_down, &follow};
    for (size_t i = 0; i < 2; ++i) {
        if (given[i]->is_undefined()) continue;
        auto t = value_truth(vm, *given[i]);
        vm.release(*given[i]);
        if (!t && !error) error = std::move(t.error());
        else if (t) flags[i] = *t;
    }
    const Value callback = on_error.is_undefined() ? Value::none() : on_error;
    if (error) {
        vm.release(callback);
        return std::unexpected(std::move(*error));
    }
    return walk_request(vm, std::move(text), true, flags[0], callback, flags[1]);
}

CallOutcome path_glob(VM& vm, std::string text, ArgValues&& args, bool recursive) {
    static const NativeSignature kGlob = NativeSignature::make(
        "Path.glob", ArgErrorStyle::Python,
        {NativeParam::positional_only("self", true), NativeParam::positional("pattern", true),
         NativeParam::keyword_only("case_sensitive"), NativeParam::keyword_only("recurse_symlinks")});
    static const NativeSignature kRglob = NativeSignature::make(
        "Path.rglob", ArgErrorStyle::Python,
        {NativeParam::positional_only("self", true), NativeParam::positional("pattern", true),
         NativeParam::keyword_only("case_sensitive"), NativeParam::keyword_only("recurse_symlinks")});
    auto bound = bind_os_args<4>(recursive ? kRglob : kGlob, std::move(args).prepend(Value::none()), vm, 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<std::vector<Value>> held(std::vector<Value>((*bound).begin(), (*bound).end()), vm.heap);
    const std::vector<Value>& a = held.get();
    std::optional<std::string> pattern;
    if (std::optional<std::string_view> s = str_value_text(a[1], vm.heap, vm.interns)) pattern = std::string(*s);
    else if (std::optional<std::string_view> p = path_object_text(a[1])) pattern = std::string(*p);
    else if (std::optional<std::string_view> e = dir_entry_path(a[1])) pattern = std::string(*e);
    if (!pattern) {
        if (bytes_operand_text(vm, a[1])) return std::unexpected(type_error("a bytes-like object is required, not 'str'"));
        return std::unexpected(type_error(fmt::format(
            "_path_splitroot_ex: path should be string, bytes or os.PathLike, not {}", value_type_name(vm, a[1]))));
    }
    std::optional<bool> case_sensitive;
    if (!a[2].is_undefined() && !a[2].is_none()) {
        auto t = value_truth(vm, a[2]);
        if (!t) return std::unexpected(std::move(t.error()));
        case_sensitive = *t;
    }
    bool recurse_symlinks = false;
    if (!a[3].is_undefined()) {
        auto t = value_truth(vm, a[3]);
        if (!t) return std::unexpected(std::move(t.error()));
        recurse_symlinks = *t;
    }
    if (recursive && !(pattern->starts_with('/'))) *pattern = "**/" + *pattern;
    if (pattern->starts_with('/'))
        return std::unexpected(RunError::exc(ExcType::NotImplementedError, "Non-relative patterns are unsupported"));
    std::vector<std::string> parts;
    for (size_t i = 0; i <= pattern->size();) {
        size_t j = pattern->find('/', i);
        if (j == std::string::npos) j = pattern->size();
        std::string part = pattern->substr(i, j - i);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        i = j + 1;
    }
    if (pattern->ends_with('/')) parts.emplace_back();
    if (parts.empty())
        return std::unexpected(RunError::exc(ExcType::ValueError, "Unacceptable pattern: " + types::str_repr_string(*pattern)));
    const std::string last_part = parts.back();
    types::GlobPrefix prefix = types::glob_literal_prefix(parts, case_sensitive);
    const bool require_dir = !prefix.base.empty() && prefix.base.back() == '/';
    while (!prefix.base.empty() && prefix.base.back() == '/') prefix.base.pop_back();
    std::string base = prefix.base.empty() ? text : normalize_path_text(join_path(text, prefix.base));
    std::vector<std::string> rest(parts.begin() + static_cast<ptrdiff_t>(prefix.rest), parts.end());
    types::os::Scan scan{base, 0, false, std::nullopt, std::nullopt, false};
    if (!rest.empty()) {
        types::GlobPlan plan = types::GlobPlan::make(base, rest, case_sensitive, false);
        scan.max_depth = plan.recursive ? std::nullopt : std::optional<uint32_t>(plan.depth);
        scan.follow_symlinks = recurse_symlinks || plan.has_inner_name;
        scan.pattern = rest;
        scan.case_sensitive = case_sensitive;
        scan.recurse_symlinks = recurse_symlinks;
    }
    return issue_with_effect(vm, std::move(scan),
                   effect::GlobScan{std::move(base), std::move(rest), require_dir, last_part, case_sensitive, recurse_symlinks});
}

namespace {

// The glob's matches, relative to its base, for a tuple answer (the step chain over the tree).
std::expected<std::vector<std::string>, RunError> glob_match(VM& vm, const ScanIndex& tree, const effect::GlobScan& g) {
    std::vector<std::string> matches;
    const types::GlobStepTable steps = types::compile_glob(g.parts, g.case_sensitive, g.recurse_symlinks);
    struct State {
        std::string path;
        size_t step;
        bool exists;
    };
    std::vector<State> work{{"", 0, false}};
    uint64_t examined = 0;
    auto limits = [&]() -> std::optional<RunError> {
        if ((++examined & 63) != 0) return std::nullopt;
        if (auto e = vm.heap.tracker().check_memory()) return resource_error_into_exception(*e);
        if (auto e = vm.heap.tracker().check_time()) return resource_error_into_exception(*e);
        return std::nullopt;
    };
    auto strip = [](std::string_view p) {
        while (!p.empty() && p.back() == '/') p.remove_suffix(1);
        return p;
    };
    while (!work.empty()) {
        State s = std::move(work.back());
        work.pop_back();
        if (s.step >= steps.size() || !steps[s.step])
            ORVIK_UNREACHABLE("states are only pushed by the step chain compiled from part 0");
        const types::GlobStep& step = *steps[s.step];
        using K = types::GlobStep::Kind;
        const bool last = step.next >= g.parts.size() || (steps[step.next] && steps[step.next]->kind == K::End);
        switch (step.kind) {
            case K::End: {
                if (s.exists) {
                    matches.push_back(s.path);
                    break;
                }
                const std::string_view stripped = strip(s.path);
                const std::optional<ScanFlags> f = tree.lookup(stripped);
                const bool wants_dir = s.path.empty() || s.path.back() == '/';
                if (f && (!wants_dir || f->is_dir)) matches.push_back(s.path);
                break;
            }
            case K::PassThrough:
            case K::Literal: {
                std::string path = s.path;
                if (step.kind == K::Literal) {
                    path += step.literal;
                } else {
                    path += g.parts[s.step];
                    if (s.step + 1 < g.parts.size()) path += '/';
                }
                work.push_back({std::move(path), step.next, step.kind == K::PassThrough && s.exists});
                break;
            }
            case K::AnyName:
            case K::Pattern: {
                const std::string dir(strip(s.path));
                const types::ScanChildren children = tree.children(dir);
                std::vector<State> found;
                for (const ScanChild& child : *children) {
                    if (auto e = limits()) return std::unexpected(std::move(*e));
                    if (step.kind == K::Pattern && !step.pattern->matches(child.name)) continue;
                    const std::string path = types::join_scan_path(dir, child.name);
                    if (last) matches.push_back(path);
                    else if (child.flags.is_dir) found.push_back({path + "/", step.next, true});
                }
                // The work list is last in, first out: the first child is looked at first.
                for (auto it = found.rbegin(); it != found.rend(); ++it) work.push_back(std::move(*it));
                break;
            }
            case K::Recursive: {
                const std::string start(strip(s.path));
                const bool run_last = step.next >= g.parts.size();
                auto accepted = [&](std::string_view below) {
                    return !step.tail || types::match_tail(*step.tail, below);
                };
                std::vector<State> found;
                if (accepted("")) found.push_back({s.path, step.next, s.exists});
                std::vector<std::pair<std::string, std::string>> stack{{start, ""}};
                while (!stack.empty()) {
                    auto [dir, below] = std::move(stack.back());
                    stack.pop_back();
                    const types::ScanChildren children = tree.children(dir);
                    std::vector<std::pair<std::string, std::string>> deeper;
                    for (const ScanChild& child : *children) {
                        if (auto e = limits()) return std::unexpected(std::move(*e));
                        const bool enter = child.flags.is_dir && (g.recurse_symlinks || !child.flags.is_symlink);
                        const std::string path = types::join_scan_path(dir, child.name);
                        const std::string rel = types::join_scan_path(below, child.name);
                        if (!run_last) {
                            if (!enter) continue;
                            deeper.emplace_back(path, rel);
                            if (accepted(rel)) found.push_back({path + "/", step.next, true});
                        } else {
                            if (enter) deeper.emplace_back(path, rel);
                            if (accepted(rel)) matches.push_back(enter ? path + "/" : path);
                        }
                    }
                    for (auto it = deeper.rbegin(); it != deeper.rend(); ++it) stack.push_back(std::move(*it));
                }
                for (auto it = found.rbegin(); it != found.rend(); ++it) work.push_back(std::move(*it));
                break;
            }
        }
    }
    return matches;
}

// The glob's value: a list iterator over Path objects of the matches joined to the base.
std::expected<Value, RunError> glob_value(VM& vm, const effect::GlobScan& g, std::vector<std::string> matches) {
    if (auto e = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
    uint64_t cost = 0;
    for (const std::string& m : matches) cost += m.size() + 16;
    if (auto e = vm.heap.tracker().check_memory(cost)) return std::unexpected(resource_error_into_exception(*e));
    std::vector<Value> paths;
    paths.reserve(matches.size());
    for (std::string& m : matches) {
        if ((g.last_part.empty() || g.last_part == "**") && !m.empty() && m.back() == '/') m.pop_back();
        paths.push_back(new_path_value(vm, m.empty() ? normalize_path_text(g.base) : normalize_path_text(join_path(g.base, m))));
    }
    HeapGuard<Value> list(list_of(vm, std::move(paths)), vm.heap);
    return py_iter(vm, list.get());
}

// One step of a walk: the next triple, none at the end.
std::expected<std::optional<Value>, RunError> walk_step(VM& vm, const Value& object) {
    DirScanState::Walk* w = state_of<DirScanState::Walk>(object);
    if (!w) return std::unexpected(RunError::internal("walk: the object is not a walk generator"));
    if (w->running) return std::unexpected(RunError::exc(ExcType::ValueError, "generator already executing"));
    w->running = true;
    HeapGuard<Value> self(clone_value(object, vm.heap), vm.heap);
    // Everything the step may run (the callback) can move the object's state: it is read again
    // through `walk()` after each call.
    auto walk = [&]() -> DirScanState::Walk& { return *state_of<DirScanState::Walk>(self.get()); };
    auto finish = [&](std::expected<std::optional<Value>, RunError> r) -> std::expected<std::optional<Value>, RunError> {
        DirScanState::Walk& wk = walk();
        wk.running = false;
        if (!r) {
            wk.stack.clear();
            wk.last.reset();
            DirScan& d = *dir_scan_of(self.get());
            if (d.extra) vm.heap.dec_ref(*std::exchange(d.extra, std::nullopt));
            vm.release(std::exchange(d.error, Value::none()));
        }
        return r;
    };
    DirScan& d = *dir_scan_of(self.get());
    // Pruning: the dirnames list the caller saw last, as it is now.
    if (d.extra) {
        const HeapId kept = *std::exchange(d.extra, std::nullopt);
        HeapGuard<Value> dirnames(Value::ref(&vm.heap.read_ptr(kept)), vm.heap);
        auto last = std::exchange(walk().last, std::nullopt);
        const List* list = dirnames->entry()->data_if<List>();
        std::vector<std::string> names;
        if (list) {
            for (const Value& item : list->items) {
                if (auto s = str_value_text(item, vm.heap, vm.interns)) names.emplace_back(*s);
                else if (auto p = path_object_text(item)) names.emplace_back(*p);
                else if (auto e = dir_entry_path(item)) names.emplace_back(*e);
                else
                    return finish(std::unexpected(type_error(fmt::format(
                        "join() argument must be str, bytes, or os.PathLike object, not '{}'", value_type_name(vm, item)))));
            }
        }
        uint64_t cost = 0;
        for (const std::string& n : names) cost += 64 + n.size() + (last ? last->first.size() : 0);
        if (auto e = vm.heap.tracker().check_memory(cost)) return finish(std::unexpected(resource_error_into_exception(*e)));
        if (last) {
            DirScanState::Walk& wk = walk();
            for (auto it = names.rbegin(); it != names.rend(); ++it) {
                DirScanState::Frame frame;
                frame.display = wk.path_flavor ? normalize_path_text(join_path(normalize_path_text(last->first), *it))
                                               : join_display(last->first, *it);
                if (last->second && !it->starts_with('/')) {
                    const std::string joined = last->second->empty() ? *it : *last->second + "/" + *it;
                    const types::NormalizedPath n = types::normalize_relative_path(joined);
                    if (!n.escapes()) frame.relative = std::string(n.text());
                }
                if (frame.relative) {
                    std::optional<ScanFlags> f = wk.tree->entry(*frame.relative);
                    if (f && f->is_symlink && !wk.followlinks) continue;
                }
                wk.stack.push_back(std::move(frame));
            }
        }
    }
    for (;;) {
        std::optional<RunError> failure;
        if (!dir_scan_of(self.get())->error.is_none()) {
            // The scan's own error, reported once.
            const Value error = std::exchange(dir_scan_of(self.get())->error, Value::none());
            HeapGuard<Value> held(error, vm.heap);
            const Value callback = clone_value(dir_scan_of(self.get())->value, vm.heap);
            HeapGuard<Value> held_callback(callback, vm.heap);
            if (!callback.is_none()) {
                auto r = call_guarded(vm, callback, ArgValues::one(held.take()));
                if (!r) return finish(std::unexpected(std::move(r.error())));
                vm.release(*r);
            }
            continue;
        }
        DirScanState::Walk& wk = walk();
        if (wk.stack.empty()) return finish(std::optional<Value>());
        DirScanState::Frame frame = std::move(wk.stack.back());
        wk.stack.pop_back();
        if (frame.yield) {
            auto [triple, dirnames] = walk_triple(vm, wk.path_flavor, frame.display, frame.dirs, frame.files);
            vm.release(dirnames);
            return finish(std::optional<Value>(triple));
        }
        std::optional<ScanFlags> f = frame.relative ? wk.tree->entry(*frame.relative) : std::nullopt;
        if (!f) failure = file_not_found_error(frame.display);
        else if (!f->is_dir) failure = dangling(*f) ? file_not_found_error(frame.display) : not_a_directory_error(frame.display);
        if (failure) {
            const Value callback = clone_value(dir_scan_of(self.get())->value, vm.heap);
            HeapGuard<Value> held_callback(callback, vm.heap);
            if (!callback.is_none()) {
                auto r = call_guarded(vm, callback, ArgValues::one(exception_object_from_error(vm, *failure)));
                if (!r) return finish(std::unexpected(std::move(r.error())));
                vm.release(*r);
            }
            continue;
        }
        std::vector<std::string> dirs, files;
        std::vector<std::string> descend;
        for (const ScanChild& child : *wk.tree->children(*frame.relative)) {
            const bool as_dir = child.flags.is_dir && !(wk.path_flavor && !wk.followlinks && child.flags.is_symlink);
            if (as_dir) {
                dirs.push_back(child.name);
                if (!child.flags.is_symlink || wk.followlinks) descend.push_back(child.name);
            } else {
                files.push_back(child.name);
            }
        }
        if (wk.topdown) {
            auto [triple, dirnames] = walk_triple(vm, wk.path_flavor, frame.display, dirs, files);
            DirScanState::Walk& again = walk();
            again.last = std::pair{frame.display, frame.relative};
            dir_scan_of(self.get())->extra = dirnames.heap_id();
            return finish(std::optional<Value>(triple));
        }
        DirScanState::Frame yield;
        yield.yield = true;
        yield.display = frame.display;
        yield.dirs = std::move(dirs);
        yield.files = std::move(files);
        wk.stack.push_back(std::move(yield));
        for (auto it = descend.rbegin(); it != descend.rend(); ++it) {
            DirScanState::Frame visit;
            visit.display = wk.path_flavor ? normalize_path_text(join_path(normalize_path_text(frame.display), *it))
                                           : join_display(frame.display, *it);
            visit.relative = frame.relative->empty() ? *it : *frame.relative + "/" + *it;
            wk.stack.push_back(std::move(visit));
        }
    }
}

}  // namespace

std::expected<Value, RunError> apply_scan_effect(VM& vm, PendingEffect&& effect, const types::GraphValue& reply) {
    const std::string name(pending_effect_label(effect));
    auto give_back = [&]() {
        if (auto* w = std::get_if<effect::WalkScan>(&effect)) vm.release(std::exchange(w->onerror, Value::none()));
    };
    if (auto e = vm.heap.tracker().check_memory(types::scan_answer_size_estimate(reply))) {
        give_back();
        return std::unexpected(resource_error_into_exception(*e));
    }
    auto parsed = types::scan_answer_from_graph(reply);
    if (!parsed) {
        give_back();
        return std::unexpected(runtime_error(fmt::format("invalid return type: {}: {}", name, parsed.error())));
    }
    auto* glob = std::get_if<effect::GlobScan>(&effect);
    if (std::holds_alternative<types::GlobMatches>(*parsed) && (!glob || glob->parts.empty())) {
        give_back();
        return std::unexpected(runtime_error(fmt::format("invalid return type: {}: glob matches answer only a glob scan", name)));
    }
    if (auto e = vm.heap.tracker().check_time()) {
        give_back();
        return std::unexpected(resource_error_into_exception(*e));
    }
    if (glob) {
        if (auto* m = std::get_if<types::GlobMatches>(&*parsed)) return glob_value(vm, *glob, std::move(m->paths));
        const ScanIndex tree = ScanIndex::build(std::move(std::get<types::ScanEntries>(*parsed).entries));
        if (glob->parts.empty()) {
            const std::optional<ScanFlags> root = tree.listed_entry("");
            std::vector<std::string> matches;
            if (root && (root->is_dir || !glob->require_dir)) matches.emplace_back();
            return glob_value(vm, *glob, std::move(matches));
        }
        auto matches = glob_match(vm, tree, *glob);
        if (!matches) return std::unexpected(std::move(matches.error()));
        return glob_value(vm, *glob, std::move(*matches));
    }
    auto tree = std::make_shared<const ScanIndex>(ScanIndex::build(std::move(std::get<types::ScanEntries>(*parsed).entries)));
    if (auto* s = std::get_if<effect::ScandirScan>(&effect)) {
        if (const std::optional<ScanFlags> root = tree->listed_entry(""); root && !root->is_dir)
            return std::unexpected(dangling(*root) ? file_not_found_error(s->spelled) : not_a_directory_error(s->spelled));
        return new_dir_scan(vm, kScandir, DirScanState::Scandir{std::move(s->spelled), tree->children(""), 0});
    }
    auto& w = std::get<effect::WalkScan>(effect);
    DirScanState::Walk walk{tree, w.path_flavor, w.topdown, w.followlinks, false, {}, std::nullopt};
    DirScanState::Frame top;
    top.display = w.top;
    top.relative = std::string();
    walk.stack.push_back(std::move(top));
    return new_dir_scan(vm, w.path_flavor ? kWalkPath : kWalkStr, std::move(walk), std::exchange(w.onerror, Value::none()));
}

std::expected<Value, RunError> apply_scan_error(VM& vm, PendingEffect&& effect, RunError error) {
    if (auto* g = std::get_if<effect::GlobScan>(&effect)) return glob_value(vm, *g, {});
    auto* w = std::get_if<effect::WalkScan>(&effect);
    if (!w || !error.is_catchable()) {
        if (w) vm.release(std::exchange(w->onerror, Value::none()));
        return std::unexpected(std::move(error));
    }
    DirScanState::Walk walk{std::make_shared<const ScanIndex>(ScanIndex::build({})), w->path_flavor, w->topdown,
                            w->followlinks, false, {}, std::nullopt};
    return new_dir_scan(vm, w->path_flavor ? kWalkPath : kWalkStr, std::move(walk), std::exchange(w->onerror, Value::none()),
                        exception_object_from_error(vm, error));
}

std::optional<std::string_view> dir_entry_path(const Value& object) {
    const DirScan* d = dir_scan_of(object);
    if (!d || d->state != kEntry || !d->scan) return std::nullopt;
    return std::string_view(std::get<DirScanState::Entry>(d->scan->data).path);
}

std::expected<Value, RunError> dir_scan_getattr(VM& vm, const Value& object, std::string_view name) {
    const DirScan& d = *dir_scan_of(object);
    if (const auto* e = state_of<DirScanState::Entry>(object)) {
        if (name == "name") return str_of(vm, e->name);
        if (name == "path") return str_of(vm, e->path);
    }
    return std::unexpected(attribute_error_no_attribute(type_name_of(d), name));
}

CallOutcome call_dir_scan_method(VM& vm, const Value& object, std::string_view name, ArgValues&& args) {
    const DirScan& d = *dir_scan_of(object);
    if (const auto* e = state_of<DirScanState::Entry>(object)) {
        if (name == "is_dir" || name == "is_file" || name == "stat") {
            const NativeSignature kSignatures[3] = {
                NativeSignature::make("is_dir", ArgErrorStyle::Python, {NativeParam::keyword_only("follow_symlinks")}),
                NativeSignature::make("is_file", ArgErrorStyle::Python, {NativeParam::keyword_only("follow_symlinks")}),
                NativeSignature::make("stat", ArgErrorStyle::Python, {NativeParam::keyword_only("follow_symlinks")})};
            const size_t which = name == "is_dir" ? 0 : name == "is_file" ? 1 : 2;
            auto bound = bind_native_values(kSignatures[which], std::move(args), vm);
            if (!bound) return std::unexpected(std::move(bound.error()));
            bool follow = true;
            if ((*bound)[0]) {
                auto t = value_truth(vm, *(*bound)[0]);
                vm.release(*(*bound)[0]);
                if (!t) return std::unexpected(std::move(t.error()));
                follow = *t;
            }
            const DirScanState::Entry& entry = *state_of<DirScanState::Entry>(object);
            if (which == 2) {
                if (!follow && entry.flags.is_symlink)
                    return std::unexpected(RunError::exc(ExcType::NotImplementedError, "stat: follow_symlinks unavailable on this platform"));
                return CallResult(call_result::OsCall{types::os::Stat{entry.path}});
            }
            if (!follow && entry.flags.is_symlink) return CallResult(Value::boolean(false));
            return CallResult(Value::boolean(which == 0 ? entry.flags.is_dir : entry.flags.is_file));
        }
        if (name == "is_symlink" || name == "is_junction" || name == "__fspath__") {
            if (auto checked = std::move(args).check_no_args(name, vm.heap); !checked)
                return std::unexpected(std::move(checked.error()));
            if (name == "__fspath__") return CallResult(str_of(vm, e->path));
            return CallResult(Value::boolean(name == "is_symlink" && e->flags.is_symlink));
        }
    } else if (d.state == kScandir) {
        if (name == "close") {
            if (auto checked = std::move(args).check_no_args("ScandirIterator.close", vm.heap); !checked)
                return std::unexpected(std::move(checked.error()));
            return dir_scan_exit(vm, object);
        }
        if (name == "__enter__") {
            if (auto checked = std::move(args).check_no_args(name, vm.heap); !checked)
                return std::unexpected(std::move(checked.error()));
            return dir_scan_enter(vm, object);
        }
        if (name == "__exit__") {
            drop_with_heap(std::move(args), vm.heap);
            return dir_scan_exit(vm, object);
        }
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute(type_name_of(d), name));
}

bool dir_scan_iterable(const Value& object) {
    const DirScan* d = dir_scan_of(object);
    return d && d->state != kEntry;
}

std::expected<std::optional<Value>, RunError> dir_scan_next(VM& vm, const Value& object) {
    const DirScan& d = *dir_scan_of(object);
    if (d.state == kEntry)
        return std::unexpected(type_error(fmt::format("'{}' object is not an iterator", type_name_of(d))));
    if (auto* s = state_of<DirScanState::Scandir>(object)) {
        if (!s->children || s->position >= s->children->size()) return std::optional<Value>();
        const ScanChild& child = (*s->children)[s->position++];
        return std::optional<Value>(new_dir_scan(vm, kEntry,
                                                 DirScanState::Entry{child.name, join_display(s->dir, child.name), child.flags}));
    }
    return walk_step(vm, object);
}

CallOutcome dir_scan_enter(VM& vm, const Value& object) {
    if (dir_scan_of(object)->state != kScandir)
        return std::unexpected(attribute_error_no_attribute(type_name_of(*dir_scan_of(object)), "__enter__"));
    return CallResult(clone_value(object, vm.heap));
}

CallOutcome dir_scan_exit(VM&, const Value& object) {
    if (dir_scan_of(object)->state != kScandir)
        return std::unexpected(attribute_error_no_attribute(type_name_of(*dir_scan_of(object)), "__exit__"));
    auto* s = state_of<DirScanState::Scandir>(object);
    if (s && s->children) s->position = s->children->size();
    return CallResult(Value::none());
}

std::string dir_scan_repr(const DirScan& scan) {
    if (scan.state == kEntry && scan.scan)
        return "<DirEntry " + types::str_repr_string(std::get<DirScanState::Entry>(scan.scan->data).name) + ">";
    if (scan.state == kScandir) return "<posix.ScandirIterator object>";
    return scan.state == kWalkPath ? "<generator object Path.walk>" : "<generator object walk>";
}

}  // namespace orvik
