// Typed JSON Lines on the writer pool (DelimitedPool over TypedJsonStream), against the plain
// path on one thread (RecordAssembler and TypedJsonLinesWriter), byte for byte, over the
// oracle's streams (delimited_oracle.h): jobs closed at every record break with two writer
// threads, from 24 bytes on without threads, and chunks handed in by text and token calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "delimited_oracle.h"
#include "fast/delimited_pool.h"
#include "fast/typed_json_stream.h"
#include "output/record_writers.h"

namespace zevimport::oracle {
namespace {

std::string throughPool(const Case &c, const std::vector<std::string> &chunks, std::size_t jobBytes,
                        std::size_t workers, bool byTokens = false) {
    return through(c, chunks, 64, byTokens, [&](OutputBuffer &out) {
        return std::make_unique<DelimitedPool>(
            out,
            [&c](OutputBuffer &buffer, bool) {
                return std::make_unique<TypedJsonStream>(buffer, *c.converter, c.columns,
                                                         c.columns);
            },
            workers, jobBytes);
    });
}

void expectSame(const Case &c, const std::vector<std::string> &chunks) {
    if (c.format != Format::csv || !c.header) {
        return; // JSON Lines has neither; one of the four variants is enough
    }
    const std::string expected = throughJsonRecords(c, chunks);
    ASSERT_EQ(throughPool(c, chunks, 1, 2), expected) << "two writers, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 24, 3), expected)
        << "three writers, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 24, 0), expected) << "no threads, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 1, 0, true), expected)
        << "by tokens, chunks " << visible(chunks);
}

TEST(TypedJsonPool, HandWrittenStreams) { handWrittenStreams(&expectSame); }
TEST(TypedJsonPool, GeneratedStreamsCutAnywhere) { generatedStreamsCutAnywhere(&expectSame); }
TEST(TypedJsonPool, FilterStreamsOfBuiltTables) { filterStreamsOfABuiltTable(&expectSame); }
TEST(TypedJsonPool, FilterStreamsOfRealTables) { filterStreamsOfRealTables(&expectSame); }

// The invalid values of all writers are counted together.
TEST(TypedJsonPool, InvalidValuesOfEveryWriterCount) {
    const Utf8Converter passThrough;
    Column day;
    day.name = "DAY";
    day.type = 'D';
    day.kind = ColumnKind::date;
    const Case c{&passThrough, Format::csv, true, {day}, true, {"DAY"}};
    Captured captured;
    OutputBuffer out(captured.file(), 64);
    const DelimitedPool::MakePart json = [&c](OutputBuffer &buffer,
                                              bool) -> std::unique_ptr<PartWriter> {
        return std::make_unique<TypedJsonStream>(buffer, *c.converter, c.columns, c.columns);
    };
    DelimitedPool pool(out, json, 2, 1);
    pool.fieldNames(c.names);
    pool.chunk(terminated("2024-02-30\x02"
                          "2024-01-01\x02"
                          "0000-00-00\x02"
                          "    -  -"));
    pool.streamEnd();
    out.flush();
    EXPECT_EQ(captured.text(),
              "{\"DAY\":null}\n{\"DAY\":\"2024-01-01\"}\n{\"DAY\":null}\n{\"DAY\":null}\n");
    EXPECT_EQ(pool.invalidCounts(), (std::vector<uint64_t>{2}));
}

} // namespace
} // namespace zevimport::oracle
