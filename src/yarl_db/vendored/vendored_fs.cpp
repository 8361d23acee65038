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

namespace detail_vendored_read_directory {

// The characters of code page 437's bytes 0x80 to 0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool is_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len;
        char32_t cp;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string decode_name(std::string_view raw) {
    if (is_utf8(raw)) return std::string(raw);
    std::string out;
    for (char c : raw) {
        const unsigned char b = static_cast<unsigned char>(c);
        append_utf8(out, b < 0x80 ? char32_t(b) : char32_t(kCp437High[b - 0x80]));
    }
    return out;
}

}  // namespace detail_vendored_read_directory

std::vector<VendoredDirectoryEntry> VendoredFileSystem::read_directory(const VendoredPath& path) const {
    std::string storage;
    const std::string prefix = std::string(path.entry_name(storage)) + "/";
    std::vector<VendoredDirectoryEntry> out;
    for (const ZipEntry& entry : shared_->archive.entries()) {
        std::string name = detail_vendored_read_directory::decode_name(entry.name);
        if (name.size() <= prefix.size() || !name.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            out.push_back(VendoredDirectoryEntry{std::move(name), false});
        } else if (slash == rest.size() - 1) {
            out.push_back(VendoredDirectoryEntry{std::move(name), true});
        }
    }
    return out;
}

}  // namespace yarl::db
