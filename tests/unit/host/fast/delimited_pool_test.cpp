// DelimitedPool, the CSV/TSV writer zevimport runs (DelimitedStreams on writer threads, their
// jobs written in order), against the plain reference (delimited_oracle.h): jobs that refer to the
// chunks where a keeper keeps them (a keeper that spoils a lot's bytes as soon as its last hold is
// dropped), closed at every record break with two writer threads and from 24 bytes on with
// three; jobs of copied chunks; one writer straight into the output buffer without threads; and
// the chunks handed in by decodeChunk's text and token calls, with threads and without.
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

// Keeps `perLot` chunks a lot, as the pump keeps its batches: the current lot is held until the
// next one begins. A lot whose last hold is dropped has its bytes spoilt at once, so that a job
// that read them afterwards would change the output; a pool that left no free lot fails.
class SpoilingKeeper : public ChunkKeeper {
public:
    SpoilingKeeper(std::size_t lots, std::size_t perLot) : lots_(lots), perLot_(perLot) {}
    ~SpoilingKeeper() override { EXPECT_EQ(held_, 0u) << "a lot is still held"; }

    // Where the next chunk goes: the current lot, or a free one, which becomes current.
    std::span<const uint8_t> place(const std::string &chunk) {
        if (current_ == lots_.size() || lots_[current_].chunks.size() == perLot_) {
            const std::size_t before = current_;
            current_ = 0;
            while (current_ < lots_.size() && lots_[current_].users > 0) ++current_;
            EXPECT_LT(current_, lots_.size()) << "every lot held";
            if (current_ == lots_.size()) current_ = 0;
            lots_[current_].chunks.clear();
            hold(current_);
            if (before != lots_.size()) drop(before);
        }
        lots_[current_].chunks.push_back(terminated(chunk));
        return lots_[current_].chunks.back();
    }
    void finish() {
        if (current_ != lots_.size()) drop(current_);
        current_ = lots_.size();
    }

    std::size_t currentLot() const override { return current_; }
    void hold(std::size_t lot) override {
        if (lots_[lot].users++ == 0) ++held_;
    }
    void drop(std::size_t lot) override {
        ASSERT_GT(lots_[lot].users, 0u);
        if (--lots_[lot].users > 0) return;
        --held_;
        for (Bytes &bytes : lots_[lot].chunks) std::fill(bytes.begin(), bytes.end(), 'Z');
    }
    std::size_t lots() const override { return lots_.size(); }
    std::size_t heldLots() const override { return held_; }

private:
    struct Lot {
        std::vector<Bytes> chunks;
        std::size_t users = 0;
    };
    std::vector<Lot> lots_;
    std::size_t perLot_;
    std::size_t current_ = lots_.size();
    std::size_t held_ = 0;
};

std::string throughKeptChunks(const Case &c, const std::vector<std::string> &chunks,
                              std::size_t jobBytes, std::size_t workers, std::size_t perLot) {
    Captured captured;
    {
        OutputBuffer out(captured.file(), 64);
        SpoilingKeeper keeper(8, perLot);
        DelimitedPool pool(out, *c.converter, c.format, c.header, c.columns, c.isoDates, workers,
                           jobBytes);
        pool.fieldNames(c.names);
        ChunkLease lease(pool, keeper);
        for (const std::string &chunk : chunks) {
            pool.chunk(keeper.place(chunk));
        }
        lease.end(); // the job being gathered takes copies: the lots may go
        keeper.finish();
        pool.streamEnd();
        out.flush();
    }
    return captured.text();
}

void expectSame(const Case &c, const std::vector<std::string> &chunks) {
    const std::string expected = throughRecords(c, chunks);
    ASSERT_EQ(throughKeptChunks(c, chunks, 1, 2, 1), expected)
        << "kept chunks, a lot each, chunks " << visible(chunks);
    ASSERT_EQ(throughKeptChunks(c, chunks, 24, 3, 3), expected)
        << "kept chunks, three a lot, chunks " << visible(chunks);
    // Jobs far larger than the lots they need: the one being gathered holds every lot but two
    // and has to take copies.
    ASSERT_EQ(throughKeptChunks(c, chunks, 4096, 2, 1), expected)
        << "kept chunks, jobs over more lots than there are, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 1, 2), expected) << "two writers, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 24, 0), expected) << "no threads, chunks " << visible(chunks);
    ASSERT_EQ(throughPool(c, chunks, 24, 3, true), expected)
        << "by tokens, three writers, chunks " << visible(chunks);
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
