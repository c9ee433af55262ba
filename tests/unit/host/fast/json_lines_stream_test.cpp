// JsonLinesStream, the one-pass typed JSON Lines writer, against the plain path (RecordAssembler
// and TypedJsonLinesWriter, a record at a time) byte for byte, over the oracle's streams
// (delimited_oracle.h): by itself through an output buffer small enough to be written, keep an
// unfinished value and grow all the time, and through a large one; through decodeChunk's text
// and token calls; as the writers of a pool whose jobs close at every record break. Over the
// cases' columns and over the same columns with their kinds taking turns, so that every kind
// meets every value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "delimited_oracle.h"
#include "fast/delimited_pool.h"
#include "fast/json_lines_stream.h"
#include "output/record_writers.h"

namespace zevimport::oracle {
namespace {

std::string throughStream(const Case &c, const std::vector<std::string> &chunks,
                          std::size_t capacity, bool byTokens) {
    return through(c, chunks, capacity, byTokens, [&](OutputBuffer &out) {
        return std::make_unique<JsonLinesStream>(out, *c.converter, c.columns);
    });
}

std::string throughPool(const Case &c, const std::vector<std::string> &chunks, std::size_t jobBytes,
                        std::size_t workers) {
    return through(c, chunks, 64, false, [&](OutputBuffer &out) {
        return std::make_unique<DelimitedPool>(
            out,
            [&c](OutputBuffer &buffer, bool) {
                return std::make_unique<JsonLinesStream>(buffer, *c.converter, c.columns);
            },
            workers, jobBytes);
    });
}

void expectSameFor(const Case &c, const std::vector<std::string> &chunks) {
    const std::string expected = throughJsonRecords(c, chunks);
    for (const std::size_t capacity : {std::size_t{64}, std::size_t{1} << 20}) {
        ASSERT_EQ(throughStream(c, chunks, capacity, false), expected)
            << "capacity " << capacity << ", chunks " << visible(chunks);
    }
    ASSERT_EQ(throughStream(c, chunks, 64, true), expected)
        << "by tokens, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 1, 2), expected) << "two writers, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 24, 0), expected) << "no threads, chunks " << visible(chunks);
}

void expectSame(const Case &c, const std::vector<std::string> &chunks) {
    if (c.format != Format::csv || !c.header) {
        return; // JSON Lines has neither; one of the four variants is enough
    }
    expectSameFor(c, chunks);
    const ColumnKind kinds[] = {ColumnKind::text,   ColumnKind::integer,  ColumnKind::logical,
                                ColumnKind::date,   ColumnKind::number,   ColumnKind::timestamp,
                                ColumnKind::binary, ColumnKind::currency, ColumnKind::integer};
    for (std::size_t shift = 0; shift < 3; ++shift) {
        Case typed = c;
        for (std::size_t i = 0; i < typed.columns.size(); ++i) {
            typed.columns[i].kind = kinds[(i + 3 * shift) % std::size(kinds)];
        }
        expectSameFor(typed, chunks);
    }
}

// A quick break writes a key of sixteen bytes behind a value of one: a chunk of nothing else comes
// out nine times its size, far past the room made for its bytes (three for each), through buffers
// that grow only as far as they are asked to. Whole, and in chunks of a few dozen breaks, where
// the room made for the chunk is all the buffer has.
TEST(JsonLinesStream, KeysLongerThanTheirValuesGetTheirRoom) {
    std::vector<Column> columns;
    std::vector<std::string> names;
    for (int i = 10; i < 22; ++i) {
        Column column;
        column.name = "COLUMN_NO_" + std::to_string(i); // `,"COLUMN_NO_10":`, sixteen bytes
        column.kind = ColumnKind::integer;
        column.length = 5;
        columns.push_back(column);
        names.push_back(column.name);
    }
    std::string stream;
    for (int r = 0; r < 400; ++r) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            stream += (i == 0 ? "" : "\t") + std::to_string((r + i) % 10);
        }
        stream += "\x02";
    }
    const Utf8Converter passThrough;
    const Case c{&passThrough, Format::csv, true, columns, true, names, true};
    expectSameFor(c, {stream});
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < stream.size(); at += 61) {
        chunks.push_back(stream.substr(at, 61));
    }
    expectSameFor(c, chunks);
}

TEST(JsonLinesStream, TypedValuesOfEveryKind) { typedValuesOfEveryKind(&expectSameFor); }
TEST(JsonLinesStream, LongRunsBeyondAscii) { longRunsBeyondAscii(&expectSameFor); }
TEST(JsonLinesStream, HandWrittenStreams) { handWrittenStreams(&expectSame); }
TEST(JsonLinesStream, GeneratedStreamsCutAnywhere) { generatedStreamsCutAnywhere(&expectSame); }
TEST(JsonLinesStream, EveryCutOfASmallStream) { everyCutOfASmallStream(&expectSame); }
TEST(JsonLinesStream, FilterStreamsOfBuiltTables) { filterStreamsOfABuiltTable(&expectSame); }
TEST(JsonLinesStream, FilterStreamsOfRealTables) { filterStreamsOfRealTables(&expectSame); }

} // namespace
} // namespace zevimport::oracle
