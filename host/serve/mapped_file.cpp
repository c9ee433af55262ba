// A regular file read out of mapped windows; see mapped_file.h.
#include "serve/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace zevimport {

std::unique_ptr<MappedFile> MappedFile::open(int descriptor, std::size_t windowSize,
                                             std::size_t dropStep) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        return nullptr;
    }
    const long page = sysconf(_SC_PAGESIZE);
    const auto wholePages = [page](std::size_t bytes) {
        return bytes > 0 && bytes % static_cast<std::size_t>(page) == 0;
    };
    if (page <= 0 || (page & (page - 1)) != 0 || !wholePages(windowSize) || !wholePages(dropStep)) {
        return nullptr;
    }
    return std::make_unique<MappedFile>(descriptor, windowSize, dropStep,
                                        static_cast<std::size_t>(page));
}

std::unique_ptr<MappedFile> MappedFile::borrow(int descriptor, const WholeMapping &whole) {
    const long page = sysconf(_SC_PAGESIZE);
    if (whole.base() == nullptr || page <= 0 || (page & (page - 1)) != 0) {
        return nullptr;
    }
    auto file = std::make_unique<MappedFile>(descriptor, whole.length(), whole.length(),
                                             static_cast<std::size_t>(page));
    file->base_ = whole.base();
    file->length_ = whole.length();
    file->borrowed_ = true;
    return file;
}

MappedFile::MappedFile(int descriptor, std::size_t windowSize, std::size_t dropStep,
                       std::size_t pageSize)
    : descriptor_(descriptor), windowSize_(windowSize), dropStep_(dropStep),
      pageMask_(pageSize - 1) {}

MappedFile::~MappedFile() { unmap(); }

void MappedFile::unmap() {
    if (base_ != nullptr && !borrowed_) {
        munmap(const_cast<uint8_t *>(base_), length_);
    }
    base_ = nullptr;
    length_ = 0;
}

MappedFile::Window MappedFile::mapAt(uint64_t position) {
    struct stat status {};
    if (fstat(descriptor_, &status) != 0 || status.st_size < 0) {
        return Window::failed;
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    if (position >= size) {
        return Window::end;
    }
    if (borrowed_) {
        return Window::failed; // the file grew behind the whole mapping
    }
    unmap();
    const uint64_t start = position & ~uint64_t{pageMask_};
    const auto length = static_cast<std::size_t>(std::min<uint64_t>(windowSize_, size - start));
    void *base =
        mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor_, static_cast<off_t>(start));
    if (base == MAP_FAILED) {
        return Window::failed;
    }
    madvise(base, length, MADV_SEQUENTIAL);
    base_ = static_cast<const uint8_t *>(base);
    start_ = start;
    length_ = length;
    kept_ = start;
    return Window::mapped;
}

void MappedFile::dropBehind(uint64_t reached) {
    // The page the reader stands in stays; a seek back before it only faults the pages in again.
    const uint64_t behind = reached & ~uint64_t{pageMask_};
    madvise(const_cast<uint8_t *>(base_) + (kept_ - start_),
            static_cast<std::size_t>(behind - kept_), MADV_DONTNEED);
    kept_ = behind;
}

namespace {

// One read's copy out of a window, and whether the zeros it ends in may not be the file's.
struct WindowCopy {
    uint8_t *to;
    const uint8_t *from;
    std::size_t count;
    const uint8_t *pageEnd;   // the end of the page the copy ends in
    const uint8_t *windowEnd; // the end of the window's bytes
    bool askSize = false;
};

// A page that the file was cut inside reads on as zeros behind the cut, to its end, and the pages
// behind it fault. Zeros up to the end of the page are the file's when the next page can be read;
// at the window's end only the file's size tells.
void copyAndLook(void *context) {
    WindowCopy &copy = *static_cast<WindowCopy *>(context);
    std::memcpy(copy.to, copy.from, copy.count);
    if (copy.to[copy.count - 1] != 0) {
        return;
    }
    for (const uint8_t *at = copy.from + copy.count; at < copy.pageEnd; ++at) {
        if (*at != 0) {
            return;
        }
    }
    if (copy.pageEnd < copy.windowEnd) {
        static_cast<void>(*static_cast<const volatile uint8_t *>(copy.pageEnd));
        return;
    }
    copy.askSize = true;
}

} // namespace

std::size_t MappedFile::keptBySize(uint64_t at, std::size_t part) const {
    struct stat status {};
    const uint64_t end = at + part;
    if (fstat(descriptor_, &status) != 0 || status.st_size < 0 ||
        static_cast<uint64_t>(status.st_size) >= end) {
        return part;
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    return size > at ? static_cast<std::size_t>(size - at) : 0;
}

bool MappedFile::read(uint64_t position, uint8_t *buffer, std::size_t count, std::size_t &got) {
    got = 0;
    while (got < count && !broken_) {
        const uint64_t at = position + got;
        if (base_ == nullptr || at < start_ || at - start_ >= length_) {
            const Window window = mapAt(at);
            if (window == Window::end) {
                return true;
            }
            if (window == Window::failed) {
                break;
            }
        }
        const auto offset = static_cast<std::size_t>(at - start_);
        const std::size_t part = std::min(count - got, length_ - offset);
        if (at < kept_) {
            kept_ = at & ~uint64_t{pageMask_};
        }
        const uint64_t end = at + part;
        const uint64_t pageEnd = ((end - 1) | pageMask_) + 1; // of the page the copy ends in
        WindowCopy copy{buffer + got, base_ + offset, part, base_ + (pageEnd - start_),
                        base_ + length_};
        if (!runGuarded(&copyAndLook, &copy)) {
            break; // the file was cut under the window
        }
        const std::size_t kept = copy.askSize ? keptBySize(at, part) : part;
        got += kept;
        if (kept < part) {
            return true; // the file ends there now
        }
        if (!borrowed_ && end - kept_ >= dropStep_) {
            dropBehind(end);
        }
    }
    if (got < count) {
        unmap();
        broken_ = true;
        return false;
    }
    return true;
}

} // namespace zevimport
