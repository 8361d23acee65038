// The states the itertools constructors build and the steps leave behind, read from the objects
// themselves: what the printed results of the corpus programs cannot show (phases, index vectors,
// released sources, tee blocks), and the refusals this interpreter makes on purpose.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <variant>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/itertools/itertools.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/itertools.h"
#include "orvik/types/tuple.h"

namespace orvik {
namespace itertools_state_test {

using namespace itertools;

std::string indices_text(const std::vector<uint64_t>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
    return out + "]";
}

std::string phase_text(Phase p) { return p == Phase::Fresh ? "Fresh" : p == Phase::Running ? "Running" : "Done"; }

std::string value_text(Value v) {
    if (v.is_absent()) return "absent";
    if (v.is_none()) return "None";
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is(ValueKind::Bool)) return v.as_bool() ? "True" : "False";
    if (v.is_ref()) return std::string(kind_info(v.entry()->kind()).name);
    return "value";
}

// The fields of an itertools object that its constructor chose.
std::string describe(Value v) {
    if (!v.is_ref() || v.entry()->kind() != HeapKind::Itertools) return "not an itertools object";
    const Itertools& it = v.entry()->data<Itertools>();
    const std::string kind(itertools_kind_name(it.kind()));
    return std::visit(
        [&](const auto& s) -> std::string {
            using S = std::remove_cvref_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Count>) {
                return fmt::format("{} {} {}", kind, value_text(s.current), value_text(s.step));
            } else if constexpr (std::is_same_v<S, Repeat>) {
                return fmt::format("{} remaining={}", kind, s.remaining ? std::to_string(*s.remaining) : "forever");
            } else if constexpr (std::is_same_v<S, Islice>) {
                return fmt::format("{} source={} next={} stop={} step={}", kind, value_text(s.source), s.next_index,
                                   s.stop ? std::to_string(*s.stop) : "none", s.step);
            } else if constexpr (std::is_same_v<S, Chain>) {
                const auto* a = std::get_if<ChainArgs>(&s.sources);
                return fmt::format("{} {} current={} done={}", kind,
                                   a ? fmt::format("args={} next={}", a->iterables.size(), a->next) : "outer",
                                   value_text(s.current), s.done);
            } else if constexpr (std::is_same_v<S, Accumulate>) {
                return fmt::format("{} total={} pending={}", kind, value_text(s.total), s.pending);
            } else if constexpr (std::is_same_v<S, Batched>) {
                return fmt::format("{} source={} n={} strict={}", kind, value_text(s.source), s.n, s.strict);
            } else if constexpr (std::is_same_v<S, ZipLongest>) {
                return fmt::format("{} sources={} active={}", kind, s.sources.size(), s.active);
            } else if constexpr (std::is_same_v<S, Pairwise>) {
                return fmt::format("{} source={} previous={}", kind, value_text(s.source), value_text(s.previous));
            } else if constexpr (std::is_same_v<S, Cycle>) {
                return fmt::format("{} source={} saved={} index={}", kind, value_text(s.source), s.saved.size(), s.index);
            } else if constexpr (std::is_same_v<S, TakeWhile>) {
                return fmt::format("{} predicate={} source={}", kind, value_text(s.predicate), value_text(s.source));
            } else if constexpr (std::is_same_v<S, Combinations>) {
                return fmt::format("{} pool={} indices={} replacement={} {}", kind, s.pool.size(), indices_text(s.indices),
                                   s.replacement, phase_text(s.phase));
            } else if constexpr (std::is_same_v<S, Permutations>) {
                return fmt::format("{} pool={} indices={} cycles={} r={} {}", kind, s.pool.size(), indices_text(s.indices),
                                   indices_text(s.cycles), s.r, phase_text(s.phase));
            } else if constexpr (std::is_same_v<S, Product>) {
                std::string pools;
                for (const auto& p : s.pools) pools += std::to_string(p.size()) + ",";
                return fmt::format("{} pools=[{}] indices={} {}", kind, pools, indices_text(s.indices), phase_text(s.phase));
            } else if constexpr (std::is_same_v<S, GroupBy>) {
                return fmt::format("{} target={} key={} value={} grouper={}", kind, value_text(s.target_key),
                                   value_text(s.current_key), value_text(s.current_value), s.current_grouper.has_value());
            } else {
                return kind;
            }
        },
        it.state);
}

struct Case {
    const char* source;
    const char* state;
};

TEST(ItertoolsState, ConstructorsBuildTheirInitialStates) {
    const Case cases[] = {
        {"count(True)", "Count 1 1"},
        {"count(0, True)", "Count 0 1"},
        {"count(0, 0)", "Count 0 0"},
        {"repeat(1, -5)", "Repeat remaining=0"},
        {"repeat(1, 0)", "Repeat remaining=0"},
        {"repeat(1)", "Repeat remaining=forever"},
        {"repeat(1, True)", "Repeat remaining=1"},
        {"islice('ab', None)", "Islice source=StringIterator next=0 stop=none step=1"},
        {"islice('ab', True)", "Islice source=StringIterator next=0 stop=1 step=1"},
        {"islice('ab', 0, None, None)", "Islice source=StringIterator next=0 stop=none step=1"},
        {"islice('ab', None, 5, 2)", "Islice source=StringIterator next=0 stop=5 step=2"},
        {"islice('ab', 3, 5)", "Islice source=StringIterator next=3 stop=5 step=1"},
        {"chain(1, 2)", "Chain args=2 next=0 current=absent done=false"},
        {"chain.from_iterable(['ab'])", "Chain outer current=absent done=false"},
        {"accumulate([1, 2], initial=None)", "Accumulate total=absent pending=false"},
        {"accumulate([], initial=5)", "Accumulate total=5 pending=true"},
        {"batched('abc', 2, strict=1)", "Batched source=StringIterator n=2 strict=true"},
        {"batched('abc', 2)", "Batched source=StringIterator n=2 strict=false"},
        {"zip_longest()", "ZipLongest sources=0 active=0"},
        {"zip_longest('a', [1, 2])", "ZipLongest sources=2 active=2"},
        {"groupby([])", "GroupBy target=absent key=absent value=absent grouper=false"},
        {"combinations(range(3), 4)", "Combinations pool=3 indices=[] replacement=false Done"},
        {"combinations([], 0)", "Combinations pool=0 indices=[] replacement=false Fresh"},
        {"combinations('abcd', 2)", "Combinations pool=4 indices=[0,1] replacement=false Fresh"},
        {"combinations_with_replacement([], 0)", "Combinations pool=0 indices=[] replacement=true Fresh"},
        {"combinations_with_replacement([], 1)", "Combinations pool=0 indices=[] replacement=true Done"},
        {"combinations_with_replacement('ab', 3)", "Combinations pool=2 indices=[0,0,0] replacement=true Fresh"},
        {"permutations([1, 2, 3])", "Permutations pool=3 indices=[0,1,2] cycles=[3,2,1] r=3 Fresh"},
        {"permutations([1, 2, 3], 0)", "Permutations pool=3 indices=[0,1,2] cycles=[] r=0 Fresh"},
        {"permutations([1, 2], 3)", "Permutations pool=2 indices=[] cycles=[] r=3 Done"},
        {"permutations([1, 2], True)", "Permutations pool=2 indices=[0,1] cycles=[2] r=1 Fresh"},
        {"product()", "Product pools=[] indices=[] Fresh"},
        {"product([1, 2], repeat=0)", "Product pools=[] indices=[] Fresh"},
        {"product([1], [], repeat=2)", "Product pools=[1,0,] indices=[] Done"},
        {"product('ab', repeat=2)", "Product pools=[2,] indices=[0,0] Fresh"},
        {"product('ab', 'xyz')", "Product pools=[2,3,] indices=[0,0] Fresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string state;
        const testing::ProgramRun run = testing::run_program(std::string("from itertools import *\n") + c.source,
                                                             [&](VM&, Value v) { state = describe(v); });
        ASSERT_FALSE(run.failure) << *run.failure;
        ASSERT_FALSE(run.uncaught) << *run.uncaught;
        EXPECT_EQ(state, c.state);
    }
}

TEST(ItertoolsState, StepsLeaveTheirStates) {
    const Case cases[] = {
        // An exhausted islice, pairwise, cycle source or takewhile keeps nothing alive.
        {"it = islice('abc', 2)\nlist(it)\nit", "Islice source=absent next=2 stop=2 step=1"},
        {"it = islice('abc', 0)\nnext(it, None)\nit", "Islice source=absent next=0 stop=0 step=1"},
        {"it = pairwise('abc')\nlist(it)\nit", "Pairwise source=absent previous=absent"},
        {"it = cycle('ab')\n[next(it) for _ in range(3)]\nit", "Cycle source=absent saved=2 index=1"},
        {"it = cycle([])\nnext(it, None)\nit", "Cycle source=absent saved=0 index=0"},
        {"it = takewhile(lambda x: x < 2, [1, 2, 3])\nlist(it)\nit", "TakeWhile predicate=absent source=absent"},
        // A finished chain holds nothing: its arguments are released when it ends.
        {"it = chain('a', 'b')\nlist(it)\nit", "Chain args=0 next=0 current=absent done=true"},
        {"it = chain('a', 5, 'b')\nnext(it)\ntry:\n    next(it)\nexcept TypeError:\n    pass\nit",
         "Chain args=0 next=0 current=absent done=true"},
        // A strict short batch releases the source; a plain one releases it at the next step.
        {"it = batched('abc', 2, strict=True)\nnext(it)\ntry:\n    next(it)\nexcept ValueError:\n    pass\nit",
         "Batched source=absent n=2 strict=true"},
        {"it = batched('abc', 2)\nlist(it)\nit", "Batched source=absent n=2 strict=false"},
        {"it = zip_longest('a', 'bc')\nlist(it)\nit", "ZipLongest sources=2 active=0"},
        {"it = combinations('ab', 2)\nlist(it)\nit", "Combinations pool=2 indices=[0,1] replacement=false Done"},
        {"it = product('ab', 'c')\nnext(it)\nit", "Product pools=[2,1,] indices=[0,0] Running"},
        // A groupby keeps the first item of the next group for that group to hand out.
        {"it = groupby('aab')\nnext(it)\nnext(it)\nit", "GroupBy target=value key=value value=value grouper=true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string state;
        const testing::ProgramRun run = testing::run_program(std::string("from itertools import *\n") + c.source,
                                                             [&](VM&, Value v) { state = describe(v); });
        ASSERT_FALSE(run.failure) << *run.failure;
        ASSERT_FALSE(run.uncaught) << *run.uncaught;
        EXPECT_EQ(state, c.state);
    }
}

// The blocks a tee family reads: 57 items each, shared by every tee of the family.
TEST(ItertoolsState, TeeFamiliesShareBlocksOf57Items) {
    struct TeeCase {
        const char* source;
        std::vector<size_t> blocks;  // the items of each block from the first tee's block on
        std::vector<uint64_t> indices;  // each tee's index in its block
        bool one_block;                 // every tee stands in the same block
    };
    const TeeCase cases[] = {
        {"t = tee(range(200))\nlist(t[0])\nt", {57, 57, 57, 29}, {29, 0}, false},
        {"t = tee('abc')\nt", {0}, {0, 0}, true},
        {"a, = tee('ABC', 1)\nnext(a)\ntee(a, 3)", {1}, {1, 1, 1}, true},
        {"t = tee(range(60))\nfor _ in range(57):\n    next(t[0])\nt", {57}, {57, 0}, true},
    };
    for (const TeeCase& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<size_t> blocks;
        std::vector<uint64_t> indices;
        bool one_block = true;
        const testing::ProgramRun run = testing::run_program(
            std::string("from itertools import *\n") + c.source, [&](VM&, Value v) {
                const Tuple& tees = v.entry()->data<Tuple>();
                Value block = Value::none();
                for (const Value& t : tees.items()) {
                    const Tee& tee = std::get<Tee>(t.entry()->data<Itertools>().state);
                    indices.push_back(tee.index);
                    if (!block.is_none() && block.heap_id().index() != tee.block.heap_id().index()) one_block = false;
                    block = tee.block;
                }
                // The slowest tee's block comes last in a family read from the front.
                Value b = tees.items()[tees.size() - 1].entry()->data<Itertools>().as<Tee>().block;
                while (b.is_ref()) {
                    const TeeBlock& tb = b.entry()->data<Itertools>().as<TeeBlock>();
                    blocks.push_back(tb.items.size());
                    b = tb.next;
                }
            });
        ASSERT_FALSE(run.failure) << *run.failure;
        ASSERT_FALSE(run.uncaught) << *run.uncaught;
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(indices, c.indices);
        EXPECT_EQ(one_block, c.one_block);
    }
}

// What this interpreter refuses where CPython differs on purpose, and the errors the steps raise.
TEST(ItertoolsState, RefusalsAndStepErrors) {
    const Case cases[] = {
        {"itertools._grouper()", "TypeError: cannot create 'itertools._grouper' instances"},
        {"itertools._tee([1])", "TypeError: cannot create 'itertools._tee' instances"},
        {"itertools._tee_dataobject()", "TypeError: cannot create 'itertools._tee_dataobject' instances"},
        {"itertools.islice([], 1, -1)", "ValueError: Indices for islice() must be None or an integer: 0 <= x <= "
                                        "sys.maxsize."},
        {"class I:\n    def __index__(self): return 1\nitertools.count(I())", "TypeError: a number is required"},
        {"itertools.combinations_with_replacement('a', 2**62)", "MemoryError"},
        {"itertools.tee([], 2**62)", "MemoryError"},
        {"itertools.product('a', repeat=2**60)", "OverflowError: repeat argument too large"},
        {"itertools.product('a', 'b', repeat=2**59)", "OverflowError: repeat argument too large"},
        {"itertools.islice([], 2**63)", "ValueError: Stop argument for islice() must be None or an integer: 0 <= x <= "
                                        "sys.maxsize."},
        {"c = [1]\nfor _ in range(2000):\n    c = itertools.chain(c)\nlist(c)", "RecursionError: maximum recursion depth exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const testing::ProgramRun run = testing::run_program(std::string("import itertools\n") + c.source);
        ASSERT_FALSE(run.failure) << *run.failure;
        EXPECT_EQ(run.uncaught.value_or("completed"), c.state);
    }
}

}  // namespace itertools_state_test
}  // namespace orvik
