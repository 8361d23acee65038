// orvik-stub-agreement STDLIB_DIR: imports each stubbed module in the interpreter and checks
// that every public name the stub declares exists there with the declared kind (function,
// class, constant, module), and that every public name the module offers is declared. Modules
// that exist only for type checking are not imported. Prints every difference, one module a
// block, and exits with 1 when there is any.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/imports/standard_lib.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/name_map.h"
#include "orvik/testing/program_compile.h"
#include "orvik/types/dict.h"
#include "orvik/types/module.h"
#include "orvik/types/tuple.h"
#include "orvik_typeshed/stub_surface.h"

namespace {

using orvik::typeshed::NameKind;

// Modules the stubs need for type checking that the interpreter does not offer: never
// imported, never compared.
const std::set<std::string> kTypeCheckingOnly = {
    "_collections_abc", "_io", "_stat", "_typeshed", "_typeshed._type_checker_internals", "abc", "builtins",
    "collections.abc", "enum", "genericpath", "io", "json.decoder", "json.encoder", "pathlib.types", "types",
    "typing_extensions",
};

// What a name of an interpreter module is. A special form (a marker value such as `typing.Any`)
// agrees with a class or a constant in the stub.
enum class Kind : uint8_t { Function, Class, Constant, Module, SpecialForm };

std::string_view kind_text(Kind k) {
    switch (k) {
        case Kind::Function: return "function";
        case Kind::Class: return "class";
        case Kind::Constant: return "constant";
        case Kind::Module: return "module";
        case Kind::SpecialForm: return "special form";
    }
    return "?";
}

bool agrees(NameKind stub, Kind interpreter) {
    switch (interpreter) {
        case Kind::Function: return stub == NameKind::Function;
        case Kind::Class: return stub == NameKind::Class;
        case Kind::Constant: return stub == NameKind::Constant;
        case Kind::Module: return stub == NameKind::Module;
        case Kind::SpecialForm: return stub == NameKind::Class || stub == NameKind::Constant;
    }
    return false;
}

Kind kind_of(const orvik::Value& v) {
    using orvik::ValueKind;
    switch (v.kind()) {
        case ValueKind::ModuleFunction:
        case ValueKind::DefFunction: return Kind::Function;
        case ValueKind::Builtin: return orvik::as_builtin_type(v) ? Kind::Class : Kind::Function;
        case ValueKind::Marker: return Kind::SpecialForm;
        case ValueKind::Ref: break;
        default: return Kind::Constant;
    }
    switch (v.entry()->kind()) {
        case orvik::HeapKind::Module: return Kind::Module;
        case orvik::HeapKind::Class:
        case orvik::HeapKind::NamedTupleClass:
        case orvik::HeapKind::HostClassType: return Kind::Class;
        case orvik::HeapKind::Function:
        case orvik::HeapKind::Closure:
        case orvik::HeapKind::Partial:
        case orvik::HeapKind::LruCache:
        case orvik::HeapKind::ExtFunction: return Kind::Function;
        default: return Kind::Constant;
    }
}

using Names = std::map<std::string, Kind>;

void add_table(const orvik::DictStorage& table, orvik::VM& vm, Names& out) {
    for (const orvik::DictEntry& e : table.entries) {
        if (e.removed()) continue;
        std::string name;
        if (e.key.is(orvik::ValueKind::InternString)) name = std::string(vm.interns.get_str(e.key.string_id()));
        else if (e.key.is_inline_string()) name = std::string(e.key.inline_text());
        else continue;
        if (name.empty() || name[0] == '_') continue;
        out[name] = kind_of(e.value);
    }
}

// The module's public names, or the reason it could not be imported.
std::variant<Names, std::string> interpreter_names(const std::string& module) {
    orvik::Heap heap;
    const orvik::Value empty_tuple = heap.allocate_value(orvik::Tuple{});
    orvik::Interns interns;
    orvik::NameMap names;
    std::variant<Names, std::string> result = std::string("the import ended without a module");
    const std::string source = fmt::format("import {} as m\nm\n", module);
    std::expected<orvik::Code, std::string> code = orvik::testing::compile_source(source, interns, names);
    if (!code) return code.error();
    {
        std::vector<orvik::Value> globals(names.size(), orvik::Value::undefined());
        orvik::VM vm(std::move(globals), *code, names, interns, heap);
        orvik::FrameExit exit = orvik::run_dispatch_loop(vm);
        if (auto* returned = std::get_if<orvik::frame_exit::Returned>(&exit)) {
            const orvik::Value m = returned->value;
            if (m.is_ref() && m.entry()->kind() == orvik::HeapKind::Module) {
                Names out;
                const orvik::Module& mod = m.entry()->data<orvik::Module>();
                add_table(mod.attrs, vm, out);
                if (mod.file) {
                    orvik::HeapView ns(&heap.get_entry(mod.file->namespace_id));
                    if (auto* dict = ns.data_if<orvik::Dict>()) add_table(dict->table, vm, out);
                }
                result = std::move(out);
            }
            heap.release(returned->value);
        } else if (auto* error = std::get_if<orvik::frame_exit::Error>(&exit)) {
            result = error->error.is_internal() ? error->error.internal_message()
                                                : std::string(orvik::types::exc_type_name(error->error.exc_type())) +
                                                      (error->error.message() ? ": " + *error->error.message() : "");
        } else {
            result = std::string("the import asked the host for the module");
            orvik::release_frame_exit(std::move(exit), heap);
        }
    }
    heap.release(empty_tuple);
    return result;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvik-stub-agreement STDLIB_DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::map<std::string, std::string> stubs;
    std::map<std::string, bool> packages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".pyi") continue;
        std::string module = std::filesystem::relative(entry.path(), root).replace_extension().generic_string();
        bool package = false;
        if (module.ends_with("/__init__")) {
            module.resize(module.size() - 9);
            package = true;
        }
        for (char& c : module)
            if (c == '/') c = '.';
        stubs[module] = read_file(entry.path());
        packages[module] = package;
    }
    const orvik::typeshed::ResolvedSurfaces surfaces = orvik::typeshed::resolve_surfaces(stubs, packages);

    std::set<std::string> candidates;
    for (const auto& [module, _] : stubs) candidates.insert(module);
    for (unsigned i = 0; i < orvik::kStandardLibCount; ++i)
        candidates.insert(std::string(orvik::standard_lib_name(static_cast<orvik::StandardLib>(i))));

    int differing = 0;
    size_t compared = 0;
    for (const std::string& module : candidates) {
        if (kTypeCheckingOnly.contains(module)) continue;
        ++compared;
        std::vector<std::string> problems;
        auto stub = surfaces.find(module);
        std::variant<Names, std::string> offered = interpreter_names(module);
        if (stub == surfaces.end()) {
            problems.push_back("the interpreter offers this module; the archive has no stub for it");
        } else if (auto* reason = std::get_if<std::string>(&offered)) {
            problems.push_back("the stub's module cannot be imported in the interpreter (" + *reason + ")");
        } else {
            const Names& names = std::get<Names>(offered);
            std::vector<std::string> only_stub, only_interpreter, kinds;
            for (const auto& [name, kind] : stub->second) {
                auto it = names.find(name);
                if (it == names.end()) only_stub.push_back(name);
                else if (!agrees(kind, it->second))
                    kinds.push_back(fmt::format("{} (stub: {}, interpreter: {})", name,
                                                orvik::typeshed::name_kind_text(kind), kind_text(it->second)));
            }
            for (const auto& [name, kind] : names)
                if (!stub->second.contains(name)) only_interpreter.push_back(fmt::format("{} ({})", name, kind_text(kind)));
            if (!only_stub.empty()) problems.push_back("declared by the stub, missing in the interpreter: " + join(only_stub));
            if (!only_interpreter.empty())
                problems.push_back("offered by the interpreter, missing in the stub: " + join(only_interpreter));
            if (!kinds.empty()) problems.push_back("of another kind: " + join(kinds));
        }
        if (problems.empty()) continue;
        ++differing;
        std::printf("%s:\n", module.c_str());
        for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
    }
    for (const auto& [module, source] : stubs) {
        const orvik::typeshed::StubSurface surface = orvik::typeshed::read_stub_surface(source);
        for (const std::string& e : surface.errors) {
            std::printf("%s: %s\n", module.c_str(), e.c_str());
            ++differing;
        }
    }
    if (differing) {
        std::printf("\n%d module(s) differ. A module's stub lives in src/orvik_typeshed/stdlib/; whoever changes a "
                    "module's names updates its stub (see src/orvik_typeshed/README.md).\n",
                    differing);
        return 1;
    }
    std::printf("%zu modules agree with their stubs\n", compared);
    return 0;
}
