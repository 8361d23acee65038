#include "orvik/modules/csv/csv_objects.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/modules/imports/standard_lib.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/set_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/str_table.h"
#include "orvik/run/scheduler.h"
#include "orvik/runtime/run_state.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/class.h"
#include "orvik/types/list.h"
#include "orvik/types/module.h"
#include "orvik/types/numbers.h"
#include "orvik/types/set.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"
#include "orvik_types/zone_probe.h"

namespace orvik {

namespace {

constexpr std::array<std::string_view, kStandardLibCount> kNames = {
#define ORVIK_X(id, member, name) name,
    ORVIK_STANDARD_LIBS(ORVIK_X)
#undef ORVIK_X
};

// The attribute table of a module being built, in insertion order.
class ModuleBuilder {
public:
    ModuleBuilder(VM& vm, StandardLib lib) : vm_(vm), lib_(lib) {}
    ModuleBuilder(const ModuleBuilder&) = delete;
    ModuleBuilder& operator=(const ModuleBuilder&) = delete;
    ~ModuleBuilder() { attrs_.drain_into_release(vm_.heap); }

    VM& vm() { return vm_; }
    StringId intern(std::string_view text) { return vm_.interns.intern(text); }

    // Stores `value` (owned) under `name`.
    void set(std::string_view name, Value value) {
        const StringId id = intern(name);
        contains_refs_ |= value.is_ref();
        if (std::optional<Value> old = set_str_entry(attrs_.table, Value::intern_string(id),
                                                     str_key_of(id, vm_.interns), value, vm_.heap, vm_.interns))
            vm_.heap.release(*old);
    }
    void str(std::string_view name, std::string_view text) { set(name, text_value(text)); }
    void integer(std::string_view name, int64_t i) { set(name, Value::integer(i)); }
    void floating(std::string_view name, double d) { set(name, Value::floating(d)); }
    void boolean(std::string_view name, bool b) { set(name, Value::boolean(b)); }
    void type(std::string_view name, Type t) { set(name, builtin_type_value(t)); }
    void marker(std::string_view name) {
        const uint16_t id = static_string_lookup(name);
        ORVIK_ASSERT_MSG(id != kNoStaticId, "the marker {} is a static string", name);
        set(name, Value::marker(id));
    }
    // The module function of `module` whose Python name is `member` (the attribute's own name
    // unless given).
    void function(std::string_view name, FunctionModule module, std::string_view member = {}) {
        if (member.empty()) member = name;
        for (unsigned i = 0; i < 256; ++i) {
            const std::string_view python = module_function_python_name(module, static_cast<uint8_t>(i));
            if (python.empty()) break;
            if (python == member) {
                const uint32_t id = module == FunctionModule::Dataclasses
                                        ? dataclasses_function_id(static_cast<DataclassesFunction>(i))
                                        : i;
                set(name, Value::module_function(static_cast<uint8_t>(module), id));
                return;
            }
        }
        platform::panic(fmt::format("no module function {} in {}", member, function_module_name(module)));
    }
    void functions(FunctionModule module, std::initializer_list<std::string_view> names) {
        for (std::string_view n : names) function(n, module);
    }

    Value text_value(std::string_view text) {
        if (static_string_lookup(text) != kNoStaticId) return Value::intern_string(intern(text));
        return str_value_from_slice(text, vm_.heap);
    }
    Value interned_list(const std::vector<std::string_view>& names) {
        List list;
        for (std::string_view n : names) list.items.push_back(Value::intern_string(intern(n)));
        return vm_.heap.allocate_value(std::move(list));
    }
    Value string_tuple(std::initializer_list<std::string_view> texts) {
        std::vector<Value> items;
        for (std::string_view t : texts) items.push_back(text_value(t));
        return tuple_value(std::move(items));
    }
    Value tuple_value(std::vector<Value> items) { return vm_.heap.allocate_value(Tuple(items)); }
    Value named_tuple(std::string_view type_name, std::initializer_list<std::pair<std::string_view, Value>> fields) {
        std::vector<StringId> names;
        std::vector<Value> items;
        for (const auto& [n, v] : fields) {
            names.push_back(intern(n));
            items.push_back(v);
        }
        return vm_.heap.allocate_value(
            NamedTuple::from_parts(RcStr(type_name), std::move(names), std::move(items), vm_.heap));
    }

    // Adds `__all__`: every attribute not beginning with "_", less `excluded`, in order.
    void add_all(std::initializer_list<std::string_view> excluded = {}) {
        List list;
        for (const DictEntry& e : attrs_.table.entries) {
            if (e.removed()) continue;
            const std::string_view name = vm_.interns.get_str(e.key.string_id());
            if (name.starts_with('_')) continue;
            bool skip = false;
            for (std::string_view x : excluded) skip |= x == name;
            if (!skip) list.items.push_back(e.key);
        }
        set("__all__", vm_.heap.allocate_value(std::move(list)));
    }

    Value finish() {
        Module m;
        m.attrs = std::move(attrs_.table);
        m.name.name = intern(kNames[static_cast<unsigned>(lib_)]);
        m.contains_refs = contains_refs_;
        return vm_.heap.allocate_value(std::move(m));
    }

private:
    // The table until `finish` hands it to the module; released if the builder is dropped first.
    struct Table {
        DictStorage table;
        void drain_into_release(Heap& heap) {
            for (DictEntry& e : table.entries) {
                if (e.removed()) continue;
                heap.release(e.key);
                heap.release(e.value);
            }
            table = DictStorage();
        }
    };
    VM& vm_;
    StandardLib lib_;
    Table attrs_;
    bool contains_refs_ = false;
};

Value standard_lib_value(StandardLib lib, VM& vm);

// `timezone`, `altzone`, `daylight` and `tzname` from the session's zone at the clock's current
// reading; none of them when the clock gives no reading (the host answers each one) or one
// outside the years the zone rules cover. A machine outside a session reads the default policy.
void add_time_zone(ModuleBuilder& b) {
    const Scheduler* scheduler = b.vm().scheduler;
    const types::SandboxPolicy fallback;
    const types::SandboxPolicy& policy =
        scheduler && scheduler->os_policy ? *scheduler->os_policy : fallback;
    const std::optional<types::ZoneYearProbe> probe =
        types::time_zone_probe(policy.timezone, types::clock_policy_of(policy.datetime));
    if (!probe) return;
    const types::ZoneReading& standard = probe->standard;
    const types::ZoneReading& daylight = probe->daylight;
    b.integer("timezone", -int64_t{standard.offset_seconds});
    b.integer("altzone", -int64_t{daylight.offset_seconds});
    b.integer("daylight", probe->has_daylight ? 1 : 0);
    b.set("tzname", b.tuple_value({b.text_value(types::zone_display_name(standard.offset_seconds, standard.name)),
                                   b.text_value(types::zone_display_name(daylight.offset_seconds, daylight.name))}));
}

// The last path component of a script name ("/" and "\" both separate).
std::string_view script_base_name(std::string_view script) {
    const size_t cut = script.find_last_of("/\\");
    return cut == std::string_view::npos ? script : script.substr(cut + 1);
}

void build_sys(ModuleBuilder& b) {
    b.str("platform", "orvik");
    b.str("version", static_string_text(StaticStrings::OrvikVersionString));
    b.set("version_info", b.named_tuple("sys.version_info", {{"major", Value::integer(3)},
                                                            {"minor", Value::integer(14)},
                                                            {"micro", Value::integer(0)},
                                                            {"releaselevel", b.text_value("final")},
                                                            {"serial", Value::integer(0)}}));
    b.integer("hexversion", 51249392);
    b.integer("api_version", 1013);
    b.str("copyright", static_string_text(StaticStrings::OrvikCopyright));
    b.set("builtin_module_names",
          b.string_tuple({"asyncio", "base64", "binascii", "bisect", "collections", "dataclasses", "datetime",
                          "functools", "itertools", "json", "math", "os", "pathlib", "random", "re", "sys",
                          "typing", "unicodedata"}));
    {
        const std::string_view script = b.vm().script_name ? b.vm().script_name->view() : std::string_view();
        List argv;
        argv.items.push_back(b.text_value(script_base_name(script)));
        argv.contains_refs = argv.items.back().is_ref();
        b.set("argv", b.vm().heap.allocate_value(std::move(argv)));
    }
    b.integer("maxsize", std::numeric_limits<int64_t>::max());
    b.integer("maxunicode", 1114111);
    b.str("byteorder", "little");
    b.set("float_info",
          b.named_tuple("sys.float_info", {{"max", Value::floating(std::numeric_limits<double>::max())},
                                           {"max_exp", Value::integer(1024)},
                                           {"max_10_exp", Value::integer(308)},
                                           {"min", Value::floating(std::numeric_limits<double>::min())},
                                           {"min_exp", Value::integer(-1021)},
                                           {"min_10_exp", Value::integer(-307)},
                                           {"dig", Value::integer(15)},
                                           {"mant_dig", Value::integer(53)},
                                           {"epsilon", Value::floating(std::numeric_limits<double>::epsilon())},
                                           {"radix", Value::integer(2)},
                                           {"rounds", Value::integer(1)}}));
    b.str("float_repr_style", "short");
    for (std::string_view n : {"executable", "prefix", "exec_prefix", "base_prefix", "base_exec_prefix"}) b.str(n, "");
    b.str("platlibdir", "lib");
    b.str("abiflags", "");
    b.boolean("dont_write_bytecode", true);
    b.set("pycache_prefix", Value::none());
    {
        const Value zero = Value::integer(0);
        b.set("flags", b.named_tuple("sys.flags", {{"debug", zero},
                                                   {"inspect", zero},
                                                   {"interactive", zero},
                                                   {"optimize", zero},
                                                   {"dont_write_bytecode", Value::integer(1)},
                                                   {"no_user_site", zero},
                                                   {"no_site", zero},
                                                   {"ignore_environment", zero},
                                                   {"verbose", zero},
                                                   {"bytes_warning", zero},
                                                   {"quiet", zero},
                                                   {"hash_randomization", zero},
                                                   {"isolated", zero},
                                                   {"dev_mode", Value::boolean(false)},
                                                   {"utf8_mode", zero},
                                                   {"warn_default_encoding", zero},
                                                   {"safe_path", Value::boolean(false)},
                                                   {"int_max_str_digits", Value::integer(4300)}}));
    }
    b.marker("stdout");
    b.marker("stderr");
}

void build_typing(ModuleBuilder& b) {
    b.boolean("TYPE_CHECKING", false);
    b.type("Union", Type::Union);
    b.type("ForwardRef", Type::ForwardRef);
    for (std::string_view m : {"Any", "Optional", "List", "Dict", "Tuple", "Set", "FrozenSet", "Callable", "Type",
                               "Sequence", "Mapping", "Iterable", "Iterator", "Generator", "ClassVar", "Final",
                               "Literal", "TypeVar", "Generic", "Protocol", "Annotated", "Self", "Never", "NoReturn"})
        b.marker(m);
    b.functions(FunctionModule::Typing, {"get_type_hints", "cast", "assert_type", "assert_never"});
    b.add_all();
}

void build_os_path(ModuleBuilder& b) {
    for (unsigned i = 0;; ++i) {
        const std::string_view n = module_function_python_name(FunctionModule::OsPath, static_cast<uint8_t>(i));
        if (n.empty()) break;
        b.function(n, FunctionModule::OsPath);
    }
    b.str("curdir", ".");
    b.str("pardir", "..");
    b.str("extsep", ".");
    b.str("sep", "/");
    b.str("pathsep", ":");
    b.str("defpath", "/bin:/usr/bin");
    b.set("altsep", Value::none());
    b.str("devnull", "/dev/null");
    b.boolean("supports_unicode_filenames", false);
    b.add_all();
}

// csv: its functions, classes, quoting constants, error class, version and the three built-in
// dialects as Dialect objects.
void build_csv(ModuleBuilder& b) {
    for (unsigned i = 0;; ++i) {
        const std::string_view n = module_function_python_name(FunctionModule::Csv, static_cast<uint8_t>(i));
        if (n.empty()) break;
        b.function(n, FunctionModule::Csv);
    }
    b.type("DictReader", Type::CsvDictReader);
    b.type("DictWriter", Type::CsvDictWriter);
    b.type("Dialect", Type::CsvDialect);
    const std::string_view quoting[] = {"QUOTE_MINIMAL", "QUOTE_ALL", "QUOTE_NONNUMERIC",
                                        "QUOTE_NONE", "QUOTE_STRINGS", "QUOTE_NOTNULL"};
    for (size_t i = 0; i < std::size(quoting); ++i) b.integer(quoting[i], static_cast<int64_t>(i));
    b.type("Error", Type::CsvError);
    b.str("__version__", "1.0");
    b.set("excel", new_builtin_dialect_object(b.vm().heap, "excel"));
    b.set("excel_tab", new_builtin_dialect_object(b.vm().heap, "excel-tab"));
    b.set("unix_dialect", new_builtin_dialect_object(b.vm().heap, "unix"));
    b.add_all();
}

// annotationlib.Format: a plain class whose namespace holds the four format numbers.
Value annotation_format_class(VM& vm) {
    Class c;
    c.name = RcStr("Format");
    const std::pair<std::string_view, Value> attrs[] = {{"VALUE", Value::integer(1)},
                                                        {"VALUE_WITH_FAKE_GLOBALS", Value::integer(2)},
                                                        {"FORWARDREF", Value::integer(3)},
                                                        {"STRING", Value::integer(4)},
                                                        {"__doc__", Value::none()}};
    for (const auto& [name, value] : attrs) {
        const StringId id = vm.interns.intern(name);
        if (set_str_entry(c.namespace_, Value::intern_string(id), str_key_of(id, vm.interns), value, vm.heap, vm.interns))
            platform::panic("class attribute keys are interned, so hashing cannot fail");
    }
    return vm.heap.allocate_value(std::move(c));
}

void build_os(ModuleBuilder& b) {
    b.functions(FunctionModule::Os, {"getenv", "listdir", "stat", "mkdir", "makedirs", "remove", "unlink", "rmdir",
                                     "rename", "replace", "getcwd", "getcwdb", "chdir", "urandom", "scandir", "walk",
                                     "fspath"});
    b.set("environ", Value::property());
    b.set("path", standard_lib_value(StandardLib::OsPath, b.vm()));
    b.str("sep", "/");
    b.str("pathsep", ":");
    b.str("defpath", "/bin:/usr/bin");
    b.set("altsep", Value::none());
    b.str("extsep", ".");
    b.str("curdir", ".");
    b.str("pardir", "..");
    b.str("linesep", "\n");
    b.str("name", "posix");
    b.str("devnull", "/dev/null");
    b.add_all();
}

void build_math(ModuleBuilder& b) {
    for (unsigned i = 0;; ++i) {
        const std::string_view n = module_function_python_name(FunctionModule::Math, static_cast<uint8_t>(i));
        if (n.empty()) break;
        b.function(n, FunctionModule::Math);
    }
    b.floating("pi", 3.141592653589793);
    b.floating("e", 2.718281828459045);
    b.floating("tau", 6.283185307179586);
    b.floating("inf", std::numeric_limits<double>::infinity());
    b.floating("nan", std::numeric_limits<double>::quiet_NaN());
}

void build_re(ModuleBuilder& b) {
    b.functions(FunctionModule::Re,
                {"compile", "search", "match", "fullmatch", "findall", "sub", "split", "finditer", "escape"});
    b.integer("NOFLAG", 0);
    b.integer("IGNORECASE", 2);
    b.integer("I", 2);
    b.integer("MULTILINE", 8);
    b.integer("M", 8);
    b.integer("DOTALL", 16);
    b.integer("S", 16);
    b.integer("ASCII", 256);
    b.integer("A", 256);
    b.type("PatternError", Type::RePatternError);
    b.type("error", Type::RePatternError);
    b.type("Pattern", Type::RePattern);
    b.type("Match", Type::ReMatch);
    b.add_all();
}

// The decimal template context in heap slot `slot` (1 default, 2 basic, 3 extended), made on
// first use; the result holds one more count for the module.
Value decimal_template(VM& vm, size_t slot) { return vm.heap.new_ref(decimal_template_id(vm.heap, slot)); }

void build_decimal(ModuleBuilder& b) {
    b.type("Decimal", Type::Decimal);
    b.type("Context", Type::DecimalContext);
    b.functions(FunctionModule::Decimal, {"getcontext", "setcontext", "localcontext", "IEEEContext"});
    const std::pair<std::string_view, Type> errors[] = {
        {"DecimalException", Type::DecimalException},
        {"Clamped", Type::DecimalClamped},
        {"InvalidOperation", Type::DecimalInvalidOperation},
        {"ConversionSyntax", Type::DecimalConversionSyntax},
        {"DivisionByZero", Type::DecimalDivisionByZero},
        {"DivisionImpossible", Type::DecimalDivisionImpossible},
        {"DivisionUndefined", Type::DecimalDivisionUndefined},
        {"Inexact", Type::DecimalInexact},
        {"InvalidContext", Type::DecimalInvalidContext},
        {"Rounded", Type::DecimalRounded},
        {"Subnormal", Type::DecimalSubnormal},
        {"Overflow", Type::DecimalOverflow},
        {"Underflow", Type::DecimalUnderflow},
        {"FloatOperation", Type::DecimalFloatOperation},
    };
    for (const auto& [n, t] : errors) b.type(n, t);
    for (std::string_view r : {"ROUND_CEILING", "ROUND_FLOOR", "ROUND_UP", "ROUND_DOWN", "ROUND_HALF_UP",
                               "ROUND_HALF_DOWN", "ROUND_HALF_EVEN", "ROUND_05UP"})
        b.str(r, r);
    b.set("DefaultContext", decimal_template(b.vm(), 1));
    b.set("BasicContext", decimal_template(b.vm(), 2));
    b.set("ExtendedContext", decimal_template(b.vm(), 3));
    b.integer("MAX_PREC", 999999999999999999);
    b.integer("MAX_EMAX", 999999999999999999);
    b.integer("MIN_EMIN", -999999999999999999);
    b.integer("MIN_ETINY", -1999999999999999997);
    b.integer("IEEE_CONTEXT_MAX_BITS", 512);
    b.boolean("HAVE_THREADS", true);
    b.boolean("HAVE_CONTEXTVAR", true);
    b.str("__version__", "1.70");
    b.str("__libmpdec_version__", "4.0.1");
    NamedTupleClass tuple_class;
    tuple_class.name = RcStr("DecimalTuple");
    tuple_class.field_names = {b.intern("sign"), b.intern("digits"), b.intern("exponent")};
    tuple_class.module = b.text_value("decimal");
    tuple_class.contains_refs = tuple_class.module.is_ref();
    b.set("DecimalTuple", b.vm().heap.allocate_value(std::move(tuple_class)));
}

void build_hashlib(ModuleBuilder& b) {
    b.functions(FunctionModule::Hashlib, {"md5", "sha1", "sha224", "sha256", "sha384", "sha512", "sha3_224",
                                          "sha3_256", "sha3_384", "sha3_512", "shake_128", "shake_256", "new",
                                          "pbkdf2_hmac"});
    b.type("blake2b", Type::Blake2b);
    b.type("blake2s", Type::Blake2s);
    for (std::string_view name : {"algorithms_guaranteed", "algorithms_available"}) {
        Set set;
        for (std::string_view a : {"md5", "sha1", "sha224", "sha256", "sha384", "sha512", "sha3_224", "sha3_256",
                                   "sha3_384", "sha3_512", "shake_128", "shake_256", "blake2b", "blake2s"}) {
            auto added = set_add_value(set.table, Value::intern_string(b.intern(a)), b.vm());
            if (!added) platform::panic("adding an interned name to a fresh set cannot raise");
        }
        b.set(name, b.vm().heap.allocate_value(std::move(set)));
    }
    b.add_all();
}

void build(ModuleBuilder& b, StandardLib lib) {
    using F = FunctionModule;
    switch (lib) {
        case StandardLib::Sys: return build_sys(b);
        case StandardLib::Typing: return build_typing(b);
        case StandardLib::Asyncio:
            b.functions(F::Asyncio, {"gather", "run", "sleep", "create_task", "wait"});
            b.type("Task", Type::Task);
            b.type("InvalidStateError", Type::InvalidStateError);
            b.str("FIRST_COMPLETED", "FIRST_COMPLETED");
            b.str("FIRST_EXCEPTION", "FIRST_EXCEPTION");
            b.str("ALL_COMPLETED", "ALL_COMPLETED");
            return b.add_all();
        case StandardLib::Pathlib:
            b.type("Path", Type::Path);
            return b.add_all();
        case StandardLib::Os: return build_os(b);
        case StandardLib::OsPath: return build_os_path(b);
        case StandardLib::Math: return build_math(b);
        case StandardLib::Json:
            b.functions(F::Json, {"loads", "dumps", "load", "dump"});
            b.type("JSONDecodeError", Type::JsonDecodeError);
            return b.add_all();
        case StandardLib::Re: return build_re(b);
        case StandardLib::Datetime:
            b.type("date", Type::Date);
            b.type("datetime", Type::DateTime);
            b.type("time", Type::Time);
            b.type("timedelta", Type::TimeDelta);
            b.type("timezone", Type::TimeZone);
            return b.add_all();
        case StandardLib::Unicodedata:
            b.functions(F::Unicodedata, {"category", "name", "lookup", "combining", "normalize", "is_normalized"});
            b.str("unidata_version", "16.0.0");
            return;
        case StandardLib::Itertools: {
            const std::pair<std::string_view, Type> types[] = {
                {"count", Type::ItertoolsCount},
                {"repeat", Type::ItertoolsRepeat},
                {"pairwise", Type::ItertoolsPairwise},
                {"compress", Type::ItertoolsCompress},
                {"islice", Type::ItertoolsIslice},
                {"chain", Type::ItertoolsChain},
                {"cycle", Type::ItertoolsCycle},
                {"takewhile", Type::ItertoolsTakeWhile},
                {"dropwhile", Type::ItertoolsDropWhile},
                {"filterfalse", Type::ItertoolsFilterFalse},
                {"starmap", Type::ItertoolsStarMap},
                {"accumulate", Type::ItertoolsAccumulate},
                {"batched", Type::ItertoolsBatched},
                {"zip_longest", Type::ItertoolsZipLongest},
                {"combinations", Type::ItertoolsCombinations},
                {"combinations_with_replacement", Type::ItertoolsCombinationsWithReplacement},
                {"permutations", Type::ItertoolsPermutations},
                {"product", Type::ItertoolsProduct},
                {"groupby", Type::ItertoolsGroupBy},
                {"_grouper", Type::ItertoolsGrouper},
                {"_tee", Type::ItertoolsTee},
                {"_tee_dataobject", Type::ItertoolsTeeDataObject},
            };
            for (const auto& [n, t] : types) b.type(n, t);
            b.function("tee", F::Itertools);
            return;
        }
        case StandardLib::Dataclasses:
            b.functions(F::Dataclasses, {"dataclass", "is_dataclass"});
            b.type("FrozenInstanceError", Type::FrozenInstanceError);
            b.function("field", F::Dataclasses);
            b.marker("MISSING");
            return b.add_all();
        case StandardLib::Collections:
            b.type("deque", Type::Deque);
            b.function("namedtuple", F::Collections);
            b.type("defaultdict", Type::DefaultDict);
            b.type("Counter", Type::Counter);
            return b.add_all();
        case StandardLib::Functools:
            b.function("reduce", F::Functools);
            b.type("partial", Type::Partial);
            b.functions(F::Functools, {"cache", "lru_cache"});
            return b.add_all();
        case StandardLib::Base64:
            b.functions(F::Base64, {"b64encode", "b64decode", "standard_b64encode", "standard_b64decode",
                                    "urlsafe_b64encode", "urlsafe_b64decode", "b32encode", "b32decode",
                                    "b32hexencode", "b32hexdecode", "b16encode", "b16decode", "encodebytes",
                                    "decodebytes", "b85encode", "b85decode", "z85encode", "z85decode", "a85encode",
                                    "a85decode"});
            b.integer("MAXBINSIZE", 57);
            b.integer("MAXLINESIZE", 76);
            return b.add_all({"MAXBINSIZE", "MAXLINESIZE"});
        case StandardLib::Binascii:
            b.type("Error", Type::BinasciiError);
            b.type("Incomplete", Type::BinasciiIncomplete);
            b.functions(F::Binascii, {"hexlify", "unhexlify", "b2a_hex", "a2b_hex", "b2a_base64", "a2b_base64",
                                      "crc32", "crc_hqx", "b2a_uu", "a2b_uu", "b2a_qp", "a2b_qp"});
            return;
        case StandardLib::Random:
            b.functions(F::Random, {"random", "seed", "getstate", "setstate", "getrandbits", "randbytes",
                                    "randrange", "randint", "choice", "choices", "shuffle", "sample", "uniform",
                                    "triangular", "normalvariate", "gauss", "lognormvariate", "expovariate",
                                    "vonmisesvariate", "gammavariate", "betavariate", "paretovariate",
                                    "weibullvariate", "binomialvariate"});
            b.type("Random", Type::Random);
            return b.add_all();
        case StandardLib::Copy:
            b.functions(F::Copy, {"copy", "deepcopy"});
            return b.add_all();
        case StandardLib::Time:
            b.functions(F::Time, {"time", "sleep", "time_ns", "monotonic", "monotonic_ns", "perf_counter",
                                  "perf_counter_ns", "process_time", "process_time_ns", "thread_time",
                                  "thread_time_ns", "gmtime", "localtime", "mktime", "asctime", "ctime", "strftime",
                                  "strptime"});
            return add_time_zone(b);
        case StandardLib::Hashlib: return build_hashlib(b);
        case StandardLib::Bisect:
            b.function("bisect_left", F::Bisect);
            b.function("bisect_right", F::Bisect);
            b.function("bisect", F::Bisect, "bisect_right");
            b.function("insort_left", F::Bisect);
            b.function("insort_right", F::Bisect);
            b.function("insort", F::Bisect, "insort_right");
            return;
        case StandardLib::Csv: return build_csv(b);
        case StandardLib::Tomllib:
            b.functions(F::Tomllib, {"loads", "load"});
            b.type("TOMLDecodeError", Type::TomlDecodeError);
            return b.add_all();
        case StandardLib::Decimal: return build_decimal(b);
        case StandardLib::Fnmatch:
            b.functions(F::Fnmatch, {"fnmatch", "fnmatchcase", "filter", "translate"});
            return b.add_all();
        case StandardLib::Annotationlib:
            b.set("Format", annotation_format_class(b.vm()));
            b.type("ForwardRef", Type::ForwardRef);
            b.function("get_annotations", F::Annotationlib);
            return b.add_all();
        case StandardLib::Statistics:
            b.functions(F::Statistics, {"mean", "fmean", "median", "median_low", "median_high", "mode", "multimode",
                                        "pstdev", "pvariance", "stdev", "variance", "quantiles"});
            b.type("StatisticsError", Type::StatisticsError);
            return b.add_all();
    }
    ORVIK_UNREACHABLE("standard library id");
}

}  // namespace

std::optional<StandardLib> standard_lib_from_name(std::string_view name) {
    if (name == "posixpath") return StandardLib::OsPath;
    for (unsigned i = 0; i < kStandardLibCount; ++i)
        if (kNames[i] == name) return static_cast<StandardLib>(i);
    return std::nullopt;
}

std::optional<StandardLib> standard_lib_from_static_id(uint16_t static_id) {
    if (static_id >= kStaticStringCount) return std::nullopt;
    return standard_lib_from_name(static_string_text(static_id));
}

std::string_view standard_lib_name(StandardLib lib) { return kNames[static_cast<unsigned>(lib)]; }

namespace {

Value standard_lib_value(StandardLib lib, VM& vm) {
    ModuleBuilder b(vm, lib);
    build(b, lib);
    return b.finish();
}

}  // namespace

HeapId create_standard_lib(StandardLib lib, VM& vm) { return standard_lib_value(lib, vm).heap_id(); }

}  // namespace orvik
