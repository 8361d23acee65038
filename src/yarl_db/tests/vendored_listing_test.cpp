// Listing a directory of the stub archive, against the names CPython's zipfile reads from an
// archive with entries out of order, a UTF-8 name and a code page 437 name
// (tests/data/make_archives.py writes listing.zip and listing.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "yarl_db/vendored/vendored_fs.h"

namespace yarl::db {
namespace {

std::string listing_data_path(const std::string& name) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    return std::string(root ? root : ".") + "/src/yarl_db/tests/data/" + name;
}

TEST(VendoredFileSystem, ReadDirectoryAsZipfile) {
    std::ifstream bytes_in(listing_data_path("listing.zip"), std::ios::binary);
    ASSERT_TRUE(bytes_in);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(bytes_in), std::istreambuf_iterator<char>());
    auto fs = VendoredFileSystem::make(bytes);
    ASSERT_TRUE(fs);
    std::ifstream in(listing_data_path("listing.txt"));
    std::string line;
    size_t checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string directory, entry;
        fields >> directory;
        std::vector<VendoredDirectoryEntry> expected;
        while (fields >> entry) expected.push_back(VendoredDirectoryEntry{entry, entry.ends_with('/')});
        EXPECT_EQ(fs->read_directory(VendoredPath(directory)), expected) << directory;
        ++checked;
    }
    EXPECT_EQ(checked, 5u);
}

}  // namespace
}  // namespace yarl::db
