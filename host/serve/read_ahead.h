// The next window of a file, read on a thread of its own while the filter works through the
// window before it. The filter's thread is the slowest of an import, and the kernel's copy of the
// file into the window was a sixth of its time on a memo table; here it costs that thread a
// hand-over per window instead.
//
// Only a hint: a window is taken from here when it was asked for and covers the position the
// reader wants, and read by the reader itself in every other case (a seek elsewhere, a failed or
// short read ahead, no thread to be had), so that what the reader gets, errors included, is what
// its own pread gives.
//
// A regular table or memo file is read out of its mappings (MappedFile), which leave no kernel's
// copy to take off the filter's thread: only a seekable file that is not mapped from its open on
// (FileSettings::mapFiles off, a file empty when it was opened) is read ahead.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace zevimport {

class ReadAhead {
public:
    // Reads windows of `capacity` bytes of `descriptor` (which stays the caller's). usable() is
    // false when the buffer or the thread could not be had.
    ReadAhead(int descriptor, std::size_t capacity);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    bool usable() const { return usable_; }

    // Starts reading the window at `offset`; a window asked for before and not taken is dropped.
    void request(uint64_t offset);

    // When the window asked for last was read whole and holds `position`: waits for it, swaps
    // its buffer with `window` (both of `capacity` bytes) and gives where it starts and how long
    // it is. False otherwise: nothing is read into `window` then or later.
    bool take(uint64_t position, std::unique_ptr<uint8_t[]> &window, uint64_t &start,
              std::size_t &length);

private:
    void run();
    // Waits until no read is under way; the lock is held.
    void settle(std::unique_lock<std::mutex> &lock);

    const int descriptor_;
    const std::size_t capacity_;
    std::unique_ptr<uint8_t[]> buffer_;
    bool usable_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;   // a window was asked for and not yet taken or dropped
    bool reading_ = false; // the thread is reading it
    bool read_ = false;    // and has read it: `got` bytes, or -1
    uint64_t offset_ = 0;
    ssize_t got_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace zevimport
