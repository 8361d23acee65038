#include "orvik/args/arg_values.h"

#include "orvik/args/arg_errors.h"
#include "orvik/heap/heap.h"

namespace orvik {

size_t KwargsValues::size() const {
    struct {
        size_t operator()(const kwargs::Empty&) const { return 0; }
        size_t operator()(const kwargs::Inline& f) const { return f.entries.size(); }
        size_t operator()(const kwargs::Pairs& f) const { return f.entries.size(); }
        size_t operator()(const kwargs::Dict& f) const { return f.table.live_count(); }
    } count;
    return std::visit(count, form);
}

KwargsValues KwargsValues::clone_with_heap(Heap& heap) const {
    if (const auto* in = std::get_if<kwargs::Inline>(&form)) {
        kwargs::Inline out;
        out.entries.reserve(in->entries.size());
        for (const InlineKwarg& e : in->entries) out.entries.push_back(InlineKwarg{e.name, clone_value(e.value, heap)});
        return KwargsValues(std::move(out));
    }
    kwargs::Pairs out;
    if (const auto* pairs = std::get_if<kwargs::Pairs>(&form)) {
        out.entries.reserve(pairs->entries.size());
        for (const auto& [k, v] : pairs->entries) out.entries.emplace_back(clone_value(k, heap), clone_value(v, heap));
    } else if (const auto* dict = std::get_if<kwargs::Dict>(&form)) {
        out.entries.reserve(dict->table.live_count());
        for (const DictEntry& e : dict->table.entries) {
            if (!e.removed()) out.entries.emplace_back(clone_value(e.key, heap), clone_value(e.value, heap));
        }
    } else {
        return KwargsValues();
    }
    return KwargsValues(std::move(out));
}

ArgValues ArgValues::make(std::vector<Value> values, KwargsValues keywords) {
    if (keywords.empty()) {
        // An empty storage holds no values; it is simply dropped.
        return from_vec(std::move(values));
    }
    return ArgValues(args::ArgsKargs{std::move(values), std::move(keywords)});
}

ArgValues ArgValues::from_vec(std::vector<Value> values) {
    switch (values.size()) {
        case 0:
            return ArgValues();
        case 1:
            return one(values[0]);
        case 2:
            return two(values[0], values[1]);
        default:
            return ArgValues(args::ArgsKargs{std::move(values), KwargsValues()});
    }
}

ArgValues ArgValues::prepend(Value first) && {
    Form f = std::exchange(form, args::Empty{});
    if (std::holds_alternative<args::Empty>(f)) return one(first);
    if (auto* o = std::get_if<args::One>(&f)) return two(first, o->a);
    std::vector<Value> values;
    if (auto* t = std::get_if<args::Two>(&f)) {
        values = {first, t->a, t->b};
        return ArgValues(args::ArgsKargs{std::move(values), KwargsValues()});
    }
    if (auto* k = std::get_if<args::Kwargs>(&f)) {
        values = {first};
        return ArgValues(args::ArgsKargs{std::move(values), std::move(k->kwargs)});
    }
    auto& ak = std::get<args::ArgsKargs>(f);
    ak.args.insert(ak.args.begin(), first);
    if (ak.kwargs.empty() && ak.args.size() <= 2) {
        // Keep the compact forms compact.
        return ak.args.size() == 1 ? one(ak.args[0]) : two(ak.args[0], ak.args[1]);
    }
    return ArgValues(std::move(ak));
}

ArgValues::Sources ArgValues::into_sources() && {
    Form f = std::exchange(form, args::Empty{});
    Sources out;
    switch (f.index()) {
        case 1:
            out.positional = PositionalArgs(std::get<args::One>(f).a);
            break;
        case 2: {
            const auto& t = std::get<args::Two>(f);
            out.positional = PositionalArgs(t.a, t.b);
            break;
        }
        case 3:
            out.keywords = std::move(std::get<args::Kwargs>(f).kwargs);
            break;
        case 4: {
            auto& ak = std::get<args::ArgsKargs>(f);
            out.positional = PositionalArgs(std::move(ak.args));
            out.keywords = std::move(ak.kwargs);
            break;
        }
        default:
            break;
    }
    return out;
}

size_t ArgValues::positional_count() const {
    switch (form.index()) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 4:
            return std::get<args::ArgsKargs>(form).args.size();
        default:
            return 0;
    }
}

bool ArgValues::has_keywords() const { return keyword_count() != 0; }

size_t ArgValues::keyword_count() const {
    if (auto* k = std::get_if<args::Kwargs>(&form)) return k->kwargs.size();
    if (auto* ak = std::get_if<args::ArgsKargs>(&form)) return ak->kwargs.size();
    return 0;
}

std::expected<PositionalArgs, RunError> ArgValues::positional_only(std::string_view name, Heap& heap) && {
    Form f = std::exchange(form, args::Empty{});
    switch (f.index()) {
        case 0:
            return PositionalArgs();
        case 1:
            return PositionalArgs(std::get<args::One>(f).a);
        case 2: {
            const auto& t = std::get<args::Two>(f);
            return PositionalArgs(t.a, t.b);
        }
        case 3: {
            auto& k = std::get<args::Kwargs>(f);
            if (k.kwargs.empty()) return PositionalArgs();
            drop_with_heap(std::move(k.kwargs), heap);
            return std::unexpected(type_error_no_kwargs(name));
        }
        default: {
            auto& ak = std::get<args::ArgsKargs>(f);
            if (ak.kwargs.empty()) return PositionalArgs(std::move(ak.args));
            drop_with_heap(ArgValues(std::move(ak)), heap);
            return std::unexpected(type_error_no_kwargs(name));
        }
    }
}

std::expected<void, RunError> ArgValues::check_no_args(std::string_view name, Heap& heap) && {
    if (is_empty()) return {};
    const bool keywords = has_keywords();
    const size_t count = positional_count();
    drop_with_heap(std::move(*this), heap);
    if (keywords) return std::unexpected(type_error_no_kwargs(name));
    return std::unexpected(type_error_no_args(name, count));
}

KwargsIter::KwargsIter(KwargsValues kwargs) : kwargs_(std::move(kwargs)) {
    remaining_ = kwargs_.size();
}

std::optional<std::pair<Value, Value>> KwargsIter::next() {
    if (remaining_ == 0) return std::nullopt;
    switch (kwargs_.form.index()) {
        case 1: {
            const InlineKwarg& e = std::get<kwargs::Inline>(kwargs_.form).entries[index_++];
            --remaining_;
            return std::pair{Value::intern_string(e.name), e.value};
        }
        case 2: {
            const auto& e = std::get<kwargs::Pairs>(kwargs_.form).entries[index_++];
            --remaining_;
            return e;
        }
        case 3: {
            const auto& entries = std::get<kwargs::Dict>(kwargs_.form).table.entries;
            while (entries[index_].removed()) ++index_;
            const DictEntry& e = entries[index_++];
            --remaining_;
            return std::pair{e.key, e.value};
        }
        default:
            ORVIK_UNREACHABLE("an empty keyword storage has no entries");
    }
}

void drop_with_heap(KwargsValues&& kwargs, Heap& heap) {
    KwargsValues owned = std::move(kwargs);
    switch (owned.form.index()) {
        case 1:
            for (const InlineKwarg& e : std::get<kwargs::Inline>(owned.form).entries) heap.release(e.value);
            break;
        case 2:
            for (const auto& [key, value] : std::get<kwargs::Pairs>(owned.form).entries) {
                heap.release(key);
                heap.release(value);
            }
            break;
        case 3:
            for (const DictEntry& e : std::get<kwargs::Dict>(owned.form).table.entries) {
                if (e.removed()) continue;
                heap.release(e.key);
                heap.release(e.value);
            }
            break;
        default:
            break;
    }
}

void drop_with_heap(ArgValues&& args, Heap& heap) {
    ArgValues owned = std::move(args);
    switch (owned.form.index()) {
        case 1:
            heap.release(std::get<args::One>(owned.form).a);
            break;
        case 2: {
            const auto& t = std::get<args::Two>(owned.form);
            heap.release(t.a);
            heap.release(t.b);
            break;
        }
        case 3:
            drop_with_heap(std::move(std::get<args::Kwargs>(owned.form).kwargs), heap);
            break;
        case 4: {
            auto& ak = std::get<args::ArgsKargs>(owned.form);
            for (const Value& v : ak.args) heap.release(v);
            ak.args.clear();
            drop_with_heap(std::move(ak.kwargs), heap);
            break;
        }
        default:
            break;
    }
}

void drop_with_heap(PositionalArgs&& positional, Heap& heap) {
    PositionalArgs owned = std::move(positional);
    for (const Value& v : owned.remaining()) heap.release(v);
}

void drop_with_heap(KwargsIter&& iter, Heap& heap) {
    KwargsIter owned = std::move(iter);
    while (auto entry = owned.next()) {
        heap.release(entry->first);
        heap.release(entry->second);
    }
}

void extend_values_from_positional(std::vector<Value>& out, PositionalArgs&& positional) {
    PositionalArgs owned = std::move(positional);
    const std::span<const Value> rest = owned.remaining();
    out.reserve(out.size() + rest.size());
    out.insert(out.end(), rest.begin(), rest.end());
    owned.advance(rest.size());
}

KwargsValues clone_with_heap(const KwargsValues& kwargs, Heap& heap) {
    if (auto* in = std::get_if<kwargs::Inline>(&kwargs.form)) {
        kwargs::Inline copy{in->entries};
        for (InlineKwarg& e : copy.entries) e.value = clone_value(e.value, heap);
        return KwargsValues(std::move(copy));
    }
    if (auto* pairs = std::get_if<kwargs::Pairs>(&kwargs.form)) {
        kwargs::Pairs copy{pairs->entries};
        for (auto& [k, v] : copy.entries) {
            k = clone_value(k, heap);
            v = clone_value(v, heap);
        }
        return KwargsValues(std::move(copy));
    }
    if (auto* dict = std::get_if<kwargs::Dict>(&kwargs.form)) {
        kwargs::Dict copy;
        for (const DictEntry& e : dict->table.entries) {
            if (e.removed()) continue;
            copy.table.append_new(clone_value(e.key, heap), clone_value(e.value, heap), e.hash);
        }
        return KwargsValues(std::move(copy));
    }
    return KwargsValues();
}

ArgValues clone_with_heap(const ArgValues& args, Heap& heap) {
    if (auto* one = std::get_if<args::One>(&args.form)) return ArgValues::one(clone_value(one->a, heap));
    if (auto* two = std::get_if<args::Two>(&args.form))
        return ArgValues::two(clone_value(two->a, heap), clone_value(two->b, heap));
    if (auto* kw = std::get_if<args::Kwargs>(&args.form)) return ArgValues(args::Kwargs{clone_with_heap(kw->kwargs, heap)});
    if (auto* ak = std::get_if<args::ArgsKargs>(&args.form)) {
        std::vector<Value> values;
        values.reserve(ak->args.size());
        for (const Value& v : ak->args) values.push_back(clone_value(v, heap));
        return ArgValues(args::ArgsKargs{std::move(values), clone_with_heap(ak->kwargs, heap)});
    }
    return ArgValues();
}

}  // namespace orvik
