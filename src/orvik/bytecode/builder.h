// The code builder: the per-code-object state of the compiler.
//
// Every module, function, lambda and class body is compiled into its own builder, and `build`
// turns it into a `Code`. The builder writes instructions, records locations, tracks the
// operand-stack depth and whether the position being written can be reached at all (code that
// cannot is dropped silently, so compilers need no reachability checks), links jumps, turns
// protected regions into exception entries and holds the constant and name tables. Every limit
// of the bytecode format that the builder sees is a SyntaxError `CompileError`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvik/bytecode/code.h"
#include "orvik/bytecode/compile_error.h"
#include "orvik/bytecode/op.h"
#include "orvik/source/code_range.h"

namespace orvik {

// A forward jump waiting for its target. An empty label stands for a jump that was not written
// because the code was dead; patching it does nothing.
struct Label {
    bool present = false;
    uint32_t offset = 0;   // position of the jump's opcode byte
    CodeRange location;    // current when the jump was written (zeros when none was set)
    uint16_t depth = 0;    // stack depth at the jump target

    bool empty() const { return !present; }
};

// A protected bytecode region for one exception handler. It is open while its protected code is
// written; leaving it for a jump out of the protected code closes it, and `resume` reopens it.
struct Region {
    std::optional<uint32_t> open_start;
    std::vector<std::pair<uint32_t, uint32_t>> closed;
    uint16_t stack_depth = 0;
    uint16_t exception_depth = 0;

    static Region open_at(uint32_t position, uint16_t stack_depth, uint16_t exception_depth) {
        return Region{position, {}, stack_depth, exception_depth};
    }
    bool is_open() const { return open_start.has_value(); }
    // Adds the open range up to `position` (unless it is empty) and leaves the region closed.
    void close(uint32_t position);
    // Reopens a closed region at `position`; resuming an open region is a compiler defect.
    void resume(uint32_t position);
};

// Options that a code object's compilation carries and passes on to nested code.
struct CompileFlags {
    bool assert_details = false;  // assert statements compile to Assert and AssertFailed
    bool store_by_name = false;   // module-level names go through LoadName/StoreName/DeleteName
    bool code_flag = false;       // becomes the Code's flag
    // 0: await allowed; 1: inside a function that is not async; 2: at module level.
    uint8_t await_context = 0;
};

class CodeBuilder {
public:
    // Limits of the bytecode format.
    static constexpr uint64_t kMaxBytecode = 4294967296;  // offsets fit 32 bits
    static constexpr size_t kMaxConstants = 65536;
    static constexpr size_t kMaxKeywordNames = 255;

    CodeBuilder() = default;

    // Writes one instruction. In dead code nothing happens at all.
    CompileResult<> emit(Opcode op, const Operand& operand = Operand::none());

    // LoadLocal0..3 for slots 0 to 3, LoadLocal up to 255, LoadLocalW above.
    CompileResult<> emit_load_local(uint16_t slot);

    // Instructions written from now on belong to `range` (with no focus).
    void set_location(const CodeRange& range) { location_ = CurrentLocation{range, std::nullopt}; }

    // Writes a forward jump with displacement 0, to be patched. In dead code nothing is written
    // and the label is empty. The label's depth is the current depth, less the tested value for
    // every jump but Jump; callers of the OrPop jumps, which keep the value on the jump path,
    // record the depth before the jump in the label themselves.
    CompileResult<Label> emit_jump(Opcode op);

    // Points the label's jump at the current position; dead code becomes live at the label's
    // depth.
    CompileResult<> patch_jump(const Label& label);

    // Writes an unconditional Jump to a known position (loops jump back with it).
    CompileResult<> emit_jump_to(std::optional<uint32_t> target);

    // Appends `label` to list number `row`, adding empty lists up to that row first.
    static void add_pending_jump(std::vector<std::vector<Label>>& lists, size_t row, Label label);

    // The current position when the code is live, nothing when it is dead.
    std::optional<uint32_t> current_target() const;

    // Starts code that only the exception table reaches, at the given stack depth. The code
    // must be dead.
    void enter_region(uint16_t depth);

    // Appends a constant (an immediate) and gives its index. Constants are not deduplicated.
    // A table that already holds 65,536 refuses with "function has too many constants; maximum
    // is 65536 per function".
    CompileResult<uint16_t> add_const(Value value);

    // Records the name of a slot; the first name recorded for a slot wins.
    void record_name(uint16_t slot, uint32_t name);

    CompileResult<> add_exception_entry(uint64_t start, uint64_t end, uint64_t handler,
                                        uint16_t stack_depth, uint16_t exception_depth,
                                        ExceptionKind kind);

    // One exception entry per protected range of the region, in order; the open range (if
    // non-empty) ends at `end`. The region is left closed.
    CompileResult<> finish_region(Region& region, uint32_t end, uint32_t handler,
                                  ExceptionKind kind);

    // A SyntaxError at the current location.
    CompileError error_here(std::string message) const { return error(std::move(message)); }

    // Moves the tables into a Code; everything else is dropped.
    Code build() &&;

    uint32_t position() const { return static_cast<uint32_t>(bytecode_.size()); }
    std::optional<uint16_t> stack_depth() const { return depth_; }
    bool is_dead() const { return !depth_.has_value(); }
    uint32_t max_stack() const { return max_depth_; }
    const std::vector<uint8_t>& bytecode() const { return bytecode_; }
    const std::vector<Value>& constants() const { return constants_; }
    const std::vector<LocationEntry>& locations() const { return locations_; }
    const std::vector<ExceptionEntry>& exception_table() const { return exception_table_; }
    const std::vector<std::optional<uint32_t>>& names() const { return names_; }

    // Per-code compilation state read by the statement and expression compilers.
    CompileFlags flags;
    uint16_t inline_finally_copies = 0;
    uint16_t local_slot_count = 0;
    bool module_level = false;

private:
    struct CurrentLocation {
        CodeRange range;
        std::optional<CodeRange> focus;
    };

    CompileError error(std::string message) const;
    CompileError error_at(std::string message, const CodeRange& position) const;
    void set_depth(uint16_t depth);
    void write_jump_displacement(uint32_t jump_offset, int16_t displacement);

    std::vector<uint8_t> bytecode_;
    std::vector<Value> constants_;
    std::vector<LocationEntry> locations_;
    std::vector<ExceptionEntry> exception_table_;
    std::vector<std::optional<uint32_t>> names_;
    std::optional<CurrentLocation> location_;
    std::optional<uint16_t> depth_ = 0;
    uint16_t max_depth_ = 0;
};

// Texts of the builder's limits.
inline constexpr std::string_view kStackTooDeep =
    "function too large: required stack exceeds u16::MAX";
inline constexpr std::string_view kJumpTooFar = "function too large: jump offset exceeds i16 range";

}  // namespace orvik
