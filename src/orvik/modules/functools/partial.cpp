#include "orvik/modules/functools/partial.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvik/args/arg_errors.h"
#include "orvik/args/value_vectors.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/stack_guard.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/types/function.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

using Pairs = std::vector<std::pair<Value, Value>>;

// The keyword list as the merge builds it: a linear search while it holds at most 8 pairs, an
// index from key text to position beyond that.
class KeywordMerge {
public:
    KeywordMerge(VM& vm, Pairs& pairs) : vm_(vm), pairs_(pairs) {}

    // Adds (key, value), both consumed: a key already present keeps its place and takes the new
    // pair, the old one released. A key that is no str is appended without a lookup.
    void merge(Value key, Value value) {
        if (!str_value_text(key, vm_.heap, vm_.interns)) {
            pairs_.emplace_back(key, value);
            if (!index_.empty() || pairs_.size() > 8) rebuild_index();
            return;
        }
        const std::string_view text = key_text(key);
        if (std::optional<size_t> at = find(text)) {
            std::pair<Value, Value>& slot = pairs_[*at];
            vm_.heap.release(std::exchange(slot.first, key));
            vm_.heap.release(std::exchange(slot.second, value));
            return;
        }
        pairs_.emplace_back(key, value);
        if (!index_.empty()) {
            index_.emplace(std::string(text), pairs_.size() - 1);
        } else if (pairs_.size() > 8) {
            rebuild_index();
        }
    }

private:
    std::string_view key_text(const Value& key) const { return *str_value_text(key, vm_.heap, vm_.interns); }

    std::optional<size_t> find(std::string_view text) const {
        if (!index_.empty()) {
            auto it = index_.find(std::string(text));
            if (it == index_.end()) return std::nullopt;
            return it->second;
        }
        for (size_t i = 0; i < pairs_.size(); ++i) {
            std::optional<std::string_view> stored = str_value_text(pairs_[i].first, vm_.heap, vm_.interns);
            if (stored && *stored == text) return i;
        }
        return std::nullopt;
    }

    void rebuild_index() {
        index_.clear();
        for (size_t i = 0; i < pairs_.size(); ++i)
            if (std::optional<std::string_view> text = str_value_text(pairs_[i].first, vm_.heap, vm_.interns))
                index_.emplace(std::string(*text), i);
    }

    VM& vm_;
    Pairs& pairs_;
    std::unordered_map<std::string, size_t> index_;
};

}  // namespace

std::expected<Value, RunError> partial_new(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    if (args.positional_count() == 0) {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(RunError::exc(ExcType::TypeError, "type 'partial' takes at least one argument"));
    }
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), heap);
    HeapGuard<KwargsValues> keywords(std::move(sources.keywords), heap);
    HeapGuard<Value> func(positional->take(), heap);
    if (!value_is_callable(vm, func.get()))
        return std::unexpected(RunError::exc(ExcType::TypeError, "the first argument must be callable"));
    Partial made;
    HeapGuard<std::vector<Value>> stored(std::vector<Value>{}, heap);
    HeapGuard<Pairs> pairs(Pairs{}, heap);
    if (func->is_ref() && func->entry()->kind() == HeapKind::Partial) {
        // A partial of a partial: the inner one's function, arguments and keywords, copied.
        const Partial& inner = func->entry()->data<Partial>();
        std::expected<std::vector<Value>, ResourceError> copied = copy_values_checked(inner.args, heap);
        if (!copied) return std::unexpected(resource_error_into_exception(copied.error()));
        stored.get() = std::move(*copied);
        for (const auto& [k, v] : inner.kwargs) pairs->emplace_back(clone_value(k, heap), clone_value(v, heap));
        made.func = clone_value(inner.func, heap);
    } else {
        made.func = func.take();
    }
    HeapGuard<Value> held_func(made.func, heap);
    const std::span<const Value> rest = positional->remaining();
    stored->insert(stored->end(), rest.begin(), rest.end());
    positional->advance(rest.size());
    KeywordMerge merge(vm, pairs.get());
    KwargsIter entries(keywords.take());
    while (std::optional<std::pair<Value, Value>> entry = entries.next()) {
        if (!str_value_text(entry->first, heap, vm.interns)) {
            heap.release(entry->first);
            heap.release(entry->second);
            drop_with_heap(std::move(entries), heap);
            return std::unexpected(type_error_keywords_must_be_strings());
        }
        merge.merge(entry->first, entry->second);
    }
    made.func = held_func.take();
    made.args = stored.take();
    made.kwargs = pairs.take();
    return heap.allocate_value(std::move(made));
}

namespace {

// The memory check before `args` values and `pairs` keyword pairs are copied.
std::optional<RunError> copy_precheck(VM& vm, uint64_t args, uint64_t pairs) {
    const uint64_t bytes = args * sizeof(Value) + pairs * 2 * sizeof(Value);
    if (std::optional<ResourceError> e = vm.heap.tracker().check_memory(bytes)) return resource_error_into_exception(*e);
    return std::nullopt;
}

RunError recursion_error() { return resource_error_into_exception(ResourceError{ResourceError::Recursion{}}); }

}  // namespace

CallOutcome call_partial(VM& vm, Value partial, ArgValues&& args) {
    Heap& heap = vm.heap;
    const Partial& p = partial.entry()->data<Partial>();
    if (auto e = copy_precheck(vm, p.args.size(), p.kwargs.size())) {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(std::move(*e));
    }
    if (vm.native_call_budget == 0 || platform::stack_nearly_exhausted(kDataDepthStackMargin)) {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(recursion_error());
    }
    HeapGuard<Value> func(clone_value(p.func, heap), heap);
    std::vector<Value> positional;
    positional.reserve(p.args.size() + args.positional_count());
    clone_values_into_vec(p.args, positional, heap);
    Pairs pairs;
    pairs.reserve(p.kwargs.size() + args.keyword_count());
    for (const auto& [k, v] : p.kwargs) pairs.emplace_back(clone_value(k, heap), clone_value(v, heap));
    HeapGuard<Pairs> held_pairs(std::move(pairs), heap);
    ArgValues::Sources sources = std::move(args).into_sources();
    extend_values_from_positional(positional, std::move(sources.positional));
    HeapGuard<std::vector<Value>> held_positional(std::move(positional), heap);
    {
        KeywordMerge merge(vm, held_pairs.get());
        KwargsIter entries(std::move(sources.keywords));
        while (std::optional<std::pair<Value, Value>> entry = entries.next()) merge.merge(entry->first, entry->second);
    }
    ArgValues call = held_pairs->empty()
                         ? ArgValues::from_vec(held_positional.take())
                         : ArgValues::make(held_positional.take(), KwargsValues(kwargs::Pairs{held_pairs.take()}));
    const uint32_t ip = vm.instruction_ip;
    --vm.native_call_budget;
    CallOutcome outcome = call_value(vm, func.get(), std::move(call));
    ++vm.native_call_budget;
    vm.instruction_ip = ip;
    return outcome;
}

std::expected<std::optional<Value>, RunError> partial_getattr(VM& vm, Value partial, std::string_view name) {
    Heap& heap = vm.heap;
    const Partial& p = partial.entry()->data<Partial>();
    if (name == "func") return clone_value(p.func, heap);
    if (name == "args") {
        if (auto e = copy_precheck(vm, p.args.size(), 0)) return std::unexpected(std::move(*e));
        std::vector<Value> items;
        items.reserve(p.args.size());
        clone_values_into_vec(p.args, items, heap);
        return allocate_tuple(items, heap);
    }
    if (name == "keywords") {
        if (auto e = copy_precheck(vm, 0, p.kwargs.size())) return std::unexpected(std::move(*e));
        std::vector<ValuePair> pairs;
        pairs.reserve(p.kwargs.size());
        for (const auto& [k, v] : p.kwargs) pairs.emplace_back(clone_value(k, heap), clone_value(v, heap));
        std::expected<Dict, RunError> dict = dict_from_pairs(std::move(pairs), vm);
        if (!dict) return std::unexpected(std::move(dict.error()));
        return heap.allocate_value(std::move(*dict));
    }
    return std::nullopt;
}

std::expected<Value, RunError> partial_shallow_copy(VM& vm, Value partial) {
    Heap& heap = vm.heap;
    const Partial& p = partial.entry()->data<Partial>();
    if (auto e = copy_precheck(vm, p.args.size(), p.kwargs.size())) return std::unexpected(std::move(*e));
    Partial copy;
    copy.func = clone_value(p.func, heap);
    copy.args.reserve(p.args.size());
    clone_values_into_vec(p.args, copy.args, heap);
    copy.kwargs.reserve(p.kwargs.size());
    for (const auto& [k, v] : p.kwargs) copy.kwargs.emplace_back(clone_value(k, heap), clone_value(v, heap));
    return heap.allocate_value(std::move(copy));
}

}  // namespace orvik
