// A larger token buffer (item 68): the chunks one behind the other are the stream of the same
// import in the least buffer, each within the buffer the host said it has, and fewer of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dated_table.h"
#include "dbf_builder.h"
#include "import_fixture.h"

namespace {

using zevgen::DbfBuilder;
using zevtest::Bytes;
using zevtest::ImportFixture;
using zevtest::ImportRun;

Bytes tokenBufferItem(std::uint32_t size) {
    return {ZEV_TAG_TOKEN_BUFFER,
            5,
            static_cast<std::uint8_t>(size),
            static_cast<std::uint8_t>(size >> 8),
            static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 24)};
}

// Tables whose records end chunks in every way one can: between records, inside a record in
// front of a value (the whole-record pass handing over), and inside a memo of many pieces.
struct Shape {
    std::string name;
    DbfBuilder table;
};

std::vector<Shape> shapes() {
    DbfBuilder plain(zevgen::dbase3);
    plain.field("NAME", 'C', 10).field("AGE", 'N', 3).field("CITY", 'C', 30);
    for (int i = 0; i < 3000; ++i)
        plain.record({"name" + std::to_string(i), std::to_string(i % 1000),
                      std::string(static_cast<std::size_t>(i % 31), 'c')});

    // Memos from a few bytes to several pieces and past the least buffer, with line breaks.
    DbfBuilder memos(zevgen::dbase3Memo);
    memos.field("NAME", 'C', 8).field("NOTES", 'M', 10).field("N", 'N', 4);
    for (int i = 0; i < 200; ++i) {
        std::string text;
        for (int k = 0; k < 1 + (i * 37) % 90; ++k)
            text += std::string(static_cast<std::size_t>(5 + (i + k) % 60), char('a' + k % 26)) +
                    "\r\n";
        memos.record({"n" + std::to_string(i), text, std::to_string(i)});
    }

    DbfBuilder structured(zevgen::dbase4Memo);
    structured.field("NOTES", 'M', 10).field("TEXT", 'C', 200);
    for (int i = 0; i < 150; ++i)
        structured.record({std::string(static_cast<std::size_t>((i * 97) % 3000), 'm'),
                           std::string(static_cast<std::size_t>(i % 200), 't')});

    // More names than the field-name list's least buffer holds: the list is cut as without the
    // item.
    DbfBuilder many(zevgen::dbase4);
    for (int f = 0; f < 200; ++f) many.field("FIELD_" + std::to_string(1000 + f), 'C', 1);
    for (int i = 0; i < 60; ++i)
        many.record(zevgen::ValueList(200, std::string(1, char('a' + i % 26))));

    return {{"plain", plain},
            {"dated", zevtest::datedTable(2000, 5)},
            {"memos", memos},
            {"structured", structured},
            {"many fields", many}};
}

ImportRun importWith(const DbfBuilder &table, const Bytes &item, std::size_t bufferSize) {
    ImportFixture fixture(table);
    const Bytes list =
        fixture.list().flag(ZEV_TAG_FIELD_NAMES).flag(ZEV_TAG_ALL_FIELDS).raw(item).bytes();
    return zevtest::runImport(zevtest::linkedFilter(), list, 1000000, true, bufferSize);
}

std::size_t longestChunk(const ImportRun &run) {
    std::size_t longest = 0;
    for (const std::string &chunk : run.chunks) longest = std::max(longest, chunk.size());
    return longest;
}

TEST(TokenBuffer, LargerBuffersCarryTheSameStreamInFewerCalls) {
    for (const Shape &shape : shapes()) {
        const ImportRun least = importWith(shape.table, {}, ZEV_TOKEN_BUFFER_SIZE);
        ASSERT_EQ(least.openStatus, ZEV_OPEN_OK) << shape.name;
        ASSERT_GT(least.chunks.size(), 8u) << shape.name << ": the table takes many chunks";
        for (const std::uint32_t size : {4096u, 65536u, std::uint32_t{ZEV_TOKEN_BUFFER_MOST}}) {
            SCOPED_TRACE(shape.name + ", a buffer of " + std::to_string(size));
            const ImportRun run = importWith(shape.table, tokenBufferItem(size), size);
            ASSERT_EQ(run.openStatus, ZEV_OPEN_OK);
            EXPECT_EQ(run.afterOpen, least.afterOpen);
            EXPECT_TRUE(run.stream() == least.stream()) << "the stream differs";
            EXPECT_EQ(run.statuses.back(), ZEV_TOKEN_END);
            EXPECT_FALSE(run.overran);
            EXPECT_FALSE(run.unterminated);
            EXPECT_LT(longestChunk(run), size);
            EXPECT_GT(longestChunk(run), std::size_t{ZEV_TOKEN_BUFFER_SIZE});
            EXPECT_LT(run.chunks.size() * 3 / 2, least.chunks.size());
        }
    }
}

// The buffer the host says it has bounds what a call writes: a size below the least one, or a
// payload of another length, asks for nothing; a size past the most the filter uses gets that.
TEST(TokenBuffer, WhatTheItemSaysBoundsEveryCall) {
    const DbfBuilder table = shapes().front().table;
    const ImportRun least = importWith(table, {}, ZEV_TOKEN_BUFFER_SIZE);
    struct Case {
        const char *what;
        Bytes item;
        std::size_t largestChunk; // below this
    };
    const Case cases[] = {
        {"a size below the least buffer", tokenBufferItem(1000), ZEV_TOKEN_BUFFER_SIZE},
        {"a payload of three bytes",
         {ZEV_TAG_TOKEN_BUFFER, 4, 0x00, 0x00, 0x01},
         ZEV_TOKEN_BUFFER_SIZE},
        {"a payload of five bytes",
         {ZEV_TAG_TOKEN_BUFFER, 6, 0x00, 0x00, 0x01, 0x00, 0x00},
         ZEV_TOKEN_BUFFER_SIZE},
        {"the largest size there is", tokenBufferItem(0xFFFFFFFFu), ZEV_TOKEN_BUFFER_MOST},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ImportRun run = importWith(table, c.item, c.largestChunk);
        EXPECT_TRUE(run.stream() == least.stream());
        EXPECT_FALSE(run.overran);
        EXPECT_LT(longestChunk(run), c.largestChunk);
    }
    // Each asked for nothing but the last, which took the whole table in one chunk.
    EXPECT_EQ(importWith(table, cases[0].item, ZEV_TOKEN_BUFFER_SIZE).chunks.size(),
              least.chunks.size());
}

} // namespace
