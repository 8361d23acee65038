// Code objects: what the compiler produces for one module, function, lambda or class body and
// what the virtual machine runs.
//
// A `Code` is immutable once built. Its bytecode, constants, location table, exception table,
// names and flag are the persistent form (they go into snapshots unchanged); `max_stack` is
// derived: the builder computes it, and code read from elsewhere must have it recomputed before
// it runs, because the virtual machine reserves the operand stack from it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orvik/source/code_range.h"
#include "orvik/value/value.h"

namespace orvik {

// One change of source location: the instructions from `offset` up to the next entry's offset
// belong to `range`.
struct LocationEntry {
    uint32_t offset = 0;
    CodeRange range;
    std::optional<CodeRange> focus;

    bool operator==(const LocationEntry&) const = default;
};

// Whether a handler only cleans up (a finally body: nothing is pushed for it) or consumes the
// exception (an except clause: the exception is pushed onto the operand stack).
enum class ExceptionKind : uint8_t { Cleanup, Consuming };

// One protected bytecode range and its handler.
struct ExceptionEntry {
    uint32_t start = 0;    // first protected position
    uint32_t end = 0;      // first position after the protected range
    uint32_t handler = 0;  // position of the handler
    uint16_t stack_depth = 0;      // operands above the frame's locals when the handler starts
    uint16_t exception_depth = 0;  // entries of the handled-exception stack to keep
    ExceptionKind kind = ExceptionKind::Cleanup;

    bool operator==(const ExceptionEntry&) const = default;
};

struct Code {
    std::vector<uint8_t> bytecode;
    // Immediates only, never heap references: loading a constant copies 16 bytes.
    std::vector<Value> constants;
    std::vector<LocationEntry> locations;        // ascending offsets
    std::vector<ExceptionEntry> exception_table;  // searched in order: inner regions first
    std::vector<uint32_t> names;  // the StringId of each slot's name, 0 where none was recorded
    bool flag = false;

    // Derived: the deepest the operand stack gets above the locals.
    uint32_t max_stack = 0;

    // The entry that applies to the instruction at `offset`: the last one whose offset is at
    // most `offset`; nothing when `offset` lies before the first entry.
    const LocationEntry* location_at(uint32_t offset) const;

    // The handler protecting `offset`: the first entry with start <= offset < end.
    const ExceptionEntry* handler_at(uint32_t offset) const;
};

// The compact byte form of a location table: a format byte (1), then per entry a run of LEB128
// varints with offsets and starts as differences from the previous entry.
struct LocationTable {
    static std::vector<uint8_t> encode(std::span<const LocationEntry> entries);

    // Reads the compact form back. Errors are the fixed texts "empty location table", "unknown
    // location table format", "truncated location table", "location varint too long", "location
    // offset overflow", "first location entry has no filename" and "location value overflow".
    static std::expected<std::vector<LocationEntry>, std::string_view> decode(std::span<const uint8_t> bytes);
};

// The varint at `pos` in a location table (unsigned LEB128, at most ten bytes, the tenth giving
// only bit 63); `pos` moves past it. "truncated location table" when the input ends inside it,
// "location varint too long" when a tenth byte continues and more input follows.
std::expected<uint64_t, std::string_view> read_location_varint(std::span<const uint8_t> bytes, size_t& pos);

}  // namespace orvik
