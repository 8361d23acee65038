// Input, interned and tracked records: their handles and tables. Declare a record with the
// macros of declare.h; this header holds what the macros expand to.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "yarl_query/database.h"
#include "yarl_query/debug.h"
#include "yarl_query/hash.h"

namespace yarl::query {

template <class Self>
class InputTable;
template <class Self>
class InternedTable;
template <class Self>
class TrackedTable;

// What every record handle is: an id, compared, ordered and hashed by value.
template <class Self>
class RecordHandle {
public:
    constexpr RecordHandle() = default;
    static constexpr Self from_id(Id id) {
        Self s;
        s.id_ = id;
        return s;
    }
    constexpr Id id() const { return id_; }
    constexpr bool operator==(const RecordHandle&) const = default;
    constexpr auto operator<=>(const RecordHandle&) const = default;
    void hash_into(Hasher& h) const { h.write_u64(id_.as_u64()); }

private:
    Id id_;
};

template <class H>
concept IsRecordHandle = requires { typename H::Data; H::kDebugName; H::kFieldNames; } &&
                         std::is_base_of_v<RecordHandle<H>, H>;

namespace detail {

template <class Self, class F, size_t... I>
void for_each_field_impl(F&& f, std::index_sequence<I...>) {
    (f(std::integral_constant<size_t, I>{}, std::get<I>(Self::kFields)), ...);
}

// f(integral_constant<I>, member pointer) for every field of Self's data, in order.
template <class Self, class F>
void for_each_field(F&& f) {
    for_each_field_impl<Self>(f, std::make_index_sequence<Self::kFieldNames.size()>{});
}

template <class Self>
uint64_t hash_data(const typename Self::Data& d) {
    Hasher h;
    for_each_field<Self>([&](auto, auto member) { hash_append(h, d.*member); });
    return h.finish();
}

// The framework's own form of a handle: `Name(Id(3))`.
template <class W, class H>
void debug_raw(W& w, std::string_view name, const H& h) {
    w.begin_tuple(name);
    w.item();
    w.begin_tuple("Id");
    w.item();
    w.unsigned_int(h.id().as_u64());
    w.end_tuple();
    w.end_tuple();
}

template <class Self>
const typename Self::Data& peek_data(Database& db, Self h);

}  // namespace detail

// The debug form of a record: its fields while a database is attached to the thread, the raw
// id otherwise. A record type with a hand-written non-template `debug` overload uses that.
template <class W, class H>
    requires IsRecordHandle<H>
void debug(W& w, const H& h) {
    Database* db = Database::attached();
    if (!db) {
        detail::debug_raw(w, H::kDebugName, h);
        return;
    }
    const typename H::Data& d = detail::peek_data(*db, h);
    w.begin_struct(H::kDebugName);
    detail::for_each_field<H>([&](auto i, auto member) {
        w.field(H::kFieldNames[decltype(i)::value]);
        debug_value(w, d.*member);
    });
    w.end_struct();
}

// ---------------------------------------------------------------- inputs

// A handle of an input record. The data's fields each carry a value, the revision of their
// last change and a durability; a read inside a query depends on that one field.
template <class Self>
class InputHandle : public RecordHandle<Self> {
public:
    using Table = InputTable<Self>;

    // A new record; every field gets `durability`.
    template <class D>
    static Self create(Database& db, D&& data, Durability durability = Durability::Low) {
        std::array<Durability, Self::kFieldNames.size()> ds;
        ds.fill(durability);
        return db.table<Table>().create(db, std::forward<D>(data), ds);
    }
    // A new record with a durability per field.
    template <class D, size_t N>
    static Self create(Database& db, D&& data, const Durability (&durabilities)[N]) {
        static_assert(N == Self::kFieldNames.size(), "one durability per field");
        std::array<Durability, N> ds;
        std::copy(durabilities, durabilities + N, ds.begin());
        return db.table<Table>().create(db, std::forward<D>(data), ds);
    }

    // The field's durability and the revision of its last change (no dependency).
    template <size_t I>
    Stamp stamp(Database& db) const {
        return db.table<Table>().stamps_.at(this->id().index, I);
    }

protected:
    template <size_t I>
    const auto& read_field(Database& db) const {
        return db.table<Table>().template read<I>(db, this->id().index);
    }
    template <size_t I, class V>
    void write_field(Database& db, V&& value) const {
        Table& t = db.table<Table>();
        Stamp s = t.stamps_.at(this->id().index, I);
        t.template write<I>(db, this->id().index, std::forward<V>(value), s.durability);
    }
    template <size_t I, class V>
    void write_field(Database& db, V&& value, Durability durability) const {
        db.table<Table>().template write<I>(db, this->id().index, std::forward<V>(value), durability);
    }
};

template <class Self>
class InputTable {
public:
    using Data = typename Self::Data;
    static constexpr uint16_t kFieldCount = uint16_t(Self::kFieldNames.size());

    static IngredientIndex ingredient() {
        static const IngredientIndex index = register_ingredient(&info);
        return index;
    }

    Self create(Database& db, Data data, const std::array<Durability, kFieldCount>& durabilities) {
        uint32_t index = rows_.emplace_back(std::move(data));
        for (uint16_t f = 0; f < kFieldCount; ++f) {
            stamps_.stamps.emplace_back(Stamp{db.current_revision(), durabilities[f]});
        }
        return Self::from_id(Id{index, 0});
    }

    template <size_t I>
    const auto& read(Database& db, uint32_t index) {
        const Stamp& s = stamps_.at(index, uint16_t(I));
        db.report_read(DatabaseKey{ingredient(), uint16_t(I), index}, s.changed_at, s.durability);
        return rows_[index].*std::get<I>(Self::kFields);
    }

    template <size_t I, class V>
    void write(Database& db, uint32_t index, V&& value, Durability durability) {
        Stamp& s = stamps_.at(index, uint16_t(I));
        if (s.durability == Durability::Constant) {
            orvik::platform::panic(fmt::format("cannot set the field `{}` of the input `{}`: its durability is constant",
                                               Self::kFieldNames[I], Self::kDebugName));
        }
        Revision r = db.new_revision(std::max(s.durability, durability));
        rows_[index].*std::get<I>(Self::kFields) = std::forward<V>(value);
        s = Stamp{r, durability};
    }

    const Data& peek(uint32_t index) { return rows_[index]; }
    size_t size() const { return rows_.size(); }

    FieldStamps stamps_{{}, kFieldCount};

private:
    PagedVector<Data> rows_;

public:
    inline static const IngredientInfo info = {
        Self::kDebugName,
        IngredientKind::Input,
        [](Database&) -> void* { return new InputTable(); },
        [](void* t) { delete static_cast<InputTable*>(t); },
        [](void* t) -> FieldStamps* { return &static_cast<InputTable*>(t)->stamps_; },
        nullptr,
        nullptr,
        [](Database&, void*, uint32_t index) { return fmt::format("{}(Id({}))", Self::kDebugName, index); },
        [](const void* t, size_t& count, size_t& bytes) {
            auto* table = static_cast<const InputTable*>(t);
            count = table->rows_.size();
            bytes = table->rows_.heap_bytes() + table->stamps_.stamps.heap_bytes();
        },
    };
};

// ---------------------------------------------------------------- interned records

// A handle of an interned record: equal data gives the same id within one database. The
// fields never change, so reading them records nothing.
template <class Self>
class InternedHandle : public RecordHandle<Self> {
public:
    using Table = InternedTable<Self>;

    template <class D>
    static Self intern(Database& db, D&& data) {
        return db.table<Table>().intern(std::forward<D>(data));
    }

protected:
    template <size_t I>
    const auto& read_field(Database& db) const {
        return db.table<Table>().peek(this->id().index).*std::get<I>(Self::kFields);
    }
};

template <class Self>
class InternedTable {
public:
    using Data = typename Self::Data;

    static IngredientIndex ingredient() {
        static const IngredientIndex index = register_ingredient(&info);
        return index;
    }

    Self intern(const Data& data) {
        uint64_t h = detail::hash_data<Self>(data);
        size_t slot = find(data, h);
        if (index_[slot] != 0) return Self::from_id(Id{index_[slot] - 1, 0});
        return insert(Data(data), h, slot);
    }
    Self intern(Data&& data) {
        uint64_t h = detail::hash_data<Self>(data);
        size_t slot = find(data, h);
        if (index_[slot] != 0) return Self::from_id(Id{index_[slot] - 1, 0});
        return insert(std::move(data), h, slot);
    }

    const Data& peek(uint32_t index) const { return rows_[index].data; }
    size_t size() const { return rows_.size(); }

private:
    struct Row {
        Data data;
        uint64_t hash;
    };

    // The slot of `data` in the index, or the empty slot where it goes.
    size_t find(const Data& data, uint64_t h) {
        if ((rows_.size() + 1) * 4 > index_.size() * 3) grow();
        size_t mask = index_.size() - 1;
        for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
            uint32_t e = index_[slot];
            if (e == 0) return slot;
            const Row& row = rows_[e - 1];
            if (row.hash == h && row.data == data) return slot;
        }
    }
    Self insert(Data&& data, uint64_t h, size_t slot) {
        uint32_t index = rows_.emplace_back(Row{std::move(data), h});
        index_[slot] = index + 1;
        return Self::from_id(Id{index, 0});
    }
    void grow() {
        std::vector<uint32_t> bigger(index_.empty() ? 64 : index_.size() * 2, 0);
        size_t mask = bigger.size() - 1;
        for (uint32_t e : index_) {
            if (e == 0) continue;
            size_t slot = rows_[e - 1].hash & mask;
            while (bigger[slot] != 0) slot = (slot + 1) & mask;
            bigger[slot] = e;
        }
        index_ = std::move(bigger);
    }

    PagedVector<Row> rows_;
    std::vector<uint32_t> index_;  // row + 1; 0 is an empty slot

public:
    inline static const IngredientInfo info = {
        Self::kDebugName,
        IngredientKind::Interned,
        [](Database&) -> void* { return new InternedTable(); },
        [](void* t) { delete static_cast<InternedTable*>(t); },
        nullptr,
        nullptr,
        nullptr,
        [](Database&, void*, uint32_t index) { return fmt::format("{}(Id({}))", Self::kDebugName, index); },
        [](const void* t, size_t& count, size_t& bytes) {
            auto* table = static_cast<const InternedTable*>(t);
            count = table->rows_.size();
            bytes = table->rows_.heap_bytes() + table->index_.capacity() * sizeof(uint32_t);
        },
    };
};

// ---------------------------------------------------------------- tracked records

// A handle of a tracked record: made only inside a running query, and given the same id
// each time that query runs again and makes a record of the same identity. The identity is
// the creating query, the value of `Data::identity()` when the data has one (else nothing),
// and how many records of that identity the query made before in the same run. The fields'
// changes are tracked like input fields: a re-run that gives a field a different value
// stamps it with the current revision.
template <class Self>
class TrackedHandle : public RecordHandle<Self> {
public:
    using Table = TrackedTable<Self>;

    template <class D>
    static Self create(Database& db, D&& data) {
        return db.table<Table>().create(db, std::forward<D>(data));
    }

protected:
    template <size_t I>
    const auto& read_field(Database& db) const {
        return db.table<Table>().template read<I>(db, this->id().index);
    }
};

template <class Self>
class TrackedTable {
public:
    using Data = typename Self::Data;
    static constexpr uint16_t kFieldCount = uint16_t(Self::kFieldNames.size());

    static IngredientIndex ingredient() {
        static const IngredientIndex index = register_ingredient(&info);
        return index;
    }

    Self create(Database& db, Data data) {
        uint64_t h = 0;
        if constexpr (requires { data.identity(); }) h = hash_values(data.identity());
        uint32_t disambiguator = db.next_disambiguator(ingredient(), h);
        Identity key{db.active_query().as_u64(), h, disambiguator};
        Revision now = db.current_revision();
        auto found = identities_.find(key);
        if (found == identities_.end()) {
            uint32_t index = rows_.emplace_back(std::move(data));
            for (uint16_t f = 0; f < kFieldCount; ++f) stamps_.stamps.emplace_back(Stamp{now, Durability::Low});
            identities_.emplace(key, index);
            return Self::from_id(Id{index, 0});
        }
        uint32_t index = found->second;
        Data& old = rows_[index];
        detail::for_each_field<Self>([&](auto i, auto member) {
            if (old.*member == data.*member) return;
            old.*member = std::move(data.*member);
            stamps_.at(index, uint16_t(decltype(i)::value)).changed_at = now;
        });
        return Self::from_id(Id{index, 0});
    }

    template <size_t I>
    const auto& read(Database& db, uint32_t index) {
        const Stamp& s = stamps_.at(index, uint16_t(I));
        db.report_read(DatabaseKey{ingredient(), uint16_t(I), index}, s.changed_at, s.durability);
        return rows_[index].*std::get<I>(Self::kFields);
    }

    const Data& peek(uint32_t index) { return rows_[index]; }
    size_t size() const { return rows_.size(); }

    FieldStamps stamps_{{}, kFieldCount};

private:
    struct Identity {
        uint64_t creator;
        uint64_t hash;
        uint32_t disambiguator;
        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        size_t operator()(const Identity& k) const { return size_t(hash_values(k.creator, k.hash, k.disambiguator)); }
    };

    PagedVector<Data> rows_;
    std::unordered_map<Identity, uint32_t, IdentityHash> identities_;

public:
    inline static const IngredientInfo info = {
        Self::kDebugName,
        IngredientKind::Tracked,
        [](Database&) -> void* { return new TrackedTable(); },
        [](void* t) { delete static_cast<TrackedTable*>(t); },
        [](void* t) -> FieldStamps* { return &static_cast<TrackedTable*>(t)->stamps_; },
        nullptr,
        nullptr,
        [](Database&, void*, uint32_t index) { return fmt::format("{}(Id({}))", Self::kDebugName, index); },
        [](const void* t, size_t& count, size_t& bytes) {
            auto* table = static_cast<const TrackedTable*>(t);
            count = table->rows_.size();
            bytes = table->rows_.heap_bytes() + table->stamps_.stamps.heap_bytes() +
                    table->identities_.size() * (sizeof(Identity) + 2 * sizeof(void*) + sizeof(uint32_t));
        },
    };
};

namespace detail {
template <class Self>
const typename Self::Data& peek_data(Database& db, Self h) {
    return db.table<typename Self::Table>().peek(h.id().index);
}
}  // namespace detail

}  // namespace yarl::query
