// The small forms of the program and machine records against the golden bytes of
// tests/data/machine_forms.txt (made and decoded by cbor2, tests/data/machine_forms.py), each read
// back and written again to the same bytes; and the readers' refusals, with their exact texts.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "orvik/snapshot/graph.h"
#include "orvik/snapshot/os_call.h"
#include "orvik/snapshot/progress.h"
#include "orvik/snapshot/session.h"
#include "orvik/testing/test_data.h"

namespace orvik::snapshot {
namespace snapshot_progress_test {

namespace graph_node = types::node;
namespace os = types::os;
using cbor::Encoder;

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) out += digits[b >> 4], out += digits[b & 15];
    return out;
}

types::GraphValue single(types::OrvikNode n) {
    auto [g, root] = types::OrvikGraph::single(std::move(n));
    return {std::move(g), root};
}

const types::Uuid kId = [] {
    types::Uuid id{};
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(i);
    return id;
}();

// A writer of the golden's structure, and the reader that must give it back.
struct Form {
    std::function<void(Encoder&)> write;
    std::function<std::string(SnapshotDecoder&, Encoder&)> reread;  // "" when it read and wrote again
};

template <class T>
std::string rewrite(cbor::DecodeResult<T> r, Encoder& e, const std::function<void(Encoder&, const T&)>& write) {
    if (!r) return r.error().text();
    write(e, *r);
    return "";
}

Form node_form(types::OrvikNode n) {
    auto shared = std::make_shared<types::OrvikNode>(std::move(n));
    return {[shared](Encoder& e) { write_graph_node(e, *shared); },
            [](SnapshotDecoder& d, Encoder& e) {
                return rewrite<types::OrvikNode>(read_graph_node(d), e, [](Encoder& o, const auto& v) { write_graph_node(o, v); });
            }};
}
Form graph_form(types::GraphValue g) {
    auto shared = std::make_shared<types::GraphValue>(std::move(g));
    return {[shared](Encoder& e) { write_rooted_graph(e, *shared); },
            [](SnapshotDecoder& d, Encoder& e) {
                return rewrite<types::GraphValue>(read_rooted_graph(d), e, [](Encoder& o, const auto& v) { write_rooted_graph(o, v); });
            }};
}
Form os_form(types::OsFunction call) {
    auto shared = std::make_shared<types::OsFunction>(std::move(call));
    return {[shared](Encoder& e) { write_os_call(e, *shared); },
            [](SnapshotDecoder& d, Encoder& e) {
                return rewrite<types::OsFunction>(read_os_call(d), e, [](Encoder& o, const auto& v) { write_os_call(o, v); });
            }};
}
Form options_form(uint32_t max_bytes, uint64_t threshold) {
    RunOptions o;
    o.assert_message_annotations.max_bytes = max_bytes;
    o.source_scan_threshold = threshold;
    return {[o](Encoder& e) { write_run_options(e, o); },
            [](SnapshotDecoder& d, Encoder& e) {
                return rewrite<RunOptions>(read_run_options(d), e, [](Encoder& w, const auto& v) { write_run_options(w, v); });
            }};
}

std::map<std::string, Form> forms() {
    std::map<std::string, Form> f;
    f["graph of None"] = graph_form(single(graph_node::None{}));
    {
        auto g = types::OrvikGraph::from_nodes({graph_node::Int{1}, graph_node::List{{0, 0}}});
        EXPECT_TRUE(g.has_value());
        f["graph of a list holding a number"] = graph_form(types::GraphValue{std::move(*g), 1});
    }
    f["node Time without offset"] = node_form(graph_node::Time{23, 59, 1, 5, std::nullopt, std::nullopt, 1});
    f["node BigInt zero"] = node_form(graph_node::BigInt{types::BigInt::from_decimal("0")});
    f["node BigInt 2^64"] = node_form(graph_node::BigInt{types::BigInt::from_decimal("18446744073709551616")});
    f["node Float 1.0"] = node_form(graph_node::Float{1.0});
    f["node Int -25"] = node_form(graph_node::Int{-25});
    f["node DateTime with offset"] = node_form(graph_node::DateTime{2024, 6, 9, 7, 5, 3, 500000, -3600, "X"});
    {
        types::ClassTypeRecord r;
        r.name = "P";
        r.id = kId;
        r.host_defined = true;
        r.is_dataclass = true;
        r.attrs = {{1, 2}};
        r.eq = types::EqMode{types::EqMode::Kind::Fields, {"a", "b"}};
        r.hash = types::HashMode{types::HashMode::Kind::Unhashable, {}};
        f["node ClassType"] = node_form(graph_node::ClassType(std::move(r)));
    }
    f["node FileHandle rb+"] = node_form(graph_node::FileHandle{"f", types::FileMode{types::FileModeKind::ReadUpdate, true}, 3});
    f["node Exception"] = node_form(graph_node::Exception{types::ExcType::ValueError, std::nullopt});
    f["node NamedTuple"] = node_form(graph_node::NamedTuple{"P", {"x"}, {0}});
    {
        auto g = types::OrvikGraph::from_nodes({graph_node::Int{1}, graph_node::String{"k"}});
        EXPECT_TRUE(g.has_value());
        auto args = types::GraphArgs::make(std::move(*g), {0}, {{1, 0}});
        EXPECT_TRUE(args.has_value());
        auto shared = std::make_shared<types::GraphArgs>(std::move(*args));
        f["call args"] = {[shared](Encoder& e) { write_call_args(e, *shared); },
                          [](SnapshotDecoder& d, Encoder& e) {
                              return rewrite<types::GraphArgs>(read_call_args(d), e,
                                                               [](Encoder& o, const auto& v) { write_call_args(o, v); });
                          }};
    }
    f["os Exists"] = os_form(os::Exists{"x"});
    f["os GetEnviron"] = os_form(os::GetEnviron{});
    f["os DateToday"] = os_form(os::DateToday{});
    f["os DateTimeNow"] = os_form(os::DateTimeNow{});
    f["os DateTimeNow in +01:00"] = os_form(os::DateTimeNow{graph_node::TimeZone{3600, std::nullopt}});
    f["os DateTimeNow in -01:00"] = os_form(os::DateTimeNow{graph_node::TimeZone{-3600, "W"}});
    f["os Scan"] = os_form(os::Scan{"/d", std::nullopt, false, std::nullopt, std::nullopt, false});
    f["os Open ab"] = os_form(os::Open{"f", types::FileMode{types::FileModeKind::Append, true}});
    f["os WriteBytesAt"] = os_form(os::WriteBytesAt{"f", 300, std::string("\x00\xff", 2)});
    f["os Time"] = os_form(os::Time{types::TimeCaller::PerfCounter});
    f["os Sleep"] = os_form(os::Sleep{types::Duration{1, 5}});
    f["os Getenv"] = os_form(os::Getenv("HOME", single(graph_node::None{})));
    f["os GetTypeHints class"] = os_form(os::GetTypeHints{os::TypeHintsClass{kId}});
    f["os ImportStubs"] = os_form(os::ImportStubs{{"a", "b"}});
    f["options off"] = options_form(0, 4096);
    f["options 200 bytes"] = options_form(200, 0);
    f["global names"] = {[](Encoder& e) {
                             NameMap names;
                             (void)names.slot_for(StringId(300), CodeRange{});
                             (void)names.slot_for(StringId(129), CodeRange{});
                             write_global_names(e, names);
                         },
                         [](SnapshotDecoder& d, Encoder& e) {
                             return rewrite<NameMap>(read_global_names(d), e, [](Encoder& o, const auto& v) { write_global_names(o, v); });
                         }};
    f["random unseeded"] = {[](Encoder& e) { write_random_state(e, RandomStateForm{}); },
                            [](SnapshotDecoder& d, Encoder& e) {
                                return rewrite<RandomStateForm>(read_random_state(d), e,
                                                                [](Encoder& o, const auto& v) { write_random_state(o, v); });
                            }};
    return f;
}

TEST(SnapshotProgressTest, FormsWriteTheGoldenBytesAndReadBack) {
    const std::map<std::string, Form> all = forms();
    const std::vector<std::string> lines = orvik::testing::data_lines("snapshot/tests/data/machine_forms.txt");
    ASSERT_EQ(lines.size(), all.size());
    for (const std::string& line : lines) {
        const size_t bar = line.find('|');
        const std::string name = line.substr(0, bar), golden = line.substr(bar + 1);
        SCOPED_TRACE(name);
        auto it = all.find(name);
        ASSERT_NE(it, all.end());
        Encoder out;
        it->second.write(out);
        const std::vector<uint8_t> bytes = out.take();
        EXPECT_EQ(hex(bytes), golden);
        SnapshotDecoder in(bytes);
        Encoder again;
        EXPECT_EQ(it->second.reread(in, again), "");
        EXPECT_TRUE(in.at_end());
        EXPECT_EQ(hex(again.take()), golden);
    }
}

// A global name given twice keeps its first slot for lookups and still holds its later one.
TEST(SnapshotProgressTest, GlobalNamesKeepTheFirstSlotOfARepeatedName) {
    Encoder e;
    e.write_map_header(1);
    e.write_text("slots");
    e.write_array_header(3);
    for (uint32_t id : {200u, 201u, 200u}) e.write_u64(id);
    const std::vector<uint8_t> bytes = e.take();
    SnapshotDecoder in(bytes);
    auto names = read_global_names(in);
    ASSERT_TRUE(names.has_value()) << names.error().text();
    EXPECT_EQ(names->size(), 3u);
    EXPECT_EQ(names->slot_of(StringId(200)), 0);
    EXPECT_EQ(names->slot_of(StringId(201)), 1);
    EXPECT_EQ(in.ids.string_end, 202u);
}

// Readers' refusals: each input is built here, and the text is the whole decode error.
TEST(SnapshotProgressTest, ReadersRefuseWithTheirTexts) {
    using Build = std::function<void(Encoder&)>;
    using Read = std::function<std::string(SnapshotDecoder&)>;
    auto text_of = [](auto r) { return r ? std::string("read") : r.error().text(); };
    const Read options = [&](SnapshotDecoder& d) { return text_of(read_run_options(d)); };
    const Read progress = [&](SnapshotDecoder& d) { return text_of(load_repl_progress(d)); };
    const Read one_shot = [&](SnapshotDecoder& d) { return text_of(read_run_progress(d)); };
    const Read graph = [&](SnapshotDecoder& d) { return text_of(read_rooted_graph(d)); };
    const Read os_call = [&](SnapshotDecoder& d) { return text_of(read_os_call(d)); };
    auto map1 = [](std::string_view key, Build value) {
        return [=](Encoder& e) {
            e.write_map_header(1);
            e.write_text(key);
            value(e);
        };
    };
    auto empty_map = [](Encoder& e) { e.write_map_header(0); };
    struct Case {
        const char* name;
        Build input;
        Read read;
        std::string expected;
    };
    const Case cases[] = {
        {"MaxBytes 0",
         [](Encoder& e) {
             e.write_map_header(2);
             e.write_text("assert_message_annotations");
             e.write_map_header(1);
             e.write_text("MaxBytes");
             e.write_u64(0);
             e.write_text("source_scan_threshold");
             e.write_u64(1);
         },
         options, "decode error: invalid value: integer `0`, expected a nonzero u32"},
        {"options without the threshold",
         [](Encoder& e) {
             e.write_map_header(1);
             e.write_text("assert_message_annotations");
             e.write_text("Off");
         },
         options, "decode error: missing field `source_scan_threshold`"},
        {"an unknown progress", map1("Running", empty_map), progress,
         "decode error: unknown variant `Running`, expected one of `FunctionCall`, `OsCall`, `ResolveFutures`, "
         "`NameLookup`, `Complete`"},
        {"a completed feed as a bare value",
         map1("Complete",
              [](Encoder& e) {
                  e.write_map_header(2);
                  e.write_text("graph");
                  e.write_map_header(1);
                  e.write_text("nodes");
                  e.write_array_header(0);
                  e.write_text("root");
                  e.write_u64(0);
              }),
         progress, "decode error: missing field `repl`"},
        {"futures without the session", map1("ResolveFutures", empty_map), progress,
         "decode error: missing field `repl`"},
        {"a host call without its fields", map1("FunctionCall", empty_map), progress,
         "decode error: missing field `function_name`"},
        {"a host call's 15-byte object id",
         map1("FunctionCall",
              [](Encoder& e) {
                  e.write_map_header(1);
                  e.write_text("object_id");
                  const uint8_t id[15] = {};
                  e.write_bytes(std::span<const uint8_t>(id));
              }),
         progress, "decode error: invalid length 15, expected a byte array of length 16"},
        {"a lookup's slot beyond 16 bits",
         map1("NameLookup",
              [](Encoder& e) {
                  e.write_map_header(1);
                  e.write_text("scope");
                  e.write_map_header(1);
                  e.write_text("Namespace");
                  e.write_map_header(1);
                  e.write_text("namespace_slot");
                  e.write_u64(65536);
              }),
         progress, "65536 overflows target type at position 46: when converting u32 to u16"},
        {"a one-shot snapshot without its heap",
         map1("NameLookup", map1("snapshot", [](Encoder& e) { e.write_map_header(0); })), one_shot,
         "decode error: missing field `executor`"},
        {"a root past the graph",
         [](Encoder& e) {
             e.write_map_header(2);
             e.write_text("graph");
             e.write_map_header(1);
             e.write_text("nodes");
             e.write_array_header(1);
             e.write_text("None");
             e.write_text("root");
             e.write_u64(1);
         },
         graph, "decode error: snapshot value graph has no node 1 (it has 1)"},
        {"an unknown node kind",
         [](Encoder& e) {
             e.write_map_header(2);
             e.write_text("graph");
             e.write_map_header(1);
             e.write_text("nodes");
             e.write_array_header(1);
             e.write_text("Nothing");
             e.write_text("root");
             e.write_u64(0);
         },
         graph, "decode error: unknown variant `Nothing`, expected one of `Ellipsis`, `NotImplemented`, `None`, ..."},
        {"GetEnviron with a payload", map1("GetEnviron", [](Encoder& e) { e.write_null(); }), os_call,
         "decode error at position 0: invalid type: newtype variant, expected unit variant"},
        {"an unknown time function", map1("Time", [](Encoder& e) { e.write_text("Clock"); }), os_call,
         "decode error: unknown variant `Clock`, expected one of `Time`, `TimeNs`, `Monotonic`, `MonotonicNs`, "
         "`PerfCounter`, `PerfCounterNs`, `Gmtime`, `Localtime`, `Asctime`, `Ctime`, `Strftime`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoder e;
        c.input(e);
        const std::vector<uint8_t> bytes = e.take();
        SnapshotDecoder in(bytes);
        const std::string got = c.read(in);
        // A text ending in "..." gives the start of a long list of names.
        if (c.expected.ends_with("..."))
            EXPECT_EQ(got.substr(0, c.expected.size() - 3), c.expected.substr(0, c.expected.size() - 3));
        else
            EXPECT_EQ(got, c.expected);
    }
}

}  // namespace snapshot_progress_test
}  // namespace orvik::snapshot
