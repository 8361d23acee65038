// Small routines the interpreter's types, builtins and modules share: the exception objects of
// calls to builtin exception types and their repr, the type names of values in messages, the
// repeat count of Counter.elements, digit predicates, the json encoder's default separators,
// copies of pair values and of set contents, and a fixed 64-byte text.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/args/value_vectors.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/hash_entries.h"
#include "orvik/value/value_view.h"

namespace orvik {

// ---- exception objects of calls ------------------------------------------------------------------

// The text of a value for a message: str() when `repr` is false, repr() when true. Immediates and
// heap strings are written here; the caller supplies the texts of other heap objects.
using ValueTextFn = std::function<std::expected<std::string, RunError>(const Value& value, bool repr)>;

// The text of an immediate, a string or a big integer (str or repr); none for any other heap
// object. A big integer beyond the digit limit of integer-to-text conversion is that limit's
// ValueError, found before any digit is written.
std::expected<std::optional<std::string>, RunError> builtin_value_text(const Value& value, bool repr, Heap& heap,
                                                                       const Interns& interns);

// The message of a builtin exception type called with `args`: none for no argument, the text of
// one str argument, str() of any other single argument (its repr with `single_repr`, as KeyError
// shows it), and for several arguments str() of their tuple (the reprs joined by ", " in
// parentheses), as Python gives them.
std::expected<std::optional<std::string>, RunError> exception_call_message(std::span<const Value> args, Heap& heap,
                                                                           const Interns& interns,
                                                                           const ValueTextFn& text_of,
                                                                           bool single_repr = false);
// A new exception object of `type` with that message (a `Ref` owning its one count), keeping the
// tuple of `args` (new references) unless it is one str that is the message itself.
std::expected<Value, RunError> call_exception_type(ExcType type, std::span<const Value> args, Heap& heap,
                                                   const Interns& interns, const ValueTextFn& text_of);

// "ValueError('bad')", "KeyError(\"a'b\")", "ValueError()", "Error('x')" (csv): the type's name
// without its module and the repr of the message in parentheses.
std::string simple_exception_repr(const SimpleException& exc);

// ---- type names of values --------------------------------------------------------------------------

// The class name of an instance, "Random" for a random.Random object, none for anything else.
std::optional<std::string> instance_type_name(const Value& v, Heap& heap);
// The name of a value's type in messages: a class's own name, else the builtin type's Python name.
std::string type_name_text(const Value& v, Heap& heap, const Interns& interns);
// The name of a type: a class object's name, a builtin type's Python name.
std::string type_ref_name(const TypeRef& t, Heap& heap);
// An instance answers its class at once; every other value through its view.
TypeRef py_type_fast(const Value& v, Heap& heap, const Interns& interns);

// ---- Counter.elements ------------------------------------------------------------------------------

// How often an entry of a Counter is repeated: a bool 0 or 1, an int itself (0 when negative); a
// big integer raises OverflowError "Python int too large to convert to C ssize_t", anything else
// TypeError "'{}' object cannot be interpreted as an integer".
std::expected<uint64_t, RunError> counter_repeat_count(const Value& count, Heap& heap, const Interns& interns);

// The walk of Counter.elements over the counter's entries in insertion order (removed entries
// passed over): each step gives the next key (borrowed) with its repeat count, or none at the end.
class CounterElementsWalk {
public:
    explicit CounterElementsWalk(const DictStorage& counter) : counter_(&counter) {}
    struct Step {
        Value key;
        uint64_t repeat;
    };
    std::expected<std::optional<Step>, RunError> next(Heap& heap, const Interns& interns);

private:
    const DictStorage* counter_;
    size_t position_ = 0;
};

// ---- number parsing and json -----------------------------------------------------------------------

constexpr bool is_hex_digit(uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}
constexpr bool is_octal_digit(uint8_t b) { return b >= '0' && b <= '7'; }
constexpr bool is_binary_digit(uint8_t b) { return b == '0' || b == '1'; }

// The json encoder's default separators: between items, and between a key and its value.
inline constexpr std::string_view kJsonItemSeparator = ", ";
inline constexpr std::string_view kJsonKeySeparator = ": ";

// ---- copies ----------------------------------------------------------------------------------------

// Counted copies of the second values of `pairs`, in order.
std::vector<Value> second_values(std::span<const std::pair<Value, Value>> pairs, Heap& heap);
// Views of `values`, in order; dropping the vector drops every guard.
std::vector<ValueView> views_of(std::span<const Value> values, Heap& heap);
// The number of items whose count is the Int `maximum` (statistics.multimode sizes its result
// with it).
uint64_t count_pairs_with_count(std::span<const CountedItem> items, int64_t maximum);
// Counted copies of a set's live values in entry order; the time limits are checked before every
// 64th value (a violation is the run's error, the copies made so far released).
std::expected<std::vector<Value>, RunError> set_clone_values(const SetStorage& set, Heap& heap);

// ---- fixed 64-byte text ----------------------------------------------------------------------------

// Characters written as UTF-8 into 64 bytes; a character that does not fit is refused (false).
class FixedText64 {
public:
    bool push(char32_t c);
    bool push_str(std::string_view s);
    std::string_view text() const { return std::string_view(bytes_, size_); }

private:
    char bytes_[64] = {};
    size_t size_ = 0;
};

}  // namespace orvik
