// The model test: random graphs of inputs and queries under random writes. Every fetch must
// equal a from-scratch evaluation of the same graph; a query body may run again only when
// something it read last time changed (which proves the backdating); a query that read only
// durable inputs is confirmed without running or walking anything after a write of a
// less durable input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "yarl_query/yarl_query.h"

namespace yarl::query {
namespace {

struct CellData {
    int64_t value = 0;
    bool operator==(const CellData&) const = default;
};
YARL_INPUT(Cell, CellData, "Cell", value);

// A dependency of a node: an input cell or another node (a query), always of a lower index.
struct Ref {
    bool is_input;
    uint32_t index;
};

struct Node {
    std::vector<Ref> deps;
    int64_t seed;
    int64_t modulus;
    bool has_eq;
};

struct Graph {
    std::vector<Node> nodes;
    std::vector<Cell> cells;
    // Side tables of the check, filled as bodies run.
    std::vector<Revision> written_at;     // per cell: the revision of its last write
    std::vector<Revision> executed_at;    // per node: the revision of its last run
    std::vector<Revision> changed_at;     // per node: the revision its value last changed
    std::vector<int64_t> last_value;
    std::vector<std::vector<Ref>> last_reads;
    std::vector<int> runs;
    std::vector<std::string> faults;
};

Graph* graph = nullptr;

int64_t read_ref(Database& db, Ref r);

// The body shared by the queries and the oracle: which dependencies are read depends on the
// value of the first one.
template <class Read>
int64_t evaluate(const Node& n, Read&& read, std::vector<Ref>* reads) {
    int64_t acc = n.seed;
    if (n.deps.empty()) return acc % n.modulus;
    auto get = [&](Ref r) {
        if (reads) reads->push_back(r);
        return read(r);
    };
    int64_t first = get(n.deps[0]);
    acc = acc * 31 + first;
    size_t half = (n.deps.size() + 1) / 2;
    size_t from = (first & 1) ? 1 : half, to = (first & 1) ? half : n.deps.size();
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) acc = acc * 31 + get(n.deps[i]);
    acc %= n.modulus;
    return acc < 0 ? acc + n.modulus : acc;
}

// Checks the rule that a body runs again only for a reason, then runs it.
int64_t run_body(Database& db, uint32_t q) {
    Graph& g = *graph;
    if (g.runs[q] > 0) {
        bool cause = false;
        for (Ref r : g.last_reads[q]) {
            Revision since = g.executed_at[q];
            if (r.is_input ? g.written_at[r.index] > since : g.changed_at[r.index] > since) cause = true;
        }
        if (!cause && g.faults.size() < 10) g.faults.push_back("node " + std::to_string(q) + " ran without a cause");
    }
    std::vector<Ref> reads;
    int64_t v = evaluate(g.nodes[q], [&](Ref r) { return read_ref(db, r); }, &reads);
    ++g.runs[q];
    g.last_reads[q] = std::move(reads);
    g.executed_at[q] = db.current_revision();
    // The result counts as changed for readers when it differs, or always without equality.
    if (g.runs[q] == 1 || !g.nodes[q].has_eq || v != g.last_value[q]) g.changed_at[q] = db.current_revision();
    g.last_value[q] = v;
    return v;
}

struct WithEq {
    using Key = uint32_t;
    using Value = int64_t;
    static constexpr std::string_view kDebugName = "model::with_eq";
    static Value execute(Database& db, uint32_t q) { return run_body(db, q); }
    static bool eq(const Value& a, const Value& b) { return a == b; }
};
struct WithoutEq {
    using Key = uint32_t;
    using Value = int64_t;
    static constexpr std::string_view kDebugName = "model::without_eq";
    static Value execute(Database& db, uint32_t q) { return run_body(db, q); }
};

int64_t fetch_node(Database& db, uint32_t q) {
    return graph->nodes[q].has_eq ? fetch<WithEq>(db, q) : fetch<WithoutEq>(db, q);
}
int64_t read_ref(Database& db, Ref r) {
    return r.is_input ? graph->cells[r.index].value(db) : fetch_node(db, r.index);
}

// The from-scratch evaluation.
struct Oracle {
    Database& db;
    std::vector<int64_t> memo;
    std::vector<Durability> durability;
    std::vector<char> done;
    int64_t value(uint32_t q) {
        if (done[q]) return memo[q];
        Durability d = Durability::Constant;
        std::vector<Ref> reads;
        memo[q] = evaluate(graph->nodes[q], [&](Ref r) { return r.is_input ? input(r.index) : value(r.index); }, &reads);
        for (Ref r : reads) {
            Durability rd = r.is_input ? graph->cells[r.index].stamp<0>(db).durability : durability[r.index];
            d = min_durability(d, rd);
        }
        durability[q] = d;
        done[q] = 1;
        return memo[q];
    }
    // Read outside a query: records nothing.
    int64_t input(uint32_t c) { return graph->cells[c].value(db); }
};

class ModelTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ModelTest, FetchesEqualAFromScratchEvaluation) {
    std::mt19937_64 rng(GetParam());
    auto pick = [&](uint64_t n) { return uint64_t(rng() % n); };
    Database db;
    Graph g;
    graph = &g;
    const uint32_t inputs = 12 + uint32_t(pick(20)), queries = 40 + uint32_t(pick(80));
    for (uint32_t i = 0; i < inputs; ++i) {
        Durability d = Durability(pick(3));
        g.cells.push_back(Cell::create(db, CellData{int64_t(pick(5))}, d));
        g.written_at.push_back(db.current_revision());
    }
    for (uint32_t q = 0; q < queries; ++q) {
        Node n{{}, int64_t(pick(100)), 2 + int64_t(pick(6)), pick(4) != 0};
        size_t k = pick(6);
        for (size_t j = 0; j < k; ++j) {
            bool input = q == 0 || pick(2) == 0;
            n.deps.push_back(Ref{input, uint32_t(input ? pick(inputs) : pick(q))});
        }
        g.nodes.push_back(std::move(n));
    }
    g.executed_at.assign(queries, 0);
    g.changed_at.assign(queries, 0);
    g.last_value.assign(queries, 0);
    g.last_reads.assign(queries, {});
    g.runs.assign(queries, 0);

    size_t mismatches = 0, durable_checks = 0;
    for (int round = 0; round < 60; ++round) {
        // Writes: of any durability, or (one round in three) of low-durability inputs only.
        bool low_only = round % 3 == 2;
        size_t writes = 1 + pick(3);
        for (size_t w = 0; w < writes; ++w) {
            uint32_t c = uint32_t(pick(inputs));
            Durability d = g.cells[c].stamp<0>(db).durability;
            if (low_only && d != Durability::Low) continue;
            g.cells[c].set_value(db, int64_t(pick(5)));
            g.written_at[c] = db.current_revision();
        }
        Oracle oracle{db, std::vector<int64_t>(queries), std::vector<Durability>(queries), std::vector<char>(queries)};
        // Queries that read only durable inputs and were verified before these writes are
        // confirmed by the shortcut alone.
        std::vector<uint32_t> order(queries);
        for (uint32_t q = 0; q < queries; ++q) order[q] = q;
        std::shuffle(order.begin(), order.end(), rng);
        for (uint32_t q : order) {
            int64_t expected = oracle.value(q);
            bool durable = low_only && oracle.durability[q] > Durability::Low && g.runs[q] > 0;
            Counters before = db.counters();
            int64_t got = fetch_node(db, q);
            if (got != expected && ++mismatches < 4) ADD_FAILURE() << "round " << round << " node " << q << " got " << got << " expected " << expected << " has_eq " << g.nodes[q].has_eq << " deps " << g.nodes[q].deps.size();
            if (durable) {
                ++durable_checks;
                EXPECT_EQ(db.counters().executions, before.executions) << "node " << q;
                EXPECT_EQ(db.counters().deep_verified, before.deep_verified) << "node " << q;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    for (const std::string& f : g.faults) ADD_FAILURE() << f;
    EXPECT_GT(db.counters().backdated, 0u);
    EXPECT_GT(db.counters().shallow_verified, 0u);
    EXPECT_GT(db.counters().deep_verified, 0u);
    EXPECT_GT(durable_checks, 0u);
    graph = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelTest, ::testing::Range(1u, 101u));

}  // namespace
}  // namespace yarl::query
