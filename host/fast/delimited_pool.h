// CSV and TSV written by several DelimitedStreams at once, for tables large enough that one
// thread converting the text is slower than the filter producing it.
//
// The chunks are gathered into jobs of about 64 KB (copied, or where a ChunkKeeper keeps them). A
// job ends at a record break (a chunk is cut there; where chunks are cut does not change what they
// mean): the next job then begins with a record, and a writer of its own can convert it without the
// jobs before it (what the break does to the record before it, the writer of that record does). A
// record that runs over several jobs (a long memo) keeps its writer, which takes its jobs in order.
// The jobs' output is written in order by the thread that hands in the chunks, so the bytes come
// out as one DelimitedStream writes them.
//
// Without threads (none asked for, or none could be started) there are no jobs: one writer on the
// caller's thread writes every chunk straight into the output buffer, as it stands.
//
// The writers are DelimitedStreams for CSV and TSV, or any other PartWriter (typed JSON Lines:
// fast/typed_json_stream.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "encoding/codepage.h"
#include "fast/chunk_keeper.h"
#include "fast/part_writer.h"
#include "output/column.h"
#include "output/output_buffer.h"
#include "output/token_decoder.h"
#include "output/writers.h"

namespace zevimport {

class DelimitedPool : public TokenSink {
public:
    // Writes as DelimitedStream(out, converter, format, header, columns, isoDates) would, with
    // `workers` writer threads (0: the caller converts). `jobBytes` is the size from which a job
    // ends at the next record break; a job without one ends at four times that size.
    DelimitedPool(OutputBuffer &out, const Utf8Converter &converter, Format format, bool header,
                  std::vector<Column> columns, bool isoDates, std::size_t workers,
                  std::size_t jobBytes = std::size_t{64} << 10);
    // Each writer made by `makePart` over its own buffer; `first` for the one whose output
    // comes first (the header's writer).
    using MakePart = std::function<std::unique_ptr<PartWriter>(OutputBuffer &out, bool first)>;
    DelimitedPool(OutputBuffer &out, MakePart makePart, std::size_t workers,
                  std::size_t jobBytes = std::size_t{64} << 10);
    ~DelimitedPool() override;
    DelimitedPool(const DelimitedPool &) = delete;
    DelimitedPool &operator=(const DelimitedPool &) = delete;

    void fieldNames(const std::vector<std::string> &rawNames) override;
    std::size_t chunk(std::span<const uint8_t> buffer) override;
    // decodeChunk's way in: the chunk is put together again and taken as a whole.
    void text(const uint8_t *bytes, std::size_t count) override;
    void token(uint8_t byte) override;
    void chunkEnd() override;
    void recordBegun() override;
    // Ends the stream, waits for the writers and writes all that is left.
    void streamEnd() override;
    // With writer threads: the chunks handed to chunk() stay where `keeper` keeps them until
    // the pool drops them, and jobs refer to them instead of copying them. Before the first
    // chunk; letGoOfChunks before the keeper goes: the jobs given out are finished and written,
    // and the one being gathered takes copies (or, without `keepOpenJob`, is thrown away: the
    // import is being abandoned).
    void keepChunksOf(ChunkKeeper *keeper);
    void letGoOfChunks(bool keepOpenJob = true);
    // After streamEnd: for each column, the values that were no calendar dates, of all writers
    // and of what addInvalidCounts added.
    std::vector<uint64_t> invalidCounts() const;
    // The writers are made by this (for work done beside the pool: an import's slices), and
    // what they counted is added here.
    const MakePart &partMaker() const { return makePart_; }
    void addInvalidCounts(const std::vector<uint64_t> &counts);

private:
    struct Job;
    struct Writer;

    // `keepable`: the chunk lies where the keeper keeps it (not in pieces_).
    void take(std::span<const uint8_t> chunk, bool keepable);
    std::unique_ptr<Job> newJob();
    void append(std::span<const uint8_t> piece, bool keepable);
    void dropLots(Job &job);
    void copyKeptPieces(Job &job); // and drops its lots
    void submit(Writer &writer, std::unique_ptr<Job> job);
    void startJob(bool resumes);
    void closeJob();
    void writeFinished(bool wait);
    void run(Writer &writer);
    void stopThreads();

    OutputBuffer &out_;
    MakePart makePart_;
    std::size_t workerCount_;
    std::size_t jobBytes_;

    ChunkKeeper *keeper_ = nullptr;
    std::unique_ptr<PartWriter> direct_; // without threads: the one writer, over out_
    std::vector<std::unique_ptr<Writer>> writers_;
    std::size_t current_ = 0;   // the writer of the record under way
    std::unique_ptr<Job> open_; // the job being gathered
    bool threaded_ = false;
    bool recordBegun_ = false;    // recordBegun: the stream's end ends a record
    std::vector<uint8_t> pieces_; // a chunk handed in by text() and token()
    std::vector<uint64_t> addedInvalid_;

    // One mutex over the queues; each writer waits on a condition variable of its own, woken
    // only when a job comes for it, and the caller on headDone_, only when the job at the head
    // of the order is done.
    std::mutex mutex_;
    std::condition_variable headDone_;
    bool waiting_ = false;                   // the caller waits on headDone_
    std::deque<std::unique_ptr<Job>> order_; // jobs not yet written, in the order of the output
    // Jobs written, kept with the room their bytes and output took: the next jobs reuse it
    // instead of taking fresh memory from the heap for every 64 KB. Only the caller's thread
    // touches them.
    std::vector<std::unique_ptr<Job>> spare_;
    bool stopping_ = false;
};

// Lets a pool keep the chunks of `keeper` for as long as the lease lasts: end() when the last
// chunk is in, and before the keeper goes in any case (a lease left without end() throws the
// job being gathered away). Does nothing for a sink that is no DelimitedPool.
class ChunkLease {
public:
    ChunkLease(TokenSink &sink, ChunkKeeper &keeper) : pool_(dynamic_cast<DelimitedPool *>(&sink)) {
        if (pool_ != nullptr) {
            pool_->keepChunksOf(&keeper);
        }
    }
    ~ChunkLease() {
        if (pool_ != nullptr) {
            pool_->letGoOfChunks(false);
        }
    }
    ChunkLease(const ChunkLease &) = delete;
    ChunkLease &operator=(const ChunkLease &) = delete;
    void end() {
        if (pool_ != nullptr) {
            pool_->letGoOfChunks(true);
            pool_ = nullptr;
        }
    }

private:
    DelimitedPool *pool_;
};

} // namespace zevimport
