#include "orvik/modules/functools/partial.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvik/args/arg_errors.h"
#include "orvik/args/value_vectors.h"
#include "orvik/builtins/builtins.h"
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
    // pair, the old one released.
    void merge(Value key, Value value) {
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
        for (size_t i = 0; i < pairs_.size(); ++i)
            if (key_text(pairs_[i].first) == text) return i;
        return std::nullopt;
    }

    void rebuild_index() {
        index_.clear();
        for (size_t i = 0; i < pairs_.size(); ++i) index_.emplace(std::string(key_text(pairs_[i].first)), i);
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

}  // namespace orvik
