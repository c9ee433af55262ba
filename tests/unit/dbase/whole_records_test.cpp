// Records converted whole give, chunk for chunk and call for call, what the field-by-field walk
// gives. Each table is imported twice through the linked filter: once as it is, once with the
// record plan switched off right after the open, and the two runs are compared: every chunk,
// every status, every call the filter made to the host. The tables are dense in what the
// whole-record pass has to get right: deleted records (the first among them), the end mark with
// bytes behind it, NULs, blanks, tabs, carriage returns and 0x8D inside values, fields left out,
// fields of a type that yields nothing, empty fields, records that cross the input buffer's
// end, records so wide that only a few fit into a chunk, short reads from the host.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "charset/translator.h"
#include "dbf_builder.h"
#include "filter/filter_session.h"
#include "filter_api.h"
#include "import_fixture.h"

namespace {

using zevtest::Bytes;
using zevtest::FilterApi;
using zevtest::ImportFixture;
using zevtest::ImportRun;
using zevtest::ParameterList;
using zevtest::visible;

bool planWasUsable = false;
std::int16_t openedCodePage = 0;

std::uint16_t openAndRecord(std::uint32_t key, const std::uint32_t *hostValue,
                            unsigned char *buffer) {
    std::uint16_t status = zevtest::linkedFilter().open(key, hostValue, buffer);
    planWasUsable = zev::session.recordPlan.usable != 0;
    openedCodePage = zev::session.translator != nullptr ? zev::session.translator->codePage : 0;
    return status;
}

std::uint16_t openFieldByField(std::uint32_t key, const std::uint32_t *hostValue,
                               unsigned char *buffer) {
    std::uint16_t status = zevtest::linkedFilter().open(key, hostValue, buffer);
    zev::session.recordPlan.usable = 0;
    return status;
}

FilterApi withOpen(ZevOpenImportFilter open) {
    FilterApi api = zevtest::linkedFilter();
    api.open = open;
    return api;
}

struct Runs {
    ImportRun whole, fieldByField;
    std::vector<std::string> wholeCalls, fieldByFieldCalls;
};

Runs importBothWays(ImportFixture &fixture, const Bytes &list) {
    Runs runs;
    fixture.host.clearCalls();
    runs.whole = zevtest::runImport(withOpen(openAndRecord), list);
    runs.wholeCalls = fixture.host.calls;
    fixture.host.clearCalls();
    runs.fieldByField = zevtest::runImport(withOpen(openFieldByField), list);
    runs.fieldByFieldCalls = fixture.host.calls;
    return runs;
}

void expectSameRuns(const Runs &runs) {
    ASSERT_EQ(runs.whole.openStatus, ZEV_OPEN_OK);
    EXPECT_EQ(runs.whole.statuses, runs.fieldByField.statuses);
    ASSERT_EQ(runs.whole.chunks.size(), runs.fieldByField.chunks.size());
    for (std::size_t i = 0; i < runs.whole.chunks.size(); ++i)
        ASSERT_EQ(visible(runs.whole.chunks[i]), visible(runs.fieldByField.chunks[i]))
            << "chunk " << i;
    EXPECT_EQ(runs.wholeCalls, runs.fieldByFieldCalls);
    EXPECT_FALSE(runs.whole.overran);
}

// Bytes for a field of `length`, mostly text, often with the bytes that matter.
std::vector<std::uint8_t> storedBytes(std::mt19937 &random, char type, std::size_t length) {
    static const std::string special =
        std::string("  \t\r\n\x8d\x01\xe4\xfc", 9) + std::string(1, '\0');
    std::vector<std::uint8_t> bytes(length, ' ');
    const unsigned kind = random() % 8;
    std::size_t used = length == 0 ? 0 : random() % (length + 1);
    for (std::size_t i = 0; i < used; ++i) {
        if (type == 'N' || type == 'F' || type == 'D')
            bytes[i] = static_cast<std::uint8_t>("0123456789.- "[random() % 13]);
        else bytes[i] = static_cast<std::uint8_t>('a' + random() % 26);
        if (kind == 0 && random() % 4 == 0)
            bytes[i] = static_cast<std::uint8_t>(special[random() % special.size()]);
    }
    if (type == 'N' && kind == 1 && length > 2) bytes[0] = bytes[1] = ' ';
    if (kind == 2 && length > 0) bytes[random() % length] = 0;
    return bytes;
}

struct Shape {
    const char *what;
    std::vector<std::pair<char, std::uint8_t>> fields; // type, length; named F0, F1, ...
    int records;
};

zevgen::DbfBuilder generatedTable(const Shape &shape, std::mt19937 &random, bool endMarkInside) {
    zevgen::DbfBuilder table(zevgen::dbase3);
    for (std::size_t i = 0; i < shape.fields.size(); ++i)
        table.field("F" + std::to_string(i), shape.fields[i].first, shape.fields[i].second);
    for (int r = 0; r < shape.records; ++r) {
        std::vector<std::uint8_t> record;
        const unsigned mark = random() % 10;
        record.push_back(r == 0 || mark == 0 ? '*' : mark == 1 ? '\0' : ' ');
        if (endMarkInside && r == shape.records * 2 / 3) record[0] = 0x1A;
        for (const auto &[type, length] : shape.fields) {
            std::vector<std::uint8_t> bytes = storedBytes(random, type, length);
            record.insert(record.end(), bytes.begin(), bytes.end());
        }
        table.rawRecord(record);
    }
    return table;
}

TEST(WholeRecords, GiveWhatTheFieldByFieldWalkGives) {
    const Shape shapes[] = {
        {"the bench's mix",
         {{'C', 20}, {'C', 15}, {'N', 12}, {'N', 6}, {'D', 8}, {'L', 1}, {'C', 40}},
         300},
        {"short fields around the word size",
         {{'C', 1}, {'C', 7}, {'C', 8}, {'C', 9}, {'N', 3}, {'F', 10}, {'C', 0}},
         500},
        {"a type that yields nothing, dates of other widths",
         {{'C', 5}, {'B', 8}, {'D', 6}, {'D', 8}, {'X', 3}},
         400},
        {"wide records, a few to a chunk",
         {{'C', 250}, {'C', 250}, {'C', 250}, {'N', 20}, {'C', 200}},
         60},
        {"records of 1,796 bytes: one to a chunk, most crossing the input buffer's end",
         {{'C', 255},
          {'C', 255},
          {'C', 255},
          {'C', 255},
          {'C', 255},
          {'C', 255},
          {'C', 255},
          {'C', 10}},
         30},
    };
    std::mt19937 random(20261222);
    for (const Shape &shape : shapes) {
        for (bool endMarkInside : {false, true}) {
            zevgen::DbfBuilder table = generatedTable(shape, random, endMarkInside);
            ImportFixture fixture(table);
            for (const char *decimal : {".", ","}) {
                for (std::uint32_t piece : {0u, 1u, 7u, 1000u}) {
                    SCOPED_TRACE(std::string(shape.what) + ", end mark inside " +
                                 std::to_string(endMarkInside) + ", decimal " + decimal +
                                 ", read pieces " + std::to_string(piece));
                    fixture.host.decimal = decimal;
                    fixture.host.datePattern = piece % 2 == 0 ? "dd.MM.yyyy" : "M/d/yy";
                    fixture.host.maxReadPiece = piece;
                    Runs runs =
                        importBothWays(fixture, fixture.list().flag(ZEV_TAG_ALL_FIELDS).bytes());
                    expectSameRuns(runs);
                    EXPECT_TRUE(planWasUsable);
                }
            }
        }
    }
}

// Records of 33 bytes behind a header of 193: over 4,096 records the input buffer's end falls at
// every offset inside a record, so the pass holds records cut there at every byte, and short
// reads from the host cut them anywhere else. The same table cut short by the file's end, inside
// the last record, right at the start of a record and just behind the buffer's end, must end
// as the walk ends it: with the records before it and the failure, never a padded record.
TEST(WholeRecords, RecordsCrossingTheInputBuffersEndAtEveryOffset) {
    const Shape shape{"33-byte records", {{'N', 5}, {'N', 8}, {'C', 7}, {'N', 5}, {'C', 7}}, 4200};
    std::mt19937 random(19);
    const zevgen::DbfBuilder table = generatedTable(shape, random, false);
    const Bytes whole = table.table();
    const std::size_t header = 32 + 32 * shape.fields.size() + 1;
    ASSERT_EQ(header, 193u);
    ImportFixture fixture(table);
    for (std::uint32_t piece : {0u, 1000u, 4095u}) {
        SCOPED_TRACE("read pieces " + std::to_string(piece));
        fixture.host.maxReadPiece = piece;
        expectSameRuns(importBothWays(fixture, fixture.list().flag(ZEV_TAG_ALL_FIELDS).bytes()));
        EXPECT_TRUE(planWasUsable);
    }
    fixture.host.maxReadPiece = 0;
    const std::size_t ends[] = {header + 33 * 4199 + 17, header + 33 * 4000, header + 33 * 4000 + 1,
                                4096 * 20 + 5,           4096 * 20 + 1,      header + 33 * 2 + 32};
    for (std::size_t end : ends) {
        SCOPED_TRACE("cut at " + std::to_string(end));
        fixture.setTable(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end)));
        Runs runs = importBothWays(fixture, fixture.list().flag(ZEV_TAG_ALL_FIELDS).bytes());
        expectSameRuns(runs);
        const bool atRecordStart = (end - header) % 33 == 0;
        ASSERT_FALSE(runs.whole.statuses.empty());
        EXPECT_EQ(runs.whole.statuses.back(), atRecordStart ? ZEV_TOKEN_END : ZEV_TOKEN_READ_ERROR);
    }
}

// Narrow numbers, 30 to a record, as in the numeric bench table, with text and a date among
// them: over 3,000 records the chunks end in front of every value and behind every record, so the
// pass hands records over to the walk near a chunk's end at every value, after a field left out,
// and takes the next record whole when it fits. With the decimal comma the numbers are copies.
TEST(WholeRecords, ChunksEndingInFrontOfEveryValue) {
    Shape shape{"narrow numbers", {}, 3000};
    for (int i = 0; i < 30; ++i)
        shape.fields.push_back(i % 2 == 0 ? std::pair<char, std::uint8_t>{'N', 5}
                                          : std::pair<char, std::uint8_t>{'N', 8});
    shape.fields[7] = {'C', 6};
    shape.fields[20] = {'D', 8};
    std::mt19937 random(1930);
    const zevgen::DbfBuilder table = generatedTable(shape, random, false);
    ImportFixture fixture(table);
    std::vector<std::string> someFields;
    for (int i = 0; i < 30; ++i)
        if (i % 3 != 1) someFields.push_back("F" + std::to_string(i));
    for (const char *decimal : {".", ","}) {
        for (bool all : {true, false}) {
            SCOPED_TRACE(std::string("decimal ") + decimal +
                         (all ? ", every field" : ", some fields"));
            fixture.host.decimal = decimal;
            const ParameterList list = all ? fixture.list().flag(ZEV_TAG_ALL_FIELDS)
                                           : fixture.list().named("fields", someFields);
            Runs runs = importBothWays(fixture, list.bytes());
            expectSameRuns(runs);
            EXPECT_TRUE(planWasUsable);
            EXPECT_GT(runs.whole.chunks.size(), 100u);
        }
    }
}

// Fields of one to eight bytes, whose values the pass makes in one word, and wider ones, made a
// word or a block of sixteen at a time (up to four blocks, and just past them): numbers with
// blanks in front, behind and inside, points, signs, and bytes of every class that a map keeps or
// changes (control bytes, NUL, 0x1A, C1 and high letters, 0x8D), beside wider fields, so that
// records end at every distance from the input buffer's end. Every decimal separator, also one the
// map changes and one that ends a piece; tables in code pages whose maps keep all bytes, only
// ASCII, or all but C1, each read into Windows ANSI; dates in every host order.
TEST(WholeRecords, ValuesMadeInAWordGiveWhatTheFieldByFieldWalkGives) {
    static const char kNumberBytes[] = "0123456789.-  ";
    static const unsigned char kOtherBytes[] = {' ',  '.',  'a',  0x09, 0x0D, 0x0A, 0x00, 0x1A,
                                                0x01, 0x7F, 0x80, 0x8D, 0x9F, 0xA0, 0xE4, 0xFF};
    std::vector<std::pair<char, std::uint8_t>> fields;
    for (std::uint8_t length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 30, 33, 48, 63, 64, 65})
        for (char type : {'N', 'F', 'C', 'L'}) fields.emplace_back(type, length);
    fields.emplace_back('D', 8);
    std::mt19937 random(8);
    zevgen::DbfBuilder table(zevgen::dbase3);
    for (std::size_t i = 0; i < fields.size(); ++i)
        table.field("F" + std::to_string(i), fields[i].first, fields[i].second);
    for (int r = 0; r < 700; ++r) {
        std::vector<std::uint8_t> record{static_cast<std::uint8_t>(r % 13 == 0 ? '*' : ' ')};
        for (const auto &[type, length] : fields) {
            std::vector<std::uint8_t> bytes(length, ' ');
            const std::size_t from = random() % 3 == 0 ? random() % (length + 1) : 0;
            const std::size_t to = from + random() % (length - from + 1);
            for (std::size_t i = from; i < to; ++i)
                bytes[i] = random() % 6 == 0
                               ? kOtherBytes[random() % sizeof kOtherBytes]
                               : static_cast<std::uint8_t>(kNumberBytes[random() % 14]);
            record.insert(record.end(), bytes.begin(), bytes.end());
        }
        table.rawRecord(record);
    }
    for (std::int16_t codePage : {-1, 850, 1252}) {
        ImportFixture fixture(table);
        ASSERT_TRUE(fixture.host.addBuiltCharsets()) << "build charset_tables first";
        std::ifstream in(zevtest::cstBuildDir() + "/zev1252.cst", std::ios::binary);
        fixture.host.addFile("zev65535.cst", Bytes(std::istreambuf_iterator<char>(in), {}));
        // Dates in layouts of fixed widths (one with a separator the map may change) and not.
        const std::pair<const char *, int> dates[] = {
            {"yyyy-MM-dd", '-'}, {"dd.MM.yy", 0xE4}, {"M/d/yy", '/'}, {"yy MM dd", 0x09}};
        int round = 0;
        for (const char *decimal : {".", ",", "\t", "\xe4", "\x8d"}) {
            for (std::uint32_t piece : {0u, 7u}) {
                SCOPED_TRACE("code page " + std::to_string(codePage) + ", decimal " +
                             visible(decimal) + ", read pieces " + std::to_string(piece));
                fixture.host.decimal = decimal;
                fixture.host.datePattern = dates[round % 4].first;
                fixture.host.dateSeparator = dates[round++ % 4].second;
                fixture.host.maxReadPiece = piece;
                Runs runs = importBothWays(fixture, ParameterList::standard(fixture.host, codePage)
                                                        .flag(ZEV_TAG_ALL_FIELDS)
                                                        .bytes());
                expectSameRuns(runs);
                EXPECT_TRUE(planWasUsable);
            }
        }
    }
}

// Text in the double-byte code pages: pairs, lead bytes before tabs, line breaks, 0x8D and
// blanks, and single bytes each code page maps or lacks, in the bench's mix of fields.
TEST(WholeRecords, DoubleByteTextGivesWhatTheFieldByFieldWalkGives) {
    static const unsigned char kBytes[] = {'a',  'Z',  ' ',  ' ',  0x09, 0x0D, 0x0A, 0x8D,
                                           0x81, 0x82, 0x95, 0x5C, 0x40, 0xA0, 0xA4, 0xB1,
                                           0xC7, 0xE4, 0xFC, 0xFE, 0xFF, 0x80, 0x00};
    std::mt19937 random(16);
    zevgen::DbfBuilder table(zevgen::dbase3);
    const std::pair<char, std::uint8_t> fields[] = {
        {'C', 20}, {'C', 15}, {'N', 12}, {'D', 8}, {'C', 40}};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        table.field("F" + std::to_string(i), fields[i].first, fields[i].second);
    for (int r = 0; r < 400; ++r) {
        std::vector<std::uint8_t> record{static_cast<std::uint8_t>(r % 9 == 0 ? '*' : ' ')};
        for (const auto &[type, length] : fields) {
            std::vector<std::uint8_t> bytes = storedBytes(random, type, length);
            if (type == 'C')
                for (auto &b : bytes)
                    if (random() % 2 == 0) b = kBytes[random() % sizeof kBytes];
            record.insert(record.end(), bytes.begin(), bytes.end());
        }
        table.rawRecord(record);
    }
    for (std::int16_t codePage : {932, 936, 949, 950}) {
        SCOPED_TRACE(codePage);
        ImportFixture fixture(table);
        ASSERT_TRUE(fixture.host.addBuiltCharsets()) << "build charset_tables first";
        std::ifstream in(zevtest::cstBuildDir() + "/zev" + std::to_string(codePage) + ".cst",
                         std::ios::binary);
        fixture.host.addFile("zev65535.cst", Bytes(std::istreambuf_iterator<char>(in), {}));
        Runs runs = importBothWays(
            fixture,
            ParameterList::standard(fixture.host, codePage).flag(ZEV_TAG_ALL_FIELDS).bytes());
        expectSameRuns(runs);
        EXPECT_TRUE(planWasUsable);
        EXPECT_EQ(openedCodePage, codePage);
    }
}

// Fields left out, in every place a record can have them (first, last, between), and the import
// without a character-set table (bytes pass unchanged, control bytes become '*').
TEST(WholeRecords, SelectedFieldsAndPassThroughText) {
    const Shape shape{"five fields", {{'C', 9}, {'N', 7}, {'D', 8}, {'C', 16}, {'L', 1}}, 400};
    std::mt19937 random(7);
    zevgen::DbfBuilder table = generatedTable(shape, random, false);
    ImportFixture fixture(table);
    const std::vector<std::vector<std::string>> selections = {
        {"F0"}, {"F4"}, {"F1", "F3"}, {"F0", "F4"}, {"F2", "F3", "F4"}, {"F0", "F1", "F2", "F3"}};
    for (const auto &names : selections) {
        for (bool withCharsets : {true, false}) {
            SCOPED_TRACE(names.front() + "... (" + std::to_string(names.size()) +
                         " fields), charsets " + std::to_string(withCharsets));
            ParameterList list = withCharsets ? fixture.list()
                                              : ParameterList{}
                                                    .fileServices(fixture.host.fileServices)
                                                    .hostServices(fixture.host.hostServices);
            expectSameRuns(importBothWays(fixture, list.named("fields", names).bytes()));
            EXPECT_TRUE(planWasUsable);
        }
    }
}

// Memo text of up to 1,500 bytes: lines, tabs, blanks at the end, now and then a 0x1A that is text.
std::string memoText(std::mt19937 &random) {
    std::string text;
    const std::size_t length = random() % 4 == 0 ? 0 : random() % 1500;
    while (text.size() < length) {
        text += static_cast<char>("abcdefgh  \t\xe4"[random() % 13]);
        if (random() % 40 == 0) text += "\r\n";
        if (random() % 500 == 0)
            text += "\x1a"
                    "x";
    }
    if (random() % 3 == 0) text += "   ";
    return text;
}

// In a table with memo fields the pass converts what lies in front of the first imported memo
// and leaves the walk standing there: the same chunks, statuses and calls as the walk alone,
// wherever the memo lies, with deleted records among them, in both memo layouts.
TEST(WholeRecords, RecordsWithMemosGiveWhatTheFieldByFieldWalkGives) {
    const Shape shapes[] = {
        {"the bench's mix with a memo at the end",
         {{'C', 20}, {'N', 12}, {'D', 8}, {'L', 1}, {'C', 40}, {'M', 10}},
         200},
        {"a memo between fields", {{'C', 9}, {'M', 10}, {'N', 7}, {'C', 16}}, 200},
        {"two memos and a field that yields nothing",
         {{'C', 5}, {'X', 3}, {'M', 10}, {'C', 3}, {'M', 10}},
         150},
        {"a date behind the memo, which the walk converts", {{'N', 5}, {'M', 10}, {'D', 8}}, 2000},
    };
    std::mt19937 random(1222);
    for (const Shape &shape : shapes) {
        for (std::uint8_t version : {zevgen::dbase3Memo, zevgen::dbase4Memo}) {
            zevgen::DbfBuilder table(version);
            for (std::size_t i = 0; i < shape.fields.size(); ++i)
                table.field("F" + std::to_string(i), shape.fields[i].first, shape.fields[i].second);
            for (int r = 0; r < shape.records; ++r) {
                zevgen::ValueList values;
                for (const auto &[type, length] : shape.fields) {
                    const std::vector<std::uint8_t> bytes = storedBytes(random, type, length);
                    values.push_back(type == 'M' ? memoText(random)
                                                 : std::string(bytes.begin(), bytes.end()));
                }
                if (r == 0 || random() % 10 == 0) table.deletedRecord(values);
                else table.record(values);
            }
            ImportFixture fixture(table);
            for (std::uint32_t piece : {0u, 7u}) {
                SCOPED_TRACE(std::string(shape.what) + ", version " + std::to_string(version) +
                             ", read pieces " + std::to_string(piece));
                fixture.host.maxReadPiece = piece;
                expectSameRuns(
                    importBothWays(fixture, fixture.list().flag(ZEV_TAG_ALL_FIELDS).bytes()));
                EXPECT_TRUE(planWasUsable);
                // Without the first memo, the walk takes over at the next one, or not at all.
                std::vector<std::string> names;
                for (std::size_t i = 0; i < shape.fields.size(); ++i)
                    if (i != 1 && shape.fields[i].first != 'M')
                        names.push_back("F" + std::to_string(i));
                if (shape.fields.back().first == 'M')
                    names.push_back("F" + std::to_string(shape.fields.size() - 1));
                expectSameRuns(
                    importBothWays(fixture, fixture.list().named("fields", names).bytes()));
            }
        }
    }
}

// Where the walk must do it all: no value in front of the first memo, records longer than the
// input buffer.
TEST(WholeRecords, PlanIsLeftUnusableWhereTheWalkMustDoItAll) {
    zevgen::DbfBuilder memos(zevgen::dbase3);
    memos.field("NOTE", 'M', 10).field("NAME", 'C', 10).record({"some memo text", "a"});
    ImportFixture withMemo(memos);
    ImportRun run = zevtest::runImport(withOpen(openAndRecord),
                                       withMemo.list().flag(ZEV_TAG_ALL_FIELDS).bytes());
    EXPECT_EQ(visible(run.stream()), visible("some memo text\ta"));
    EXPECT_FALSE(planWasUsable);
    // Without the memo field the rest of the table is converted whole.
    run = zevtest::runImport(withOpen(openAndRecord),
                             withMemo.list().named("fields", {"NAME"}).bytes());
    EXPECT_EQ(run.stream(), "a");
    EXPECT_TRUE(planWasUsable);

    zevgen::DbfBuilder wide(zevgen::dbase3);
    for (int i = 0; i < 17; ++i) wide.field("W" + std::to_string(i), 'C', 250);
    wide.record({"first"}).record({"second"});
    ImportFixture wideFixture(wide);
    run = zevtest::runImport(withOpen(openAndRecord),
                             wideFixture.list().named("fields", {"W0"}).bytes());
    EXPECT_EQ(visible(run.stream()), visible("first\x02second"));
    EXPECT_FALSE(planWasUsable);
}

} // namespace
