// A reader of zip archives held in memory, for stored (uncompressed) entries: the archive's
// central directory is read once into an index by name; entries are read from the bytes in
// place. Compression, encryption, ZIP64 and archives split over several disks are refused.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "yarl_db/system/io_error.h"

namespace yarl::db {

struct ZipError {
    enum class Kind : uint8_t { InvalidArchive, UnsupportedArchive, FileNotFound, Io };
    Kind kind;
    std::string message;  // the archive problem ("Invalid local file header"); for Io the display text
    IoErrorKind io_kind = IoErrorKind::Other;

    static ZipError invalid(std::string m) { return {Kind::InvalidArchive, std::move(m)}; }
    static ZipError unsupported(std::string m) { return {Kind::UnsupportedArchive, std::move(m)}; }
    static ZipError not_found() { return {Kind::FileNotFound, {}}; }
    static ZipError io(IoErrorKind kind, std::string m) { return {Kind::Io, std::move(m), kind}; }

    // "invalid Zip archive: …", "unsupported Zip archive: …", "specified file not found in
    // archive", or the I/O failure's own text.
    std::string display() const;
    // The I/O error the source database reports: invalid data, unsupported, not found, or the
    // I/O failure's kind, with the display text as message.
    IoError to_io_error() const;
};

struct ZipEntry {
    std::string_view name;  // as stored, a view into the archive's bytes
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint64_t local_header_offset = 0;

    bool is_dir() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
    bool is_encrypted() const { return flags & 1; }
};

class ZipArchive {
public:
    // Reads the end record and the central directory. The bytes must outlive the archive.
    static std::expected<ZipArchive, ZipError> open(std::span<const uint8_t> bytes);

    size_t size() const { return entries_.size(); }
    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The entry of exactly this name, byte for byte.
    const ZipEntry* find(std::string_view name) const;

    // The entry's data, after its local file header was read and checked.
    std::expected<std::span<const uint8_t>, ZipError> open_entry(const ZipEntry& entry) const;
    // The whole entry, checked: refused when encrypted or compressed, when it holds more bytes
    // than it declares, and when its CRC-32 differs from the stored one.
    std::expected<std::string, ZipError> read(const ZipEntry& entry, size_t reserve_cap = SIZE_MAX) const;

private:
    std::span<const uint8_t> bytes_;
    std::vector<ZipEntry> entries_;
    std::unordered_map<std::string_view, size_t> by_name_;
};

}  // namespace yarl::db
