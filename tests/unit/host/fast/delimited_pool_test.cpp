// DelimitedPool, the CSV/TSV writer zevimport runs (DelimitedStreams on writer threads, their
// jobs written in order), against the plain reference (delimited_oracle.h): jobs closed at every
// record break with two writer threads, jobs closed from 24 bytes on without threads, and the
// chunks handed in by decodeChunk's text and token calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "delimited_oracle.h"
#include "fast/delimited_pool.h"

namespace zevimport::oracle {
namespace {

// Through a DelimitedPool that closes a job at every record break from `jobBytes` on, with
// `workers` writer threads (0: all on this thread).
std::string throughPool(const Case &c, const std::vector<std::string> &chunks, std::size_t jobBytes,
                        std::size_t workers, bool byTokens = false) {
    return through(c, chunks, 64, byTokens, [&](OutputBuffer &out) {
        return std::make_unique<DelimitedPool>(out, *c.converter, c.format, c.header, c.columns,
                                               c.isoDates, workers, jobBytes);
    });
}

void expectSame(const Case &c, const std::vector<std::string> &chunks) {
    const std::string expected = throughRecords(c, chunks);
    ASSERT_EQ(throughPool(c, chunks, 1, 2), expected) << "two writers, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 24, 3), expected)
        << "three writers, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 24, 0), expected) << "no threads, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 1, 2, true), expected)
        << "by tokens, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 1, 0, true), expected)
        << "by tokens without threads, chunks " << visible(chunks);
}

TEST(DelimitedPool, HandWrittenStreams) { handWrittenStreams(&expectSame); }
TEST(DelimitedPool, GeneratedStreamsCutAnywhere) { generatedStreamsCutAnywhere(&expectSame); }
TEST(DelimitedPool, EveryCutOfASmallStream) { everyCutOfASmallStream(&expectSame); }
TEST(DelimitedPool, FilterStreamsOfBuiltTables) { filterStreamsOfABuiltTable(&expectSame); }
TEST(DelimitedPool, FilterStreamsOfRealTables) { filterStreamsOfRealTables(&expectSame); }

} // namespace
} // namespace zevimport::oracle
