#include "orvik_proto/wire/os_call.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "orvik_proto/tests/hex.h"

namespace orvik::proto::wire {
namespace os_call_test {

using testing::hex;
using testing::to_hex;
namespace os = types::os;
using types::OsFunction;

// The calls of data/os_calls.hex, in the interpreter's order (one per kind).
std::vector<OsFunction> golden_calls() {
    std::vector<OsFunction> calls;
    calls.push_back(os::Exists{"/p/exists"});
    calls.push_back(os::IsFile{"/p/is_file"});
    calls.push_back(os::IsDir{"/p/is_dir"});
    calls.push_back(os::IsSymlink{"/p/is_symlink"});
    calls.push_back(os::ReadText{"/p/read_text"});
    calls.push_back(os::ReadBytes{"/p/read_bytes"});
    calls.push_back(os::Stat{"/p/stat"});
    calls.push_back(os::Iterdir{"/p/iterdir"});
    os::Scan scan;
    scan.path = "src";
    scan.max_depth = 0;
    scan.pattern = std::vector<std::string>{"**", "*.py"};
    scan.case_sensitive = false;
    scan.recurse_symlinks = true;
    calls.push_back(scan);
    calls.push_back(os::Resolve{"a/../b"});
    calls.push_back(os::Absolute{""});
    calls.push_back(os::WriteText{"/t", "h\xc3\xa9"});
    calls.push_back(os::AppendText{"/t", ""});
    calls.push_back(os::WriteBytes{"/b", std::string("\0\xff", 2)});
    calls.push_back(os::AppendBytes{"", "x"});
    calls.push_back(os::WriteBytesAt{"/b", uint64_t{1} << 40, "yz"});
    calls.push_back(os::Open{"/o", {types::FileModeKind::Read, true}});
    calls.push_back(os::CreateExclusive{"/c", {types::FileModeKind::WriteUpdate, true}, 0644});
    calls.push_back(os::Mkdir{"/d", false, true});
    calls.push_back(os::Unlink{"/u"});
    calls.push_back(os::Rmdir{"/r"});
    calls.push_back(os::Rename{"/s", "/d"});
    types::OrvikGraph fallback;
    fallback.push(types::node::String{"fallback"});
    fallback.push(types::node::List{{0}});
    calls.push_back(os::Getenv{"HOME", *types::GraphValue::make(std::move(fallback), 1)});
    calls.push_back(os::GetEnviron{});
    calls.push_back(os::DateToday{});
    calls.push_back(os::DateTimeNow{types::node::TimeZone{-3600, "X"}});
    calls.push_back(os::Urandom{16});
    calls.push_back(os::Time{types::TimeCaller::PerfCounterNs});
    calls.push_back(os::Sleep{{1, 500'000'000}});
    calls.push_back(os::SystemSleep{{0, 0}});
    calls.push_back(os::AsyncSleep{{0, 250'000'000}});
    calls.push_back(os::AsyncSystemSleep{{3, 0}});
    calls.push_back(os::Import{"pkg.mod", {"/lib", ""}});
    calls.push_back(os::ImportStubs{{"a", "b.c"}});
    types::Uuid id;
    for (int i = 0; i < 16; ++i)
        id[i] = static_cast<uint8_t>(i);
    calls.push_back(os::GetTypeHints{os::TypeHintsClass{id}});
    return calls;
}

std::vector<Bytes> golden_lines() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/src/orvik_proto/tests/data/os_calls.hex");
    std::vector<Bytes> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(hex(line));
    return lines;
}

types::Annotation position(uint32_t i) {
    return types::Annotation::make("<python-input-0>", i, i + 3);
}

Decoded<OsCall> decode_call(const Bytes& bytes) {
    DecodeBudgetScope budget;
    OsCall call;
    Reader r(bytes);
    if (auto s = merge_top_level(call, r); !s) return std::unexpected(std::move(s.error()));
    return call;
}

TEST(OsCallWire, EveryKindEncodesAsPythonProtobufDoesAndComesBack) {
    auto calls = golden_calls();
    auto lines = golden_lines();
    ASSERT_EQ(calls.size(), types::kOsFunctionCount);
    ASSERT_EQ(lines.size(), calls.size());
    for (uint32_t i = 0; i < calls.size(); ++i) {
        ASSERT_EQ(calls[i].index(), i);
        OsFunction original = calls[i];
        OsCall wire = os_call_to_wire(i + 1, std::move(calls[i]), i % 2 == 1, position(i));
        Bytes encoded = encode_to_bytes(wire);
        EXPECT_EQ(to_hex(encoded), to_hex(lines[i]))
            << types::os_function_name(types::os_function_kind(original));

        // Back from the message itself, and from python-protobuf's bytes.
        auto back = os_call_from_wire(std::move(wire));
        ASSERT_TRUE(back.has_value()) << back.error().to_string();
        EXPECT_EQ(back->first, i + 1);
        EXPECT_EQ(back->second, original) << i;
        auto decoded = decode_call(lines[i]);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().to_string();
        EXPECT_EQ(decoded->position, CallPosition::from(position(i)));
        EXPECT_EQ(decoded->allow_eager_await, i % 2 == 1);
        auto again = os_call_from_wire(std::move(*decoded));
        ASSERT_TRUE(again.has_value()) << again.error().to_string();
        EXPECT_EQ(again->second, original) << i;
    }
}

TEST(OsCallWire, PresenceOfTheEnvelopeFields) {
    OsCall zero = os_call_to_wire(0, os::Exists{"/a"}, false, types::Annotation::make("", 0, 0));
    EXPECT_EQ(to_hex(encode_to_bytes(zero)), "12 02 2F 61 A2 03 00");
    OsCall max =
        os_call_to_wire(UINT32_MAX, os::GetEnviron{}, true, types::Annotation::make("f", 1, 2));
    EXPECT_EQ(to_hex(encode_to_bytes(max)),
              "08 FF FF FF FF 0F B2 01 00 98 03 01 A2 03 07 0A 01 66 10 01 18 02");
    // Only getenv carries values.
    EXPECT_FALSE(zero.values.has_value());
}

OsCall with_call(OsCall::Call call) {
    OsCall out;
    out.call = std::move(call);
    return out;
}

template <size_t I, class T>
OsCall arm(T value) {
    OsCall::Call call;
    call.template emplace<I>(std::move(value));
    return with_call(std::move(call));
}

std::string error_of(OsCall call) {
    auto result = os_call_from_wire(std::move(call));
    return result ? std::string("restored") : result.error().to_string();
}

TEST(OsCallWire, ConversionErrors) {
    EXPECT_EQ(error_of(OsCall{}), "missing required field OsCall.call");
    EXPECT_EQ(error_of(arm<20>(os_msg::Getenv{"K", 0})), "missing required field OsCall.values");
    OsCall getenv = arm<20>(os_msg::Getenv{"K", 3});
    getenv.values = Arena{};
    getenv.values->nodes.push_back(types::node::None{});
    getenv.values->nodes.push_back(types::node::None{});
    EXPECT_EQ(error_of(std::move(getenv)),
              "invalid value for Arena: value root 3 is out of range for an arena of 2 nodes");
    OsCall bad_graph = arm<20>(os_msg::Getenv{"K", 0});
    bad_graph.values = Arena{};
    bad_graph.values->nodes.push_back(types::node::List{{0}});
    EXPECT_EQ(error_of(std::move(bad_graph)),
              "invalid value for Arena: value node 0 references node 0, which is not below it");
    OsCall stray = arm<1>(std::string("/x"));
    stray.values = Arena{};
    EXPECT_EQ(error_of(std::move(stray)), "restored");

    const std::string sleep_msg = " is not a finite, non-negative number of seconds";
    struct Case {
        OsCall call;
        std::string error;
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<Case> cases;
    cases.push_back({arm<26>(os_msg::Sleep{-1.0}),
                     "invalid value for Sleep.seconds: sleep length -1" + sleep_msg});
    cases.push_back({arm<28>(os_msg::Sleep{0.5 - 1}),
                     "invalid value for Sleep.seconds: sleep length -0.5" + sleep_msg});
    cases.push_back({arm<27>(os_msg::AsyncSleep{std::nan("")}),
                     "invalid value for AsyncSleep.delay: sleep length NaN" + sleep_msg});
    cases.push_back({arm<29>(os_msg::AsyncSleep{-inf}),
                     "invalid value for AsyncSleep.delay: sleep length -inf" + sleep_msg});
    cases.push_back(
        {arm<26>(os_msg::Sleep{9223372036.854776}),
         "invalid value for Sleep.seconds: sleep length 9223372036.854776" + sleep_msg});
    cases.push_back(
        {arm<26>(os_msg::Sleep{1e20}),
         "invalid value for Sleep.seconds: sleep length 100000000000000000000" + sleep_msg});
    cases.push_back({arm<26>(os_msg::Sleep{9223372036.854774}), "restored"});
    cases.push_back({arm<26>(os_msg::Sleep{-0.0}), "restored"});
    cases.push_back({arm<34>(os_msg::CreateExclusive{"/c", "w", 0644}), "restored"});
    cases.push_back(
        {arm<34>(os_msg::CreateExclusive{"/c", "w", 01000}),
         "invalid value for CreateExclusive.permissions: permissions must be between 0 and 0o777"});
    cases.push_back({arm<34>(os_msg::CreateExclusive{"/c", "w", 0755}),
                     "invalid value for CreateExclusive.permissions: execute permission bits are "
                     "not supported"});
    cases.push_back({arm<34>(os_msg::CreateExclusive{"/c", "r+", 0755}), "invalid file mode r+"});
    cases.push_back({arm<17>(os_msg::Open{"/o", "ab+"}), "invalid file mode ab+"});
    cases.push_back({arm<17>(os_msg::Open{"/o", "wb+"}), "restored"});
    cases.push_back({arm<35>(os_msg::WriteBytesAt{"/w", 9'223'372'036'854'775'800ULL, "12345678"}),
                     "invalid value for WriteBytesAt.offset: write range exceeds the supported "
                     "file-position range"});
    cases.push_back(
        {arm<35>(os_msg::WriteBytesAt{"/w", 9'223'372'036'854'775'800ULL, "1234567"}), "restored"});
    cases.push_back({arm<35>(os_msg::WriteBytesAt{"/w", uint64_t{1} << 63, ""}),
                     "invalid value for WriteBytesAt.offset: write range exceeds the supported "
                     "file-position range"});
    cases.push_back(
        {arm<23>(os_msg::DateTimeNow{TimeZone{90000, std::nullopt}}),
         "invalid value for TimeZone.offset_seconds: 90000 is outside the range -86399..=86399"});
    cases.push_back({arm<25>(os_msg::TimeCall{"Time.Time"}), "invalid time caller Time.Time"});
    cases.push_back({arm<31>(os_msg::ImportStubs{{"a", "b", "a", "b"}}),
                     "invalid value for ImportStubs.modules: module a is asked about twice"});
    cases.push_back({arm<31>(os_msg::ImportStubs{{}}), "restored"});
    cases.push_back(
        {arm<33>(os_msg::GetTypeHints{}), "missing required field GetTypeHints.target"});
    os_msg::GetTypeHints short_id;
    short_id.target.emplace<2>(std::string(15, 'x'));
    cases.push_back({arm<33>(short_id),
                     "invalid value for GetTypeHints.class_id: uuid must be 16 bytes, got 15"});
    for (auto& c : cases)
        EXPECT_EQ(error_of(std::move(c.call)), c.error) << c.error;
}

TEST(OsCallWire, RoundTripDetails) {
    // Durations come back as the nanosecond nearest their double.
    auto sleep = os_call_from_wire(os_call_to_wire(1, os::Sleep{{1, 500'000'000}}, false, {}));
    EXPECT_EQ(std::get<os::Sleep>(sleep->second).duration, (types::Duration{1, 500'000'000}));
    // An absent and an empty pattern both come back absent.
    os::Scan empty_pattern;
    empty_pattern.pattern.emplace();
    auto scan = os_call_from_wire(os_call_to_wire(1, empty_pattern, false, {}));
    EXPECT_FALSE(std::get<os::Scan>(scan->second).pattern.has_value());
    // A function target of get_type_hints.
    auto hints = os_call_from_wire(
        os_call_to_wire(1, os::GetTypeHints{os::TypeHintsFunction{"f"}}, false, {}));
    EXPECT_EQ(std::get<os::GetTypeHints>(hints->second),
              (os::GetTypeHints{os::TypeHintsFunction{"f"}}));
    // The update modes other than wb+ do not restore.
    auto append = os_call_from_wire(
        os_call_to_wire(1, os::Open{"/a", {types::FileModeKind::AppendUpdate, true}}, false, {}));
    EXPECT_EQ(append.error().to_string(), "invalid file mode ab+");
}

}  // namespace os_call_test
}  // namespace orvik::proto::wire
