// The repr of interpreter values: one writer, `write_repr`, over three sinks.
//
// - the plain sink, a `std::string` (a write never fails);
// - `CharLimitedWriter`, which takes at most 100 characters;
// - `ByteLimitedWriter`, which takes at most a byte budget set by its maker.
//
// A repr is started through a guarded entry (`repr_guarded`, `repr_value_guarded`), which keeps the
// in-progress set of the objects on the current path: an object met again on its own path is
// written as its placeholder ("[...]" for a list or deque, "(...)" for a tuple, "{...}" for a dict,
// "..." for anything else). Every container writer enters one level of the machine's `data_depth`
// (`nested_level`) first: at the recursion limit its mark stands for it ("..."; "{...}" for dicts,
// sets, Counters) and the repr goes on, on every road (repr(), str(), print(), f-strings); dict
// views and forward references raise RecursionError there. The writers check the run's limits
// before every 64th member (a passed time limit cuts the listing with ", ...[timeout]").
//
// The limited sinks refuse a write once their limit is reached; the writer that sees the refusal
// stops with the internal error "unexpected formatting error: an error occurred when formatting an
// argument", which the maker of the limited writer replaces by the text cut so far and "...".
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap_entry.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class ValueView;

// At most 100 characters (Unicode scalar values) are taken; the write that would pass the limit
// keeps the longest prefix that reaches it and is refused, as is every later non-empty write.
class CharLimitedWriter {
public:
    static constexpr uint64_t kLimit = 100;
    bool write_str(std::string_view text);
    bool write_char(char32_t c);
    bool write(std::string_view text) { return write_str(text); }
    const std::string& text() const { return text_; }
    uint64_t count() const { return count_; }
    bool truncated() const { return truncated_; }

private:
    std::string text_;
    uint64_t count_ = 0;
    bool truncated_ = false;
};

// At most `budget` bytes are taken; the write that does not fit keeps its longest prefix that ends
// on a character boundary within the budget and is refused, as is every later write.
class ByteLimitedWriter {
public:
    explicit ByteLimitedWriter(uint32_t budget) : remaining_(budget) {}
    bool write_str(std::string_view text);
    bool write_char(char32_t c);
    bool write(std::string_view text) { return write_str(text); }
    const std::string& text() const { return text_; }
    uint64_t remaining() const { return remaining_; }
    bool truncated() const { return truncated_; }

private:
    std::string text_;
    uint64_t remaining_;
    bool truncated_ = false;
};

// The heap objects whose repr is being written on the current path. No storage until the first
// insertion; entries are pushed and popped in nesting order.
class ReprInProgress {
public:
    bool contains(HeapId id) const;
    void insert(HeapId id) { ids_.push_back(id.value); }
    void remove(HeapId id);
    bool has_storage() const { return ids_.capacity() > 0; }

private:
    std::vector<uint32_t> ids_;
};

using ReprResult = std::expected<void, RunError>;

// The internal error of a refused write.
RunError repr_refused_error();

// Appends the repr of the viewed value (no re-entry guard for the value itself).
template <class Sink>
ReprResult write_repr(const ValueView& view, Sink& out, VM& vm, ReprInProgress& in_progress);
// The guarded entries: the placeholder for an object already on the path, else the object
// entered into the set while `write_repr` writes it (class instances are never entered).
template <class Sink>
ReprResult repr_guarded(const ValueView& view, Sink& out, VM& vm, ReprInProgress& in_progress);
template <class Sink>
ReprResult repr_value_guarded(const Value& value, Sink& out, VM& vm, ReprInProgress& in_progress);

extern template ReprResult write_repr(const ValueView&, std::string&, VM&, ReprInProgress&);
extern template ReprResult write_repr(const ValueView&, CharLimitedWriter&, VM&, ReprInProgress&);
extern template ReprResult write_repr(const ValueView&, ByteLimitedWriter&, VM&, ReprInProgress&);
extern template ReprResult repr_guarded(const ValueView&, std::string&, VM&, ReprInProgress&);
extern template ReprResult repr_guarded(const ValueView&, CharLimitedWriter&, VM&, ReprInProgress&);
extern template ReprResult repr_guarded(const ValueView&, ByteLimitedWriter&, VM&, ReprInProgress&);
extern template ReprResult repr_value_guarded(const Value&, std::string&, VM&, ReprInProgress&);
extern template ReprResult repr_value_guarded(const Value&, CharLimitedWriter&, VM&, ReprInProgress&);
extern template ReprResult repr_value_guarded(const Value&, ByteLimitedWriter&, VM&, ReprInProgress&);

// ---- the makers of repr texts ---------------------------------------------------------------

// repr() of a value (borrowed): the text, or the error raised while writing it.
std::expected<std::string, RunError> py_repr_text(VM& vm, const Value& value);
// The same as a new str value.
std::expected<Value, RunError> py_repr(VM& vm, const Value& value);
// Appends repr() of a value to `out` (the text written before a failure stays).
ReprResult append_repr(VM& vm, const Value& value, std::string& out);

// The repr cut at 100 characters ("..." appended when cut), as assert_never shows its argument.
std::expected<std::string, RunError> repr_chars_limited(VM& vm, const Value& value);
// The repr cut at `budget` bytes ("..." appended when cut), as failed assertions show values.
std::expected<std::string, RunError> repr_bytes_limited(VM& vm, const Value& value, uint32_t budget);

// The identity number of a value (what id() gives) in lowercase hexadecimal, no leading zeros.
std::string identity_hex(const Value& value);

}  // namespace orvik
