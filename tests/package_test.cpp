/*
 * Checks the packed-file table. make_region writes a region in the packer's layout: a 16-byte
 * header holding the total data size and the entry count, then the concatenated file bytes, then
 * one raw Header_Entry per file. parse_packed_region must turn that region into exact name
 * lookups. Damaged copies of a good region must be refused with a "malformed" log line and must
 * leave the table empty. The last test queries the embedded package through find_packed_file and
 * list_packed_files.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/package.h"
#include "test_support.h"

namespace {

// Builds a region the way the packer lays it out.
std::vector<u8> make_region(const std::vector<std::pair<std::string, std::string>>& files) {
    // The 16 zero bytes reserve the header, which can only be filled once the loop below has
    // summed the data size.
    std::vector<u8> region(16);
    u64 data_size = 0;
    for (const auto& [name, bytes] : files) {
        region.insert(region.end(), bytes.begin(), bytes.end());
        data_size += bytes.size();
    }
    u64 count = files.size(), offset = 0;
    std::memcpy(region.data(), &data_size, 8);
    std::memcpy(region.data() + 8, &count, 8);
    for (const auto& [name, bytes] : files) {
        Header_Entry entry;
        entry.name_length = u8(name.size());
        std::memcpy(entry.name, name.data(), name.size());
        // Offsets are relative to the start of the data and run back to back, so the entry for "b"
        // in the malformed test gets offset 3.
        entry.byte_offset = offset;
        entry.size = bytes.size();
        offset += bytes.size();
        const u8* raw = reinterpret_cast<const u8*>(&entry);
        region.insert(region.end(), raw, raw + sizeof entry);
    }
    return region;
}

}  // namespace

TEST(Package, RegionParsesIntoExactNameLookups) {
    Log_Recorder log;
    auto region = make_region({{"meshes/cone.glb", "MESH...."}, {"empty.txt", ""}, {"levels/testing/1_0.txt", "1|0\n"}});
    Packed_File_Table table;
    ASSERT_TRUE(parse_packed_region(region, &table, true));
    EXPECT_TRUE(log.contains(" - loaded file meshes/cone.glb from exe"));
    EXPECT_TRUE(log.contains("Loaded 3 files from exe."));
    EXPECT_EQ(table.files.at("meshes/cone.glb").substr(0, 4), "MESH");
    EXPECT_EQ(table.files.count("empty.txt"), 1u);
    EXPECT_TRUE(table.files.at("empty.txt").empty());
    // Lookups are exact: neither case nor the path separator is normalised.
    EXPECT_EQ(table.files.count("Meshes/cone.glb"), 0u);
    EXPECT_EQ(table.files.count("meshes\\cone.glb"), 0u);
}

TEST(Package, MalformedRegionsAreRefusedWithoutReadingOutside) {
    auto good = make_region({{"a", "abc"}, {"b", "de"}});
    struct Case { const char* what; std::vector<u8> region; };
    std::vector<Case> cases;
    // Ten bytes cannot even hold the 16-byte header.
    cases.push_back({"shorter than the header", std::vector<u8>(good.begin(), good.begin() + 10)});
    cases.push_back({"table cut off", std::vector<u8>(good.begin(), good.end() - 1)});
    auto gap = good;
    // 16 skips the header and 5 skips the data bytes of "abc" and "de"; the rest of the index
    // lands in the second entry, as the inline note says.
    gap[16 + 5 + 88 + 72] = 1;  // second entry's offset no longer follows the first
    cases.push_back({"gap between entries", gap});
    auto long_name = good;
    // Writes 65 at the first byte of the first entry, which the case treats as the name length,
    // one past the 64 its label allows.
    long_name[16 + 5] = 65;
    cases.push_back({"name longer than 64 bytes", long_name});
    auto huge_count = good;
    // count is copied in native byte order, so on a little-endian machine byte 15 is its most
    // significant byte, and the count becomes far larger than the region could hold.
    huge_count[15] = 0x7F;
    cases.push_back({"entry count beyond the region", huge_count});
    for (Case& c : cases) {
        Log_Recorder log;
        Packed_File_Table table;
        EXPECT_FALSE(parse_packed_region(c.region, &table, false)) << c.what;
        EXPECT_TRUE(table.files.empty()) << c.what;
        EXPECT_TRUE(log.contains("malformed")) << c.what;
    }
}

TEST(Package, EmbeddedPackageHoldsTheShippedLevels) {
    bool found = false;
    find_packed_file("levels/testing/0_0.txt", &found);
    EXPECT_TRUE(found);
    find_packed_file("levels/nothing_here.txt", &found);
    EXPECT_FALSE(found);
    // rfind with position 0 only matches at the start, so this checks that every listed name
    // begins with the prefix.
    for (const std::string& name : list_packed_files("levels/testing/")) EXPECT_EQ(name.rfind("levels/testing/", 0), 0u);
}
