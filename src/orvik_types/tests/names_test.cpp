#include "orvik_types/names.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace orvik::types;

TEST(ExcTypeNames, FixedMembersAndPrefixedNames) {
    EXPECT_EQ(exc_type_name(ExcType::Exception), "Exception");
    EXPECT_EQ(exc_type_name(ExcType::ZeroDivisionError), "ZeroDivisionError");
    EXPECT_EQ(exc_type_name(ExcType::JsonDecodeError), "json.JSONDecodeError");
    EXPECT_EQ(exc_type_name(ExcType::UnsupportedOperation), "io.UnsupportedOperation");
    EXPECT_EQ(exc_type_name(ExcType::CsvError), "_csv.Error");
    EXPECT_EQ(exc_type_name(ExcType::DecimalDivisionByZero), "decimal.DivisionByZero");
    EXPECT_EQ(exc_type_name(ExcType::InvalidStateError), "asyncio.exceptions.InvalidStateError");
    EXPECT_EQ(static_cast<int>(ExcType::InvalidStateError), 56);
    EXPECT_EQ(static_cast<int>(ExcType::RePatternError), 37);
    EXPECT_EQ(exc_type_member_name(ExcType::JsonDecodeError), "JsonDecodeError");
}

TEST(ExcTypeNames, FormatLikeTextArguments) {
    EXPECT_EQ(fmt::format("{:>12}", ExcType::CsvError), "  _csv.Error");
    EXPECT_EQ(fmt::format("{:.4}", ExcType::CsvError), "_csv");
    EXPECT_EQ(fmt::format("[{:<8}]", Builtins::Len), "[len     ]");
}

TEST(BuiltinsNames, NumbersAndLookup) {
    EXPECT_EQ(builtins_from_name("len"), Builtins::Len);
    EXPECT_EQ(static_cast<int>(*builtins_from_name("len")), 14);
    EXPECT_EQ(static_cast<int>(*builtins_from_name("type.mro")), 41);
    EXPECT_EQ(static_cast<int>(*builtins_from_name("type")), 30);
    EXPECT_EQ(builtins_from_name("print "), std::nullopt);
    EXPECT_EQ(builtins_from_name("Len"), std::nullopt);
    for (size_t i = 0; i < kBuiltinsCount; ++i) {
        auto f = static_cast<Builtins>(i);
        EXPECT_EQ(builtins_from_name(builtins_name(f)), f);
    }
}

TEST(GraphBuiltinTypeNames, FromNameCases) {
    struct Case {
        const char* name;
        std::optional<GraphBuiltinType> type;
    };
    const Case cases[] = {
        {"ZeroDivisionError", GraphBuiltinType::exception(ExcType::ZeroDivisionError)},
        {"json.JSONDecodeError", GraphBuiltinType::exception(ExcType::JsonDecodeError)},
        {"JsonDecodeError", std::nullopt},
        {"Int", std::nullopt},
        {"builtins.int", std::nullopt},
        {"int ", std::nullopt},
        {"", std::nullopt},
        {"type", GraphBuiltinType(GraphBuiltinKind::Type)},
        {"object", GraphBuiltinType(GraphBuiltinKind::Object)},
        {"PosixPath", GraphBuiltinType(GraphBuiltinKind::Path)},
        {"itertools.combinations_with_replacement",
         GraphBuiltinType(GraphBuiltinKind::ItertoolsCombinationsWithReplacement)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GraphBuiltinType::from_name(c.name), c.type) << c.name;
}

TEST(GraphBuiltinTypeNames, CodesFollowTheRule) {
    EXPECT_EQ(GraphBuiltinType(GraphBuiltinKind::Ellipsis).code(), 57);
    EXPECT_EQ(GraphBuiltinType(GraphBuiltinKind::Type).code(), 58);
    EXPECT_EQ(GraphBuiltinType(GraphBuiltinKind::Decimal).code(), 142);
    EXPECT_EQ(GraphBuiltinType::exception(ExcType::KeyError).code(), 9);
    EXPECT_EQ(GraphBuiltinType::from_code(86), std::nullopt);
    EXPECT_EQ(GraphBuiltinType::from_code(143), std::nullopt);
    EXPECT_EQ(GraphBuiltinType::from_code(9)->exc_type(), ExcType::KeyError);
}

TEST(GraphBuiltinTypeNames, NameAndFromNameAreInverseOverAllNames) {
    std::set<std::string_view> seen;
    int count = 0;
    for (int code = 0; code < 256; ++code) {
        auto type = GraphBuiltinType::from_code(static_cast<uint8_t>(code));
        if (!type) continue;
        ++count;
        std::string_view name = type->name();
        EXPECT_TRUE(seen.insert(name).second) << "duplicate name " << name;
        EXPECT_EQ(GraphBuiltinType::from_name(name), type) << name;
    }
    EXPECT_EQ(count, 142);
}

TEST(ModuleNames, StandardNamesAndIdentifiers) {
    EXPECT_EQ(STANDARD_MODULE_NAMES.size(), 33u);
    EXPECT_EQ(classify_module_head("stat"), ModuleHead::StandardModule);
    EXPECT_EQ(classify_module_head("_stat"), ModuleHead::StandardModule);
    EXPECT_EQ(classify_module_head("ospath"), ModuleHead::OrdinaryIdentifier);
    EXPECT_EQ(classify_module_head("my-lib"), ModuleHead::NotAnIdentifier);
    EXPECT_EQ(classify_module_head("class"), ModuleHead::NotAnIdentifier);
    EXPECT_EQ(classify_module_head("match"), ModuleHead::OrdinaryIdentifier);  // soft keyword
    EXPECT_EQ(classify_module_head("1abc"), ModuleHead::NotAnIdentifier);
    EXPECT_EQ(classify_module_head(""), ModuleHead::NotAnIdentifier);
    EXPECT_EQ(classify_module_head("_x9"), ModuleHead::OrdinaryIdentifier);
    EXPECT_EQ(classify_module_head("\xc3\xa9t\xc3\xa9"), ModuleHead::OrdinaryIdentifier);  // été
    EXPECT_EQ(classify_module_head("\xe2\x82\xac"), ModuleHead::NotAnIdentifier);          // €
    EXPECT_EQ(classify_module_head("a\xcc\x81"), ModuleHead::OrdinaryIdentifier);  // combining
    EXPECT_EQ(classify_module_head("\xcc\x81"
                                   "a"),
              ModuleHead::NotAnIdentifier);
    EXPECT_EQ(classify_module_head("a\xff"), ModuleHead::NotAnIdentifier);
}

// How the worker checks an import-stub key: the head, then every further component.
std::optional<StubNameError> check_stub_key(std::string_view key) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = key.find('.', start);
        parts.push_back(key.substr(start, dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (classify_module_head(parts[0]) != ModuleHead::OrdinaryIdentifier) {
        return stub_name_error(key, parts[0]);
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!is_python_identifier(parts[i])) return stub_name_error(key, parts[i]);
    }
    return std::nullopt;
}

TEST(ModuleNames, StubKeyRefusals) {
    auto os = check_stub_key("os.path");
    ASSERT_TRUE(os.has_value());
    EXPECT_EQ(*os, (StubNameError{StubNameError::Kind::ProvidedModule, "os"}));
    EXPECT_EQ(
        os->message(),
        "module \"os\" is provided by the sandbox or its type checker and cannot be replaced");
    auto dash = check_stub_key("my-lib");
    EXPECT_EQ(*dash, (StubNameError{StubNameError::Kind::NotAnIdentifier, "my-lib"}));
    EXPECT_EQ(fmt::format("{}", *dash), "module name \"my-lib\" is not a valid identifier");
    auto kw = check_stub_key("pkg.class");
    EXPECT_EQ(*kw, (StubNameError{StubNameError::Kind::NotAnIdentifier, "pkg.class"}));
    EXPECT_EQ(check_stub_key("mypkg.sub"), std::nullopt);
    EXPECT_EQ(StubNameError({StubNameError::Kind::NotAnIdentifier, "a\"b\n"}).message(),
              "module name \"a\\\"b\\n\" is not a valid identifier");
}

}  // namespace
