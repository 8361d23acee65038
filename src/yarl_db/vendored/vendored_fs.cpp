#include "yarl_db/vendored/vendored_fs.h"

#include "yarl_db/system/memory_fs.h"

namespace yarl::db {

namespace {

// At most this much is reserved ahead of a read, whatever size an entry declares.
constexpr size_t kReserveCap = 10000000;

}  // namespace

std::expected<VendoredFileSystem, IoError> VendoredFileSystem::open(std::span<const uint8_t> bytes,
                                                                    std::shared_ptr<const std::vector<uint8_t>> owned) {
    std::expected<ZipArchive, ZipError> archive = ZipArchive::open(bytes);
    if (!archive) return std::unexpected(archive.error().to_io_error());
    auto shared = std::make_shared<Shared>(Shared{std::move(owned), bytes, std::move(*archive)});
    return VendoredFileSystem(std::move(shared));
}

std::expected<VendoredFileSystem, IoError> VendoredFileSystem::make(std::span<const uint8_t> bytes) {
    return open(bytes, nullptr);
}

std::expected<VendoredFileSystem, IoError> VendoredFileSystem::make(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    const std::span<const uint8_t> view(bytes->data(), bytes->size());
    return open(view, std::move(bytes));
}

std::expected<Metadata, IoError> VendoredFileSystem::entry_metadata(std::string_view name) const {
    const ZipEntry* entry = shared_->archive.find(name);
    if (!entry) return std::unexpected(ZipError::not_found().to_io_error());
    // The local header is checked; only the central directory's record is used.
    if (auto data = shared_->archive.open_entry(*entry); !data) return std::unexpected(data.error().to_io_error());
    return Metadata{FileRevision{entry->crc32}, std::nullopt, entry->is_dir() ? FileType::Directory : FileType::File};
}

std::expected<Metadata, IoError> VendoredFileSystem::metadata(const VendoredPath& path) const {
    std::string storage;
    const std::string_view name = path.entry_name(storage);
    if (auto m = entry_metadata(name)) return m;
    return entry_metadata(path_with_trailing_slash(name));
}

std::expected<std::string, IoError> VendoredFileSystem::read_to_string(const VendoredPath& path) const {
    std::string storage;
    const std::string_view name = path.entry_name(storage);
    const ZipEntry* entry = shared_->archive.find(name);
    if (!entry) return std::unexpected(ZipError::not_found().to_io_error());
    std::expected<std::string, ZipError> text = shared_->archive.read(*entry, kReserveCap);
    if (!text) return std::unexpected(text.error().to_io_error());
    if (!is_valid_utf8(*text)) return std::unexpected(IoError(IoErrorKind::InvalidData, "stream did not contain valid UTF-8"));
    return std::move(*text);
}

}  // namespace yarl::db
