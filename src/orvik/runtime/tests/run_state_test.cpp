#include "orvik/runtime/run_state.h"

#include <gtest/gtest.h>

#include "orvik/heap/heap_data.h"

namespace orvik {
namespace {

RunState fresh() { return RunState("main.py", ResourceTracker(), 4096, 120); }

TEST(RunStateTest, StartsWithTheEmptyTupleAtHeapIdZero) {
    RunState s = fresh();
    HeapEntry& e = s.heap.get_entry(kEmptyTupleId);
    EXPECT_EQ(e.kind(), HeapKind::Tuple);
    EXPECT_EQ(e.data<Tuple>().size(), 0u);
    EXPECT_EQ(e.refcount, 1u);
    EXPECT_EQ(s.heap.live_count(), 1u);
    EXPECT_EQ(s.heap.allocate(Str{"next", 0}), HeapId(1));
}

TEST(RunStateTest, CoreStringsHaveTheirFixedIds) {
    RunState s = fresh();
    const char* texts[] = {"<module>", "None", "True", "False", "Ellipsis", "NotImplemented", "__main__", "__doc__"};
    EXPECT_EQ(s.interns.string_count(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(texts[i]);
        const StringId id(129 + i);
        EXPECT_EQ(s.interns.get_str(id), texts[i]);
        const uint16_t static_id = static_string_lookup(texts[i]);
        EXPECT_EQ(s.interns.static_string_id(static_id), id);
        EXPECT_EQ(s.interns.string_entry(id).static_id(), static_id);
        EXPECT_FALSE(s.interns.string_entry(id).text_is_owned());
        EXPECT_EQ(s.interns.intern_static(static_id), id);  // before any code has run
    }
    EXPECT_EQ(s.interns.static_string_id(static_id::kNoneRepr), StringId(130));
    EXPECT_EQ(s.interns.static_id_count(), 8u);
    EXPECT_EQ(s.interns.intern("a fresh name"), StringId(137));
}

TEST(RunStateTest, SettingsAndSharedTexts) {
    RunState s = fresh();
    EXPECT_EQ(s.script_name.view(), "main.py");
    EXPECT_EQ(s.cwd.view(), "/");
    EXPECT_EQ(s.options.source_scan_threshold, 4096u);
    EXPECT_EQ(s.options.assert_message_annotations.max_bytes, 120u);
    EXPECT_FALSE(s.legacy_binary_writes);
    EXPECT_EQ(s.global_names.size(), 0u);
    const auto* zone = std::get_if<types::ExplicitZone>(&s.os_policy->timezone);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->offset_seconds, 0);
    EXPECT_EQ(zone->name, "UTC");
    EXPECT_TRUE(RunState("x", ResourceTracker(), 1, 0).options.assert_message_annotations.off());

    s.set_cwd("/tmp");
    s.set_cwd("/home/user");
    EXPECT_EQ(s.cwd.view(), "/home/user");

    auto old_policy = s.os_policy;
    types::SandboxPolicy p;
    p.process_time = types::policy::Elapsed{};
    RunState t = RunState::with_os_policy(std::move(s), p);
    EXPECT_TRUE(std::holds_alternative<types::policy::Elapsed>(t.os_policy->process_time));
    EXPECT_EQ(old_policy.use_count(), 1);  // the old shared policy lost the state's hold
}

TEST(RunStateTest, TwoStatesHaveSeparateStores) {
    RunState a = fresh();
    RunState b = fresh();
    EXPECT_EQ(a.interns.intern("only in a"), StringId(137));
    EXPECT_EQ(b.interns.lookup("only in a"), std::nullopt);
    // The core texts are the static strings themselves, shared by both.
    EXPECT_EQ(a.interns.get_str(StringId(129)).data(), b.interns.get_str(StringId(129)).data());
}

TEST(RunStateTest, ProgramTablesAreReplacedAsAWhole) {
    RunState s = fresh();
    ProgramTables taken = s.take_tables();
    EXPECT_EQ(taken.interns.string_count(), 8u);
    EXPECT_EQ(s.interns.string_count(), 0u);
    const StringId added = taken.interns.intern("compiled name");
    (void)taken.global_names.slot_for(added, CodeRange{});
    s.install_tables(std::move(taken));
    EXPECT_EQ(s.interns.lookup("compiled name"), added);
    EXPECT_EQ(s.global_names.size(), 1u);
}

}  // namespace
}  // namespace orvik
