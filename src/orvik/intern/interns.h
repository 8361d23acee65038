// The run's interned data: strings, bytes constants, big integers and compiled functions stored
// once and referred to by small ids that values carry inline, never counted and never removed
// during a run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvik/heap/stable_heap.h"
#include "orvik/intern/storage.h"
#include "orvik/strings/rc_str.h"
#include "orvik/value/value.h"

namespace orvik {

// The compiler's record of a compiled function (defined with the bytecode).
struct FunctionRecord;

// The interpreter helpers written in Python that native code calls, each compiled on first use.
#define ORVIK_FROZEN_HELPERS(X)                          \
    X(FunctoolsReduce, "functools.reduce")                 \
    X(BuiltinsIter, "builtins.iter")                       \
    X(LruCacheMiss, "functools._lru_cache_miss")           \
    X(BuiltinsMap, "builtins.map")                         \
    X(BuiltinsMapNext, "builtins.map_next")                \
    X(BuiltinsFilter, "builtins.filter")                   \
    X(BuiltinsFilterNext, "builtins.filter_next")          \
    X(BuiltinsNextDefault, "builtins.next_default")        \
    X(BuiltinsForIter, "builtins.for_iter")                \
    X(GetAnnotations, "annotationlib.get_annotations")     \
    X(ForwardRefEvaluate, "annotationlib.ForwardRef.evaluate") \
    X(ClassAnnotations, "type.__annotations__")

enum class FrozenFunctionKind : uint8_t {
#define ORVIK_FROZEN_ENUM(name, text) name,
    ORVIK_FROZEN_HELPERS(ORVIK_FROZEN_ENUM)
#undef ORVIK_FROZEN_ENUM
};
inline constexpr size_t kFrozenFunctionCount = 12;
std::string_view frozen_function_name(FrozenFunctionKind kind);
std::optional<FrozenFunctionKind> frozen_function_from_name(std::string_view name);

// A run-time borrow flag: any number of shared borrows or one exclusive borrow. A conflicting
// borrow is a broken invariant ("already mutably borrowed", "already borrowed").
class BorrowFlag {
public:
    class Shared {
    public:
        explicit Shared(const BorrowFlag& f) : f_(&f) {
            if (f_->state_ < 0) [[unlikely]]
                platform::panic("already mutably borrowed");
            ++f_->state_;
        }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
        ~Shared() { --f_->state_; }

    private:
        const BorrowFlag* f_;
    };
    class Exclusive {
    public:
        explicit Exclusive(const BorrowFlag& f) : f_(&f) {
            if (f_->state_ != 0) [[unlikely]]
                platform::panic("already borrowed");
            f_->state_ = -1;
        }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;
        ~Exclusive() { f_->state_ = 0; }

    private:
        const BorrowFlag* f_;
    };
    Shared borrow() const { return Shared(*this); }
    Exclusive borrow_mut() const { return Exclusive(*this); }
    bool borrowed() const { return state_ != 0; }

private:
    mutable int32_t state_ = 0;
};

// A hasher for the interns' maps, keyed at random per map.
class KeyedHash {
public:
    KeyedHash();
    size_t operator()(std::string_view text) const;

private:
    uint64_t k0_, k1_;
};

class Interns {
public:
    // Empty stores (the strings store with its first chunk already allocated) and empty maps.
    Interns();
    Interns(Interns&&) noexcept;
    Interns& operator=(Interns&&) noexcept;
    Interns(const Interns&) = delete;
    Interns& operator=(const Interns&) = delete;
    ~Interns();

    // ---- strings ----------------------------------------------------------------------------

    // The text of an id: 0-127 the one-character strings, 128 the empty string, above that the
    // store ("invalid intern slot" beyond it).
    std::string_view get_str(StringId id) const;
    // The stored entry of an id of 129 or more.
    const InternEntry& string_entry(StringId id) const;
    // Number of stored strings (the next new string gets 129 plus this).
    uint64_t string_count() const { return strings_.count(); }
    const StableHeap<InternEntry>& strings() const { return strings_; }

    // The id a text already has, or none; never inserts.
    std::optional<StringId> lookup(std::string_view text) const;
    // Interning at run time: a text gets its existing id, or a new entry. A static text shares
    // the id of its static string. Refused while a compilation holds the interns.
    StringId intern(std::string_view text);
    // The id of a static string, interned on first use. `intern_static_checked` first refuses
    // while a compilation holds the interns ("runtime interning during compilation").
    StringId intern_static(uint16_t static_id);
    StringId intern_static_checked(uint16_t static_id);

    // The StringId a static id was given, if it was interned.
    std::optional<StringId> static_string_id(uint16_t static_id) const;
    // Records (or replaces) the id of a static string. Callers hold no borrow of the map.
    void insert_static_id(uint16_t static_id, StringId id);
    // Number of static ids recorded.
    size_t static_id_count() const { return static_id_count_; }

    // Appends a string entry made elsewhere (a finished compilation's new strings, in order)
    // and records it in the text map or, for a static string, the static-id map. Returns its id.
    StringId append_string(InternEntry entry);

    // ---- bytes, big integers, functions, sources --------------------------------------------

    // The long-lived stores only grow; each add returns the new entry's id. A bytes entry
    // caches `bytes_entry_hash`; a big integer its Python hash (`long_int_hash`).
    BytesId add_bytes(std::string bytes);
    LongIntId add_long_int(types::BigInt value, uint64_t hash);
    FunctionId add_function(std::shared_ptr<FunctionRecord> function);
    const BytesEntry& get_bytes(BytesId id) const;
    const LongIntEntry& get_long_int(LongIntId id) const;
    const FunctionRecord& get_function(FunctionId id) const;
    const std::shared_ptr<FunctionRecord>& function_ptr(FunctionId id) const;
    uint64_t bytes_count() const { return bytes_.count(); }
    uint64_t long_int_count() const { return long_ints_.count(); }
    uint64_t function_count() const { return functions_.count(); }

    uint64_t add_eval_source(RcStr source);
    const RcStr& eval_source(uint64_t index) const;
    uint64_t eval_source_count() const { return eval_sources_.count(); }
    uint64_t add_file_source(FileSource source);
    const FileSource& file_source(uint64_t index) const;
    uint64_t file_source_count() const { return file_sources_.count(); }

    // The eval cache: the "<module>" function a successful eval compiled for a namespace kind and
    // a source text (the text of eval source `source_index`, which the table keeps alive).
    std::optional<FunctionId> cached_eval(uint8_t namespace_kind, std::string_view text) const;
    void cache_eval(uint8_t namespace_kind, uint64_t source_index, FunctionId function);

    // The compiled frozen helpers.
    std::optional<FunctionId> frozen_function(FrozenFunctionKind kind) const;
    void set_frozen_function(FrozenFunctionKind kind, FunctionId id);
    // A function is frozen when its id is among the helpers'.
    bool is_frozen(FunctionId id) const;
    using FrozenFunctions = std::map<FrozenFunctionKind, FunctionId>;
    // The map under its shared borrow, for the snapshot writer.
    template <class F>
    void with_frozen_functions(F&& f) const {
        BorrowFlag::Shared b = frozen_borrow_.borrow();
        f(frozen_functions_);
    }

    // ---- compilation hold -------------------------------------------------------------------

    // Set while a compilation holds the interns; run-time interning is refused meanwhile.
    bool compiling() const { return compiling_; }
    void set_compiling(bool on) { compiling_ = on; }

private:
    template <class Store>
    static auto& checked(Store& store, uint64_t index) {
        if (index >= store.count()) [[unlikely]]
            platform::panic("invalid intern slot");
        return store.checked_slot(index);
    }
    StringId store_new(InternEntry entry);

    StableHeap<InternEntry> strings_;
    StableHeap<BytesEntry> bytes_;
    StableHeap<LongIntEntry> long_ints_;
    StableHeap<std::shared_ptr<FunctionRecord>> functions_;
    FrozenFunctions frozen_functions_;
    BorrowFlag frozen_borrow_;
    StableHeap<RcStr> eval_sources_;
    StableHeap<FileSource> file_sources_;
    // Per namespace kind (0 to 2), eval texts to their functions; keys point into eval_sources_.
    std::unordered_map<std::string_view, FunctionId> eval_cache_[3];

    // Text to id for stored strings without a static id; keys point into the stable entries.
    std::unordered_map<std::string_view, uint32_t, KeyedHash> string_ids_;
    BorrowFlag string_ids_borrow_;
    // Static id to StringId (0: not interned yet; no static string of two or more bytes has a
    // StringId below 129).
    std::unique_ptr<uint32_t[]> static_ids_;
    size_t static_id_count_ = 0;
    BorrowFlag static_ids_borrow_;
    bool compiling_ = false;
};

}  // namespace orvik
