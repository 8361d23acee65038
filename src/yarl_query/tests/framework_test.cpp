// The framework's rules, each on a small graph: per-field dependencies, backdating, the
// durability shortcut, interning, tracked identities, cycles, debug forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yarl_query/yarl_query.h"

namespace yarl::query {
namespace {

struct DocData {
    std::string text;
    uint32_t version = 0;
    uint32_t flags = 0;
    bool operator==(const DocData&) const = default;
};
YARL_INPUT(Doc, DocData, "Doc", text, version, flags);

// Reads the text only.
struct Length {
    using Key = Doc;
    using Value = size_t;
    static constexpr std::string_view kDebugName = "tests::length";
    static inline int runs = 0;
    static Value execute(Database& db, Doc d) {
        ++runs;
        return d.text(db).size();
    }
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

// Reads `length` only: re-runs only when the length changes.
struct Parity {
    using Key = Doc;
    using Value = bool;
    static constexpr std::string_view kDebugName = "tests::parity";
    static inline int runs = 0;
    static Value execute(Database& db, Doc d) {
        ++runs;
        return fetch<Length>(db, d) % 2 == 0;
    }
};

// Reads the flags only.
struct Flagged {
    using Key = Doc;
    using Value = bool;
    static constexpr std::string_view kDebugName = "tests::flagged";
    static inline int runs = 0;
    static Value execute(Database& db, Doc d) {
        ++runs;
        return d.flags(db) != 0;
    }
};

void reset_runs() { Length::runs = Parity::runs = Flagged::runs = 0; }

TEST(Framework, AFieldReadDependsOnThatFieldAlone) {
    reset_runs();
    Database db;
    Doc d = Doc::create(db, DocData{"abc", 1, 0});
    EXPECT_EQ(fetch<Length>(db, d), 3u);
    EXPECT_FALSE(fetch<Flagged>(db, d));
    d.set_version(db, 2);
    EXPECT_EQ(fetch<Length>(db, d), 3u);
    EXPECT_FALSE(fetch<Flagged>(db, d));
    EXPECT_EQ(Length::runs, 1);
    EXPECT_EQ(Flagged::runs, 1);
    d.set_flags(db, 1);
    EXPECT_TRUE(fetch<Flagged>(db, d));
    EXPECT_EQ(fetch<Length>(db, d), 3u);
    EXPECT_EQ(Flagged::runs, 2);
    EXPECT_EQ(Length::runs, 1);
}

TEST(Framework, AnEqualResultIsBackdatedAndItsReadersDoNotRun) {
    reset_runs();
    Database db;
    Doc d = Doc::create(db, DocData{"ab", 1, 0});
    EXPECT_TRUE(fetch<Parity>(db, d));
    d.set_text(db, "xy");
    EXPECT_TRUE(fetch<Parity>(db, d));
    EXPECT_EQ(Length::runs, 2);
    EXPECT_EQ(Parity::runs, 1);
    EXPECT_EQ(db.counters().backdated, 1u);
    d.set_text(db, "xyz");
    EXPECT_FALSE(fetch<Parity>(db, d));
    EXPECT_EQ(Parity::runs, 2);
}

TEST(Framework, ReadsOutsideAQueryRecordNothingAndValuesAreReturnedByReference) {
    Database db;
    Doc d = Doc::create(db, DocData{"abc", 1, 0});
    EXPECT_EQ(d.text(db), "abc");
    const size_t& a = fetch<Length>(db, d);
    const size_t& b = fetch<Length>(db, d);
    EXPECT_EQ(&a, &b);
    EXPECT_FALSE(db.in_query());
}

TEST(Framework, TheDurabilityShortcutSkipsTheDependencyWalk) {
    reset_runs();
    Database db;
    Doc stable = Doc::create(db, DocData{"abcd", 1, 0}, Durability::High);
    Doc often = Doc::create(db, DocData{"a", 1, 0});
    EXPECT_TRUE(fetch<Parity>(db, stable));
    often.set_text(db, "b");
    uint64_t shallow = db.counters().shallow_verified;
    uint64_t deep = db.counters().deep_verified;
    EXPECT_TRUE(fetch<Parity>(db, stable));
    EXPECT_EQ(db.counters().shallow_verified, shallow + 1);
    EXPECT_EQ(db.counters().deep_verified, deep);
    // A write of the durable input walks the dependencies and re-runs.
    stable.set_text(db, "abcde");
    EXPECT_FALSE(fetch<Parity>(db, stable));
    EXPECT_EQ(Parity::runs, 2);
}

// A field of durability Constant adds no dependency, and setting it stops the worker.
struct VersionOf {
    using Key = Doc;
    using Value = uint32_t;
    static constexpr std::string_view kDebugName = "tests::version_of";
    static Value execute(Database& db, Doc d) { return d.version(db); }
};

TEST(FrameworkDeathTest, AConstantFieldAddsNoDependencyAndCannotBeSet) {
    Database db;
    Doc d = Doc::create(db, DocData{"a", 7, 0}, {Durability::Low, Durability::Constant, Durability::Low});
    EXPECT_EQ(fetch<VersionOf>(db, d), 7u);
    const MemoCore& memo = db.table<QueryTable<VersionOf>>().memo(d);
    EXPECT_EQ(memo.dep_count, 0u);
    EXPECT_EQ(memo.durability, Durability::Constant);
    EXPECT_EXIT(d.set_version(db, 8), ::testing::ExitedWithCode(101),
                "cannot set the field `version` of the input `Doc`: its durability is constant");
}

// A write inside a running query stops the worker.
struct Writer {
    using Key = Doc;
    using Value = int;
    static constexpr std::string_view kDebugName = "tests::writer";
    static Value execute(Database& db, Doc d) {
        d.set_flags(db, 3);
        return 0;
    }
};

TEST(FrameworkDeathTest, AWriteInsideAQueryStops) {
    Database db;
    Doc d = Doc::create(db, DocData{"a", 7, 0});
    EXPECT_EXIT(fetch<Writer>(db, d), ::testing::ExitedWithCode(101),
                "an input was written while the query `tests::writer\\(Id\\(0\\)\\)` ran");
}

// An untracked read: the result counts as changed in every revision.
struct Untracked {
    using Key = NoKey;
    using Value = int;
    static constexpr std::string_view kDebugName = "tests::untracked";
    static inline int runs = 0;
    static Value execute(Database& db, NoKey) {
        db.report_untracked_read();
        return ++runs;
    }
};

TEST(Framework, AnUntrackedReadReRunsAfterEveryWrite) {
    Database db;
    Doc d = Doc::create(db, DocData{"a", 1, 0}, Durability::High);
    EXPECT_EQ(fetch<Untracked>(db), 1);
    EXPECT_EQ(fetch<Untracked>(db), 1);
    d.set_flags(db, 1);
    EXPECT_EQ(fetch<Untracked>(db), 2);
}

// Interned records.
struct PairData {
    Doc doc;
    uint8_t minor = 0;
    bool operator==(const PairData&) const = default;
};
YARL_INTERNED(Pair, PairData, "Pair", doc, minor);

TEST(Framework, EqualContentInternsToOneId) {
    Database db;
    Doc d = Doc::create(db, DocData{"a", 1, 0});
    Doc e = Doc::create(db, DocData{"a", 1, 0});
    Pair p1 = Pair::intern(db, PairData{d, 14});
    Pair p2 = Pair::intern(db, PairData{d, 14});
    Pair p3 = Pair::intern(db, PairData{d, 13});
    Pair p4 = Pair::intern(db, PairData{e, 14});
    EXPECT_EQ(p1, p2);
    EXPECT_NE(p1, p3);
    EXPECT_NE(p1, p4);
    EXPECT_EQ(p3.minor(db), 13);
    EXPECT_EQ(p4.doc(db), e);
    // Many records: the index grows and every one is found again.
    std::vector<Pair> made;
    for (int i = 0; i < 256; ++i) made.push_back(Pair::intern(db, PairData{Doc::from_id(Id{uint32_t(i), 0}), 1}));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(Pair::intern(db, PairData{Doc::from_id(Id{uint32_t(i), 0}), 1}), made[i]);
}

// Queries with several arguments and with none.
struct Sum {
    using Key = std::pair<uint32_t, uint32_t>;
    using Value = uint64_t;
    static constexpr std::string_view kDebugName = "tests::sum";
    static Value execute(Database&, const Key& k) { return uint64_t(k.first) + k.second; }
};
struct Constant {
    using Key = NoKey;
    using Value = std::string;
    static constexpr std::string_view kDebugName = "tests::constant";
    static inline int runs = 0;
    static Value execute(Database&, NoKey) {
        ++runs;
        return "c";
    }
};

TEST(Framework, KeysOfSeveralArgumentsAndNone) {
    Database db;
    EXPECT_EQ(fetch<Sum>(db, {2, 3}), 5u);
    EXPECT_EQ(fetch<Sum>(db, {3, 2}), 5u);
    EXPECT_EQ(db.table<QueryTable<Sum>>().executions(), 2u);
    EXPECT_EQ(fetch<Sum>(db, {2, 3}), 5u);
    EXPECT_EQ(db.table<QueryTable<Sum>>().executions(), 2u);
    Doc d = Doc::create(db, DocData{"a", 1, 0});
    EXPECT_EQ(fetch<Constant>(db), "c");
    d.set_text(db, "b");
    EXPECT_EQ(fetch<Constant>(db), "c");
    EXPECT_EQ(Constant::runs, 1);
}

// Tracked records: one per word of the text, identified by the word itself, with the word's
// byte offset as a field.
struct WordData {
    std::string word;
    uint32_t offset = 0;
    const std::string& identity() const { return word; }
    bool operator==(const WordData&) const = default;
};
YARL_TRACKED(Word, WordData, "Word", word, offset);

struct Words {
    using Key = Doc;
    using Value = std::vector<Word>;
    static constexpr std::string_view kDebugName = "tests::words";
    static Value execute(Database& db, Doc d) {
        std::vector<Word> out;
        const std::string& text = d.text(db);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) out.push_back(Word::create(db, WordData{text.substr(start, end - start), uint32_t(start)}));
            start = end + 1;
        }
        return out;
    }
    static bool eq(const Value& a, const Value& b) { return a == b; }
};
// The offset of the first or the last word.
template <bool Last>
struct OffsetOf {
    using Key = Doc;
    using Value = uint32_t;
    static constexpr std::string_view kDebugName = Last ? "tests::offset_of_last" : "tests::offset_of_first";
    static inline int runs = 0;
    static Value execute(Database& db, Doc d) {
        ++runs;
        const auto& words = fetch<Words>(db, d);
        return words.empty() ? 0 : (Last ? words.back() : words.front()).offset(db);
    }
};

TEST(Framework, TrackedRecordsKeepTheirIdsAcrossReRuns) {
    Database db;
    Doc d = Doc::create(db, DocData{"a b a", 1, 0});
    std::vector<Word> first = fetch<Words>(db, d);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NE(first[0], first[2]);  // the same word, told apart by order
    EXPECT_EQ(fetch<OffsetOf<true>>(db, d), 4u);
    EXPECT_EQ(fetch<OffsetOf<false>>(db, d), 0u);
    // Moved words keep their ids; the list of ids is equal, so it is backdated.
    d.set_text(db, "a  b a");
    std::vector<Word> second = fetch<Words>(db, d);
    EXPECT_EQ(second, first);
    // Only the reader of the moved word's offset runs again.
    EXPECT_EQ(fetch<OffsetOf<true>>(db, d), 5u);
    EXPECT_EQ(fetch<OffsetOf<false>>(db, d), 0u);
    EXPECT_EQ(OffsetOf<true>::runs, 2);
    EXPECT_EQ(OffsetOf<false>::runs, 1);
    // Reordered: the ids follow the words.
    d.set_text(db, "b a a");
    std::vector<Word> third = fetch<Words>(db, d);
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[0], first[1]);
    EXPECT_EQ(third[1], first[0]);
    EXPECT_EQ(third[2], first[2]);
}

TEST(FrameworkDeathTest, TrackedRecordsAreMadeOnlyInsideAQuery) {
    Database db;
    EXPECT_EXIT(Word::create(db, WordData{"a", 0}), ::testing::ExitedWithCode(101),
                "cannot create a tracked struct disambiguator outside of a tracked function");
}

// Debug forms.
struct Writer2 {
    std::string out;
    void begin_struct(std::string_view n) { out += std::string(n) + " { "; first = true; }
    void field(std::string_view n) { out += (first ? "" : ", ") + std::string(n) + ": "; first = false; }
    void end_struct() { out += " }"; }
    void begin_tuple(std::string_view n) { out += std::string(n) + "("; first = true; }
    void item() { if (!first) out += ", "; first = false; }
    void end_tuple() { out += ")"; }
    void begin_list() { out += "["; first = true; }
    void end_list() { out += "]"; }
    void unsigned_int(uint64_t v) { out += std::to_string(v); }
    void signed_int(int64_t v) { out += std::to_string(v); }
    void boolean(bool v) { out += v ? "true" : "false"; }
    void quoted(std::string_view s) { out += "\"" + std::string(s) + "\""; }
    void raw(std::string_view s) { out += s; }
    bool first = true;
};

TEST(Framework, DebugFormsShowFieldsOnlyWithADatabaseAttached) {
    Database db;
    Doc d = Doc::create(db, DocData{"a", 1, 0});
    Pair p = Pair::intern(db, PairData{d, 14});
    Writer2 raw;
    debug(raw, p);
    EXPECT_EQ(raw.out, "Pair(Id(0))");
    Attach attach(db);
    Writer2 full;
    debug(full, p);
    EXPECT_EQ(full.out, "Pair { doc: Doc { text: \"a\", version: 1, flags: 0 }, minor: 14 }");
}

}  // namespace
}  // namespace yarl::query
