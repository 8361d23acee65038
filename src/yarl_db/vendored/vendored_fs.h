// The stub archive as a read-only file system: paths are `VendoredPath`s, files are the
// archive's entries, directories its entries whose names end in "/". A shared handle: copies
// share the bytes and the entry index; every lookup starts afresh from them, so no lock is
// needed.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "yarl_db/system/path.h"
#include "yarl_db/system/system.h"
#include "yarl_db/vendored/zip_archive.h"

namespace yarl::db {

// An entry directly inside an archive directory: its full entry name (a subdirectory's with its
// final "/") and whether it is a directory.
struct VendoredDirectoryEntry {
    std::string path;
    bool is_directory = false;
    bool operator==(const VendoredDirectoryEntry&) const = default;
};

class VendoredFileSystem {
public:
    // Over bytes that live for the whole run (the stored stub archive, used in place).
    static std::expected<VendoredFileSystem, IoError> make(std::span<const uint8_t> bytes);
    // Over a shared buffer, kept alive by every copy.
    static std::expected<VendoredFileSystem, IoError> make(std::shared_ptr<const std::vector<uint8_t>> bytes);

    // The entry of the path's entry name, else of that name with "/" appended (a directory):
    // its CRC-32 as revision, no permissions, Directory when the stored name ends in "/" or "\".
    std::expected<Metadata, IoError> metadata(const VendoredPath& path) const;
    // The file of exactly the path's entry name, whole, as UTF-8 text.
    std::expected<std::string, IoError> read_to_string(const VendoredPath& path) const;
    bool exists(const VendoredPath& path) const { return metadata(path).has_value(); }

    // The entries directly in the directory `path` (normalised: "." dropped, ".." removing the
    // name before it), in the archive's entry order: the names below "<path>/" with no further
    // "/", or with one as their last character (a subdirectory, seen through its own entry).
    // Names that are not UTF-8 are decoded from code page 437.
    std::vector<VendoredDirectoryEntry> read_directory(const VendoredPath& path) const;

    // The metadata of the entry of exactly `name`.
    std::expected<Metadata, IoError> entry_metadata(std::string_view name) const;

    const ZipArchive& archive() const { return shared_->archive; }
    std::span<const uint8_t> bytes() const { return shared_->bytes; }
    bool shares_with(const VendoredFileSystem& other) const { return shared_ == other.shared_; }

private:
    struct Shared {
        std::shared_ptr<const std::vector<uint8_t>> owned;  // empty for borrowed bytes
        std::span<const uint8_t> bytes;
        ZipArchive archive;
    };
    explicit VendoredFileSystem(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}
    static std::expected<VendoredFileSystem, IoError> open(std::span<const uint8_t> bytes,
                                                           std::shared_ptr<const std::vector<uint8_t>> owned);
    std::shared_ptr<const Shared> shared_;
};

}  // namespace yarl::db
