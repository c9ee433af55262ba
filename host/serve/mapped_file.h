// A regular file read out of windows mapped from it, so that a read is one copy out of the page
// cache instead of the kernel's copy into a buffer and another out of it.
//
// A window is mapped where a read begins (from the page it lies in), bounded by the file's size
// taken with fstat then: a read never reaches past the end the file had at its window's mapping,
// and a file that grew is seen at the next window. The pages a reader has left behind are given
// back a step at a time (MADV_DONTNEED): touched pages of a mapping count in the resident set,
// which stays a few megabytes whatever the file's size.
//
// A file cut short under the mapping: its pages past the new end fault (SIGBUS, caught for the
// copy), which ends the mapped reading: the caller reads the rest another way and meets the file
// as it is now. The page the new end lies in reads on as zeros behind it: a copy that ends in
// such zeros (a zero byte, and zeros to its page's end) with no page behind them that can be
// read asks for the file's size and stops at the end it finds. A window that cannot be mapped
// also ends the mapped reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "serve/guarded_copy.h"
#include "serve/whole_mapping.h"

namespace zevimport {

class MappedFile {
public:
    // The step in which pages behind the reader are given back.
    static constexpr std::size_t defaultDropStep = std::size_t{1} << 20;

    // Reads `descriptor` (which stays the caller's) through windows of `windowSize` bytes, giving
    // back what lies behind the reader every `dropStep` bytes (both whole pages); null when it is
    // no regular file or holds nothing yet.
    static std::unique_ptr<MappedFile> open(int descriptor, std::size_t windowSize,
                                            std::size_t dropStep = defaultDropStep);
    // Reads `descriptor` out of `whole`, a mapping of all of it that outlives this object and
    // gives back the pages read itself: no window is mapped, no page given back here, and a read
    // beyond the mapping's end (the file grew) is one this object cannot serve.
    static std::unique_ptr<MappedFile> borrow(int descriptor, const WholeMapping &whole);

    MappedFile(int descriptor, std::size_t windowSize, std::size_t dropStep, std::size_t pageSize);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Copies the bytes from `position` on into `buffer`: `count` of them, fewer (`got`) only at
    // the file's end. False when the mapping could serve no more than `got` bytes: the rest is
    // to be read another way, and this object serves nothing from now on.
    bool read(uint64_t position, uint8_t *buffer, std::size_t count, std::size_t &got);

private:
    enum class Window { mapped, end, failed };
    Window mapAt(uint64_t position);
    void unmap();
    void dropBehind(uint64_t reached); // gives back the pages before the one `reached` is in
    // How many of the `part` bytes just copied from `at` on are the file's, by its size now.
    std::size_t keptBySize(uint64_t at, std::size_t part) const;

    const int descriptor_;
    const std::size_t windowSize_;
    const std::size_t dropStep_;
    const std::size_t pageMask_; // the page size (a power of two) less one
    BusErrorGuard guard_;
    const uint8_t *base_ = nullptr; // the window: `length_` bytes of the file from `start_`
    uint64_t start_ = 0;
    std::size_t length_ = 0;
    uint64_t kept_ = 0; // the pages from here on may be resident; those before were given back
    bool broken_ = false;
    bool borrowed_ = false; // the window is a WholeMapping's
};

} // namespace zevimport
