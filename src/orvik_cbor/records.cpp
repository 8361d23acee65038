#include "orvik_cbor/records.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace orvik::cbor {

DecodeError missing_field(std::string_view name) { return error_message(fmt::format("missing field `{}`", name)); }
DecodeError duplicate_field(std::string_view name) {
    return error_message(fmt::format("duplicate field `{}`", name));
}
DecodeError invalid_type(std::string_view found, std::string_view expected) {
    return error_message(fmt::format("invalid type: {}, expected {}", found, expected));
}
DecodeError invalid_value(std::string_view found, std::string_view expected) {
    return error_message(fmt::format("invalid value: {}, expected {}", found, expected));
}
DecodeError invalid_length(uint64_t found, std::string_view expected) {
    return error_message(fmt::format("invalid length {}, expected {}", found, expected));
}
DecodeError tuple_length(std::optional<uint64_t> count, uint64_t expected, uint64_t position) {
    const std::string found = count ? fmt::format("Some({})", *count) : std::string("None");
    return DecodeError::make_message(fmt::format("invalid length {}, was expecting: {}", found, expected), position);
}
DecodeError invalid_enum_map_length(uint64_t position) {
    return DecodeError::make_message("invalid enum map length", position);
}
DecodeError no_untagged_match(std::string_view name) {
    return error_message(fmt::format("data did not match any variant of untagged enum {}", name));
}
std::string integer_words(int64_t v) { return fmt::format("integer `{}`", v); }
std::string unsigned_words(uint64_t v) { return fmt::format("integer `{}`", v); }

std::string NameTable::expected_list() const {
    if (count_ == 1) return fmt::format("`{}`", names_[0]);
    if (count_ == 2) return fmt::format("`{}` or `{}`", names_[0], names_[1]);
    std::string out = "one of ";
    for (size_t i = 0; i < count_; ++i) {
        if (i) out += ", ";
        out += '`';
        out += names_[i];
        out += '`';
    }
    return out;
}

std::string lossy_utf8(std::span<const uint8_t> bytes) {
    std::string out;
    while (!bytes.empty()) {
        auto fault = utf8_fault(bytes);
        if (!fault) {
            out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            break;
        }
        out.append(reinterpret_cast<const char*>(bytes.data()), fault->valid_up_to);
        out += "\xEF\xBF\xBD";
        bytes = bytes.subspan(fault->valid_up_to + fault->error_len.value_or(bytes.size() - fault->valid_up_to));
    }
    return out;
}

DecodeError unknown_variant(std::string_view name, const NameTable& names) {
    return error_message(fmt::format("unknown variant `{}`, expected {}", name, names.expected_list()));
}
DecodeError unknown_field(std::string_view name, const NameTable& names) {
    return error_message(fmt::format("unknown field `{}`, expected {}", name, names.expected_list()));
}

std::optional<size_t> NameTable::find(std::string_view name) const {
    struct Slot {
        const std::string_view* table = nullptr;
        size_t index = 0;
    };
    static thread_local std::array<Slot, 1024> recent{};
    const size_t key = (reinterpret_cast<uintptr_t>(names_) >> 4) * 31 + name.size() * 131 +
                       (name.empty() ? 0 : static_cast<uint8_t>(name.front()) * 7 + static_cast<uint8_t>(name.back()));
    Slot& slot = recent[key % recent.size()];
    if (slot.table == names_ && slot.index < count_ && same_name(names_[slot.index], name)) return slot.index;
    for (size_t i = 0; i < count_; ++i)
        if (same_name(names_[i], name)) {
            slot = Slot{names_, i};
            return i;
        }
    return std::nullopt;
}

DecodeResult<Variant> read_variant(Decoder& d, const NameTable& names) {
    Variant v;
    v.position = d.position();
    if (d.at_end()) return std::unexpected(DecodeError::end_of_input());
    if (d.at_definite_map()) {
        auto header = d.read_map_header();
        if (!header) return std::unexpected(header.error());
        if (**header != 1) return std::unexpected(invalid_enum_map_length(v.position));
        v.map_form = true;
    }
    auto name = d.read_text();
    if (!name) return std::unexpected(name.error());
    auto index = names.find(*name);
    if (!index) return std::unexpected(unknown_variant(*name, names));
    v.index = *index;
    return v;
}

DecodeResult<void> expect_unit(const Variant& v) {
    if (v.map_form)
        return std::unexpected(
            DecodeError::make_message("invalid type: newtype variant, expected unit variant", v.position));
    return {};
}

DecodeResult<size_t> read_unit_variant(Decoder& d, const NameTable& names) {
    auto v = read_variant(d, names);
    if (!v) return std::unexpected(v.error());
    if (auto u = expect_unit(*v); !u) return std::unexpected(u.error());
    return v->index;
}

DecodeResult<void> read_tuple_header(Decoder& d, uint64_t n) {
    const uint64_t position = d.position();
    auto header = d.read_array_header();
    if (!header) return std::unexpected(header.error());
    if (!*header || **header != n) return std::unexpected(tuple_length(*header, n, position));
    return {};
}

DecodeResult<std::string> read_owned_text(Decoder& d) {
    auto t = d.read_text();
    if (!t) return std::unexpected(t.error());
    return std::string(*t);
}

}  // namespace orvik::cbor
