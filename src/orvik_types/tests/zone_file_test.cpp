#include "orvik_types/zone_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvik::types;

std::vector<std::vector<std::string>> golden_rows() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/src/orvik_types/tests/data/zone_file_cases.txt");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string f;
        while (std::getline(s, f, '\t')) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// Readings and wall-time conversions against CPython's zoneinfo over the same database
// (tests/data/zone_file_cases.py).
TEST(ZoneFile, AgreesWithZoneinfo) {
    auto rows = golden_rows();
    ASSERT_GT(rows.size(), 1000u);
    for (const auto& r : rows) {
        if (r[0] == "wall") {
            auto zone = locate_zone_file(r[1]);
            ASSERT_TRUE(zone) << r[1];
            EXPECT_EQ(zone->file->wall_to_instant(std::stoll(r[2])), std::stoll(r[3])) << r[1] << " " << r[2];
            continue;
        }
        auto zone = locate_zone_file(r[0]);
        ASSERT_TRUE(zone) << r[0];
        int64_t t = std::stoll(r[1]);
        ZonePeriod p = zone->file->period_at(t);
        int32_t offset = p.type->offset;
        std::string name = p.type->abbreviation;
        if (p.last && zone->file->footer()) {
            auto reading = zone_rule_reading(*zone->file->footer(), t);
            offset = reading.offset;
            name = reading.name;
        }
        EXPECT_EQ(offset, std::stoi(r[2])) << r[0] << " " << t;
        EXPECT_EQ(name, r[3]) << r[0] << " " << t;
    }
}

TEST(ZoneFile, NamesAndLinks) {
    EXPECT_EQ(locate_zone_file("US/Eastern")->canonical_name, "America/New_York");
    EXPECT_EQ(locate_zone_file("US/Eastern")->file, locate_zone_file("America/New_York")->file);
    EXPECT_EQ(locate_zone_file("UTC")->canonical_name, "Etc/UTC");
    for (const char* bad : {"Nowhere/Zone", "America", "zone.tab", "../../../etc/passwd", ""}) {
        EXPECT_FALSE(locate_zone_file(bad)) << bad;
    }
}

// A version-2 zone file with one 32-bit block and one 64-bit block.
struct Builder {
    std::string out;
    void u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
    }
    void i64(int64_t v) {
        u32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
        u32(static_cast<uint32_t>(v));
    }
    void header(uint32_t times, uint32_t types, uint32_t chars) {
        out += "TZif2";
        out.append(15, '\0');
        for (uint32_t c : {0u, 0u, 0u, times, types, chars}) u32(c);
    }
};

std::string zone_bytes(std::vector<int64_t> times, std::vector<uint8_t> kinds, uint8_t abbr_index = 0,
                       std::string footer = "\nSTD-1DST,M3.5.0,M10.5.0/3\n") {
    Builder b;
    b.header(0, 1, 4);
    b.u32(0);
    b.out += std::string("\0\0", 2);
    b.out += std::string("STD\0", 4);
    b.header(static_cast<uint32_t>(times.size()), 2, 8);
    for (int64_t t : times) b.i64(t);
    for (uint8_t k : kinds) b.out.push_back(static_cast<char>(k));
    b.u32(3600);
    b.out.push_back('\0');
    b.out.push_back(static_cast<char>(abbr_index));
    b.u32(7200);
    b.out.push_back('\1');
    b.out.push_back('\4');
    b.out += std::string("STD\0DST\0", 8);
    b.out += footer;
    return b.out;
}

TEST(ZoneFile, ReadsAndRefuses) {
    auto zone = ZoneFile::parse(zone_bytes({1000, 5000}, {1, 0}));
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->period_at(0).type->abbreviation, "STD");
    EXPECT_FALSE(zone->period_at(0).begin.has_value());
    EXPECT_EQ(zone->period_at(1000).type->abbreviation, "DST");
    EXPECT_EQ(*zone->period_at(4999).begin, 1000);
    EXPECT_TRUE(zone->period_at(5000).last);
    ASSERT_NE(zone->footer(), nullptr);
    // Wall 4500 + 7200 is in the repeated hour: the earlier instant. Wall 900 + 3600 + 1800
    // falls in the skipped one: the change itself.
    EXPECT_EQ(zone->wall_to_instant(5000 + 3600 + 500), 5000 + 500 - 3600);
    EXPECT_EQ(zone->wall_to_instant(1000 + 3600 + 1800), 1000);
    EXPECT_EQ(zone->wall_to_instant(100), 100 - 3600);

    const std::string good = zone_bytes({1000, 5000}, {1, 0});
    EXPECT_FALSE(ZoneFile::parse(good.substr(0, good.size() / 2)));      // cut short
    EXPECT_FALSE(ZoneFile::parse(zone_bytes({5000, 1000}, {1, 0})));     // times not ascending
    EXPECT_FALSE(ZoneFile::parse(zone_bytes({1000}, {2})));              // type out of range
    EXPECT_FALSE(ZoneFile::parse(zone_bytes({1000}, {1}, 8)));           // abbreviation outside
    EXPECT_FALSE(ZoneFile::parse("TZif1" + good.substr(5)));             // version 1 only
    EXPECT_FALSE(ZoneFile::parse("TZjf2" + good.substr(5)));
    auto no_footer = ZoneFile::parse(zone_bytes({1000}, {1}, 0, "\n\n"));
    ASSERT_TRUE(no_footer);
    EXPECT_EQ(no_footer->footer(), nullptr);
    EXPECT_EQ(no_footer->period_at(1'000'000).type->abbreviation, "DST");
}

}  // namespace
