#include "orvik/intern/str_key.h"

#include <gtest/gtest.h>

#include "orvik/intern/snapshot.h"

namespace orvik {
namespace {

TEST(StrKeyTest, TextAndStaticIdOfEachForm) {
    Interns interns;
    const StringId stored = interns.intern("not_a_static_name");
    const StringId init = interns.intern_static(sid(StaticStrings::DunderInit));
    struct Case {
        StrKey key;
        std::string_view text;
        uint16_t static_id;
    };
    const Case cases[] = {
        {StrKey::interned(StringId(97)), "a", 97},
        {StrKey::interned(StringId(0)), std::string_view("\0", 1), 0},
        {StrKey::interned(StringId(128)), "", 128},
        {StrKey::interned(stored), "not_a_static_name", kNoStaticId},
        {StrKey::interned(init), "__init__", 368},
        {StrKey::inline_str(InlineStr::from_text("__init__")), "__init__", 368},
        {StrKey::inline_str(InlineStr::from_text("caf\xc3\xa9")), "caf\xc3\xa9", kNoStaticId},
        {StrKey::inline_str(InlineStr::from_text("")), "", 128},
        {StrKey::owned("a long text that is no static string"), "a long text that is no static string", kNoStaticId},
        {StrKey::owned("combinations_with_replacement"), "combinations_with_replacement", 251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(c.key.as_str(interns), c.text);
        EXPECT_EQ(c.key.static_string_id(interns), c.static_id);
    }
}

TEST(StrKeyTest, InlineFromValue) {
    const Value v = Value::inline_string("ab");
    const InlineStr s = InlineStr::from_value(v);
    EXPECT_EQ(s.tag, 2);
    EXPECT_EQ(s.text(), "ab");
    EXPECT_EQ(s, InlineStr::from_text("ab"));
    EXPECT_EQ(InlineStr::from_value(Value::inline_string("\xc3\xa9t\xc3\xa9")).tag, 16 + 5);
}

TEST(StrKeyTest, InternIfKnownNeverAdds) {
    Interns interns;
    StrKey name = StrKey::inline_str(InlineStr::from_text("__name__"));
    name.intern_if_known(interns);
    EXPECT_TRUE(name.is_inline());
    EXPECT_EQ(interns.string_count(), 0u);
    const StringId id = interns.intern_static(sid(StaticStrings::DunderName));
    name.intern_if_known(interns);
    ASSERT_TRUE(name.is_interned());
    EXPECT_EQ(name.string_id(), id);

    StrKey empty = StrKey::owned("");
    empty.intern_if_known(interns);
    ASSERT_TRUE(empty.is_interned());
    EXPECT_EQ(empty.string_id(), StringId(128));
    StrKey letter = StrKey::owned("x");
    letter.intern_if_known(interns);
    EXPECT_EQ(letter.string_id(), StringId('x'));

    StrKey other = StrKey::owned("some_user_name");
    other.intern_if_known(interns);
    EXPECT_TRUE(other.is_owned());
    const StringId user = interns.intern("some_user_name");
    other.intern_if_known(interns);
    EXPECT_EQ(other.string_id(), user);
    EXPECT_EQ(interns.string_count(), 2u);

    StrKey interned = StrKey::interned(StringId(65));
    interned.intern_if_known(interns);
    EXPECT_EQ(interned.string_id(), StringId(65));
}

TEST(StrKeyTest, IntoString) {
    Interns interns;
    std::string text(100, 'q');
    const char* buffer = text.data();
    std::string out = StrKey::owned(std::move(text)).into_string(interns);
    EXPECT_EQ(out.data(), buffer);  // handed over, not copied
    EXPECT_EQ(StrKey::inline_str(InlineStr::from_text("fifteen bytes!!")).into_string(interns), "fifteen bytes!!");
    EXPECT_EQ(StrKey::interned(interns.intern("stored_text")).into_string(interns), "stored_text");
    EXPECT_EQ(StrKey::interned(StringId(128)).into_string(interns), "");
}

TEST(StrKeyDeathTest, BrokenKeysStop) {
    Interns interns;
    InlineStr bad = InlineStr::from_text("ab");
    bad.tag = 16 + 2;
    bad.bytes[0] = 0xFF;
    EXPECT_DEATH((void)StrKey::inline_str(bad).as_str(interns), "inline string contains valid UTF-8");
    EXPECT_DEATH((void)StrKey::interned(StringId(129)).as_str(interns), "invalid intern slot");
    EXPECT_DEATH((void)StrKey::interned(StringId(129)).static_string_id(interns), "invalid intern slot");
}

InternParts parts_of(std::initializer_list<std::string_view> texts) {
    InternParts parts;
    for (std::string_view t : texts) {
        const uint16_t s = static_string_lookup(t);
        parts.strings.push_back(s != kNoStaticId ? InternEntry::for_static(s) : InternEntry::owned(t));
    }
    return parts;
}

TEST(RebuildInternerMapsTest, RefusesReservedAndRepeatedTexts) {
    const std::pair<InternParts, std::string> refused[] = {
        {parts_of({"a"}), "duplicate or reserved interned string \"a\""},
        {parts_of({""}), "duplicate or reserved interned string \"\""},
        {parts_of({"fine", "x\n"}), ""},
        {parts_of({"twice", "other", "twice"}), "duplicate or reserved interned string \"twice\""},
        {parts_of({"__init__", "__init__"}), "duplicate or reserved interned string \"__init__\""},
        {parts_of({"tab\there", "tab\there"}), "duplicate or reserved interned string \"tab\\there\""},
    };
    for (auto& [parts, text] : refused) {
        SCOPED_TRACE(text);
        InternParts p;
        for (const InternEntry& e : parts.strings) p.strings.push_back(e.clone());
        auto r = rebuild_interner_maps(std::move(p));
        if (text.empty()) {
            EXPECT_TRUE(r.has_value());
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), text);
        }
    }
    // A static and a non-static text stored as the same text.
    InternParts mixed;
    mixed.strings.push_back(InternEntry::for_static(sid(StaticStrings::DunderInit)));
    mixed.strings.push_back(InternEntry::owned("__init__"));
    EXPECT_EQ(rebuild_interner_maps(std::move(mixed)).error(), "duplicate or reserved interned string \"__init__\"");
}

TEST(RebuildInternerMapsTest, StaticAndOtherTextsReachTheirMaps) {
    auto interns = rebuild_interner_maps(parts_of({"user_name", "__init__", "another"}));
    ASSERT_TRUE(interns.has_value());
    EXPECT_EQ(interns->string_count(), 3u);
    EXPECT_EQ(interns->static_string_id(sid(StaticStrings::DunderInit)), StringId(130));
    EXPECT_EQ(interns->lookup("__init__"), StringId(130));
    EXPECT_EQ(interns->lookup("user_name"), StringId(129));
    EXPECT_EQ(interns->lookup("another"), StringId(131));
    EXPECT_EQ(interns->lookup("absent"), std::nullopt);
    EXPECT_EQ(interns->string_entry(StringId(130)).static_id(), 368);
    EXPECT_EQ(interns->string_entry(StringId(129)).static_id(), kNoStaticId);
    // Static texts are served from the constant table, not copied.
    EXPECT_FALSE(interns->string_entry(StringId(130)).text_is_owned());
    // Nothing beyond the strings was given, so nothing else is stored.
    EXPECT_EQ(interns->static_id_count(), 1u);
    EXPECT_EQ(interns->bytes_count(), 0u);

    auto empty = rebuild_interner_maps(InternParts{});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->string_count(), 0u);
}

}  // namespace
}  // namespace orvik
