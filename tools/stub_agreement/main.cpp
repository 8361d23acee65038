// orvik-stub-agreement STDLIB_DIR: imports each stubbed module in the interpreter (`builtins`
// is read from the interpreter's builtin names) and checks that every public name the stub
// declares exists there with the declared kind (function, class, constant, module), and that
// every public name the module offers is declared. Below the names it compares, by running
// probes in the interpreter:
// - the members of each class (methods, attributes, nested classes) on an instance: each
//   member the stub declares must be there with its kind, and each name the interpreter's
//   method and attribute dispatch answers (its static names) must be declared;
// - the parameters of every function, method and constructor: each parameter that the stub
//   lets a caller pass by keyword is called by keyword and must not be refused, as many
//   positional arguments as the stub allows must not be refused, and a stub `**kwargs` must
//   take an unknown keyword; a function compiled from Python source must have exactly the
//   stub's parameters (names, kinds, defaults).
// Names the checker needs although the interpreter lacks them (the checker-only list below)
// are exempt. Modules that exist only for type checking are not imported. Prints every
// difference, one module a block, and exits with 1 when there is any.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "orvik/bytecode/vm/function_callee.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/imports/standard_lib.h"
#include "orvik/objects/builtin_names.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/run/scheduler.h"
#include "orvik/runtime/name_map.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/testing/program_compile.h"
#include "orvik/types/dict.h"
#include "orvik/types/module.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_typeshed/stub_surface.h"

namespace {

using orvik::typeshed::NameKind;
using orvik::typeshed::ParamKind;
using orvik::typeshed::ResolvedName;
using orvik::typeshed::StubMember;
using orvik::typeshed::StubSignature;

// Modules the stubs need for type checking that the interpreter does not offer: never
// imported, never compared.
const std::set<std::string> kTypeCheckingOnly = {
    "_collections_abc", "_io", "_stat", "_typeshed", "_typeshed._type_checker_internals", "abc",
    "collections.abc", "enum", "genericpath", "io", "json.decoder", "json.encoder", "pathlib.types", "types",
    "typing_extensions", "zu_extensions", "zu_extensions._internal", "zu_extensions.fernwick",
};

// The checker-only list: names that a run-time module's stub declares although the
// interpreter's module lacks them, because the checker's own tables look them up there (each
// is listed with its reason in src/orvik_typeshed/README.md). "module.name" for a module-level
// name, "module.Class.member" for a member.
const std::set<std::string> kCheckerOnly = {
    // The classes of values that a program makes but cannot name: the checker types functions
    // and `...` through them.
    "builtins.function",
    "builtins.ellipsis",
};

// Members that a stub class inherits from its base although the interpreter's class lacks them:
// the checker needs the base (a `bool` is an `int`, a `datetime` a `date`, a coroutine a
// `Coroutine`), so the stub cannot leave them out. Each is a gap of the interpreter's class against its base.
const std::set<std::string> kInheritedInStub = {
    "builtins.bool.conjugate",
    "builtins.bool.from_bytes",
    "builtins.bool.to_bytes",
    "datetime.datetime.today",
    // A range stays a `Sequence[int]`, whose `count` and `index` the interpreter's range lacks.
    "builtins.range.count",
    "builtins.range.index",
    // A coroutine stays a `Coroutine`, whose methods the interpreter's coroutines lack.
    "types.CoroutineType.close",
    "types.CoroutineType.send",
    "types.CoroutineType.throw",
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
// The signatures of the module's functions that the interpreter compiled from Python source:
// their parameters are known exactly.
using Signatures = std::map<std::string, StubSignature>;

StubSignature signature_of(const orvik::ParamSignature& p, const orvik::Interns& interns) {
    StubSignature out;
    const auto text = [&](orvik::StringId id) { return std::string(interns.get_str(id)); };
    for (size_t i = 0; i < p.pos_only_names.size(); ++i)
        out.push_back({text(p.pos_only_names[i]), ParamKind::PositionalOnly,
                       i + p.pos_only_defaults_count >= p.pos_only_names.size()});
    for (size_t i = 0; i < p.args_names.size(); ++i)
        out.push_back({text(p.args_names[i]), ParamKind::PositionalOrKeyword,
                       i + p.args_defaults_count >= p.args_names.size()});
    if (p.var_args_name) out.push_back({text(*p.var_args_name), ParamKind::VarPositional, false});
    for (size_t i = 0; i < p.kw_only_names.size(); ++i)
        out.push_back({text(p.kw_only_names[i]), ParamKind::KeywordOnly,
                       i < p.kw_only_default_map.size() && p.kw_only_default_map[i].has_value()});
    if (p.var_kwargs_name) out.push_back({text(*p.var_kwargs_name), ParamKind::VarKeyword, false});
    return out;
}

void add_table(const orvik::DictStorage& table, orvik::VM& vm, Names& out, Signatures* signatures = nullptr) {
    for (const orvik::DictEntry& e : table.entries) {
        if (e.removed()) continue;
        std::string name;
        if (e.key.is(orvik::ValueKind::InternString)) name = std::string(vm.interns.get_str(e.key.string_id()));
        else if (e.key.is_inline_string()) name = std::string(e.key.inline_text());
        else continue;
        if (name.empty() || name[0] == '_') continue;
        out[name] = kind_of(e.value);
        if (signatures)
            if (std::optional<orvik::FunctionCallee> f = orvik::as_function_callee(e.value))
                (*signatures)[name] = signature_of(vm.interns.get_function(f->function).params(), vm.interns);
    }
}

std::string error_text(const orvik::RunError& error) {
    return error.is_internal() ? error.internal_message()
                               : std::string(orvik::types::exc_type_name(error.exc_type())) +
                                     (error.message() ? ": " + *error.message() : "");
}

const char* const kAskedHost = "the program asked the host for something";

// Runs `source` in a fresh interpreter and hands its last expression's value to `read`; the
// error is why the run gave no value.
std::optional<std::string> run_program(const std::string& source,
                                       const std::function<void(const orvik::Value&, orvik::VM&)>& read) {
    orvik::Heap heap;
    const orvik::Value empty_tuple = heap.allocate_value(orvik::Tuple{});
    orvik::Interns interns;
    orvik::NameMap names;
    std::optional<std::string> failure;
    std::expected<orvik::Code, std::string> code = orvik::testing::compile_source(source, interns, names);
    if (!code) return code.error();
    {
        std::vector<orvik::Value> globals(names.size(), orvik::Value::undefined());
        orvik::VM vm(std::move(globals), *code, names, interns, heap);
        // The probes call asyncio's functions, which need a run's scheduler.
        orvik::Scheduler scheduler;
        vm.scheduler = &scheduler;
        orvik::FrameExit exit = orvik::run_dispatch_loop(vm);
        if (auto* returned = std::get_if<orvik::frame_exit::Returned>(&exit)) {
            read(returned->value, vm);
            heap.release(returned->value);
        } else if (auto* error = std::get_if<orvik::frame_exit::Error>(&exit)) {
            failure = error_text(error->error);
        } else {
            failure = std::string(kAskedHost);
            orvik::release_frame_exit(std::move(exit), heap);
        }
        scheduler.release_all(heap);
    }
    heap.release(empty_tuple);
    return failure;
}

// The module's public names, or the reason it could not be imported.
std::variant<Names, std::string> interpreter_names(const std::string& module, Signatures& signatures) {
    Names out;
    bool is_module = false;
    std::optional<std::string> failure =
        run_program(fmt::format("import {} as m\nm\n", module), [&](const orvik::Value& m, orvik::VM& vm) {
            if (!m.is_ref() || m.entry()->kind() != orvik::HeapKind::Module) return;
            is_module = true;
            const orvik::Module& mod = m.entry()->data<orvik::Module>();
            add_table(mod.attrs, vm, out, &signatures);
            if (mod.file) {
                orvik::HeapView ns(&vm.heap.get_entry(mod.file->namespace_id));
                if (auto* dict = ns.data_if<orvik::Dict>()) add_table(dict->table, vm, out, &signatures);
            }
        });
    if (failure) return *failure;
    if (!is_module) return std::string("the import ended without a module");
    return out;
}

// The names a program reaches bare without defining them: the builtin types and functions and
// the two singletons that are not keywords, as a function body looks them up.
Names interpreter_builtins() {
    Names out;
    for (const orvik::BuiltinNameEntry& e : orvik::builtin_name_index()) out[std::string(e.name)] = Kind::Class;
    for (size_t i = 0; i < orvik::types::kBuiltinsCount; ++i) {
        const std::string_view name = orvik::types::builtins_name(static_cast<orvik::types::Builtins>(i));
        if (name.find('.') != std::string_view::npos) continue;
        if (std::optional<orvik::Value> v = orvik::builtin_name_lookup(name)) out[std::string(name)] = kind_of(*v);
    }
    for (const char* constant : {"NotImplemented", "Ellipsis"})
        if (orvik::builtin_name_lookup(constant)) out[constant] = Kind::Constant;
    return out;
}

// ---- probes ---------------------------------------------------------------------------------

// One expression run in the interpreter; its outcome is "ok TYPE" (the type name of its value)
// or "EXCEPTION: message".
struct Probe {
    std::string expression;
};

// Runs probes of one module in one program. `blocks` are the classes whose instances the
// probes use: each is an instance expression and the probes on it (the variable `_x`); a block
// without one holds module-level probes. The outcomes come back in the same order; a block
// whose instance cannot be made gives one outcome starting "no instance: " and none for its
// probes.
struct ProbeBlock {
    std::string setup;     // statements run before the instance is made
    std::string instance;  // empty for the module-level probes
    std::vector<Probe> probes;
};

std::variant<std::vector<std::string>, std::string> run_probes(const std::string& module,
                                                               const std::vector<ProbeBlock>& blocks) {
    std::string source;
    if (module != "builtins") source += fmt::format("import {} as _m\n", module);
    source +=
        "class _Probe:\n"
        "    pass\n"
        "_s = _Probe()\n"
        "class _Sink:\n"
        "    def write(self, text):\n"
        "        return len(text)\n"
        "_out = []\n"
        "def _p(f):\n"
        "    try:\n"
        "        r = f()\n"
        "        _out.append('ok ' + type(r).__name__)\n"
        "    except BaseException as e:\n"
        "        _out.append(type(e).__name__ + ': ' + str(e))\n";
    for (const ProbeBlock& b : blocks) {
        std::string indent;
        source += b.setup;
        if (!b.instance.empty()) {
            source += fmt::format(
                "try:\n"
                "    _x = {}\n"
                "    _made = True\n"
                "except BaseException as e:\n"
                "    _made = False\n"
                "    _out.append('no instance: ' + type(e).__name__ + ': ' + str(e))\n"
                "if _made:\n"
                "    _out.append('instance')\n",
                b.instance);
            indent = "    ";
        }
        for (const Probe& p : b.probes) source += fmt::format("{}_p(lambda: {})\n", indent, p.expression);
        if (!b.instance.empty() && b.probes.empty()) source += "    pass\n";
    }
    source += "chr(30).join(_out)\n";
    std::vector<std::string> outcomes;
    std::optional<std::string> failure = run_program(source, [&](const orvik::Value& v, orvik::VM& vm) {
        std::optional<std::string_view> text = orvik::str_value_text(v, vm.heap, vm.interns);
        if (!text) return;
        size_t at = 0;
        while (at <= text->size()) {
            const size_t end = text->find('\x1e', at);
            outcomes.emplace_back(text->substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
            if (end == std::string_view::npos) break;
            at = end + 1;
        }
    });
    if (failure) return "the probes did not run (" + *failure + ")";
    return outcomes;
}

// The probes of a block one program each, for a block where some probe reaches the host (a
// file operation): such a probe's outcome is "ok host", since the interpreter took the call.
std::variant<std::vector<std::string>, std::string> run_probes_one_by_one(const std::string& module,
                                                                          const ProbeBlock& block) {
    std::vector<std::string> outcomes;
    if (!block.instance.empty()) {
        std::variant<std::vector<std::string>, std::string> made =
            run_probes(module, {ProbeBlock{block.setup, block.instance, {}}});
        if (auto* reason = std::get_if<std::string>(&made)) return *reason;
        const std::vector<std::string>& first = std::get<std::vector<std::string>>(made);
        if (first.empty() || first[0] != "instance") return first;
        outcomes.push_back(first[0]);
    }
    for (const Probe& p : block.probes) {
        std::variant<std::vector<std::string>, std::string> one =
            run_probes(module, {ProbeBlock{block.setup, block.instance, {p}}});
        if (auto* reason = std::get_if<std::string>(&one)) {
            if (reason->find(kAskedHost) == std::string::npos) return *reason;
            outcomes.emplace_back("ok host");
            continue;
        }
        const std::vector<std::string>& got = std::get<std::vector<std::string>>(one);
        outcomes.push_back(got.size() == (block.instance.empty() ? 1u : 2u) ? got.back() : std::string("(no outcome)"));
    }
    return outcomes;
}

bool missing_attribute(const std::string& outcome, const std::string& name) {
    return outcome.starts_with("AttributeError: ") && outcome.find("'" + name + "'") != std::string::npos;
}

// The interpreter refused the keyword `name` (or every keyword).
bool refused_keyword(const std::string& outcome, const std::string& name) {
    if (!outcome.starts_with("TypeError: ")) return false;
    if (outcome.find("takes no keyword arguments") != std::string::npos) return true;
    return outcome.find("keyword argument") != std::string::npos && outcome.find("'" + name + "'") != std::string::npos;
}

// The interpreter refused a call for its number of positional arguments.
bool refused_arity(const std::string& outcome) {
    if (!outcome.starts_with("TypeError: ")) return false;
    for (const char* text : {" given)", " were given", " was given", "takes no arguments", "expected at most",
                             "takes exactly", "takes at most", "takes no positional arguments", " or 3 arguments"})
        if (outcome.find(text) != std::string::npos) return true;
    // "f expected 2 arguments, got 3"
    const size_t expected = outcome.find(" expected ");
    return expected != std::string::npos && outcome.find(" argument", expected) != std::string::npos &&
           outcome.find(", got ", expected) != std::string::npos;
}

const char* const kUnknownKeyword = "zz_no_such_keyword";

// The probes of a callable's parameters: each keyword a signature lets a caller pass, after a
// sentinel for each required positional parameter before it (so that a binder that takes a
// keyword only beside those sees a whole call), then an unknown keyword (which a stub
// `**kwargs` must take).
struct ParamProbe {
    std::string keyword;
    size_t positional_before = 0;
    bool stub_takes_any = false;  // the probe of the unknown keyword against a `**kwargs`
};

std::vector<ParamProbe> param_probes(const std::vector<StubSignature>& signatures) {
    std::vector<ParamProbe> out;
    std::set<std::pair<std::string, size_t>> seen;
    bool var_keyword = false;
    for (const StubSignature& s : signatures) {
        size_t required_positional = 0;
        for (const auto& p : s) {
            if (p.kind == ParamKind::VarKeyword) var_keyword = true;
            if ((p.kind == ParamKind::PositionalOrKeyword || p.kind == ParamKind::KeywordOnly) &&
                seen.insert({p.name, required_positional}).second)
                out.push_back({p.name, required_positional, false});
            if ((p.kind == ParamKind::PositionalOnly || p.kind == ParamKind::PositionalOrKeyword) && !p.has_default)
                ++required_positional;
        }
    }
    if (var_keyword) out.push_back({kUnknownKeyword, 0, true});
    return out;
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

// How a probe program makes an instance of a stub class; a class not listed is called with no
// arguments. "_m" is the module.
const std::map<std::string, std::string> kInstances = {
    {"builtins.object", "_Probe()"},
    {"builtins.type", "object"},
    {"builtins.int", "0"},
    {"builtins.float", "0.0"},
    {"builtins.complex", "1j"},
    {"builtins.str", "'a'"},
    {"builtins.bytes", "b'a'"},
    {"builtins.bool", "True"},
    {"builtins.slice", "slice(1)"},
    {"builtins.range", "range(1)"},
    {"builtins.map", "map(abs, [])"},
    {"builtins.filter", "filter(None, [])"},
    {"builtins.iter", "iter([])"},
    {"builtins.UnicodeDecodeError", "UnicodeDecodeError('utf-8', b'a', 0, 1, 'r')"},
    {"builtins.UnicodeEncodeError", "UnicodeEncodeError('utf-8', 'a', 0, 1, 'r')"},
    {"asyncio.Task", "_m.run(_finished_task())"},
    {"annotationlib.ForwardRef", "_m.ForwardRef('x')"},
    {"csv.DictReader", "_m.DictReader([])"},
    {"csv.DictWriter", "_m.DictWriter(_Sink(), [])"},
    {"datetime.timezone", "_m.timezone(_m.timedelta(0))"},
    {"datetime.date", "_m.date(2000, 1, 1)"},
    {"datetime.datetime", "_m.datetime(2000, 1, 1)"},
    {"decimal.DecimalTuple", "_m.Decimal(1).as_tuple()"},
    {"functools.partial", "_m.partial(abs)"},
    {"itertools.cycle", "_m.cycle([])"},
    {"itertools.repeat", "_m.repeat(1)"},
    {"itertools.accumulate", "_m.accumulate([])"},
    {"itertools.compress", "_m.compress([], [])"},
    {"itertools.dropwhile", "_m.dropwhile(abs, [])"},
    {"itertools.filterfalse", "_m.filterfalse(None, [])"},
    {"itertools.groupby", "_m.groupby([])"},
    {"itertools.islice", "_m.islice([], 1)"},
    {"itertools.starmap", "_m.starmap(abs, [])"},
    {"itertools.takewhile", "_m.takewhile(abs, [])"},
    {"itertools.permutations", "_m.permutations([])"},
    {"itertools.combinations", "_m.combinations([], 1)"},
    {"itertools.combinations_with_replacement", "_m.combinations_with_replacement([], 1)"},
    {"itertools.pairwise", "_m.pairwise([])"},
    {"itertools.batched", "_m.batched([], 1)"},
    {"pathlib.Path", "_m.Path('/')"},
    {"re.PatternError", "_m.PatternError('m')"},
    {"re.Match", "_m.match('a', 'a')"},
    {"re.Pattern", "_m.compile('a')"},
    {"typing.Union", "int | str"},
    {"typing.ForwardRef", "_m.ForwardRef('x')"},
};

// The classes of the type-checking-only stubs that stand for values the interpreter makes: their
// members are compared on such a value as those of a run-time module's classes are (not those of
// `ModuleType`, whose members are a module's names, nor of `GenericAlias`, which reads its
// origin's; a program makes no generator).
const std::map<std::string, std::string> kValueClasses = {
    {"_collections_abc.dict_keys", "{}.keys()"},
    {"_collections_abc.dict_values", "{}.values()"},
    {"_collections_abc.dict_items", "{}.items()"},
    {"types.FunctionType", "_fn"},
    {"types.MethodType", "_Owner().m"},
    {"types.CoroutineType", "_coro()"},
    {"types.BuiltinFunctionType", "len"},
    {"types.UnionType", "int | str"},
    {"types.NoneType", "None"},
    {"types.EllipsisType", "..."},
    {"types.NotImplementedType", "NotImplemented"},
    {"builtins.function", "_fn"},
    {"builtins.ellipsis", "..."},
};

// What the instances of the value classes need first.
const char* const kValueSetup =
    "def _fn():\n"
    "    return None\n"
    "async def _coro():\n"
    "    return None\n"
    "class _Owner:\n"
    "    def m(self):\n"
    "        return None\n";

// Statements a class's instance needs first: a task exists only inside a run of the event loop.
const std::map<std::string, std::string> kSetups = {
    {"asyncio.Task",
     "async def _done():\n"
     "    return None\n"
     "async def _finished_task():\n"
     "    t = _m.create_task(_done())\n"
     "    await t\n"
     "    return t\n"},
};

// Classes whose instances the interpreter never makes, so that their members cannot be
// compared: class bodies refuse decorators and `property()` refuses to make one. The stubs'
// own `@property` accessors need the class and its accessor methods.
const std::set<std::string> kNoInstances = {"builtins.property"};

// The names the interpreter's member dispatch may answer, asked of every instance: its static
// names (most of its methods are dispatched by one of them) and every public member name that
// any stub's class declares (the dispatch compares some names by their text).
std::vector<std::string> candidate_member_names(const orvik::typeshed::ResolvedSurfaces& surfaces) {
    std::set<std::string> out;
    for (uint16_t i = 0; i < orvik::kStaticStringCount; ++i) {
        const std::string_view t = orvik::static_string_text(i);
        if (t.empty() || t[0] == '_' || !(std::isalpha(static_cast<unsigned char>(t[0])))) continue;
        bool identifier = true;
        for (char c : t) identifier = identifier && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (identifier) out.emplace(t);
    }
    for (const auto& [module, names] : surfaces)
        for (const auto& [name, resolved] : names)
            for (const auto& [member, _] : resolved.members)
                if (!member.starts_with("_")) out.insert(member);
    return {out.begin(), out.end()};
}

// Python's keywords, which no member probe may name.
bool is_keyword(const std::string& name) {
    static const std::set<std::string> kKeywords = {
        "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del",
        "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda",
        "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield"};
    return kKeywords.contains(name);
}

// Compares the functions and classes of one module by probes; appends the differences.
// `values_only`: the classes are those of values that a program makes but the module's name
// does not reach (a type-checking-only module's class): no module is imported, no constructor
// called, and class-level members are read on the instance's type.
void compare_members(const std::string& module, const std::map<std::string, ResolvedName>& stub, const Names& offered,
                     const std::vector<std::string>& candidates, std::vector<std::string>& problems,
                     bool values_only = false) {
    const std::string run_module = values_only ? std::string("builtins") : module;
    const std::string prefix = module == "builtins" || values_only ? "" : "_m.";
    std::vector<ProbeBlock> blocks(1);
    // What each outcome is for, in order: a function's keyword, a class's member or keyword.
    struct Reading {
        std::string what;  // the difference's subject ("f", "C.m", "C()")
        std::string member;
        // An Attribute or Offered reading is followed by the method-call reading of the same name,
        // which it consumes.
        enum Of : uint8_t { Keyword, Arity, Attribute, Method, Offered } of = Keyword;
        ParamProbe param;
        NameKind stub_kind = NameKind::Function;
    };
    std::vector<std::vector<Reading>> readings(1);
    const auto add_params = [&](ProbeBlock& block, std::vector<Reading>& r, const std::string& callee,
                                const std::string& what, const std::vector<StubSignature>& signatures) {
        // As many positional arguments as the stub allows, where it has no `*args`.
        size_t most = 0;
        bool variadic = false;
        for (const StubSignature& signature : signatures) {
            size_t positional = 0;
            for (const auto& p : signature) {
                positional += p.kind == ParamKind::PositionalOnly || p.kind == ParamKind::PositionalOrKeyword;
                variadic = variadic || p.kind == ParamKind::VarPositional;
            }
            most = std::max(most, positional);
        }
        if (!variadic && most > 0) {
            std::string arguments;
            for (size_t i = 0; i < most; ++i) arguments += i ? ", _s" : "_s";
            block.probes.push_back({fmt::format("{}({})", callee, arguments)});
            r.push_back({what, std::to_string(most), Reading::Arity, {}, NameKind::Function});
        }
        for (const ParamProbe& p : param_probes(signatures)) {
            std::string arguments;
            for (size_t i = 0; i < p.positional_before; ++i) arguments += "_s, ";
            block.probes.push_back({fmt::format("{}({}{}=_s)", callee, arguments, p.keyword)});
            r.push_back({what, "", Reading::Keyword, p, NameKind::Function});
        }
    };
    for (const auto& [name, resolved] : stub) {
        auto it = offered.find(name);
        if (it == offered.end() || !agrees(resolved.kind, it->second)) continue;
        if (resolved.kind == NameKind::Function) {
            add_params(blocks[0], readings[0], prefix + name, name, resolved.signatures);
            continue;
        }
        if (resolved.kind != NameKind::Class || it->second != Kind::Class) continue;
        // The constructor's parameters, then the members on an instance.
        const auto ctor = resolved.members.find("__new__") != resolved.members.end() ? resolved.members.find("__new__")
                                                                                     : resolved.members.find("__init__");
        if (ctor != resolved.members.end() && !values_only)
            add_params(blocks[0], readings[0], prefix + name, name + "()", ctor->second.signatures);
        const std::string qualified = module + "." + name;
        if (kNoInstances.contains(qualified)) continue;
        ProbeBlock block;
        std::vector<Reading> r;
        if (auto setup = kSetups.find(qualified); setup != kSetups.end()) block.setup = setup->second;
        auto instance = kInstances.find(qualified);
        block.instance = instance != kInstances.end() ? instance->second : prefix + name + "()";
        if (values_only) {
            auto value = kValueClasses.find(qualified);
            if (value != kValueClasses.end()) block.instance = value->second;
            block.setup = kValueSetup;
        }
        for (const auto& [member, m] : resolved.members) {
            if (member.starts_with("_") || kCheckerOnly.contains(qualified + "." + member) ||
                kInheritedInStub.contains(qualified + "." + member))
                continue;
            const std::string what = name + "." + member;
            const std::string receiver =
                m.on_class || m.kind == NameKind::Class ? (values_only ? "type(_x)" : prefix + name) : "_x";
            block.probes.push_back({fmt::format("{}.{}", receiver, member)});
            r.push_back({what, member, Reading::Attribute, {}, m.kind});
            block.probes.push_back({fmt::format("{}.{}({}=_s)", receiver, member, kUnknownKeyword)});
            r.push_back({what, member, Reading::Method, {}, m.kind});
            if (m.kind == NameKind::Function) add_params(block, r, receiver + "." + member, what, m.signatures);
        }
        for (const std::string& candidate : candidates) {
            if (resolved.members.contains(candidate) || is_keyword(candidate)) continue;
            block.probes.push_back({fmt::format("_x.{}", candidate)});
            r.push_back({name + "." + candidate, candidate, Reading::Offered, {}, NameKind::Constant});
            block.probes.push_back({fmt::format("_x.{}({}=_s)", candidate, kUnknownKeyword)});
            r.push_back({name + "." + candidate, candidate, Reading::Offered, {}, NameKind::Function});
        }
        blocks.push_back(std::move(block));
        readings.push_back(std::move(r));
    }
    std::vector<std::string> refused, arity, missing, offered_members, kinds, no_instance;
    for (size_t b = 0; b < blocks.size(); ++b) {
        // One program a class: a probe that stops its program stops only that class's probes.
        std::variant<std::vector<std::string>, std::string> ran = run_probes(run_module, {blocks[b]});
        if (auto* reason = std::get_if<std::string>(&ran); reason && reason->find(kAskedHost) != std::string::npos)
            ran = run_probes_one_by_one(run_module, blocks[b]);
        if (auto* reason = std::get_if<std::string>(&ran)) {
            problems.push_back((blocks[b].instance.empty() ? std::string("functions") : blocks[b].instance) + ": " + *reason);
            continue;
        }
        const std::vector<std::string>& outcomes = std::get<std::vector<std::string>>(ran);
        size_t at = 0;
        const auto next = [&]() -> std::string { return at < outcomes.size() ? outcomes[at++] : std::string("(no outcome)"); };
        if (!blocks[b].instance.empty()) {
            const std::string made = next();
            if (made != "instance") {
                no_instance.push_back(fmt::format("{} ({})", blocks[b].instance, made));
                continue;
            }
        }
        const std::vector<Reading>& r = readings[b];
        for (size_t i = 0; i < r.size(); ++i) {
            const Reading& reading = r[i];
            const std::string outcome = next();
            switch (reading.of) {
                case Reading::Keyword:
                    if (reading.param.stub_takes_any) {
                        if (refused_keyword(outcome, reading.param.keyword))
                            refused.push_back(fmt::format("{} (the stub takes **kwargs: {})", reading.what, outcome));
                    } else if (refused_keyword(outcome, reading.param.keyword)) {
                        refused.push_back(fmt::format("{} keyword {} ({})", reading.what, reading.param.keyword, outcome));
                    }
                    break;
                case Reading::Arity:
                    if (refused_arity(outcome))
                        arity.push_back(fmt::format("{} with {} ({})", reading.what, reading.member, outcome));
                    break;
                case Reading::Attribute: {
                    // The attribute probe is followed by the method probe of the same member.
                    const std::string call = i + 1 < r.size() ? next() : std::string();
                    ++i;
                    const bool attribute = outcome.starts_with("ok ");
                    const bool method = !missing_attribute(call, reading.member);
                    if (!attribute && !method) {
                        missing.push_back(reading.what);
                        break;
                    }
                    const std::string_view type = attribute ? std::string_view(outcome).substr(3) : std::string_view();
                    // An attribute that is a bound method is a method of a Python-level class; a
                    // builtin function stands for a method where the stub declares one (a class
                    // method of a builtin type, read on the class).
                    const bool stub_method = reading.stub_kind == NameKind::Function;
                    const bool interpreter_method =
                        attribute ? type == "method" || (stub_method && (type == "builtin_function_or_method" ||
                                                                          type == "function"))
                                  : method;
                    const bool interpreter_class = attribute && type == "type";
                    const bool stub_class = reading.stub_kind == NameKind::Class;
                    if (stub_class ? !interpreter_class : stub_method != interpreter_method)
                        kinds.push_back(fmt::format("{} (stub: {}, interpreter: {})", reading.what,
                                                    stub_class ? "class" : stub_method ? "method" : "attribute",
                                                    interpreter_class ? "class" : interpreter_method ? "method" : "attribute"));
                    break;
                }
                case Reading::Offered: {
                    const std::string call = i + 1 < r.size() ? next() : std::string();
                    ++i;
                    if (outcome.starts_with("ok ") || !missing_attribute(call, reading.member))
                        offered_members.push_back(reading.what);
                    break;
                }
                case Reading::Method: break;
            }
        }
    }
    if (!no_instance.empty()) problems.push_back("no instance to compare members on: " + join(no_instance));
    if (!missing.empty()) problems.push_back("members declared by the stub, missing in the interpreter: " + join(missing));
    if (!offered_members.empty())
        problems.push_back("members offered by the interpreter, missing in the stub: " + join(offered_members));
    if (!kinds.empty()) problems.push_back("members of another kind: " + join(kinds));
    if (!refused.empty()) problems.push_back("keywords the stub allows and the interpreter refuses: " + join(refused));
    if (!arity.empty())
        problems.push_back("positional arguments the stub allows and the interpreter refuses: " + join(arity));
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

    std::set<std::string> candidates{"builtins"};
    for (const auto& [module, _] : stubs) candidates.insert(module);
    for (unsigned i = 0; i < orvik::kStandardLibCount; ++i)
        candidates.insert(std::string(orvik::standard_lib_name(static_cast<orvik::StandardLib>(i))));

    const std::vector<std::string> candidates_of_members = candidate_member_names(surfaces);
    int differing = 0;
    size_t compared = 0;
    for (const std::string& module : candidates) {
        if (kTypeCheckingOnly.contains(module)) continue;
        ++compared;
        std::vector<std::string> problems;
        auto stub = surfaces.find(module);
        Signatures exact;
        std::variant<Names, std::string> offered = module == "builtins"
                                                       ? std::variant<Names, std::string>(interpreter_builtins())
                                                       : interpreter_names(module, exact);
        if (stub == surfaces.end()) {
            problems.push_back("the interpreter offers this module; the archive has no stub for it");
        } else if (auto* reason = std::get_if<std::string>(&offered)) {
            problems.push_back("the stub's module cannot be imported in the interpreter (" + *reason + ")");
        } else {
            const Names& names = std::get<Names>(offered);
            std::vector<std::string> only_stub, only_interpreter, kinds;
            for (const auto& [name, resolved] : stub->second) {
                if (kCheckerOnly.contains(module + "." + name)) continue;
                auto it = names.find(name);
                if (it == names.end()) only_stub.push_back(name);
                else if (!agrees(resolved.kind, it->second))
                    kinds.push_back(fmt::format("{} (stub: {}, interpreter: {})", name,
                                                orvik::typeshed::name_kind_text(resolved.kind), kind_text(it->second)));
            }
            for (const auto& [name, kind] : names)
                if (!stub->second.contains(name)) only_interpreter.push_back(fmt::format("{} ({})", name, kind_text(kind)));
            if (!only_stub.empty()) problems.push_back("declared by the stub, missing in the interpreter: " + join(only_stub));
            if (!only_interpreter.empty())
                problems.push_back("offered by the interpreter, missing in the stub: " + join(only_interpreter));
            if (!kinds.empty()) problems.push_back("of another kind: " + join(kinds));
            // A function compiled from Python source: the stub's one signature is its own.
            std::vector<std::string> signatures;
            for (const auto& [name, signature] : exact) {
                auto declared = stub->second.find(name);
                if (declared == stub->second.end() || declared->second.signatures.size() != 1) continue;
                if (declared->second.signatures[0] != signature)
                    signatures.push_back(fmt::format("{} (stub: {}, interpreter: {})", name,
                                                     orvik::typeshed::signature_text(declared->second.signatures[0]),
                                                     orvik::typeshed::signature_text(signature)));
            }
            if (!signatures.empty()) problems.push_back("parameters that differ: " + join(signatures));
            compare_members(module, stub->second, names, candidates_of_members, problems);
        }
        if (problems.empty()) continue;
        ++differing;
        std::printf("%s:\n", module.c_str());
        for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
    }
    // The classes of values, each under its module and name.
    for (const auto& [qualified, _] : kValueClasses) {
        const size_t dot = qualified.rfind('.');
        const std::string module = qualified.substr(0, dot), name = qualified.substr(dot + 1);
        std::vector<std::string> problems;
        auto stub = surfaces.find(module);
        if (stub == surfaces.end() || !stub->second.contains(name)) {
            problems.push_back("the archive declares no such class");
        } else {
            compare_members(module, {{name, stub->second.at(name)}}, {{name, Kind::Class}}, candidates_of_members,
                            problems, true);
        }
        if (problems.empty()) continue;
        ++differing;
        std::printf("%s (the class of values):\n", qualified.c_str());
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
