#include "orvik/types/attr_table.h"

#include <new>

namespace orvik {

void AttrTable::free_storage() {
    delete index_;
    index_ = nullptr;
    if (entries_ != nullptr) ::operator delete(static_cast<void*>(header()));
    entries_ = nullptr;
    size_ = 0;
    live_ = 0;
}

void AttrTable::regrow(uint32_t capacity) {
    void* raw = ::operator new(sizeof(Header) + uint64_t{capacity} * sizeof(DictEntry));
    auto* header = static_cast<Header*>(raw);
    header->capacity = capacity;
    auto* fresh = reinterpret_cast<DictEntry*>(static_cast<unsigned char*>(raw) + sizeof(Header));
    if (entries_ != nullptr) {
        if (size_ != 0) std::memcpy(static_cast<void*>(fresh), entries_, uint64_t{size_} * sizeof(DictEntry));
        ::operator delete(static_cast<void*>(this->header()));
    }
    entries_ = fresh;
}

void AttrTable::rebuild_index() {
    if (size_ <= kScanEntries) {
        delete index_;
        index_ = nullptr;
        return;
    }
    if (index_ == nullptr)
        index_ = new HashIndex(HashIndex::with_capacity(size_));
    else if (index_->items() != 0)
        index_->clear();
    for (uint32_t p = 0; p < size_; ++p) {
        if (entries_[p].removed()) continue;
        index_->insert(entries_[p].hash, p, [this](uint64_t q) { return entries_[q].hash; });
    }
}

AttrTable& AttrTable::operator=(DictStorage&& table) {
    free_storage();
    std::vector<DictEntry> moved = table.take_entries();
    if (!moved.empty()) {
        regrow(static_cast<uint32_t>(moved.size()));
        std::memcpy(static_cast<void*>(entries_), moved.data(), moved.size() * sizeof(DictEntry));
        size_ = static_cast<uint32_t>(moved.size());
        for (const DictEntry& e : moved)
            if (!e.removed()) ++live_;
    }
    rebuild_index();
    return *this;
}

DictStorage AttrTable::take_storage() {
    DictStorage out = DictStorage::with_capacity(size_);
    out.entries.assign(entries_, entries_ + size_);
    out.rebuild_index();
    free_storage();
    return out;
}

}  // namespace orvik
