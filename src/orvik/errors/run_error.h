// The error result of interpreter operations.
//
// `RunError` has three kinds: `Internal` (a message; no handler catches it), `Exc` (a catchable
// Python exception) and `UncatchableExc` (a Python exception that no `except` clause receives:
// it ends the run). The last two carry an `ExceptionRaise`: the exception record and the
// traceback entries gathered while the error travels outward through the frames.
//
// A RunError is one pointer wide, so `std::expected<Value, RunError>` stays small on the hot
// paths; the record lives behind it.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orvik/runtime/resource.h"
#include "orvik/source/code_range.h"
#include "orvik/types/exception.h"
#include "orvik/value/value.h"

namespace orvik {

struct RawStackFrame;

// Frees a chain of traceback entries one entry at a time, so a traceback of any depth (a deep
// recursion's, a loaded snapshot's) is freed without native recursion. Converts from the
// default deleter, so a `std::unique_ptr<RawStackFrame>` can become a parent link.
struct RawStackFrameChainDelete {
    RawStackFrameChainDelete() = default;
    RawStackFrameChainDelete(std::default_delete<RawStackFrame>) noexcept {}
    void operator()(RawStackFrame* frame) const noexcept;
};

// One traceback entry: the frame's function name (none for a frame without one), the source
// range of the instruction, and the entry of the next outer frame.
struct RawStackFrame {
    std::optional<CodeRange> position;  // none when no location entry applies
    std::optional<StringId> frame_name;
    bool hide_caret = false;
    std::unique_ptr<RawStackFrame, RawStackFrameChainDelete> parent;

    RawStackFrame deep_copy() const;
    // The share of this entry and every outer one in a copy's memory estimate: 32 bytes each,
    // saturating at 2^64 - 1.
    uint64_t chain_size() const;
};

struct ExceptionRaise {
    SimpleException exc;
    // The innermost entry (the raise site); outer frames follow through `parent`.
    std::unique_ptr<RawStackFrame> frame;
    // A ready-made frame for an error found in source text (a syntax error of eval or exec),
    // shown after the traceback entries.
    std::unique_ptr<types::StackFrame> snippet_frame;
    bool hide_caret = false;

    // The first entry becomes `frame`; every later one goes to the end of the parent chain.
    // Constant time per entry: an error unwinding a deep stack gathers one entry per frame.
    void append_frame(RawStackFrame entry);
    // The chain's head and last entry when append_frame last ran: where the next entry goes,
    // when the chain still starts at that head.
    const RawStackFrame* appended_head = nullptr;
    RawStackFrame* appended_tail = nullptr;
    // Number of traceback entries.
    size_t frame_count() const;
};

class RunError {
public:
    enum class Kind : uint8_t { Internal, Exc, UncatchableExc };

    RunError(RunError&&) noexcept = default;
    RunError& operator=(RunError&&) noexcept = default;
    RunError(const RunError&) = delete;
    RunError& operator=(const RunError&) = delete;

    static RunError internal(std::string message);
    // A catchable exception of `type`, with a message or none.
    static RunError exc(ExcType type, std::optional<std::string> message = std::nullopt);
    static RunError exc(SimpleException exc);
    static RunError uncatchable(ExcType type, std::string message);

    Kind kind() const { return rep_->kind; }
    bool is_catchable() const { return rep_->kind == Kind::Exc; }
    bool is_internal() const { return rep_->kind == Kind::Internal; }

    // The internal error's message.
    const std::string& internal_message() const { return rep_->internal; }
    // The exception of an `Exc` or `UncatchableExc` error.
    ExceptionRaise& raise() { return rep_->raise; }
    const ExceptionRaise& raise() const { return rep_->raise; }
    ExcType exc_type() const { return rep_->raise.exc.exc_type; }
    // The exception's message, when it has one.
    const std::optional<std::string>& message() const { return rep_->raise.exc.arg; }

    // A deep copy: kind, message, exception type, argument and data, traceback entries and the
    // snippet frame. An exception chain is not part of an error record (it lives on the heap's
    // exception object).
    RunError copy() const;
    // The bytes `copy` takes, as memory estimates count them: an internal error's message; an
    // exception's message, its data (96 bytes and the three texts of a Unicode error's data, 72
    // and the two texts of a JSON error's), its traceback entries (`chain_size`) and its snippet
    // frame (88 bytes, the file name and the preview line). Saturating.
    uint64_t copy_size() const;

private:
    struct Rep {
        Kind kind = Kind::Internal;
        std::string internal;
        ExceptionRaise raise;
    };
    explicit RunError(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {}
    std::unique_ptr<Rep> rep_;
};

// The display text of a violated limit: "feed time limit exceeded: 10.5ms > 10ms",
// "memory limit exceeded: 1048577 bytes > 1048576 bytes", "maximum recursion depth exceeded".
std::string resource_error_text(const ResourceError& error);

// "1.5s", "250ms", "12.5µs", "800ns": the largest unit the duration reaches, with the rest as
// decimal digits without trailing zeros.
std::string duration_text(Duration d);

// Time and memory become uncatchable TimeoutError and MemoryError; recursion becomes a catchable
// RecursionError. The message is the display text.
RunError resource_error_into_exception(const ResourceError& error);

// The error of the failed result `r`, moved out, as the caller's own failure.
template <class T>
std::unexpected<RunError> error_of(std::expected<T, RunError>& r) {
    return std::unexpected(std::move(r.error()));
}

}  // namespace orvik
