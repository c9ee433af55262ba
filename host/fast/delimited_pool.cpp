// CSV and TSV written by several DelimitedStreams at once; see delimited_pool.h.
#include "fast/delimited_pool.h"

#include <cstring>
#include <system_error>

#include "fast/delimited_stream.h"
#include "fast/token_pump.h"
#include "output/cache_line.h"
#include "zev/host_abi.h"

namespace zevimport {

namespace {

// Jobs under way at most: the writers stay busy, and what waits to be written stays small.
constexpr std::size_t mostJobs = 16;

} // namespace

struct DelimitedPool::Job {
    enum class Kind { chunks, endRecord, streamEnd };
    // A chunk, or the part of one in front of a record break or behind it: where the keeper
    // keeps it, or (`kept` null) copied into `bytes` at `offset`.
    struct Piece {
        const uint8_t *kept;
        std::size_t offset;
        std::size_t size;
    };
    const uint8_t *data(const Piece &piece) const {
        static constexpr uint8_t nothing = 0; // an empty piece still points somewhere
        if (piece.kept != nullptr) {
            return piece.kept;
        }
        return bytes.empty() ? &nothing : bytes.data() + piece.offset;
    }

    Kind kind = Kind::chunks;
    bool resumes = false;          // begins with the record break behind the writer's last record
    std::vector<Piece> pieces;     // in order
    std::size_t size = 0;          // their bytes
    std::vector<uint8_t> bytes;    // the copied ones
    std::vector<std::size_t> lots; // the keeper's lots the kept ones lie in, held
    OutputPart output;
    bool done = false;
};

// One writer: its own stream over its own buffer, whose output collects in `collected`.
struct alignas(cacheLine) DelimitedPool::Writer {
    Writer(const MakePart &makePart, bool first, const std::vector<std::string> &rawNames)
        : buffer(collected), part(makePart(buffer, first)), stream(*part) {
        stream.fieldNames(rawNames);
    }

    void convert(Job &job) {
        switch (job.kind) {
        case Job::Kind::chunks: {
            for (std::size_t i = 0; i < job.pieces.size(); ++i) {
                std::span<const uint8_t> piece(job.data(job.pieces[i]), job.pieces[i].size);
                if (i == 0 && job.resumes) {
                    // The break itself: its work on the record before is done.
                    stream.afterRecordBreak();
                    piece = piece.subspan(1);
                }
                stream.chunk(piece); // a piece has no NUL: the stream takes it whole
            }
            break;
        }
        case Job::Kind::endRecord: stream.endRecord(); break;
        case Job::Kind::streamEnd:
            if (job.resumes) {
                stream.recordBegun();
            }
            stream.streamEnd();
            break;
        }
        stream.handOver();
        // The job's output takes what was collected; its old room, emptied, collects the next.
        job.output.swap(collected);
        collected.clear();
    }

    OutputPart collected;
    OutputBuffer buffer;
    std::unique_ptr<PartWriter> part;
    PartWriter &stream;
    // Under the pool's mutex: the jobs given to this writer, and whether it waits for one.
    std::deque<Job *> queue;
    bool waiting = false;
    std::condition_variable wake;
    std::thread thread;
};

DelimitedPool::DelimitedPool(OutputBuffer &out, const Utf8Converter &converter, Format format,
                             bool header, std::vector<Column> columns, bool isoDates,
                             std::size_t workers, std::size_t jobBytes)
    : DelimitedPool(
          out,
          [&converter, format, header, columns = std::move(columns), isoDates](OutputBuffer &buffer,
                                                                               bool first) {
              return std::make_unique<DelimitedStream>(buffer, converter, format, header && first,
                                                       columns, isoDates);
          },
          workers, jobBytes) {}

DelimitedPool::DelimitedPool(OutputBuffer &out, MakePart makePart, std::size_t workers,
                             std::size_t jobBytes)
    : out_(out), makePart_(std::move(makePart)), workerCount_(workers == 0 ? 1 : workers),
      jobBytes_(jobBytes == 0 ? 1 : jobBytes) {
    threaded_ = workers > 0;
}

DelimitedPool::~DelimitedPool() { stopThreads(); }

void DelimitedPool::fieldNames(const std::vector<std::string> &rawNames) {
    if (threaded_) {
        // Only the first writer writes the header line: its output comes first.
        for (std::size_t w = 0; w < workerCount_; ++w) {
            writers_.push_back(std::make_unique<Writer>(makePart_, w == 0, rawNames));
        }
        try {
            for (auto &writer : writers_) {
                Writer *which = writer.get();
                writer->thread = std::thread([this, which] { run(*which); });
            }
        } catch (const std::system_error &) {
            stopThreads(); // no thread to be had: one writer on the caller's thread, as below
            writers_.clear();
            threaded_ = false;
        }
    }
    if (!threaded_) {
        direct_ = makePart_(out_, true);
        direct_->fieldNames(rawNames);
    }
}

std::size_t DelimitedPool::chunk(std::span<const uint8_t> buffer) {
    if (direct_ != nullptr) {
        return direct_->chunk(buffer);
    }
    const auto *nul =
        buffer.empty() ? nullptr
                       : static_cast<const uint8_t *>(std::memchr(buffer.data(), 0, buffer.size()));
    const std::size_t length =
        nul == nullptr ? buffer.size() : static_cast<std::size_t>(nul - buffer.data());
    take(buffer.first(length), true);
    return length;
}

void DelimitedPool::text(const uint8_t *bytes, std::size_t count) {
    if (direct_ != nullptr) {
        direct_->text(bytes, count);
        return;
    }
    pieces_.insert(pieces_.end(), bytes, bytes + count);
}

void DelimitedPool::token(uint8_t byte) {
    if (direct_ != nullptr) {
        direct_->token(byte);
        return;
    }
    pieces_.push_back(byte);
}

void DelimitedPool::chunkEnd() {
    if (direct_ != nullptr) {
        direct_->chunkEnd();
        return;
    }
    take(pieces_, false);
    pieces_.clear();
}

void DelimitedPool::take(std::span<const uint8_t> chunk, bool keepable) {
    if (writers_.empty()) {
        return; // no field names came: nothing to write with
    }
    if (open_ != nullptr && open_->size >= jobBytes_ && !chunk.empty()) {
        // Bytes below 32 are tokens, never text: the first 2 is where the next record begins,
        // and its writer can be another one. What comes before it ends this job.
        const auto *at = static_cast<const uint8_t *>(
            std::memchr(chunk.data(), ZEV_TOKEN_RECORD_BREAK, chunk.size()));
        if (at != nullptr) {
            const auto before = static_cast<std::size_t>(at - chunk.data());
            if (before > 0) {
                append(chunk.first(before), keepable);
            }
            closeJob();
            auto end = newJob();
            end->kind = Job::Kind::endRecord;
            submit(*writers_[current_], std::move(end));
            current_ = (current_ + 1) % writers_.size();
            startJob(true);
            chunk = chunk.subspan(before);
        } else if (open_->size >= 4 * jobBytes_) {
            closeJob(); // the record goes on in the next job, with the same writer
        }
    }
    if (open_ == nullptr) {
        startJob(false);
    }
    append(chunk, keepable);
}

void DelimitedPool::append(std::span<const uint8_t> piece, bool keepable) {
    open_->size += piece.size();
    if (!keepable || keeper_ == nullptr) {
        open_->pieces.push_back({nullptr, open_->bytes.size(), piece.size()});
        open_->bytes.insert(open_->bytes.end(), piece.begin(), piece.end());
        return;
    }
    open_->pieces.push_back({piece.data(), 0, piece.size()});
    const std::size_t lot = keeper_->currentLot();
    if (open_->lots.empty() || open_->lots.back() != lot) {
        keeper_->hold(lot);
        open_->lots.push_back(lot);
        // The jobs given out hand their lots back as they are written: the keeper must always
        // have one to fill next. When only this job is left holding them (chunks far shorter
        // than their buffers), it takes copies instead.
        while (keeper_->heldLots() + 2 > keeper_->lots() && !order_.empty()) {
            writeFinished(true);
        }
        if (keeper_->heldLots() + 2 > keeper_->lots()) {
            copyKeptPieces(*open_);
        }
    }
}

void DelimitedPool::copyKeptPieces(Job &job) {
    for (Job::Piece &piece : job.pieces) {
        if (piece.kept != nullptr) {
            piece.offset = job.bytes.size();
            job.bytes.insert(job.bytes.end(), piece.kept, piece.kept + piece.size);
            piece.kept = nullptr;
        }
    }
    dropLots(job);
}

void DelimitedPool::dropLots(Job &job) {
    for (const std::size_t lot : job.lots) {
        keeper_->drop(lot);
    }
    job.lots.clear();
}

void DelimitedPool::keepChunksOf(ChunkKeeper *keeper) {
    if (threaded_ && open_ == nullptr && order_.empty()) {
        keeper_ = keeper;
    }
}

void DelimitedPool::letGoOfChunks(bool keepOpenJob) {
    if (keeper_ == nullptr) {
        return;
    }
    while (!order_.empty()) {
        writeFinished(true);
    }
    if (open_ != nullptr && keepOpenJob) {
        copyKeptPieces(*open_);
    } else if (open_ != nullptr) {
        dropLots(*open_);
        open_.reset();
    }
    keeper_ = nullptr;
}

std::unique_ptr<DelimitedPool::Job> DelimitedPool::newJob() {
    if (spare_.empty()) {
        return std::make_unique<Job>();
    }
    std::unique_ptr<Job> job = std::move(spare_.back());
    spare_.pop_back();
    job->kind = Job::Kind::chunks;
    job->resumes = false;
    job->pieces.clear();
    job->size = 0;
    job->bytes.clear();
    job->output.clear();
    job->done = false;
    return job;
}

void DelimitedPool::startJob(bool resumes) {
    open_ = newJob();
    open_->resumes = resumes;
    if (keeper_ == nullptr) {
        open_->bytes.reserve(jobBytes_ + TokenPump::chunkLimit);
    }
}

void DelimitedPool::closeJob() {
    if (open_ != nullptr) {
        submit(*writers_[current_], std::move(open_));
    }
}

void DelimitedPool::submit(Writer &writer, std::unique_ptr<Job> job) {
    Job *taken = job.get();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        order_.push_back(std::move(job));
        writer.queue.push_back(taken);
        wake = writer.waiting;
    }
    if (wake) {
        writer.wake.notify_one();
    }
    writeFinished(false);
    while (order_.size() > mostJobs) {
        writeFinished(true);
    }
}

void DelimitedPool::writeFinished(bool wait) {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wait) {
                waiting_ = true;
                headDone_.wait(lock, [this] { return order_.empty() || order_.front()->done; });
                waiting_ = false;
                wait = false;
            }
            if (order_.empty() || !order_.front()->done) {
                return;
            }
            job = std::move(order_.front());
            order_.pop_front();
        }
        out_.write(job->output.view());
        if (keeper_ != nullptr) {
            dropLots(*job);
        }
        spare_.push_back(std::move(job));
    }
}

void DelimitedPool::run(Writer &writer) {
    for (;;) {
        Job *job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            writer.waiting = true;
            writer.wake.wait(lock, [&] { return stopping_ || !writer.queue.empty(); });
            writer.waiting = false;
            if (stopping_) {
                return;
            }
            job = writer.queue.front();
            writer.queue.pop_front();
        }
        writer.convert(*job);
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->done = true;
            // The caller waits for the job at the head of the order only.
            wake = waiting_ && order_.front().get() == job;
        }
        if (wake) {
            headDone_.notify_one();
        }
    }
}

void DelimitedPool::recordBegun() {
    if (direct_ != nullptr) {
        direct_->recordBegun();
    }
    recordBegun_ = true;
}

void DelimitedPool::streamEnd() {
    if (direct_ != nullptr) {
        direct_->streamEnd();
        return;
    }
    if (writers_.empty()) {
        return;
    }
    closeJob();
    auto end = newJob();
    end->kind = Job::Kind::streamEnd;
    end->resumes = recordBegun_;
    submit(*writers_[current_], std::move(end));
    while (true) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (order_.empty()) {
                break;
            }
        }
        writeFinished(true);
    }
    stopThreads();
}

namespace {

void addCounts(std::vector<uint64_t> &sum, const std::vector<uint64_t> &counts) {
    sum.resize(counts.size() > sum.size() ? counts.size() : sum.size(), 0);
    for (std::size_t c = 0; c < counts.size(); ++c) {
        sum[c] += counts[c];
    }
}

} // namespace

std::vector<uint64_t> DelimitedPool::invalidCounts() const {
    std::vector<uint64_t> counts = addedInvalid_;
    if (direct_ != nullptr) {
        addCounts(counts, direct_->invalidCounts());
    }
    for (const auto &writer : writers_) {
        addCounts(counts, writer->stream.invalidCounts());
    }
    return counts;
}

void DelimitedPool::addInvalidCounts(const std::vector<uint64_t> &counts) {
    addCounts(addedInvalid_, counts);
}

void DelimitedPool::stopThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    for (auto &writer : writers_) {
        writer->wake.notify_one();
    }
    for (auto &writer : writers_) {
        if (writer->thread.joinable()) {
            writer->thread.join();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
}

} // namespace zevimport
