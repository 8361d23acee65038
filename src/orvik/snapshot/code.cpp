#include "orvik/snapshot/code.h"

#include <fmt/format.h>

#include "orvik/bytecode/op.h"
#include "orvik/intern/snapshot.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/names.h"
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

constexpr cbor::Field kCodeEntryFields[] = {{"S"}, {"E"}, {"H"}, {"D"}, {"C"}, {"kind"}};
constexpr cbor::Field kCodeFields[] = {{"B"}, {"C"}, {"L"}, {"E"}, {"N"}, {"U", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kLocationFields[] = {{"B"}, {"R"}, {"F", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kIdentifierFields[] = {{"P"}, {"N"}, {"I", cbor::Presence::MayBeMissing}, {"S"}};
// Declared so that the missing-field order is Q, then B.
constexpr cbor::Field kParamFields[] = {
    {"P", cbor::Presence::MayBeMissing}, {"Q"}, {"A", cbor::Presence::MayBeMissing},
    {"B"},                               {"V", cbor::Presence::MayBeMissing}, {"K", cbor::Presence::MayBeMissing},
    {"M", cbor::Presence::MayBeMissing}, {"W", cbor::Presence::MayBeMissing},
};
constexpr cbor::Field kFunctionRecordFields[] = {{"N"}, {"S"}, {"Z"}, {"E"}, {"F"}, {"C"},
                                           {"P"}, {"D"}, {"A"}, {"T", cbor::Presence::MayBeMissing}, {"B"},
                                           {"Q", cbor::Presence::MayBeMissing}};

// Handler kinds in their snapshot order: Consuming, Cleanup.
ExceptionKind kind_from_index(size_t i) { return i == 0 ? ExceptionKind::Consuming : ExceptionKind::Cleanup; }
size_t kind_index(ExceptionKind k) { return k == ExceptionKind::Consuming ? 0 : 1; }

CodeRange range_of(const CodeRangeForm& r) { return {r.file, r.start, r.end}; }

DecodeResult<CodeRange> read_range(Decoder& in) {
    auto r = read_code_range(in);
    if (!r) return std::unexpected(r.error());
    return range_of(*r);
}

DecodeResult<LocationEntry> read_location_entry(Decoder& in) {
    LocationEntry e;
    auto seen = cbor::read_record(in, kLocationFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 0) return store(in.read_u32(), e.offset);
        if (field == 1) return store(read_range(in), e.range);
        if (in.consume_null()) return {};
        auto focus = read_range(in);
        if (!focus) return std::unexpected(focus.error());
        e.focus = *focus;
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    return e;
}

DecodeResult<std::vector<LocationEntry>> decode_compact(std::span<const uint8_t> bytes) {
    auto entries = LocationTable::decode(bytes);
    if (!entries) return std::unexpected(cbor::error_message(std::string(entries.error())));
    return std::move(*entries);
}

DecodeResult<std::vector<uint32_t>> read_name_ids(SnapshotDecoder& in) {
    std::vector<uint32_t> ids;
    auto r = cbor::read_sequence(in, ids, [&]() -> DecodeResult<uint32_t> {
        auto id = in.read_u32();
        if (id && *id >= 129) in.ids.note_string(*id);
        return id;
    });
    if (!r) return std::unexpected(r.error());
    return ids;
}

DecodeResult<std::optional<std::vector<StringId>>> read_opt_ids(SnapshotDecoder& in) {
    if (in.consume_null()) return std::optional<std::vector<StringId>>();
    auto raw = read_name_ids(in);
    if (!raw) return std::unexpected(raw.error());
    std::vector<StringId> ids;
    ids.reserve(raw->size());
    for (uint32_t id : *raw) ids.emplace_back(id);
    return std::optional<std::vector<StringId>>(std::move(ids));
}

DecodeResult<std::optional<StringId>> read_opt_name(SnapshotDecoder& in) {
    auto id = read_opt_u32(in);
    if (!id) return std::unexpected(id.error());
    if (!*id) return std::optional<StringId>();
    if (**id >= 129) in.ids.note_string(**id);
    return std::optional<StringId>(StringId(**id));
}

// ---- the code verifier ----------------------------------------------------------------------

constexpr uint32_t kNoInstruction = UINT32_MAX;

struct Decoded {
    std::vector<Instruction> instructions;
    std::vector<uint32_t> index_at;  // per byte offset (and the end): the instruction starting there
};

std::optional<std::string> decode_all(const std::vector<uint8_t>& bytecode, Decoded& out) {
    out.index_at.assign(bytecode.size() + 1, kNoInstruction);
    for (uint32_t offset = 0; offset < bytecode.size();) {
        auto ins = decode_instruction(bytecode, offset);
        if (!ins) {
            if (!opcode_from_byte(bytecode[offset]))
                return fmt::format("code object: byte {} at offset {} is no opcode", bytecode[offset], offset);
            return fmt::format("code object: the instruction at offset {} runs past the end of the bytecode", offset);
        }
        out.index_at[offset] = static_cast<uint32_t>(out.instructions.size());
        offset += ins->length;
        out.instructions.push_back(std::move(*ins));
    }
    return std::nullopt;
}

bool starts_instruction(const Decoded& d, uint64_t offset) {
    return offset < d.index_at.size() - 1 && d.index_at[offset] != kNoInstruction;
}

// The change of depth along a jump: a plain jump keeps the stack, the conditional ones pop the
// tested value (the or-pop forms keep it when they jump), and a finished loop drops its iterator.
int64_t jump_effect(Opcode op) {
    switch (op) {
        case Opcode::Jump:
        case Opcode::JumpIfTrueOrPop:
        case Opcode::JumpIfFalseOrPop: return 0;
        default: return -1;
    }
}

// Follows the operand depth (above the frame's locals) along every path from the entry and from
// each handler. Every instruction must be reached at one depth only, no path may take more
// operands than it holds or run off the end, and the deepest point is the code's `max_stack`.
std::optional<std::string> follow_depths(const Code& code, const Decoded& d, std::vector<int32_t>& depth,
                                         uint32_t& max_depth) {
    const auto& ins = d.instructions;
    depth.assign(ins.size(), -1);
    std::vector<uint32_t> work;
    max_depth = 0;
    auto reach = [&](uint32_t index, int64_t at, uint32_t from) -> std::optional<std::string> {
        if (at < 0) return fmt::format("code object: the operand stack underflows at offset {}", ins[from].offset);
        if (at > UINT16_MAX) return fmt::format("code object: the operand stack overflows at offset {}", ins[from].offset);
        if (depth[index] == -1) {
            depth[index] = static_cast<int32_t>(at);
            max_depth = std::max(max_depth, static_cast<uint32_t>(at));
            work.push_back(index);
        } else if (depth[index] != at) {
            return fmt::format("code object: offset {} is reached with operand depths {} and {}", ins[index].offset,
                               depth[index], at);
        }
        return std::nullopt;
    };
    if (!ins.empty())
        if (auto e = reach(0, 0, 0)) return e;
    for (const ExceptionEntry& entry : code.exception_table) {
        const uint32_t h = d.index_at[entry.handler];
        if (auto e = reach(h, int64_t{entry.stack_depth} + (entry.kind == ExceptionKind::Consuming), h)) return e;
    }
    while (!work.empty()) {
        const uint32_t i = work.back();
        work.pop_back();
        const Instruction& in = ins[i];
        const int64_t before = depth[i];
        if (is_jump(in.op)) {
            const int64_t target = int64_t{in.offset} + in.length + in.operand.as_offset();
            if (target < 0 || !starts_instruction(d, static_cast<uint64_t>(target)))
                return fmt::format("code object: the jump at offset {} lands on offset {}, which starts no instruction",
                                   in.offset, target);
            if (auto e = reach(d.index_at[target], before + jump_effect(in.op), i)) return e;
        }
        const int64_t after = before + stack_effect(in.op, in.operand);
        if (after < 0) return fmt::format("code object: the operand stack underflows at offset {}", in.offset);
        if (is_unconditional_exit(in.op)) continue;
        if (i + 1 == ins.size())
            return fmt::format("code object: the instruction at offset {} runs off the end of the bytecode", in.offset);
        if (auto e = reach(i + 1, after, i)) return e;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> verify_code(Code& code) {
    if (code.bytecode.size() > UINT32_MAX) return std::string("code object: bytecode longer than 4 GiB");
    for (const Value& c : code.constants)
        if (c.is_ref()) return std::string("code object: a constant refers to the heap");
    Decoded d;
    if (auto e = decode_all(code.bytecode, d)) return e;
    const uint64_t length = code.bytecode.size();
    // Locations are looked up by offset in ascending order.
    for (size_t i = 0; i < code.locations.size(); ++i) {
        const LocationEntry& l = code.locations[i];
        if ((i > 0 && l.offset < code.locations[i - 1].offset) || l.range.start_byte > l.range.end_byte ||
            (l.focus && l.focus->start_byte > l.focus->end_byte))
            return fmt::format("code object: location entry {} is out of order or ends before it starts", i);
    }
    for (size_t i = 0; i < code.exception_table.size(); ++i) {
        const ExceptionEntry& entry = code.exception_table[i];
        if (entry.start > entry.end || entry.end > length)
            return fmt::format("code object: exception-table entry {} covers {} to {}, outside the bytecode of {} bytes",
                               i, entry.start, entry.end, length);
        if (!starts_instruction(d, entry.start) || (entry.end < length && !starts_instruction(d, entry.end)))
            return fmt::format("code object: exception-table entry {} covers {} to {}, not instruction bounds", i,
                               entry.start, entry.end);
        if (!starts_instruction(d, entry.handler))
            return fmt::format("code object: exception-table entry {} hands over to offset {}, which starts no instruction",
                               i, entry.handler);
    }
    uint32_t max_depth = 0;
    std::vector<int32_t> depth;
    if (auto e = follow_depths(code, d, depth, max_depth)) return e;
    // Unwinding cuts the operand stack back to the handler's depth: every instruction it protects
    // must hold at least that many operands.
    for (size_t i = 0; i < code.exception_table.size(); ++i) {
        const ExceptionEntry& entry = code.exception_table[i];
        for (uint32_t at = d.index_at[entry.start]; at < d.instructions.size() && d.instructions[at].offset < entry.end; ++at)
            if (depth[at] != -1 && depth[at] < entry.stack_depth)
                return fmt::format("code object: exception-table entry {} keeps {} operands where offset {} holds {}", i,
                                   entry.stack_depth, d.instructions[at].offset, depth[at]);
    }
    code.max_stack = max_depth;
    return std::nullopt;
}

bool at_instruction_start(const Code& code, uint64_t offset) {
    for (uint32_t at = 0; at < code.bytecode.size();) {
        if (at == offset) return true;
        if (at > offset) return false;
        auto ins = decode_instruction(code.bytecode, at);
        if (!ins) return false;
        at += ins->length;
    }
    return false;
}

// ---- exception-table entries, location tables, code -----------------------------------------

void write_exception_entry(Encoder& out, const ExceptionEntry& entry) {
    out.write_map_header(6);
    write_key_u64(out, "S", entry.start);
    write_key_u64(out, "E", entry.end);
    write_key_u64(out, "H", entry.handler);
    write_key_u64(out, "D", entry.stack_depth);
    write_key_u64(out, "C", entry.exception_depth);
    write_key(out, "kind");
    out.write_text(kHandlerKinds[kind_index(entry.kind)]);
}

DecodeResult<ExceptionEntry> read_exception_entry(Decoder& in) {
    ExceptionEntry e;
    auto seen = cbor::read_record(in, kCodeEntryFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(in.read_u32(), e.start);
            case 1: return store(in.read_u32(), e.end);
            case 2: return store(in.read_u32(), e.handler);
            case 3: return store(in.read_u16(), e.stack_depth);
            case 4: return store(in.read_u16(), e.exception_depth);
            default: {
                auto kind = cbor::read_unit_variant(in, NameTable(kHandlerKinds));
                if (!kind) return std::unexpected(kind.error());
                e.kind = kind_from_index(*kind);
                return {};
            }
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return e;
}

DecodeResult<std::vector<LocationEntry>> read_code_locations(Decoder& in) {
    auto kind = in.peek_kind();
    if (!kind) return std::unexpected(kind.error());
    switch (*kind) {
        case cbor::ItemKind::Bytes: {
            auto bytes = in.read_bytes();
            if (!bytes) return std::unexpected(bytes.error());
            return decode_compact(*bytes);
        }
        case cbor::ItemKind::IndefiniteBytes: {
            std::string joined;
            if (auto r = in.read_chunks(joined); !r) return std::unexpected(r.error());
            return decode_compact(std::span(reinterpret_cast<const uint8_t*>(joined.data()), joined.size()));
        }
        case cbor::ItemKind::Array:
        case cbor::ItemKind::IndefiniteArray: {
            std::vector<LocationEntry> entries;
            auto r = cbor::read_sequence(in, entries, [&] { return read_location_entry(in); });
            if (!r) return std::unexpected(r.error());
            return entries;
        }
        case cbor::ItemKind::Undefined:
        case cbor::ItemKind::Simple:
        case cbor::ItemKind::Tag:
        case cbor::ItemKind::Break:
        case cbor::ItemKind::Reserved: {
            // Big-integer tags are integers to the description below; other tags are not.
            if (*kind == cbor::ItemKind::Tag) break;
            return std::unexpected(in.type_error("expected a location table"));
        }
        default: break;
    }
    auto item = cbor::BufferedValue::read(in);
    if (!item) return std::unexpected(item.error());
    return std::unexpected(cbor::invalid_type(item->root().describe(), "a location table byte string or a sequence of location entries"));
}

void write_code(Encoder& out, const Code& code) {
    out.write_map_header(code.flag ? 6 : 5);
    write_key(out, "B");
    out.write_bytes(code.bytecode);
    write_key(out, "C");
    out.write_array_header(code.constants.size());
    for (const Value& c : code.constants) write_value(out, c);
    write_key(out, "L");
    out.write_bytes(LocationTable::encode(code.locations));
    write_key(out, "E");
    out.write_array_header(code.exception_table.size());
    for (const ExceptionEntry& e : code.exception_table) write_exception_entry(out, e);
    write_key(out, "N");
    out.write_array_header(code.names.size());
    for (uint32_t id : code.names) out.write_u64(id);
    if (code.flag) write_key_bool(out, "U", true);
}

DecodeResult<Code> read_code(SnapshotDecoder& in) {
    Code code;
    auto seen = cbor::read_record(in, kCodeFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: {
                auto bytes = in.read_bytes();
                if (!bytes) return std::unexpected(bytes.error());
                code.bytecode.assign(bytes->begin(), bytes->end());
                return {};
            }
            case 1: return store(read_value_vec(in), code.constants);
            case 2: return store(read_code_locations(in), code.locations);
            case 3: return cbor::read_sequence(in, code.exception_table, [&] { return read_exception_entry(in); });
            case 4: return store(read_name_ids(in), code.names);
            default: return store(in.read_bool(), code.flag);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (auto e = verify_code(code)) return std::unexpected(cbor::error_message(std::move(*e)));
    return code;
}

// ---- compiled functions ---------------------------------------------------------------------

void write_function_record(Encoder& out, const FunctionRecord& f) {
    FunctionMapForm m;
    m.name_position = {f.range.filename, f.range.start_byte, f.range.end_byte};
    m.name = f.name;
    const FunctionSignature& s = f.signature;
    m.positional_only = s.positional_only;
    m.positional_only_defaults = s.positional_only_defaults;
    m.args = s.params;
    m.args_defaults = s.param_defaults;
    m.var_args = s.var_args;
    m.kwonly = s.keyword_only;
    if (s.keyword_only_defaults) {
        m.kwonly_defaults.emplace();
        for (const auto& d : *s.keyword_only_defaults) m.kwonly_defaults->push_back(d);
    }
    m.var_kwargs = s.var_kwargs;
    m.namespace_size = f.namespace_size;
    // The record keeps no closure list of its own: its closure variables are the free slots.
    m.e_slots = f.free_var_slots;
    m.free_var_slots = f.free_var_slots;
    for (const CellVarSlot& c : f.cell_var_slots) {
        m.cell_var_slots.push_back(c.slot);
        m.p_items.push_back(c.parameter ? std::optional<uint64_t>(*c.parameter) : std::nullopt);
    }
    m.d = f.default_count;
    m.a = f.is_async;
    if (f.annotate) m.t = f.annotate->value;
    m.q = f.qualname;
    write_function_map(out, m, [&](Encoder& e) { write_code(e, *f.code); });
}

namespace {

DecodeResult<void> read_identifier(SnapshotDecoder& in, FunctionRecord& f) {
    auto seen = cbor::read_record(in, kIdentifierFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(read_range(in), f.range);
            case 1: {
                auto id = in.read_u32();
                if (!id) return std::unexpected(id.error());
                if (*id >= 129) in.ids.note_string(*id);
                f.name = StringId(*id);
                return {};
            }
            case 2: {
                // The slot the name is bound to belongs to the enclosing scope; the record keeps none.
                if (in.consume_null()) return {};
                auto slot = in.read_u16();
                if (!slot) return std::unexpected(slot.error());
                return {};
            }
            default: {
                auto scope = cbor::read_unit_variant(in, NameTable(kNameScopes));
                if (!scope) return std::unexpected(scope.error());
                return {};
            }
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return {};
}

DecodeResult<std::optional<uint32_t>> narrow_u32(std::optional<uint64_t> v) {
    if (v && *v > UINT32_MAX)
        return std::unexpected(cbor::invalid_value(cbor::unsigned_words(*v), "a u32"));
    return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

DecodeResult<void> read_params(SnapshotDecoder& in, FunctionSignature& s) {
    uint64_t q = 0, b = 0;
    auto seen = cbor::read_record(in, kParamFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(read_opt_ids(in), s.positional_only);
            case 1: return store(in.read_u64(), q);
            case 2: return store(read_opt_ids(in), s.params);
            case 3: return store(in.read_u64(), b);
            case 4: return store(read_opt_name(in), s.var_args);
            case 5: return store(read_opt_ids(in), s.keyword_only);
            case 6: {
                if (in.consume_null()) return {};
                auto items = read_opt_u64_vec(in);
                if (!items) return std::unexpected(items.error());
                std::vector<std::optional<uint32_t>> out;
                out.reserve(items->size());
                for (const auto& v : *items) {
                    auto n = narrow_u32(v);
                    if (!n) return std::unexpected(n.error());
                    out.push_back(*n);
                }
                s.keyword_only_defaults = std::move(out);
                return {};
            }
            default: return store(read_opt_name(in), s.var_kwargs);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    const size_t p = s.positional_only ? s.positional_only->size() : 0;
    const size_t a = s.params ? s.params->size() : 0;
    if (q > p) return std::unexpected(cbor::error_message(fmt::format("function parameters: {} defaults for {} positional-only names", q, p)));
    if (b > a) return std::unexpected(cbor::error_message(fmt::format("function parameters: {} defaults for {} names", b, a)));
    s.positional_only_defaults = static_cast<uint32_t>(q);
    s.param_defaults = static_cast<uint32_t>(b);
    const size_t k = s.keyword_only ? s.keyword_only->size() : 0;
    const size_t m = s.keyword_only_defaults ? s.keyword_only_defaults->size() : 0;
    if (k != m)
        return std::unexpected(cbor::error_message(
            fmt::format("function parameters: {} keyword-only default indexes for {} keyword-only names", m, k)));
    // Each default index names one of the keyword-only defaults, which come in parameter order.
    size_t next = 0;
    if (s.keyword_only_defaults)
        for (const auto& d : *s.keyword_only_defaults) {
            if (!d) continue;
            if (*d != next)
                return std::unexpected(cbor::error_message(
                    fmt::format("function parameters: keyword-only default index {} where {} comes next", *d, next)));
            ++next;
        }
    return {};
}

}  // namespace

DecodeResult<std::shared_ptr<FunctionRecord>> read_function_record(SnapshotDecoder& in) {
    auto f = std::make_shared<FunctionRecord>();
    uint64_t z = 0, d = 0;
    std::vector<uint16_t> closure, cells;
    std::vector<std::optional<uint64_t>> cell_params;
    auto seen = cbor::read_record(in, kFunctionRecordFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return read_identifier(in, *f);
            case 1: return read_params(in, f->signature);
            case 2: return store(in.read_u64(), z);
            case 3: return store(read_u16_vec(in), closure);
            case 4: return store(read_u16_vec(in), f->free_var_slots);
            case 5: return store(read_u16_vec(in), cells);
            case 6: return store(read_opt_u64_vec(in), cell_params);
            case 7: return store(in.read_u64(), d);
            case 8: return store(in.read_bool(), f->is_async);
            case 9: {
                auto t = read_opt_u32(in);
                if (!t) return std::unexpected(t.error());
                if (*t) {
                    in.ids.note_function(**t);
                    f->annotate = FunctionId(**t);
                }
                return {};
            }
            case 11: return store(cbor::read_owned_text(in), f->qualname);
            default: {
                auto code = read_code(in);
                if (!code) return std::unexpected(code.error());
                f->code = std::make_shared<const Code>(std::move(*code));
                return {};
            }
        }
    });
    if (!seen) return std::unexpected(seen.error());
    auto refuse = [](std::string text) { return std::unexpected(cbor::error_message("function record: " + text)); };
    // The writer leaves the key out for a function whose qualified name is its name.
    if (seen->has(11) && f->qualname.empty()) return refuse("an empty qualified name");
    if (z > UINT16_MAX) return refuse(fmt::format("a namespace of {} slots", z));
    f->namespace_size = static_cast<uint32_t>(z);
    if (closure.size() != f->free_var_slots.size())
        return refuse(fmt::format("{} closure variables for {} free slots", closure.size(), f->free_var_slots.size()));
    if (cells.size() != cell_params.size())
        return refuse(fmt::format("{} cell parameters for {} cells", cell_params.size(), cells.size()));
    const size_t params = (f->signature.positional_only ? f->signature.positional_only->size() : 0) +
                          (f->signature.params ? f->signature.params->size() : 0) +
                          (f->signature.keyword_only ? f->signature.keyword_only->size() : 0) +
                          f->signature.var_args.has_value() + f->signature.var_kwargs.has_value();
    if (params > z) return refuse(fmt::format("{} parameters in a namespace of {} slots", params, z));
    for (size_t i = 0; i < f->free_var_slots.size(); ++i)
        if (f->free_var_slots[i] >= z || (i > 0 && f->free_var_slots[i] <= f->free_var_slots[i - 1]))
            return refuse("free slots out of order or outside the namespace");
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] >= z || (i > 0 && cells[i] <= cells[i - 1]))
            return refuse("cell slots out of order or outside the namespace");
        if (cell_params[i] && *cell_params[i] >= params)
            return refuse(fmt::format("a cell taking parameter {} of {}", *cell_params[i], params));
        f->cell_var_slots.push_back(CellVarSlot{cells[i], cell_params[i] ? std::optional<uint16_t>(static_cast<uint16_t>(*cell_params[i])) : std::nullopt});
    }
    if (d != f->params().default_count())
        return refuse(fmt::format("{} defaults for parameters that take {}", d, f->params().default_count()));
    f->default_count = static_cast<uint16_t>(d);
    return f;
}

}  // namespace orvik::snapshot
