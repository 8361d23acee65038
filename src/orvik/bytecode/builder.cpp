#include "orvik/bytecode/builder.h"

#include <fmt/format.h>

#include "orvik_platform/panic.h"

namespace orvik {

void Region::close(uint32_t position) {
    if (open_start && *open_start != position) closed.emplace_back(*open_start, position);
    open_start.reset();
}

void Region::resume(uint32_t position) {
    if (open_start) platform::panic("Region::resume on a region that is already open");
    open_start = position;
}

CompileError CodeBuilder::error(std::string message) const {
    return error_at(std::move(message), location_ ? location_->range : CodeRange{});
}

CompileError CodeBuilder::error_at(std::string message, const CodeRange& position) const {
    return CompileError{std::move(message), position, ExcType::SyntaxError};
}

void CodeBuilder::set_depth(uint16_t depth) {
    depth_ = depth;
    if (depth > max_depth_) max_depth_ = depth;
}

CompileResult<> CodeBuilder::emit(Opcode op, const Operand& operand) {
    if (!depth_) return {};
    if (location_) {
        if (bytecode_.size() > kMaxBytecode - 1) {
            return std::unexpected(
                error(fmt::format("function bytecode too large; maximum is {} bytes", kMaxBytecode)));
        }
        const LocationEntry* last = locations_.empty() ? nullptr : &locations_.back();
        if (!last || last->range != location_->range || last->focus != location_->focus) {
            locations_.push_back(LocationEntry{position(), location_->range, location_->focus});
        }
    }
    bytecode_.push_back(static_cast<uint8_t>(op));
    if (operand.kwname_ids.size() > kMaxKeywordNames) {
        return std::unexpected(error(fmt::format(
            "call has too many keyword arguments; maximum is {} per call", kMaxKeywordNames)));
    }
    encode_operand(bytecode_, operand);
    const int32_t effect = stack_effect(op, operand);
    const int32_t depth = static_cast<int32_t>(*depth_) + effect;
    if (depth > UINT16_MAX) return std::unexpected(error(std::string(kStackTooDeep)));
    set_depth(static_cast<uint16_t>(depth < 0 ? 0 : depth));
    if (is_unconditional_exit(op)) depth_.reset();
    return {};
}

CompileResult<> CodeBuilder::emit_load_local(uint16_t slot) {
    switch (slot) {
        case 0:
            return emit(Opcode::LoadLocal0);
        case 1:
            return emit(Opcode::LoadLocal1);
        case 2:
            return emit(Opcode::LoadLocal2);
        case 3:
            return emit(Opcode::LoadLocal3);
        default:
            if (slot <= UINT8_MAX) {
                return emit(Opcode::LoadLocal, Operand::u8(static_cast<uint8_t>(slot)));
            }
            return emit(Opcode::LoadLocalW, Operand::u16(slot));
    }
}

CompileResult<Label> CodeBuilder::emit_jump(Opcode op) {
    ORVIK_ASSERT(is_jump(op));
    if (!depth_) return Label{};
    const int32_t target_depth = static_cast<int32_t>(*depth_) - (op == Opcode::Jump ? 0 : 1);
    if (target_depth < 0) return std::unexpected(error(std::string(kStackTooDeep)));
    Label label{true, position(), location_ ? location_->range : CodeRange{},
                static_cast<uint16_t>(target_depth)};
    if (auto ok = emit(op, Operand::offset(0)); !ok) return std::unexpected(ok.error());
    return label;
}

void CodeBuilder::write_jump_displacement(uint32_t jump_offset, int16_t displacement) {
    const auto bits = static_cast<uint16_t>(displacement);
    bytecode_[jump_offset + 1] = static_cast<uint8_t>(bits);
    bytecode_[jump_offset + 2] = static_cast<uint8_t>(bits >> 8);
}

CompileResult<> CodeBuilder::patch_jump(const Label& label) {
    if (label.empty()) return {};
    if (!depth_) set_depth(label.depth);
    const int64_t displacement =
        static_cast<int64_t>(position()) - (static_cast<int64_t>(label.offset) + 3);
    if (displacement < INT16_MIN || displacement > INT16_MAX) {
        return std::unexpected(error_at(std::string(kJumpTooFar), label.location));
    }
    write_jump_displacement(label.offset, static_cast<int16_t>(displacement));
    return {};
}

CompileResult<> CodeBuilder::emit_jump_to(std::optional<uint32_t> target) {
    if (!depth_) return {};
    if (!target) {
        ORVIK_UNREACHABLE("emit_jump_to: cannot jump from live code to dead code");
    }
    const int64_t displacement =
        static_cast<int64_t>(*target) - (static_cast<int64_t>(position()) + 3);
    if (displacement < INT16_MIN || displacement > INT16_MAX) {
        return std::unexpected(error(std::string(kJumpTooFar)));
    }
    return emit(Opcode::Jump, Operand::offset(static_cast<int16_t>(displacement)));
}

void CodeBuilder::add_pending_jump(std::vector<std::vector<Label>>& lists, size_t row,
                                   Label label) {
    if (lists.size() <= row) lists.resize(row + 1);
    lists[row].push_back(label);
}

std::optional<uint32_t> CodeBuilder::current_target() const {
    if (!depth_) return std::nullopt;
    return position();
}

void CodeBuilder::enter_region(uint16_t depth) {
    if (depth_) {
        platform::panic(fmt::format(
            "enter_region: cannot start new code region at depth {} while currently at live "
            "depth {}",
            depth, *depth_));
    }
    set_depth(depth);
}

CompileResult<uint16_t> CodeBuilder::add_const(Value value) {
    ORVIK_ASSERT(!value.is_ref());
    if (constants_.size() >= kMaxConstants) {
        return std::unexpected(error(fmt::format(
            "function has too many constants; maximum is {} per function", kMaxConstants)));
    }
    constants_.push_back(value);
    return static_cast<uint16_t>(constants_.size() - 1);
}

void CodeBuilder::record_name(uint16_t slot, uint32_t name) {
    if (names_.size() <= slot) names_.resize(size_t{slot} + 1);
    if (!names_[slot]) names_[slot] = name;
}

CompileResult<> CodeBuilder::add_exception_entry(uint64_t start, uint64_t end, uint64_t handler,
                                                 uint16_t stack_depth, uint16_t exception_depth,
                                                 ExceptionKind kind) {
    if (start > UINT32_MAX || end > UINT32_MAX || handler > UINT32_MAX) {
        return std::unexpected(
            error(fmt::format("function bytecode too large; maximum is {} bytes", kMaxBytecode)));
    }
    exception_table_.push_back(ExceptionEntry{static_cast<uint32_t>(start),
                                              static_cast<uint32_t>(end),
                                              static_cast<uint32_t>(handler), stack_depth,
                                              exception_depth, kind});
    return {};
}

CompileResult<> CodeBuilder::finish_region(Region& region, uint32_t end, uint32_t handler,
                                           ExceptionKind kind) {
    region.close(end);
    for (const auto& [start, stop] : region.closed) {
        if (auto ok = add_exception_entry(start, stop, handler, region.stack_depth,
                                          region.exception_depth, kind);
            !ok) {
            return ok;
        }
    }
    return {};
}

Code CodeBuilder::build() && {
    Code code;
    code.bytecode = std::move(bytecode_);
    code.constants = std::move(constants_);
    code.locations = std::move(locations_);
    code.exception_table = std::move(exception_table_);
    code.names.reserve(names_.size());
    for (const auto& name : names_) code.names.push_back(name.value_or(0));
    code.flag = flags.code_flag;
    code.max_stack = max_depth_;
    return code;
}

}  // namespace orvik
