#include "orvik/snapshot/effects.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/heap_data.h"
#include "orvik/modules/csv/csv_objects.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/random/random_module.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/modules/os/path_args.h"
#include "orvik/modules/time/time_module.h"
#include "orvik/run/os_results.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/payload_support.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Encoder;
using cbor::Field;
using cbor::NameTable;
using cbor::Presence;

namespace {

constexpr std::array<std::string_view, 4> kEffectKinds{"Pre", "Post", "Scan", "Import"};
constexpr std::array<std::string_view, 15> kPreEffects{
    "ListdirNames", "RenamePath",    "ReplacePath",    "Unlink",        "Chdir",
    "IterdirPaths", "UrandomLength", "StatField",      "ResolvedPath",  "RealpathStrict",
    "Lexists",      "SamefileFirst", "SamefileSecond", "ExpandUser",    "ExpandVars"};
constexpr std::array<std::string_view, 12> kPostEffects{
    "BufferStore",  "JsonLoad", "BufferLoad",    "FileNext",     "FileSeekEnd", "WritePosition",
    "LoadThenCall", "OpenName", "SeedRandom",    "DiscardResult", "ClockReading", "SleepResult"};
constexpr std::array<std::string_view, 3> kScanEffects{"Scandir", "Walk", "Glob"};
constexpr std::array<std::string_view, 4> kStatFields{"Size", "Mtime", "Atime", "Ctime"};
constexpr std::array<std::string_view, 2> kSecondPathArgs{"Ok", "Err"};
constexpr std::array<std::string_view, 3> kPathArgErrors{"BadFd", "FdOverflow", "Type"};
constexpr std::array<std::string_view, 2> kStrOrBytes{"Str", "Bytes"};
constexpr std::array<std::string_view, 2> kRandomTargets{"Global", "Instance"};
constexpr std::array<std::string_view, 2> kOnMissing{"ModuleNotFound", "CannotImport"};

enum Pre : size_t { kListdirNames, kRenamePath, kReplacePath, kUnlink, kChdir, kIterdirPaths, kUrandomLength, kStatField,
                    kResolvedPath, kRealpathStrict, kLexists, kSamefileFirst, kSamefileSecond, kExpandUser, kExpandVars };
enum Post : size_t { kBufferStore, kJsonLoad, kBufferLoad, kFileNext, kFileSeekEnd, kWritePosition, kLoadThenCall,
                     kOpenName, kSeedRandom, kDiscardResult, kClockReading, kSleepResult };

// The record of each variant, by the variant's index.
constexpr Field kTarget[] = {{"target"}};
constexpr Field kMissingOk[] = {{"missing_ok"}};
constexpr Field kChdirFields[] = {{"path"}, {"spelled"}};
constexpr Field kPath[] = {{"path"}};
constexpr Field kSize[] = {{"size"}};
constexpr Field kStrict[] = {{"strict"}};
constexpr Field kResolved[] = {{"resolved"}};
constexpr Field kSamefileFirstFields[] = {{"first"}, {"second"}};
constexpr Field kSamefileSecondFields[] = {{"first"}, {"first_identity"}, {"second"}};
constexpr Field kExpandUserFields[] = {{"tail"}, {"is_bytes"}};
constexpr Field kExpandVarsFields[] = {{"path"}, {"is_bytes"}};
constexpr Field kBadFdFields[] = {{"fd", Presence::MayBeMissing}};
constexpr Field kFdOverflowFields[] = {{"above"}};
constexpr Field kTypeFields[] = {{"accepted"}, {"type_name"}};
constexpr Field kFileId[] = {{"file_id"}};
constexpr Field kFileNextFields[] = {{"file_id"}, {"default", Presence::MayBeMissing}};
constexpr Field kSeekEndFields[] = {{"file_id"}, {"offset"}};
constexpr Field kWritePositionFields[] = {{"file_id"},
                                          {"previous_position"},
                                          {"previous_length"},
                                          {"payload_length", Presence::MayBeMissing},
                                          {"text_length", Presence::MayBeMissing},
                                          {"result_none", Presence::MayBeMissing}};
constexpr Field kLoadThenCallFields[] = {{"file_id"}, {"callable"}, {"args"}};
constexpr Field kOpenNameFields[] = {{"name"}, {"newline", Presence::MayBeMissing}};
constexpr Field kSeedRandomFields[] = {{"target"}, {"retry", Presence::MayBeMissing}};
constexpr Field kRetryFields[] = {{"function"}, {"args"}};
constexpr Field kClockFields[] = {{"reading"}};
constexpr Field kSleepFields[] = {{"result"}, {"destination", Presence::MayBeMissing}};
constexpr Field kScandirFields[] = {{"spelled"}};
constexpr Field kWalkFields[] = {{"top"}, {"path_flavor"}, {"topdown"}, {"followlinks"}, {"onerror"}};
constexpr Field kGlobFields[] = {{"base"},      {"parts"},
                                 {"require_dir"}, {"last_part"},
                                 {"case_sensitive", Presence::MayBeMissing}, {"recurse_symlinks"}};
constexpr Field kImportFields[] = {{"name"}, {"on_missing"}};
constexpr Field kCannotImportFields[] = {{"origin"}, {"partial"}};

// The samefile argument errors are raised as stat's errors on its `path` argument.
constexpr std::string_view kSamefileFunction = "stat";
constexpr std::string_view kSamefileParameter = "path";

// ---- argument containers, live and as forms (the forms borrow the values) --------------------

KwargsForm kwargs_form(const KwargsValues& k) {
    KwargsForm f;
    if (const auto* in = std::get_if<kwargs::Inline>(&k.form)) {
        f.kind = KwargsForm::Kind::Inline;
        for (const InlineKwarg& e : in->entries) f.inline_pairs.emplace_back(e.name.value, e.value);
    } else if (const auto* p = std::get_if<kwargs::Pairs>(&k.form)) {
        f.kind = KwargsForm::Kind::Pairs;
        f.pairs = p->entries;
    } else if (const auto* d = std::get_if<kwargs::Dict>(&k.form)) {
        // A dict storage's live entries in order, as pairs: the binders take the two alike.
        f.kind = KwargsForm::Kind::Pairs;
        for (const DictEntry& e : d->table.entries)
            if (!e.removed()) f.pairs.emplace_back(e.key, e.value);
    }
    return f;
}

ArgValuesForm arg_values_form(const ArgValues& a) {
    using K = ArgValuesForm::Kind;
    ArgValuesForm f;
    if (const auto* one = std::get_if<args::One>(&a.form)) {
        f.kind = K::One;
        f.args = {one->a};
    } else if (const auto* two = std::get_if<args::Two>(&a.form)) {
        f.kind = K::Two;
        f.args = {two->a, two->b};
    } else if (const auto* kw = std::get_if<args::Kwargs>(&a.form)) {
        f.kind = K::Kwargs;
        f.kwargs = kwargs_form(kw->kwargs);
    } else if (const auto* ak = std::get_if<args::ArgsKargs>(&a.form)) {
        f.kind = K::ArgsKargs;
        f.args = ak->args;
        f.kwargs = kwargs_form(ak->kwargs);
    }
    return f;
}

// Keywords read in a dict storage become its live entries as pairs, the form the writer gives
// them; a dict of another kind is refused.
DecodeResult<void> dict_kwargs_as_pairs(ArgValuesForm& a) {
    KwargsForm& k = a.kwargs;
    if (k.kind != KwargsForm::Kind::Dict) return {};
    if (k.dict.kind != DictForm::Kind::Plain)
        return std::unexpected(refusal("snapshot keyword arguments are held in a dict of another kind"));
    k.kind = KwargsForm::Kind::Pairs;
    for (DictEntryForm& e : k.dict.entries)
        if (!e.key.is_undefined()) k.pairs.emplace_back(e.key, e.value);
    k.dict = DictForm();
    return {};
}

DecodeResult<ArgValuesForm> read_call_args(SnapshotDecoder& in) {
    auto a = read_arg_values(in);
    if (!a) return a;
    if (auto r = dict_kwargs_as_pairs(*a); !r) return std::unexpected(r.error());
    return a;
}

// The live arguments of a form read (its keywords never a dict storage).
ArgValues live_arg_values(ArgValuesForm&& f) {
    using K = ArgValuesForm::Kind;
    switch (f.kind) {
        case K::Empty: return ArgValues();
        case K::One: return ArgValues::one(f.args.at(0));
        case K::Two: return ArgValues::two(f.args.at(0), f.args.at(1));
        default: break;
    }
    KwargsValues kw;
    if (f.kwargs.kind == KwargsForm::Kind::Inline) {
        kwargs::Inline in;
        for (auto& [name, value] : f.kwargs.inline_pairs) in.entries.push_back(InlineKwarg{StringId(name), value});
        kw = KwargsValues(std::move(in));
    } else if (f.kwargs.kind == KwargsForm::Kind::Pairs) {
        kw = KwargsValues(kwargs::Pairs{std::move(f.kwargs.pairs)});
    }
    if (f.kind == K::Kwargs) return ArgValues(args::Kwargs{std::move(kw)});
    return ArgValues(args::ArgsKargs{std::move(f.args), std::move(kw)});
}

void each_arg_value(ArgValues& a, const std::function<void(Value&)>& value) {
    auto each_kwarg = [&](KwargsValues& k) {
        if (auto* in = std::get_if<kwargs::Inline>(&k.form))
            for (InlineKwarg& e : in->entries) value(e.value);
        if (auto* p = std::get_if<kwargs::Pairs>(&k.form))
            for (auto& [key, v] : p->entries) {
                value(key);
                value(v);
            }
    };
    if (auto* one = std::get_if<args::One>(&a.form)) value(one->a);
    if (auto* two = std::get_if<args::Two>(&a.form)) {
        value(two->a);
        value(two->b);
    }
    if (auto* kw = std::get_if<args::Kwargs>(&a.form)) each_kwarg(kw->kwargs);
    if (auto* ak = std::get_if<args::ArgsKargs>(&a.form)) {
        for (Value& v : ak->args) value(v);
        each_kwarg(ak->kwargs);
    }
}

void each_form_value(ArgValuesForm& a, const std::function<void(Value&)>& value) {
    for (Value& v : a.args) value(v);
    for (auto& [name, v] : a.kwargs.inline_pairs) value(v);
    for (auto& [key, v] : a.kwargs.pairs) {
        value(key);
        value(v);
    }
}

// ---- the native calls that wait on a file's contents --------------------------------------

// The callable a deferred call makes again, as the program named it; none for a callee that has
// no such name.
std::optional<Value> deferred_callable(const effect::DeferredCall& call) {
    auto function_of = [&](FunctionModule m) { return Value::module_function(static_cast<uint8_t>(m), call.function); };
    if (call.callee == dispatch_json) return function_of(FunctionModule::Json);
    if (call.callee == dispatch_tomllib) return function_of(FunctionModule::Tomllib);
    if (call.callee == dispatch_csv) return function_of(FunctionModule::Csv);
    if (call.callee == csv_dict_reader_again) return builtin_type_value(Type::CsvDictReader);
    return std::nullopt;
}

// The deferred call to a callable read: only the functions that wait on a file of theirs.
std::optional<effect::DeferredCall> deferred_call_to(const Value& callable) {
    if (callable.is(ValueKind::ModuleFunction)) {
        const auto module = static_cast<FunctionModule>(callable.module_id());
        const uint32_t f = callable.module_function_id();
        if (module == FunctionModule::Json && f == static_cast<uint32_t>(JsonFunction::Load))
            return effect::DeferredCall{dispatch_json, f, {}};
        if (module == FunctionModule::Tomllib && f == static_cast<uint32_t>(TomllibFunction::Load))
            return effect::DeferredCall{dispatch_tomllib, f, {}};
        if (module == FunctionModule::Csv && f == static_cast<uint32_t>(CsvFunction::Reader))
            return effect::DeferredCall{dispatch_csv, f, {}};
        return std::nullopt;
    }
    if (as_builtin_type(callable) == Type::CsvDictReader) return effect::DeferredCall{csv_dict_reader_again, 0, {}};
    return std::nullopt;
}

// json.load given the open file alone: the form of its own.
bool is_plain_json_load(const effect::LoadThenCall& l) {
    const auto* one = std::get_if<args::One>(&l.call->args.form);
    return l.call->callee == dispatch_json && l.call->function == static_cast<uint32_t>(JsonFunction::Load) && one &&
           one->a.is_ref() && one->a.heap_id() == l.file;
}

// {name: {fields...}}, the record's map header counting `fields`.
void open_record(Encoder& out, std::string_view outer, std::string_view name, size_t fields) {
    out.write_map_header(1);
    write_key(out, outer);
    out.write_map_header(1);
    write_key(out, name);
    out.write_map_header(fields);
}

void write_key_bytes(Encoder& out, std::string_view key, std::string_view bytes) {
    write_key(out, key);
    out.write_bytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The samefile argument's error as the form's kinds, or none when the error is of no such shape.
std::optional<PathArgError> path_arg_error_of(const effect::DeferredError& e) {
    std::vector<PathArgError> candidates;
    PathArgError bad_fd;
    bad_fd.kind = PathArgError::Kind::BadFd;
    constexpr std::string_view kBadFdPrefix = "[Errno 9] Bad file descriptor: ";
    if (e.message.starts_with(kBadFdPrefix)) bad_fd.fd = e.message.substr(kBadFdPrefix.size());
    candidates.push_back(bad_fd);
    for (bool above : {false, true}) {
        PathArgError o;
        o.kind = PathArgError::Kind::FdOverflow;
        o.above = above;
        candidates.push_back(o);
    }
    const std::string prefix = fmt::format("{}: {} should be ", kSamefileFunction, kSamefileParameter);
    if (e.message.starts_with(prefix)) {
        const size_t cut = e.message.rfind(", not ");
        if (cut != std::string::npos && cut >= prefix.size()) {
            PathArgError t;
            t.kind = PathArgError::Kind::Type;
            t.accepted = e.message.substr(prefix.size(), cut - prefix.size());
            t.type_name = e.message.substr(cut + 6);
            candidates.push_back(t);
        }
    }
    for (const PathArgError& c : candidates) {
        const effect::DeferredError back = path_arg_error_parts(c, kSamefileFunction, kSamefileParameter);
        if (back.type == e.type && back.message == e.message) return c;
    }
    return std::nullopt;
}

std::expected<void, std::string> write_pre(Encoder& out, const PendingEffect& effect, std::string_view cwd) {
    auto record = [&](Pre kind, size_t fields) { open_record(out, "Pre", kPreEffects[kind], fields); };
    if (std::holds_alternative<effect::ListdirNames>(effect)) {
        out.write_map_header(1);
        write_key(out, "Pre");
        out.write_text(kPreEffects[kListdirNames]);
    } else if (const auto* r = std::get_if<effect::RenamePath>(&effect)) {
        record(r->replace ? kReplacePath : kRenamePath, 1);
        write_key_text(out, "target", r->target);
    } else if (const auto* u = std::get_if<effect::Unlink>(&effect)) {
        record(kUnlink, 1);
        write_key_bool(out, "missing_ok", u->missing_ok);
    } else if (const auto* c = std::get_if<effect::Chdir>(&effect)) {
        record(kChdir, 2);
        write_key_text(out, "path", absolute_normpath(c->spelled, cwd));
        write_key_text(out, "spelled", c->spelled);
    } else if (const auto* i = std::get_if<effect::IterdirPaths>(&effect)) {
        record(kIterdirPaths, 1);
        write_key_text(out, "path", i->path);
    } else if (const auto* n = std::get_if<effect::UrandomLength>(&effect)) {
        record(kUrandomLength, 1);
        write_key_u64(out, "size", n->size);
    } else if (const auto* s = std::get_if<effect::StatField>(&effect)) {
        out.write_map_header(1);
        write_key(out, "Pre");
        out.write_map_header(1);
        write_key_text(out, kPreEffects[kStatField], kStatFields[static_cast<size_t>(s->field)]);
    } else if (const auto* p = std::get_if<effect::ResolvedPath>(&effect)) {
        record(kResolvedPath, 1);
        write_key_bool(out, "strict", p->strict);
    } else if (const auto* rs = std::get_if<effect::RealpathStrict>(&effect)) {
        record(kRealpathStrict, 1);
        write_key_text(out, "resolved", rs->resolved);
    } else if (const auto* l = std::get_if<effect::Lexists>(&effect)) {
        record(kLexists, 1);
        write_key_text(out, "path", l->path);
    } else if (const auto* f = std::get_if<effect::SamefileFirst>(&effect)) {
        std::optional<PathArgError> error;
        if (f->second_error) {
            error = path_arg_error_of(*f->second_error);
            if (!error) return refused(fmt::format("a samefile argument error \"{}\" has no snapshot form", f->second_error->message));
        }
        record(kSamefileFirst, 2);
        write_key_text(out, "first", f->first);
        write_key(out, "second");
        out.write_map_header(1);
        if (!error) {
            write_key_text(out, "Ok", f->second);
        } else {
            write_key(out, "Err");
            out.write_map_header(1);
            write_key(out, kPathArgErrors[error->kind == PathArgError::Kind::BadFd ? 0 : error->kind == PathArgError::Kind::FdOverflow ? 1 : 2]);
            switch (error->kind) {
                case PathArgError::Kind::BadFd:
                    out.write_map_header(1);
                    write_key_opt_text(out, "fd", error->fd ? std::optional<std::string_view>(*error->fd) : std::nullopt);
                    break;
                case PathArgError::Kind::FdOverflow:
                    out.write_map_header(1);
                    write_key_bool(out, "above", error->above);
                    break;
                case PathArgError::Kind::Type:
                    out.write_map_header(2);
                    write_key_text(out, "accepted", error->accepted);
                    write_key_text(out, "type_name", error->type_name);
                    break;
            }
        }
    } else if (const auto* s2 = std::get_if<effect::SamefileSecond>(&effect)) {
        record(kSamefileSecond, 3);
        write_key_text(out, "first", s2->first);
        write_key(out, "first_identity");
        out.write_array_header(2);
        out.write_text(s2->first_identity.first);
        out.write_text(s2->first_identity.second);
        write_key_text(out, "second", s2->second);
    } else if (const auto* eu = std::get_if<effect::ExpandUser>(&effect)) {
        record(kExpandUser, 2);
        write_key_bytes(out, "tail", eu->tail);
        write_key_bool(out, "is_bytes", eu->is_bytes);
    } else if (const auto* ev = std::get_if<effect::ExpandVars>(&effect)) {
        record(kExpandVars, 2);
        write_key_bytes(out, "path", ev->text);
        write_key_bool(out, "is_bytes", ev->is_bytes);
    } else {
        return refused("the pending effect is no operating-system effect");
    }
    return {};
}

std::expected<void, std::string> write_post(Encoder& out, const PendingEffect& effect,
                                            const std::optional<SleepContinuation>& sleep) {
    auto record = [&](Post kind, size_t fields) { open_record(out, "Post", kPostEffects[kind], fields); };
    if (const auto* b = std::get_if<effect::BufferStore>(&effect)) {
        record(kBufferStore, 1);
        write_key_u64(out, "file_id", b->file.value);
    } else if (const auto* l = std::get_if<effect::BufferLoad>(&effect)) {
        record(kBufferLoad, 1);
        write_key_u64(out, "file_id", l->file.value);
    } else if (const auto* n = std::get_if<effect::FileNext>(&effect)) {
        record(kFileNext, n->fallback.is_present() ? 2 : 1);
        write_key_u64(out, "file_id", n->file.value);
        if (n->fallback.is_present()) {
            write_key(out, "default");
            write_value(out, n->fallback);
        }
    } else if (const auto* s = std::get_if<effect::FileSeekEnd>(&effect)) {
        record(kFileSeekEnd, 2);
        write_key_u64(out, "file_id", s->file.value);
        write_key_i64(out, "offset", s->offset);
    } else if (const auto* w = std::get_if<effect::WritePosition>(&effect)) {
        record(kWritePosition, 6);
        write_key_u64(out, "file_id", w->file.value);
        write_key_u64(out, "previous_position", w->previous_position);
        write_key_u64(out, "previous_length", w->previous_length);
        write_key_opt_u64(out, "payload_length",
                          w->payload_length == UINT64_MAX ? std::nullopt : std::optional<uint64_t>(w->payload_length));
        write_key_opt_u64(out, "text_length", w->text_length);
        write_key_bool(out, "result_none", w->result_none);
    } else if (const auto* lc = std::get_if<effect::LoadThenCall>(&effect)) {
        if (!lc->call) return refused("a call waiting on a file's contents without its call");
        if (is_plain_json_load(*lc)) {
            record(kJsonLoad, 1);
            write_key_u64(out, "file_id", lc->file.value);
            return {};
        }
        const std::optional<Value> callable = deferred_callable(*lc->call);
        if (!callable) return refused("a call waiting on a file's contents to this callee has no snapshot form");
        record(kLoadThenCall, 3);
        write_key_u64(out, "file_id", lc->file.value);
        write_key(out, "callable");
        write_value(out, *callable);
        write_key(out, "args");
        write_arg_values(out, arg_values_form(lc->call->args));
    } else if (const auto* o = std::get_if<effect::OpenName>(&effect)) {
        record(kOpenName, 2);
        write_key(out, "name");
        out.write_map_header(1);
        if (o->name_is_bytes)
            write_key_bytes(out, "Bytes", o->name);
        else
            write_key_text(out, "Str", o->name);
        write_key_opt_text(out, "newline", o->newline ? std::optional<std::string_view>(*o->newline) : std::nullopt);
    } else if (std::holds_alternative<effect::DiscardResult>(effect)) {
        out.write_map_header(1);
        write_key(out, "Post");
        out.write_text(kPostEffects[kDiscardResult]);
    } else if (const auto* c = std::get_if<effect::ClockReading>(&effect)) {
        record(kClockReading, 1);
        write_key(out, "reading");
        write_clock_reading(out, ClockReadingForm{static_cast<uint8_t>(static_cast<size_t>(c->kind) - 1), c->format});
    } else if (std::holds_alternative<effect::SleepResult>(effect)) {
        if (!sleep) return refused("a sleep's effect without its continuation");
        record(kSleepResult, 2);
        write_key(out, "result");
        write_value(out, sleep->result);
        write_key(out, "destination");
        SleepDestinationForm d;
        if (sleep->wait) d.wait = Value::ref_unresolved(*sleep->wait);
        write_sleep_destination(out, d);
    } else {
        return refused("the pending effect is no post-conversion effect");
    }
    return {};
}

// ---- readers ----------------------------------------------------------------------------------

template <class T>
DecodeResult<void> one_field(SnapshotDecoder& in, std::span<const Field> fields, T&& read) {
    auto seen = cbor::read_record(in, fields, std::forward<T>(read));
    if (!seen) return std::unexpected(seen.error());
    return {};
}

DecodeResult<std::string> read_byte_text(SnapshotDecoder& in) {
    auto b = in.read_bytes();
    if (!b) return std::unexpected(b.error());
    return std::string(reinterpret_cast<const char*>(b->data()), b->size());
}

DecodeResult<std::string> read_text(SnapshotDecoder& in) { return cbor::read_owned_text(in); }

DecodeResult<PendingEffect> read_pre(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kPreEffects));
    if (!v) return std::unexpected(v.error());
    auto text_field = [&](std::span<const Field> fields, std::string& into) {
        return one_field(in, fields, [&](size_t) { return store(read_text(in), into); });
    };
    switch (v->index) {
        case kListdirNames: {
            if (auto r = cbor::expect_unit(*v); !r) return std::unexpected(r.error());
            return effect::ListdirNames{};
        }
        case kRenamePath:
        case kReplacePath: {
            effect::RenamePath e;
            e.replace = v->index == kReplacePath;
            if (auto r = text_field(kTarget, e.target); !r) return std::unexpected(r.error());
            return e;
        }
        case kUnlink: {
            effect::Unlink e;
            if (auto r = one_field(in, kMissingOk, [&](size_t) { return store(in.read_bool(), e.missing_ok); }); !r)
                return std::unexpected(r.error());
            return e;
        }
        case kChdir: {
            // The target is made again from the spelling against the working directory, as the
            // machine makes it when the answer comes.
            effect::Chdir e;
            std::string path;
            auto r = one_field(in, kChdirFields, [&](size_t f) { return store(read_text(in), f == 0 ? path : e.spelled); });
            if (!r) return std::unexpected(r.error());
            return e;
        }
        case kIterdirPaths: {
            effect::IterdirPaths e;
            if (auto r = text_field(kPath, e.path); !r) return std::unexpected(r.error());
            return e;
        }
        case kUrandomLength: {
            effect::UrandomLength e;
            if (auto r = one_field(in, kSize, [&](size_t) { return store(in.read_u64(), e.size); }); !r)
                return std::unexpected(r.error());
            return e;
        }
        case kStatField: {
            auto k = cbor::read_unit_variant(in, NameTable(kStatFields));
            if (!k) return std::unexpected(k.error());
            return effect::StatField{static_cast<effect::StatField::Field>(*k)};
        }
        case kResolvedPath: {
            effect::ResolvedPath e;
            if (auto r = one_field(in, kStrict, [&](size_t) { return store(in.read_bool(), e.strict); }); !r)
                return std::unexpected(r.error());
            return e;
        }
        case kRealpathStrict: {
            effect::RealpathStrict e;
            if (auto r = text_field(kResolved, e.resolved); !r) return std::unexpected(r.error());
            return e;
        }
        case kLexists: {
            effect::Lexists e;
            if (auto r = text_field(kPath, e.path); !r) return std::unexpected(r.error());
            return e;
        }
        case kSamefileFirst: {
            effect::SamefileFirst e;
            auto r = one_field(in, kSamefileFirstFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_text(in), e.first);
                auto s = cbor::read_variant(in, NameTable(kSecondPathArgs));
                if (!s) return std::unexpected(s.error());
                if (s->index == 0) return store(read_text(in), e.second);
                auto k = cbor::read_variant(in, NameTable(kPathArgErrors));
                if (!k) return std::unexpected(k.error());
                PathArgError error;
                DecodeResult<void> read_error;
                switch (k->index) {
                    case 0:
                        error.kind = PathArgError::Kind::BadFd;
                        read_error = one_field(in, kBadFdFields, [&](size_t) { return store(read_opt_string(in), error.fd); });
                        break;
                    case 1:
                        error.kind = PathArgError::Kind::FdOverflow;
                        read_error = one_field(in, kFdOverflowFields, [&](size_t) { return store(in.read_bool(), error.above); });
                        break;
                    default:
                        error.kind = PathArgError::Kind::Type;
                        read_error = one_field(in, kTypeFields, [&](size_t g) {
                            return store(read_text(in), g == 0 ? error.accepted : error.type_name);
                        });
                        break;
                }
                if (!read_error) return read_error;
                e.second_error = path_arg_error_parts(error, kSamefileFunction, kSamefileParameter);
                return {};
            });
            if (!r) return std::unexpected(r.error());
            return e;
        }
        case kSamefileSecond: {
            effect::SamefileSecond e;
            auto r = one_field(in, kSamefileSecondFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_text(in), e.first);
                if (f == 2) return store(read_text(in), e.second);
                if (auto h = cbor::read_tuple_header(in, 2); !h) return h;
                if (auto a = store(read_text(in), e.first_identity.first); !a) return a;
                return store(read_text(in), e.first_identity.second);
            });
            if (!r) return std::unexpected(r.error());
            return e;
        }
        case kExpandUser: {
            effect::ExpandUser e;
            auto r = one_field(in, kExpandUserFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_byte_text(in), e.tail);
                return store(in.read_bool(), e.is_bytes);
            });
            if (!r) return std::unexpected(r.error());
            return e;
        }
        default: {
            effect::ExpandVars e;
            auto r = one_field(in, kExpandVarsFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_byte_text(in), e.text);
                return store(in.read_bool(), e.is_bytes);
            });
            if (!r) return std::unexpected(r.error());
            return e;
        }
    }
}

DecodeResult<void> read_post(SnapshotDecoder& in, PendingEffectForm& form) {
    auto v = cbor::read_variant(in, NameTable(kPostEffects));
    if (!v) return std::unexpected(v.error());
    HeapId file;
    auto file_field = [&]() { return store(read_heap_id(in), file); };
    switch (v->index) {
        case kBufferStore:
        case kJsonLoad:
        case kBufferLoad: {
            if (auto r = one_field(in, kFileId, [&](size_t) { return file_field(); }); !r) return r;
            // json.load of the file: the call made again once the contents are in, given the file.
            if (v->index == kJsonLoad)
                form.effect = effect::LoadThenCall{
                    file, std::make_shared<effect::DeferredCall>(effect::DeferredCall{
                              dispatch_json, static_cast<uint32_t>(JsonFunction::Load), ArgValues::one(Value::ref_unresolved(file))})};
            if (v->index == kBufferStore) form.effect = effect::BufferStore{file};
            if (v->index == kBufferLoad) form.effect = effect::BufferLoad{file};
            return {};
        }
        case kFileNext: {
            std::optional<Value> fallback;
            auto r = one_field(in, kFileNextFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return file_field();
                return store(read_opt_value(in), fallback);
            });
            if (!r) return r;
            form.effect = effect::FileNext{file, fallback.value_or(Value::absent())};
            return {};
        }
        case kFileSeekEnd: {
            int64_t offset = 0;
            auto r = one_field(in, kSeekEndFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return file_field();
                return store(in.read_i64(), offset);
            });
            if (!r) return r;
            form.effect = effect::FileSeekEnd{file, offset};
            return {};
        }
        case kWritePosition: {
            effect::WritePosition w;
            std::optional<uint64_t> payload;
            auto r = one_field(in, kWritePositionFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return file_field();
                    case 1: return store(in.read_u64(), w.previous_position);
                    case 2: return store(in.read_u64(), w.previous_length);
                    case 3: return store(read_opt_u64(in), payload);
                    case 4: return store(read_opt_u64(in), w.text_length);
                    default: return store(in.read_bool(), w.result_none);
                }
            });
            if (!r) return r;
            w.file = file;
            // Without a payload length no count is too large.
            w.payload_length = payload.value_or(UINT64_MAX);
            form.effect = w;
            return {};
        }
        case kLoadThenCall: {
            Value callable = Value::none();
            ArgValuesForm args;
            auto r = one_field(in, kLoadThenCallFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return file_field();
                if (f == 1) return store(read_value(in), callable);
                return store(read_call_args(in), args);
            });
            if (!r) return r;
            std::optional<effect::DeferredCall> call = deferred_call_to(callable);
            if (!call) return std::unexpected(refusal("snapshot call waiting on a file's contents is to a callable that reads no file"));
            call->args = live_arg_values(std::move(args));
            form.effect = effect::LoadThenCall{file, std::make_shared<effect::DeferredCall>(std::move(*call))};
            return {};
        }
        case kOpenName: {
            effect::OpenName o;
            auto r = one_field(in, kOpenNameFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 1) return store(read_opt_string(in), o.newline);
                auto k = cbor::read_variant(in, NameTable(kStrOrBytes));
                if (!k) return std::unexpected(k.error());
                o.name_is_bytes = k->index == 1;
                return store(o.name_is_bytes ? read_byte_text(in) : read_text(in), o.name);
            });
            if (!r) return r;
            form.effect = std::move(o);
            return {};
        }
        case kSeedRandom: {
            SeedForm seed;
            auto r = one_field(in, kSeedRandomFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) {
                    auto t = cbor::read_variant(in, NameTable(kRandomTargets));
                    if (!t) return std::unexpected(t.error());
                    if (t->index == 0) return cbor::expect_unit(*t);
                    auto id = read_heap_id(in);
                    if (!id) return std::unexpected(id.error());
                    seed.instance = Value::ref_unresolved(*id);
                    return {};
                }
                if (in.consume_null()) return {};
                return one_field(in, kRetryFields, [&](size_t g) -> DecodeResult<void> {
                    if (g == 0) {
                        auto function = read_random_function(in);
                        if (!function) return std::unexpected(function.error());
                        seed.function = *function;
                        return {};
                    }
                    return store(read_call_args(in), seed.args);
                });
            });
            if (!r) return r;
            // The generator waits for the host's entropy: the os.urandom call of its length.
            form.effect = effect::UrandomLength{kHostEntropyBytes};
            form.seed = std::move(seed);
            return {};
        }
        case kDiscardResult: {
            if (auto r = cbor::expect_unit(*v); !r) return r;
            form.effect = effect::DiscardResult{};
            return {};
        }
        case kClockReading: {
            ClockReadingForm c;
            auto r = one_field(in, kClockFields, [&](size_t) { return store(read_clock_reading(in), c); });
            if (!r) return r;
            // The caller is the pending call's; until the call is known, the reading's own.
            using C = types::TimeCaller;
            static constexpr C kCallers[] = {C::TimeNs, C::Gmtime, C::Localtime, C::Ctime, C::Strftime};
            form.effect = clock_reading_of(kCallers[c.kind], std::move(c.format));
            return {};
        }
        default: {
            SleepContinuation s;
            SleepDestinationForm d;
            auto r = one_field(in, kSleepFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_value(in), s.result);
                return store(read_sleep_destination(in), d);
            });
            if (!r) return r;
            if (d.wait) {
                if (!d.wait->is_ref()) return std::unexpected(refusal("snapshot sleep's wait is not a reference to a heap object"));
                s.wait = d.wait->heap_id();
            }
            form.effect = effect::SleepResult{};
            form.sleep = s;
            return {};
        }
    }
}

DecodeResult<PendingEffect> read_scan(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kScanEffects));
    if (!v) return std::unexpected(v.error());
    if (v->index == 0) {
        effect::ScandirScan s;
        if (auto r = one_field(in, kScandirFields, [&](size_t) { return store(read_text(in), s.spelled); }); !r)
            return std::unexpected(r.error());
        return s;
    }
    if (v->index == 1) {
        effect::WalkScan w;
        auto r = one_field(in, kWalkFields, [&](size_t f) -> DecodeResult<void> {
            switch (f) {
                case 0: return store(read_text(in), w.top);
                case 1: return store(in.read_bool(), w.path_flavor);
                case 2: return store(in.read_bool(), w.topdown);
                case 3: return store(in.read_bool(), w.followlinks);
                default: return store(read_value(in), w.onerror);
            }
        });
        if (!r) return std::unexpected(r.error());
        return w;
    }
    effect::GlobScan g;
    auto r = one_field(in, kGlobFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_text(in), g.base);
            case 1: return store(read_string_vec(in), g.parts);
            case 2: return store(in.read_bool(), g.require_dir);
            case 3: return store(read_text(in), g.last_part);
            case 4: return store(read_opt_bool(in), g.case_sensitive);
            default: return store(in.read_bool(), g.recurse_symlinks);
        }
    });
    if (!r) return std::unexpected(r.error());
    return g;
}

DecodeResult<PendingEffect> read_import(SnapshotDecoder& in) {
    effect::Import e;
    auto r = one_field(in, kImportFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_text(in), e.module);
        auto k = cbor::read_variant(in, NameTable(kOnMissing));
        if (!k) return std::unexpected(k.error());
        if (k->index == 0) {
            e.on_miss = ImportMiss{};
            return cbor::expect_unit(*k);
        }
        e.on_miss.kind = ImportMiss::Kind::CannotImport;
        return one_field(in, kCannotImportFields, [&](size_t g) -> DecodeResult<void> {
            if (g == 0) return store(read_text(in), e.on_miss.origin);
            return store(in.read_bool(), e.on_miss.partial);
        });
    });
    if (!r) return std::unexpected(r.error());
    return e;
}

template <class T>
bool holds(const std::optional<PendingEffect>& e) {
    return e && std::holds_alternative<T>(*e);
}

}  // namespace

std::expected<void, std::string> write_pending_effect(Encoder& out, const PendingEffectForm& form, std::string_view cwd) {
    if (!form.seed) return write_pending_effect(out, form.effect, form.sleep, cwd);
    const auto* urandom = form.effect ? std::get_if<effect::UrandomLength>(&*form.effect) : nullptr;
    if (!urandom || urandom->size != kHostEntropyBytes)
        return refused("a generator waiting for its seed while the run waits on another call");
    const SeedForm& seed = *form.seed;
    open_record(out, "Post", kPostEffects[kSeedRandom], 2);
    write_key(out, "target");
    if (seed.instance) {
        out.write_map_header(1);
        write_key_u64(out, kRandomTargets[1], seed.instance->heap_id().value);
    } else {
        out.write_text(kRandomTargets[0]);
    }
    write_key(out, "retry");
    if (!seed.function) {
        out.write_null();
        return {};
    }
    out.write_map_header(2);
    write_key_text(out, "function", module_function_names(FunctionModule::Random)[*seed.function]);
    write_key(out, "args");
    write_arg_values(out, seed.args);
    return {};
}

std::expected<void, std::string> write_pending_effect(Encoder& out, const std::optional<PendingEffect>& effect,
                                                      const std::optional<SleepContinuation>& sleep, std::string_view cwd) {
    // Made again from the pending call when loaded.
    if (!effect || holds<effect::HostDate>(effect) ||
        (holds<effect::ClockReading>(effect) && std::get<effect::ClockReading>(*effect).kind == effect::ClockReading::Kind::Seconds)) {
        out.write_null();
        return {};
    }
    const PendingEffect& e = *effect;
    if (const auto* s = std::get_if<effect::ScandirScan>(&e)) {
        open_record(out, "Scan", kScanEffects[0], 1);
        write_key_text(out, "spelled", s->spelled);
        return {};
    }
    if (const auto* w = std::get_if<effect::WalkScan>(&e)) {
        open_record(out, "Scan", kScanEffects[1], 5);
        write_key_text(out, "top", w->top);
        write_key_bool(out, "path_flavor", w->path_flavor);
        write_key_bool(out, "topdown", w->topdown);
        write_key_bool(out, "followlinks", w->followlinks);
        write_key(out, "onerror");
        write_value(out, w->onerror);
        return {};
    }
    if (const auto* g = std::get_if<effect::GlobScan>(&e)) {
        open_record(out, "Scan", kScanEffects[2], 6);
        write_key_text(out, "base", g->base);
        write_key_texts(out, "parts", g->parts);
        write_key_bool(out, "require_dir", g->require_dir);
        write_key_text(out, "last_part", g->last_part);
        write_key_opt_bool(out, "case_sensitive", g->case_sensitive);
        write_key_bool(out, "recurse_symlinks", g->recurse_symlinks);
        return {};
    }
    if (const auto* i = std::get_if<effect::Import>(&e)) {
        out.write_map_header(1);
        write_key(out, "Import");
        out.write_map_header(2);
        write_key_text(out, "name", i->module);
        write_key(out, "on_missing");
        if (i->on_miss.kind == ImportMiss::Kind::ModuleNotFound) {
            out.write_text(kOnMissing[0]);
        } else {
            out.write_map_header(1);
            write_key(out, kOnMissing[1]);
            out.write_map_header(2);
            write_key_text(out, "origin", i->on_miss.origin);
            write_key_bool(out, "partial", i->on_miss.partial);
        }
        return {};
    }
    const bool post = holds<effect::BufferStore>(effect) || holds<effect::BufferLoad>(effect) || holds<effect::FileNext>(effect) ||
                      holds<effect::FileSeekEnd>(effect) || holds<effect::WritePosition>(effect) ||
                      holds<effect::LoadThenCall>(effect) || holds<effect::OpenName>(effect) ||
                      holds<effect::DiscardResult>(effect) || holds<effect::ClockReading>(effect) ||
                      holds<effect::SleepResult>(effect);
    return post ? write_post(out, e, sleep) : write_pre(out, e, cwd);
}

DecodeResult<PendingEffectForm> read_pending_effect(SnapshotDecoder& in) {
    PendingEffectForm form;
    if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
    if (in.consume_null()) return form;
    auto v = cbor::read_variant(in, NameTable(kEffectKinds));
    if (!v) return std::unexpected(v.error());
    switch (v->index) {
        case 0: {
            auto e = read_pre(in);
            if (!e) return std::unexpected(e.error());
            form.effect = std::move(*e);
            return form;
        }
        case 1:
            if (auto r = read_post(in, form); !r) return std::unexpected(r.error());
            return form;
        case 2: {
            auto e = read_scan(in);
            if (!e) return std::unexpected(e.error());
            form.effect = std::move(*e);
            return form;
        }
        default: {
            auto e = read_import(in);
            if (!e) return std::unexpected(e.error());
            form.effect = std::move(*e);
            return form;
        }
    }
}

namespace {
std::optional<HeapId> file_of(const PendingEffect& e) {
    return std::visit(
        [](const auto& x) -> std::optional<HeapId> {
            if constexpr (requires { x.file; }) return x.file;
            else return std::nullopt;
        },
        e);
}
}  // namespace

void hold_effect_refs(PendingEffectForm& form, const std::function<void(Value&)>& value,
                      const std::function<void(uint64_t)>& id) {
    if (form.effect) {
        if (auto file = file_of(*form.effect)) id(file->value);
        if (auto* n = std::get_if<effect::FileNext>(&*form.effect); n && n->fallback.is_present()) value(n->fallback);
        if (auto* w = std::get_if<effect::WalkScan>(&*form.effect)) value(w->onerror);
        if (auto* l = std::get_if<effect::LoadThenCall>(&*form.effect); l && l->call) each_arg_value(l->call->args, value);
    }
    if (form.sleep) {
        value(form.sleep->result);
        if (form.sleep->wait) id(form.sleep->wait->value);
    }
    if (form.seed) {
        if (form.seed->instance) value(*form.seed->instance);
        each_form_value(form.seed->args, value);
    }
}

DecodeResult<void> check_effect_kinds(const PendingEffectForm& form, Heap& heap) {
    auto kind_of = [&](HeapId id) { return heap.entries().slot_ptr(id.index())->kind(); };
    if (form.effect)
        if (auto file = file_of(*form.effect); file && kind_of(*file) != HeapKind::OpenFile)
            return std::unexpected(refusal(fmt::format("snapshot pending effect's file {} is no open file", file->value)));
    if (form.sleep && form.sleep->wait && kind_of(*form.sleep->wait) != HeapKind::WaitFuture)
        return std::unexpected(refusal(fmt::format("snapshot sleep's wait {} is no wait future", form.sleep->wait->value)));
    if (form.seed && form.seed->instance && kind_of(form.seed->instance->heap_id()) != HeapKind::Random)
        return std::unexpected(refusal(fmt::format("snapshot generator waiting for its seed, {}, is no Random object",
                                                   form.seed->instance->heap_id().value)));
    return {};
}

std::optional<SeedForm> seed_form_of(const Scheduler& scheduler) {
    std::optional<WaitingSeed> waiting = waiting_seed_of(scheduler);
    if (!waiting) return std::nullopt;
    SeedForm f;
    f.instance = waiting->instance;
    if (waiting->function) f.function = static_cast<uint8_t>(*waiting->function);
    f.args = arg_values_form(*waiting->args);
    return f;
}

void restore_seed(SeedForm&& seed, const Scheduler& scheduler, Heap& heap) {
    std::optional<uint32_t> function;
    if (seed.function) function = *seed.function;
    restore_waiting_seed(scheduler, heap, seed.instance, function, live_arg_values(std::move(seed.args)));
}

void settle_effect_for_call(std::optional<PendingEffect>& effect, const types::OsFunction& call) {
    if (const auto* time = std::get_if<types::os::Time>(&call)) {
        std::string format;
        if (effect)
            if (auto* c = std::get_if<effect::ClockReading>(&*effect)) format = std::move(c->format);
        // The call decides the reading; the format is the written one.
        effect = clock_reading_of(time->caller, std::move(format));
        return;
    }
    if (effect) return;
    if (std::holds_alternative<types::os::DateToday>(call)) effect = effect::HostDate{false};
    if (std::holds_alternative<types::os::DateTimeNow>(call)) effect = effect::HostDate{true};
}

}  // namespace orvik::snapshot
