#include "orvik_types/os_call.h"

#include <gtest/gtest.h>

namespace {

using namespace orvik::types;
using namespace std::string_literals;

os::Scan scan_of(std::string path) {
    os::Scan scan;
    scan.path = std::move(path);
    return scan;
}

TEST(OsCallPaths, PathOfEveryKind) {
    EXPECT_EQ(os_call_path(os::Exists{"/a"}), "/a");
    EXPECT_EQ(os_call_path(scan_of("/s")), "/s");
    EXPECT_EQ(os_call_path(os::Rename{"/src", "/dst"}), "/src");
    EXPECT_EQ(os_call_path(os::WriteBytesAt{"/w", 3, "x"}), "/w");
    EXPECT_EQ(os_call_path(os::Urandom{4}), std::nullopt);
    EXPECT_EQ(os_call_path(os::Import{"m", {}}), std::nullopt);
    EXPECT_EQ(os_function_name(OsFunctionKind::GetTypeHints), "typing.get_type_hints");
    EXPECT_EQ(os_function_name(os_function_kind(os::AsyncSystemSleep{})), "system.async_sleep");
}

TEST(OsCallPaths, NullByteMessages) {
    const std::string nul = "a\0b"s;
    struct Case {
        OsFunction call;
        std::optional<std::string_view> message;
    };
    std::vector<Case> cases;
    cases.push_back({os::Exists{nul}, "embedded null byte"});
    cases.push_back({os::Stat{nul}, "stat: embedded null character in path"});
    cases.push_back({os::Iterdir{nul}, "scandir: embedded null character in path"});
    cases.push_back({scan_of(nul), "scandir: embedded null character in path"});
    cases.push_back({os::Resolve{nul}, "lstat: embedded null character in path"});
    cases.push_back({os::Open{nul, {}}, "embedded null byte"});
    cases.push_back({os::Mkdir{nul}, "mkdir: embedded null character in path"});
    cases.push_back({os::Unlink{nul}, "unlink: embedded null character in path"});
    cases.push_back({os::Rmdir{nul}, "rmdir: embedded null character in path"});
    cases.push_back({os::Rename{"ok", nul}, "rename: embedded null character in dst"});
    cases.push_back({os::Rename{nul, nul}, "rename: embedded null character in src"});
    cases.push_back({os::Rename{"a", "b"}, std::nullopt});
    cases.push_back({os::Exists{"clean"}, std::nullopt});
    cases.push_back({os::Getenv{nul, *GraphValue::make(OrvikGraph::single(node::None{}).first, 0)},
                     std::nullopt});
    for (const auto& c : cases) {
        EXPECT_EQ(os_call_null_byte_error(c.call), c.message)
            << os_function_name(os_function_kind(c.call));
    }
}

TEST(OsCallDefaults, DeclinedCalls) {
    auto environ = os_call_not_handled(os::GetEnviron{});
    EXPECT_EQ(
        std::get<ExcMessage>(environ),
        (ExcMessage{ExcType::RuntimeError, "'os.environ' is not supported in this environment"}));
    auto sleep = os_call_not_handled(os::Sleep{{1, 0}});
    EXPECT_EQ(std::get<ExcMessage>(sleep).message,
              "'time.sleep' is not supported in this environment");

    auto read = os_call_not_handled(os::ReadText{"/tmp/x"});
    EXPECT_EQ(std::get<ExcMessage>(read),
              (ExcMessage{ExcType::PermissionError, "Permission denied: '/tmp/x'"}));
    auto relative = os_call_not_handled(os::Mkdir{"a/./b/"});
    EXPECT_EQ(std::get<ExcMessage>(relative).message, "Permission denied: '/a/b'");
    auto quote = os_call_not_handled(os::Exists{"/it's"});
    EXPECT_EQ(std::get<ExcMessage>(quote).message, "Permission denied: \"/it's\"");
    auto empty = os_call_not_handled(os::Exists{""});
    EXPECT_EQ(std::get<ExcMessage>(empty).message, "Permission denied: ''");
    auto rename = os_call_not_handled(os::Rename{"/s", "/d"});
    EXPECT_EQ(std::get<ExcMessage>(rename).message, "Permission denied: '/s'");

    auto hints = os_call_not_handled(os::GetTypeHints{os::TypeHintsFunction{"f"}});
    const auto& value = std::get<GraphValue>(hints);
    EXPECT_EQ(value.graph.size(), 1u);
    EXPECT_EQ(value.graph.type_name(value.root), "dict");
    EXPECT_TRUE(std::get<node::Dict>(value.graph[value.root]).pairs.empty());

    auto import = os_call_not_handled(os::Import{"m", {}});
    EXPECT_EQ(std::get<NamedOutcome>(import).name, "import");
}

TEST(TimeCallers, Names) {
    EXPECT_EQ(time_caller_name(TimeCaller::PerfCounterNs), "time.perf_counter_ns");
    EXPECT_EQ(time_caller_from_name("time.strftime"), TimeCaller::Strftime);
    EXPECT_EQ(time_caller_from_name("Time.time"), std::nullopt);
    for (size_t i = 0; i < kTimeCallerCount; ++i) {
        auto c = static_cast<TimeCaller>(i);
        EXPECT_EQ(time_caller_from_name(time_caller_name(c)), c);
    }
}

}  // namespace
