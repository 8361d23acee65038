// libFuzzer target over the zip reader and the stub archive's file system: any bytes opened as
// an archive, then every entry's metadata and text read. Nothing may stop the worker or read
// outside the bytes; a failure is an I/O error with a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "yarl_db/vendored/vendored_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto fs = yarl::db::VendoredFileSystem::make(std::span<const uint8_t>(data, size));
    if (!fs) {
        if (fs.error().display().empty()) std::abort();
        return 0;
    }
    for (const yarl::db::ZipEntry& e : fs->archive().entries()) {
        const std::string name(e.name);
        if (!name.empty() && name[0] != '/' && name[0] != '\\') {
            (void)fs->metadata(yarl::db::VendoredPath(name));
            auto text = fs->read_to_string(yarl::db::VendoredPath(name));
            if (text && text->size() > e.uncompressed_size) std::abort();
        }
        (void)fs->entry_metadata(name);
    }
    return 0;
}
