// The re module: its nine functions, the resolution of pattern arguments through the compile
// cache, and escape.
#include "orvik/modules/re/re_module.h"

#include <fmt/format.h>

#include <array>
#include <cstring>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/types/library.h"
#include "orvik/types/str_value.h"
#include "orvik_hash/siphash.h"
#include "orvik_platform/clock.h"

namespace orvik {

namespace {

bool is_bytes(const Value& v) {
    return v.is(ValueKind::InternBytes) || (v.is_ref() && v.entry()->kind() == HeapKind::Bytes);
}
bool is_big_int(const Value& v) {
    return v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt);
}

}  // namespace

// ---- the cache -------------------------------------------------------------------------------

PatternCache::PatternCache() {
    std::array<std::byte, 32> seed{};
    platform::system_random(seed);
    std::memcpy(keys.data(), seed.data(), sizeof keys);
}

uint64_t PatternCache::hash(std::string_view text, uint16_t flags) const {
    const uint64_t h = hash::siphash13(text, keys[0], keys[1] ^ text.size());
    uint8_t tail[10];
    std::memcpy(tail, &h, 8);
    std::memcpy(tail + 8, &flags, 2);
    return hash::siphash13(std::span<const uint8_t>(tail, sizeof tail), keys[2], keys[3]);
}

std::shared_ptr<PatternRecord> PatternCache::lookup(std::string_view text, uint16_t flags, uint64_t h, size_t& target) const {
    const size_t home = h & 0xFF;
    target = home;
    for (size_t k = home; k < home + 5 && k < kSlots; ++k) {
        const Slot& s = slots[k];
        if (!s.record) {
            target = k;
            return nullptr;
        }
        if (s.hash == h && s.record->flags == flags && s.record->pattern == text) return s.record;
    }
    return nullptr;
}

void PatternCache::insert(size_t target, uint64_t h, std::shared_ptr<PatternRecord> record) {
    slots[target] = Slot{h, std::move(record)};
}

namespace {

PatternCache& cache_of(VM& vm) {
    if (!vm.re_cache) vm.re_cache = std::make_shared<PatternCache>();
    return *vm.re_cache;
}

}  // namespace

std::expected<std::shared_ptr<PatternRecord>, RunError> compile_text_pattern(VM& vm, std::string_view text, uint16_t flags) {
    auto uncached = [&]() -> std::expected<std::shared_ptr<PatternRecord>, RunError> {
        auto record = build_pattern_record(text, flags, std::nullopt);
        if (!record) return std::unexpected(std::move(record.error().error));
        return std::move(*record);
    };
    if (text.size() > kPatternCacheMaxText) return uncached();
    PatternCache& cache = cache_of(vm);
    const uint64_t h = cache.hash(text, flags);
    size_t target = 0;
    if (std::shared_ptr<PatternRecord> hit = cache.lookup(text, flags, h, target)) return hit;
    auto record = build_pattern_record(text, flags, kPatternCacheSizeLimit);
    if (!record) {
        if (record.error().size_exceeded) return uncached();
        return std::unexpected(std::move(record.error().error));
    }
    cache.insert(target, h, *record);
    return std::move(*record);
}

// ---- resolution ------------------------------------------------------------------------------

namespace {

// A pattern argument resolved: the caller's Pattern object (held) or a record of its own.
struct ResolvedPattern {
    std::shared_ptr<PatternRecord> record;
    std::optional<Value> object;

    void release(VM& vm) {
        if (object) vm.release(*object);
        object.reset();
    }
};

std::expected<ResolvedPattern, RunError> resolve_pattern(VM& vm, Value pattern, Value flags_value) {
    std::optional<std::string> text;
    if (std::optional<std::string_view> t = str_value_text(pattern, vm.heap, vm.interns)) {
        text = std::string(*t);
        vm.release(pattern);
    } else if (!(pattern.is_ref() && pattern.entry()->kind() == HeapKind::RePattern)) {
        vm.release(pattern);
        vm.release(flags_value);
        return std::unexpected(type_error("first argument must be string or compiled pattern"));
    }
    auto fail = [&](RunError e) -> std::expected<ResolvedPattern, RunError> {
        if (!text) vm.release(pattern);
        vm.release(flags_value);
        return std::unexpected(std::move(e));
    };
    uint16_t flags = 0;
    if (flags_value.is(ValueKind::Bool)) {
        flags = flags_value.as_bool() ? 1 : 0;
    } else if (flags_value.is_int()) {
        const int64_t f = flags_value.as_int();
        if (f < 0 || f > 65535) return fail(type_error("flags must be a non-negative integer"));
        flags = static_cast<uint16_t>(f);
    } else if (is_big_int(flags_value)) {
        return fail(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int"));
    } else {
        return fail(type_error(fmt::format("unsupported operand type(s) for &: '{}' and 'int'", value_type_name(vm, flags_value))));
    }
    vm.release(flags_value);
    if (!text) {
        if (flags != 0) {
            vm.release(pattern);
            return std::unexpected(RunError::exc(ExcType::ValueError, "cannot process flags argument with a compiled pattern"));
        }
        return ResolvedPattern{pattern.entry()->data<RePattern>().record, pattern};
    }
    auto record = compile_text_pattern(vm, *text, flags);
    if (!record) return std::unexpected(std::move(record.error()));
    return ResolvedPattern{std::move(*record), std::nullopt};
}

// The text of a str subject.
std::expected<std::string_view, RunError> subject_text(VM& vm, const Value& v) {
    if (std::optional<std::string_view> t = str_value_text(v, vm.heap, vm.interns)) return *t;
    if (is_bytes(v)) return std::unexpected(type_error("cannot use a string pattern on a bytes-like object"));
    return std::unexpected(type_error(fmt::format("expected string or bytes-like object, got '{}'", value_type_name(vm, v))));
}

// The call's arguments by parameter: the common positional shapes directly, the rest through
// the binder. Absent optional parameters are none.
std::expected<std::array<std::optional<Value>, 5>, RunError> bind(VM& vm, const NativeSignature& signature, ArgValues&& args,
                                                                 size_t direct_min, size_t direct_max) {
    std::array<std::optional<Value>, 5> out{};
    const size_t p = args.positional_count();
    if (!args.has_keywords() && p >= direct_min && p <= direct_max) {
        auto sources = std::move(args).into_sources();
        for (size_t i = 0; i < p; ++i) out[i] = sources.positional.take();
        return out;
    }
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    for (size_t i = 0; i < signature.params.size(); ++i) out[i] = (*bound)[i];
    for (size_t i = 0; i < signature.params.size(); ++i) {
        if (out[i] || !signature.params[i].required) continue;
        for (auto& v : out)
            if (v) vm.release(*v);
        return std::unexpected(missing_argument_error(signature, i));
    }
    return out;
}

CallOutcome re_compile(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "compile", ArgErrorStyle::Python, {NativeParam::positional("pattern", true), NativeParam::positional("flags", false)});
    auto bound = bind(vm, kSignature, std::move(args), 1, 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto resolved = resolve_pattern(vm, *(*bound)[0], (*bound)[1].value_or(Value::integer(0)));
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    if (resolved->object) return CallResult(*resolved->object);
    RePattern object;
    object.record = std::make_shared<PatternRecord>(*resolved->record);
    return CallResult(vm.heap.allocate_value(std::move(object)));
}

using SingleOp = std::expected<Value, RunError> (*)(VM&, PatternRecord&, std::string_view, Value);

CallOutcome re_single(VM& vm, ArgValues&& args, std::string_view name, SingleOp op, bool findall) {
    static const NativeSignature kSearch = NativeSignature::make(
        "search", ArgErrorStyle::Python,
        {NativeParam::positional("pattern", true), NativeParam::positional("string", true), NativeParam::positional("flags", false)});
    static const NativeSignature kMatch = NativeSignature::make(
        "match", ArgErrorStyle::Python,
        {NativeParam::positional("pattern", true), NativeParam::positional("string", true), NativeParam::positional("flags", false)});
    static const NativeSignature kFullmatch = NativeSignature::make(
        "fullmatch", ArgErrorStyle::Python,
        {NativeParam::positional("pattern", true), NativeParam::positional("string", true), NativeParam::positional("flags", false)});
    static const NativeSignature kFindall = NativeSignature::make(
        "findall", ArgErrorStyle::Python,
        {NativeParam::positional("pattern", true), NativeParam::positional("string", true), NativeParam::positional("flags", false)});
    static const NativeSignature kFinditer = NativeSignature::make(
        "finditer", ArgErrorStyle::Python,
        {NativeParam::positional("pattern", true), NativeParam::positional("string", true), NativeParam::positional("flags", false)});
    const NativeSignature& signature = name == "search"      ? kSearch
                                       : name == "match"     ? kMatch
                                       : name == "fullmatch" ? kFullmatch
                                       : name == "findall"   ? kFindall
                                                             : kFinditer;
    auto bound = bind(vm, signature, std::move(args), 2, 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> string(*(*bound)[1], vm.heap);
    auto resolved = resolve_pattern(vm, *(*bound)[0], (*bound)[2].value_or(Value::integer(0)));
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    std::shared_ptr<PatternRecord> record = resolved->record;
    resolved->release(vm);
    auto text = subject_text(vm, string.get());
    if (!text) return std::unexpected(std::move(text.error()));
    if (findall) return outcome(pattern_findall(vm, *record, *text));
    return outcome(op(vm, *record, *text, string.get()));
}

CallOutcome re_split(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "split", ArgErrorStyle::Python,
        {NativeParam::positional("pattern", true), NativeParam::positional("string", true),
         NativeParam::positional("maxsplit", false), NativeParam::positional("flags", false)});
    auto bound = bind(vm, kSignature, std::move(args), 2, 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> string(*(*bound)[1], vm.heap);
    std::optional<Value> maxsplit_value = (*bound)[2];
    auto resolved = resolve_pattern(vm, *(*bound)[0], (*bound)[3].value_or(Value::integer(0)));
    if (!resolved) {
        if (maxsplit_value) vm.release(*maxsplit_value);
        return std::unexpected(std::move(resolved.error()));
    }
    std::shared_ptr<PatternRecord> record = resolved->record;
    resolved->release(vm);
    auto maxsplit = maxsplit_from_value(vm, maxsplit_value);
    if (!maxsplit) return std::unexpected(std::move(maxsplit.error()));
    auto text = subject_text(vm, string.get());
    if (!text) return std::unexpected(std::move(text.error()));
    return outcome(pattern_split(vm, *record, *text, *maxsplit));
}

CallOutcome re_sub(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "sub", ArgErrorStyle::Python,
        {NativeParam::positional("pattern", true), NativeParam::positional("repl", true), NativeParam::positional("string", true),
         NativeParam::positional("count", false), NativeParam::positional("flags", false)});
    auto bound = bind(vm, kSignature, std::move(args), 3, 3);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> repl(*(*bound)[1], vm.heap);
    HeapGuard<Value> string(*(*bound)[2], vm.heap);
    std::optional<Value> count_value = (*bound)[3];
    auto resolved = resolve_pattern(vm, *(*bound)[0], (*bound)[4].value_or(Value::integer(0)));
    if (!resolved) {
        if (count_value) vm.release(*count_value);
        return std::unexpected(std::move(resolved.error()));
    }
    std::shared_ptr<PatternRecord> record = resolved->record;
    resolved->release(vm);
    auto count = replacement_count_from_value(vm, count_value);
    if (!count) return std::unexpected(std::move(count.error()));
    std::optional<std::string_view> template_text = str_value_text(repl.get(), vm.heap, vm.interns);
    if (!template_text) return std::unexpected(type_error("callable replacement is not yet supported in re.sub()"));
    if (!*count) {
        auto converted = convert_replacement_template(*template_text);
        if (!converted) return std::unexpected(std::move(converted.error()));
        auto text = subject_text(vm, string.get());
        if (!text) return std::unexpected(std::move(text.error()));
        return CallResult(string.take());
    }
    auto text = subject_text(vm, string.get());
    if (!text) return std::unexpected(std::move(text.error()));
    return outcome(pattern_sub(vm, *record, *template_text, *text, **count));
}

CallOutcome re_escape(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("escape", ArgErrorStyle::Python, {NativeParam::positional("pattern", true)});
    auto bound = bind(vm, kSignature, std::move(args), 1, 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> value(*(*bound)[0], vm.heap);
    std::optional<std::string_view> text = str_value_text(value.get(), vm.heap, vm.interns);
    if (!text)
        return std::unexpected(
            type_error(fmt::format("decoding to str: need a bytes-like object, {} found", value_type_name(vm, value.get()))));
    if (text->size() > 50000 && vm.heap.tracker().limits.max_memory)
        if (auto e = memory_room_error(vm, 2 * text->size(), 1)) return std::unexpected(std::move(*e));
    return CallResult(str_value_from_string(escape_pattern_text(*text), vm.heap));
}

}  // namespace

std::string escape_pattern_text(std::string_view text) {
    static constexpr std::string_view kSpecial = "\t\n\v\f\r #$&()*+-.?[\\]^{|}~";
    std::string out;
    out.reserve(2 * text.size());
    for (char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

CallOutcome dispatch_re(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<ReFunction>(function)) {
        case ReFunction::Compile: return re_compile(vm, std::move(args));
        case ReFunction::Search: return re_single(vm, std::move(args), "search", pattern_search, false);
        case ReFunction::Match: return re_single(vm, std::move(args), "match", pattern_match, false);
        case ReFunction::Fullmatch: return re_single(vm, std::move(args), "fullmatch", pattern_fullmatch, false);
        case ReFunction::Findall: return re_single(vm, std::move(args), "findall", nullptr, true);
        case ReFunction::Sub: return re_sub(vm, std::move(args));
        case ReFunction::Split: return re_split(vm, std::move(args));
        case ReFunction::Finditer: return re_single(vm, std::move(args), "finditer", pattern_finditer, false);
        case ReFunction::Escape: return re_escape(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("re function id {}", function);
}

}  // namespace orvik
