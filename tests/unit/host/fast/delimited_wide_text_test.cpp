// DelimitedStream against the plain reference (delimited_oracle.h) on long runs of text beyond
// ASCII, which it converts many bytes at a time (fast/wide_text.h), through a small output
// buffer and a large one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "delimited_oracle.h"
#include "fast/delimited_stream.h"

namespace zevimport::oracle {
namespace {

void expectSameAsRecords(const Case &c, const std::vector<std::string> &chunks) {
    const std::string expected = throughRecords(c, chunks);
    for (const std::size_t capacity : {std::size_t{64}, std::size_t{1} << 20}) {
        const std::string written = through(c, chunks, capacity, false, [&](OutputBuffer &out) {
            return std::make_unique<DelimitedStream>(out, *c.converter, c.format, c.header,
                                                     c.columns);
        });
        ASSERT_TRUE(written == expected) << chunks.size() << " chunks, capacity " << capacity;
    }
}

TEST(DelimitedStream, LongRunsBeyondAsciiInShippedCodePages) {
    longRunsBeyondAscii(&expectSameAsRecords);
}

} // namespace
} // namespace zevimport::oracle
