// The Python surface of re.Pattern and re.Match objects: attributes, methods, subscription,
// repr and pattern equality.
#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/modules/re/translate.h"
#include "orvik/types/dict.h"
#include "orvik/types/library.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_types/format.h"

namespace orvik {

using re_engine::kNoPos;

namespace {

RunError no_such_group() { return RunError::exc(ExcType::IndexError, "no such group"); }

PatternRecord& record_of(const Value& v) { return *v.entry()->data<RePattern>().record; }
ReMatch& match_of(const Value& v) { return v.entry()->data<ReMatch>(); }

std::string_view subject_text(VM& vm, const ReMatch& m) {
    std::optional<std::string_view> text = str_value_text(m.subject, vm.heap, vm.interns);
    ORVIK_ASSERT_MSG(text.has_value(), "subject is always a str");
    return *text;
}

std::string repr_text(std::string_view text) {
    std::string out;
    types::StringSink sink(out);
    (void)types::repr_str(text, sink);
    return out;
}

// ---- patterns ----

// The one positional subject of search, match, fullmatch, findall and finditer.
std::expected<Value, RunError> one_subject(VM& vm, ArgValues&& args, std::string_view method) {
    if (args.positional_count() != 1 || args.has_keywords()) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("{}() takes exactly one argument ({} given)", method, given)));
    }
    return std::move(args).into_sources().positional.take();
}

std::expected<std::string_view, RunError> expect_str(VM& vm, const Value& v) {
    if (std::optional<std::string_view> text = str_value_text(v, vm.heap, vm.interns)) return *text;
    return std::unexpected(type_error(fmt::format("expected string, not {}", value_type_name(vm, v))));
}

}  // namespace

CallOutcome call_pattern_method(VM& vm, const Value& pattern, StrKey name, ArgValues&& args) {
    const std::string_view method = name.as_str(vm.interns);
    // The record stays alive while the pattern object does; hold it for the call.
    std::shared_ptr<PatternRecord> record = pattern.entry()->data<RePattern>().record;
    using Single = std::expected<Value, RunError> (*)(VM&, PatternRecord&, std::string_view, Value);
    Single single = nullptr;
    std::string_view shown;
    if (method == "search") single = pattern_search, shown = "Pattern.search";
    else if (method == "match") single = pattern_match, shown = "Pattern.match";
    else if (method == "fullmatch") single = pattern_fullmatch, shown = "Pattern.fullmatch";
    else if (method == "finditer") single = pattern_finditer, shown = "Pattern.finditer";
    if (single || method == "findall") {
        if (!single) shown = "Pattern.findall";
        auto subject = one_subject(vm, std::move(args), shown);
        if (!subject) return std::unexpected(std::move(subject.error()));
        HeapGuard<Value> held(*subject, vm.heap);
        auto text = expect_str(vm, held.get());
        if (!text) return std::unexpected(std::move(text.error()));
        if (single) return outcome(single(vm, *record, *text, held.get()));
        return outcome(pattern_findall(vm, *record, *text));
    }
    if (method == "split") {
        static const NativeSignature kSignature = NativeSignature::make(
            "split", ArgErrorStyle::Python, {NativeParam::positional("string", true), NativeParam::positional("maxsplit", false)});
        auto bound = bind_native_values(kSignature, std::move(args), vm);
        if (!bound) return std::unexpected(std::move(bound.error()));
        HeapGuard<Value> string((*bound)[0].value_or(Value::none()), vm.heap);
        if (!(*bound)[0]) return std::unexpected(missing_argument_error(kSignature, 0));
        auto maxsplit = maxsplit_from_value(vm, (*bound)[1]);
        if (!maxsplit) return std::unexpected(std::move(maxsplit.error()));
        auto text = expect_str(vm, string.get());
        if (!text) return std::unexpected(std::move(text.error()));
        return outcome(pattern_split(vm, *record, *text, *maxsplit));
    }
    if (method == "sub") {
        static const NativeSignature kSignature = NativeSignature::make(
            "sub", ArgErrorStyle::Python,
            {NativeParam::positional("repl", true), NativeParam::positional("string", true), NativeParam::positional("count", false)});
        auto bound = bind_native_values(kSignature, std::move(args), vm);
        if (!bound) return std::unexpected(std::move(bound.error()));
        HeapGuard<Value> repl((*bound)[0].value_or(Value::none()), vm.heap);
        HeapGuard<Value> string((*bound)[1].value_or(Value::none()), vm.heap);
        if (!(*bound)[0] || !(*bound)[1]) {
            if ((*bound)[2]) vm.release(*(*bound)[2]);
            return std::unexpected(missing_argument_error(kSignature, (*bound)[0] ? 1 : 0));
        }
        auto count = replacement_count_from_value(vm, (*bound)[2]);
        if (!count) return std::unexpected(std::move(count.error()));
        std::optional<std::string_view> template_text = str_value_text(repl.get(), vm.heap, vm.interns);
        if (!template_text) return std::unexpected(type_error("callable replacement is not yet supported in re.sub()"));
        if (!*count) {
            auto converted = convert_replacement_template(*template_text);
            if (!converted) return std::unexpected(std::move(converted.error()));
            auto text = expect_str(vm, string.get());
            if (!text) return std::unexpected(std::move(text.error()));
            return CallResult(string.take());
        }
        auto text = expect_str(vm, string.get());
        if (!text) return std::unexpected(std::move(text.error()));
        return outcome(pattern_sub(vm, *record, *template_text, *text, **count));
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute("re.Pattern", method));
}

std::expected<Value, RunError> pattern_getattr(VM& vm, const Value& pattern, std::string_view name) {
    const PatternRecord& record = record_of(pattern);
    if (name == "flags") return Value::integer(record.flags);
    if (name == "pattern") return str_value_from_slice(record.pattern, vm.heap);
    return std::unexpected(attribute_error_no_attribute("re.Pattern", name));
}

std::string pattern_repr(VM&, const Value& pattern) {
    const PatternRecord& record = record_of(pattern);
    std::string out = "re.compile(" + repr_text(record.pattern);
    uint32_t flags = record.flags;
    // A str pattern's UNICODE flag is its default and is not shown (a str pattern cannot hold it
    // with ASCII, and LOCALE is refused for str patterns).
    if (!(flags & (kReAscii | kReLocale))) flags &= ~kReUnicode;
    static constexpr std::pair<uint32_t, std::string_view> kNames[] = {
        {kReIgnoreCase, "re.IGNORECASE"}, {kReLocale, "re.LOCALE"}, {kReMultiline, "re.MULTILINE"},
        {kReDotAll, "re.DOTALL"},         {kReUnicode, "re.UNICODE"}, {kReVerbose, "re.VERBOSE"},
        {128, "re.DEBUG"},                {kReAscii, "re.ASCII"}};
    std::string names;
    uint32_t left = flags;
    for (const auto& [bit, text] : kNames) {
        if (!(flags & bit)) continue;
        left &= ~bit;
        if (!names.empty()) names += '|';
        names += text;
    }
    if (left) {
        if (!names.empty()) names += '|';
        names += fmt::format("0x{:x}", left);
    }
    if (!names.empty()) out += ", " + names;
    return out + ")";
}

std::optional<bool> pattern_eq_value(const Value& pattern, const Value& other) {
    if (!other.is_ref() || other.entry()->kind() != HeapKind::RePattern) return std::nullopt;
    const PatternRecord& a = record_of(pattern);
    const PatternRecord& b = record_of(other);
    return a.pattern == b.pattern && a.flags == b.flags;
}

// ---- matches ----

namespace {

const size_t* spans_of(const ReMatch& m) { return m.spans->of(m.index); }
const re_engine::Program& program_of(const ReMatch& m) { return *m.spans->program; }
size_t group_count(const ReMatch& m) { return program_of(m).group_count() - 1; }

int64_t char_index(VM& vm, const ReMatch& m, size_t byte) {
    if (m.all_ascii) return static_cast<int64_t>(byte);
    return code_points_between(subject_text(vm, m), 0, byte);
}

std::pair<int64_t, int64_t> match_char_span(VM& vm, const ReMatch& m) {
    const size_t* spans = spans_of(m);
    if (m.all_ascii) return {static_cast<int64_t>(spans[0]), static_cast<int64_t>(spans[1])};
    std::vector<std::pair<int64_t, int64_t>>& counted = m.spans->char_spans;
    // A finditer counted every match's span as it made them; a single match counts on first use.
    if (m.index >= counted.size()) {
        const int64_t start = char_index(vm, m, spans[0]);
        counted.emplace_back(start, start + code_points_between(subject_text(vm, m), spans[0], spans[1]));
    }
    return counted[m.index];
}

std::expected<Value, RunError> group_by_index(VM& vm, const ReMatch& m, int64_t g) {
    if (g < 0 || static_cast<uint64_t>(g) > group_count(m)) return std::unexpected(no_such_group());
    const size_t* spans = spans_of(m);
    const size_t s = spans[2 * g], e = spans[2 * g + 1];
    if (s == kNoPos || e == kNoPos) return Value::none();
    return str_value_from_slice(subject_text(vm, m).substr(s, e - s), vm.heap);
}

std::expected<Value, RunError> group_by_value(VM& vm, const ReMatch& m, const Value& key) {
    if (key.is(ValueKind::Bool)) return group_by_index(vm, m, key.as_bool() ? 1 : 0);
    if (key.is_int()) return group_by_index(vm, m, key.as_int());
    if (std::optional<std::string_view> name = str_value_text(key, vm.heap, vm.interns)) {
        for (const auto& [n, number] : program_of(m).group_names())
            if (n == *name) return group_by_index(vm, m, number);
    }
    return std::unexpected(no_such_group());
}

// `group` with the given keys: the whole match, one group, or a tuple of them.
std::expected<Value, RunError> match_group(VM& vm, const ReMatch& m, std::span<const Value> keys) {
    if (keys.empty()) return group_by_index(vm, m, 0);
    if (keys.size() == 1) return group_by_value(vm, m, keys[0]);
    std::vector<Value> items;
    items.reserve(keys.size());
    for (const Value& key : keys) {
        auto item = group_by_value(vm, m, key);
        if (!item) {
            for (Value v : items) vm.release(v);
            return std::unexpected(std::move(item.error()));
        }
        items.push_back(*item);
    }
    return allocate_tuple(items, vm.heap);
}

// `start`, `end` or `span` of group `g`.
std::expected<Value, RunError> match_position(VM& vm, const ReMatch& m, StaticStrings method, int64_t g) {
    int64_t start = -1, end = -1;
    if (g == 0) {
        std::tie(start, end) = match_char_span(vm, m);
    } else if (g > 0 && static_cast<uint64_t>(g) <= group_count(m)) {
        const size_t* spans = spans_of(m);
        const size_t s = spans[2 * g], e = spans[2 * g + 1];
        if (s != kNoPos && e != kNoPos) {
            start = char_index(vm, m, s);
            end = char_index(vm, m, e);
        }
    } else {
        return std::unexpected(no_such_group());
    }
    if (method == StaticStrings::Start) return Value::integer(start);
    if (method == StaticStrings::End) return Value::integer(end);
    const Value pair[] = {Value::integer(start), Value::integer(end)};
    return allocate_tuple(pair, vm.heap);
}

// The group number a start, end or span argument gives: a bool or an int, else "no such group".
std::expected<int64_t, RunError> group_number(const Value& v) {
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1 : 0;
    if (v.is_int()) return v.as_int();
    return std::unexpected(no_such_group());
}

std::string_view position_method_name(StaticStrings method) {
    return method == StaticStrings::Start ? "start" : method == StaticStrings::End ? "end" : "span";
}

// The group argument of start, end and span.
std::expected<int64_t, RunError> group_index_arg(VM& vm, ArgValues&& args, StaticStrings method) {
    const size_t given = args.positional_count();
    if (given > 1 || args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(
            type_error(fmt::format("re.Match.{} expected at most 1 argument, got {}", position_method_name(method), given)));
    }
    if (given == 0) {
        drop_with_heap(std::move(args), vm.heap);
        return 0;
    }
    HeapGuard<Value> v(std::move(args).into_sources().positional.take(), vm.heap);
    return group_number(v.get());
}

}  // namespace

CallOutcome call_match_method(VM& vm, const Value& match, StrKey name, ArgValues&& args) {
    const ReMatch& m = match_of(match);
    const auto method = static_cast<StaticStrings>(name.static_string_id(vm.interns));
    switch (method) {
        case StaticStrings::Group: {
            auto positional = std::move(args).positional_only("re.Match.group", vm.heap);
            if (!positional) return std::unexpected(std::move(positional.error()));
            std::vector<Value> keys;
            keys.reserve(positional->size());
            while (!positional->empty()) keys.push_back(positional->take());
            auto result = match_group(vm, m, keys);
            for (Value k : keys) vm.release(k);
            return outcome(std::move(result));
        }
        case StaticStrings::Groups: {
            if (auto checked = std::move(args).check_no_args("re.Match.groups", vm.heap); !checked)
                return std::unexpected(std::move(checked.error()));
            std::vector<Value> items;
            for (size_t g = 1; g <= group_count(m); ++g) items.push_back(*group_by_index(vm, m, static_cast<int64_t>(g)));
            return CallResult(allocate_tuple(items, vm.heap));
        }
        case StaticStrings::Groupdict: {
            static const NativeSignature kSignature =
                NativeSignature::make("groupdict", ArgErrorStyle::Python, {NativeParam::positional("default", false)});
            auto bound = bind_native_values(kSignature, std::move(args), vm);
            if (!bound) return std::unexpected(std::move(bound.error()));
            HeapGuard<Value> fallback((*bound)[0].value_or(Value::none()), vm.heap);
            std::vector<ValuePair> pairs;
            for (const auto& [n, number] : program_of(m).group_names()) {
                Value item = *group_by_index(vm, m, number);
                if (item.is(ValueKind::None)) item = share(fallback.get());
                pairs.emplace_back(str_value_from_slice(n, vm.heap), item);
            }
            auto dict = dict_from_pairs(std::move(pairs), vm);
            if (!dict) return std::unexpected(std::move(dict.error()));
            return CallResult(vm.heap.allocate_value(std::move(*dict)));
        }
        case StaticStrings::Start:
        case StaticStrings::End:
        case StaticStrings::Span: {
            auto g = group_index_arg(vm, std::move(args), method);
            if (!g) return std::unexpected(std::move(g.error()));
            return outcome(match_position(vm, m, method, *g));
        }
        default: break;
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute("re.Match", name.as_str(vm.interns)));
}

std::optional<std::expected<Value, RunError>> call_match_method_direct(VM& vm, const Value& match, uint16_t method,
                                                                       std::span<const Value> args) {
    const ReMatch& m = match_of(match);
    switch (static_cast<StaticStrings>(method)) {
        case StaticStrings::Group: return match_group(vm, m, args);
        case StaticStrings::Start:
        case StaticStrings::End:
        case StaticStrings::Span: {
            if (args.size() > 1) return std::nullopt;
            auto g = args.empty() ? std::expected<int64_t, RunError>(0) : group_number(args[0]);
            if (!g) return std::unexpected(std::move(g.error()));
            return match_position(vm, m, static_cast<StaticStrings>(method), *g);
        }
        default: return std::nullopt;
    }
}

std::expected<Value, RunError> match_getattr(VM&, const Value& match, std::string_view name) {
    if (name == "string") return share(match_of(match).subject);
    return std::unexpected(attribute_error_no_attribute("re.Match", name));
}

std::expected<Value, RunError> match_getitem(VM& vm, const Value& match, const Value& key) {
    return group_by_value(vm, match_of(match), key);
}

std::string match_repr(VM& vm, const Value& match) {
    const ReMatch& m = match_of(match);
    const auto [start, end] = match_char_span(vm, m);
    const size_t* spans = spans_of(m);
    const std::string_view text = subject_text(vm, m).substr(spans[0], spans[1] - spans[0]);
    return fmt::format("<re.Match object; span=({}, {}), match={}>", start, end, repr_text(text));
}

}  // namespace orvik
