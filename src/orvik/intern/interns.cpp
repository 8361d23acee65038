#include "orvik/intern/interns.h"

#include <cstddef>
#include <span>

#include "orvik_hash/siphash.h"
#include "orvik_platform/clock.h"

namespace orvik {

KeyedHash::KeyedHash() {
    uint64_t keys[2];
    platform::system_random(std::as_writable_bytes(std::span(keys)));
    k0_ = keys[0];
    k1_ = keys[1];
}

size_t KeyedHash::operator()(std::string_view text) const { return hash::siphash13(text, k0_, k1_); }

Interns::Interns()
    : strings_(StableHeap<InternEntry>::with_capacity(256)), static_ids_(new uint32_t[kStaticStringCount]()) {
    string_ids_.reserve(14);
}

Interns::Interns(Interns&&) noexcept = default;
Interns& Interns::operator=(Interns&&) noexcept = default;
Interns::~Interns() = default;

std::string_view Interns::get_str(StringId id) const {
    if (id.value <= 128) return static_string_text(static_cast<uint16_t>(id.value));
    return checked(strings_, id.value - 129).text();
}

const InternEntry& Interns::string_entry(StringId id) const {
    if (id.value < 129) [[unlikely]]
        platform::panic("invalid intern slot");
    return checked(strings_, id.value - 129);
}

std::optional<StringId> Interns::lookup(std::string_view text) const {
    if (text.empty()) return kEmptyStringId;
    if (text.size() == 1) return StringId(static_cast<unsigned char>(text[0]));
    if (const uint16_t s = static_string_lookup(text); s != kNoStaticId) return static_string_id(s);
    BorrowFlag::Shared b = string_ids_borrow_.borrow();
    auto it = string_ids_.find(text);
    if (it == string_ids_.end()) return std::nullopt;
    return StringId(it->second);
}

StringId Interns::store_new(InternEntry entry) {
    const StringId id = next_string_id(strings_.count());
    strings_.insert_str(std::move(entry));
    return id;
}

StringId Interns::intern(std::string_view text) {
    if (compiling_) [[unlikely]]
        platform::panic("runtime interning during compilation");
    if (text.empty()) return kEmptyStringId;
    if (text.size() == 1) return StringId(static_cast<unsigned char>(text[0]));
    if (const uint16_t s = static_string_lookup(text); s != kNoStaticId) return intern_static(s);
    {
        BorrowFlag::Shared b = string_ids_borrow_.borrow();
        if (auto it = string_ids_.find(text); it != string_ids_.end()) return StringId(it->second);
    }
    const StringId id = store_new(InternEntry::owned(text));
    BorrowFlag::Exclusive b = string_ids_borrow_.borrow_mut();
    string_ids_.emplace(get_str(id), id.value);
    return id;
}

std::optional<StringId> Interns::static_string_id(uint16_t static_id) const {
    if (static_id <= 128) return StringId(static_id);
    BorrowFlag::Shared b = static_ids_borrow_.borrow();
    const uint32_t v = static_ids_[static_id];
    if (v == 0) return std::nullopt;
    return StringId(v);
}

void Interns::insert_static_id(uint16_t static_id, StringId id) {
    ORVIK_ASSERT(static_id < kStaticStringCount);
    BorrowFlag::Exclusive b = static_ids_borrow_.borrow_mut();
    if (static_ids_[static_id] == 0) ++static_id_count_;
    static_ids_[static_id] = id.value;
}

StringId Interns::intern_static(uint16_t static_id) {
    const std::string_view text = static_string_text(static_id);
    if (text.size() == 1) return StringId(static_cast<unsigned char>(text[0]));
    if (text.empty()) return kEmptyStringId;
    if (auto known = static_string_id(static_id)) return *known;
    const StringId id = store_new(InternEntry::for_static(static_id));
    insert_static_id(static_id, id);
    return id;
}

StringId Interns::intern_static_checked(uint16_t static_id) {
    if (compiling_) [[unlikely]]
        platform::panic("runtime interning during compilation");
    return intern_static(static_id);
}

StringId Interns::append_string(InternEntry entry) {
    const uint16_t s = entry.static_id();
    const StringId id = store_new(std::move(entry));
    if (s != kNoStaticId) {
        insert_static_id(s, id);
    } else {
        BorrowFlag::Exclusive b = string_ids_borrow_.borrow_mut();
        string_ids_.emplace(get_str(id), id.value);
    }
    return id;
}

BytesId Interns::add_bytes(std::string bytes) {
    const uint64_t n = bytes_.count();
    if (n > BytesId::MAX_VALUE) [[unlikely]]
        platform::panic("BytesId overflow");
    const uint64_t hash = bytes_entry_hash(bytes);
    bytes_.insert(BytesEntry{std::move(bytes), hash});
    return BytesId(static_cast<uint32_t>(n));
}

LongIntId Interns::add_long_int(types::BigInt value, uint64_t hash) {
    const uint64_t n = long_ints_.count();
    if (n > LongIntId::MAX_VALUE) [[unlikely]]
        platform::panic("LongIntId overflow");
    long_ints_.insert(LongIntEntry{std::move(value), hash});
    return LongIntId(static_cast<uint32_t>(n));
}

FunctionId Interns::add_function(std::shared_ptr<FunctionRecord> function) {
    const uint64_t n = functions_.count();
    ORVIK_ASSERT(n <= FunctionId::MAX_VALUE);
    functions_.insert(std::move(function));
    return FunctionId(static_cast<uint32_t>(n));
}

const BytesEntry& Interns::get_bytes(BytesId id) const { return checked(bytes_, id.value); }
const LongIntEntry& Interns::get_long_int(LongIntId id) const { return checked(long_ints_, id.value); }
const std::shared_ptr<FunctionRecord>& Interns::function_ptr(FunctionId id) const {
    return checked(functions_, id.value);
}
const FunctionRecord& Interns::get_function(FunctionId id) const {
    const auto& p = function_ptr(id);
    if (!p) [[unlikely]]
        platform::panic("HeapEntries::get - data already freed");
    return *p;
}

uint64_t Interns::add_eval_source(RcStr source) { return eval_sources_.insert(std::move(source)); }

std::optional<FunctionId> Interns::cached_eval(uint8_t namespace_kind, std::string_view text) const {
    if (namespace_kind >= std::size(eval_cache_)) return std::nullopt;
    const auto& cache = eval_cache_[namespace_kind];
    if (auto found = cache.find(text); found != cache.end()) return found->second;
    return std::nullopt;
}

void Interns::cache_eval(uint8_t namespace_kind, uint64_t source_index, FunctionId function) {
    if (namespace_kind >= std::size(eval_cache_)) return;
    eval_cache_[namespace_kind].emplace(eval_source(source_index).view(), function);
}
const RcStr& Interns::eval_source(uint64_t index) const { return checked(eval_sources_, index); }
uint64_t Interns::add_file_source(FileSource source) { return file_sources_.insert(std::move(source)); }
const FileSource& Interns::file_source(uint64_t index) const { return checked(file_sources_, index); }

namespace {
constexpr std::string_view kFrozenNames[] = {
#define ORVIK_FROZEN_NAME(name, text) text,
    ORVIK_FROZEN_HELPERS(ORVIK_FROZEN_NAME)
#undef ORVIK_FROZEN_NAME
};
static_assert(std::size(kFrozenNames) == kFrozenFunctionCount);
}  // namespace

std::string_view frozen_function_name(FrozenFunctionKind kind) { return kFrozenNames[static_cast<size_t>(kind)]; }

std::optional<FrozenFunctionKind> frozen_function_from_name(std::string_view name) {
    for (size_t i = 0; i < kFrozenFunctionCount; ++i)
        if (kFrozenNames[i] == name) return static_cast<FrozenFunctionKind>(i);
    return std::nullopt;
}

std::optional<FunctionId> Interns::frozen_function(FrozenFunctionKind kind) const {
    BorrowFlag::Shared b = frozen_borrow_.borrow();
    auto it = frozen_functions_.find(kind);
    if (it == frozen_functions_.end()) return std::nullopt;
    return it->second;
}

void Interns::set_frozen_function(FrozenFunctionKind kind, FunctionId id) {
    BorrowFlag::Exclusive b = frozen_borrow_.borrow_mut();
    frozen_functions_.insert_or_assign(kind, id);
}

bool Interns::is_frozen(FunctionId id) const {
    BorrowFlag::Shared b = frozen_borrow_.borrow();
    for (const auto& [kind, f] : frozen_functions_)
        if (f == id) return true;
    return false;
}

}  // namespace orvik
