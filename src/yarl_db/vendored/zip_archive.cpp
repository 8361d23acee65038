#include "yarl_db/vendored/zip_archive.h"

#include <algorithm>

#include "orvik_hash/crc32.h"

namespace yarl::db {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

uint16_t u16_at(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

std::string ZipError::display() const {
    switch (kind) {
        case Kind::InvalidArchive: return "invalid Zip archive: " + message;
        case Kind::UnsupportedArchive: return "unsupported Zip archive: " + message;
        case Kind::FileNotFound: return "specified file not found in archive";
        case Kind::Io: return message;
    }
    return message;
}

IoError ZipError::to_io_error() const {
    switch (kind) {
        case Kind::InvalidArchive: return IoError(IoErrorKind::InvalidData, display());
        case Kind::UnsupportedArchive: return IoError(IoErrorKind::Unsupported, display());
        case Kind::FileNotFound: return IoError(IoErrorKind::NotFound, display());
        case Kind::Io: return IoError(io_kind, display());
    }
    return IoError(IoErrorKind::InvalidInput, display());
}

std::expected<ZipArchive, ZipError> ZipArchive::open(std::span<const uint8_t> bytes) {
    if (bytes.size() < kEndSize) return std::unexpected(ZipError::invalid("Invalid zip header"));
    // The end record: the last signature within the comment's reach of the end.
    const size_t lowest = bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
    size_t end = bytes.size() - kEndSize + 1;
    bool found = false;
    while (end-- > lowest) {
        if (u32_at(bytes, end) == kEndSignature && end + kEndSize + u16_at(bytes, end + 20) == bytes.size()) {
            found = true;
            break;
        }
    }
    if (!found) return std::unexpected(ZipError::invalid("Could not find central directory end"));
    if (end >= 20 && u32_at(bytes, end - 20) == kZip64LocatorSignature)
        return std::unexpected(ZipError::unsupported("ZIP64 archives are not supported"));
    const uint16_t disk = u16_at(bytes, end + 4);
    const uint16_t cd_disk = u16_at(bytes, end + 6);
    const uint16_t on_disk = u16_at(bytes, end + 8);
    const uint16_t total = u16_at(bytes, end + 10);
    const uint32_t cd_size = u32_at(bytes, end + 12);
    const uint32_t cd_offset = u32_at(bytes, end + 16);
    if (disk != 0 || cd_disk != 0 || on_disk != total)
        return std::unexpected(ZipError::unsupported("Support for multi-disk files is not implemented"));
    if (total == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF)
        return std::unexpected(ZipError::unsupported("ZIP64 archives are not supported"));
    if (uint64_t(cd_offset) + cd_size > end) return std::unexpected(ZipError::invalid("Invalid central directory size or offset"));

    ZipArchive archive;
    archive.bytes_ = bytes;
    archive.entries_.reserve(total);
    size_t at = cd_offset;
    const size_t cd_end = size_t(cd_offset) + cd_size;
    for (uint32_t i = 0; i < total; ++i) {
        if (at + kCentralSize > cd_end || u32_at(bytes, at) != kCentralSignature)
            return std::unexpected(ZipError::invalid("Invalid Central Directory header"));
        ZipEntry e;
        e.flags = u16_at(bytes, at + 8);
        e.method = u16_at(bytes, at + 10);
        e.crc32 = u32_at(bytes, at + 16);
        e.compressed_size = u32_at(bytes, at + 20);
        e.uncompressed_size = u32_at(bytes, at + 24);
        const size_t name_len = u16_at(bytes, at + 28);
        const size_t extra_len = u16_at(bytes, at + 30);
        const size_t comment_len = u16_at(bytes, at + 32);
        e.local_header_offset = u32_at(bytes, at + 42);
        if (e.compressed_size == 0xFFFFFFFF || e.uncompressed_size == 0xFFFFFFFF || e.local_header_offset == 0xFFFFFFFF)
            return std::unexpected(ZipError::unsupported("ZIP64 archives are not supported"));
        const size_t next = at + kCentralSize + name_len + extra_len + comment_len;
        if (next > cd_end) return std::unexpected(ZipError::invalid("Invalid Central Directory header"));
        e.name = std::string_view(reinterpret_cast<const char*>(bytes.data() + at + kCentralSize), name_len);
        // A later entry of the same name hides nothing: the first one stays found.
        archive.by_name_.try_emplace(e.name, archive.entries_.size());
        archive.entries_.push_back(e);
        at = next;
    }
    return archive;
}

const ZipEntry* ZipArchive::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &entries_[it->second];
}

std::expected<std::span<const uint8_t>, ZipError> ZipArchive::open_entry(const ZipEntry& entry) const {
    const uint64_t at = entry.local_header_offset;
    if (at + kLocalSize > bytes_.size() || u32_at(bytes_, at) != kLocalSignature)
        return std::unexpected(ZipError::invalid("Invalid local file header"));
    const size_t name_len = u16_at(bytes_, at + 26);
    const size_t extra_len = u16_at(bytes_, at + 28);
    const uint64_t data = at + kLocalSize + name_len + extra_len;
    if (data + entry.compressed_size > bytes_.size()) return std::unexpected(ZipError::invalid("Invalid local file header"));
    return bytes_.subspan(data, entry.compressed_size);
}

std::expected<std::string, ZipError> ZipArchive::read(const ZipEntry& entry, size_t reserve_cap) const {
    auto data = open_entry(entry);
    if (!data) return std::unexpected(data.error());
    if (entry.is_encrypted()) return std::unexpected(ZipError::unsupported("Password required to decrypt file"));
    if (entry.method != 0) return std::unexpected(ZipError::unsupported("Compression method not supported"));
    std::string out;
    out.reserve(static_cast<size_t>(std::min<uint64_t>(entry.uncompressed_size, reserve_cap)));
    if (data->size() > entry.uncompressed_size)
        return std::unexpected(ZipError::io(IoErrorKind::InvalidData, "File is larger than its declared uncompressed size"));
    out.assign(reinterpret_cast<const char*>(data->data()), data->size());
    if (orvik::hash::crc32(*data) != entry.crc32) return std::unexpected(ZipError::io(IoErrorKind::InvalidData, "Invalid checksum"));
    return out;
}

}  // namespace yarl::db
