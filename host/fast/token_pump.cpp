// GetFilterToken on a thread of its own; see token_pump.h.
#include "fast/token_pump.h"

#include <system_error>

namespace zevimport {

namespace {

// A batch of 64 KB: one chunk of the token buffer zevimport hands the filter (item 68), or about
// 32 of the least one's; few hand-overs, and a batch stays in the cache. The worker fills at most
// `batchesAhead` before the main thread takes them; the others are for the sink to hold (about
// 16 jobs of 64 KB under way, each over one or two batches).
constexpr std::size_t batchBytes = std::size_t{64} << 10;
constexpr std::size_t batchCount = 24;
constexpr std::size_t batchesAhead = 4;

} // namespace

TokenPump::TokenPump(ZevGetFilterToken get, const uint8_t *buffer, const FileCounters &counters,
                     bool threaded)
    : get_(get), buffer_(buffer), counters_(counters), batches_(threaded ? batchCount : 1) {
    if (!threaded) {
        return;
    }
    for (Batch &batch : batches_) {
        batch.bytes.reserve(batchBytes + chunkLimit);
        batch.data = batch.bytes.data();
        free_.push_back(&batch);
    }
    threaded_ = true;
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        threaded_ = false; // no thread to be had: the main thread calls the filter itself
    }
}

void TokenPump::callInPlace(Batch &batch) {
    batch.status = get_();
    batch.data = buffer_;
    batch.count = leftAChunk(batch.status) ? 1 : 0;
    batch.tableBytesRead = counters_.tableBytesRead;
    batch.readError = counters_.readError;
}

TokenPump::~TokenPump() { stop(); }

void TokenPump::fill(Batch &batch) {
    batch.bytes.clear();
    batch.count = 0;
    batch.status = ZEV_TOKEN_CHUNK;
    for (;;) {
        const uint16_t status = get_();
        batch.status = status;
        if (leftAChunk(status)) {
            batch.bytes.insert(batch.bytes.end(), buffer_, buffer_ + chunkLimit);
            batch.count += 1;
        }
        if (status != ZEV_TOKEN_CHUNK || batch.bytes.size() + chunkLimit > batchBytes) {
            break;
        }
        if (stopping_.load(std::memory_order_relaxed)) {
            break;
        }
    }
    batch.data = batch.bytes.data();
    batch.tableBytesRead = counters_.tableBytesRead;
    batch.readError = counters_.readError;
}

void TokenPump::run() {
    for (;;) {
        Batch *batch = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workerWaits_ = true;
            freed_.wait(lock, [this] {
                return stopping_ || (!free_.empty() && full_.size() < batchesAhead);
            });
            workerWaits_ = false;
            if (stopping_) {
                return;
            }
            // The one freed last: it is the likeliest to be in a cache still.
            batch = free_.back();
            free_.pop_back();
        }
        fill(*batch);
        const bool last = batch->status != ZEV_TOKEN_CHUNK;
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            full_.push_back(batch);
            wake = mainWaits_;
        }
        if (wake) {
            filled_.notify_one();
        }
        if (last) {
            return;
        }
    }
}

const TokenPump::Batch &TokenPump::next() {
    if (!threaded()) {
        callInPlace(batches_.front());
        return batches_.front();
    }
    if (held_ != nullptr) {
        drop(currentLot());
        held_ = nullptr;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    mainWaits_ = true;
    filled_.wait(lock, [this] { return !full_.empty(); });
    mainWaits_ = false;
    held_ = full_.front();
    full_.pop_front();
    const bool wake = workerWaits_; // there is room among the full ones again
    lock.unlock();
    if (wake) {
        freed_.notify_one();
    }
    hold(currentLot());
    return *held_;
}

void TokenPump::hold(std::size_t lot) {
    if (batches_[lot].users++ == 0) {
        ++heldLots_;
    }
}

void TokenPump::drop(std::size_t lot) {
    Batch &batch = batches_[lot];
    if (--batch.users > 0) {
        return;
    }
    --heldLots_;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(&batch);
        wake = workerWaits_;
    }
    if (wake) {
        freed_.notify_one();
    }
}

void TokenPump::stop() {
    if (!worker_.joinable()) {
        threaded_ = false;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    freed_.notify_one();
    worker_.join();
    threaded_ = false;
}

} // namespace zevimport
