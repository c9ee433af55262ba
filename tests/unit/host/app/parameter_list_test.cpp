// The parameter list zevimport hands OpenImportFilter: its items, in the order the filter needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/parameter_list.h"
#include "zev/host_abi.h"

namespace zevimport {
namespace {

TEST(ParameterList, ItemsInTheOrderTheFilterNeeds) {
    ZevSlot files[ZEV_FILE_SERVICES_SLOTS] = {};
    ZevSlot hostSlots[ZEV_HOST_SERVICES_SLOTS] = {};
    const std::vector<uint8_t> list =
        buildParameterList(files, hostSlots, 850, Selection{Selection::list, "NAME,AGE"});
    const std::size_t width = sizeof(void *);
    std::size_t at = 0;
    ASSERT_EQ(list[at], ZEV_TAG_FILE_SERVICES);
    ASSERT_EQ(list[at + 1], ZEV_ADDRESS_ITEM_LENGTH);
    uintptr_t address = 0;
    for (std::size_t i = 0; i < width; ++i) {
        address |= static_cast<uintptr_t>(list[at + 2 + i]) << (8 * i);
    }
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(files));
    at += 1 + list[at + 1];
    ASSERT_EQ(list[at], ZEV_TAG_HOST_SERVICES);
    at += 1 + list[at + 1];
    ASSERT_EQ(list[at], ZEV_TAG_CODE_PAGE);
    EXPECT_EQ(list[at + 1], 3);
    EXPECT_EQ(list[at + 2] | (list[at + 3] << 8), 850);
    at += 1 + list[at + 1];
    // The selection comes before item 10, which would make the filter read it as "merge".
    ASSERT_EQ(list[at], ZEV_TAG_NAMED);
    EXPECT_EQ(list[at + 1], 16);
    EXPECT_EQ(std::string(list.begin() + at + 2, list.begin() + at + 17), "fields\1NAME\1AGE");
    at += 1 + list[at + 1];
    // Damage reports (the cut memos), an item without payload.
    ASSERT_EQ(list[at], ZEV_TAG_DAMAGE_REPORTS);
    EXPECT_EQ(list[at + 1], 1);
    at += 1 + list[at + 1];
    ASSERT_EQ(list[at], ZEV_TAG_FIELD_NAMES);
    at += 2;
    // Every dialect is asked for.
    ASSERT_EQ(list[at], ZEV_TAG_DIALECTS);
    EXPECT_EQ(list[at + 1], 2);
    EXPECT_EQ(list[at + 2], ZEV_DIALECT_ALL);
    EXPECT_EQ(list[at + 3], ZEV_TAG_END);
    EXPECT_EQ(list.size(), at + 4);

    const std::vector<uint8_t> all = buildParameterList(files, hostSlots, -1, Selection{});
    const std::size_t codePageAt = 2 * (1 + ZEV_ADDRESS_ITEM_LENGTH);
    EXPECT_EQ(all[codePageAt + 2], 0xFF);
    EXPECT_EQ(all[codePageAt + 3], 0xFF);
    EXPECT_EQ(all[codePageAt + 4], ZEV_TAG_ALL_FIELDS);
}

// Item 68 comes last, with the buffer's size, and only for a buffer larger than the least one:
// the tests that hand the list to the filter in a buffer of the least size leave it out.
TEST(ParameterList, ALargerTokenBufferIsSaidLast) {
    ZevSlot files[ZEV_FILE_SERVICES_SLOTS] = {};
    const std::vector<uint8_t> least = buildParameterList(files, files, 850, Selection{});
    const std::vector<uint8_t> larger =
        buildParameterList(files, files, 850, Selection{}, true, 0x00012345);
    ASSERT_EQ(larger.size(), least.size() + 2 + 6);
    const std::size_t at = larger.size() - 7;
    EXPECT_EQ(std::vector<uint8_t>(larger.begin() + at, larger.end()),
              (std::vector<uint8_t>{ZEV_TAG_TOKEN_BUFFER, 5, 0x45, 0x23, 0x01, 0x00, ZEV_TAG_END}));
    EXPECT_EQ(larger[at - 2], ZEV_TAG_THREAD_IMPORT);
    const std::vector<uint8_t> same =
        buildParameterList(files, files, 850, Selection{}, false, ZEV_TOKEN_BUFFER_SIZE);
    EXPECT_EQ(same, least);
}

TEST(ParameterList, AListTooLongForItemEightIsLeftToTheDialog) {
    std::string names;
    for (int i = 0; i < 30; ++i) {
        names += (i ? "," : "") + std::string("FIELD") + std::to_string(100 + i);
    }
    EXPECT_FALSE(fieldsItemPayload(names));
    ZevSlot files[ZEV_FILE_SERVICES_SLOTS] = {};
    const std::vector<uint8_t> list =
        buildParameterList(files, files, 850, Selection{Selection::list, names});
    for (std::size_t at = 0; list[at] != ZEV_TAG_END;
         at += list[at] == ZEV_TAG_FIELD_NAMES ? 2 : 1 + list[at + 1]) {
        EXPECT_NE(list[at], ZEV_TAG_NAMED);
        EXPECT_NE(list[at], ZEV_TAG_ALL_FIELDS);
    }
}

} // namespace
} // namespace zevimport
