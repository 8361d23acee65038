#include "orvik/intern/compile.h"

#include "orvik/runtime/static_strings.h"
#include "orvik_platform/panic.h"

namespace orvik {

CompileInterner::CompileInterner(Interns& runtime) : runtime_(runtime) {
    if (runtime_.compiling()) platform::panic("overlapping compilations");
    runtime_.set_compiling(true);
}

CompileInterner::~CompileInterner() {
    if (open_) runtime_.set_compiling(false);
}

StringId CompileInterner::add_string(InternEntry entry) {
    const StringId id = next_string_id(runtime_.string_count() + strings_.size());
    strings_.push_back(std::move(entry));
    return id;
}

std::optional<StringId> CompileInterner::static_id_to_string(uint16_t static_id) const {
    if (auto it = static_ids_.find(static_id); it != static_ids_.end()) return StringId(it->second);
    return runtime_.static_string_id(static_id);
}

std::optional<StringId> CompileInterner::lookup(std::string_view text) const {
    if (text.empty()) return kEmptyStringId;
    if (text.size() == 1) return StringId(static_cast<unsigned char>(text[0]));
    if (auto it = text_ids_.find(text); it != text_ids_.end()) return StringId(it->second);
    if (const uint16_t s = static_string_lookup(text); s != kNoStaticId) {
        return static_id_to_string(s);
    }
    return runtime_.lookup(text);
}

StringId CompileInterner::intern(std::string_view text) {
    if (text.empty()) return kEmptyStringId;
    if (text.size() == 1) return StringId(static_cast<unsigned char>(text[0]));
    if (auto it = text_ids_.find(text); it != text_ids_.end()) return StringId(it->second);
    if (const uint16_t s = static_string_lookup(text); s != kNoStaticId) {
        if (auto known = static_id_to_string(s)) return *known;
        const StringId id = add_string(InternEntry::for_static(s));
        static_ids_.emplace(s, id.value);
        return id;
    }
    if (auto known = runtime_.lookup(text)) return *known;
    const StringId id = add_string(InternEntry::owned(text));
    text_ids_.emplace(strings_.back().text(), id.value);
    return id;
}

std::string_view CompileInterner::text_of(StringId id) const {
    const uint64_t stored = runtime_.string_count();
    if (id.value >= 129 + stored) {
        const uint64_t mine = id.value - 129 - stored;
        if (mine >= strings_.size()) platform::panic("invalid intern slot");
        return strings_[mine].text();
    }
    return runtime_.get_str(id);
}

LongIntId CompileInterner::add_long_int(types::BigInt value) {
    const uint64_t id = runtime_.long_int_count() + long_ints_.size();
    if (id > UINT32_MAX) platform::panic("LongIntId overflow");
    long_ints_.push_back(std::move(value));
    return LongIntId(static_cast<uint32_t>(id));
}

const types::BigInt& CompileInterner::long_int(LongIntId id) const {
    const uint64_t stored = runtime_.long_int_count();
    if (id.value >= stored) {
        const uint64_t mine = id.value - stored;
        if (mine >= long_ints_.size()) platform::panic("invalid intern slot");
        return long_ints_[mine];
    }
    return runtime_.get_long_int(id).value;
}

BytesId CompileInterner::add_bytes(std::string bytes) {
    const uint64_t id = runtime_.bytes_count() + bytes_.size();
    if (id > UINT32_MAX) platform::panic("BytesId overflow");
    bytes_.push_back(std::move(bytes));
    return BytesId(static_cast<uint32_t>(id));
}

FunctionId CompileInterner::add_function(std::shared_ptr<FunctionRecord> function) {
    const uint64_t id = runtime_.function_count() + functions_.size();
    ORVIK_ASSERT(id <= UINT32_MAX);
    functions_.push_back(std::move(function));
    return FunctionId(static_cast<uint32_t>(id));
}

const FunctionRecord& CompileInterner::function(FunctionId id) const {
    const uint64_t stored = runtime_.function_count();
    if (id.value >= stored) {
        const uint64_t mine = id.value - stored;
        if (mine >= functions_.size()) platform::panic("invalid intern slot");
        return *functions_[mine];
    }
    return runtime_.get_function(id);
}

void CompileInterner::finish() {
    ORVIK_ASSERT(open_);
    // The run's stores take the items in order, so each gets the id handed out for it.
    for (InternEntry& entry : strings_) runtime_.append_string(std::move(entry));
    for (std::string& b : bytes_) runtime_.add_bytes(std::move(b));
    for (types::BigInt& v : long_ints_) {
        const uint64_t hash = long_int_hash(v);
        runtime_.add_long_int(std::move(v), hash);
    }
    for (auto& f : functions_) runtime_.add_function(std::move(f));
    strings_.clear();
    text_ids_.clear();
    static_ids_.clear();
    bytes_.clear();
    long_ints_.clear();
    functions_.clear();
    runtime_.set_compiling(false);
    open_ = false;
}

}  // namespace orvik
