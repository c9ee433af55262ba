// The COPY rows of -f sql as zevimport writes them against the plain reference: RecordAssembler
// in front of one DatabaseWriter, a record at a time, rows and notes. For all columns the
// one-pass CopyStream, by itself through a small output buffer and a large one and through
// decodeChunk's calls, and on DelimitedPool's writers; for a --fields choice in another order
// than the table's, CopyRowsStreams on the pool. Over the streams the CSV/TSV fast writers are
// held with, into columns of every kind, so that values are typed, turned null and escaped on
// both ways.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "delimited_oracle.h"
#include "fast/copy_rows_stream.h"
#include "fast/copy_stream.h"
#include "fast/delimited_pool.h"
#include "output/database_writer.h"

namespace zevimport::oracle {
namespace {

// The case's columns, their kinds taking turns.
std::vector<Column> columnsFor(const Case &c) {
    const ColumnKind kinds[] = {ColumnKind::text, ColumnKind::integer, ColumnKind::logical,
                                ColumnKind::date, ColumnKind::number};
    std::vector<Column> columns = c.columns;
    if (c.typed) {
        return columns;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i].kind = kinds[i % 5];
        columns[i].length = 20;
    }
    return columns;
}

WrittenColumns writtenFor(const std::vector<Column> &columns, bool reversed) {
    WrittenColumns written{columns, columns.size(), {}};
    if (reversed && columns.size() > 1) {
        written.columns.clear();
        for (std::size_t i = columns.size(); i-- > 0;) {
            written.choice.push_back(i);
            written.columns.push_back(columns[i]);
        }
    }
    return written;
}

SqlTableOptions table() {
    SqlTableOptions options;
    options.table = "t";
    return options;
}

// Which writer takes the stream: the plain one, the pool (CopyRowsStreams for a choice, else
// CopyStreams), one CopyStream.
enum class Way { plain, pool, stream };

// The writer and the sink in front of it, as one sink; the script's head is written first, the
// notes behind the rows at the stream's end.
class ScriptSink : public TokenSink {
public:
    ScriptSink(const Case &c, OutputBuffer &out, std::size_t workers, std::size_t jobBytes, Way way,
               bool reversed)
        : out_(out), columns_(columnsFor(c)),
          writer_(writtenFor(columns_, reversed), out, table()) {
        writer_.open();
        if (way == Way::pool) {
            sink_ = std::make_unique<DelimitedPool>(
                out,
                [this, &c, reversed](OutputBuffer &part, bool) -> std::unique_ptr<PartWriter> {
                    if (reversed || !writer_.copiesRows()) {
                        return std::make_unique<CopyRowsStream>(part, *c.converter, columns_,
                                                                writer_);
                    }
                    return std::make_unique<CopyStream>(part, *c.converter, columns_,
                                                        writer_.countsOfPart());
                },
                workers, jobBytes);
        } else if (way == Way::stream && writer_.copiesRows()) {
            sink_ =
                std::make_unique<CopyStream>(out, *c.converter, columns_, writer_.countsOfPart());
        } else {
            sink_ = std::make_unique<RecordAssembler>(*c.converter, writer_, columns_);
        }
    }
    void fieldNames(const std::vector<std::string> &rawNames) override {
        sink_->fieldNames(rawNames);
    }
    void text(const uint8_t *bytes, std::size_t count) override { sink_->text(bytes, count); }
    void token(uint8_t byte) override { sink_->token(byte); }
    void chunkEnd() override { sink_->chunkEnd(); }
    void streamEnd() override {
        sink_->streamEnd();
        // Without a COPY block nothing is typed on the pool's writers, and nothing is noted.
        for (const std::string &note :
             writer_.copiesRows() ? writer_.notes() : std::vector<std::string>{}) {
            out_.append("-- " + note + "\n");
        }
    }
    std::size_t chunk(std::span<const uint8_t> buffer) override { return sink_->chunk(buffer); }

private:
    OutputBuffer &out_;
    std::vector<Column> columns_;
    DatabaseWriter writer_;
    std::unique_ptr<TokenSink> sink_;
};

std::string throughScript(const Case &c, const std::vector<std::string> &chunks,
                          std::size_t jobBytes, std::size_t workers, Way way, bool reversed,
                          bool byTokens = false, std::size_t capacity = 64) {
    return through(c, chunks, capacity, byTokens, [&](OutputBuffer &out) {
        return std::make_unique<ScriptSink>(c, out, workers, jobBytes, way, reversed);
    });
}

void expectSame(const Case &c, const std::vector<std::string> &chunks) {
    if (c.format != Format::csv || !c.header) {
        return; // the script has neither; one of the four variants is enough
    }
    for (const bool reversed : {false, true}) {
        const std::string expected = throughScript(c, chunks, 0, 0, Way::plain, reversed);
        ASSERT_EQ(throughScript(c, chunks, 1, 2, Way::pool, reversed), expected)
            << "two writers, chunks " << visible(chunks) << (reversed ? ", reversed" : "");
        ASSERT_EQ(throughScript(c, chunks, 24, 3, Way::pool, reversed), expected)
            << "three writers, chunks " << visible(chunks) << (reversed ? ", reversed" : "");
        ASSERT_EQ(throughScript(c, chunks, 24, 0, Way::pool, reversed), expected)
            << "no threads, chunks " << visible(chunks) << (reversed ? ", reversed" : "");
        ASSERT_EQ(throughScript(c, chunks, 1, 0, Way::pool, reversed, true), expected)
            << "by tokens, chunks " << visible(chunks) << (reversed ? ", reversed" : "");
    }
    const std::string expected = throughScript(c, chunks, 0, 0, Way::plain, false);
    for (const std::size_t capacity : {std::size_t{64}, std::size_t{1} << 20}) {
        ASSERT_EQ(throughScript(c, chunks, 0, 0, Way::stream, false, false, capacity), expected)
            << "one stream, capacity " << capacity << ", chunks " << visible(chunks);
    }
    ASSERT_EQ(throughScript(c, chunks, 0, 0, Way::stream, false, true), expected)
        << "one stream by tokens, chunks " << visible(chunks);
}

TEST(CopyRowsPool, TypedValuesOfEveryKind) { typedValuesOfEveryKind(&expectSame); }
TEST(CopyRowsPool, LongRunsBeyondAscii) { longRunsBeyondAscii(&expectSame); }
TEST(CopyRowsPool, HandWrittenStreams) { handWrittenStreams(&expectSame); }
TEST(CopyRowsPool, GeneratedStreamsCutAnywhere) { generatedStreamsCutAnywhere(&expectSame); }
TEST(CopyRowsPool, FilterStreamsOfBuiltTables) { filterStreamsOfABuiltTable(&expectSame); }
TEST(CopyRowsPool, FilterStreamsOfRealTables) { filterStreamsOfRealTables(&expectSame); }

} // namespace
} // namespace zevimport::oracle
