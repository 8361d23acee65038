#include "orvik/modules/re/re_pattern.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/list_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/re/pattern_pieces.h"
#include "orvik/modules/re/translate.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/types/library.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "ucd/ucd.h"

namespace orvik {

std::shared_ptr<ReMatchSpans> single_match_spans(std::shared_ptr<const re_engine::Program> program,
                                                 std::vector<size_t> spans) {
    auto record = std::make_shared<ReMatchSpans>();
    record->program = std::move(program);
    record->spans = std::move(spans);
    return record;
}

using re_engine::kNoPos;
using re_engine::Program;

// ---- building ----------------------------------------------------------------------------------

std::expected<std::shared_ptr<const Program>, EngineBuildFailure> compile_engine_regex(
    std::string_view translated, uint32_t flags, std::optional<uint64_t> size_limit) {
    std::string text;
    const std::string letters = inline_flag_letters(flags);
    if (!letters.empty()) text = "(?" + letters + ")";
    text += translated;
    re_engine::EngineOptions options;
    options.size_limit = size_limit;
    options.ascii = (flags & kReAscii) != 0;
    auto program = re_engine::build_program(text, options);
    if (program) return std::move(*program);
    const re_engine::EngineError& e = program.error();
    if (e.kind == re_engine::EngineErrorKind::Parse)
        return std::unexpected(EngineBuildFailure{
            RunError::exc(ExcType::RePatternError, fmt::format("Parsing error at position {}: {}", e.position, e.description))});
    return std::unexpected(EngineBuildFailure{
        RunError::exc(ExcType::RePatternError, fmt::format("Error compiling regex: {}", e.description)), true});
}

std::expected<std::shared_ptr<PatternRecord>, EngineBuildFailure> build_pattern_record(std::string_view pattern,
                                                                                      uint16_t flags,
                                                                                      std::optional<uint64_t> size_limit) {
    auto translated = translate_pattern(pattern, flags);
    if (!translated) return std::unexpected(EngineBuildFailure{std::move(translated.error())});
    auto program = compile_engine_regex(translated->text, translated->flags, size_limit);
    if (!program) return std::unexpected(std::move(program.error()));
    auto record = std::make_shared<PatternRecord>();
    record->size_limit = size_limit;
    record->pattern = std::string(pattern);
    record->regex = std::move(*program);
    record->flags = flags;
    return record;
}

namespace {

// The anchored program of `record` for match (`full` false) or fullmatch, built on first use.
std::expected<const Program*, RunError> anchored_program(PatternRecord& record, bool full) {
    std::shared_ptr<const Program>& slot = full ? record.fullmatch_regex : record.match_regex;
    if (slot) return slot.get();
    auto translated = translate_pattern(record.pattern, record.flags);
    if (!translated) return std::unexpected(std::move(translated.error()));
    std::string wrapped = "\\A(?:" + translated->text + "(?x)\n)";
    if (full) wrapped += "\\z";
    auto program = compile_engine_regex(wrapped, translated->flags, record.size_limit);
    if (!program) return std::unexpected(std::move(program.error().error));
    slot = std::move(*program);
    return slot.get();
}

// The run's limits as the engine's hooks: the time every 65,536 steps, the memory before the
// backtrack stack grows.
struct LimitHooks {
    VM& vm;
    std::optional<RunError> error;

    re_engine::SearchHooks hooks() { return {this, &tick, &grow}; }
    static bool tick(void* context) {
        auto* h = static_cast<LimitHooks*>(context);
        if (auto e = time_limit_error(h->vm)) {
            h->error = std::move(*e);
            return false;
        }
        return true;
    }
    static bool grow(void* context, uint64_t bytes) {
        auto* h = static_cast<LimitHooks*>(context);
        if (auto e = memory_room_error(h->vm, bytes, 1)) {
            h->error = std::move(*e);
            return false;
        }
        return true;
    }
};

// One search: true with `spans` filled on a match.
std::expected<bool, RunError> run_search(VM& vm, const Program& program, std::string_view text, size_t start,
                                         std::vector<size_t>& spans) {
    LimitHooks limits{vm, std::nullopt};
    const re_engine::SearchHooks hooks = limits.hooks();
    switch (program.search(text, start, spans, hooks)) {
        case re_engine::SearchOutcome::Match: return true;
        case re_engine::SearchOutcome::NoMatch: return false;
        case re_engine::SearchOutcome::Stopped: break;
    }
    return std::unexpected(std::move(*limits.error));
}

bool text_all_ascii(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        if (w & 0x8080808080808080ULL) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

static_assert(kPayloadInline<ReMatch>, "a match object lives in its heap slot");

Value new_match(VM& vm, std::shared_ptr<const ReMatchSpans> spans, uint32_t index, Value subject, bool all_ascii) {
    ReMatch m;
    m.subject = share(subject);
    m.spans = std::move(spans);
    m.index = index;
    m.all_ascii = all_ascii;
    return vm.heap.allocate_value(std::move(m));
}

std::expected<Value, RunError> single_match(VM& vm, const std::shared_ptr<const Program>& program, std::string_view text,
                                            Value subject) {
    std::vector<size_t> spans;
    auto found = run_search(vm, *program, text, 0, spans);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return Value::none();
    return new_match(vm, single_match_spans(program, std::move(spans)), 0, subject, text_all_ascii(text));
}

size_t char_length_at(std::string_view text, size_t p) {
    if (p >= text.size()) return 1;
    const auto b = static_cast<unsigned char>(text[p]);
    return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// Visits the matches of the walk in order; `visit` returns false to stop early.
template <class F>
std::expected<void, RunError> walk_matches(VM& vm, const Program& program, std::string_view text, F&& visit) {
    std::vector<size_t> spans;
    size_t pos = 0;
    std::optional<size_t> last_end;
    while (pos <= text.size()) {
        auto found = run_search(vm, program, text, pos, spans);
        if (!found) return std::unexpected(std::move(found.error()));
        if (!*found) break;
        const size_t s = spans[0], e = spans[1];
        if (s == e) {
            const size_t next = e + char_length_at(text, e);
            const bool dropped = last_end && *last_end == s;
            pos = next;
            if (dropped) continue;
        } else {
            pos = e;
        }
        last_end = e;
        std::expected<bool, RunError> more = visit(spans);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
    }
    return {};
}

// The time check before the 64th, 128th, ... item.
std::optional<RunError> item_time_check(VM& vm, size_t collected) {
    if (collected % 64 == 63) return time_limit_error(vm);
    return std::nullopt;
}

// The memory check before a collecting vector grows to take `added` more entries of `each` bytes.
template <class T>
std::optional<RunError> growth_check(VM& vm, const std::vector<T>& v, size_t added, uint64_t each) {
    if (v.size() + added <= v.capacity()) return std::nullopt;
    const uint64_t grown = std::max<uint64_t>({v.size() + added, 2 * v.capacity(), 4});
    return memory_room_error(vm, grown - v.capacity(), each);
}

struct Slice {
    size_t start = kNoPos;
    size_t length = 0;
};

std::expected<Value, RunError> string_list_from_slices(VM& vm, std::string_view text, const std::vector<Slice>& slices) {
    if (auto e = memory_room_error(vm, slices.size(), 16)) return std::unexpected(std::move(*e));
    std::vector<Value> items;
    items.reserve(slices.size());
    for (const Slice& s : slices)
        items.push_back(s.start == kNoPos ? Value::none() : str_value_from_slice(text.substr(s.start, s.length), vm.heap));
    return allocate_list(std::move(items), vm.heap);
}

Slice group_slice(const std::vector<size_t>& spans, size_t g) {
    if (spans[2 * g] == kNoPos || spans[2 * g + 1] == kNoPos) return Slice{};
    return Slice{spans[2 * g], spans[2 * g + 1] - spans[2 * g]};
}

}  // namespace

// The bytes that are not continuation bytes, eight at a time.
int64_t code_points_between(std::string_view text, size_t from, size_t to) {
    int64_t n = 0;
    size_t k = from;
    for (; k + 8 <= to; k += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + k, 8);
        // A continuation byte is 10xxxxxx: bit 7 set and bit 6 clear.
        const uint64_t continuation = w & ~(w << 1) & 0x8080808080808080ULL;
        n += 8 - std::popcount(continuation);
    }
    for (; k < to; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++n;
    return n;
}

// ---- single matches ------------------------------------------------------------------------

std::expected<Value, RunError> pattern_search(VM& vm, PatternRecord& record, std::string_view text, Value subject) {
    return single_match(vm, record.regex, text, subject);
}

std::expected<Value, RunError> pattern_match(VM& vm, PatternRecord& record, std::string_view text, Value subject) {
    auto program = anchored_program(record, false);
    if (!program) return std::unexpected(std::move(program.error()));
    return single_match(vm, record.match_regex, text, subject);
}

std::expected<Value, RunError> pattern_fullmatch(VM& vm, PatternRecord& record, std::string_view text, Value subject) {
    auto program = anchored_program(record, true);
    if (!program) return std::unexpected(std::move(program.error()));
    return single_match(vm, record.fullmatch_regex, text, subject);
}

// ---- scanning ------------------------------------------------------------------------------

std::expected<Value, RunError> pattern_findall(VM& vm, PatternRecord& record, std::string_view text) {
    const Program& program = *record.regex;
    const size_t n = program.group_count() - 1;
    // Each item is made as the walk finds its match: the whole match, the one group, or a tuple
    // of the groups (a group that did not take part is the empty string).
    HeapGuard<std::vector<Value>> items(std::vector<Value>{}, vm.heap);
    std::vector<Value> groups(n > 1 ? n : 0);
    auto group_text = [&](const std::vector<size_t>& spans, size_t g) {
        const Slice s = group_slice(spans, g);
        return s.start == kNoPos ? text.substr(0, 0) : text.substr(s.start, s.length);
    };
    auto walked = walk_matches(vm, program, text, [&](const std::vector<size_t>& spans) -> std::expected<bool, RunError> {
        if (auto e = item_time_check(vm, items->size())) return std::unexpected(std::move(*e));
        if (auto e = growth_check(vm, items.get(), 1, 16)) return std::unexpected(std::move(*e));
        if (n <= 1) {
            items->push_back(str_value_from_slice(group_text(spans, n), vm.heap));
            return true;
        }
        for (size_t g = 0; g < n; ++g) groups[g] = str_value_from_slice(group_text(spans, g + 1), vm.heap);
        items->push_back(allocate_tuple(groups, vm.heap));
        return true;
    });
    if (!walked) return std::unexpected(std::move(walked.error()));
    return allocate_list(items.take(), vm.heap);
}

std::expected<Value, RunError> pattern_finditer(VM& vm, PatternRecord& record, std::string_view text, Value subject) {
    const Program& program = *record.regex;
    const size_t width = 2 * program.group_count();
    // The matches' spans go straight into the records their match objects will share, up to
    // 4,096 matches a record (a match kept alone keeps no more than that alive).
    constexpr size_t kMatchesPerRecord = 4096;
    std::vector<std::shared_ptr<ReMatchSpans>> records;
    size_t matches = 0;
    auto walked = walk_matches(vm, program, text, [&](const std::vector<size_t>& spans) -> std::expected<bool, RunError> {
        if (auto e = item_time_check(vm, matches)) return std::unexpected(std::move(*e));
        if (matches % kMatchesPerRecord == 0) {
            records.push_back(std::make_shared<ReMatchSpans>());
            records.back()->program = record.regex;
        }
        std::vector<size_t>& into = records.back()->spans;
        if (auto e = growth_check(vm, into, width, 12)) return std::unexpected(std::move(*e));
        into.insert(into.end(), spans.begin(), spans.end());
        ++matches;
        return true;
    });
    if (!walked) return std::unexpected(std::move(walked.error()));
    // The match objects' size, estimated before any exists.
    uint64_t names_bytes = 0;
    for (const auto& [name, number] : program.group_names()) names_bytes += name.size();
    uint64_t group_bytes = 0;
    for (const auto& r : records)
        for (size_t k = 0; k + 1 < r->spans.size(); k += 2)
            if (r->spans[k] != kNoPos && r->spans[k + 1] != kNoPos) group_bytes += r->spans[k + 1] - r->spans[k];
    const uint64_t each = 224 + 48 * program.group_count() + 32 * program.group_names().size() + names_bytes;
    if (auto e = memory_room_error(vm, matches, each)) return std::unexpected(std::move(*e));
    if (auto e = memory_room_error(vm, group_bytes, 1)) return std::unexpected(std::move(*e));
    const bool ascii = text_all_ascii(text);
    std::vector<Value> items;
    items.reserve(matches);
    // The matches come in subject order: over a non-ASCII subject their code-point spans are
    // counted in one forward pass, not each from the start.
    size_t counted_to = 0;
    int64_t counted = 0;
    for (size_t m = 0; m < matches; ++m) {
        const std::shared_ptr<ReMatchSpans>& into = records[m / kMatchesPerRecord];
        const auto index = static_cast<uint32_t>(m % kMatchesPerRecord);
        if (!ascii) {
            const size_t* span = into->of(index);
            counted += code_points_between(text, counted_to, span[0]);
            counted_to = span[0];
            into->char_spans.emplace_back(counted, counted + code_points_between(text, span[0], span[1]));
        }
        items.push_back(new_match(vm, into, index, subject, ascii));
    }
    return allocate_list(std::move(items), vm.heap);
}

std::expected<Value, RunError> pattern_split(VM& vm, PatternRecord& record, std::string_view text, int64_t maxsplit) {
    if (maxsplit < 0) return string_list_from_slices(vm, text, {Slice{0, text.size()}});
    const Program& program = *record.regex;
    const size_t n = program.group_count() - 1;
    std::vector<Slice> pieces;
    size_t from = 0;
    int64_t splits = 0;
    auto walked = walk_matches(vm, program, text, [&](const std::vector<size_t>& spans) -> std::expected<bool, RunError> {
        if (maxsplit > 0 && splits >= maxsplit) return false;
        for (size_t g = 0; g <= n; ++g) {
            if (auto e = item_time_check(vm, pieces.size())) return std::unexpected(std::move(*e));
            if (auto e = growth_check(vm, pieces, 1, 16)) return std::unexpected(std::move(*e));
            pieces.push_back(g == 0 ? Slice{from, spans[0] - from} : group_slice(spans, g));
        }
        from = spans[1];
        ++splits;
        return true;
    });
    if (!walked) return std::unexpected(std::move(walked.error()));
    pieces.push_back(Slice{from, text.size() - from});
    return string_list_from_slices(vm, text, pieces);
}

// ---- substitution --------------------------------------------------------------------------

std::expected<std::string, RunError> convert_replacement_template(std::string_view text) {
    if (text.find('\\') == std::string_view::npos && text.find('$') == std::string_view::npos) return std::string(text);
    const std::u32string chars = ucd::to_utf32(text);
    std::string out;
    out.reserve(text.size() + 8);
    auto is_octal = [](char32_t c) { return c >= '0' && c <= '7'; };
    auto is_digit = [](char32_t c) { return c >= '0' && c <= '9'; };
    auto put_char = [&](char32_t c) {
        if (c == '$')
            out += "$$";
        else
            ucd::append_utf8(out, c);
    };
    const size_t n = chars.size();
    for (size_t i = 0; i < n;) {
        const char32_t c = chars[i];
        if (c != '\\') {
            put_char(c);
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            out += '\\';
            ++i;
            continue;
        }
        const char32_t d = chars[i + 1];
        if (d == '\\') {
            out += '\\';
            i += 2;
            continue;
        }
        if (d == 'g') {
            if (i + 2 < n && chars[i + 2] == '<') {
                const size_t close = chars.find(U'>', i + 3);
                if (close == std::u32string::npos) {
                    out += ucd::to_utf8(std::u32string_view(chars).substr(i));
                    break;
                }
                out += "${";
                out += ucd::to_utf8(std::u32string_view(chars).substr(i + 3, close - i - 3));
                out += '}';
                i = close + 1;
                continue;
            }
            out += "\\g";
            i += 2;
            continue;
        }
        if (d == '0') {
            uint32_t v = 0;
            size_t k = i + 2;
            while (k < n && k < i + 4 && is_octal(chars[k])) v = v * 8 + (chars[k++] - '0');
            put_char(v);
            i = k;
            continue;
        }
        if (d >= '1' && d <= '9') {
            if (is_octal(d) && i + 3 < n && is_octal(chars[i + 2]) && is_octal(chars[i + 3])) {
                const uint32_t v = (d - '0') * 64 + (chars[i + 2] - '0') * 8 + (chars[i + 3] - '0');
                if (v > 255)
                    return std::unexpected(RunError::exc(
                        ExcType::RePatternError,
                        fmt::format("octal escape value \\{} outside of range 0-0o377 at position {}",
                                    ucd::to_utf8(std::u32string_view(chars).substr(i + 1, 3)), i)));
                put_char(v);
                i += 4;
                continue;
            }
            // A group number of one or two digits; what follows stays literal.
            out += "${";
            out += static_cast<char>(d);
            size_t k = i + 2;
            if (k < n && is_digit(chars[k])) out += static_cast<char>(chars[k++]);
            out += '}';
            i = k;
            continue;
        }
        out += '\\';
        i += 1;  // the character after the backslash is read normally
    }
    return out;
}

namespace {

// A converted template as pieces: literal text, or a group (kNoPos: a reference that gives
// nothing).
struct TemplatePiece {
    std::string literal;
    size_t group = kNoPos;
    bool is_group = false;
};

bool is_name_char(char32_t c) { return c == '_' || re_engine::is_word_char(c, false); }

size_t resolve_group(const Program& program, std::string_view name) {
    for (const auto& [n, number] : program.group_names())
        if (n == name) return number;
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        uint64_t v = 0;
        for (char c : name) {
            if (__builtin_mul_overflow(v, uint64_t{10}, &v) || __builtin_add_overflow(v, uint64_t(c - '0'), &v)) return kNoPos;
        }
        if (v < program.group_count()) return static_cast<size_t>(v);
    }
    return kNoPos;
}

std::vector<TemplatePiece> parse_template(const Program& program, std::string_view t) {
    std::vector<TemplatePiece> pieces;
    std::string literal;
    auto flush = [&] {
        if (!literal.empty()) pieces.push_back(TemplatePiece{std::move(literal), kNoPos, false});
        literal.clear();
    };
    auto name_run = [&](size_t from) {
        size_t k = from;
        while (k < t.size()) {
            size_t q = k;
            const char32_t c = ucd::decode_utf8(t, q);
            if (!is_name_char(c)) break;
            k = q;
        }
        return k;
    };
    for (size_t i = 0; i < t.size();) {
        if (t[i] != '$') {
            literal += t[i++];
            continue;
        }
        if (i + 1 < t.size() && t[i + 1] == '$') {
            literal += '$';
            i += 2;
            continue;
        }
        if (i + 1 < t.size() && t[i + 1] == '{') {
            const size_t end = name_run(i + 2);
            if (end > i + 2 && end < t.size() && t[end] == '}') {
                flush();
                pieces.push_back(TemplatePiece{{}, resolve_group(program, t.substr(i + 2, end - i - 2)), true});
                i = end + 1;
                continue;
            }
        } else {
            const size_t end = name_run(i + 1);
            if (end > i + 1) {
                flush();
                pieces.push_back(TemplatePiece{{}, resolve_group(program, t.substr(i + 1, end - i - 1)), true});
                i = end;
                continue;
            }
        }
        literal += '$';
        ++i;
    }
    flush();
    return pieces;
}

}  // namespace

std::expected<Value, RunError> pattern_sub(VM& vm, PatternRecord& record, std::string_view replacement,
                                           std::string_view text, uint64_t count) {
    auto converted = convert_replacement_template(replacement);
    if (!converted) return std::unexpected(std::move(converted.error()));
    const Program& program = *record.regex;
    const std::vector<TemplatePiece> pieces = parse_template(program, *converted);
    std::string out;
    size_t pos = 0;
    uint64_t done = 0;
    const bool limited = vm.heap.tracker().limits.max_memory.has_value();
    auto walked = walk_matches(vm, program, text, [&](const std::vector<size_t>& spans) -> std::expected<bool, RunError> {
        if (count != 0 && done >= count) return false;
        if (auto e = item_time_check(vm, done)) return std::unexpected(std::move(*e));
        out.append(text.substr(pos, spans[0] - pos));
        for (const TemplatePiece& p : pieces) {
            if (!p.is_group) {
                out += p.literal;
            } else if (p.group != kNoPos && spans[2 * p.group] != kNoPos && spans[2 * p.group + 1] != kNoPos) {
                out.append(text.substr(spans[2 * p.group], spans[2 * p.group + 1] - spans[2 * p.group]));
            }
        }
        pos = spans[1];
        ++done;
        const uint64_t projected = out.size() + (text.size() - pos);
        if (limited && projected > ResourceTracker::kLargeResultThreshold)
            if (auto e = memory_room_error(vm, projected, 1)) return std::unexpected(std::move(*e));
        return true;
    });
    if (!walked) return std::unexpected(std::move(walked.error()));
    out.append(text.substr(pos));
    return str_value_from_string(std::move(out), vm.heap);
}

std::expected<int64_t, RunError> maxsplit_from_value(VM& vm, std::optional<Value> value) {
    if (!value) return 0;
    const Value v = *value;
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1 : 0;
    if (v.is_int()) return v.as_int();
    const bool big = v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt);
    if (big) {
        vm.release(v);
        return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"));
    }
    RunError e = RunError::exc(ExcType::TypeError,
                               fmt::format("'{}' object cannot be interpreted as an integer", value_type_name(vm, v)));
    vm.release(v);
    return std::unexpected(std::move(e));
}

std::expected<std::optional<uint64_t>, RunError> replacement_count_from_value(VM& vm, std::optional<Value> value) {
    auto n = maxsplit_from_value(vm, value);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n < 0) return std::optional<uint64_t>();
    return std::optional<uint64_t>(static_cast<uint64_t>(*n));
}

}  // namespace orvik
