// GetFilterToken on a thread of its own, so that the filter walks the table while the host
// converts and writes what it delivered. The worker copies the token buffer after each call into
// the batch it fills, together with the status of every call and the file counters it needs; the
// main thread takes the batches in order. The worker copies the whole buffer without looking for
// the chunk's NUL: the search is the main thread's, so that the filter's thread, the slowest of
// an import, spends no time on it. The file services the filter
// calls during GetFilterToken run on the worker: the main thread reads nothing of them but what
// a batch carries until the pump is stopped.
//
// The batches are ChunkKeeper lots: a sink may refer to a batch's chunks after its call
// (DelimitedPool's jobs do) and hold the batch until it is done with them; the worker fills it
// again only once every hold is dropped. The worker runs at most a few batches ahead.
//
// Without the worker there is no copy: each next() makes one call, and its batch is the filter's
// token buffer itself, read in place until the next call.
//
// OpenImportFilter and CloseImportFilter stay with the main thread: open before the pump
// starts, close after stop(), which also stops the worker early (a write error) after the call
// it is in.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "fast/chunk_keeper.h"
#include "serve/file_services.h"
#include "zev/host_abi.h"

namespace zevimport {

class TokenPump : public ChunkKeeper {
public:
    // The token buffer zevimport hands the filter (item 68): a chunk of that size carries the
    // records of 30 or more of the least one's, and so a call, the room test of the record it
    // ends in and the writers' start on a chunk are paid once where they were paid 30 times.
    static constexpr uint32_t tokenBufferBytes = uint32_t{64} << 10;
    // The token buffer with the chunk and its NUL: what the worker copies after each call.
    static constexpr std::size_t chunkLimit = std::size_t{tokenBufferBytes} + 1;
    // The statuses whose call left a chunk in the token buffer (4 and 5 hand out what came before
    // the failure).
    static bool leftAChunk(uint16_t status) {
        return status == ZEV_TOKEN_CHUNK || status == ZEV_TOKEN_READ_ERROR ||
               status == ZEV_TOKEN_NO_MEMORY;
    }

    struct Batch {
        std::vector<uint8_t> bytes;    // the token buffers one behind the other (the worker's)
        const uint8_t *data = nullptr; // where they lie: `bytes`, or the filter's token buffer
        std::size_t count = 0;         // how many
        // The status of the batch's last call; every call before it gave ZEV_TOKEN_CHUNK. Its
        // chunk is in the batch for statuses 1, 4 and 5 (4 and 5 hand out what came before the
        // failure), not for the end or an undocumented status.
        uint16_t status = ZEV_TOKEN_CHUNK;
        uint64_t tableBytesRead = 0; // the file counters after the last call
        int readError = 0;
        std::size_t users = 0; // holds on it (the main thread's alone)

        std::size_t chunks() const { return count; }
        // The token buffer as the call left it, for a sink, which finds the chunk's NUL itself.
        std::span<const uint8_t> buffer(std::size_t index) const {
            return {data + index * chunkLimit, chunkLimit};
        }
    };

    // `buffer` is the token buffer the filter was opened with; `counters` those of the
    // FileServicesHost the filter reads through. Without `threaded` (or when no thread can be
    // had) next() calls the filter itself.
    TokenPump(ZevGetFilterToken get, const uint8_t *buffer, const FileCounters &counters,
              bool threaded);
    ~TokenPump() override;
    TokenPump(const TokenPump &) = delete;
    TokenPump &operator=(const TokenPump &) = delete;

    // The next batch, in order; valid until the next call. Not to be called again once a
    // batch with a status other than ZEV_TOKEN_CHUNK came.
    const Batch &next();
    // Ends the worker after the call it is in and waits for it.
    void stop();
    bool threaded() const { return threaded_; }

    // The batch last handed out by next() is the current lot; next() drops its own hold on it.
    std::size_t currentLot() const override {
        return static_cast<std::size_t>(held_ - batches_.data());
    }
    void hold(std::size_t lot) override;
    void drop(std::size_t lot) override;
    std::size_t lots() const override { return batches_.size(); }
    std::size_t heldLots() const override { return heldLots_; }

private:
    void fill(Batch &batch);
    void callInPlace(Batch &batch);
    void run();

    ZevGetFilterToken get_;
    const uint8_t *buffer_;
    const FileCounters &counters_;
    std::vector<Batch> batches_;
    Batch *held_ = nullptr; // the batch the main thread has
    std::size_t heldLots_ = 0;
    std::deque<Batch *> free_;
    std::deque<Batch *> full_;
    // The worker waits on freed_ for a free batch (and room among the full ones), the main
    // thread on filled_ for a full one; each is woken only when it waits.
    std::mutex mutex_;
    std::condition_variable freed_;
    std::condition_variable filled_;
    bool workerWaits_ = false;
    bool mainWaits_ = false;
    std::atomic<bool> stopping_{false};
    bool threaded_ = false; // set before the worker starts, never changed while it runs
    std::thread worker_;
};

} // namespace zevimport
