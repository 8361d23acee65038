#include "orvik_types/scan.h"

#include <gtest/gtest.h>

namespace {

using namespace orvik::types;

TEST(PathNormalisation, Relative) {
    struct Case {
        const char* in;
        const char* out;  // nullptr: escapes
        bool same;
    };
    const Case cases[] = {
        {"a/b", "a/b", true},    {"", "", true},
        {"a/./b", "a/b", false}, {"a//b", "a/b", false},
        {"a/b/", "a/b", false},  {"a/../b", "b", false},
        {".", "", false},        {"a/..", "", false},
        {"..", nullptr, false},  {"a/../..", nullptr, false},
        {"./x/", "x", false},
    };
    for (const auto& c : cases) {
        NormalizedPath n = normalize_relative_path(c.in);
        if (!c.out) {
            EXPECT_TRUE(n.escapes()) << c.in;
            continue;
        }
        EXPECT_FALSE(n.escapes()) << c.in;
        EXPECT_EQ(n.text(), c.out) << c.in;
        EXPECT_EQ(n.is_rebuilt(), !c.same) << c.in;
    }
}

TEST(PathNormalisation, Absolute) {
    struct Case {
        const char* in;
        const char* out;
        bool same;
    };
    const Case cases[] = {
        {"/a/b", "/a/b", true},   {"/", "/", true},       {"", "/", false},
        {"/a/b/", "/a/b", false}, {"//a", "/a", false},   {"/a/./b/../c", "/a/c", false},
        {"/..", "/", false},      {"a/b", "/a/b", false}, {"/a/../../b", "/b", false},
    };
    for (const auto& c : cases) {
        NormalizedPath n = normalize_absolute_path(c.in);
        EXPECT_EQ(n.text(), c.out) << c.in;
        EXPECT_EQ(n.is_rebuilt(), !c.same) << c.in;
    }
}

TEST(ScanIndexTest, BuildEntriesAndChildren) {
    ScanIndex index = ScanIndex::build({
        {"a", {true, false, false}},
        {"a/b", {false, true, false}},
        {"a/B", {false, true, false}},
        {"a/ab", {false, true, false}},
        {"a/a", {false, true, false}},
        {"a/b", {true, false, true}},  // later entry wins
        {"z", {false, true, false}},
        {"", {true, false, true}},  // the scanned directory itself
    });
    EXPECT_EQ(index.entry("a/b"), (ScanFlags{true, false, true}));
    auto kids = index.children("a");
    std::vector<std::string> names;
    for (const auto& k : *kids)
        names.push_back(k.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b"}));
    EXPECT_EQ((*kids)[3].flags, (ScanFlags{true, false, true}));
    // The empty path is not a child of itself.
    std::vector<std::string> top;
    for (const auto& k : *index.children(""))
        top.push_back(k.name);
    EXPECT_EQ(top, (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(index.entry(""), (ScanFlags{true, false, true}));
    EXPECT_TRUE(index.children("missing")->empty());
    EXPECT_EQ(index.children("a").get(), kids.get());  // shared, not copied
}

TEST(ScanIndexTest, EmptyListingAndRawLookups) {
    ScanIndex empty = ScanIndex::build({});
    EXPECT_EQ(empty.entry(""), (ScanFlags{true, false, false}));
    EXPECT_EQ(empty.listed_entry(""), std::nullopt);

    ScanIndex index = ScanIndex::build({{"y", {false, true, false}}, {"d", {true, false, false}}});
    EXPECT_EQ(index.lookup("x/../y"), (ScanFlags{false, true, false}));
    EXPECT_EQ(index.lookup("../y"), std::nullopt);
    EXPECT_EQ(index.list_dir("y"), std::nullopt);  // a file
    auto d = index.list_dir("d/");
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE((*d)->empty());
    auto root = index.list_dir(".");
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ((*root)->size(), 2u);
}

TEST(SegmentPatternTest, Compile) {
    using Kind = SegmentPattern::Token::Kind;
    auto kinds = [](const SegmentPattern& p) {
        std::vector<Kind> out;
        for (const auto& t : p.tokens())
            out.push_back(t.kind);
        return out;
    };
    EXPECT_EQ(kinds(compile_segment("a**b", true)),
              (std::vector<Kind>{Kind::Char, Kind::Star, Kind::Char}));
    EXPECT_EQ(kinds(compile_segment("", true)), (std::vector<Kind>{}));
    EXPECT_EQ(kinds(compile_segment("[abc", true)),
              (std::vector<Kind>{Kind::Char, Kind::Char, Kind::Char, Kind::Char}));
    auto cls = compile_segment("[!a-c]", true);
    ASSERT_EQ(cls.tokens().size(), 1u);
    EXPECT_TRUE(cls.tokens()[0].negated);
}

TEST(SegmentPatternTest, Matches) {
    struct Case {
        const char* pattern;
        bool case_sensitive;
        const char* name;
        bool matches;
    };
    // Case-sensitive rows agree with fnmatch.fnmatchcase.
    const Case cases[] = {
        {"*.py", true, "x.py", true},
        {"*.py", true, "x.pyc", false},
        {"*.py", true, ".py", true},
        {"a*b*c", true, "abbbc", true},
        {"a*b*c", true, "abcb", false},
        {"?", true, "\xc3\xa9", true},
        {"??", true, "\xc3\xa9", false},
        {"[]a]", true, "]", true},
        {"[]a]", true, "a", true},
        {"[]a]", true, "b", false},
        {"[!a-c]", true, "d", true},
        {"[!a-c]", true, "b", false},
        {"[abc", true, "[abc", true},
        {"[abc", true, "a", false},
        {"x[", true, "x[", true},
        {"[a-]", true, "-", true},
        {"*", true, "", true},
        {"", true, "", true},
        {"", true, "a", false},
        {"FOO", false, "foo", true},
        {"FOO", true, "foo", false},
        {"[A-C]x", false, "bX", true},
        {"[A-C]x", true, "bX", false},
        {"*\xc3\x89", false, "caf\xc3\xa9", true},
        {"STRASSE", false,
         "stra\xc3\x9f"
         "e",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compile_segment(c.pattern, c.case_sensitive).matches(c.name), c.matches)
            << c.pattern << " / " << c.name;
    }
}

std::vector<std::string> split(std::string_view pattern) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t slash = pattern.find('/', start);
        out.emplace_back(pattern.substr(start, slash - start));
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

TEST(GlobCompile, StepChains) {
    using Kind = GlobStep::Kind;
    auto segs = split("a/*.py");
    auto table = compile_glob(segs, std::nullopt, false);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0]->kind, Kind::Literal);
    EXPECT_EQ(table[0]->literal, "a/");
    EXPECT_EQ(table[0]->next, 1u);
    EXPECT_EQ(table[1]->kind, Kind::Pattern);
    EXPECT_EQ(table[2]->kind, Kind::End);

    auto insensitive = compile_glob(segs, false, false);
    EXPECT_EQ(insensitive[0]->kind, Kind::Pattern);
    EXPECT_FALSE(insensitive[0]->pattern->case_sensitive());
    EXPECT_EQ(insensitive[1]->kind, Kind::Pattern);

    auto literal_run = compile_glob(split("a/b/c"), std::nullopt, false);
    EXPECT_EQ(literal_run[0]->literal, "a/b/c");
    EXPECT_EQ(literal_run[0]->next, 3u);
    EXPECT_FALSE(literal_run[1].has_value());
    EXPECT_EQ(literal_run[3]->kind, Kind::End);

    auto rec = split("**/**/x");
    auto no_tail = compile_glob(rec, std::nullopt, false);
    EXPECT_EQ(no_tail[0]->kind, Kind::Recursive);
    EXPECT_FALSE(no_tail[0]->tail.has_value());
    EXPECT_EQ(no_tail[0]->next, 2u);
    EXPECT_EQ(no_tail[2]->kind, Kind::Literal);
    auto with_tail = compile_glob(rec, std::nullopt, true);
    ASSERT_TRUE(with_tail[0]->tail.has_value());
    ASSERT_EQ(with_tail[0]->tail->size(), 2u);
    EXPECT_TRUE((*with_tail[0]->tail)[0].is_marker());
    EXPECT_TRUE((*with_tail[0]->tail)[1].pattern->matches("x"));
    EXPECT_EQ(with_tail[0]->next, 3u);

    auto lone = compile_glob(split("**"), std::nullopt, true);
    EXPECT_FALSE(lone[0]->tail.has_value());  // only the first marker: dropped
    auto pass = compile_glob(split("./*"), true, false);
    EXPECT_EQ(pass[0]->kind, Kind::PassThrough);
    EXPECT_EQ(pass[1]->kind, Kind::AnyName);
}

TEST(GlobCompile, Plan) {
    auto plan = GlobPlan::make("/r", split("a/**/../b"), std::nullopt, false);
    EXPECT_TRUE(plan.recursive);
    EXPECT_EQ(plan.depth, 3u);
    EXPECT_TRUE(plan.has_inner_name);
    auto flat = GlobPlan::make("/r", split("*.py"), true, false);
    EXPECT_FALSE(flat.recursive);
    EXPECT_FALSE(flat.has_inner_name);
    EXPECT_TRUE(GlobPlan::make("/r", split("*.py"), true, true).has_inner_name);
}

TEST(GlobTail, MatchesComponents) {
    std::vector<TailElement> tail;
    tail.push_back({});
    tail.push_back({compile_segment("*.py", true)});
    EXPECT_TRUE(match_tail(tail, "x.py"));
    EXPECT_TRUE(match_tail(tail, "d/e/x.py"));
    EXPECT_FALSE(match_tail(tail, "d/e/x.pyc"));
    EXPECT_FALSE(match_tail(tail, ""));

    std::vector<TailElement> ends_in_marker;
    ends_in_marker.push_back({compile_segment("d", true)});
    ends_in_marker.push_back({});
    EXPECT_FALSE(match_tail(ends_in_marker, "d"));
    EXPECT_TRUE(match_tail(ends_in_marker, "d/x"));
    EXPECT_TRUE(match_tail(ends_in_marker, "d/x/y"));
    EXPECT_FALSE(match_tail(ends_in_marker, "e/x"));
}

GraphValue answer(std::function<NodeId(OrvikGraph&)> build) {
    OrvikGraph g;
    NodeId root = build(g);
    return *GraphValue::make(std::move(g), root);
}

NodeId entry(OrvikGraph& g, std::string path, bool d, bool f, bool s) {
    NodeId p = g.push(node::String{std::move(path)});
    NodeId a = g.push(node::Bool{d});
    NodeId b = g.push(node::Bool{f});
    NodeId c = g.push(node::Bool{s});
    return g.push(node::Tuple{{p, a, b, c}});
}

TEST(ScanAnswerTest, Entries) {
    auto value = answer([](OrvikGraph& g) {
        NodeId e1 = entry(g, "sub/../x", true, false, false);
        NodeId p = g.push(node::Path{"y/"});
        NodeId t = g.push(node::Bool{true});
        NodeId f = g.push(node::Bool{false});
        NodeId e2 = g.push(node::List{{p, f, t, f}});
        return g.push(node::List{{e1, e2}});
    });
    auto result = scan_answer_from_graph(value);
    ASSERT_TRUE(result.has_value()) << result.error();
    auto& entries = std::get<ScanEntries>(*result).entries;
    EXPECT_EQ(entries,
              (std::vector<ScanEntry>{{"x", {true, false, false}}, {"y", {false, true, false}}}));
}

TEST(ScanAnswerTest, Matches) {
    auto value = answer([](OrvikGraph& g) {
        std::vector<NodeId> items;
        for (const char* m : {"d/", "d//", "./", "a/b"})
            items.push_back(g.push(node::String{m}));
        NodeId list = g.push(node::List{items});
        NodeId key = g.push(node::String{"matches"});
        return g.push(node::Dict{{{key, list}}});
    });
    auto result = scan_answer_from_graph(value);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(std::get<GlobMatches>(*result).paths,
              (std::vector<std::string>{"d/", "d/", "", "a/b"}));

    auto empty = answer([](OrvikGraph& g) {
        NodeId list = g.push(node::List{});
        NodeId key = g.push(node::String{"matches"});
        return g.push(node::Dict{{{key, list}}});
    });
    EXPECT_TRUE(std::get<GlobMatches>(*scan_answer_from_graph(empty)).paths.empty());
    auto no_entries = answer([](OrvikGraph& g) { return g.push(node::List{}); });
    EXPECT_TRUE(std::get<ScanEntries>(*scan_answer_from_graph(no_entries)).entries.empty());
}

TEST(ScanAnswerTest, Refusals) {
    const std::string list_msg =
        "expected a list of (path, is_dir, is_file, is_symlink) tuples, got ";
    const std::string dict_msg = "expected {'matches': [path, ...]}, got a different dict";
    struct Case {
        const char* what;
        std::function<NodeId(OrvikGraph&)> build;
        std::string message;
    };
    std::vector<Case> cases = {
        {"tuple root", [](OrvikGraph& g) { return g.push(node::Tuple{}); }, list_msg + "tuple"},
        {"matches to a tuple",
         [](OrvikGraph& g) {
             NodeId t = g.push(node::Tuple{});
             NodeId k = g.push(node::String{"matches"});
             return g.push(node::Dict{{{k, t}}});
         },
         dict_msg},
        {"two pairs",
         [](OrvikGraph& g) {
             NodeId t = g.push(node::List{});
             NodeId k = g.push(node::String{"matches"});
             return g.push(node::Dict{{{k, t}, {k, t}}});
         },
         dict_msg},
        {"escaping entry",
         [](OrvikGraph& g) { return g.push(node::List{{entry(g, "../x", true, false, false)}}); },
         "scan entry path \"../x\" is not relative to the scan root"},
        {"absolute entry",
         [](OrvikGraph& g) { return g.push(node::List{{entry(g, "/etc", true, false, false)}}); },
         "scan entry path \"/etc\" is not relative to the scan root"},
        {"int flag",
         [](OrvikGraph& g) {
             NodeId p = g.push(node::String{"x"});
             NodeId one = g.push(node::Int{1});
             NodeId f = g.push(node::Bool{false});
             return g.push(node::List{{g.push(node::Tuple{{p, one, f, f}})}});
         },
         "expected (path, is_dir, is_file, is_symlink) tuples, got tuple"},
        {"three elements",
         [](OrvikGraph& g) {
             NodeId p = g.push(node::String{"x"});
             NodeId f = g.push(node::Bool{false});
             return g.push(node::List{{g.push(node::List{{p, f, f}})}});
         },
         "expected (path, is_dir, is_file, is_symlink) tuples, got list"},
        {"escaping match",
         [](OrvikGraph& g) {
             NodeId m = g.push(node::String{"a/../.."});
             NodeId list = g.push(node::List{{m}});
             NodeId k = g.push(node::String{"matches"});
             return g.push(node::Dict{{{k, list}}});
         },
         "glob match \"a/../..\" is not relative to the scan root"},
        {"root match",
         [](OrvikGraph& g) {
             NodeId m = g.push(node::String{"/"});
             NodeId list = g.push(node::List{{m}});
             NodeId k = g.push(node::String{"matches"});
             return g.push(node::Dict{{{k, list}}});
         },
         "glob match \"/\" is not relative to the scan root"},
        {"int match",
         [](OrvikGraph& g) {
             NodeId m = g.push(node::Int{3});
             NodeId list = g.push(node::List{{m}});
             NodeId k = g.push(node::String{"matches"});
             return g.push(node::Dict{{{k, list}}});
         },
         "expected glob matches to be paths, got int"},
    };
    for (auto& c : cases) {
        auto result = scan_answer_from_graph(answer(c.build));
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error(), c.message) << c.what;
    }
}

TEST(ScanAnswerTest, SizeEstimate) {
    auto value = answer([](OrvikGraph& g) {
        NodeId a = entry(g, "abc", false, true, false);
        NodeId b = entry(g, "abcde", false, true, false);
        return g.push(node::List{{a, b}});
    });
    EXPECT_EQ(scan_answer_size_estimate(value), 344u);
    auto other = answer([](OrvikGraph& g) { return g.push(node::Int{1}); });
    EXPECT_EQ(scan_answer_size_estimate(other), 0u);
    auto odd = answer([](OrvikGraph& g) {
        NodeId i = g.push(node::Int{1});
        NodeId s = g.push(node::String{"xy"});
        return g.push(node::List{{i, s}});
    });
    EXPECT_EQ(scan_answer_size_estimate(odd), 160u + 160 + 6);
}

TEST(GlobPrefixTest, LiteralBase) {
    std::vector<std::string> abc = {"a", "b", "*.py"};
    auto p = glob_literal_prefix(abc, std::nullopt);
    EXPECT_EQ(p.base, "a/b");
    EXPECT_EQ(p.rest, 2u);
    auto cs = glob_literal_prefix(abc, true);
    EXPECT_EQ(cs.base, "");
    EXPECT_EQ(cs.rest, 0u);
    std::vector<std::string> dots = {".", "src", "**", "x"};
    auto d = glob_literal_prefix(dots, std::nullopt);
    EXPECT_EQ(d.base, "./src");
    EXPECT_EQ(d.rest, 2u);
    std::vector<std::string> all = {"a", "b"};
    EXPECT_EQ(glob_literal_prefix(all, std::nullopt).rest, 2u);
}

TEST(JoinScanPath, Joins) {
    EXPECT_EQ(join_scan_path("a", "b"), "a/b");
    EXPECT_EQ(join_scan_path("a/", "b"), "a/b");
    EXPECT_EQ(join_scan_path("", "b"), "b");
}

}  // namespace
