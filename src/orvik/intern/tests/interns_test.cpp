#include "orvik/intern/interns.h"

#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

std::string from_hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(StringHashTest, EqualsCPythonsBytesHashOfTheTextAndFF) {
    int checked = 0;
    for (const std::string& line : testing::data_lines("intern/tests/data/string_hashes.txt")) {
        const size_t space = line.find(' ');
        const std::string text = from_hex(line.substr(0, space));
        const uint64_t expected = std::stoull(line.substr(space + 1), nullptr, 16);
        SCOPED_TRACE(line);
        EXPECT_EQ(string_hash(text), expected);
        EXPECT_EQ(InternEntry::owned(text).hash(), expected);
        if (text.size() <= 1) {
            const uint32_t id = text.empty() ? 128 : static_cast<unsigned char>(text[0]);
            EXPECT_EQ(StringId::static_hash(id), expected);
            EXPECT_EQ(StringId::static_hash(id), expected);  // the second time from the table
        }
        ++checked;
    }
    EXPECT_EQ(checked, 147);
}

TEST(StringHashDeathTest, StaticHashesExistForIdsUpTo128) {
    EXPECT_DEATH(StringId::static_hash(129), "index out of bounds: the len is 129 but the index is 129");
}

TEST(InternEntryTest, CharacterCountsAndStaticTexts) {
    EXPECT_EQ(InternEntry::owned("abc").char_count(), 3u);
    EXPECT_EQ(InternEntry::owned("\xc3\xa9").char_count(), 1u);
    EXPECT_EQ(InternEntry::owned("\xf0\x9f\x98\x80!").char_count(), 2u);
    EXPECT_EQ(InternEntry::owned("abc").static_id(), kNoStaticId);
    InternEntry s = InternEntry::for_static(static_id::kNoneRepr);
    EXPECT_EQ(s.text(), "None");
    EXPECT_FALSE(s.text_is_owned());
    EXPECT_EQ(s.text().data(), static_string_text(static_id::kNoneRepr).data());
    EXPECT_EQ(s.static_id(), static_id::kNoneRepr);
    // The owned text keeps its address when the entry moves.
    InternEntry o = InternEntry::owned("a text that is copied");
    const char* before = o.text().data();
    InternEntry moved = std::move(o);
    EXPECT_EQ(moved.text().data(), before);
}

TEST(InternsTest, ReservedIdsAndTheFirstStoredString) {
    Interns interns;
    EXPECT_EQ(interns.get_str(StringId(65)), "A");
    EXPECT_EQ(interns.get_str(StringId(0)), std::string_view("\0", 1));
    EXPECT_EQ(interns.get_str(StringId(128)), "");
    EXPECT_EQ(interns.string_count(), 0u);
    EXPECT_EQ(interns.strings().chunk_count(), 1u);  // the first chunk exists from the start
    StringId first = interns.intern("spam and eggs");
    EXPECT_EQ(first, StringId(129));
    EXPECT_EQ(interns.get_str(first), "spam and eggs");
    EXPECT_EQ(interns.intern("spam and eggs"), first);
    EXPECT_EQ(interns.intern("a"), StringId(97));
    EXPECT_EQ(interns.intern(""), StringId(128));
    EXPECT_EQ(interns.string_count(), 1u);
}

TEST(InternsTest, StaticStringsShareOneIdWhicheverWayTheyAreInterned) {
    Interns interns;
    interns.intern("first");
    const StringId by_static = interns.intern_static(353);  // "__annotations_cache__"
    EXPECT_EQ(by_static, StringId(130));
    EXPECT_EQ(interns.string_count(), 2u);
    EXPECT_EQ(interns.intern_static(353), by_static);
    EXPECT_EQ(interns.string_count(), 2u);
    EXPECT_EQ(interns.intern("__annotations_cache__"), by_static);
    EXPECT_EQ(interns.lookup("__annotations_cache__"), by_static);
    // The other direction: text first, static id afterwards.
    const StringId by_text = interns.intern("__init__");
    EXPECT_EQ(interns.intern_static(368), by_text);
    EXPECT_EQ(interns.string_entry(by_text).static_id(), 368);
    EXPECT_FALSE(interns.string_entry(by_text).text_is_owned());
    // One-character and empty static strings never touch the store.
    EXPECT_EQ(interns.intern_static(97), StringId(97));
    EXPECT_EQ(interns.intern_static(128), StringId(128));
    EXPECT_EQ(interns.string_count(), 3u);
}

TEST(InternsTest, LookupNeverInserts) {
    Interns interns;
    EXPECT_EQ(interns.lookup(""), StringId(128));
    EXPECT_EQ(interns.lookup("z"), StringId(122));
    EXPECT_EQ(interns.lookup("not yet interned"), std::nullopt);
    EXPECT_EQ(interns.lookup("__init__"), std::nullopt);  // static, but never interned
    EXPECT_EQ(interns.string_count(), 0u);
    interns.intern("not yet interned");
    EXPECT_EQ(interns.lookup("not yet interned"), StringId(129));
}

TEST(InternsTest, StaticIdMapReplacesExistingKeys) {
    Interns interns;
    interns.insert_static_id(743, StringId(130));
    EXPECT_EQ(interns.static_id_count(), 1u);
    interns.insert_static_id(743, StringId(140));
    EXPECT_EQ(interns.static_id_count(), 1u);
    EXPECT_EQ(interns.static_string_id(743), StringId(140));
    EXPECT_EQ(interns.static_string_id(744), std::nullopt);
}

TEST(InternsTest, AppendedEntriesAreFoundThroughTheirMap) {
    Interns interns;
    const StringId a = interns.append_string(InternEntry::owned("compiled name"));
    const StringId b = interns.append_string(InternEntry::for_static(static_id::kDunderMain));
    EXPECT_EQ(a, StringId(129));
    EXPECT_EQ(b, StringId(130));
    EXPECT_EQ(interns.lookup("compiled name"), a);
    EXPECT_EQ(interns.lookup("__main__"), b);
    EXPECT_EQ(interns.intern("__main__"), b);
}

TEST(InternsTest, BytesBigIntegersSourcesAndFrozenFunctions) {
    Interns interns;
    EXPECT_EQ(interns.add_bytes(std::string("\x00\x01", 2)), BytesId(0));
    EXPECT_EQ(interns.add_bytes("more"), BytesId(1));
    EXPECT_EQ(interns.get_bytes(BytesId(1)).bytes, "more");
    EXPECT_EQ(interns.get_bytes(BytesId(1)).hash, bytes_entry_hash("more"));
    EXPECT_EQ(interns.add_long_int(types::BigInt::from_decimal("-123456789012345678901234567890"), 5), LongIntId(0));
    EXPECT_EQ(interns.get_long_int(LongIntId(0)).value.to_decimal(), "-123456789012345678901234567890");
    EXPECT_EQ(interns.add_eval_source(RcStr("1 + 1")), 0u);
    EXPECT_EQ(interns.eval_source(0).view(), "1 + 1");
    EXPECT_EQ(interns.add_file_source({RcStr("/a.py"), RcStr("x = 1")}), 0u);
    EXPECT_EQ(interns.file_source(0).path.view(), "/a.py");
    interns.set_frozen_function(FrozenFunctionKind::BuiltinsFilter, FunctionId(3));
    EXPECT_EQ(interns.frozen_function(FrozenFunctionKind::BuiltinsFilter), FunctionId(3));
    EXPECT_EQ(frozen_function_name(FrozenFunctionKind::BuiltinsMap), "builtins.map");
    EXPECT_EQ(frozen_function_from_name("builtins.map"), FrozenFunctionKind::BuiltinsMap);
    EXPECT_EQ(frozen_function_from_name("builtins.len"), std::nullopt);
    EXPECT_TRUE(interns.is_frozen(FunctionId(3)));
    EXPECT_FALSE(interns.is_frozen(FunctionId(4)));
}

TEST(InternsDeathTest, BrokenIdsAndHoldsStopTheWorker) {
    EXPECT_DEATH(
        {
            Interns interns;
            interns.intern("one");
            interns.get_str(StringId(130));
        },
        "invalid intern slot");
    EXPECT_DEATH(
        {
            Interns interns;
            interns.get_bytes(BytesId(0));
        },
        "invalid intern slot");
    EXPECT_DEATH(
        {
            Interns interns;
            interns.set_compiling(true);
            interns.intern_static_checked(368);
        },
        "runtime interning during compilation");
    EXPECT_DEATH(
        {
            Interns interns;
            interns.set_compiling(true);
            interns.intern("a text");
        },
        "runtime interning during compilation");
    EXPECT_DEATH(next_string_id(StringId::MAX_VALUE + 1 - 129), "StringId overflow");
    EXPECT_EQ(next_string_id(StringId::MAX_VALUE - 129), StringId(StringId::MAX_VALUE));
    EXPECT_DEATH(
        {
            Interns interns;
            interns.with_frozen_functions([&](const auto&) { interns.set_frozen_function(FrozenFunctionKind::BuiltinsIter, FunctionId(0)); });
        },
        "already borrowed");
    EXPECT_DEATH(
        {
            BorrowFlag f;
            auto hold = f.borrow_mut();
            auto read = f.borrow();
        },
        "already mutably borrowed");
}

}  // namespace
}  // namespace orvik

#include "orvik/intern/function_repr.h"

namespace orvik {
namespace {

TEST(FunctionReprTest, NameAndAddress) {
    Interns interns;
    std::string out;
    EXPECT_TRUE(write_function_repr(StringId('f'), out, interns, uint64_t{255}));
    EXPECT_EQ(out, "<function f at 0xff>");
    out.clear();
    const StringId name = interns.intern("compute_total");
    write_function_repr_zero(name, out, interns);
    EXPECT_EQ(out, "<function compute_total at 0x0>");
    out.clear();
    write_function_repr(StringId('g'), out, interns, types::BigInt::from_decimal("18446744073709551616"));
    EXPECT_EQ(out, "<function g at 0x10000000000000000>");
}

}  // namespace
}  // namespace orvik
