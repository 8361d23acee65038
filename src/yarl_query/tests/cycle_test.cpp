// Fixpoint cycles: shortest distances from the source vertices of random directed graphs
// with cycles, each vertex's distance a query over its predecessors' distances. Every fetch
// must equal a breadth-first search after random edge and source changes; a query without
// cycle recovery that meets itself stops the worker; a cycle that never settles stops it
// after the pass limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "yarl_query/yarl_query.h"

namespace yarl::query {
namespace {

constexpr uint32_t kInfinity = 1000;

struct VertexData {
    std::vector<uint32_t> predecessors;
    bool source = false;
    bool operator==(const VertexData&) const = default;
};
YARL_INPUT(Vertex, VertexData, "Vertex", predecessors, source);

struct Distance {
    using Key = Vertex;
    using Value = uint32_t;
    static constexpr std::string_view kDebugName = "cycles::distance";
    static inline std::vector<uint64_t> initial_selves;
    static Value execute(Database& db, Vertex v) {
        if (v.source(db)) return 0;
        uint32_t best = kInfinity;
        for (uint32_t p : v.predecessors(db)) {
            best = std::min(best, std::min(kInfinity, fetch<Distance>(db, Vertex::from_id(Id{p, 0})) + 1));
        }
        return best;
    }
    static bool eq(const Value& a, const Value& b) { return a == b; }
    static Value cycle_initial(Database&, const Vertex&, uint64_t self) {
        initial_selves.push_back(self);
        return kInfinity;
    }
};

std::vector<uint32_t> bfs(const std::vector<VertexData>& g) {
    std::vector<uint32_t> dist(g.size(), kInfinity);
    std::vector<std::vector<uint32_t>> succ(g.size());
    std::deque<uint32_t> queue;
    for (uint32_t v = 0; v < g.size(); ++v) {
        for (uint32_t p : g[v].predecessors) succ[p].push_back(v);
        if (g[v].source) {
            dist[v] = 0;
            queue.push_back(v);
        }
    }
    while (!queue.empty()) {
        uint32_t u = queue.front();
        queue.pop_front();
        for (uint32_t w : succ[u]) {
            if (dist[w] != kInfinity) continue;
            dist[w] = dist[u] + 1;
            queue.push_back(w);
        }
    }
    return dist;
}

class CycleModelTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CycleModelTest, DistancesEqualABreadthFirstSearch) {
    std::mt19937_64 rng(GetParam());
    auto pick = [&](uint64_t n) { return uint32_t(rng() % n); };
    Database db;
    const uint32_t n = 8 + pick(25);
    std::vector<VertexData> model(n);
    std::vector<Vertex> vertices;
    for (uint32_t v = 0; v < n; ++v) {
        model[v].source = pick(6) == 0;
        for (uint32_t k = pick(4); k > 0; --k) model[v].predecessors.push_back(pick(n));
        vertices.push_back(Vertex::create(db, model[v]));
    }
    Vertex unrelated = Vertex::create(db, VertexData{});
    size_t mismatches = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint32_t> expected = bfs(model);
        std::vector<uint32_t> order(n);
        for (uint32_t v = 0; v < n; ++v) order[v] = v;
        std::shuffle(order.begin(), order.end(), rng);
        for (uint32_t v : order) {
            if (fetch<Distance>(db, vertices[v]) != expected[v] && ++mismatches < 5) {
                ADD_FAILURE() << "round " << round << " vertex " << v << " got " << fetch<Distance>(db, vertices[v])
                              << " expected " << expected[v];
            }
        }
        // A write that no distance read: every distance, cycles included, is confirmed
        // without running a body.
        uint64_t runs = db.counters().executions;
        unrelated.set_source(db, round % 2 == 0);
        for (uint32_t v : order) {
            if (fetch<Distance>(db, vertices[v]) != expected[v]) ++mismatches;
        }
        EXPECT_EQ(db.counters().executions, runs) << "round " << round;
        uint32_t v = pick(n);
        if (pick(3) == 0) {
            model[v].source = !model[v].source;
            vertices[v].set_source(db, model[v].source);
        } else {
            model[v].predecessors.push_back(pick(n));
            if (pick(2) == 0) model[v].predecessors.erase(model[v].predecessors.begin());
            vertices[v].set_predecessors(db, model[v].predecessors);
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CycleModelTest, ::testing::Range(1u, 801u));

TEST(Cycles, TheHeadIteratesUntilTwoPassesAgreeAndGetsItsOwnKeyId) {
    // 0 <-> 1 <-> 2 <- 3 (a source): distances 3, 2, 1, 0. Fetching 0 meets 0 again through 1,
    // and 1 again through 2: two heads, each given its own key id.
    Database db;
    Distance::initial_selves.clear();
    std::vector<Vertex> v;
    v.push_back(Vertex::create(db, VertexData{{1}, false}));
    v.push_back(Vertex::create(db, VertexData{{0, 2}, false}));
    v.push_back(Vertex::create(db, VertexData{{1, 3}, false}));
    v.push_back(Vertex::create(db, VertexData{{}, true}));
    EXPECT_EQ(fetch<Distance>(db, v[0]), 3u);
    ASSERT_GE(Distance::initial_selves.size(), 2u);
    DatabaseKey first = DatabaseKey::from_u64(Distance::initial_selves[0]);
    EXPECT_EQ(first.ingredient, QueryTable<Distance>::ingredient());
    EXPECT_EQ(first.index, 0u);
    EXPECT_EQ(DatabaseKey::from_u64(Distance::initial_selves[1]).index, 1u);
    EXPECT_GT(db.counters().fixpoint_passes, 0u);
    // The members' results of the last pass were settled with the head: no body runs.
    uint64_t runs = db.counters().executions;
    EXPECT_EQ(fetch<Distance>(db, v[1]), 2u);
    EXPECT_EQ(fetch<Distance>(db, v[2]), 1u);
    EXPECT_EQ(db.counters().executions, runs);
    EXPECT_EQ(db.table<QueryTable<Distance>>().memo(v[1]).state, MemoState::Ready);
    // Cut the source off: the whole cycle becomes unreachable.
    v[3].set_source(db, false);
    EXPECT_EQ(fetch<Distance>(db, v[1]), kInfinity);
    EXPECT_EQ(fetch<Distance>(db, v[0]), kInfinity);
}

// A query without cycle recovery that fetches itself.
struct SelfLoop {
    using Key = Vertex;
    using Value = uint32_t;
    static constexpr std::string_view kDebugName = "cycles::self_loop";
    static Value execute(Database& db, Vertex v) {
        uint32_t sum = 1;
        for (uint32_t p : v.predecessors(db)) sum += fetch<SelfLoop>(db, Vertex::from_id(Id{p, 0}));
        return sum;
    }
};

// A cycle whose passes never agree.
struct Counter {
    using Key = Vertex;
    using Value = uint32_t;
    static constexpr std::string_view kDebugName = "cycles::counter";
    static Value execute(Database& db, Vertex v) { return fetch<Counter>(db, v) + 1; }
    static Value cycle_initial(Database&, const Vertex&, uint64_t) { return 0; }
};

TEST(CyclesDeathTest, ACycleWithoutRecoveryOrThatNeverSettlesStops) {
    Database db;
    Vertex a = Vertex::create(db, VertexData{{1}, false});
    Vertex b = Vertex::create(db, VertexData{{0}, false});
    (void)b;
    EXPECT_EXIT(fetch<SelfLoop>(db, a), ::testing::ExitedWithCode(101),
                "dependency graph cycle when querying `cycles::self_loop\\(Id\\(0\\)\\)`; the query has no cycle recovery");
    EXPECT_EXIT(fetch<Counter>(db, a), ::testing::ExitedWithCode(101),
                "the cycle of `cycles::counter\\(Id\\(0\\)\\)` did not converge in 200 passes");
}

// Deep chains run on the native stack: a guarded fetch grows it instead of overflowing.
struct Chain {
    using Key = uint32_t;
    using Value = uint64_t;
    static constexpr std::string_view kDebugName = "cycles::chain";
    static Value execute(Database& db, uint32_t i) { return i == 0 ? 0 : fetch<Chain>(db, i - 1) + 1; }
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

TEST(Framework, DeepChainsOfFetchesAndVerificationsDoNotOverflowTheStack) {
    Database db;
    Vertex unrelated = Vertex::create(db, VertexData{{}, false});
    EXPECT_EQ(fetch<Chain>(db, 200'000), 200'000u);
    unrelated.set_source(db, true);
    EXPECT_EQ(fetch<Chain>(db, 200'000), 200'000u);
}

}  // namespace
}  // namespace yarl::query
