// The readers of the operating-system calls, value-graph nodes, graphs, call arguments and
// external functions on the inputs of tests/data/host_forms.txt, which cbor2 made
// (tests/data/host_forms.py): keys in other orders, optional keys absent or null, extra keys,
// byte-string and numbered keys, repeated and missing keys. Each input is read, and what was read
// is written again to the canonical bytes cbor2 made, described, or refused with the exact text.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <string>

#include "orvik/heap/heap_data.h"
#include "orvik/snapshot/graph.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/os_call.h"
#include "orvik/testing/test_data.h"

namespace orvik::snapshot {
namespace snapshot_host_forms_test {

using cbor::Encoder;

std::vector<uint8_t> unhex(std::string_view hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}
std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

// What a reader gives: "=" and the hex of what was read written again, "~" and a description,
// or "!" and the refusal's text.
template <class T, class Write>
std::string written(cbor::DecodeResult<T> r, Write write) {
    if (!r) return "!" + r.error().text();
    Encoder e;
    write(e, *r);
    return "=" + hex(e.take());
}

using Reader = std::function<std::string(SnapshotDecoder&)>;

const std::map<std::string, Reader>& readers() {
    static const std::map<std::string, Reader> all = {
        {"os", [](SnapshotDecoder& d) { return written(read_os_call(d), [](Encoder& e, const auto& v) { write_os_call(e, v); }); }},
        {"node", [](SnapshotDecoder& d) { return written(read_graph_node(d), [](Encoder& e, const auto& v) { write_graph_node(e, v); }); }},
        {"value", [](SnapshotDecoder& d) { return written(read_rooted_graph(d), [](Encoder& e, const auto& v) { write_rooted_graph(e, v); }); }},
        {"args", [](SnapshotDecoder& d) { return written(read_call_args(d), [](Encoder& e, const auto& v) { write_call_args(e, v); }); }},
        {"heap",
         [](SnapshotDecoder& d) -> std::string {
             auto h = read_heap(d);
             if (!h) return "!" + h.error().text();
             const ExtFunction& f = h->entries().slot_ptr(0)->data<ExtFunction>();
             return fmt::format("~{} async={}", f.name.view(), f.flag);
         }},
    };
    return all;
}

TEST(SnapshotHostFormsTest, ReadersGiveTheCanonicalFormOrTheRefusal) {
    const std::vector<std::string> lines = orvik::testing::data_lines("snapshot/tests/data/host_forms.txt");
    ASSERT_GT(lines.size(), 70u);
    for (const std::string& line : lines) {
        const size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
        ASSERT_NE(c, std::string::npos) << line;
        const std::string name = line.substr(0, a), reader = line.substr(a + 1, b - a - 1);
        const std::string expected = line.substr(c + 1);
        SCOPED_TRACE(name);
        auto it = readers().find(reader);
        ASSERT_NE(it, readers().end()) << reader;
        const std::vector<uint8_t> input = unhex(std::string_view(line).substr(b + 1, c - b - 1));
        SnapshotDecoder d(input);
        EXPECT_EQ(it->second(d), expected);
        if (expected[0] != '!') {
            EXPECT_TRUE(d.at_end());
        }
    }
}

}  // namespace snapshot_host_forms_test
}  // namespace orvik::snapshot
