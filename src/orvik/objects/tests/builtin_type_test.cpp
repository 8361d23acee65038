#include "orvik/objects/builtin_type.h"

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

}  // namespace
}  // namespace orvik
