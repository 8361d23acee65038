#include "orvik/bytecode/code.h"

#include <algorithm>

namespace orvik {

const LocationEntry* Code::location_at(uint32_t offset) const {
    auto after = std::upper_bound(
        locations.begin(), locations.end(), offset,
        [](uint32_t p, const LocationEntry& entry) { return p < entry.offset; });
    if (after == locations.begin()) return nullptr;
    return &*(after - 1);
}

const ExceptionEntry* Code::handler_at(uint32_t offset) const {
    for (const ExceptionEntry& entry : exception_table) {
        if (entry.start <= offset && offset < entry.end) return &entry;
    }
    return nullptr;
}

namespace {

constexpr uint8_t kLocationFormat = 1;
constexpr uint64_t kHasFocus = 1;
constexpr uint64_t kHasFilename = 2;
constexpr uint64_t kFocusFilename = 4;

void put_varint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

uint32_t zigzag(uint32_t difference) {
    const int32_t d = static_cast<int32_t>(difference);
    return (static_cast<uint32_t>(d) << 1) ^ static_cast<uint32_t>(d >> 31);
}

uint32_t unzigzag(uint32_t z) { return (z >> 1) ^ (0u - (z & 1)); }

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool at_end() const { return pos_ >= bytes_.size(); }

    std::expected<uint64_t, std::string_view> varint() { return read_location_varint(bytes_, pos_); }

    // A varint that must fit 32 bits.
    std::expected<uint32_t, std::string_view> value32() {
        auto v = varint();
        if (!v) return std::unexpected(v.error());
        if (*v > UINT32_MAX) return std::unexpected("location value overflow");
        return static_cast<uint32_t>(*v);
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 1;  // after the format byte
};

}  // namespace

std::expected<uint64_t, std::string_view> read_location_varint(std::span<const uint8_t> bytes, size_t& pos) {
    uint64_t value = 0;
    for (unsigned i = 0;; ++i) {
        if (pos >= bytes.size()) return std::unexpected("truncated location table");
        const uint8_t b = bytes[pos++];
        if (i < 9) {
            value |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
        } else {
            value |= static_cast<uint64_t>(b & 1) << 63;
        }
        if ((b & 0x80) == 0) return value;
        if (i == 9) {
            if (pos < bytes.size()) return std::unexpected("location varint too long");
            return std::unexpected("truncated location table");
        }
    }
}

std::vector<uint8_t> LocationTable::encode(std::span<const LocationEntry> entries) {
    std::vector<uint8_t> out;
    out.reserve(1 + entries.size() * 4);
    out.push_back(kLocationFormat);
    uint32_t prev_offset = 0;
    uint32_t prev_start = 0;
    std::optional<uint32_t> prev_file;
    for (const LocationEntry& e : entries) {
        uint64_t flags = 0;
        if (e.focus) flags |= kHasFocus;
        if (!prev_file || *prev_file != e.range.filename) flags |= kHasFilename;
        if (e.focus && e.focus->filename != e.range.filename) flags |= kFocusFilename;
        const uint32_t delta = e.offset - prev_offset;
        put_varint(out, (static_cast<uint64_t>(delta) << 3) | flags);
        if (flags & kHasFilename) put_varint(out, e.range.filename);
        put_varint(out, zigzag(e.range.start_byte - prev_start));
        put_varint(out, e.range.end_byte - e.range.start_byte);
        if (e.focus) {
            if (flags & kFocusFilename) put_varint(out, e.focus->filename);
            put_varint(out, zigzag(e.focus->start_byte - e.range.start_byte));
            put_varint(out, e.focus->end_byte - e.focus->start_byte);
        }
        prev_offset = e.offset;
        prev_start = e.range.start_byte;
        prev_file = e.range.filename;
    }
    return out;
}

std::expected<std::vector<LocationEntry>, std::string_view> LocationTable::decode(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::unexpected("empty location table");
    if (bytes[0] != kLocationFormat) return std::unexpected("unknown location table format");
    std::vector<LocationEntry> entries;
    entries.reserve((bytes.size() - 1) / 3);
    Reader in(bytes);
    uint32_t offset = 0;
    uint32_t start = 0;
    uint32_t file = 0;
#define ORVIK_READ(var, expr)                            \
    auto var##_read = (expr);                            \
    if (!var##_read) return std::unexpected(var##_read.error()); \
    const auto var = *var##_read
    while (!in.at_end()) {
        ORVIK_READ(header, in.varint());
        if (header > 0x7FFFFFFFFull) return std::unexpected("location offset overflow");
        if (entries.empty() && (header & kHasFilename) == 0) {
            return std::unexpected("first location entry has no filename");
        }
        LocationEntry e;
        offset += static_cast<uint32_t>(header >> 3);
        e.offset = offset;
        if (header & kHasFilename) {
            ORVIK_READ(name, in.value32());
            file = name;
        }
        ORVIK_READ(start_delta, in.value32());
        ORVIK_READ(length, in.value32());
        start += unzigzag(start_delta);
        e.range = CodeRange{file, start, start + length};
        if (header & kHasFocus) {
            CodeRange focus{file, 0, 0};
            if (header & kFocusFilename) {
                ORVIK_READ(focus_file, in.value32());
                focus.filename = focus_file;
            }
            ORVIK_READ(focus_delta, in.value32());
            ORVIK_READ(focus_length, in.value32());
            focus.start_byte = start + unzigzag(focus_delta);
            focus.end_byte = focus.start_byte + focus_length;
            e.focus = focus;
        }
        entries.push_back(e);
    }
#undef ORVIK_READ
    return entries;
}

}  // namespace orvik
