// The slices of an import on threads of their own; see slice_pump.h.
#include "app/slice_pump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/interrupt.h"
#include "app/parameter_list.h"
#include "app/slice_plan.h"
#include "fast/delimited_pool.h"
#include "fast/token_pump.h"
#include "output/cache_line.h"
#include "serve/deletion_marks.h"
#include "serve/held_files.h"

namespace zevimport {
namespace {

// What one slice gave, kept until it is written.
struct SliceResult {
    bool ready = false;
    bool partial = false; // `output` is a part of the slice's output, which goes on
    OutputPart output;
    uint16_t openStatus = ZEV_OPEN_OK;
    int openError = 0;
    uint16_t status = ZEV_TOKEN_END;
    uint64_t tableBytesRead = 0;
    int readError = 0;
    uint64_t streamBytes = 0;
    std::vector<uint64_t> invalid; // the values of each column that were invalid, in this slice
    std::vector<std::string> messages;
    std::vector<std::string> damagedMemos; // numbers among the slice's delivered records
    DeletionMarks marks;
};

// A worker's writer, which takes its slices one after another; on cache lines of its own (its
// buffer's size changes with every value).
struct alignas(cacheLine) Part {
    OutputPart collected;
    OutputBuffer buffer{collected};
    std::unique_ptr<PartWriter> writer;
    std::vector<uint8_t> tokens; // the token buffer of its slices' imports
};

// A slice's output is held up to this much; beyond it (a memo of many megabytes) the part held is
// written as soon as every slice before it is, and the worker goes on behind it.
constexpr std::size_t mostHeldOfAPart = std::size_t{3} << 19;

std::vector<uint64_t> difference(std::vector<uint64_t> after, const std::vector<uint64_t> &before) {
    for (std::size_t c = 0; c < after.size() && c < before.size(); ++c) {
        after[c] -= before[c];
    }
    return after;
}

class SliceWork {
public:
    SliceWork(Import &run, const SlicePlan &plan)
        : run_(run), plan_(plan), window_(std::max<std::size_t>(plan.workers, 1) + 1),
          results_(window_), heldCharsets_(holdFiles(run.files->counters().charsetsServed)),
          read_(window_, 0) {
        const std::size_t parts = std::max<std::size_t>(plan.workers, 1);
        for (std::size_t p = 0; p < parts; ++p) {
            auto part = std::make_unique<Part>();
            part->writer = run.pool->partMaker()(part->buffer, false);
            part->writer->fieldNames(run.rawNames);
            parts_.push_back(std::move(part));
        }
        table_ = ::open(run.options.table.c_str(), O_RDONLY | O_CLOEXEC);
        mapping_ = std::make_unique<WholeMapping>(table_);
        marks_ = std::make_unique<DeletionMarkReader>(*mapping_);
    }
    ~SliceWork() {
        stop();
        marks_.reset();
        mapping_.reset();
        if (table_ >= 0) {
            ::close(table_);
        }
    }
    SliceWork(const SliceWork &) = delete;
    SliceWork &operator=(const SliceWork &) = delete;

    void start() {
        try {
            for (auto &part : parts_) {
                Part *which = part.get();
                threads_.emplace_back([this, which] { work(*which); });
            }
        } catch (const std::system_error &) {
            stop(); // no thread to be had: the caller's thread imports the slices itself
            threads_.clear();
            stopping_ = false;
        }
    }

    // The result of `slice`, once it is there; the caller writes it, then hands it back.
    SliceResult &await(uint64_t slice) {
        SliceResult &result = results_[slotOf(slice)];
        if (threads_.empty()) {
            result = SliceResult{};
            result.marks = marksOf(slice);
            runSlice(*parts_.front(), slice, result);
            return result;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&result] { return result.ready; });
            if (!result.partial) {
                return result;
            }
            // A part of a slice too large to hold: every slice before it is written.
            lock.unlock();
            run_.output->write(result.output.view());
            lock.lock();
            result.output.clear();
            result.partial = false;
            result.ready = false;
            taken_.notify_all();
        }
    }
    void written(uint64_t slice) {
        mapping_->giveBack(plan_.headerLength +
                           plan_.firstRecordOf(slice + 1) * plan_.recordLength);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            SliceResult &result = results_[slotOf(slice)];
            result.output.clear();
            // Its room holds a later slice's part: fresh memory of that size would come from the
            // system for every slice, and go back to it with a flush on every processor. The
            // rooms that go round are as many as the slices under way and the workers.
            spare_.push_back(std::move(result.output));
            result = SliceResult{};
            writtenSlices_ = slice + 1;
        }
        room_.notify_all();
    }
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
        marksRead_.notify_all();
        taken_.notify_all();
        for (std::thread &thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    void work(Part &part) {
        for (;;) {
            uint64_t slice = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                room_.wait(lock, [this] {
                    return stopping_ || nextSlice_ >= plan_.slices ||
                           nextSlice_ < writtenSlices_ + window_;
                });
                if (stopping_ || nextSlice_ >= plan_.slices) {
                    return;
                }
                slice = nextSlice_++;
            }
            SliceResult result;
            result.marks = marksOf(slice);
            if (!past(slice, result.marks)) {
                runSlice(part, slice, result);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                result.ready = true;
                results_[slotOf(slice)] = std::move(result);
            }
            ready_.notify_all();
        }
    }

    // A room of a part written for `collected`, which is about to be handed a block: the
    // part's buffer gives its block whole and writes on in that room (none: fresh memory).
    void takeSpare(OutputPart &collected) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty() && spare_.back().capacity() > collected.capacity()) {
            collected.swap(spare_.back());
            spare_.pop_back();
        }
    }

    DeletionMarks marksOf(uint64_t slice) const {
        return marks_->read(plan_.headerLength + plan_.firstRecordOf(slice) * plan_.recordLength,
                            plan_.recordLength, plan_.recordCountOf(slice));
    }

    // Whether `slice`, whose deletion bytes were just read, lies behind the slice where the table
    // ends: then it is not imported at all, so that nothing it holds is counted. It waits until
    // every slice before it was read.
    bool past(uint64_t slice, const DeletionMarks &marks) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (marks.endMark || !marks.whole) {
            tableEnd_ = std::min(tableEnd_, slice);
        }
        read_[slotOf(slice)] = true;
        while (readSlices_ < nextSlice_ && read_[slotOf(readSlices_)]) {
            read_[slotOf(readSlices_)] = false;
            ++readSlices_;
        }
        marksRead_.notify_all();
        marksRead_.wait(lock, [this, slice] { return stopping_ || readSlices_ >= slice; });
        return slice > tableEnd_;
    }

    void runSlice(Part &part, uint64_t slice, SliceResult &result);

    // Where `slice` is kept among those under way.
    std::size_t slotOf(uint64_t slice) const { return static_cast<std::size_t>(slice % window_); }

    // Hands the part of `slice` held so far to the caller's thread, to be written once every
    // slice before it is, and waits until it is.
    void spill(uint64_t slice, Part &part) {
        takeSpare(part.collected);
        part.writer->handOver();
        if (threads_.empty()) {
            // On the caller's thread, behind the slices before.
            run_.output->write(part.collected.view());
            part.collected.clear();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        SliceResult &shared = results_[slotOf(slice)];
        shared.output.swap(part.collected);
        shared.partial = true;
        shared.ready = true;
        ready_.notify_all();
        taken_.wait(lock, [this, &shared] { return stopping_ || !shared.partial; });
        part.collected.swap(shared.output); // its room, emptied
    }

    Import &run_;
    const SlicePlan &plan_;
    // Slices under way or waiting to be written, at most: one for each worker, and one more so
    // that a worker that finished before the slice ahead of it can go on.
    const std::size_t window_;
    std::vector<SliceResult> results_;
    std::vector<OutputPart> spare_; // the room of parts written, for the next ones
    std::vector<std::unique_ptr<Part>> parts_;
    std::vector<std::thread> threads_;
    int table_ = -1;
    // The table, mapped once: the deletion bytes of each slice are read out of it, then its
    // records by the slice's import.
    std::unique_ptr<WholeMapping> mapping_;
    std::unique_ptr<DeletionMarkReader> marks_;
    // The character-set tables the whole table's import opened, which each slice's opens again.
    std::shared_ptr<const HeldFiles> heldCharsets_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::condition_variable marksRead_;
    std::condition_variable taken_; // a part that was spilled was written
    uint64_t nextSlice_ = 0;
    uint64_t writtenSlices_ = 0;
    std::vector<char> read_;         // the slices under way whose deletion bytes were read
    uint64_t readSlices_ = 0;        // every slice before this one was read
    uint64_t tableEnd_ = UINT64_MAX; // the first slice the table ends in, as far as read
    bool stopping_ = false;
};

void SliceWork::runSlice(Part &part, uint64_t slice, SliceResult &result) {
    const uint64_t first = plan_.firstRecordOf(slice);
    const uint32_t count = plan_.recordCountOf(slice);
    FileSettings settings = run_.fileSettings;
    settings.threadBound = true;
    settings.readAhead = false;
    // The table out of the one mapping of all slices; the memo file read, not mapped: a mapping
    // made and dropped for every slice would stop every thread of the process at each of them
    // (the address space is changed under one lock, and every processor's address cache flushed).
    settings.tableMapping = mapping_.get();
    settings.heldCharsets = heldCharsets_;
    settings.mapFiles = false;
    settings.slice =
        TableSlice{plan_.headerLength, plan_.recordLength, first, count, plan_.isLast(slice)};
    FileServicesHost files(std::move(settings));
    HostSettings hostSettings = run_.hostSettings;
    hostSettings.threadBound = true;
    HostServicesHost host(std::move(hostSettings), DialogRunner{});
    const std::vector<uint8_t> parameters =
        buildParameterList(files.slots(), host.slots(), run_.codePage.itemCodePage, run_.selection,
                           true, TokenPump::tokenBufferBytes);
    // The filter writes every chunk's NUL: only the parameter list needs writing afresh.
    std::vector<uint8_t> &buffer = part.tokens;
    buffer.resize(std::max({TokenPump::chunkLimit, parameters.size(), buffer.size()}));
    std::copy(parameters.begin(), parameters.end(), buffer.begin());

    const uint32_t hostValue = 0;
    result.openStatus = run_.filter.open(0, &hostValue, buffer.data());
    if (result.openStatus != ZEV_OPEN_OK) {
        run_.filter.close();
        result.openError = files.counters().tableOpenError;
        return;
    }
    const std::vector<uint64_t> before = part.writer->invalidCounts();
    part.writer->afterRecordBreak(); // the slice begins with a record, as behind a break
    for (;;) {
        result.status = run_.filter.get();
        if (TokenPump::leftAChunk(result.status)) {
            result.streamBytes += part.writer->chunk({buffer.data(), TokenPump::chunkLimit});
            if (part.buffer.size() + part.collected.size() >= mostHeldOfAPart) {
                spill(slice, part);
            }
        }
        if (result.status != ZEV_TOKEN_CHUNK) {
            break;
        }
    }
    result.tableBytesRead = files.counters().tableBytesRead;
    result.readError = files.counters().readError;
    run_.filter.close();
    if (result.streamBytes > 0) {
        part.writer->endRecord();
    }
    takeSpare(part.collected);
    part.writer->handOver();
    result.output.swap(part.collected);
    part.collected.clear();
    result.invalid = difference(part.writer->invalidCounts(), before);
    result.messages = host.messages();
    result.damagedMemos = host.damagedMemoRecords();
}

// A damaged memo's record as the filter counted it in its slice, counted in the whole import:
// behind the `before` records the slices before it delivered.
std::string numberInImport(const std::string &inSlice, uint64_t before) {
    uint64_t number = 0;
    for (const char c : inSlice) {
        if (c < '0' || c > '9' || number > (UINT64_MAX - 9) / 10) {
            return inSlice; // not a number as the filter writes them: said as it came
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    return inSlice.empty() ? inSlice : std::to_string(before + number);
}

} // namespace

int pumpSlices(Import &run) {
    const SlicePlan &plan = *run.slices;
    ProgressBar &progress = *run.progress; // pumpTokens set it up
    OutputBuffer &output = *run.output;

    SliceWork work(run, plan);
    work.start();
    int exitCode = exitOk;
    uint64_t delivered = 0; // records delivered by the slices written
    for (uint64_t slice = 0; slice < plan.slices; ++slice) {
        SliceResult &result = work.await(slice);
        if (result.openStatus != ZEV_OPEN_OK) {
            progress.finish();
            exitCode = reportOpenFailure(run, result.openStatus, result.openError);
            break;
        }
        output.write(result.output.view());
        run.streamBytes += result.streamBytes;
        run.pool->addInvalidCounts(result.invalid);
        for (const std::string &message : result.messages) {
            run.host->onMessage(message);
        }
        for (const std::string &record : result.damagedMemos) {
            run.slicedDamagedMemos.push_back(numberInImport(record, delivered));
        }
        delivered += result.marks.live;
        progress.update(result.tableBytesRead);
        const uint16_t status = result.status;
        const uint64_t tableBytesRead = result.tableBytesRead;
        const int readError = result.readError;
        const bool tableEnds = result.marks.endMark || !result.marks.whole;
        work.written(slice);
        if (interruptSignal() != 0) {
            exitCode = reportInterrupt(run);
            break;
        }
        if (output.failed() || (status == ZEV_TOKEN_END && tableEnds)) {
            break;
        }
        if (status != ZEV_TOKEN_END) {
            exitCode = reportTokenFailure(run, status, tableBytesRead, readError);
            break;
        }
    }
    work.stop();
    return exitCode;
}

} // namespace zevimport
