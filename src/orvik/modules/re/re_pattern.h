// Compiled patterns and matches of the re module: the shared pattern record with its engine
// programs, the single-match operations, the scanning walk (findall, finditer, split),
// substitution with its templates, and the Python surface of re.Pattern and re.Match objects.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/modules/re/engine.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;

// The engine size limit of the records the compile cache makes.
inline constexpr uint64_t kPatternCacheSizeLimit = 65536;

// The record of one compiled pattern, shared by heap objects and the compile cache.
struct PatternRecord {
    std::optional<uint64_t> size_limit;
    std::string pattern;
    std::shared_ptr<const re_engine::Program> regex;
    // Built on first use of match and fullmatch.
    std::shared_ptr<const re_engine::Program> match_regex;
    std::shared_ptr<const re_engine::Program> fullmatch_regex;
    uint16_t flags = 0;
};

// The byte spans of one or more matches of a program over one subject (a search's single match,
// or a stretch of a finditer's matches), shared by their match objects.
struct ReMatchSpans {
    // The matches' group count and names.
    std::shared_ptr<const re_engine::Program> program;
    // 2 x group count per match: the start and end byte of every group, kNoPos when absent.
    std::vector<size_t> spans;
    // Over a subject that is not all ASCII: the code-point span of group 0 of every match, counted
    // when the matches are made (finditer) or on first use (a single match); else empty.
    mutable std::vector<std::pair<int64_t, int64_t>> char_spans;

    size_t width() const { return 2 * program->group_count(); }
    const size_t* of(uint32_t index) const { return spans.data() + index * width(); }
};

// The record of one match: its program and its group spans.
std::shared_ptr<ReMatchSpans> single_match_spans(std::shared_ptr<const re_engine::Program> program,
                                                 std::vector<size_t> spans);

// An engine program of a translated text, or the error; `size_exceeded` tells a program past the
// size limit from other failures.
struct EngineBuildFailure {
    RunError error;
    bool size_exceeded = false;
};
std::expected<std::shared_ptr<const re_engine::Program>, EngineBuildFailure> compile_engine_regex(
    std::string_view translated, uint32_t flags, std::optional<uint64_t> size_limit);

// Translation and engine build of `pattern` with `flags` (no size limit unless given).
std::expected<std::shared_ptr<PatternRecord>, EngineBuildFailure> build_pattern_record(std::string_view pattern,
                                                                                      uint16_t flags,
                                                                                      std::optional<uint64_t> size_limit);

// The operations of a record over a str subject (`subject` is the value `text` belongs to).
std::expected<Value, RunError> pattern_search(VM& vm, PatternRecord& record, std::string_view text, Value subject);
std::expected<Value, RunError> pattern_match(VM& vm, PatternRecord& record, std::string_view text, Value subject);
std::expected<Value, RunError> pattern_fullmatch(VM& vm, PatternRecord& record, std::string_view text, Value subject);
std::expected<Value, RunError> pattern_findall(VM& vm, PatternRecord& record, std::string_view text);
std::expected<Value, RunError> pattern_finditer(VM& vm, PatternRecord& record, std::string_view text, Value subject);
std::expected<Value, RunError> pattern_split(VM& vm, PatternRecord& record, std::string_view text, int64_t maxsplit);
std::expected<Value, RunError> pattern_sub(VM& vm, PatternRecord& record, std::string_view replacement,
                                           std::string_view text, uint64_t count);

// The optional maxsplit and count arguments (owned, released here): 0 when absent.
std::expected<int64_t, RunError> maxsplit_from_value(VM& vm, std::optional<Value> value);
// A count, or none for a negative int (no replacement at all).
std::expected<std::optional<uint64_t>, RunError> replacement_count_from_value(VM& vm, std::optional<Value> value);
// The engine form of a Python replacement template.
std::expected<std::string, RunError> convert_replacement_template(std::string_view text);

// The code points of `text[from, to)` (both on character boundaries).
int64_t code_points_between(std::string_view text, size_t from, size_t to);

// The Python surface.
CallOutcome call_pattern_method(VM& vm, const Value& pattern, StrKey name, ArgValues&& args);
CallOutcome call_match_method(VM& vm, const Value& match, StrKey name, ArgValues&& args);
// The match methods a loop calls most (`group` with any keys; `start`, `end` and `span` with at
// most one group) with borrowed positional arguments and the method's static id; none for other
// methods and shapes, which take the road above.
std::optional<std::expected<Value, RunError>> call_match_method_direct(VM& vm, const Value& match, uint16_t method,
                                                                       std::span<const Value> args);
std::expected<Value, RunError> pattern_getattr(VM& vm, const Value& pattern, std::string_view name);
std::expected<Value, RunError> match_getattr(VM& vm, const Value& match, std::string_view name);
std::expected<Value, RunError> match_getitem(VM& vm, const Value& match, const Value& key);
std::string pattern_repr(VM& vm, const Value& pattern);
std::string match_repr(VM& vm, const Value& match);
// Equal text and flags (the other operand a pattern object), else none: not comparable.
std::optional<bool> pattern_eq_value(const Value& pattern, const Value& other);

}  // namespace orvik
