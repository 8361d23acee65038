// The stub archive as the worker carries it: its entries, their order and form, every stub
// parsing cleanly, and the archive being the pack of the stubs in the tree.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <set>

#include "orvik_typeshed/stub_archive.h"
#include "orvik_typeshed/stub_surface.h"
#include "yarl_db/vendored/vendored_fs.h"
#include "yarl_python_parser/parse.h"

namespace orvik::typeshed {
namespace {

using yarl::db::VendoredFileSystem;
using yarl::db::VendoredPath;

const std::vector<std::string> kEntries = {
    "LICENSE",
    "source_commit.txt",
    "stdlib/",
    "stdlib/collections/",
    "stdlib/json/",
    "stdlib/os/",
    "stdlib/pathlib/",
    "stdlib/zu_extensions/",
    "stdlib/_typeshed/",
    "stdlib/abc.pyi",
    "stdlib/annotationlib.pyi",
    "stdlib/asyncio.pyi",
    "stdlib/base64.pyi",
    "stdlib/binascii.pyi",
    "stdlib/bisect.pyi",
    "stdlib/builtins.pyi",
    "stdlib/collections/abc.pyi",
    "stdlib/collections/__init__.pyi",
    "stdlib/colorsys.pyi",
    "stdlib/copy.pyi",
    "stdlib/csv.pyi",
    "stdlib/dataclasses.pyi",
    "stdlib/datetime.pyi",
    "stdlib/decimal.pyi",
    "stdlib/enum.pyi",
    "stdlib/fnmatch.pyi",
    "stdlib/functools.pyi",
    "stdlib/genericpath.pyi",
    "stdlib/hashlib.pyi",
    "stdlib/io.pyi",
    "stdlib/itertools.pyi",
    "stdlib/json/decoder.pyi",
    "stdlib/json/encoder.pyi",
    "stdlib/json/__init__.pyi",
    "stdlib/keyword.pyi",
    "stdlib/math.pyi",
    "stdlib/os/path.pyi",
    "stdlib/os/__init__.pyi",
    "stdlib/pathlib/types.pyi",
    "stdlib/pathlib/__init__.pyi",
    "stdlib/posixpath.pyi",
    "stdlib/random.pyi",
    "stdlib/re.pyi",
    "stdlib/stat.pyi",
    "stdlib/statistics.pyi",
    "stdlib/sys.pyi",
    "stdlib/time.pyi",
    "stdlib/tomllib.pyi",
    "stdlib/types.pyi",
    "stdlib/typing.pyi",
    "stdlib/typing_extensions.pyi",
    "stdlib/unicodedata.pyi",
    "stdlib/VERSIONS",
    "stdlib/zu_extensions/fernwick.pyi",
    "stdlib/zu_extensions/_internal.pyi",
    "stdlib/zu_extensions/__init__.pyi",
    "stdlib/_collections_abc.pyi",
    "stdlib/_io.pyi",
    "stdlib/_stat.pyi",
    "stdlib/_typeshed/_type_checker_internals.pyi",
    "stdlib/_typeshed/__init__.pyi",
};

uint16_t u16_at(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

VendoredFileSystem archive() {
    auto fs = VendoredFileSystem::make(stub_archive_bytes());
    EXPECT_TRUE(fs);
    return *fs;
}

TEST(StubArchive, EntriesInTheirOrderAndForm) {
    const VendoredFileSystem fs = archive();
    std::vector<std::string> names;
    for (const auto& e : fs.archive().entries()) {
        names.emplace_back(e.name);
        EXPECT_EQ(e.method, 0) << e.name;
        EXPECT_EQ(e.flags, 0) << e.name;
        EXPECT_EQ(e.compressed_size, e.uncompressed_size) << e.name;
    }
    EXPECT_EQ(names, kEntries);
    EXPECT_EQ(names.size(), 61u);
    // Every header: dated 1980-01-01 00:00:00 (time 0, date 0x21), no extra field; no comment.
    const std::span<const uint8_t> bytes = stub_archive_bytes();
    for (const auto& e : fs.archive().entries()) {
        const size_t at = e.local_header_offset;
        EXPECT_EQ(u16_at(bytes, at + 10), 0) << e.name;
        EXPECT_EQ(u16_at(bytes, at + 12), 0x21) << e.name;
        EXPECT_EQ(u16_at(bytes, at + 28), 0) << e.name;
    }
    EXPECT_EQ(u16_at(bytes, bytes.size() - 2), 0);
    const std::string commit = fs.read_to_string(VendoredPath("source_commit.txt")).value();
    ASSERT_EQ(commit.size(), 41u);
    EXPECT_EQ(commit.back(), '\n');
    EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), 40u);
    // Directories are found with and without their slash.
    for (const char* dir : {"stdlib/json", "stdlib/_typeshed/", "stdlib/os"})
        EXPECT_EQ(fs.metadata(VendoredPath(dir)).value().file_type, yarl::db::FileType::Directory) << dir;
}

// Each stub parses at Python 3.14 without an error; none imports `enum` (VERSIONS has no line
// for it, so it does not resolve).
TEST(StubArchive, EveryStubParses) {
    const VendoredFileSystem fs = archive();
    size_t stubs = 0;
    for (const std::string& name : kEntries) {
        if (!name.ends_with(".pyi")) continue;
        ++stubs;
        const std::string text = fs.read_to_string(VendoredPath(name)).value();
        const StubSurface surface = read_stub_surface(text);
        EXPECT_TRUE(surface.errors.empty()) << name << ": " << (surface.errors.empty() ? "" : surface.errors[0]);
        for (const std::string_view banned : {"import enum", "from enum "})
            EXPECT_EQ(text.find(banned), std::string::npos) << name << " uses " << banned;
    }
    EXPECT_EQ(stubs, 51u);
}

// VERSIONS: four comment lines, then `module: 3.x-` lines; `zu_extensions` listed, `enum` not.
TEST(StubArchive, TheVersionsTable) {
    const std::string text = archive().read_to_string(VendoredPath("stdlib/VERSIONS")).value();
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    ASSERT_GE(lines.size(), 5u);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(lines[i].starts_with("#")) << lines[i];
    std::set<std::string> modules;
    for (size_t i = 4; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(": 3.");
        ASSERT_NE(colon, std::string::npos) << lines[i];
        EXPECT_TRUE(lines[i].ends_with("-")) << lines[i];
        modules.insert(lines[i].substr(0, colon));
    }
    EXPECT_TRUE(modules.contains("zu_extensions"));
    EXPECT_TRUE(modules.contains("annotationlib"));
    EXPECT_TRUE(modules.contains("pathlib.types"));
    EXPECT_FALSE(modules.contains("enum"));
    EXPECT_FALSE(modules.contains("gc"));
}

// The linked archive is the file the build packed, which `orvik_typeshed_archive_current`
// compares with a fresh pack of the tree.
TEST(StubArchive, TheLinkedBytesAreTheBuildsPack) {
    std::ifstream in(ORVIK_STUB_ARCHIVE_FILE, std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> packed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::span<const uint8_t> linked = stub_archive_bytes();
    EXPECT_TRUE(std::equal(linked.begin(), linked.end(), packed.begin(), packed.end()));
}

TEST(StubSurface, NamesAndKindsOfAStub) {
    const StubSurface s = read_stub_surface(
        "import sys\n"
        "import os.path as path\n"
        "from x import y as y, z\n"
        "from m import *\n"
        "def f(): ...\n"
        "class C: ...\n"
        "X: int\n"
        "Y = C\n"
        "type Z = int | str\n"
        "_private = 1\n"
        "if sys.version_info >= (3, 14):\n"
        "    def g(): ...\n"
        "else:\n"
        "    h: str\n");
    EXPECT_TRUE(s.errors.empty());
    std::vector<std::string> names;
    for (const auto& [n, _] : s.names) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"C", "X", "Y", "Z", "f", "g", "h", "path", "y"}));
    EXPECT_EQ(s.star_imports, std::vector<std::string>{"m"});
    EXPECT_FALSE(read_stub_surface("def (:\n").errors.empty());
    // Re-exports and aliases take the kind of what they name.
    const ResolvedSurfaces r = resolve_surfaces(
        {{"pkg", "from .sub import f as f\nfrom . import sub as sub\nfrom other import *\nA = B\nclass B: ...\n"},
         {"pkg.sub", "def f(): ...\n"},
         {"other", "class K: ...\n"}},
        {{"pkg", true}, {"pkg.sub", false}, {"other", false}});
    const auto& pkg = r.at("pkg");
    EXPECT_EQ(pkg.at("f").kind, NameKind::Function);
    EXPECT_EQ(pkg.at("sub").kind, NameKind::Module);
    EXPECT_EQ(pkg.at("K").kind, NameKind::Class);
    EXPECT_EQ(pkg.at("A").kind, NameKind::Class);
}

// The parameters of functions and methods, by name, kind and whether they have a default.
TEST(StubSurface, SignaturesOfFunctionsAndMethods) {
    struct Case {
        const char* def;
        const char* text;  // signature_text of the function's one signature
    };
    const Case cases[] = {
        {"def f(): ...", "()"},
        {"def f(a, b=1): ...", "(a, b=...)"},
        {"def f(a, /, b): ...", "(a, /, b)"},
        {"def f(a, /): ...", "(a, /)"},
        {"def f(*args, k, j=2, **kw): ...", "(*args, k, j=..., **kw)"},
        {"def f(a, *, k): ...", "(a, *, k)"},
    };
    for (const Case& c : cases) {
        const StubSurface s = read_stub_surface(std::string(c.def) + "\n");
        ASSERT_EQ(s.names.at("f").signatures.size(), 1u) << c.def;
        EXPECT_EQ(signature_text(s.names.at("f").signatures[0]), c.text) << c.def;
    }
    const StubSurface s = read_stub_surface(
        "from typing import overload\n"
        "@overload\n"
        "def g(x: int) -> int: ...\n"
        "@overload\n"
        "def g(x: str, y: str) -> str: ...\n"
        "class C:\n"
        "    def __init__(self, n: int, /) -> None: ...\n"
        "    def m(self, a, *, b=0): ...\n"
        "    @classmethod\n"
        "    def make(cls, k): ...\n"
        "    @staticmethod\n"
        "    def util(v): ...\n"
        "    @property\n"
        "    def size(self) -> int: ...\n"
        "    @size.setter\n"
        "    def size(self, v: int) -> None: ...\n"
        "    limit: int\n"
        "    shared: ClassVar[int]\n"
        "    other = m\n"
        "    class Inner: ...\n"
        "    def _private(self): ...\n"
        "    def __len__(self) -> int: ...\n");
    const auto& g = s.names.at("g").signatures;
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(signature_text(g[0]), "(x)");
    EXPECT_EQ(signature_text(g[1]), "(x, y)");
    const auto& members = s.names.at("C").members;
    std::vector<std::string> names;
    for (const auto& [n, _] : members) names.push_back(n);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Inner", "__init__", "limit", "m", "make", "other", "shared", "size", "util"}));
    EXPECT_EQ(signature_text(members.at("__init__").signatures.at(0)), "(n, /)");
    EXPECT_EQ(signature_text(members.at("m").signatures.at(0)), "(a, *, b=...)");
    EXPECT_EQ(members.at("m").kind, NameKind::Function);
    EXPECT_FALSE(members.at("m").on_class);
    EXPECT_EQ(signature_text(members.at("make").signatures.at(0)), "(k)");
    EXPECT_TRUE(members.at("make").on_class);
    EXPECT_EQ(signature_text(members.at("util").signatures.at(0)), "(v)");
    EXPECT_TRUE(members.at("util").on_class);
    EXPECT_EQ(members.at("size").kind, NameKind::Constant);
    EXPECT_EQ(members.at("limit").kind, NameKind::Constant);
    EXPECT_FALSE(members.at("limit").on_class);
    EXPECT_TRUE(members.at("shared").on_class);
    EXPECT_EQ(members.at("other").kind, NameKind::Function);
    EXPECT_EQ(members.at("Inner").kind, NameKind::Class);
}

// A class's resolved members include those of its bases, across stubs, under an alias and from
// the builtins; its own definition of a member wins over a base's.
TEST(StubSurface, MembersInheritedFromBases) {
    const ResolvedSurfaces r = resolve_surfaces(
        {{"base", "from typing import Generic\nclass _Root:\n    def root(self): ...\n"
                  "class Seq(_Root, Generic[T]):\n    def index(self, v): ...\n    def count(self, v): ...\n"},
         {"mod", "import base\nfrom base import Seq\nclass L(Seq[int]):\n    def count(self, v, /): ...\n"
                 "class M(base.Seq): ...\nN = L\nclass E(ValueError): ...\n"},
         {"builtins", "class ValueError:\n    args: tuple[object, ...]\n"}},
        {{"base", false}, {"mod", false}, {"builtins", false}});
    const auto& mod = r.at("mod");
    std::vector<std::string> names;
    for (const auto& [n, _] : mod.at("L").members) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"count", "index", "root"}));
    EXPECT_EQ(signature_text(mod.at("L").members.at("count").signatures.at(0)), "(v, /)");
    EXPECT_EQ(mod.at("M").members.size(), 3u);
    EXPECT_EQ(mod.at("N").members.size(), 3u);
    EXPECT_EQ(mod.at("N").kind, NameKind::Class);
    // A base that no stub binds is a builtin.
    EXPECT_TRUE(mod.at("E").members.contains("args"));
}

// The surfaces of the archive's own stubs, by module.
ResolvedSurfaces archive_surfaces() {
    const VendoredFileSystem fs = archive();
    std::map<std::string, std::string> stubs;
    std::map<std::string, bool> packages;
    for (const std::string& name : kEntries) {
        if (!name.ends_with(".pyi")) continue;
        std::string module = name.substr(std::string("stdlib/").size());
        module.resize(module.size() - 4);
        bool package = false;
        if (module.ends_with("/__init__")) {
            module.resize(module.size() - 9);
            package = true;
        }
        for (char& c : module)
            if (c == '/') c = '.';
        stubs[module] = fs.read_to_string(VendoredPath(name)).value();
        packages[module] = package;
    }
    return resolve_surfaces(stubs, packages);
}

// What the checker's tables look up where the stubs must declare it: the special forms,
// classes and functions of `zu_extensions`, the lax aliases of fernwick models, the known
// classes that a run-time module lacks (in `typing_extensions` or `_collections_abc`), and
// `NotImplemented` with its class.
TEST(StubArchive, DeclaresWhatTheCheckerLooksUp) {
    const ResolvedSurfaces r = archive_surfaces();
    struct Case {
        const char* module;
        const char* names;  // blank-separated
        NameKind kind;
    };
    const Case cases[] = {
        {"zu_extensions", "AlwaysTruthy AlwaysFalsy Not Intersection Top Bottom", NameKind::Constant},
        {"zu_extensions", "NamedTupleLike", NameKind::Class},
        {"zu_extensions", "static_assert", NameKind::Function},
        {"zu_extensions._internal", "Unknown Divergent Todo TypeOf CallableTypeOf RegularCallableTypeOf",
         NameKind::Constant},
        {"zu_extensions._internal",
         "ConstraintSet ConstraintSetSolution GenericContext Specialization AsyncIterable AsyncIterator Iterable "
         "Iterator",
         NameKind::Class},
        {"zu_extensions._internal",
         "is_equivalent_to is_subtype_of is_constraint_set_subtype_of is_assignable_to "
         "is_constraint_set_assignable_to is_disjoint_from is_singleton generic_context into_callable "
         "into_regular_callable dunder_all_names enum_members all_members has_member reveal_protocol_interface "
         "reveal_mro",
         NameKind::Function},
        {"zu_extensions.fernwick",
         "LaxBool LaxBytes LaxInt LaxFloat LaxStr LaxPath LaxDate LaxTime LaxDatetime LaxTimedelta LaxDecimal "
         "LaxIPv4Address LaxIPv4Network LaxIPv4Interface LaxIPv6Address LaxIPv6Network LaxIPv6Interface LaxUUID "
         "LaxByteSize LaxStrPattern LaxBytesPattern",
         NameKind::Constant},
        {"typing_extensions",
         "staticmethod classmethod super bytearray memoryview Warning BaseExceptionGroup ExceptionGroup ChainMap "
         "OrderedDict Field KW_ONLY SupportsIndex ParamSpec TypeVarTuple TypeAliasType sentinel deprecated NewType "
         "ParamSpecArgs ParamSpecKwargs Awaitable AsyncGenerator AsyncIterator Hashable MutableMapping",
         NameKind::Class},
        {"typing_extensions", "is_protocol get_protocol_members disjoint_base reveal_type overload",
         NameKind::Function},
        {"types", "NotImplementedType", NameKind::Class},
        {"builtins", "NotImplemented", NameKind::Constant},
    };
    for (const Case& c : cases) {
        std::istringstream names(c.names);
        for (std::string name; names >> name;) {
            const auto module = r.find(c.module);
            ASSERT_NE(module, r.end()) << c.module;
            const auto found = module->second.find(name);
            ASSERT_NE(found, module->second.end()) << c.module << "." << name;
            EXPECT_EQ(found->second.kind, c.kind) << c.module << "." << name;
        }
    }
    // The run-time modules declare none of them, so a program that uses one is told so.
    const std::pair<const char*, const char*> absent[] = {
        {"builtins", "super"},  {"builtins", "bytearray"},  {"builtins", "classmethod"}, {"builtins", "Warning"},
        {"collections", "OrderedDict"}, {"typing", "overload"}, {"typing", "ParamSpec"},  {"dataclasses", "Field"},
        {"re", "Pattern"},
    };
    for (const auto& [module, name] : absent) {
        if (std::string_view(name) == "Pattern") {
            EXPECT_FALSE(r.at(module).at(name).members.contains("subn"));  // a member the interpreter lacks
            continue;
        }
        EXPECT_FALSE(r.at(module).contains(name)) << module << "." << name;
    }
}

}  // namespace
}  // namespace orvik::typeshed
