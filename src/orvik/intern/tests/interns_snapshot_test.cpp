#include "orvik/intern/snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvik {
namespace {

using cbor::Decoder;
using cbor::Encoder;

std::string golden_path() { return std::string(getenv("ORVIK_SOURCE_DIR")) + "/src/orvik/intern/tests/data/interns_snapshot.hex"; }

std::string to_hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
        if (i % 32 == 31) out.push_back('\n');
    }
    out.push_back('\n');
    return out;
}

// The fixed interns of the golden: every store non-empty, a static and an owned string, big
// integers at the digit boundaries, one function map without "T" and one with it.
Interns sample_interns() {
    Interns i;
    i.intern("<module>");
    i.intern("None");
    i.intern("spam and eggs, a longer name");
    i.intern("caf\xc3\xa9");
    i.add_bytes("");
    i.add_bytes(std::string("\x00\xff", 2));
    for (const char* v : {"4294967296", "-1", "0", "1000000000000000000000000000000"}) {
        types::BigInt b = types::BigInt::from_decimal(v);
        const uint64_t h = long_int_hash(b);
        i.add_long_int(std::move(b), h);
    }
    i.add_function(nullptr);
    i.add_function(nullptr);
    i.set_frozen_function(FrozenFunctionKind::FunctoolsReduce, FunctionId(1));
    i.set_frozen_function(FrozenFunctionKind::BuiltinsMap, FunctionId(0));
    i.add_eval_source(RcStr("1 + 1"));
    i.add_file_source({RcStr("/a.py"), RcStr("x = 1\n")});
    return i;
}

FunctionMapForm sample_function(bool with_t) {
    FunctionMapForm f;
    f.name_position = {0, 4, 5};
    f.name = StringId(131);
    f.name_slot = with_t ? std::optional<uint16_t>(3) : std::nullopt;
    f.name_scope = with_t ? 1 : 4;
    f.args = std::vector<StringId>{StringId(97), StringId(98)};
    f.args_defaults = 1;
    f.var_args = with_t ? std::optional<StringId>(StringId(120)) : std::nullopt;
    f.kwonly_defaults = std::vector<std::optional<uint64_t>>{std::nullopt, 300};
    f.namespace_size = 24;
    f.e_slots = {0, 1};
    f.cell_var_slots = {2};
    f.p_items = {std::nullopt, 7};
    f.d = 2;
    f.a = with_t;
    if (with_t) f.t = 70000;
    return f;
}

std::vector<uint8_t> write_sample() {
    Interns interns = sample_interns();
    int calls = 0;
    Encoder out;
    write_interns(out, interns, [&](Encoder& e, const std::shared_ptr<FunctionRecord>&) {
        const bool with_t = calls++ == 1;
        write_function_map(e, sample_function(with_t), [&](Encoder& c) { c.write_text(with_t ? "code B" : "code A"); });
    });
    return out.take();
}

TEST(InternsSnapshotTest, WritesTheGoldenBytes) {
    const std::vector<uint8_t> bytes = write_sample();
    if (getenv("ORVIK_UPDATE_GOLDENS")) {
        std::ofstream(golden_path()) << to_hex(bytes);
        GTEST_SKIP() << "golden written";
    }
    std::ifstream in(golden_path());
    ASSERT_TRUE(in.good()) << golden_path();
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(to_hex(bytes), golden.str());
}

TEST(InternsSnapshotTest, ReadsBackEqual) {
    const std::vector<uint8_t> bytes = write_sample();
    Decoder in(bytes);
    ASSERT_EQ(in.read_text().value(), "interns");
    int calls = 0;
    auto read = read_interns(in, [&](Decoder& d) -> cbor::DecodeResult<std::shared_ptr<FunctionRecord>> {
        ++calls;
        if (auto s = d.skip(); !s) return std::unexpected(s.error());
        return nullptr;
    });
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(calls, 2);
    const Interns expected = sample_interns();
    Interns& got = *read;
    ASSERT_EQ(got.string_count(), expected.string_count());
    for (uint32_t id = 129; id < 129 + got.string_count(); ++id) {
        const InternEntry& a = got.string_entry(StringId(id));
        const InternEntry& b = expected.string_entry(StringId(id));
        EXPECT_EQ(a.text(), b.text());
        EXPECT_EQ(a.hash(), b.hash());
        EXPECT_EQ(a.char_count(), b.char_count());
        EXPECT_EQ(a.static_id(), b.static_id());
    }
    // The maps are rebuilt: a static text is found through the static ids, an owned one by text.
    EXPECT_EQ(got.lookup("None"), StringId(130));
    EXPECT_EQ(got.string_entry(StringId(130)).static_id(), static_id::kNoneRepr);
    EXPECT_EQ(got.lookup("spam and eggs, a longer name"), StringId(131));
    EXPECT_EQ(got.intern("a new one after the load"), StringId(133));
    ASSERT_EQ(got.bytes_count(), 2u);
    EXPECT_EQ(got.get_bytes(BytesId(1)).bytes, std::string("\x00\xff", 2));
    EXPECT_EQ(got.get_bytes(BytesId(1)).hash, expected.get_bytes(BytesId(1)).hash);
    ASSERT_EQ(got.long_int_count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got.get_long_int(LongIntId(i)).value, expected.get_long_int(LongIntId(i)).value);
        EXPECT_EQ(got.get_long_int(LongIntId(i)).hash, expected.get_long_int(LongIntId(i)).hash);
    }
    EXPECT_EQ(got.function_count(), 2u);
    EXPECT_EQ(got.frozen_function(FrozenFunctionKind::BuiltinsMap), FunctionId(0));
    EXPECT_EQ(got.frozen_function(FrozenFunctionKind::FunctoolsReduce), FunctionId(1));
    EXPECT_EQ(got.eval_source(0).view(), "1 + 1");
    EXPECT_EQ(got.file_source(0).source.view(), "x = 1\n");
}

TEST(InternsSnapshotTest, BigIntegerForms) {
    struct Case {
        const char* value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"4294967296", {0x82, 0x01, 0x82, 0x00, 0x01}},
        {"-1", {0x82, 0x20, 0x81, 0x01}},
        {"0", {0x82, 0x00, 0x80}},
        {"-4294967295", {0x82, 0x20, 0x81, 0x1A, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Encoder e;
        write_big_int(e, types::BigInt::from_decimal(c.value));
        EXPECT_EQ(e.bytes(), c.bytes);
        Decoder d(e.bytes());
        EXPECT_EQ(read_big_int(d).value().to_decimal(), c.value);
    }
}

TEST(InternsSnapshotTest, EmptyInternsWriteEveryKey) {
    Interns empty;
    Encoder out;
    write_interns(out, empty, [](Encoder&, const std::shared_ptr<FunctionRecord>&) {});
    const std::vector<uint8_t> expected = [] {
        Encoder e;
        e.write_text("interns");
        e.write_map_header(7);
        for (const char* key : {"strings", "bytes", "long_ints", "functions"}) {
            e.write_text(key);
            e.write_array_header(0);
        }
        e.write_text("frozen_functions");
        e.write_map_header(0);
        for (const char* key : {"eval_sources", "file_sources"}) {
            e.write_text(key);
            e.write_array_header(0);
        }
        return e.take();
    }();
    EXPECT_EQ(out.bytes(), expected);
}

// Builds a record map from (key, writer) parts.
std::vector<uint8_t> record(std::vector<std::pair<std::string, std::function<void(Encoder&)>>> parts) {
    Encoder e;
    e.write_map_header(parts.size());
    for (auto& [k, w] : parts) {
        e.write_text(k);
        w(e);
    }
    return e.take();
}
auto empty_array = [](Encoder& e) { e.write_array_header(0); };
auto texts(std::vector<std::string> t) {
    return [t](Encoder& e) {
        e.write_array_header(t.size());
        for (const auto& s : t) e.write_text(s);
    };
}

// A complete record whose strings are `strings`.
std::vector<uint8_t> with_strings(std::vector<std::string> strings) {
    return record({{"strings", texts(std::move(strings))},
                   {"bytes", empty_array},
                   {"long_ints", empty_array},
                   {"functions", empty_array},
                   {"eval_sources", empty_array}});
}

TEST(InternsSnapshotTest, ReaderRefusals) {
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        std::string error;
    } cases[] = {
        {"missing eval_sources",
         record({{"strings", empty_array}, {"bytes", empty_array}, {"long_ints", empty_array}, {"functions", empty_array}}),
         "missing field `eval_sources`"},
        {"duplicate key",
         record({{"strings", empty_array}, {"strings", empty_array}}), "duplicate field `strings`"},
        {"reserved string", with_strings({"ok", "a"}), "duplicate or reserved interned string \"a\""},
        {"empty string", with_strings({""}), "duplicate or reserved interned string \"\""},
        {"repeated string", with_strings({"twice", "twice"}), "duplicate or reserved interned string \"twice\""},
        {"unknown frozen helper",
         record({{"frozen_functions",
                  [](Encoder& e) {
                      e.write_map_header(1);
                      e.write_text("builtins.len");
                      e.write_u64(0);
                  }}}),
         "unknown variant `builtins.len`, expected one of `functools.reduce`, `builtins.iter`, "
         "`functools._lru_cache_miss`, `builtins.map`, `builtins.map_next`, `builtins.filter`, "
         "`builtins.filter_next`, `builtins.next_default`, `builtins.for_iter`, `annotationlib.get_annotations`, "
         "`annotationlib.ForwardRef.evaluate`, `type.__annotations__`"},
        {"file source without its text",
         record({{"file_sources",
                  [](Encoder& e) {
                      e.write_array_header(1);
                      e.write_map_header(2);
                      e.write_text("path");
                      e.write_text("/a.py");
                      e.write_text("extra");
                      e.write_array_header(0);
                  }}}),
         "missing field `source`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d(c.input);
        auto r = read_interns(d, [](Decoder&) -> cbor::DecodeResult<std::shared_ptr<FunctionRecord>> { return nullptr; });
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text(), "decode error: " + c.error);
    }
}

TEST(InternsSnapshotTest, ReaderDefaultsAndSkipsUnknownKeys) {
    auto input = record({{"strings", texts({"__init__", "own"})},
                         {"unknown", [](Encoder& e) {
                              e.write_map_header(1);
                              e.write_text("x");
                              e.write_array_header(1);
                              e.write_null();
                          }},
                         {"bytes", empty_array},
                         {"long_ints", empty_array},
                         {"functions", empty_array},
                         {"eval_sources", empty_array},
                         {"frozen_functions", [](Encoder& e) {
                              e.write_map_header(2);
                              e.write_text("builtins.map");
                              e.write_u64(3);
                              e.write_text("builtins.map");
                              e.write_u64(7);
                          }}});
    Decoder d(input);
    auto r = read_interns(d, [](Decoder&) -> cbor::DecodeResult<std::shared_ptr<FunctionRecord>> { return nullptr; });
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->file_source_count(), 0u);
    EXPECT_EQ(r->frozen_function(FrozenFunctionKind::BuiltinsMap), FunctionId(7));
    EXPECT_EQ(r->static_string_id(368), StringId(129));
    EXPECT_EQ(r->lookup("own"), StringId(130));
    EXPECT_FALSE(r->string_entry(StringId(129)).text_is_owned());
}

}  // namespace
}  // namespace orvik
