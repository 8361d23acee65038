// The bytecode compiler: listings of compiled modules and functions, written out by hand from the
// instruction layouts each construct compiles to, and the compile-time limits at their edges.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvik/bytecode/compiler/compiler.h"
#include "orvik/bytecode/compiler/tests/compiled_source.h"
#include "orvik/bytecode/disassembler.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/intern/interns.h"
#include "orvik/parse/parse.h"
#include "orvik/prepare/preparer.h"
#include "orvik/runtime/name_map.h"

namespace orvik {
namespace {

using testing::Compiled;

struct ListingCase {
    const char* source;
    std::initializer_list<std::string_view> globals;
    const char* listing;
};

// Module-level code: expressions, names, calls and statements.
TEST(Compiler, ModuleListings) {
    const ListingCase cases[] = {
        {"", {}, "     0  LoadNone\n     1  ReturnValue\n"},
        // The chained comparison keeps the middle operand for the next step and drops it on the
        // way out of a false step.
        {"a < b < c", {"a", "b", "c"},
         "     0  LoadGlobal 0\n"
         "     3  LoadGlobal 1\n"
         "     6  Dup\n"
         "     7  Rot3\n"
         "     8  CompareLt\n"
         "     9  JumpIfFalseOrPop 7 (to 19)\n"
         "    12  LoadGlobal 2\n"
         "    15  CompareLt\n"
         "    16  Jump 2 (to 21)\n"
         "    19  Rot2\n"
         "    20  Pop\n"
         "    21  ReturnValue\n"},
        // The module's final expression is its result.
        {"len(x)", {"x"},
         "     0  LoadGlobal 0\n"
         "     3  CallBuiltinFunction 14 1\n"
         "     6  ReturnValue\n"},
        {"f(*a)", {"f", "a"},
         "     0  LoadGlobalCallable 0 'f'\n"
         "     5  BuildList 0\n"
         "     8  LoadGlobal 1\n"
         "    11  ListExtend\n"
         "    12  ListToTuple\n"
         "    13  CallFunctionExtended 0\n"
         "    15  ReturnValue\n"},
        {"f(**m)", {"f", "m"},
         "     0  LoadGlobalCallable 0 'f'\n"
         "     5  BuildList 0\n"
         "     8  ListToTuple\n"
         "     9  BuildDict 0\n"
         "    12  LoadGlobal 1\n"
         "    15  DictMerge 'f'\n"
         "    18  CallFunctionExtended 1\n"
         "    20  ReturnValue\n"},
        {"f(a, k=1)", {"f", "a"},
         "     0  LoadGlobalCallable 0 'f'\n"
         "     5  LoadGlobal 1\n"
         "     8  LoadSmallInt 1\n"
         "    10  CallFunctionKw 1 ['k']\n"
         "    15  ReturnValue\n"},
        {"f(a, b, c)", {"f", "a", "b", "c"},
         "     0  LoadGlobalCallable 0 'f'\n"
         "     5  LoadGlobal 1\n"
         "     8  LoadGlobal 2\n"
         "    11  LoadGlobal 3\n"
         "    14  CallFunction 3\n"
         "    16  ReturnValue\n"},
        {"o.m(1, *r, x=2)", {"o", "r"},
         "     0  LoadGlobal 0\n"
         "     3  LoadSmallInt 1\n"
         "     5  BuildList 1\n"
         "     8  LoadGlobal 1\n"
         "    11  ListExtend\n"
         "    12  ListToTuple\n"
         "    13  LoadConst 0\n"
         "    16  LoadSmallInt 2\n"
         "    18  BuildDict 1\n"
         "    21  CallAttrExtended 'm' 1\n"
         "    25  ReturnValue\n"},
        // Small integers are immediates; others are constants.
        {"x = 127\nx = 128\nx = -129", {"x"},
         "     0  LoadSmallInt 127\n"
         "     2  StoreGlobal 0\n"
         "     5  LoadConst 0\n"
         "     8  StoreGlobal 0\n"
         "    11  LoadConst 1\n"
         "    14  UnaryNeg\n"
         "    15  StoreGlobal 0\n"
         "    18  LoadNone\n"
         "    19  ReturnValue\n"},
        // `and` and `or` keep the deciding value on the stack.
        {"a and b or c", {"a", "b", "c"},
         "     0  LoadGlobal 0\n"
         "     3  JumpIfFalseOrPop 3 (to 9)\n"
         "     6  LoadGlobal 1\n"
         "     9  JumpIfTrueOrPop 3 (to 15)\n"
         "    12  LoadGlobal 2\n"
         "    15  ReturnValue\n"},
        {"x += 1\na[i] += v", {"x", "a", "i", "v"},
         "     0  LoadGlobal 0\n"
         "     3  LoadSmallInt 1\n"
         "     5  InplaceAdd\n"
         "     6  StoreGlobal 0\n"
         "     9  LoadGlobal 1\n"
         "    12  LoadGlobal 2\n"
         "    15  Dup2\n"
         "    16  BinarySubscr\n"
         "    17  LoadGlobal 3\n"
         "    20  InplaceAdd\n"
         "    21  Rot3\n"
         "    22  StoreSubscr\n"
         "    23  LoadNone\n"
         "    24  ReturnValue\n"},
        {"a = b = f()", {"a", "b", "f"},
         "     0  LoadGlobalCallable 2 'f'\n"
         "     5  CallFunction 0\n"
         "     7  Dup\n"
         "     8  StoreGlobal 0\n"
         "    11  StoreGlobal 1\n"
         "    14  LoadNone\n"
         "    15  ReturnValue\n"},
        // A pair stored into two targets changes places on the stack; no tuple is made.
        {"a, b = b, a\nx, (y, z) = z, (y, x)", {"a", "b", "x", "y", "z"},
         "     0  LoadGlobal 1\n"
         "     3  LoadGlobal 0\n"
         "     6  Rot2\n"
         "     7  StoreGlobal 0\n"
         "    10  StoreGlobal 1\n"
         "    13  LoadGlobal 4\n"
         "    16  LoadGlobal 3\n"
         "    19  LoadGlobal 2\n"
         "    22  BuildTuple 2\n"
         "    25  Rot2\n"
         "    26  StoreGlobal 2\n"
         "    29  UnpackSequence 2\n"
         "    31  StoreGlobal 3\n"
         "    34  StoreGlobal 4\n"
         "    37  LoadNone\n"
         "    38  ReturnValue\n"},
        {"a, *b, c = v", {"a", "b", "c", "v"},
         "     0  LoadGlobal 3\n"
         "     3  UnpackEx 1 1\n"
         "     6  StoreGlobal 0\n"
         "     9  StoreGlobal 1\n"
         "    12  StoreGlobal 2\n"
         "    15  LoadNone\n"
         "    16  ReturnValue\n"},
        {"o.a = 1", {"o"},
         "     0  LoadSmallInt 1\n"
         "     2  LoadGlobal 0\n"
         "     5  StoreAttr 'a'\n"
         "     8  LoadNone\n"
         "     9  ReturnValue\n"},
        {"x[1:]", {"x"},
         "     0  LoadGlobal 0\n"
         "     3  LoadSmallInt 1\n"
         "     5  LoadNone\n"
         "     6  LoadNone\n"
         "     7  BinarySlice\n"
         "     8  ReturnValue\n"},
        {"x[::-1]", {"x"},
         "     0  LoadGlobal 0\n"
         "     3  LoadNone\n"
         "     4  LoadNone\n"
         "     5  LoadSmallInt 1\n"
         "     7  UnaryNeg\n"
         "     8  BinarySlice\n"
         "     9  ReturnValue\n"},
        {"x[a:] = v", {"x", "a", "v"},
         "     0  LoadGlobal 2\n"
         "     3  LoadGlobal 0\n"
         "     6  LoadGlobal 1\n"
         "     9  LoadNone\n"
         "    10  LoadNone\n"
         "    11  StoreSlice\n"
         "    12  LoadNone\n"
         "    13  ReturnValue\n"},
        {"del x[:a]", {"x", "a"},
         "     0  LoadGlobal 0\n"
         "     3  LoadNone\n"
         "     4  LoadGlobal 1\n"
         "     7  LoadNone\n"
         "     8  DeleteSlice\n"
         "     9  LoadNone\n"
         "    10  ReturnValue\n"},
        // A slice inside a tuple key is a slice object.
        {"x[1:2, 3]", {"x"},
         "     0  LoadGlobal 0\n"
         "     3  LoadSmallInt 1\n"
         "     5  LoadSmallInt 2\n"
         "     7  LoadNone\n"
         "     8  BuildSlice\n"
         "     9  LoadSmallInt 3\n"
         "    11  BuildTuple 2\n"
         "    14  BinarySubscr\n"
         "    15  ReturnValue\n"},
        {"[*a, 1]", {"a"},
         "     0  BuildList 0\n"
         "     3  LoadGlobal 0\n"
         "     6  ListExtend\n"
         "     7  LoadSmallInt 1\n"
         "     9  ListAppend 0\n"
         "    11  ReturnValue\n"},
        {"{**m, 'k': 1}", {"m"},
         "     0  BuildDict 0\n"
         "     3  LoadGlobal 0\n"
         "     6  DictUpdate 0\n"
         "     8  LoadConst 0\n"
         "    11  LoadSmallInt 1\n"
         "    13  DictSetItem 0\n"
         "    15  ReturnValue\n"},
        {"1j", {},
         "     0  LoadConst 0\n"
         "     3  LoadConst 1\n"
         "     6  CallBuiltinType 14 2\n"
         "     9  ReturnValue\n"},
        {"a if t else b", {"a", "t", "b"},
         "     0  LoadGlobal 1\n"
         "     3  JumpIfFalse 6 (to 12)\n"
         "     6  LoadGlobal 0\n"
         "     9  Jump 3 (to 15)\n"
         "    12  LoadGlobal 2\n"
         "    15  ReturnValue\n"},
        {"global x\nraise E\nx = 1", {"x", "E"},
         "     0  LoadGlobal 1\n"
         "     3  Raise\n"},
        {"import a.b.c\nimport a.b as m", {"a", "m"},
         "     0  LoadModule 'a'\n"
         "     3  Dup\n"
         "     4  LoadSubmodule 'b' 'a.b'\n"
         "     9  LoadSubmodule 'c' 'a.b.c'\n"
         "    14  Pop\n"
         "    15  StoreGlobal 0\n"
         "    18  LoadModule 'a'\n"
         "    21  LoadSubmodule 'b' 'a.b'\n"
         "    26  StoreGlobal 1\n"
         "    29  LoadNone\n"
         "    30  ReturnValue\n"},
        {"from m import x, y", {"x", "y"},
         "     0  LoadModule 'm'\n"
         "     3  Dup\n"
         "     4  LoadAttrImport 'x'\n"
         "     7  StoreGlobal 0\n"
         "    10  LoadAttrImport 'y'\n"
         "    13  StoreGlobal 1\n"
         "    16  LoadNone\n"
         "    17  ReturnValue\n"},
        {"from m import *", {},
         "     0  LoadModule 'm'\n"
         "     3  ImportStar 0\n"
         "     5  GetIter\n"
         "     6  ForIter 7 (to 16)\n"
         "     9  ImportStar 1\n"
         "    11  ImportStar 2\n"
         "    13  Jump -10 (to 6)\n"
         "    16  Pop\n"
         "    17  LoadNone\n"
         "    18  ReturnValue\n"},
        // f-strings: literal pieces, fields with their conversion and format flags.
        {"f'a{x}b'", {"x"},
         "     0  LoadConst 0\n"
         "     3  LoadGlobal 0\n"
         "     6  FormatValue 0\n"
         "     8  LoadConst 1\n"
         "    11  BuildFString 3\n"
         "    14  ReturnValue\n"},
        {"f'{x=}'", {"x"},
         "     0  LoadConst 0\n"
         "     3  LoadGlobal 0\n"
         "     6  FormatValue 2\n"
         "     8  BuildFString 2\n"
         "    11  ReturnValue\n"},
        {"f'{x=:>5}'", {"x"},
         "     0  LoadConst 0\n"
         "     3  LoadGlobal 0\n"
         "     6  LoadConst 1\n"
         "     9  FormatValue 12\n"
         "    11  BuildFString 2\n"
         "    14  ReturnValue\n"},
        {"f'{x!s:>5}'", {"x"},
         "     0  LoadGlobal 0\n"
         "     3  LoadConst 0\n"
         "     6  FormatValue 13\n"
         "     8  BuildFString 1\n"
         "    11  ReturnValue\n"},
        // The nested field is formatted on its own and is the whole spec: no join.
        {"f'{x:{w}}'", {"x", "w"},
         "     0  LoadGlobal 0\n"
         "     3  LoadGlobal 1\n"
         "     6  FormatValue 0\n"
         "     8  FormatValue 4\n"
         "    10  BuildFString 1\n"
         "    13  ReturnValue\n"},
        {"f'{x:{w}x}'", {"x", "w"},
         "     0  LoadGlobal 0\n"
         "     3  LoadGlobal 1\n"
         "     6  FormatValue 0\n"
         "     8  LoadConst 0\n"
         "    11  BuildFString 2\n"
         "    14  FormatValue 4\n"
         "    16  BuildFString 1\n"
         "    19  ReturnValue\n"},
        {"assert x", {"x"},
         "     0  LoadGlobal 0\n"
         "     3  JumpIfTrue 6 (to 12)\n"
         "     6  LoadConst 0\n"
         "     9  CallFunction 0\n"
         "    11  Raise\n"
         "    12  LoadNone\n"
         "    13  ReturnValue\n"},
    };
    for (const ListingCase& c : cases) {
        Compiled compiled(c.source, c.globals);
        EXPECT_EQ(compiled.module(), c.listing) << c.source;
    }
}

struct FunctionCase {
    const char* source;
    std::initializer_list<std::string_view> globals;
    const char* module;
    std::vector<const char*> functions;  // by function id
};

// Compares the module's listing and that of every function it defines.
void check_listings(std::span<const FunctionCase> cases) {
    for (const FunctionCase& c : cases) {
        Compiled compiled(c.source, c.globals);
        EXPECT_EQ(compiled.module(), c.module) << c.source;
        if (!compiled.code) continue;
        ASSERT_EQ(compiled.interner->function_count(), c.functions.size()) << c.source;
        for (size_t i = 0; i < c.functions.size(); ++i)
            EXPECT_EQ(compiled.function(static_cast<uint32_t>(i)), c.functions[i]) << c.source << " #" << i;
    }
}

// Definitions, closures, decorators and loops, with the code of every function they define.
TEST(Compiler, FunctionAndLoopListings) {
    const FunctionCase cases[] = {
        // Defaults are evaluated after the body is compiled, just before the function is made.
        {"def f(a=1, b=2):\n    return a\n", {"f"},
         "     0  LoadSmallInt 1\n"
         "     2  LoadSmallInt 2\n"
         "     4  MakeFunction 0 2\n"
         "     8  StoreGlobal 0\n"
         "    11  LoadNone\n"
         "    12  ReturnValue\n",
         {"     0  LoadLocal0\n     1  ReturnValue\n"}},
        // The inner function is registered first; the outer one passes its cell (slot 1).
        {"def f(x):\n    return lambda: x\n", {"f"},
         "     0  MakeFunction 1 0\n"
         "     4  StoreGlobal 0\n"
         "     7  LoadNone\n"
         "     8  ReturnValue\n",
         {"     0  LoadCell 0\n     3  ReturnValue\n",
          "     0  LoadLocal1\n     1  MakeClosure 0 0 1\n     6  ReturnValue\n"}},
        // Decorators are evaluated first and applied innermost first.
        {"@d1\n@d2\ndef f():\n    pass\n", {"d1", "d2", "f"},
         "     0  LoadGlobal 0\n"
         "     3  LoadGlobal 1\n"
         "     6  MakeFunction 0 0\n"
         "    10  CallFunction 1\n"
         "    12  CallFunction 1\n"
         "    14  StoreGlobal 2\n"
         "    17  LoadNone\n"
         "    18  ReturnValue\n",
         {"     0  LoadNone\n     1  ReturnValue\n"}},
        {"g = lambda a, b=2: a + b", {"g"},
         "     0  LoadSmallInt 2\n"
         "     2  MakeFunction 0 1\n"
         "     6  StoreGlobal 0\n"
         "     9  LoadNone\n"
         "    10  ReturnValue\n",
         {"     0  LoadLocal0\n     1  LoadLocal1\n     2  BinaryAdd\n     3  ReturnValue\n"}},
        // A return inside a for loop drops the iterator under the value.
        {"def f(xs):\n    for x in xs:\n        return x\n", {"f"},
         "     0  MakeFunction 0 0\n"
         "     4  StoreGlobal 0\n"
         "     7  LoadNone\n"
         "     8  ReturnValue\n",
         {"     0  LoadLocal0\n"
          "     1  GetIter\n"
          "     2  ForIter 6 (to 11)\n"
          "     5  StoreLocal 1\n"
          "     7  LoadLocal1\n"
          "     8  Rot2\n"
          "     9  Pop\n"
          "    10  ReturnValue\n"
          "    11  LoadNone\n"
          "    12  ReturnValue\n"}},
        // A return leaves both loops, dropping each iterator under the value.
        {"def f(a):\n    for x in a:\n        for y in a:\n            return y\n", {"f"},
         "     0  MakeFunction 0 0\n"
         "     4  StoreGlobal 0\n"
         "     7  LoadNone\n"
         "     8  ReturnValue\n",
         {"     0  LoadLocal0\n"
          "     1  GetIter\n"
          "     2  ForIter 18 (to 23)\n"
          "     5  StoreLocal 1\n"
          "     7  LoadLocal0\n"
          "     8  GetIter\n"
          "     9  ForIter 8 (to 20)\n"
          "    12  StoreLocal 2\n"
          "    14  LoadLocal2\n"
          "    15  Rot2\n"
          "    16  Pop\n"
          "    17  Rot2\n"
          "    18  Pop\n"
          "    19  ReturnValue\n"
          "    20  Jump -21 (to 2)\n"
          "    23  LoadNone\n"
          "    24  ReturnValue\n"}},
        // A break skips the else body; a continue jumps back to the test.
        {"while a:\n    if b:\n        break\n    continue\nelse:\n    c = 1\n", {"a", "b", "c"},
         "     0  LoadGlobal 0\n"
         "     3  JumpIfFalse 12 (to 18)\n"
         "     6  LoadGlobal 1\n"
         "     9  JumpIfFalse 3 (to 15)\n"
         "    12  Jump 8 (to 23)\n"
         "    15  Jump -18 (to 0)\n"
         "    18  LoadSmallInt 1\n"
         "    20  StoreGlobal 2\n"
         "    23  LoadNone\n"
         "    24  ReturnValue\n",
         {}},
        // A break out of a for loop drops the iterator first.
        {"for x in xs:\n    break\n", {"xs", "x"},
         "     0  LoadGlobal 0\n"
         "     3  GetIter\n"
         "     4  ForIter 7 (to 14)\n"
         "     7  StoreGlobal 1\n"
         "    10  Pop\n"
         "    11  Jump 0 (to 14)\n"
         "    14  LoadNone\n"
         "    15  ReturnValue\n",
         {}},
        {"if a:\n    b = 1\nelse:\n    b = 2\n", {"a", "b"},
         "     0  LoadGlobal 0\n"
         "     3  JumpIfFalse 8 (to 14)\n"
         "     6  LoadSmallInt 1\n"
         "     8  StoreGlobal 1\n"
         "    11  Jump 5 (to 19)\n"
         "    14  LoadSmallInt 2\n"
         "    16  StoreGlobal 1\n"
         "    19  LoadNone\n"
         "    20  ReturnValue\n",
         {}},
    };
    check_listings(cases);
}

// Class statements: the body function returns the namespace, `type` builds the class.
TEST(Compiler, ClassListings) {
    const FunctionCase cases[] = {
        {"class C:\n    x = 1\n", {"C"},
         "     0  LoadConst 0\n"
         "     3  BuildTuple 0\n"
         "     6  MakeFunction 0 0\n"
         "    10  CallFunction 0\n"
         "    12  CallBuiltinFunction 30 3\n"
         "    15  StoreGlobal 0\n"
         "    18  LoadNone\n"
         "    19  ReturnValue\n",
         // The body ends with the `__doc__` member the conversion adds.
         {"     0  LoadSmallInt 1\n"
          "     2  StoreLocal 0\n"
          "     4  LoadNone\n"
          "     5  StoreLocal 1\n"
          "     7  LoadConst 0\n"
          "    10  LoadLocal0\n"
          "    11  LoadConst 1\n"
          "    14  LoadLocal1\n"
          "    15  BuildDict 2\n"
          "    18  ReturnValue\n"}},
        {"class C(B, k=1):\n    pass\n", {"B", "C"},
         "     0  LoadConst 0\n"
         "     3  LoadConst 1\n"
         "     6  LoadGlobal 0\n"
         "     9  BuildTuple 1\n"
         "    12  LoadSmallInt 1\n"
         "    14  MakeFunction 0 0\n"
         "    18  CallFunction 0\n"
         "    20  SinkTop 1\n"
         "    22  CallFunctionKw 3 ['k']\n"
         "    27  StoreGlobal 1\n"
         "    30  LoadNone\n"
         "    31  ReturnValue\n",
         {"     0  LoadNone\n"
          "     1  StoreLocal 0\n"
          "     3  LoadConst 0\n"
          "     6  LoadLocal0\n"
          "     7  BuildDict 1\n"
          "    10  ReturnValue\n"}},
    };
    check_listings(cases);
}

// A method that uses `__class__` adds the cell to the namespace under "__classcell__".
TEST(Compiler, ClassCell) {
    Compiled compiled("class C:\n    def f(self):\n        return __class__\n", {"C"});
    ASSERT_TRUE(compiled.code.has_value()) << compiled.code.error().message;
    ASSERT_EQ(compiled.interner->function_count(), 2u);
    const Code& body = *compiled.record(1).code;
    EXPECT_NE(compiled.listing(body).find("BuildDict 3\n"), std::string::npos) << compiled.listing(body);
    ASSERT_FALSE(body.constants.empty());
    const Value& last = body.constants.back();
    ASSERT_TRUE(last.is(ValueKind::InternString));
    EXPECT_EQ(compiled.interner->text_of(last.string_id()), "__classcell__");
    // The method closes over the class body's cell.
    EXPECT_NE(compiled.listing(body).find("MakeClosure 0 0 1"), std::string::npos) << compiled.listing(body);
}

TEST(Compiler, FunctionRecords) {
    Compiled compiled("def f(x, y=1):\n    return lambda: x\n", {"f"});
    ASSERT_TRUE(compiled.code.has_value());
    const FunctionRecord& f = compiled.record(1);
    EXPECT_EQ(compiled.interner->text_of(f.name), "f");
    EXPECT_EQ(f.default_count, 1);
    EXPECT_EQ(f.namespace_size, 3u);
    EXPECT_EQ(f.cell_var_slots, (std::vector<CellVarSlot>{{2, 0}}));
    ASSERT_TRUE(f.signature.params.has_value());
    EXPECT_EQ(f.signature.params->size(), 2u);
    const FunctionRecord& inner = compiled.record(0);
    EXPECT_EQ(inner.free_var_slots, (std::vector<uint16_t>{0}));
    EXPECT_EQ(inner.default_count, 0);
}

// A module-level name that the module rebinds later is called through the global, never bound
// to the builtin for good: the second round of the loop calls the rebinding.
TEST(Compiler, RebindingABuiltinCallsTheGlobal) {
    Compiled rebound("for i in range(2):\n    print(len('ab'))\n    len = lambda s: 0\n", {});
    const std::string listing = rebound.module();
    EXPECT_NE(listing.find("LoadGlobalCallable"), std::string::npos) << listing;
    EXPECT_NE(listing.find("'len'"), std::string::npos) << listing;
    Compiled plain("print(len('ab'))\n", {});
    EXPECT_NE(plain.module().find("CallBuiltinFunction 14 1"), std::string::npos) << plain.module();
}

// `callee(1, 1, ..., k0=1, ...)`, without a line end.
std::string arguments(std::string_view callee, size_t positional, size_t keywords) {
    std::string s = fmt::format("{}(", callee);
    for (size_t i = 0; i < positional; ++i) s += "1, ";
    for (size_t i = 0; i < keywords; ++i) s += fmt::format("k{}=1, ", i);
    return s + ")";
}

std::string call_with(std::string_view callee, size_t positional, size_t keywords) {
    return arguments(callee, positional, keywords) + "\n";
}

std::string def_with_defaults(size_t count) {
    std::string s = "def f(";
    for (size_t i = 0; i < count; ++i) s += fmt::format("a{}=0, ", i);
    return s + "):\n    pass\n";
}

struct ErrorCase {
    std::string source;
    std::string message;  // empty: compiles
};

TEST(Compiler, LimitsAndRefusals) {
    const ErrorCase cases[] = {
        {call_with("f", 255, 0), ""},
        {call_with("f", 256, 0), "more than 255 positional arguments in function call"},
        {call_with("len", 256, 0), "more than 255 positional arguments in function call"},
        {call_with("o.m", 255, 0), ""},
        {call_with("o.m", 256, 0), "more than 255 arguments in method call"},
        {call_with("f", 0, 255), ""},
        {call_with("f", 0, 256), "more than 255 keyword arguments in function call"},
        {call_with("f", 1, 256), "more than 255 keyword arguments in function call"},
        {call_with("o.m", 0, 256), "more than 255 keyword arguments in method call"},
        {call_with("o.m", 256, 1), "more than 255 positional arguments in method call"},
        // With a star only the collection limit applies.
        {"f(" + std::string(call_with("", 256, 0)).substr(1, 256 * 3) + "*a)\n", ""},
        {def_with_defaults(255), ""},
        {def_with_defaults(256), "more than 255 default parameter values (256)"},
        {"x @= y\n", "matrix multiplication augmented assignment (@=) is not yet supported"},
        {"o.a @= y\n", "matrix multiplication augmented assignment (@=) is not yet supported"},
        {"__name__ = 'm'\n", "cannot reassign read-only module attribute '__name__'"},
        {"def f():\n    __name__ = 'm'\n", ""},
        {"def f():\n    await x\n", "'await' outside async function"},
        {"async def f():\n    await x\n", ""},
        {"def g():\n    return 1\n    break\n", ""},
        {"return 1\n", "'return' outside function"},
        {"for x in y:\n    if x:\n        return\n", "'return' outside function"},
        {"def g():\n    pass\nreturn g\n", "'return' outside function"},
        {"f = lambda: x\n", ""},
        {"class C" + arguments("", 0, 255) + ":\n    pass\n", ""},
        {"class C" + arguments("", 0, 256) + ":\n    pass\n", "too many keyword arguments in class definition"},
        {"def g():\n    break\n", "'break' outside loop"},
        {"def g():\n    continue\n", "'continue' not properly in loop"},
    };
    for (const ErrorCase& c : cases) {
        Compiled compiled(c.source, {"f", "o", "a", "x", "y"});
        if (c.message.empty())
            EXPECT_TRUE(compiled.code.has_value()) << c.source << (compiled.code ? "" : compiled.code.error().message);
        else
            EXPECT_EQ(compiled.error(), c.message) << c.source;
    }
    Compiled read_only("__name__ = 'm'\n", {});
    ASSERT_FALSE(read_only.code.has_value());
    EXPECT_EQ(read_only.code.error().exc_type, ExcType::NotImplementedError);
    Compiled call("f(" + std::string(call_with("", 256, 0)).substr(1), {"f"});
    ASSERT_FALSE(call.code.has_value());
    EXPECT_EQ(call.code.error().exc_type, ExcType::SyntaxError);
    EXPECT_GT(call.code.error().position.end_byte, 0u);
}

// Eval/exec-style sources reach module names by name: calls with mode 3, loads 2, stores 2.
TEST(Compiler, ByNameModule) {
    ModuleOptions by_name;
    by_name.by_name = true;
    Compiled compiled("x = f()\nx", {"f", "x"}, by_name);
    EXPECT_EQ(compiled.module(),
              "     0  LoadName 0 'f' 3\n"
              "     6  CallFunction 0\n"
              "     8  StoreName 1 'x' 2\n"
              "    14  LoadName 1 'x' 2\n"
              "    20  ReturnValue\n");
}

// Slots from 256 on use the wide load and store.
TEST(Compiler, WideLocalSlots) {
    std::string source = "def f():\n";
    for (int i = 0; i < 300; ++i) source += fmt::format("    a{} = 0\n", i);
    source += "    return a299 + a3\n";
    Compiled compiled(source, {"f"});
    ASSERT_TRUE(compiled.code.has_value()) << compiled.code.error().message;
    const std::string body = compiled.function(0);
    EXPECT_NE(body.find("StoreLocal 255\n"), std::string::npos);
    EXPECT_NE(body.find("StoreLocalW 256\n"), std::string::npos);
    EXPECT_NE(body.find("LoadLocalW 299\n"), std::string::npos);
    EXPECT_NE(body.find("LoadLocal3\n"), std::string::npos);
}

TEST(Compiler, AwaitAtModuleLevel) {
    EXPECT_TRUE(Compiled("await x\n", {"x"}).code.has_value());
    ModuleOptions by_name;
    by_name.by_name = false;
    EXPECT_EQ(Compiled("await x\n", {"x"}, by_name).error(), "'await' outside function");
}

TEST(Compiler, TooManyGlobals) {
    Interns run;
    CompileInterner interner(run);
    std::vector<StringId> names(65535, interner.intern("n"));
    EXPECT_TRUE(compile_module(Span<Node>(), names, interner).has_value());
    names.push_back(names.front());
    const auto refused = compile_module(Span<Node>(), names, interner);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "module uses too many distinct names (65536); the bytecode format supports up to 65535");
}

// ---- try, with and comprehensions ---------------------------------------------------------------

struct TableCase {
    const char* source;
    const char* module;                 // listing and exception table
    std::vector<const char*> functions;  // the same, by function id
};

// Follows every path through a code object from its start and from each exception handler,
// and gives the first place where two paths disagree on the stack depth, a depth goes below
// zero, or protected code runs below its entry's depth; empty when the code is consistent.
std::string depth_fault(const Code& code) {
    std::map<uint32_t, int64_t> depth_at;
    std::vector<std::pair<uint32_t, int64_t>> work{{0, 0}};
    for (const ExceptionEntry& e : code.exception_table)
        work.emplace_back(e.handler, e.stack_depth + (e.kind == ExceptionKind::Consuming ? 1 : 0));
    while (!work.empty()) {
        auto [offset, depth] = work.back();
        work.pop_back();
        while (offset < code.bytecode.size()) {
            if (depth < 0) return fmt::format("negative depth at {}", offset);
            auto [it, fresh] = depth_at.emplace(offset, depth);
            if (!fresh) {
                if (it->second != depth)
                    return fmt::format("depth {} and {} meet at {}", it->second, depth, offset);
                break;
            }
            for (const ExceptionEntry& e : code.exception_table)
                if (e.start <= offset && offset < e.end && depth < e.stack_depth)
                    return fmt::format("depth {} below the protected depth {} at {}", depth, e.stack_depth, offset);
            const std::optional<Instruction> ins = decode_instruction(code.bytecode, offset);
            if (!ins) return fmt::format("no instruction at {}", offset);
            const uint32_t next = offset + ins->length;
            if (is_jump(ins->op)) {
                const uint32_t target = static_cast<uint32_t>(static_cast<int64_t>(next) + ins->operand.as_offset());
                switch (ins->op) {
                    case Opcode::Jump: work.emplace_back(target, depth); break;
                    case Opcode::ForIter: work.emplace_back(target, depth - 1); break;
                    case Opcode::JumpIfTrueOrPop:
                    case Opcode::JumpIfFalseOrPop: work.emplace_back(target, depth); break;
                    default: work.emplace_back(target, depth - 1); break;
                }
            }
            if (is_unconditional_exit(ins->op)) break;
            depth += stack_effect(ins->op, ins->operand);
            offset = next;
        }
    }
    return "";
}

void check_tables(std::span<const TableCase> cases) {
    for (const TableCase& c : cases) {
        Compiled compiled(c.source, {});
        ASSERT_TRUE(compiled.code.has_value()) << c.source << ": " << compiled.code.error().message;
        EXPECT_EQ(compiled.listing_with_table(*compiled.code), c.module) << c.source;
        EXPECT_EQ(depth_fault(*compiled.code), "") << c.source;
        ASSERT_EQ(compiled.interner->function_count(), c.functions.size()) << c.source;
        for (size_t i = 0; i < c.functions.size(); ++i) {
            EXPECT_EQ(depth_fault(*compiled.interner->function(FunctionId(static_cast<uint32_t>(i))).code), "")
                << c.source << " #" << i;
        }
        for (size_t i = 0; i < c.functions.size(); ++i)
            EXPECT_EQ(compiled.listing_with_table(*compiled.interner->function(FunctionId(static_cast<uint32_t>(i))).code),
                      c.functions[i])
                << c.source << " #" << i;
    }
}

// The module's own code for `def f...`: the function stored under its global slot 0.
constexpr const char* kDefOnly =
    "     0  MakeFunction 0 0\n"
    "     4  StoreGlobal 0\n"
    "     7  LoadNone\n"
    "     8  ReturnValue\n";

// Protected regions become exception entries when their statement ends (inner ones first);
// handler code follows the protected code.
TEST(Compiler, TryAndWithListings) {
    const TableCase cases[] = {
        // One consuming entry over the call and the jump; the handler drops the exception.
        {"try:\n    a()\nexcept:\n    pass\n",
         "     0  LoadGlobalCallable 0 'a'\n"
         "     5  CallFunction 0\n"
         "     7  Pop\n"
         "     8  Jump 6 (to 17)\n"
         "    11  Pop\n"
         "    12  ClearException\n"
         "    13  Jump 1 (to 17)\n"
         "    16  Reraise\n"
         "    17  LoadNone\n"
         "    18  ReturnValue\n"
         "  0..11 -> 11 depth 0 exceptions 0 consuming\n",
         {}},
        // The whole layout: try body, Jump E, the handler with its clean-up code, Reraise,
        // E: else body, Jump L, X: finally copy, Reraise, L: finally copy. The bound name is
        // cleared and deleted on both ways out of the handler.
        {"try:\n    a()\nexcept E as e:\n    b()\nelse:\n    c()\nfinally:\n    d()\n",
         "     0  LoadGlobalCallable 0 'a'\n"
         "     5  CallFunction 0\n"
         "     7  Pop\n"
         "     8  Jump 38 (to 49)\n"
         "    11  LoadGlobal 1\n"
         "    14  CheckExcMatch\n"
         "    15  JumpIfFalse 30 (to 48)\n"
         "    18  StoreGlobal 2\n"
         "    21  LoadGlobalCallable 3 'b'\n"
         "    26  CallFunction 0\n"
         "    28  Pop\n"
         "    29  LoadNone\n"
         "    30  StoreGlobal 2\n"
         "    33  DeleteGlobal 2\n"
         "    36  ClearException\n"
         "    37  Jump 17 (to 57)\n"
         "    40  LoadNone\n"
         "    41  StoreGlobal 2\n"
         "    44  DeleteGlobal 2\n"
         "    47  Reraise\n"
         "    48  Reraise\n"
         "    49  LoadGlobalCallable 4 'c'\n"
         "    54  CallFunction 0\n"
         "    56  Pop\n"
         "    57  Jump 9 (to 69)\n"
         "    60  LoadGlobalCallable 5 'd'\n"
         "    65  CallFunction 0\n"
         "    67  Pop\n"
         "    68  Reraise\n"
         "    69  LoadGlobalCallable 5 'd'\n"
         "    74  CallFunction 0\n"
         "    76  Pop\n"
         "    77  LoadNone\n"
         "    78  ReturnValue\n"
         "  21..29 -> 40 depth 0 exceptions 0 cleanup\n"
         "  0..11 -> 11 depth 0 exceptions 0 consuming\n"
         "  0..60 -> 60 depth 0 exceptions 0 cleanup\n",
         {}},
        // The protected range starts after the Nop; the handler asks the exit whether to
        // suppress.
        {"with m as t:\n    b()\n",
         "     0  LoadGlobal 0\n"
         "     3  BeforeWith\n"
         "     4  Nop\n"
         "     5  StoreGlobal 1\n"
         "     8  LoadGlobalCallable 2 'b'\n"
         "    13  CallFunction 0\n"
         "    15  Pop\n"
         "    16  WithExit\n"
         "    17  Pop\n"
         "    18  Jump 10 (to 31)\n"
         "    21  WithExceptStart\n"
         "    22  JumpIfTrue 3 (to 28)\n"
         "    25  Pop\n"
         "    26  Pop\n"
         "    27  Reraise\n"
         "    28  Pop\n"
         "    29  Pop\n"
         "    30  ClearException\n"
         "    31  LoadNone\n"
         "    32  ReturnValue\n"
         "  5..16 -> 21 depth 1 exceptions 0 consuming\n",
         {}},
        // A return in a with in a for: the exit is called under the value, then the iterator
        // is dropped; the region stops before that code.
        {"def f(m, xs):\n    for x in xs:\n        with m:\n            return x\n",
         kDefOnly,
         {"     0  LoadLocal1\n"
          "     1  GetIter\n"
          "     2  ForIter 26 (to 31)\n"
          "     5  StoreLocal 2\n"
          "     7  LoadLocal0\n"
          "     8  BeforeWith\n"
          "     9  Nop\n"
          "    10  Pop\n"
          "    11  LoadLocal2\n"
          "    12  Rot2\n"
          "    13  WithExit\n"
          "    14  Pop\n"
          "    15  Rot2\n"
          "    16  Pop\n"
          "    17  ReturnValue\n"
          "    18  WithExceptStart\n"
          "    19  JumpIfTrue 3 (to 25)\n"
          "    22  Pop\n"
          "    23  Pop\n"
          "    24  Reraise\n"
          "    25  Pop\n"
          "    26  Pop\n"
          "    27  ClearException\n"
          "    28  Jump -29 (to 2)\n"
          "    31  LoadNone\n"
          "    32  ReturnValue\n"
          "  10..12 -> 18 depth 2 exceptions 0 consuming\n"}},
        // A returned call inside a protected block is followed by Nop; the finally body is
        // copied before the return and once for the exception path; no normal-path copy.
        {"def f():\n    try:\n        return g()\n    finally:\n        h()\n",
         kDefOnly,
         {"     0  LoadGlobalCallable 1 'g'\n"
          "     5  CallFunction 0\n"
          "     7  Nop\n"
          "     8  LoadGlobalCallable 2 'h'\n"
          "    13  CallFunction 0\n"
          "    15  Pop\n"
          "    16  ReturnValue\n"
          "    17  LoadGlobalCallable 2 'h'\n"
          "    22  CallFunction 0\n"
          "    24  Pop\n"
          "    25  Reraise\n"
          "  0..8 -> 17 depth 0 exceptions 0 cleanup\n"}},
        // A plain value needs no Nop.
        {"def f(x):\n    try:\n        return x\n    finally:\n        h()\n",
         kDefOnly,
         {"     0  LoadLocal0\n"
          "     1  LoadGlobalCallable 1 'h'\n"
          "     6  CallFunction 0\n"
          "     8  Pop\n"
          "     9  ReturnValue\n"
          "    10  LoadGlobalCallable 1 'h'\n"
          "    15  CallFunction 0\n"
          "    17  Pop\n"
          "    18  Reraise\n"
          "  0..1 -> 10 depth 0 exceptions 0 cleanup\n"}},
        // A return inside the copied finally body drops the parked value (Rot2 Pop); on the
        // exception path it clears the handled exception.
        {"def f():\n    try:\n        return 1\n    finally:\n        return 2\n",
         kDefOnly,
         {"     0  LoadSmallInt 1\n"
          "     2  LoadSmallInt 2\n"
          "     4  Rot2\n"
          "     5  Pop\n"
          "     6  ReturnValue\n"
          "     7  LoadSmallInt 2\n"
          "     9  ClearException\n"
          "    10  ReturnValue\n"
          "  0..2 -> 7 depth 0 exceptions 0 cleanup\n"}},
        // `a or f()` ends in a call.
        {"def f(c):\n    with c:\n        return a or g()\n",
         kDefOnly,
         {"     0  LoadLocal0\n"
          "     1  BeforeWith\n"
          "     2  Nop\n"
          "     3  Pop\n"
          "     4  LoadGlobal 1\n"
          "     7  JumpIfTrueOrPop 7 (to 17)\n"
          "    10  LoadGlobalCallable 2 'g'\n"
          "    15  CallFunction 0\n"
          "    17  Nop\n"
          "    18  Rot2\n"
          "    19  WithExit\n"
          "    20  Pop\n"
          "    21  ReturnValue\n"
          "    22  WithExceptStart\n"
          "    23  JumpIfTrue 3 (to 29)\n"
          "    26  Pop\n"
          "    27  Pop\n"
          "    28  Reraise\n"
          "    29  Pop\n"
          "    30  Pop\n"
          "    31  ClearException\n"
          "    32  LoadNone\n"
          "    33  ReturnValue\n"
          "  3..18 -> 22 depth 1 exceptions 0 consuming\n"}},
        // A break in a named handler clears the exception and the name before dropping the
        // iterator.
        {"def f(xs):\n    for x in xs:\n        try:\n            pass\n        except E as e:\n            break\n",
         kDefOnly,
         {"     0  LoadLocal0\n"
          "     1  GetIter\n"
          "     2  ForIter 34 (to 39)\n"
          "     5  StoreLocal 1\n"
          "     7  Jump 26 (to 36)\n"
          "    10  LoadGlobal 1\n"
          "    13  CheckExcMatch\n"
          "    14  JumpIfFalse 18 (to 35)\n"
          "    17  StoreLocal 2\n"
          "    19  ClearException\n"
          "    20  LoadNone\n"
          "    21  StoreLocal 2\n"
          "    23  DeleteLocal 2\n"
          "    25  Pop\n"
          "    26  Jump 10 (to 39)\n"
          "    29  LoadNone\n"
          "    30  StoreLocal 2\n"
          "    32  DeleteLocal 2\n"
          "    34  Reraise\n"
          "    35  Reraise\n"
          "    36  Jump -37 (to 2)\n"
          "    39  LoadNone\n"
          "    40  ReturnValue\n"
          "  7..10 -> 10 depth 1 exceptions 0 consuming\n"}},
        // A continue out of a try body copies the finally body before jumping back; nothing is
        // left to protect.
        {"for x in y:\n    try:\n        continue\n    finally:\n        f()\n",
         "     0  LoadGlobal 1\n"
         "     3  GetIter\n"
         "     4  ForIter 23 (to 30)\n"
         "     7  StoreGlobal 0\n"
         "    10  LoadGlobalCallable 2 'f'\n"
         "    15  CallFunction 0\n"
         "    17  Pop\n"
         "    18  Jump -17 (to 4)\n"
         "    21  LoadGlobalCallable 2 'f'\n"
         "    26  CallFunction 0\n"
         "    28  Pop\n"
         "    29  Reraise\n"
         "    30  LoadNone\n"
         "    31  ReturnValue\n",
         {}},
        // A break out of a finally body: on the exception path it clears the exception first.
        {"for x in y:\n    try:\n        pass\n    finally:\n        break\n",
         "     0  LoadGlobal 1\n"
         "     3  GetIter\n"
         "     4  ForIter 15 (to 22)\n"
         "     7  StoreGlobal 0\n"
         "    10  Jump 5 (to 18)\n"
         "    13  ClearException\n"
         "    14  Pop\n"
         "    15  Jump 4 (to 22)\n"
         "    18  Pop\n"
         "    19  Jump 0 (to 22)\n"
         "    22  LoadNone\n"
         "    23  ReturnValue\n"
         "  10..13 -> 13 depth 1 exceptions 0 cleanup\n",
         {}},
    };
    check_tables(cases);
}

// Comprehensions are inline: the collection, then per clause the iterator and the target's
// values on the stack; the depth operand of the add reaches past them.
TEST(Compiler, ComprehensionListings) {
    const TableCase cases[] = {
        {"[e for x in a if c]",
         "     0  BuildList 0\n"
         "     3  LoadGlobal 0\n"
         "     6  GetIter\n"
         "     7  ForIter 15 (to 25)\n"
         "    10  LoadGlobal 1\n"
         "    13  JumpIfFalse 5 (to 21)\n"
         "    16  LoadGlobal 2\n"
         "    19  ListAppend 2\n"
         "    21  Pop\n"
         "    22  Jump -18 (to 7)\n"
         "    25  ReturnValue\n",
         {}},
        {"{x for x in a}",
         "     0  BuildSet 0\n"
         "     3  LoadGlobal 0\n"
         "     6  GetIter\n"
         "     7  ForIter 7 (to 17)\n"
         "    10  LoadLocal2\n"
         "    11  SetAdd 2\n"
         "    13  Pop\n"
         "    14  Jump -10 (to 7)\n"
         "    17  ReturnValue\n",
         {}},
        {"{k: v for k, v in items}",
         "     0  BuildDict 0\n"
         "     3  LoadGlobal 0\n"
         "     6  GetIter\n"
         "     7  ForIter 13 (to 23)\n"
         "    10  UnpackSequence 2\n"
         "    12  LiftToTop 1\n"
         "    14  LoadLocal2\n"
         "    15  LoadLocal3\n"
         "    16  DictSetItem 3\n"
         "    18  Pop\n"
         "    19  Pop\n"
         "    20  Jump -16 (to 7)\n"
         "    23  ReturnValue\n",
         {}},
        // A nested tuple is lifted to the top before it is unpacked.
        {"[x for (a, (b, c)) in items]",
         "     0  BuildList 0\n"
         "     3  LoadGlobal 0\n"
         "     6  GetIter\n"
         "     7  ForIter 19 (to 29)\n"
         "    10  UnpackSequence 2\n"
         "    12  LiftToTop 1\n"
         "    14  UnpackSequence 2\n"
         "    16  LiftToTop 1\n"
         "    18  LoadGlobal 1\n"
         "    21  ListAppend 4\n"
         "    23  Pop\n"
         "    24  Pop\n"
         "    25  Pop\n"
         "    26  Jump -22 (to 7)\n"
         "    29  ReturnValue\n",
         {}},
        // A captured variable gets a cell below the iterator; each value is copied into it.
        {"[lambda: x for x in a]",
         "     0  BuildList 0\n"
         "     3  BuildCell\n"
         "     4  LoadGlobal 0\n"
         "     7  GetIter\n"
         "     8  ForIter 16 (to 27)\n"
         "    11  LoadLocal3\n"
         "    12  StoreCell 1\n"
         "    15  LoadLocal1\n"
         "    16  MakeClosure 0 0 1\n"
         "    21  ListAppend 3\n"
         "    23  Pop\n"
         "    24  Jump -19 (to 8)\n"
         "    27  Pop\n"
         "    28  ReturnValue\n",
         {"     0  LoadCell 0\n     3  ReturnValue\n"}},
        // Two clauses nest; in a function the stack slots follow the locals.
        {"def f(xs):\n    return [y for x in xs for y in x]\n",
         kDefOnly,
         {"     0  BuildList 0\n"
          "     3  LoadLocal0\n"
          "     4  GetIter\n"
          "     5  ForIter 17 (to 25)\n"
          "     8  LoadLocal3\n"
          "     9  GetIter\n"
          "    10  ForIter 8 (to 21)\n"
          "    13  LoadLocal 5\n"
          "    15  ListAppend 4\n"
          "    17  Pop\n"
          "    18  Jump -11 (to 10)\n"
          "    21  Pop\n"
          "    22  Jump -20 (to 5)\n"
          "    25  ReturnValue\n"}},
        {"[[y for y in x] for x in a]",
         "     0  BuildList 0\n"
         "     3  LoadGlobal 0\n"
         "     6  GetIter\n"
         "     7  ForIter 22 (to 32)\n"
         "    10  BuildList 0\n"
         "    13  LoadLocal2\n"
         "    14  GetIter\n"
         "    15  ForIter 8 (to 26)\n"
         "    18  LoadLocal 5\n"
         "    20  ListAppend 2\n"
         "    22  Pop\n"
         "    23  Jump -11 (to 15)\n"
         "    26  ListAppend 2\n"
         "    28  Pop\n"
         "    29  Jump -25 (to 7)\n"
         "    32  ReturnValue\n",
         {}},
    };
    check_tables(cases);
}

// The limits of try/finally copies, comprehension clauses and targets, and deleted handler names.
TEST(Compiler, HandlerAndComprehensionLimits) {
    // One copy per `if c: return`, plus the exception-path and normal-path copies.
    const auto returns_in_try = [](int n) {
        std::string source = "def f(c):\n    try:\n";
        for (int i = 0; i < n; ++i) source += "        if c:\n            return\n";
        return source + "        pass\n    finally:\n        c\n";
    };
    EXPECT_TRUE(Compiled(returns_in_try(1022), {}).code.has_value());
    EXPECT_EQ(Compiled(returns_in_try(1023), {}).error(), "too many inline finally copies; maximum is 1024");

    const auto clauses = [](int n) {
        std::string source = "[0";
        for (int i = 0; i < n; ++i) source += fmt::format(" for x{} in a", i);
        return source + "]";
    };
    // Each clause keeps an iterator and a value under the element: 127 clauses reach depth 254.
    EXPECT_TRUE(Compiled(clauses(127), {}).code.has_value());
    EXPECT_EQ(Compiled(clauses(128), {}).error(), "comprehension target + iterator count exceeds u8 depth operand");
    EXPECT_EQ(Compiled(clauses(256), {}).error(), "comprehension has too many nested clauses (256); maximum is 255");

    std::string wide = "def f():\n";
    for (int i = 0; i < 300; ++i) wide += fmt::format("    a{} = 0\n", i);
    wide += "    try:\n        pass\n    except E as e:\n        pass\n";
    EXPECT_EQ(Compiled(wide, {}).error(), "cannot delete local variable in function with more than 256 locals (slot 300)");
}

// ---- match -------------------------------------------------------------------------------------

// Each case works on a copy of the subject but the last one tried; captured values stay on the
// stack until the whole pattern matched; failure exits pop exactly what the pattern pushed.
TEST(Compiler, MatchListings) {
    const TableCase cases[] = {
        // A value, then a sequence fetched by index (the star is a wildcard), then the default
        // case, which has no pattern code of its own.
        {"match s:\n    case 1:\n        a()\n    case [x, *_, y]:\n        b()\n    case _:\n        c()\n",
         "     0  LoadGlobal 0\n"
         "     3  Dup\n"
         "     4  LoadSmallInt 1\n"
         "     6  CompareEq\n"
         "     7  JumpIfFalse 12 (to 22)\n"
         "    10  Pop\n"
         "    11  LoadGlobalCallable 1 'a'\n"
         "    16  CallFunction 0\n"
         "    18  Pop\n"
         "    19  Jump 46 (to 68)\n"
         "    22  MatchShape 2 2\n"
         "    26  JumpIfFalse 30 (to 59)\n"
         "    29  Dup\n"
         "    30  LoadSmallInt 0\n"
         "    32  BinarySubscr\n"
         "    33  SinkTop 1\n"
         "    35  Dup\n"
         "    36  LoadSmallInt -1\n"
         "    38  BinarySubscr\n"
         "    39  SinkTop 2\n"
         "    41  Pop\n"
         "    42  StoreGlobal 2\n"
         "    45  StoreGlobal 3\n"
         "    48  LoadGlobalCallable 4 'b'\n"
         "    53  CallFunction 0\n"
         "    55  Pop\n"
         "    56  Jump 9 (to 68)\n"
         "    59  Pop\n"
         "    60  LoadGlobalCallable 5 'c'\n"
         "    65  CallFunction 0\n"
         "    67  Pop\n"
         "    68  LoadNone\n"
         "    69  ReturnValue\n",
         {}},
        // A named star unpacks the whole subject.
        {"match s:\n    case [a, *rest, b]:\n        pass\n",
         "     0  LoadGlobal 0\n"
         "     3  MatchShape 2 2\n"
         "     7  JumpIfFalse 21 (to 31)\n"
         "    10  UnpackEx 1 1\n"
         "    13  SinkTop 2\n"
         "    15  SinkTop 2\n"
         "    17  SinkTop 2\n"
         "    19  StoreGlobal 1\n"
         "    22  StoreGlobal 2\n"
         "    25  StoreGlobal 3\n"
         "    28  Jump 1 (to 32)\n"
         "    31  Pop\n"
         "    32  LoadNone\n"
         "    33  ReturnValue\n",
         {}},
        // Keys looked up at once; the rest dictionary replaces the subject and the keys.
        {"match s:\n    case {'k': v, **rest}:\n        pass\n",
         "     0  LoadGlobal 0\n"
         "     3  MatchShape 1 3\n"
         "     7  JumpIfFalse 30 (to 40)\n"
         "    10  LoadConst 0\n"
         "    13  BuildTuple 1\n"
         "    16  MatchKeys 0\n"
         "    18  JumpIfFalse 17 (to 38)\n"
         "    21  UnpackSequence 1\n"
         "    23  SinkTop 2\n"
         "    25  MatchKeys 1\n"
         "    27  SinkTop 1\n"
         "    29  StoreGlobal 1\n"
         "    32  StoreGlobal 2\n"
         "    35  Jump 3 (to 41)\n"
         "    38  Pop\n"
         "    39  Pop\n"
         "    40  Pop\n"
         "    41  LoadNone\n"
         "    42  ReturnValue\n",
         {}},
        {"match s:\n    case {**rest}:\n        pass\n",
         "     0  LoadGlobal 0\n"
         "     3  MatchShape 0 3\n"
         "     7  JumpIfFalse 19 (to 29)\n"
         "    10  BuildTuple 0\n"
         "    13  MatchKeys 0\n"
         "    15  JumpIfFalse 9 (to 27)\n"
         "    18  Pop\n"
         "    19  MatchKeys 1\n"
         "    21  StoreGlobal 1\n"
         "    24  Jump 3 (to 30)\n"
         "    27  Pop\n"
         "    28  Pop\n"
         "    29  Pop\n"
         "    30  LoadNone\n"
         "    31  ReturnValue\n",
         {}},
        // Class patterns fetch each attribute with its own test; the failure exits share one
        // chain of Pops.
        {"match s:\n    case P(x, y=z):\n        pass\n",
         "     0  LoadGlobal 0\n"
         "     3  LoadGlobal 1\n"
         "     6  LoadConst 0\n"
         "     9  BuildTuple 1\n"
         "    12  MatchClass 1\n"
         "    14  JumpIfFalse 28 (to 45)\n"
         "    17  MatchAttr 0\n"
         "    19  JumpIfFalse 22 (to 44)\n"
         "    22  SinkTop 3\n"
         "    24  MatchAttr 1\n"
         "    26  JumpIfFalse 14 (to 43)\n"
         "    29  SinkTop 4\n"
         "    31  Pop\n"
         "    32  Pop\n"
         "    33  Pop\n"
         "    34  StoreGlobal 2\n"
         "    37  StoreGlobal 3\n"
         "    40  Jump 5 (to 48)\n"
         "    43  Pop\n"
         "    44  Pop\n"
         "    45  Pop\n"
         "    46  Pop\n"
         "    47  Pop\n"
         "    48  LoadNone\n"
         "    49  ReturnValue\n",
         {}},
        // The second alternative's values are rotated into the first one's order (one more
        // SinkTop 1), then both are sunk under the or-pattern's subject.
        {"match s:\n    case [x, y] | [y, x]:\n        pass\n",
         "     0  LoadGlobal 0\n"
         "     3  Dup\n"
         "     4  MatchShape 2 0\n"
         "     8  JumpIfFalse 9 (to 20)\n"
         "    11  UnpackSequence 2\n"
         "    13  SinkTop 1\n"
         "    15  SinkTop 1\n"
         "    17  Jump 25 (to 45)\n"
         "    20  Pop\n"
         "    21  Dup\n"
         "    22  MatchShape 2 0\n"
         "    26  JumpIfFalse 11 (to 40)\n"
         "    29  UnpackSequence 2\n"
         "    31  SinkTop 1\n"
         "    33  SinkTop 1\n"
         "    35  SinkTop 1\n"
         "    37  Jump 5 (to 45)\n"
         "    40  Pop\n"
         "    41  Pop\n"
         "    42  Jump 14 (to 59)\n"
         "    45  SinkTop 2\n"
         "    47  SinkTop 2\n"
         "    49  Pop\n"
         "    50  StoreGlobal 1\n"
         "    53  StoreGlobal 2\n"
         "    56  Jump 0 (to 59)\n"
         "    59  LoadNone\n"
         "    60  ReturnValue\n",
         {}},
        {"match s:\n    case [x] | [_, x]:\n        pass\n",
         "     0  LoadGlobal 0\n"
         "     3  Dup\n"
         "     4  MatchShape 1 0\n"
         "     8  JumpIfFalse 5 (to 16)\n"
         "    11  UnpackSequence 1\n"
         "    13  Jump 20 (to 36)\n"
         "    16  Pop\n"
         "    17  Dup\n"
         "    18  MatchShape 2 0\n"
         "    22  JumpIfFalse 6 (to 31)\n"
         "    25  UnpackSequence 2\n"
         "    27  Pop\n"
         "    28  Jump 5 (to 36)\n"
         "    31  Pop\n"
         "    32  Pop\n"
         "    33  Jump 9 (to 45)\n"
         "    36  SinkTop 1\n"
         "    38  Pop\n"
         "    39  StoreGlobal 1\n"
         "    42  Jump 0 (to 45)\n"
         "    45  LoadNone\n"
         "    46  ReturnValue\n",
         {}},
        // A guard fails to the case's exit with nothing to pop; a guarded default case has only
        // its guard and body.
        {"match s:\n    case (None as n) if n:\n        pass\n    case _ if g:\n        pass\n",
         "     0  LoadGlobal 0\n"
         "     3  Dup\n"
         "     4  LoadNone\n"
         "     5  CompareIs\n"
         "     6  JumpIfFalse 12 (to 21)\n"
         "     9  StoreGlobal 1\n"
         "    12  LoadGlobal 1\n"
         "    15  JumpIfFalse 4 (to 22)\n"
         "    18  Jump 7 (to 28)\n"
         "    21  Pop\n"
         "    22  LoadGlobal 2\n"
         "    25  JumpIfFalse 0 (to 28)\n"
         "    28  LoadNone\n"
         "    29  ReturnValue\n",
         {}},
        {"match s:\n    case [*_]:\n        pass\n",
         "     0  LoadGlobal 0\n"
         "     3  MatchShape 0 2\n"
         "     7  JumpIfFalse 4 (to 14)\n"
         "    10  Pop\n"
         "    11  Jump 1 (to 15)\n"
         "    14  Pop\n"
         "    15  LoadNone\n"
         "    16  ReturnValue\n",
         {}},
    };
    check_tables(cases);
}

TEST(Compiler, MatchRefusals) {
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"match s:\n    case [x] | [y]:\n        pass\n", "alternative patterns bind different names"},
        {"match s:\n    case [x, x]:\n        pass\n", "multiple assignments to name 'x' in pattern"},
        {"match s:\n    case [x, [x] | [x]]:\n        pass\n", "multiple assignments to name 'x' in pattern"},
        {"match s:\n    case x:\n        pass\n    case 1:\n        pass\n",
         "name capture 'x' makes remaining patterns unreachable"},
        {"match s:\n    case _ | 1:\n        pass\n", "wildcard makes remaining patterns unreachable"},
    };
    for (const auto& c : cases) EXPECT_EQ(Compiled(c.source, {}).error(), c.message) << c.source;
    // A guarded capture may be followed by other cases; a lone capture or wildcard is fine.
    for (const char* ok : {"match s:\n    case x if x:\n        pass\n    case 1:\n        pass\n",
                           "match s:\n    case x:\n        pass\n", "match s:\n    case _:\n        pass\n"})
        EXPECT_TRUE(Compiled(ok, {}).code.has_value()) << ok;
    // Past 255 elements only the index path (a star wildcard) compiles; far indexes are
    // constants.
    std::string wide = "match s:\n    case [*_";
    for (int i = 0; i < 300; ++i) wide += ", 0";
    Compiled indexed(wide + "]:\n        pass\n", {});
    ASSERT_TRUE(indexed.code.has_value()) << indexed.code.error().message;
    EXPECT_NE(indexed.module().find("LoadConst"), std::string::npos);
    std::string unpacked = "match s:\n    case [b";
    for (int i = 0; i < 300; ++i) unpacked += ", 0";
    EXPECT_EQ(Compiled(unpacked + "]:\n        pass\n", {}).error(), "too many sub-patterns in sequence pattern");
}

// With assert details on: a single comparison keeps both operands for the failure instruction
// (operand 0x10 + the comparison's number) and pops them after a passing test; any other test
// uses operand 0.
TEST(Compiler, AssertDetailForms) {
    ModuleOptions details;
    details.assert_details = 1;
    Compiled compiled("assert a == b\nassert a in b, m\nassert x, m\nassert x\n", {"a", "b", "m", "x"}, details);
    EXPECT_EQ(compiled.module(),
              "     0  LoadGlobal 0\n"
              "     3  LoadGlobal 1\n"
              "     6  Assert 16\n"
              "     8  LoadGlobal 0\n"
              "    11  LoadGlobal 1\n"
              "    14  Dup2\n"
              "    15  CompareIn\n"
              "    16  JumpIfTrue 5 (to 24)\n"
              "    19  LoadGlobal 2\n"
              "    22  AssertFailed 24\n"
              "    24  Pop\n"
              "    25  Pop\n"
              "    26  LoadGlobal 3\n"
              "    29  JumpIfFalseOrPop 3 (to 35)\n"
              "    32  Jump 5 (to 40)\n"
              "    35  LoadGlobal 2\n"
              "    38  AssertFailed 0\n"
              "    40  LoadGlobal 3\n"
              "    43  Assert 0\n"
              "    45  LoadNone\n"
              "    46  ReturnValue\n");
}

}  // namespace
}  // namespace orvik
