// The functions of the tomllib module: loads of a str and load of a binary file object through
// its `read`. The document is read by toml_parser.cpp into the reader's own tree and then turned
// into dicts, lists, strs, ints, floats, bools and datetime objects here.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/tomllib/toml_document.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/objects/getattr.h"
#include "orvik/runtime/resource.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/strings/codecs.h"
#include "orvik/types/datetime.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/str.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using P = NativeParam;

std::expected<Value, RunError> convert(VM& vm, TomlValue& value);

std::expected<Value, RunError> convert_table(VM& vm, TomlTable& table) {
    const Value dict_value = vm.heap.allocate_value(Dict{});
    uint64_t count = 0;
    for (auto& [key, child] : table.entries()) {
        if ((count++ & 63) == 63) {
            if (auto e = vm.heap.tracker().check_memory()) {
                vm.heap.release(dict_value);
                return std::unexpected(resource_error_into_exception(*e));
            }
            if (auto e = vm.heap.tracker().check_time()) {
                vm.heap.release(dict_value);
                return std::unexpected(resource_error_into_exception(*e));
            }
        }
        std::expected<Value, RunError> v = convert(vm, child);
        if (!v) {
            vm.heap.release(dict_value);
            return v;
        }
        const Value k = str_value_from_string(std::move(key), vm.heap);
        std::expected<std::optional<Value>, RunError> set = dict_set_item(dict_value.entry()->data<Dict>(), k, *v, vm);
        if (!set) {
            vm.heap.release(dict_value);
            return std::unexpected(std::move(set.error()));
        }
        if (*set) vm.heap.release(**set);
    }
    return dict_value;
}

std::expected<Value, RunError> convert_array(VM& vm, TomlArray& array) {
    if (auto e = vm.heap.tracker().check_memory(16 * array.size())) return std::unexpected(resource_error_into_exception(*e));
    List list;
    list.items.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i) {
        if ((i & 63) == 63)
            if (auto e = vm.heap.tracker().check_time()) {
                for (const Value& v : list.items) vm.heap.release(v);
                return std::unexpected(resource_error_into_exception(*e));
            }
        std::expected<Value, RunError> v = convert(vm, array[i]);
        if (!v) {
            for (const Value& done : list.items) vm.heap.release(done);
            return v;
        }
        list.contains_refs |= v->is_ref();
        list.items.push_back(*v);
    }
    return vm.heap.allocate_value(std::move(list));
}

std::expected<Value, RunError> convert(VM& vm, TomlValue& value) {
    Heap& heap = vm.heap;
    struct Visitor {
        VM& vm;
        Heap& heap;
        std::expected<Value, RunError> operator()(std::string& s) { return str_value_from_string(std::move(s), heap); }
        std::expected<Value, RunError> operator()(int64_t i) { return Value::integer(i); }
        std::expected<Value, RunError> operator()(types::BigInt& b) { return from_bigint(std::move(b), heap); }
        std::expected<Value, RunError> operator()(double d) { return Value::floating(d); }
        std::expected<Value, RunError> operator()(bool b) { return Value::boolean(b); }
        std::expected<Value, RunError> operator()(const TomlDate& d) {
            return heap.allocate_value(Date{d.year, d.month, d.day});
        }
        std::expected<Value, RunError> operator()(const TomlTime& t) {
            Time time;
            time.hour = t.hour;
            time.minute = t.minute;
            time.second = t.second;
            time.microsecond = t.microsecond;
            return heap.allocate_value(std::move(time));
        }
        std::expected<Value, RunError> operator()(const TomlDateTime& t) {
            DateTime dt;
            dt.year = t.date.year;
            dt.month = t.date.month;
            dt.day = t.date.day;
            dt.hour = t.time.hour;
            dt.minute = t.time.minute;
            dt.second = t.time.second;
            dt.microsecond = t.time.microsecond;
            if (t.offset_seconds) dt.tzinfo = heap.allocate(TimeZone{*t.offset_seconds, std::nullopt});
            return heap.allocate_value(std::move(dt));
        }
        std::expected<Value, RunError> operator()(std::unique_ptr<TomlArray>& a) { return convert_array(vm, *a); }
        std::expected<Value, RunError> operator()(std::unique_ptr<TomlTable>& t) { return convert_table(vm, *t); }
    };
    return std::visit(Visitor{vm, heap}, value.v);
}

std::expected<Value, RunError> loads_text(VM& vm, std::string_view text) {
    std::expected<TomlTable, RunError> document = parse_toml(text, vm.heap.tracker());
    if (!document) return std::unexpected(std::move(document.error()));
    return convert_table(vm, *document);
}

// The one argument of loads or load, as the binder takes it.
std::expected<Value, RunError> single_argument(VM& vm, ArgValues&& args, std::string_view function, std::string_view param) {
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value v = one->a;
        args.form = args::Empty{};
        return v;
    }
    const NativeSignature signature =
        NativeSignature::make(function, ArgErrorStyle::Python, {P::positional_only(param, true, true)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (!(*bound)[0]) return std::unexpected(missing_argument_error(signature, 0));
    return *(*bound)[0];
}

std::expected<Value, RunError> loads_call(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> s = single_argument(vm, std::move(args), "loads", "s");
    if (!s) return s;
    std::optional<std::string_view> text = str_value_text(*s, vm.heap, vm.interns);
    if (!text) {
        RunError error =
            RunError::exc(ExcType::TypeError, fmt::format("Expected str object, not '{}'", value_type_name(vm, *s)));
        vm.heap.release(*s);
        return std::unexpected(std::move(error));
    }
    std::expected<Value, RunError> r = loads_text(vm, *text);
    vm.heap.release(*s);
    return r;
}

std::optional<std::string_view> bytes_text(VM& vm, const Value& v) {
    if (v.is(ValueKind::InternBytes)) return vm.bytes_text(v.bytes_id());
    if (v.is_ref() && v.entry()->kind() == HeapKind::Bytes) return std::string_view(v.entry()->data<Bytes>().bytes);
    return std::nullopt;
}

// load: the document is what the argument's `read()` returns, bytes decoded as strict UTF-8;
// anything but bytes (a text file's str) is the binary-mode TypeError.
std::expected<Value, RunError> load_call(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> fp = single_argument(vm, std::move(args), "load", "fp");
    if (!fp) return fp;
    std::expected<Value, RunError> content = std::unexpected(RunError::internal(""));
    if (open_file_of(*fp)) {
        // The interpreter's own file: its loaded content, read without a nested call.
        content = file_read_all(vm, *fp);
        vm.heap.release(*fp);
    } else {
        std::expected<Value, RunError> read = py_getattr(vm, *fp, vm.interns.intern_static_checked(sid(StaticStrings::Read)));
        vm.heap.release(*fp);
        if (!read) return read;
        content = call_guarded(vm, *read, ArgValues());
        vm.heap.release(*read);
    }
    if (!content) return content;
    std::optional<std::string_view> data = bytes_text(vm, *content);
    if (!data) {
        vm.heap.release(*content);
        return std::unexpected(
            RunError::exc(ExcType::TypeError, "File must be opened in binary mode, e.g. use `open('foo.toml', 'rb')`"));
    }
    std::expected<std::string, RunError> text =
        decode_bytes(CodecChoice{Encoding::Utf8}, *data, "strict", vm.heap.tracker());
    vm.heap.release(*content);
    if (!text) return std::unexpected(std::move(text.error()));
    return loads_text(vm, *text);
}

}  // namespace

CallOutcome dispatch_tomllib(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<TomllibFunction>(function)) {
        case TomllibFunction::Loads: return outcome(loads_call(vm, std::move(args)));
        case TomllibFunction::Load:
            if (auto load = load_file_then_call(vm, dispatch_tomllib, function, args)) return std::move(*load);
            return outcome(load_call(vm, std::move(args)));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("tomllib has two functions");
}

}  // namespace orvik
