// The functions of the json module: loads, dumps, load and dump. Their arguments are bound here,
// the text is decoded by decoder.h and written by encoder.h. load reads its document through the
// `read` attribute of its argument and dump hands the finished text, in one piece, to its
// argument's `write`; a failed encoding writes nothing.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/json/decoder.h"
#include "orvik/modules/json/dump_options.h"
#include "orvik/modules/json/encoder.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/getattr.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using P = NativeParam;

constexpr std::string_view kDecoderOwner = "JSONDecoder.__init__";
constexpr std::string_view kEncoderOwner = "JSONEncoder.__init__";

// The values a call bound, released on every way out.
struct BoundArgs {
    NativeArgValues values;
    Heap& heap;
    ~BoundArgs() {
        for (std::optional<Value>& v : values)
            if (v) heap.release(*v);
    }
    Value get(size_t i, Value absent) const { return values[i].value_or(absent); }
};

std::expected<Value, RunError> json_loads_call(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "loads", ArgErrorStyle::Python,
        {P::positional("s", true), P::keyword_only("parse_float"), P::keyword_only("parse_int")},
        {.error_name = kDecoderOwner});
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value s = one->a;
        args.form = args::Empty{};
        std::expected<Value, RunError> r = json_loads(vm, s, JsonDecodeHooks{});
        vm.heap.release(s);
        return r;
    }
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundArgs held{std::move(*bound), vm.heap};
    if (!held.values[0]) return std::unexpected(missing_argument_error(signature, 0));
    JsonDecodeHooks hooks{held.get(1, Value::none()), held.get(2, Value::none())};
    return json_loads(vm, *held.values[0], hooks);
}

// The attribute `name` of a file argument.
std::expected<Value, RunError> file_attribute(VM& vm, Value fp, uint16_t name) {
    return py_getattr(vm, fp, vm.interns.intern_static_checked(name));
}

std::expected<Value, RunError> json_load_call(VM& vm, ArgValues&& args) {
    static const NativeSignature signature =
        NativeSignature::make("load", ArgErrorStyle::Python, {P::positional("fp", true)}, {.error_name = kDecoderOwner});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundArgs held{std::move(*bound), vm.heap};
    if (!held.values[0]) return std::unexpected(missing_argument_error(signature, 0));
    if (open_file_of(*held.values[0])) {
        // The interpreter's own file: its loaded content, read without a nested call.
        std::expected<Value, RunError> document = file_read_all(vm, *held.values[0]);
        if (!document) return document;
        std::expected<Value, RunError> r = json_loads(vm, *document, JsonDecodeHooks{});
        vm.heap.release(*document);
        return r;
    }
    std::expected<Value, RunError> read = file_attribute(vm, *held.values[0], sid(StaticStrings::Read));
    if (!read) return read;
    std::expected<Value, RunError> document = call_guarded(vm, *read, ArgValues());
    vm.heap.release(*read);
    if (!document) return document;
    std::expected<Value, RunError> r = json_loads(vm, *document, JsonDecodeHooks{});
    vm.heap.release(*document);
    return r;
}

// The encoder keywords in the order of their parameters, after the positional ones.
constexpr size_t kEncoderKeywords = 7;

const NativeSignature& dumps_signature() {
    static const NativeSignature signature = NativeSignature::make(
        "dumps", ArgErrorStyle::Python,
        {P::positional("obj", true), P::keyword_only("indent"), P::keyword_only("sort_keys"),
         P::keyword_only("ensure_ascii"), P::keyword_only("allow_nan"), P::keyword_only("separators"),
         P::keyword_only("skipkeys"), P::keyword_only("default")},
        {.error_name = kEncoderOwner});
    return signature;
}

const NativeSignature& dump_signature() {
    static const NativeSignature signature = NativeSignature::make(
        "dump", ArgErrorStyle::Python,
        {P::positional("obj", true), P::positional("fp", true), P::keyword_only("indent"),
         P::keyword_only("sort_keys"), P::keyword_only("ensure_ascii"), P::keyword_only("allow_nan"),
         P::keyword_only("separators"), P::keyword_only("skipkeys"), P::keyword_only("default")},
        {.error_name = kEncoderOwner});
    return signature;
}

// The options from the keyword values starting at `first`, at `level` (0 to 2), and the hook.
std::expected<JsonDumpOptions, RunError> encoder_options(VM& vm, const BoundArgs& held, size_t first, uint8_t level) {
    JsonDumpArgs a;
    a.indent = held.get(first, a.indent);
    a.sort_keys = held.get(first + 1, a.sort_keys);
    a.ensure_ascii = held.get(first + 2, a.ensure_ascii);
    a.allow_nan = held.get(first + 3, a.allow_nan);
    a.separators = held.get(first + 4, a.separators);
    a.skipkeys = held.get(first + 5, a.skipkeys);
    return json_dump_options(vm, a, level);
}

bool is_str(const Value& v) {
    return v.is_inline_string() || v.is(ValueKind::InternString) || (v.is_ref() && v.entry()->kind() == HeapKind::Str);
}

bool is_container(const Value& v) {
    if (!v.is_ref()) return false;
    const HeapKind k = v.entry()->kind();
    return k == HeapKind::List || k == HeapKind::Tuple || k == HeapKind::Dict;
}

std::expected<Value, RunError> json_dumps_call(VM& vm, ArgValues&& args) {
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value obj = one->a;
        args.form = args::Empty{};
        std::expected<std::string, RunError> text = json_dumps_to_string(vm, obj, JsonDumpOptions{}, Value::none());
        vm.heap.release(obj);
        if (!text) return std::unexpected(std::move(text.error()));
        return str_value_from_string(std::move(*text), vm.heap, AsciiHint::Yes);
    }
    const NativeSignature& signature = dumps_signature();
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundArgs held{std::move(*bound), vm.heap};
    if (!held.values[0]) return std::unexpected(missing_argument_error(signature, 0));
    const Value obj = *held.values[0];
    std::expected<JsonDumpOptions, RunError> options = encoder_options(vm, held, 1, is_str(obj) ? 0 : 2);
    if (!options) return std::unexpected(std::move(options.error()));
    std::expected<std::string, RunError> text =
        json_dumps_to_string(vm, obj, *options, held.get(1 + kEncoderKeywords - 1, Value::none()));
    if (!text) return std::unexpected(std::move(text.error()));
    const bool ascii = (options->flags & JsonDumpOptions::kEnsureAscii) != 0;
    return str_value_from_string(std::move(*text), vm.heap, ascii ? AsciiHint::Yes : AsciiHint::Compute);
}

// The `write` of a dump target: a callable, else TypeError "'{}' object is not callable".
std::expected<Value, RunError> write_target(VM& vm, Value fp) {
    std::expected<Value, RunError> write = file_attribute(vm, fp, sid(StaticStrings::Write));
    if (!write) return write;
    if (!value_is_callable(vm, *write)) {
        RunError error = RunError::exc(ExcType::TypeError,
                                       fmt::format("'{}' object is not callable", value_type_name(vm, *write)));
        vm.heap.release(*write);
        return std::unexpected(std::move(error));
    }
    return write;
}

CallOutcome json_dump_call(VM& vm, ArgValues&& args) {
    const NativeSignature& signature = dump_signature();
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    BoundArgs held{std::move(*bound), vm.heap};
    for (size_t i = 0; i < 2; ++i)
        if (!held.values[i]) return std::unexpected(missing_argument_error(signature, i));
    const Value obj = *held.values[0];
    const Value fp = *held.values[1];
    std::expected<JsonDumpOptions, RunError> options = encoder_options(vm, held, 2, is_str(obj) ? 1 : 2);
    if (!options) return std::unexpected(std::move(options.error()));
    if (open_file_of(fp)) {
        // The interpreter's own file: the text goes to the host as one write.
        std::expected<std::string, RunError> text =
            json_dumps_to_string(vm, obj, *options, held.get(2 + kEncoderKeywords - 1, Value::none()));
        if (!text) return std::unexpected(std::move(text.error()));
        return file_write_text(vm, fp, *text, true);
    }
    // For the three containers the target is checked before anything is encoded.
    std::optional<Value> write;
    if (is_container(obj)) {
        std::expected<Value, RunError> w = write_target(vm, fp);
        if (!w) return std::unexpected(std::move(w.error()));
        write = *w;
    }
    std::expected<std::string, RunError> text =
        json_dumps_to_string(vm, obj, *options, held.get(2 + kEncoderKeywords - 1, Value::none()));
    if (!text) {
        if (write) vm.heap.release(*write);
        return std::unexpected(std::move(text.error()));
    }
    if (!write) {
        std::expected<Value, RunError> w = write_target(vm, fp);
        if (!w) return std::unexpected(std::move(w.error()));
        write = *w;
    }
    const Value text_value = str_value_from_string(std::move(*text), vm.heap);
    std::expected<Value, RunError> written = call_guarded(vm, *write, ArgValues::one(text_value));
    vm.heap.release(*write);
    if (!written) return std::unexpected(std::move(written.error()));
    vm.heap.release(*written);
    return CallResult(Value::none());
}

}  // namespace

CallOutcome dispatch_json(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<JsonFunction>(function)) {
        case JsonFunction::Loads: return outcome(json_loads_call(vm, std::move(args)));
        case JsonFunction::Dumps: return outcome(json_dumps_call(vm, std::move(args)));
        case JsonFunction::Load:
            if (auto load = load_file_then_call(vm, dispatch_json, function, args, 0, "fp")) return std::move(*load);
            return outcome(json_load_call(vm, std::move(args)));
        case JsonFunction::Dump: return json_dump_call(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("json has four functions");
}

}  // namespace orvik
