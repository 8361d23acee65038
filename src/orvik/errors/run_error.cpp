#include "orvik/errors/run_error.h"

#include <fmt/format.h>

namespace orvik {

void RawStackFrameChainDelete::operator()(RawStackFrame* frame) const noexcept {
    while (frame != nullptr) {
        RawStackFrame* next = frame->parent.release();
        delete frame;
        frame = next;
    }
}

RawStackFrame RawStackFrame::deep_copy() const {
    RawStackFrame out{position, frame_name, hide_caret, nullptr};
    RawStackFrame* tail = &out;
    for (const RawStackFrame* p = parent.get(); p; p = p->parent.get()) {
        tail->parent = std::make_unique<RawStackFrame>(
            RawStackFrame{p->position, p->frame_name, p->hide_caret, nullptr});
        tail = tail->parent.get();
    }
    return out;
}

uint64_t RawStackFrame::chain_size() const {
    uint64_t bytes = 0;
    for (const RawStackFrame* p = this; p; p = p->parent.get()) bytes = saturating_add(bytes, 32);
    return bytes;
}

uint64_t RunError::copy_size() const {
    if (rep_->kind == Kind::Internal) return rep_->internal.size();
    const ExceptionRaise& r = rep_->raise;
    uint64_t bytes = r.exc.arg ? r.exc.arg->size() : 0;
    if (r.exc.data) {
        if (const auto* u = std::get_if<types::UnicodeErrorData>(r.exc.data.get()))
            bytes = saturating_add(bytes, 96 + u->encoding.size() + u->object.size() + u->reason.size());
        else if (const auto* j = std::get_if<types::JsonErrorData>(r.exc.data.get()))
            bytes = saturating_add(bytes, 72 + j->msg.size() + (j->doc ? j->doc->size() : 0));
    }
    if (r.frame) bytes = saturating_add(bytes, r.frame->chain_size());
    if (r.snippet_frame) {
        const types::StackFrame& f = *r.snippet_frame;
        bytes = saturating_add(bytes, 88 + f.filename.size() + (f.preview_line ? f.preview_line->size() : 0));
    }
    return bytes;
}

void ExceptionRaise::append_frame(RawStackFrame entry) {
    auto fresh = std::make_unique<RawStackFrame>(std::move(entry));
    RawStackFrame* added = fresh.get();
    if (!frame) {
        frame = std::move(fresh);
    } else {
        RawStackFrame* tail = frame.get() == appended_head && appended_tail ? appended_tail : frame.get();
        while (tail->parent) tail = tail->parent.get();
        tail->parent = std::move(fresh);
    }
    appended_head = frame.get();
    appended_tail = added;
}

size_t ExceptionRaise::frame_count() const {
    size_t n = 0;
    for (const RawStackFrame* p = frame.get(); p; p = p->parent.get()) ++n;
    return n;
}

RunError RunError::internal(std::string message) {
    auto rep = std::make_unique<Rep>();
    rep->kind = Kind::Internal;
    rep->internal = std::move(message);
    return RunError(std::move(rep));
}

RunError RunError::exc(ExcType type, std::optional<std::string> message) {
    SimpleException e;
    e.exc_type = type;
    e.arg = std::move(message);
    return exc(std::move(e));
}

RunError RunError::exc(SimpleException exc) {
    auto rep = std::make_unique<Rep>();
    rep->kind = Kind::Exc;
    rep->raise.exc = std::move(exc);
    return RunError(std::move(rep));
}

RunError RunError::uncatchable(ExcType type, std::string message) {
    RunError e = exc(type, std::move(message));
    e.rep_->kind = Kind::UncatchableExc;
    return e;
}

RunError RunError::copy() const {
    auto rep = std::make_unique<Rep>();
    rep->kind = rep_->kind;
    rep->internal = rep_->internal;
    rep->raise.exc.exc_type = rep_->raise.exc.exc_type;
    rep->raise.exc.arg = rep_->raise.exc.arg;
    if (rep_->raise.exc.data) rep->raise.exc.data = std::make_unique<ExcData>(*rep_->raise.exc.data);
    if (rep_->raise.snippet_frame)
        rep->raise.snippet_frame = std::make_unique<types::StackFrame>(*rep_->raise.snippet_frame);
    rep->raise.hide_caret = rep_->raise.hide_caret;
    if (rep_->raise.frame) {
        rep->raise.frame = std::make_unique<RawStackFrame>(rep_->raise.frame->deep_copy());
    }
    return RunError(std::move(rep));
}

std::string duration_text(Duration d) {
    struct Unit {
        uint64_t nanos;
        const char* suffix;
        unsigned digits;  // decimal digits of the rest below this unit
    };
    static constexpr Unit kUnits[] = {
        {1'000'000'000, "s", 9}, {1'000'000, "ms", 6}, {1'000, "\u00b5s", 3}, {1, "ns", 0}};
    if (d.secs > 0) {
        std::string out = fmt::format("{}", d.secs);
        if (d.nanos != 0) {
            std::string rest = fmt::format("{:09}", d.nanos);
            while (rest.back() == '0') rest.pop_back();
            out += '.' + rest;
        }
        return out + "s";
    }
    for (const Unit& u : kUnits) {
        if (d.nanos < u.nanos && u.nanos != 1) continue;
        std::string out = fmt::format("{}", d.nanos / u.nanos);
        const uint64_t rest = d.nanos % u.nanos;
        if (rest != 0) {
            std::string digits = fmt::format("{:0{}}", rest, u.digits);
            while (digits.back() == '0') digits.pop_back();
            out += '.' + digits;
        }
        return out + u.suffix;
    }
    return "0ns";
}

std::string resource_error_text(const ResourceError& error) {
    if (const auto* t = std::get_if<ResourceError::Time>(&error.error)) {
        return fmt::format("{}time limit exceeded: {} > {}",
                           t->kind == TimeLimitKind::Feed ? "feed " : "turn ",
                           duration_text(t->elapsed), duration_text(t->limit));
    }
    if (const auto* m = std::get_if<ResourceError::Memory>(&error.error)) {
        return fmt::format("memory limit exceeded: {} bytes > {} bytes", m->used, m->limit);
    }
    return "maximum recursion depth exceeded";
}

RunError resource_error_into_exception(const ResourceError& error) {
    std::string text = resource_error_text(error);
    if (std::holds_alternative<ResourceError::Time>(error.error)) {
        return RunError::uncatchable(ExcType::TimeoutError, std::move(text));
    }
    if (std::holds_alternative<ResourceError::Memory>(error.error)) {
        return RunError::uncatchable(ExcType::MemoryError, std::move(text));
    }
    return RunError::exc(ExcType::RecursionError, std::move(text));
}

}  // namespace orvik
