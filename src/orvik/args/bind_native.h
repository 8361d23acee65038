// Binding a call's arguments to the parameters of a native callable.
//
// Every native callable with named parameters declares them once, in a static `NativeSignature`
// (made by `NativeSignature::make`, normally a function-local static). `bind_native_args` fills
// an `ArgSlots` from a call's `ArgValues`: one optional slot per parameter, the surplus
// positional values (`*args`), the unmatched keywords (`**kwargs`) and a stash of deferred
// errors. The callable then builds: it takes the slots in declaration order, converts each, and
// finally takes the stashed error (`ArgSlots::take_error`), so that the two deferred styles
// report a missing or badly typed argument before a duplicate or unknown keyword.
//
// The messages follow CPython's wording for the same callable; `ArgErrorStyle` picks the family.
// Keywords are matched by their static-string ids, never by text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The message families: as for a function written in Python; the builtins' "expected at most" /
// "takes at least" forms; two styles that defer duplicate and unknown keywords (one says
// "function", one the callable's name); and two that take no keywords at all ("takes exactly" /
// "expected" forms).
enum class ArgErrorStyle : uint8_t {
    Python = 0,
    Builtin = 1,
    AnonymousDeferred = 2,
    NamedDeferred = 3,
    PositionalTakes = 4,
    PositionalExpected = 5,
};

enum class NativeParamKind : uint8_t { PositionalOnly = 0, PositionalOrKeyword = 1, KeywordOnly = 2 };

struct NativeParam {
    std::string_view name;
    uint16_t static_id = 0xFFFF;  // the key keywords match; 0xFFFF: cannot be named
    bool required = false;
    NativeParamKind kind = NativeParamKind::PositionalOrKeyword;

    // A positional-only parameter; `keyed` gives it its name's static id, so that naming it by
    // keyword is the positional-only error rather than an unknown keyword.
    static constexpr NativeParam positional_only(std::string_view name, bool required, bool keyed = false) {
        return {name, static_cast<uint16_t>(keyed ? 0 : 0xFFFF), required, NativeParamKind::PositionalOnly};
    }
    static constexpr NativeParam positional(std::string_view name, bool required) {
        return {name, 0, required, NativeParamKind::PositionalOrKeyword};
    }
    static constexpr NativeParam keyword_only(std::string_view name) {
        return {name, 0, false, NativeParamKind::KeywordOnly};
    }
};

// The optional behaviours of a descriptor.
struct NativeFlags {
    std::optional<std::string_view> error_name = std::nullopt;  // shown by the no-keywords and unknown-keyword texts
    bool accepts_var_args = false;
    bool accepts_var_kwargs = false;
    bool check_total = false;        // p + k is checked against N first
    bool expected_at_most = false;   // too many positional values without keywords: "expected at most"
    bool no_keywords = false;        // any keyword fails at once
};

inline constexpr size_t kMaxNativeParams = 16;

struct NativeSignature {
    std::optional<std::string_view> error_name;
    std::string_view name;
    std::vector<NativeParam> params;
    uint64_t max_positional = 0;
    uint64_t min_positional = 0;
    uint64_t min_positional_only = 0;
    ArgErrorStyle style = ArgErrorStyle::Python;
    bool has_keyword_only = false;  // kept for the two deferred styles only
    bool accepts_var_args = false;
    bool accepts_var_kwargs = false;
    bool check_total = false;
    bool expected_at_most = false;
    bool no_keywords = false;

    // The descriptor of `params`: the counts derived, the static ids of the names filled in
    // (none with `no_keywords`). A malformed list (a keyword-only parameter before a positional
    // one, a required keyword-only parameter, a name that is not a static string) stops the
    // worker: descriptors are the program's own.
    static NativeSignature make(std::string_view name, ArgErrorStyle style, std::initializer_list<NativeParam> params,
                                NativeFlags flags = {});

    std::string_view shown_error_name() const { return error_name.value_or(name); }
};

// The errors the deferred styles keep until the build step is done: the first unknown keyword,
// and the duplicate of the lowest parameter index.
struct DeferredArgErrors {
    std::optional<RunError> unexpected_keyword;
    std::optional<std::pair<size_t, RunError>> duplicate;
};

// The slot record of one call: owns every value in it (release with `drop_with_heap`).
class ArgSlots {
public:
    explicit ArgSlots(const NativeSignature& signature);
    ArgSlots(ArgSlots&&) noexcept = default;
    ArgSlots(const ArgSlots&) = delete;
    ArgSlots& operator=(const ArgSlots&) = delete;

    size_t size() const { return signature_->params.size(); }
    const NativeSignature& signature() const { return *signature_; }
    // Whether parameter `i` was given.
    bool has(size_t i) const { return slot(i).has_value(); }
    // Moves the value of parameter `i` out (none when it was not given).
    std::optional<Value> take(size_t i) { return std::exchange(slot(i), std::nullopt); }
    std::optional<Value>& slot(size_t i);
    const std::optional<Value>& slot(size_t i) const;
    // Removes the stash: its duplicate error if any, else its unknown-keyword error.
    std::optional<RunError> take_error();

    std::vector<Value> var_args;
    std::vector<std::pair<Value, Value>> var_kwargs;
    std::unique_ptr<DeferredArgErrors> deferred;

private:
    std::array<std::optional<Value>, kMaxNativeParams> slots_{};
    const NativeSignature* signature_;
};

// Releases the present slots in order, then `var_args`, then the `var_kwargs` pairs, then the
// stash.
void drop_with_heap(ArgSlots&& slots, Heap& heap);

// Binds `args` (consumed) to `slots`; on failure the slots hold what was bound before it.
std::expected<void, RunError> bind_native_args(const NativeSignature& signature, ArgSlots& slots, ArgValues&& args,
                                               VM& vm);

// Binds `args` (consumed) and takes the values of the signature's parameters out in declaration
// order (absent: none; the caller owns the rest), for callees without `*args`/`**kwargs`. The
// binding's error, or the one it deferred, is returned instead; nothing is held then.
using NativeArgValues = std::array<std::optional<Value>, kMaxNativeParams>;
std::expected<NativeArgValues, RunError> bind_native_values(const NativeSignature& signature, ArgValues&& args, VM& vm);

// The values of one call's binding, held by the call: the present ones are released when it is
// done with them.
struct BoundValues {
    NativeArgValues values;
    Heap& heap;
    ~BoundValues();
    const std::optional<Value>& operator[](size_t i) const { return values[i]; }
};

// The error of a required parameter the build step finds absent.
RunError missing_argument_error(const NativeSignature& signature, size_t index);
inline RunError missing_first_argument_error(const NativeSignature& signature) {
    return missing_argument_error(signature, 0);
}
// The error of a parameter given by position and again by keyword, and whether it is deferred.
std::pair<RunError, bool> duplicate_argument_error(const NativeSignature& signature, size_t index,
                                                   const NativeParam& param);
// For the two positional styles: the count error for p positional values, if p is outside the
// descriptor's range.
std::optional<RunError> positional_count_error(const NativeSignature& signature, uint64_t p);
RunError too_many_total_error(const NativeSignature& signature, uint64_t p, uint64_t k);
RunError too_many_positional_error(const NativeSignature& signature, uint64_t p, uint64_t k);

}  // namespace orvik
