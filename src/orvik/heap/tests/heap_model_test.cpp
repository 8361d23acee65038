// Random object graphs against a reachability model: after every step the live entries and
// their counts must be exactly what reference counting (and, after a collection, reachability
// from the outside references) says.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

enum class Shape { List, Dict, Cell, Tuple, Str };

struct Node {
    Shape shape;
    std::vector<uint32_t> edges;  // outgoing references (a multiset)
};

class Model {
public:
    std::map<uint32_t, Node> nodes;
    std::map<uint32_t, uint64_t> outside;  // outside references per node

    uint64_t expected_count(uint32_t id) const {
        uint64_t n = outside.count(id) ? outside.at(id) : 0;
        for (const auto& [from, node] : nodes)
            for (uint32_t to : node.edges) n += to == id;
        return n;
    }
    // Reference counting: free everything whose count is zero, cascading.
    void cascade() {
        for (bool changed = true; changed;) {
            changed = false;
            for (auto it = nodes.begin(); it != nodes.end();) {
                if (expected_count(it->first) == 0) {
                    it = nodes.erase(it);
                    changed = true;
                } else {
                    ++it;
                }
            }
        }
    }
    // A collection: everything not reachable from an outside reference goes.
    void collect() {
        std::set<uint32_t> seen;
        std::vector<uint32_t> work;
        for (const auto& [id, n] : outside)
            if (n) work.push_back(id);
        while (!work.empty()) {
            uint32_t id = work.back();
            work.pop_back();
            if (!seen.insert(id).second) continue;
            for (uint32_t to : nodes.at(id).edges) work.push_back(to);
        }
        std::erase_if(nodes, [&](const auto& kv) { return !seen.count(kv.first); });
    }
};

class Driver {
public:
    explicit Driver(uint32_t seed) : rng_(seed) {}

    void run(int steps) {
        for (int i = 0; i < steps; ++i) {
            step();
            check();
        }
        // Release every outside reference and collect: nothing may be left.
        for (Value v : roots_) heap_.release(v);
        roots_.clear();
        model_.outside.clear();
        model_.cascade();
        check();
        heap_.collect_garbage();
        model_.collect();
        check();
        EXPECT_EQ(heap_.live_count(), 0u);
        auto problems = heap_.audit();
        EXPECT_TRUE(problems.empty()) << problems.front();
    }

private:
    uint32_t pick(size_t n) { return std::uniform_int_distribution<uint32_t>(0, static_cast<uint32_t>(n - 1))(rng_); }

    Value random_root() { return roots_[pick(roots_.size())]; }
    // A value to store: sometimes an immediate, usually a reference to a root.
    Value random_item() {
        if (roots_.empty() || pick(5) == 0) return Value::integer(pick(100));
        return random_root();
    }

    void add_root(Value v) {
        roots_.push_back(v);
        ++model_.outside[v.heap_id().value];
    }

    void record_edge(uint32_t from, Value item) {
        if (item.is_ref()) model_.nodes.at(from).edges.push_back(item.heap_id().value);
    }
    void remove_edge(uint32_t from, Value item) {
        if (!item.is_ref()) return;
        auto& e = model_.nodes.at(from).edges;
        e.erase(std::find(e.begin(), e.end(), item.heap_id().value));
    }

    void allocate() {
        Value v;
        Shape shape = static_cast<Shape>(pick(5));
        switch (shape) {
            case Shape::List:
                v = testing::list_of(heap_, {});
                break;
            case Shape::Dict:
                v = heap_.allocate_value(Dict{});
                break;
            case Shape::Cell:
                v = heap_.allocate_value(Cell{Value::none()});
                break;
            case Shape::Str:
                v = testing::str_of(heap_, "a string too long to be inline");
                break;
            case Shape::Tuple: {
                std::vector<Value> items;
                for (uint32_t i = pick(4); i > 0; --i) items.push_back(clone_value(random_item(), heap_));
                v = heap_.allocate_value(Tuple(items));
                ASSERT_FALSE(model_.nodes.count(v.heap_id().value));
                model_.nodes[v.heap_id().value] = Node{shape, {}};
                for (Value item : items) record_edge(v.heap_id().value, item);
                add_root(v);
                return;
            }
        }
        ASSERT_FALSE(model_.nodes.count(v.heap_id().value)) << "a live id was handed out again";
        model_.nodes[v.heap_id().value] = Node{shape, {}};
        add_root(v);
    }

    void mutate() {
        Value target = random_root();
        const uint32_t id = target.heap_id().value;
        Node& node = model_.nodes.at(id);
        HeapEntry* e = target.entry();
        switch (node.shape) {
            case Shape::List: {
                List& l = e->data<List>();
                if (!l.items.empty() && pick(3) == 0) {
                    Value item = l.items.back();
                    l.items.pop_back();
                    remove_edge(id, item);
                    heap_.release(item);
                } else {
                    Value item = clone_value(random_item(), heap_);
                    l.items.push_back(item);
                    l.contains_refs |= item.is_ref();
                    record_edge(id, item);
                }
                break;
            }
            case Shape::Dict: {
                Dict& d = e->data<Dict>();
                const int64_t key = pick(4);
                auto it = std::find_if(d.table.entries.begin(), d.table.entries.end(), [&](const DictEntry& en) {
                    return !en.removed() && en.key.as_int() == key;
                });
                if (it != d.table.entries.end()) {
                    Value old = it->value;
                    if (pick(2) == 0) {  // delete the key: the entry stays, marked removed
                        d.table.remove_at(static_cast<uint64_t>(it - d.table.entries.begin()));
                    } else {
                        it->value = clone_value(random_item(), heap_);
                        record_edge(id, it->value);
                        d.contains_refs |= it->value.is_ref();
                    }
                    remove_edge(id, old);
                    heap_.release(old);
                } else {
                    Value item = clone_value(random_item(), heap_);
                    d.table.append_new(Value::integer(key), item, static_cast<uint64_t>(key));
                    d.contains_refs |= item.is_ref();
                    record_edge(id, item);
                }
                break;
            }
            case Shape::Cell: {
                Cell& c = e->data<Cell>();
                Value old = c.value;
                c.value = clone_value(random_item(), heap_);
                record_edge(id, c.value);
                remove_edge(id, old);
                heap_.release(old);
                break;
            }
            case Shape::Tuple:
            case Shape::Str:
                break;  // immutable
        }
        model_.cascade();
    }

    void step() {
        const uint32_t op = pick(20);
        if (roots_.empty() || op < 5) {
            allocate();
        } else if (op < 12) {
            mutate();
        } else if (op < 15) {  // drop an outside reference
            const uint32_t i = pick(roots_.size());
            Value v = roots_[i];
            roots_.erase(roots_.begin() + i);
            --model_.outside[v.heap_id().value];
            if (model_.outside[v.heap_id().value] == 0) model_.outside.erase(v.heap_id().value);
            heap_.release(v);
            model_.cascade();
        } else if (op < 18) {  // copy an outside reference
            add_root(clone_value(random_root(), heap_));
        } else {
            heap_.collect_garbage();
            model_.collect();
            EXPECT_EQ(heap_.purple_count(), 0u);
        }
    }

    void check() {
        ASSERT_EQ(heap_.live_count(), model_.nodes.size());
        for (const auto& [id, node] : model_.nodes) {
            ASSERT_TRUE(heap_.is_live(HeapId(id))) << "HeapId(" << id << ") was freed";
            ASSERT_EQ(heap_.get_entry(HeapId(id)).refcount, model_.expected_count(id)) << "HeapId(" << id << ")";
        }
    }

    std::mt19937 rng_;
    Heap heap_;
    Model model_;
    std::vector<Value> roots_;
};

TEST(HeapModelTest, RandomGraphsFreeExactlyTheUnreachable) {
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE(seed);
        Driver(seed).run(40);
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    }
}

}  // namespace
}  // namespace orvik
