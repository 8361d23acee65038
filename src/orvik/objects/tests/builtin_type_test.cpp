#include "orvik/objects/builtin_type.h"
#include "orvik/objects/builtin_names.h"

#include <gtest/gtest.h>

#include <set>

namespace orvik {
namespace {

TEST(BuiltinType, NumbersAndNames) {
    struct Case {
        Type t;
        unsigned number;
        std::string_view name;
    };
    for (const Case& c : std::vector<Case>{{Type::Ellipsis, 0, "ellipsis"},
                                           {Type::Range, 8, "range"},
                                           {Type::Str, 14, "str"},
                                           {Type::Dict, 19, "dict"},
                                           {Type::Deque, 59, "collections.deque"},
                                           {Type::Object, 72, "object"},
                                           {Type::Exception, 104, "Exception"},
                                           {Type::TypeError, 140, "TypeError"},
                                           {Type::CsvError, 144, "_csv.Error"},
                                           {Type::StatisticsError, 159, "statistics.StatisticsError"},
                                           {Type::Map, 160, "map"},
                                           {Type::Task, 162, "_asyncio.Task"},
                                           {Type::InvalidStateError, 163,
                                            "asyncio.exceptions.InvalidStateError"}}) {
        EXPECT_EQ(static_cast<unsigned>(c.t), c.number);
        EXPECT_EQ(type_name(c.t), c.name);
    }
    std::set<std::string_view> names;
    for (unsigned i = 0; i < kTypeCount; ++i) names.insert(type_name(static_cast<Type>(i)));
    EXPECT_EQ(names.size(), kTypeCount);
}

TEST(BuiltinType, ExceptionTypesMapBothWays) {
    unsigned exception_types = 0;
    for (unsigned i = 0; i < kTypeCount; ++i) {
        const Type t = static_cast<Type>(i);
        const auto exc = type_exc_type(t);
        if (!exc) continue;
        ++exception_types;
        EXPECT_EQ(exc_type_builtin_type(*exc), t);
        // An exception type's Python name is the type's name.
        EXPECT_EQ(types::exc_type_name(*exc), type_name(t));
    }
    EXPECT_EQ(exception_types, types::kExcTypeCount);
    EXPECT_FALSE(type_exc_type(Type::Map).has_value());
    EXPECT_EQ(as_builtin_type(builtin_type_value(Type::Int)), Type::Int);
    EXPECT_FALSE(as_builtin_type(builtin_function_value(types::Builtins::Len)).has_value());
    EXPECT_FALSE(as_builtin_type(Value::integer(3)).has_value());
}

TEST(BuiltinType, BuiltinNameIndex) {
    const std::span<const BuiltinNameEntry> index = builtin_name_index();
    ASSERT_EQ(index.size(), 52u);
    EXPECT_EQ(index.front().name, "ArithmeticError");
    EXPECT_EQ(index.back().name, "type");
    for (size_t i = 1; i < index.size(); ++i) EXPECT_LT(index[i - 1].name, index[i].name);
    struct Case {
        std::string_view name;
        std::optional<Type> type;
    };
    const Case cases[] = {
        {"iter", Type::Iterator},    {"iterator", std::nullopt},   {"int", Type::Int},
        {"Int", std::nullopt},       {"in", std::nullopt},         {"", std::nullopt},
        {"Random", std::nullopt},    {"function", std::nullopt},   {"FrozenInstanceError", std::nullopt},
        {"map", Type::Map},          {"filter", Type::Filter},     {"property", Type::Property},
        {"object", Type::Object},    {"ValueError", Type::ValueError}, {"TypeError", Type::TypeError},
        {"Exception", Type::Exception}, {"json.JSONDecodeError", std::nullopt},
        {"io.UnsupportedOperation", std::nullopt}, {"re.PatternError", std::nullopt},
        {"StatisticsError", std::nullopt}, {"typee", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(builtin_type_by_name(c.name), c.type) << c.name;
    // Every entry finds itself.
    for (const BuiltinNameEntry& e : index) EXPECT_EQ(builtin_type_by_name(e.name), e.type) << e.name;
}

}  // namespace
}  // namespace orvik
