// A regular file read out of mapped windows; see mapped_file.h.
#include "serve/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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
    if (page <= 0 || !wholePages(windowSize) || !wholePages(dropStep)) {
        return nullptr;
    }
    return std::make_unique<MappedFile>(descriptor, windowSize, dropStep,
                                        static_cast<std::size_t>(page));
}

MappedFile::MappedFile(int descriptor, std::size_t windowSize, std::size_t dropStep,
                       std::size_t pageSize)
    : descriptor_(descriptor), windowSize_(windowSize), dropStep_(dropStep), pageSize_(pageSize) {}

MappedFile::~MappedFile() { unmap(); }

void MappedFile::unmap() {
    if (base_ != nullptr) {
        munmap(const_cast<uint8_t *>(base_), length_);
        base_ = nullptr;
        length_ = 0;
    }
}

MappedFile::Window MappedFile::mapAt(uint64_t position) {
    unmap();
    struct stat status {};
    if (fstat(descriptor_, &status) != 0 || status.st_size < 0) {
        return Window::failed;
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    if (position >= size) {
        return Window::end;
    }
    const uint64_t start = position - position % pageSize_;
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
    if (reached - kept_ < dropStep_) {
        return;
    }
    // The page the reader stands in stays; a seek back before it only faults the pages in again.
    const uint64_t behind = reached - reached % pageSize_;
    madvise(const_cast<uint8_t *>(base_) + (kept_ - start_),
            static_cast<std::size_t>(behind - kept_), MADV_DONTNEED);
    kept_ = behind;
}

std::size_t MappedFile::keptOfCopy(uint64_t at, std::size_t part) const {
    // A page that the file was cut inside reads on as zeros behind the cut, to its end, and the
    // pages behind it fault. Zeros to the page's end are the file's when the next page can be
    // read; only at the window's end is the file's size asked for.
    const uint64_t end = at + part;
    const uint64_t pageEnd = end + (pageSize_ - end % pageSize_) % pageSize_;
    bool zeros = false;
    const bool readable =
        zerosInMapping(base_ + (end - start_), static_cast<std::size_t>(pageEnd - end), zeros);
    if (readable && !zeros) {
        return part;
    }
    bool nextZero = false;
    if (readable && pageEnd < start_ + length_ &&
        zerosInMapping(base_ + (pageEnd - start_), 1, nextZero)) {
        return part;
    }
    struct stat status {};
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
        kept_ = std::min(kept_, at - at % pageSize_);
        if (!copyOutOfMapping(buffer + got, base_ + offset, part)) {
            break; // the file was cut under the window
        }
        const std::size_t kept = buffer[got + part - 1] == 0 ? keptOfCopy(at, part) : part;
        got += kept;
        if (kept < part) {
            return true; // the file ends there now
        }
        dropBehind(at + part);
    }
    if (got < count) {
        unmap();
        broken_ = true;
        return false;
    }
    return true;
}

} // namespace zevimport
