#include "orvik/snapshot/frames.h"

#include <fmt/format.h>

#include "orvik/bytecode/function_record.h"
#include "orvik/intern/interns.h"
#include "orvik/snapshot/code.h"
#include "orvik/snapshot/exceptions.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/buffered.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;

namespace {

constexpr std::array<std::string_view, 3> kNamespaceKinds{"Function", "Snippet", "Annotate"};
constexpr std::array<std::string_view, 2> kGlobalsRefs{"Slots", "Dict"};
constexpr std::array<std::string_view, 3> kMissingNames{"Raise", "ForwardRef", "NameError"};
constexpr std::array<std::string_view, 3> kLookupEffects{"HasAttr", "Default", "MatchAttr"};

constexpr cbor::Field kFunctionNsFields[] = {{"globals"}};
constexpr cbor::Field kSnippetFields[] = {{"globals"},
                                          {"locals", cbor::Presence::MayBeMissing},
                                          {"globals_first", cbor::Presence::MayBeMissing},
                                          {"missing", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kAnnotateFields[] = {{"globals"}, {"classdict", cbor::Presence::MayBeMissing}, {"missing"}};
constexpr cbor::Field kForwardRefFields[] = {{"owner"}, {"is_class"}, {"every_name"}};
constexpr cbor::Field kModuleStateFields[] = {{"module"}, {"initializing"}};

constexpr cbor::Field kLetterFrameFields[] = {{"F", kOpt}, {"P"}, {"S"}, {"L"}, {"E"},
                                              {"C", kOpt}, {"I"}, {"N", kOpt}, {"M", kOpt}};
constexpr cbor::Field kLongFrameFields[] = {{"function_id", kOpt}, {"ip"},
                                            {"stack_base"},        {"locals_count"},
                                            {"exception_stack_base"}, {"call_offset", kOpt},
                                            {"is_initializer"},    {"namespace", kOpt},
                                            {"import_from_module", kOpt}};

void write_opt_u64(Encoder& out, const std::optional<uint64_t>& v) {
    if (v)
        out.write_u64(*v);
    else
        out.write_null();
}

void write_missing(Encoder& out, const MissingNameForm& m) {
    if (m.kind != MissingNameForm::Kind::ForwardRef) {
        out.write_text(kMissingNames[static_cast<size_t>(m.kind)]);
        return;
    }
    out.write_map_header(1);
    write_key(out, kMissingNames[1]);
    out.write_map_header(3);
    write_key(out, "owner");
    write_value(out, m.owner);
    write_key_bool(out, "is_class", m.is_class);
    write_key_bool(out, "every_name", m.every_name);
}

DecodeResult<MissingNameForm> read_missing(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kMissingNames));
    if (!v) return std::unexpected(v.error());
    MissingNameForm m;
    m.kind = static_cast<MissingNameForm::Kind>(v->index);
    if (m.kind != MissingNameForm::Kind::ForwardRef) {
        if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
        return m;
    }
    auto seen = cbor::read_record(in, kForwardRefFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 0) return store(read_value(in), m.owner);
        return store(in.read_bool(), field == 1 ? m.is_class : m.every_name);
    });
    if (!seen) return std::unexpected(seen.error());
    return m;
}

}  // namespace

void write_globals_ref(Encoder& out, const std::optional<uint64_t>& dict) {
    if (!dict) {
        out.write_text(kGlobalsRefs[0]);
        return;
    }
    out.write_map_header(1);
    write_key_u64(out, kGlobalsRefs[1], *dict);
}

DecodeResult<std::optional<uint64_t>> read_globals_ref(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kGlobalsRefs));
    if (!v) return std::unexpected(v.error());
    if (v->index == 0) {
        if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
        return std::optional<uint64_t>();
    }
    auto id = in.read_u64();
    if (!id) return std::unexpected(id.error());
    return std::optional<uint64_t>(*id);
}

void write_frame_namespace(Encoder& out, const FrameNamespaceForm* ns) {
    if (ns == nullptr) {
        out.write_null();
        return;
    }
    out.write_map_header(1);
    write_key(out, kNamespaceKinds[static_cast<size_t>(ns->kind)]);
    switch (ns->kind) {
        case FrameNamespaceForm::Kind::Function:
            out.write_map_header(1);
            write_key_u64(out, "globals", ns->function_globals);
            return;
        case FrameNamespaceForm::Kind::Snippet:
            out.write_map_header(ns->globals_first ? 4 : 3);
            write_key(out, "globals");
            write_globals_ref(out, ns->globals_dict);
            write_key(out, "locals");
            write_opt_u64(out, ns->locals);
            if (ns->globals_first) write_key_bool(out, "globals_first", true);
            write_key(out, "missing");
            write_missing(out, ns->missing);
            return;
        case FrameNamespaceForm::Kind::Annotate:
            out.write_map_header(3);
            write_key(out, "globals");
            write_globals_ref(out, ns->globals_dict);
            write_key(out, "classdict");
            write_opt_u64(out, ns->locals);
            write_key(out, "missing");
            write_missing(out, ns->missing);
            return;
    }
}

DecodeResult<std::unique_ptr<FrameNamespaceForm>> read_frame_namespace(SnapshotDecoder& in) {
    if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
    if (in.consume_null()) return std::unique_ptr<FrameNamespaceForm>();
    auto v = cbor::read_variant(in, NameTable(kNamespaceKinds));
    if (!v) return std::unexpected(v.error());
    auto ns = std::make_unique<FrameNamespaceForm>();
    ns->kind = static_cast<FrameNamespaceForm::Kind>(v->index);
    DecodeResult<cbor::Seen> seen;
    switch (ns->kind) {
        case FrameNamespaceForm::Kind::Function:
            seen = cbor::read_record(in, kFunctionNsFields,
                                     [&](size_t) -> DecodeResult<void> { return store(in.read_u64(), ns->function_globals); });
            break;
        case FrameNamespaceForm::Kind::Snippet:
            seen = cbor::read_record(in, kSnippetFields, [&](size_t field) -> DecodeResult<void> {
                switch (field) {
                    case 0: return store(read_globals_ref(in), ns->globals_dict);
                    case 1: return store(read_opt_u64(in), ns->locals);
                    case 2: return store(in.read_bool(), ns->globals_first);
                    default: return store(read_missing(in), ns->missing);
                }
            });
            break;
        case FrameNamespaceForm::Kind::Annotate:
            seen = cbor::read_record(in, kAnnotateFields, [&](size_t field) -> DecodeResult<void> {
                switch (field) {
                    case 0: return store(read_globals_ref(in), ns->globals_dict);
                    case 1: return store(read_opt_u64(in), ns->locals);
                    default: return store(read_missing(in), ns->missing);
                }
            });
            break;
    }
    if (!seen) return std::unexpected(seen.error());
    return ns;
}

void write_frame(Encoder& out, const DumpedFrameForm& f, FrameKeys keys) {
    const cbor::Field* names = keys == FrameKeys::Letters ? kLetterFrameFields : kLongFrameFields;
    auto opt_u32 = [&](const std::optional<uint32_t>& v) {
        if (v)
            out.write_u64(*v);
        else
            out.write_null();
    };
    out.write_map_header(9);
    write_key(out, names[0].name);
    opt_u32(f.function_id);
    write_key_u64(out, names[1].name, f.ip);
    write_key_u64(out, names[2].name, f.stack_base);
    write_key_u64(out, names[3].name, f.locals_count);
    write_key_u64(out, names[4].name, f.exception_stack_base);
    write_key(out, names[5].name);
    opt_u32(f.call_offset);
    write_key_bool(out, names[6].name, f.is_initializer);
    write_key(out, names[7].name);
    write_frame_namespace(out, f.name_space.get());
    write_key(out, names[8].name);
    opt_u32(f.import_from_module);
}

DecodeResult<DumpedFrameForm> read_frame(SnapshotDecoder& in, FrameKeys keys) {
    DumpedFrameForm f;
    const std::span<const cbor::Field> fields =
        keys == FrameKeys::Letters ? std::span<const cbor::Field>(kLetterFrameFields) : std::span<const cbor::Field>(kLongFrameFields);
    auto seen = cbor::read_record(in, fields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: {
                auto id = read_opt_u32(in);
                if (!id) return std::unexpected(id.error());
                if (*id) in.ids.note_function(**id);
                f.function_id = *id;
                return {};
            }
            case 1: return store(in.read_u64(), f.ip);
            case 2: return store(in.read_u64(), f.stack_base);
            case 3: return store(in.read_u16(), f.locals_count);
            case 4: return store(in.read_u64(), f.exception_stack_base);
            case 5: return store(read_opt_u32(in), f.call_offset);
            case 6: return store(in.read_bool(), f.is_initializer);
            case 7: return store(read_frame_namespace(in), f.name_space);
            default: {
                auto id = read_opt_u32(in);
                if (!id) return std::unexpected(id.error());
                if (*id && **id >= 129) in.ids.note_string(**id);
                f.import_from_module = *id;
                return {};
            }
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return f;
}

void write_frames(Encoder& out, std::span<const DumpedFrameForm> frames, FrameKeys keys) {
    out.write_array_header(frames.size());
    for (const DumpedFrameForm& f : frames) write_frame(out, f, keys);
}

DecodeResult<std::vector<DumpedFrameForm>> read_frames(SnapshotDecoder& in, FrameKeys keys) {
    std::vector<DumpedFrameForm> frames;
    auto r = cbor::read_sequence(in, frames, [&] { return read_frame(in, keys); });
    if (!r) return std::unexpected(r.error());
    return frames;
}

// ---- exception-stack entries ----------------------------------------------------------------

std::expected<void, std::string> write_caught_exception(Encoder& out, const CaughtExceptionForm& e) {
    if (!e.error) {
        write_value(out, e.value);
        return {};
    }
    out.write_map_header(2);
    write_key(out, "value");
    write_value(out, e.value);
    write_key(out, "error");
    return write_exception_raise(out, *e.error);
}

namespace {

// The ids a trial read noted, kept once the trial is the one taken.
void merge_ids(IdUses& into, const IdUses& from) {
    into.string_end = std::max(into.string_end, from.string_end);
    into.bytes_end = std::max(into.bytes_end, from.bytes_end);
    into.long_int_end = std::max(into.long_int_end, from.long_int_end);
    into.function_end = std::max(into.function_end, from.function_end);
    into.heap_refs.insert(into.heap_refs.end(), from.heap_refs.begin(), from.heap_refs.end());
}

// The frozen form: a map of "value" and "error", keys also as byte strings or as the field
// positions 0 and 1; other names and positions are ignored.
DecodeResult<CaughtExceptionForm> read_frozen(SnapshotDecoder& in) {
    auto header = in.read_map_header();
    if (!header) return std::unexpected(header.error());
    CaughtExceptionForm e;
    bool has_value = false;
    for (uint64_t n = 0; !header->has_value() || n < **header; ++n) {
        if (!header->has_value() && in.consume_break()) break;
        auto kind = in.peek_kind();
        if (!kind) return std::unexpected(kind.error());
        int field = -1;
        if (*kind == cbor::ItemKind::String || *kind == cbor::ItemKind::Bytes) {
            std::string_view k;
            if (*kind == cbor::ItemKind::String) {
                auto t = in.read_text();
                if (!t) return std::unexpected(t.error());
                k = *t;
            } else {
                auto b = in.read_bytes();
                if (!b) return std::unexpected(b.error());
                k = std::string_view(reinterpret_cast<const char*>(b->data()), b->size());
            }
            field = k == "value" ? 0 : k == "error" ? 1 : -1;
        } else if (*kind == cbor::ItemKind::U8 || *kind == cbor::ItemKind::U64) {
            auto index = in.read_u64();
            if (!index) return std::unexpected(index.error());
            field = *index < 2 ? static_cast<int>(*index) : -1;
        } else {
            return std::unexpected(cbor::invalid_type("key", "field identifier"));
        }
        if (field == 0) {
            if (has_value) return std::unexpected(cbor::duplicate_field("value"));
            auto v = read_value(in);
            if (!v) return std::unexpected(v.error());
            e.value = *v;
            has_value = true;
        } else if (field == 1) {
            if (e.error) return std::unexpected(cbor::duplicate_field("error"));
            auto item = cbor::BufferedValue::read(in);
            if (!item) return std::unexpected(item.error());
            auto raise = read_buffered_exception_raise(item->root(), in);
            if (!raise) return std::unexpected(raise.error());
            e.error = std::make_unique<ExceptionRaise>(std::move(*raise));
        } else if (auto s = in.skip(); !s) {
            return std::unexpected(s.error());
        }
    }
    if (!has_value) return std::unexpected(cbor::missing_field("value"));
    if (!e.error) return std::unexpected(cbor::missing_field("error"));
    return e;
}

}  // namespace

DecodeResult<CaughtExceptionForm> read_caught_exception(SnapshotDecoder& in) {
    // The entry has no tag: it is read whole, then tried as a value and as the frozen map.
    const size_t start = in.position();
    if (auto s = in.skip(); !s) return std::unexpected(s.error());
    const auto item = in.input().subspan(start, in.position() - start);
    auto attempt = [&](auto read) -> std::optional<CaughtExceptionForm> {
        SnapshotDecoder trial(item);
        trial.interns = in.interns;
        auto r = read(trial);
        if (!r || !trial.at_end()) return std::nullopt;
        merge_ids(in.ids, trial.ids);
        return std::move(*r);
    };
    if (auto e = attempt([](SnapshotDecoder& d) -> DecodeResult<CaughtExceptionForm> {
            auto v = read_value(d);
            if (!v) return std::unexpected(v.error());
            return CaughtExceptionForm{*v, nullptr};
        }))
        return std::move(*e);
    if (auto e = attempt([](SnapshotDecoder& d) { return read_frozen(d); })) return std::move(*e);
    return std::unexpected(cbor::no_untagged_match("CaughtException"));
}

// ---- modules, lookup continuations ----------------------------------------------------------

void write_module_states(Encoder& out, const std::map<std::string, ModuleStateForm>& modules) {
    out.write_map_header(modules.size());
    for (const auto& [name, m] : modules) {
        out.write_text(name);
        out.write_map_header(2);
        write_key_u64(out, "module", m.module);
        write_key_bool(out, "initializing", m.initializing);
    }
}

DecodeResult<std::map<std::string, ModuleStateForm>> read_module_states(Decoder& in) {
    std::map<std::string, ModuleStateForm> modules;
    auto r = cbor::for_each_entry(in, [&]() -> DecodeResult<void> {
        auto name = cbor::read_owned_text(in);
        if (!name) return std::unexpected(name.error());
        ModuleStateForm m;
        auto seen = cbor::read_record(in, kModuleStateFields, [&](size_t field) -> DecodeResult<void> {
            if (field == 0) return store(in.read_u64(), m.module);
            return store(in.read_bool(), m.initializing);
        });
        if (!seen) return std::unexpected(seen.error());
        modules.insert_or_assign(std::move(*name), m);
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return modules;
}

void write_lookup_effect(Encoder& out, const std::optional<LookupEffectForm>& effect) {
    if (!effect) {
        out.write_null();
        return;
    }
    if (effect->kind != LookupEffectForm::Kind::Default) {
        out.write_text(kLookupEffects[static_cast<size_t>(effect->kind)]);
        return;
    }
    out.write_map_header(1);
    write_key(out, kLookupEffects[1]);
    write_value(out, effect->default_value);
}

DecodeResult<std::optional<LookupEffectForm>> read_lookup_effect(SnapshotDecoder& in) {
    if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
    if (in.consume_null()) return std::optional<LookupEffectForm>();
    auto v = cbor::read_variant(in, NameTable(kLookupEffects));
    if (!v) return std::unexpected(v.error());
    LookupEffectForm e;
    e.kind = static_cast<LookupEffectForm::Kind>(v->index);
    if (e.kind != LookupEffectForm::Kind::Default) {
        if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
        return std::optional<LookupEffectForm>(e);
    }
    auto value = read_value(in);
    if (!value) return std::unexpected(value.error());
    e.default_value = *value;
    return std::optional<LookupEffectForm>(e);
}

// ---- the checks of a loaded frame stack -----------------------------------------------------

std::optional<std::string> check_frames(std::span<const DumpedFrameForm> frames, const FrameBounds& bounds) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].stack_base > UINT32_MAX || frames[i].exception_stack_base > UINT32_MAX)
            return fmt::format("snapshot frame {}: a stack base beyond 32 bits", i);
    uint64_t exception_floor = 0;
    const Code* caller_code = nullptr;
    for (size_t i = 0; i < frames.size(); ++i) {
        const DumpedFrameForm& f = frames[i];
        auto refuse = [&](std::string what) { return fmt::format("snapshot frame {}: {}", i, what); };
        const Code* code = bounds.module_code;
        if (f.function_id) {
            if (bounds.interns == nullptr || *f.function_id >= bounds.interns->function_count())
                return refuse(fmt::format("function {} does not exist", *f.function_id));
            const FunctionRecord& record = bounds.interns->get_function(FunctionId(*f.function_id));
            // A call gives its frame one local slot per namespace slot of its function.
            if (f.locals_count != record.namespace_size)
                return refuse(fmt::format("{} locals for a function of {} slots", f.locals_count, record.namespace_size));
            code = record.code.get();
        }
        if (code == nullptr) return refuse("module code is not loaded");
        if (f.ip > UINT32_MAX || !at_instruction_start(*code, f.ip))
            return refuse(fmt::format("ip {} starts no instruction of its code", f.ip));
        // The call offset is the calling instruction in the caller's code; the outermost frame's
        // caller is not on this stack, and nothing reads its offset.
        if (f.call_offset && caller_code && !at_instruction_start(*caller_code, *f.call_offset))
            return refuse(fmt::format("call offset {} starts no instruction of its caller's code", *f.call_offset));
        caller_code = code;
        if (f.exception_stack_base < exception_floor ||
            f.exception_stack_base > bounds.exception_stack_length)
            return refuse(fmt::format("exception-stack base {} outside the exception stack of {}", f.exception_stack_base,
                                      bounds.exception_stack_length));
        const uint64_t locals_end = f.stack_base + f.locals_count;
        const uint64_t operands_end = i + 1 < frames.size() ? frames[i + 1].stack_base : bounds.stack_length;
        if (locals_end > operands_end)
            return refuse(fmt::format("locals end at {}, beyond {}", locals_end, operands_end));
        if (operands_end - locals_end > code->max_stack)
            return refuse(fmt::format("{} operands above its locals where its code holds at most {}", operands_end - locals_end,
                                      code->max_stack));
        if (i + 1 == frames.size() && bounds.instruction_ip &&
            (*bounds.instruction_ip > f.ip || !at_instruction_start(*code, *bounds.instruction_ip)))
            return refuse(fmt::format("current instruction {} starts no instruction before ip {}", *bounds.instruction_ip, f.ip));
        exception_floor = f.exception_stack_base;
    }
    if (frames.empty() && bounds.stack_length != 0)
        return fmt::format("snapshot holds {} operands and no frame", bounds.stack_length);
    return std::nullopt;
}

}  // namespace orvik::snapshot
