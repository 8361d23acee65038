// The zip reader and the stub archive's file system, over archives written by CPython's
// zipfile (tests/data/make_archives.py) and byte-edited variants of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "yarl_db/vendored/vendored_fs.h"

namespace yarl::db {
namespace {

std::string data_path(const std::string& name) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    return std::string(root ? root : ".") + "/src/yarl_db/tests/data/" + name;
}

std::shared_ptr<const std::vector<uint8_t>> read_bytes(const std::string& name) {
    std::ifstream in(data_path(name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

VendoredFileSystem open_fs(const std::string& name) {
    auto fs = VendoredFileSystem::make(read_bytes(name));
    EXPECT_TRUE(fs) << name;
    return *fs;
}

std::map<std::string, uint32_t> expected_crcs() {
    std::map<std::string, uint32_t> out;
    std::ifstream in(data_path("archives.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, crc;
        fields >> name >> crc;
        out[name] = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
    }
    return out;
}

TEST(ZipArchive, IndexesEveryEntry) {
    auto bytes = read_bytes("stubs.zip");
    auto archive = ZipArchive::open(std::span(bytes->data(), bytes->size()));
    ASSERT_TRUE(archive);
    const std::map<std::string, uint32_t> crcs = expected_crcs();
    ASSERT_EQ(archive->size(), crcs.size());
    for (const ZipEntry& e : archive->entries()) {
        EXPECT_EQ(e.crc32, crcs.at(std::string(e.name))) << e.name;
        EXPECT_EQ(e.method, 0);
        EXPECT_EQ(e.flags, 0);
    }
    EXPECT_EQ(archive->find("stdlib/builtins.pyi")->uncompressed_size, 18u);
    EXPECT_EQ(archive->find("stdlib/BUILTINS.pyi"), nullptr);
}

TEST(VendoredFileSystem, MetadataAndReads) {
    const VendoredFileSystem fs = open_fs("stubs.zip");
    const std::map<std::string, uint32_t> crcs = expected_crcs();
    auto stub = fs.metadata(VendoredPath("stdlib/builtins.pyi"));
    ASSERT_TRUE(stub);
    EXPECT_EQ(stub->file_type, FileType::File);
    EXPECT_EQ(stub->revision, FileRevision{crcs.at("stdlib/builtins.pyi")});
    EXPECT_EQ(stub->permissions, std::nullopt);
    // A package directory is found on the second lookup, with "/" appended.
    for (const char* dir : {"stdlib/json", "stdlib/json/"}) {
        auto m = fs.metadata(VendoredPath(dir));
        ASSERT_TRUE(m) << dir;
        EXPECT_EQ(m->file_type, FileType::Directory);
        EXPECT_EQ(m->revision, FileRevision{0});
    }
    EXPECT_EQ(fs.metadata(VendoredPath("stdlib/nothing")).error(),
              IoError(IoErrorKind::NotFound, "specified file not found in archive"));
    EXPECT_EQ(fs.metadata(VendoredPath("stdlib/Builtins.pyi")).error().kind(), IoErrorKind::NotFound);
    EXPECT_EQ(*fs.read_to_string(VendoredPath("stdlib/./json/../builtins.pyi")), "class object: ...\n");
    // Reads use the exact name: no directory retry.
    EXPECT_EQ(fs.read_to_string(VendoredPath("stdlib/json")).error().display(), "specified file not found in archive");
    EXPECT_EQ(fs.read_to_string(VendoredPath("stdlib/bad.pyi")).error(),
              IoError(IoErrorKind::InvalidData, "stream did not contain valid UTF-8"));
}

TEST(VendoredFileSystem, DamagedArchives) {
    struct Case {
        const char* archive;
        IoErrorKind kind;
        const char* text;
    };
    const Case cases[] = {
        {"encrypted.zip", IoErrorKind::Unsupported, "unsupported Zip archive: Password required to decrypt file"},
        {"bad_local_header.zip", IoErrorKind::InvalidData, "invalid Zip archive: Invalid local file header"},
        {"bad_checksum.zip", IoErrorKind::InvalidData, "Invalid checksum"},
        {"short_size.zip", IoErrorKind::InvalidData, "File is larger than its declared uncompressed size"},
    };
    for (const Case& c : cases) {
        const VendoredFileSystem fs = open_fs(c.archive);
        auto read = fs.read_to_string(VendoredPath("stdlib/builtins.pyi"));
        ASSERT_FALSE(read) << c.archive;
        EXPECT_EQ(read.error(), IoError(c.kind, c.text)) << c.archive;
        // The other entries read as before.
        EXPECT_TRUE(fs.read_to_string(VendoredPath("stdlib/VERSIONS"))) << c.archive;
    }
    // The metadata lookup checks the local header too.
    EXPECT_EQ(open_fs("bad_local_header.zip").entry_metadata("stdlib/builtins.pyi").error().display(),
              "invalid Zip archive: Invalid local file header");
    auto none = VendoredFileSystem::make(read_bytes("no_end.zip"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind(), IoErrorKind::InvalidData);
    // A shared buffer lives as long as a copy of the file system.
    std::weak_ptr<const std::vector<uint8_t>> watched;
    {
        auto bytes = read_bytes("stubs.zip");
        watched = bytes;
        std::optional<VendoredFileSystem> copy;
        {
            auto fs = VendoredFileSystem::make(std::move(bytes));
            ASSERT_TRUE(fs);
            copy = *fs;
        }
        EXPECT_FALSE(watched.expired());
        EXPECT_TRUE(copy->read_to_string(VendoredPath("stdlib/VERSIONS")));
    }
    EXPECT_TRUE(watched.expired());
    {
        auto bytes = read_bytes("no_end.zip");
        watched = bytes;
        EXPECT_FALSE(VendoredFileSystem::make(std::move(bytes)));
    }
    EXPECT_TRUE(watched.expired());  // released when creation fails
}

// Copies read at the same time without disturbing each other: nothing is positioned.
TEST(VendoredFileSystem, ConcurrentReadsOfCopies) {
    const VendoredFileSystem fs = open_fs("stubs.zip");
    std::vector<std::thread> threads;
    std::atomic<int> good = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([copy = fs, &good] {
            for (int i = 0; i < 200; ++i)
                good += copy.read_to_string(VendoredPath("stdlib/json/__init__.pyi")).value() == "def dumps(obj: object) -> str: ...\n";
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 800);
}

}  // namespace
}  // namespace yarl::db
