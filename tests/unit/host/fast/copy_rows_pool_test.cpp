// The COPY rows of -f sql as zevimport writes them (CopyRowsStreams on DelimitedPool's writers,
// their jobs written in order) against the plain reference: RecordAssembler in front of one
// DatabaseWriter, a record at a time. Over the streams the CSV/TSV fast writers are held with,
// into columns of every kind, so that values are typed, turned null and escaped on both ways;
// all columns, and a --fields choice in another order than the table's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "delimited_oracle.h"
#include "fast/copy_rows_stream.h"
#include "fast/delimited_pool.h"
#include "output/database_writer.h"

namespace zevimport::oracle {
namespace {

// The case's columns, their kinds taking turns.
std::vector<Column> columnsFor(const Case &c) {
    const ColumnKind kinds[] = {ColumnKind::text, ColumnKind::integer, ColumnKind::logical,
                                ColumnKind::date, ColumnKind::number};
    std::vector<Column> columns = c.columns;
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

// The writer and the sink in front of it, as one sink; the script's head is written first.
class ScriptSink : public TokenSink {
public:
    ScriptSink(const Case &c, OutputBuffer &out, std::size_t workers, std::size_t jobBytes,
               bool pooled, bool reversed)
        : columns_(columnsFor(c)), writer_(writtenFor(columns_, reversed), out, table()) {
        writer_.open();
        if (pooled) {
            sink_ = std::make_unique<DelimitedPool>(
                out,
                [this, &c](OutputBuffer &part, bool) {
                    return std::make_unique<CopyRowsStream>(part, *c.converter, columns_, writer_);
                },
                workers, jobBytes);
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
    void streamEnd() override { sink_->streamEnd(); }
    std::size_t chunk(std::span<const uint8_t> buffer) override { return sink_->chunk(buffer); }

private:
    std::vector<Column> columns_;
    DatabaseWriter writer_;
    std::unique_ptr<TokenSink> sink_;
};

std::string throughScript(const Case &c, const std::vector<std::string> &chunks,
                          std::size_t jobBytes, std::size_t workers, bool pooled, bool reversed,
                          bool byTokens = false) {
    return through(c, chunks, 64, byTokens, [&](OutputBuffer &out) {
        return std::make_unique<ScriptSink>(c, out, workers, jobBytes, pooled, reversed);
    });
}

void expectSame(const Case &c, const std::vector<std::string> &chunks) {
    if (c.format != Format::csv || !c.header) {
        return; // the script has neither; one of the four variants is enough
    }
    for (const bool reversed : {false, true}) {
        const std::string expected = throughScript(c, chunks, 0, 0, false, reversed);
        ASSERT_EQ(throughScript(c, chunks, 1, 2, true, reversed), expected)
            << "two writers, chunks " << visible(chunks) << (reversed ? ", reversed" : "");
        ASSERT_EQ(throughScript(c, chunks, 24, 3, true, reversed), expected)
            << "three writers, chunks " << visible(chunks) << (reversed ? ", reversed" : "");
        ASSERT_EQ(throughScript(c, chunks, 24, 0, true, reversed), expected)
            << "no threads, chunks " << visible(chunks) << (reversed ? ", reversed" : "");
        ASSERT_EQ(throughScript(c, chunks, 1, 0, true, reversed, true), expected)
            << "by tokens, chunks " << visible(chunks) << (reversed ? ", reversed" : "");
    }
}

TEST(CopyRowsPool, HandWrittenStreams) { handWrittenStreams(&expectSame); }
TEST(CopyRowsPool, GeneratedStreamsCutAnywhere) { generatedStreamsCutAnywhere(&expectSame); }
TEST(CopyRowsPool, FilterStreamsOfBuiltTables) { filterStreamsOfABuiltTable(&expectSame); }
TEST(CopyRowsPool, FilterStreamsOfRealTables) { filterStreamsOfRealTables(&expectSame); }

} // namespace
} // namespace zevimport::oracle
