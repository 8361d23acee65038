// The csv module's functions (reader, writer, get_dialect, list_dialects, field_size_limit), the
// constructors of Dialect, DictReader and DictWriter, and the attributes, methods and iteration
// of the five csv objects.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/csv/csv_internal.h"
#include "orvik/modules/csv/csv_objects.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/int_constructors.h"
#include "orvik/objects/getattr.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/resource.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using P = NativeParam;

// The values a call bound, released on every way out.
struct Bound {
    NativeArgValues values;
    Heap& heap;
    Bound(NativeArgValues v, Heap& h) : values(std::move(v)), heap(h) {}
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    ~Bound() {
        for (std::optional<Value>& v : values)
            if (v) heap.release(*v);
    }
};

const NativeSignature& reader_writer_signature(bool reader) {
    auto make = [](std::string_view name) {
        return NativeSignature::make(
            name, ArgErrorStyle::AnonymousDeferred,
            {P::positional_only("csvfile", true), P::positional("dialect", false), P::keyword_only("delimiter"),
             P::keyword_only("doublequote"), P::keyword_only("escapechar"), P::keyword_only("lineterminator"),
             P::keyword_only("quotechar"), P::keyword_only("quoting"), P::keyword_only("skipinitialspace"),
             P::keyword_only("strict")});
    };
    static const NativeSignature r = make("reader");
    static const NativeSignature w = make("writer");
    return reader ? r : w;
}

// The csvfile, the dialect argument and the keyword values of a reader or writer call.
struct ReaderWriterArgs {
    Value csvfile;
    std::optional<Value> dialect;
    std::array<std::optional<Value>, 8> keywords;
};

std::expected<NativeArgValues, RunError> bind_reader_writer(VM& vm, ArgValues&& args, bool reader) {
    const std::string_view name = reader ? "reader" : "writer";
    const size_t positional = args.positional_count();
    if (positional == 0 || positional > 2) {
        drop_with_heap(std::move(args), vm.heap);
        if (positional == 0) return std::unexpected(type_error(fmt::format("{} expected at least 1 argument, got 0", name)));
        return std::unexpected(type_error(fmt::format("{} expected at most 2 arguments, got {}", name, positional)));
    }
    const NativeSignature& signature = reader_writer_signature(reader);
    return bind_native_values(signature, std::move(args), vm);
}

std::expected<std::shared_ptr<const CsvDialectRecord>, RunError> bound_dialect(VM& vm, const Bound& b) {
    std::array<std::optional<Value>, 8> keywords;
    for (size_t i = 0; i < 8; ++i) keywords[i] = b.values[2 + i];
    std::expected<CsvDialectRecord, RunError> d = resolve_dialect(vm, b.values[1], keywords);
    if (!d) return std::unexpected(std::move(d.error()));
    return share_dialect_record(std::move(*d));
}

Value new_csv_object(Heap& heap, uint8_t sub_kind, std::vector<Value> values, std::shared_ptr<const CsvDialectRecord> dialect) {
    Csv c;
    c.sub_kind = sub_kind;
    c.values = std::move(values);
    c.dialect = std::move(dialect);
    return heap.allocate_value(std::move(c));
}

std::string_view csv_type_name(uint8_t sub_kind) {
    switch (sub_kind) {
        case kCsvReader: return "_csv.reader";
        case kCsvWriter: return "_csv.writer";
        case kCsvDictReader: return "csv.DictReader";
        case kCsvDictWriter: return "csv.DictWriter";
        default: return "_csv.Dialect";
    }
}

std::expected<Value, RunError> get_dialect_call(VM& vm, ArgValues&& args) {
    static const NativeSignature signature =
        NativeSignature::make("get_dialect", ArgErrorStyle::NamedDeferred, {P::positional("name", true)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    Bound held{std::move(*bound), vm.heap};
    if (!held.values[0]) return std::unexpected(missing_argument_error(signature, 0));
    std::optional<std::string_view> name = str_value_text(*held.values[0], vm.heap, vm.interns);
    std::optional<CsvDialectRecord> d = name ? builtin_dialect(*name) : std::nullopt;
    if (!d) return std::unexpected(RunError::exc(ExcType::CsvError, "unknown dialect"));
    return new_csv_dialect_object(vm.heap, *d);
}

std::expected<Value, RunError> list_dialects_call(VM& vm, ArgValues&& args) {
    if (auto r = std::move(args).check_no_args("list_dialects", vm.heap); !r) return std::unexpected(std::move(r.error()));
    List list;
    for (std::string_view name : {"excel", "excel-tab", "unix"}) list.items.push_back(str_value_from_slice(name, vm.heap));
    for (const Value& v : list.items) list.contains_refs |= v.is_ref();
    return vm.heap.allocate_value(std::move(list));
}

std::expected<Value, RunError> field_size_limit_call(VM& vm, ArgValues&& args) {
    if (args.is_empty()) return Value::integer(static_cast<int64_t>(kCsvFieldLimit));
    static const NativeSignature signature =
        NativeSignature::make("field_size_limit", ArgErrorStyle::Python, {P::positional("new_limit", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    Bound held{std::move(*bound), vm.heap};
    if (!held.values[0]) return Value::integer(static_cast<int64_t>(kCsvFieldLimit));
    const Value v = *held.values[0];
    const bool is_int = v.is_int() || v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt);
    if (is_int)
        return std::unexpected(RunError::exc(ExcType::NotImplementedError, "field_size_limit(): changing the limit is not supported"));
    return std::unexpected(type_error("limit must be an integer"));
}

std::expected<Value, RunError> dialect_new(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "Dialect", ArgErrorStyle::Python,
        {P::positional("dialect", false), P::keyword_only("delimiter"), P::keyword_only("doublequote"),
         P::keyword_only("escapechar"), P::keyword_only("lineterminator"), P::keyword_only("quotechar"),
         P::keyword_only("quoting"), P::keyword_only("skipinitialspace"), P::keyword_only("strict")});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    Bound held{std::move(*bound), vm.heap};
    std::array<std::optional<Value>, 8> keywords;
    for (size_t i = 0; i < 8; ++i) keywords[i] = held.values[1 + i];
    std::expected<CsvDialectRecord, RunError> d = resolve_dialect(vm, held.values[0], keywords);
    if (!d) return std::unexpected(std::move(d.error()));
    return new_csv_dialect_object(vm.heap, *d);
}

// --- DictReader and DictWriter -------------------------------------------------------------

constexpr size_t kDrReader = 0, kDrFieldnames = 1, kDrRestkey = 2, kDrRestval = 3, kDrDialect = 4;
constexpr size_t kDwWriter = 0, kDwFieldnames = 1, kDwRestval = 2, kDwExtrasaction = 3;

// An iterator given as field names becomes the list of its items; anything else stays.
std::expected<Value, RunError> normalize_fieldnames(VM& vm, Value fieldnames) {
    if (fieldnames.is_none() || fieldnames.is_absent()) return fieldnames;
    std::expected<Value, RunError> it = py_iter(vm, fieldnames);
    if (!it) {
        vm.heap.release(fieldnames);
        return it;
    }
    const bool same = it->is_ref() && fieldnames.is_ref() && it->entry() == fieldnames.entry();
    vm.heap.release(*it);
    if (!same) return fieldnames;
    std::expected<std::vector<Value>, RunError> items = collect_iterable(vm, fieldnames);
    vm.heap.release(fieldnames);
    if (!items) return std::unexpected(std::move(items.error()));
    List list;
    list.items = std::move(*items);
    for (const Value& v : list.items) list.contains_refs |= v.is_ref();
    return vm.heap.allocate_value(std::move(list));
}

// The arguments of the inner reader or writer: f and the dialect, then the format keywords.
ArgValues forward_args(Value f, Value dialect, std::vector<std::pair<Value, Value>>&& keywords) {
    if (keywords.empty()) return ArgValues::two(f, dialect);
    return ArgValues::make({f, dialect}, KwargsValues(kwargs::Pairs{std::move(keywords)}));
}

struct DictArgs {
    ArgSlots slots;
    Heap& heap;
    ~DictArgs() { drop_with_heap(std::move(slots), heap); }
};

std::expected<Value, RunError> dict_reader_new(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "DictReader.__init__", ArgErrorStyle::Python,
        {P::positional("f", true), P::positional("fieldnames", false), P::positional("restkey", false),
         P::positional("restval", false), P::positional("dialect", false)},
        {.accepts_var_kwargs = true});
    DictArgs a{ArgSlots(signature), vm.heap};
    if (auto r = bind_native_args(signature, a.slots, std::move(args), vm); !r) return std::unexpected(std::move(r.error()));
    if (std::optional<RunError> e = a.slots.take_error()) return std::unexpected(std::move(*e));
    if (!a.slots.has(0)) return std::unexpected(missing_argument_error(signature, 0));
    const Value f = *a.slots.take(0);
    const Value fieldnames = a.slots.take(1).value_or(Value::none());
    const Value restkey = a.slots.take(2).value_or(Value::none());
    const Value restval = a.slots.take(3).value_or(Value::none());
    const Value dialect = a.slots.has(4) ? *a.slots.take(4) : str_value_from_slice("excel", vm.heap);
    HeapGuard<std::vector<Value>> kept({restkey, restval}, vm.heap);
    std::expected<Value, RunError> names = normalize_fieldnames(vm, fieldnames);
    if (!names) {
        vm.heap.release(f);
        vm.heap.release(dialect);
        return names;
    }
    HeapGuard<Value> held_names(*names, vm.heap);
    std::expected<Value, RunError> reader =
        csv_reader_new(vm, forward_args(f, clone_value(dialect, vm.heap), std::move(a.slots.var_kwargs)));
    if (!reader) {
        vm.heap.release(dialect);
        return reader;
    }
    Csv c;
    c.sub_kind = kCsvDictReader;
    const Value stored_names = held_names->is_none() ? Value::absent() : held_names.take();
    std::vector<Value> rest = kept.take();
    c.values = {*reader, stored_names, rest[0], rest[1], dialect};
    return vm.heap.allocate_value(std::move(c));
}

std::expected<Value, RunError> dict_writer_new(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "DictWriter.__init__", ArgErrorStyle::Python,
        {P::positional("f", true), P::positional("fieldnames", true), P::positional("restval", false),
         P::positional("extrasaction", false), P::positional("dialect", false)},
        {.accepts_var_kwargs = true});
    DictArgs a{ArgSlots(signature), vm.heap};
    if (auto r = bind_native_args(signature, a.slots, std::move(args), vm); !r) return std::unexpected(std::move(r.error()));
    if (std::optional<RunError> e = a.slots.take_error()) return std::unexpected(std::move(*e));
    for (size_t i = 0; i < 2; ++i)
        if (!a.slots.has(i)) return std::unexpected(missing_argument_error(signature, i));
    HeapGuard<Value> f(*a.slots.take(0), vm.heap);
    const Value fieldnames = *a.slots.take(1);
    HeapGuard<Value> restval(a.slots.has(2) ? *a.slots.take(2) : str_value_from_slice("", vm.heap), vm.heap);
    HeapGuard<Value> extrasaction(a.slots.has(3) ? *a.slots.take(3) : str_value_from_slice("raise", vm.heap), vm.heap);
    HeapGuard<Value> dialect(a.slots.has(4) ? *a.slots.take(4) : str_value_from_slice("excel", vm.heap), vm.heap);
    std::expected<Value, RunError> names = normalize_fieldnames(vm, fieldnames);
    if (!names) return names;
    HeapGuard<Value> held_names(*names, vm.heap);
    std::optional<std::string_view> action = str_value_text(extrasaction.get(), vm.heap, vm.interns);
    if (!action)
        return std::unexpected(RunError::exc(
            ExcType::AttributeError, fmt::format("'{}' object has no attribute 'lower'", value_type_name(vm, extrasaction.get()))));
    std::string lowered(*action);
    for (char& ch : lowered)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (lowered != "raise" && lowered != "ignore")
        return std::unexpected(
            RunError::exc(ExcType::ValueError, fmt::format("extrasaction ({}) must be 'raise' or 'ignore'", *action)));
    std::expected<Value, RunError> writer = csv_writer_new(vm, forward_args(f.take(), dialect.take(), std::move(a.slots.var_kwargs)));
    if (!writer) return writer;
    Csv c;
    c.sub_kind = kCsvDictWriter;
    c.values = {*writer, held_names.take(), restval.take(), str_value_from_string(std::move(lowered), vm.heap)};
    return vm.heap.allocate_value(std::move(c));
}

// The `fieldnames` of a DictReader, reading the header row when it has none.
std::expected<Value, RunError> dict_reader_fieldnames(VM& vm, Csv& dr) {
    Csv* reader = csv_object(dr.values[kDrReader], kCsvReader);
    if (!reader) return std::unexpected(RunError::internal("DictReader: reader is not a _csv.reader"));
    if (dr.values[kDrFieldnames].is_absent()) {
        std::expected<std::optional<Value>, RunError> row = csv_reader_next_row(vm, *reader);
        if (!row) return std::unexpected(std::move(row.error()));
        if (*row) dr.values[kDrFieldnames] = **row;
    }
    dr.line_num = reader->line_num;
    const Value names = dr.values[kDrFieldnames];
    return names.is_absent() ? Value::none() : clone_value(names, vm.heap);
}

std::expected<std::vector<Value>, RunError> names_of(VM& vm, const Value& fieldnames) {
    if (fieldnames.is_ref() && fieldnames.entry()->kind() == HeapKind::List) {
        std::vector<Value> out;
        for (const Value& v : fieldnames.entry()->data<List>().items) out.push_back(clone_value(v, vm.heap));
        return out;
    }
    if (!is_iterable(vm, fieldnames))
        return std::unexpected(type_error(fmt::format("'{}' object is not iterable", value_type_name(vm, fieldnames))));
    return collect_iterable(vm, fieldnames);
}

std::expected<std::optional<Value>, RunError> dict_reader_next(VM& vm, const Value& object) {
    Csv& dr = object.entry()->data<Csv>();
    if (dr.line_num == 0) {
        std::expected<Value, RunError> names = dict_reader_fieldnames(vm, dr);
        if (!names) return std::unexpected(std::move(names.error()));
        vm.heap.release(*names);
    }
    Csv* reader = csv_object(dr.values[kDrReader], kCsvReader);
    if (!reader) return std::unexpected(RunError::internal("DictReader: reader is not a _csv.reader"));
    HeapGuard<Value> names_value(
        dr.values[kDrFieldnames].is_absent() ? Value::none() : clone_value(dr.values[kDrFieldnames], vm.heap), vm.heap);
    HeapGuard<Value> restkey(clone_value(dr.values[kDrRestkey], vm.heap), vm.heap);
    HeapGuard<Value> restval(clone_value(dr.values[kDrRestval], vm.heap), vm.heap);
    std::optional<Value> row;
    for (uint64_t tries = 0;; ++tries) {
        if (tries > 0 && (tries & 63) == 0)
            if (auto e = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
        std::expected<std::optional<Value>, RunError> r = csv_reader_next_row(vm, *reader);
        if (!r) return std::unexpected(std::move(r.error()));
        dr.line_num = reader->line_num;
        if (!*r) return std::optional<Value>();
        if (!(**r).entry()->data<List>().items.empty()) {
            row = **r;
            break;
        }
        vm.heap.release(**r);
    }
    HeapGuard<Value> held_row(*row, vm.heap);
    std::expected<std::vector<Value>, RunError> collected = names_of(vm, names_value.get());
    if (!collected) return std::unexpected(std::move(collected.error()));
    HeapGuard<std::vector<Value>> names(std::move(*collected), vm.heap);
    const std::vector<Value>& fields = held_row->entry()->data<List>().items;
    const Value dict_value = vm.heap.allocate_value(Dict{});
    HeapGuard<Value> dict(dict_value, vm.heap);
    Dict& out = dict_value.entry()->data<Dict>();
    auto put = [&](const Value& k, const Value& v) -> std::expected<void, RunError> {
        std::expected<std::optional<Value>, RunError> set = dict_set_item(out, clone_value(k, vm.heap), clone_value(v, vm.heap), vm);
        if (!set) return std::unexpected(std::move(set.error()));
        if (*set) vm.heap.release(**set);
        return {};
    };
    const size_t paired = std::min(names->size(), fields.size());
    for (size_t i = 0; i < paired; ++i)
        if (auto r = put(names.get()[i], fields[i]); !r) return std::unexpected(std::move(r.error()));
    if (names->size() < fields.size()) {
        List rest;
        for (size_t i = paired; i < fields.size(); ++i) rest.items.push_back(clone_value(fields[i], vm.heap));
        for (const Value& v : rest.items) rest.contains_refs |= v.is_ref();
        HeapGuard<Value> rest_value(vm.heap.allocate_value(std::move(rest)), vm.heap);
        if (auto r = put(restkey.get(), rest_value.get()); !r) return std::unexpected(std::move(r.error()));
    } else {
        for (size_t i = paired; i < names->size(); ++i)
            if (auto r = put(names.get()[i], restval.get()); !r) return std::unexpected(std::move(r.error()));
    }
    dr.row_size_hint = out.table.live_count();
    return std::optional<Value>(dict.take());
}

// The row of a DictWriter for one dict, in field order.
std::expected<std::vector<Value>, RunError> row_from_dict(VM& vm, const Csv& dw, const Value& rowdict) {
    HeapGuard<Value> fieldnames(clone_value(dw.values[kDwFieldnames], vm.heap), vm.heap);
    HeapGuard<Value> restval(clone_value(dw.values[kDwRestval], vm.heap), vm.heap);
    const std::optional<std::string_view> action = str_value_text(dw.values[kDwExtrasaction], vm.heap, vm.interns);
    const bool raise = action && *action == "raise";
    const bool is_dict = rowdict.is_ref() && rowdict.entry()->kind() == HeapKind::Dict;
    if (!is_dict)
        return std::unexpected(RunError::exc(ExcType::AttributeError, fmt::format("'{}' object has no attribute '{}'",
                                                                                  value_type_name(vm, rowdict), raise ? "keys" : "get")));
    std::expected<std::vector<Value>, RunError> collected = names_of(vm, fieldnames.get());
    if (!collected) return std::unexpected(std::move(collected.error()));
    HeapGuard<std::vector<Value>> names(std::move(*collected), vm.heap);
    const Dict& dict = rowdict.entry()->data<Dict>();
    if (raise) {
        // The field names as the keys of a dict: each key of the row is looked up there.
        HeapGuard<Value> known(vm.heap.allocate_value(Dict{}), vm.heap);
        for (const Value& n : names.get()) {
            std::expected<std::optional<Value>, RunError> set =
                dict_set_item(known->entry()->data<Dict>(), clone_value(n, vm.heap), Value::none(), vm);
            if (!set) return std::unexpected(std::move(set.error()));
        }
        std::vector<Value> keys;
        for (const DictEntry& e : dict.table.entries)
            if (!e.removed()) keys.push_back(clone_value(e.key, vm.heap));
        HeapGuard<std::vector<Value>> held_keys(std::move(keys), vm.heap);
        std::string wrong;
        for (size_t i = 0; i < held_keys->size(); ++i) {
            if (i > 0 && (i & 63) == 0)
                if (auto e = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
            std::expected<std::optional<Value>, RunError> found = dict_get(known->entry()->data<Dict>(), held_keys.get()[i], vm);
            if (!found) return std::unexpected(std::move(found.error()));
            if (*found) {
                vm.heap.release(**found);
                continue;
            }
            std::expected<Value, RunError> shown = py_repr(vm, held_keys.get()[i]);
            if (!shown) return std::unexpected(std::move(shown.error()));
            if (!wrong.empty()) wrong += ", ";
            wrong += str_value_text(*shown, vm.heap, vm.interns).value_or("");
            vm.heap.release(*shown);
        }
        if (!wrong.empty())
            return std::unexpected(RunError::exc(ExcType::ValueError, "dict contains fields not in fieldnames: " + wrong));
    }
    HeapGuard<std::vector<Value>> row(std::vector<Value>{}, vm.heap);
    for (const Value& n : names.get()) {
        std::expected<std::optional<Value>, RunError> found = dict_get(dict, n, vm);
        if (!found) return std::unexpected(std::move(found.error()));
        row->push_back(*found ? **found : clone_value(restval.get(), vm.heap));
    }
    return row.take();
}

std::expected<Value, RunError> dict_writer_writerow(VM& vm, const Value& object, const Value& rowdict,
                                                    std::string* collect = nullptr) {
    const Csv& dw = object.entry()->data<Csv>();
    const Csv* writer = csv_object(dw.values[kDwWriter], kCsvWriter);
    if (!writer) return std::unexpected(RunError::internal("DictWriter: writer is not a _csv.writer"));
    HeapGuard<Value> held_writer(clone_value(dw.values[kDwWriter], vm.heap), vm.heap);
    std::expected<std::vector<Value>, RunError> row = row_from_dict(vm, dw, rowdict);
    if (!row) return std::unexpected(std::move(row.error()));
    HeapGuard<std::vector<Value>> held(std::move(*row), vm.heap);
    std::string record;
    return csv_writerow(vm, *writer, held.get(), record, collect);
}

std::expected<Value, RunError> dict_writer_writeheader(VM& vm, const Value& object, std::string* collect = nullptr) {
    const Csv& dw = object.entry()->data<Csv>();
    std::expected<std::vector<Value>, RunError> collected = names_of(vm, dw.values[kDwFieldnames]);
    if (!collected) return std::unexpected(std::move(collected.error()));
    HeapGuard<std::vector<Value>> names(std::move(*collected), vm.heap);
    HeapGuard<Value> header(vm.heap.allocate_value(Dict{}), vm.heap);
    for (const Value& n : names.get()) {
        std::expected<std::optional<Value>, RunError> set =
            dict_set_item(header->entry()->data<Dict>(), clone_value(n, vm.heap), clone_value(n, vm.heap), vm);
        if (!set) return std::unexpected(std::move(set.error()));
        if (*set) vm.heap.release(**set);
    }
    return dict_writer_writerow(vm, object, header.get(), collect);
}

// Every row of an iterable through `one`, which writes a row.
template <class F>
std::expected<Value, RunError> write_each(VM& vm, const Value& rows, F&& one) {
    std::expected<Value, RunError> it = py_iter(vm, rows);
    if (!it) return it;
    HeapGuard<Value> iterator(*it, vm.heap);
    for (uint64_t n = 0;; ++n) {
        if ((n & 63) == 63)
            if (auto e = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
        std::expected<std::optional<Value>, RunError> row = py_iter_next(vm, iterator.get());
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return Value::none();
        HeapGuard<Value> held(**row, vm.heap);
        std::expected<Value, RunError> written = one(held.get());
        if (!written) return written;
        vm.heap.release(*written);
    }
}

// The one positional argument of a method, else "{}() takes exactly one argument ({} given)".
std::expected<Value, RunError> exactly_one(VM& vm, ArgValues&& args, std::string_view name) {
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value v = one->a;
        args.form = args::Empty{};
        return v;
    }
    const size_t given = args.positional_count();
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(type_error(fmt::format("{}() takes exactly one argument ({} given)", name, given)));
}

}  // namespace

// --- the module ----------------------------------------------------------------------------

std::expected<Value, RunError> csv_reader_new(VM& vm, ArgValues&& args) {
    std::expected<NativeArgValues, RunError> bound = bind_reader_writer(vm, std::move(args), true);
    if (!bound) return std::unexpected(std::move(bound.error()));
    const Bound held{std::move(*bound), vm.heap};
    const Bound* b = &held;
    std::expected<std::shared_ptr<const CsvDialectRecord>, RunError> d = bound_dialect(vm, held);
    if (!d) return std::unexpected(std::move(d.error()));
    std::expected<Value, RunError> it = py_iter(vm, *b->values[0]);
    if (!it) return it;
    return new_csv_object(vm.heap, kCsvReader, {*it}, std::move(*d));
}

std::expected<Value, RunError> csv_writer_new(VM& vm, ArgValues&& args) {
    std::expected<NativeArgValues, RunError> bound = bind_reader_writer(vm, std::move(args), false);
    if (!bound) return std::unexpected(std::move(bound.error()));
    const Bound held{std::move(*bound), vm.heap};
    const Bound* b = &held;
    std::expected<std::shared_ptr<const CsvDialectRecord>, RunError> d = bound_dialect(vm, held);
    if (!d) return std::unexpected(std::move(d.error()));
    const Value target = *b->values[0];
    // The interpreter's own file is written to directly, one host call per write method.
    if (open_file_of(target))
        return new_csv_object(vm.heap, kCsvWriter, {clone_value(target, vm.heap), clone_value(target, vm.heap)}, std::move(*d));
    std::expected<Value, RunError> write = py_getattr(vm, target, vm.interns.intern_static_checked(sid(StaticStrings::Write)));
    if (!write) {
        if (!(write.error().is_catchable() && write.error().exc_type() == ExcType::AttributeError)) return write;
        return std::unexpected(type_error("argument 1 must have a \"write\" method"));
    }
    if (!value_is_callable(vm, *write)) {
        vm.heap.release(*write);
        return std::unexpected(type_error("argument 1 must have a \"write\" method"));
    }
    return new_csv_object(vm.heap, kCsvWriter, {clone_value(target, vm.heap), *write}, std::move(*d));
}

const CsvDialectRecord* csv_dialect_of(const Value& v) {
    const Csv* c = csv_object(v, kCsvDialect);
    return c ? c->dialect.get() : nullptr;
}

Value new_csv_dialect_object(Heap& heap, const CsvDialectRecord& record) {
    return new_csv_object(heap, kCsvDialect, {}, share_dialect_record(record));
}

Value new_builtin_dialect_object(Heap& heap, std::string_view name) {
    std::optional<CsvDialectRecord> d = builtin_dialect(name);
    ORVIK_ASSERT(d.has_value());
    return new_csv_dialect_object(heap, *d);
}

namespace {

std::expected<std::optional<Value>, RunError> line_num_value(const Csv& c) {
    std::expected<Value, RunError> n = int_value_from_usize(c.line_num);
    if (!n) return std::unexpected(std::move(n.error()));
    return std::optional<Value>(*n);
}

}  // namespace

std::expected<std::optional<Value>, RunError> csv_getattr(VM& vm, const Value& object, std::string_view name) {
    Csv& c = object.entry()->data<Csv>();
    switch (c.sub_kind) {
        case kCsvReader:
            if (name == "line_num") return line_num_value(c);
            [[fallthrough]];
        case kCsvWriter:
            if (name == "dialect") return std::optional<Value>(new_csv_dialect_object(vm.heap, *c.dialect));
            return std::optional<Value>();
        case kCsvDictReader:
            if (name == "fieldnames") {
                HeapGuard<Value> self(clone_value(object, vm.heap), vm.heap);
                std::expected<Value, RunError> names = dict_reader_fieldnames(vm, c);
                if (!names) return std::unexpected(std::move(names.error()));
                return std::optional<Value>(*names);
            }
            if (name == "line_num") return line_num_value(c);
            if (name == "reader") return std::optional<Value>(clone_value(c.values[kDrReader], vm.heap));
            if (name == "restkey") return std::optional<Value>(clone_value(c.values[kDrRestkey], vm.heap));
            if (name == "restval") return std::optional<Value>(clone_value(c.values[kDrRestval], vm.heap));
            if (name == "dialect") return std::optional<Value>(clone_value(c.values[kDrDialect], vm.heap));
            return std::optional<Value>();
        case kCsvDictWriter:
            if (name == "writer") return std::optional<Value>(clone_value(c.values[kDwWriter], vm.heap));
            if (name == "fieldnames") return std::optional<Value>(clone_value(c.values[kDwFieldnames], vm.heap));
            if (name == "restval") return std::optional<Value>(clone_value(c.values[kDwRestval], vm.heap));
            if (name == "extrasaction") return std::optional<Value>(clone_value(c.values[kDwExtrasaction], vm.heap));
            return std::optional<Value>();
        default: return dialect_attribute(vm, *c.dialect, name);
    }
}

std::expected<void, RunError> csv_setattr(VM& vm, const Value& object, std::string_view name, Value value) {
    Csv& c = object.entry()->data<Csv>();
    const std::string_view type = csv_type_name(c.sub_kind);
    auto store = [&](size_t slot) -> std::expected<void, RunError> {
        const Value old = c.values[slot];
        c.values[slot] = value;
        if (!old.is_absent()) vm.heap.release(old);
        return {};
    };
    auto refuse = [&](RunError e) -> std::expected<void, RunError> {
        vm.heap.release(value);
        return std::unexpected(std::move(e));
    };
    switch (c.sub_kind) {
        case kCsvReader:
            if (name == "dialect" || name == "line_num") return refuse(RunError::exc(ExcType::AttributeError, "readonly attribute"));
            break;
        case kCsvWriter:
            if (name == "dialect") return refuse(RunError::exc(ExcType::AttributeError, "readonly attribute"));
            break;
        case kCsvDictReader:
            if (name == "fieldnames") {
                if (value.is_none()) value = Value::absent();
                return store(kDrFieldnames);
            }
            if (name == "restkey") return store(kDrRestkey);
            if (name == "restval") return store(kDrRestval);
            if (name == "dialect") return store(kDrDialect);
            break;
        case kCsvDictWriter:
            if (name == "fieldnames") return store(kDwFieldnames);
            if (name == "restval") return store(kDwRestval);
            if (name == "extrasaction") return store(kDwExtrasaction);
            break;
        default:
            for (std::string_view p : kDialectParams)
                if (name == p)
                    return refuse(RunError::exc(ExcType::AttributeError,
                                                fmt::format("attribute '{}' of '{}' objects is not writable", name, type)));
            break;
    }
    return refuse(RunError::exc(ExcType::AttributeError,
                                fmt::format("'{}' object has no attribute '{}' and no __dict__ for setting new attributes", type, name)));
}

CallOutcome csv_call_method(VM& vm, const Value& object, std::string_view name, ArgValues&& args) {
    const uint8_t kind = object.entry()->data<Csv>().sub_kind;
    HeapGuard<Value> self(clone_value(object, vm.heap), vm.heap);
    // A writer over the interpreter's own file: the records are collected and written at once.
    std::optional<Value> file_target;
    if (kind == kCsvWriter) file_target = object.entry()->data<Csv>().values[0];
    if (kind == kCsvDictWriter)
        if (const Csv* w = csv_object(object.entry()->data<Csv>().values[kDwWriter], kCsvWriter)) file_target = w->values[0];
    if (file_target && !open_file_of(*file_target)) file_target.reset();
    std::string collected;
    std::string* collect = file_target ? &collected : nullptr;
    HeapGuard<Value> held_target(file_target ? clone_value(*file_target, vm.heap) : Value::none(), vm.heap);
    auto written = [&](std::expected<Value, RunError>&& r, bool result_none) -> CallOutcome {
        if (!r || !file_target) return outcome(std::move(r));
        vm.heap.release(*r);
        return file_write_text(vm, held_target.get(), collected, result_none);
    };
    if (kind == kCsvWriter && name == "writerow") {
        std::expected<Value, RunError> row = exactly_one(vm, std::move(args), "writer.writerow");
        if (!row) return std::unexpected(std::move(row.error()));
        HeapGuard<Value> held(*row, vm.heap);
        std::string record;
        if (std::optional<std::span<const Value>> plain = csv_plain_row_items(held.get()))
            return written(csv_writerow(vm, object.entry()->data<Csv>(), *plain, record, collect), false);
        std::expected<std::vector<Value>, RunError> values = csv_row_values(vm, held.get());
        if (!values) return std::unexpected(std::move(values.error()));
        HeapGuard<std::vector<Value>> held_values(std::move(*values), vm.heap);
        return written(csv_writerow(vm, object.entry()->data<Csv>(), held_values.get(), record, collect), false);
    }
    if (kind == kCsvWriter && name == "writerows") {
        std::expected<Value, RunError> rows = exactly_one(vm, std::move(args), "writer.writerows");
        if (!rows) return std::unexpected(std::move(rows.error()));
        HeapGuard<Value> held(*rows, vm.heap);
        std::string record;
        return written(write_each(vm, held.get(), [&](const Value& row) -> std::expected<Value, RunError> {
            // A row of plain values is read in place; any other is copied first, since rendering
            // it may run code that changes it.
            if (std::optional<std::span<const Value>> plain = csv_plain_row_items(row))
                return csv_writerow(vm, object.entry()->data<Csv>(), *plain, record, collect);
            std::expected<std::vector<Value>, RunError> values = csv_row_values(vm, row);
            if (!values) return std::unexpected(std::move(values.error()));
            HeapGuard<std::vector<Value>> held_values(std::move(*values), vm.heap);
            return csv_writerow(vm, object.entry()->data<Csv>(), held_values.get(), record, collect);
        }), true);
    }
    if (kind == kCsvDictWriter && name == "writeheader") {
        if (auto r = std::move(args).check_no_args("DictWriter.writeheader", vm.heap); !r) return std::unexpected(std::move(r.error()));
        return written(dict_writer_writeheader(vm, object, collect), false);
    }
    if (kind == kCsvDictWriter && name == "writerow") {
        std::expected<Value, RunError> row = exactly_one(vm, std::move(args), "DictWriter.writerow");
        if (!row) return std::unexpected(std::move(row.error()));
        HeapGuard<Value> held(*row, vm.heap);
        return written(dict_writer_writerow(vm, object, held.get(), collect), false);
    }
    if (kind == kCsvDictWriter && name == "writerows") {
        std::expected<Value, RunError> rows = exactly_one(vm, std::move(args), "DictWriter.writerows");
        if (!rows) return std::unexpected(std::move(rows.error()));
        HeapGuard<Value> held(*rows, vm.heap);
        return written(write_each(vm, held.get(), [&](const Value& rowdict) { return dict_writer_writerow(vm, object, rowdict, collect); }), true);
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(
        RunError::exc(ExcType::AttributeError, fmt::format("'{}' object has no attribute '{}'", csv_type_name(kind), name)));
}

std::expected<Value, RunError> csv_iter(VM& vm, const Value& object) {
    const uint8_t kind = object.entry()->data<Csv>().sub_kind;
    if (kind == kCsvReader || kind == kCsvDictReader) return clone_value(object, vm.heap);
    return std::unexpected(type_error(fmt::format("'{}' object is not iterable", csv_type_name(kind))));
}

std::expected<std::optional<Value>, RunError> csv_next(VM& vm, const Value& object) {
    Csv& c = object.entry()->data<Csv>();
    HeapGuard<Value> self(clone_value(object, vm.heap), vm.heap);
    if (c.sub_kind == kCsvReader) return csv_reader_next_row(vm, c);
    if (c.sub_kind == kCsvDictReader) return dict_reader_next(vm, object);
    return std::unexpected(type_error(fmt::format("'{}' object is not an iterator", csv_type_name(c.sub_kind))));
}

CallOutcome csv_dict_reader_again(VM& vm, uint32_t, ArgValues&& args) { return outcome(dict_reader_new(vm, std::move(args))); }

CallOutcome csv_type_call(VM& vm, Type type, ArgValues&& args) {
    switch (type) {
        case Type::CsvDialect: return outcome(dialect_new(vm, std::move(args)));
        case Type::CsvDictReader:
            if (auto load = load_file_then_call(vm, csv_dict_reader_again, 0, args, 0, "f")) return std::move(*load);
            return outcome(dict_reader_new(vm, std::move(args)));
        case Type::CsvDictWriter: return outcome(dict_writer_new(vm, std::move(args)));
        default: break;
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("csv constructs three types");
}

CallOutcome dispatch_csv(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<CsvFunction>(function)) {
        case CsvFunction::Reader:
            if (auto load = load_file_then_call(vm, dispatch_csv, function, args)) return std::move(*load);
            return outcome(csv_reader_new(vm, std::move(args)));
        case CsvFunction::Writer: return outcome(csv_writer_new(vm, std::move(args)));
        case CsvFunction::GetDialect: return outcome(get_dialect_call(vm, std::move(args)));
        case CsvFunction::ListDialects: return outcome(list_dialects_call(vm, std::move(args)));
        case CsvFunction::FieldSizeLimit: return outcome(field_size_limit_call(vm, std::move(args)));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("csv has five functions");
}

}  // namespace orvik
