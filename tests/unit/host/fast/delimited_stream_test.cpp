// DelimitedStream, the one-pass CSV/TSV writer, against the plain reference (delimited_oracle.h):
// through an output buffer small enough to be written, keep an unfinished value and grow all the
// time, through a large one, and through decodeChunk's text and token calls instead of its own
// scan.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "delimited_oracle.h"
#include "fast/delimited_stream.h"

namespace zevimport::oracle {
namespace {

std::string throughStream(const Case &c, const std::vector<std::string> &chunks,
                          std::size_t capacity, bool byTokens) {
    return through(c, chunks, capacity, byTokens, [&](OutputBuffer &out) {
        return std::make_unique<DelimitedStream>(out, *c.converter, c.format, c.header, c.columns,
                                                 c.isoDates);
    });
}

void expectSame(const Case &c, const std::vector<std::string> &chunks) {
    const std::string expected = throughRecords(c, chunks);
    for (const std::size_t capacity : {std::size_t{64}, std::size_t{1} << 20}) {
        ASSERT_EQ(throughStream(c, chunks, capacity, false), expected)
            << "capacity " << capacity << ", chunks " << visible(chunks);
    }
    ASSERT_EQ(throughStream(c, chunks, 64, true), expected)
        << "by tokens, chunks " << visible(chunks);
}

TEST(DelimitedStream, CellsOfEveryKind) { typedValuesOfEveryKind(&expectSame); }
TEST(DelimitedStream, HandWrittenStreams) { handWrittenStreams(&expectSame); }
TEST(DelimitedStream, GeneratedStreamsCutAnywhere) { generatedStreamsCutAnywhere(&expectSame); }
TEST(DelimitedStream, EveryCutOfASmallStream) { everyCutOfASmallStream(&expectSame); }
TEST(DelimitedStream, FilterStreamsOfBuiltTables) { filterStreamsOfABuiltTable(&expectSame); }
TEST(DelimitedStream, FilterStreamsOfRealTables) { filterStreamsOfRealTables(&expectSame); }

} // namespace
} // namespace zevimport::oracle
