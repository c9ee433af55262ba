// The deletion bytes of runs of records; see deletion_marks.h.
#include "table/deletion_marks.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "serve/guarded_copy.h"

namespace zevimport {
namespace {

constexpr unsigned char deletedMark = '*';
constexpr unsigned char endMark = 0x1A;
// giveBack's step, and how far around a fault the system maps pages (its default).
constexpr uint64_t dropStep = uint64_t{1} << 20;
constexpr uint64_t faultAround = uint64_t{64} << 10;

struct Walk {
    const unsigned char *first; // the first record's deletion byte
    uint64_t recordLength;
    uint64_t count; // records whose deletion byte lies in the file
    uint64_t whole; // ... of them, those the file holds whole
    DeletionMarks marks;
};

void walkMarks(void *context) {
    Walk &walk = *static_cast<Walk *>(context);
    for (uint64_t r = 0; r < walk.count; ++r) {
        const unsigned char mark = walk.first[r * walk.recordLength];
        if (mark == endMark) {
            walk.marks.endMark = true;
            return;
        }
        walk.marks.live += mark != deletedMark && r < walk.whole ? 1 : 0;
    }
}

// The file's size now; false for no regular file.
bool sizeOf(int descriptor, uint64_t &size) {
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

} // namespace

DeletionMarkReader::DeletionMarkReader(int descriptor)
    : descriptor_(descriptor), page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    uint64_t size = 0;
    if (!sizeOf(descriptor, size) || size == 0 || size > std::numeric_limits<std::size_t>::max()) {
        return;
    }
    void *mapped =
        mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapped != MAP_FAILED) {
        mapped_ = static_cast<unsigned char *>(mapped);
        mappedLength_ = static_cast<std::size_t>(size);
    }
}

DeletionMarkReader::~DeletionMarkReader() {
    if (mapped_ != nullptr) {
        munmap(mapped_, mappedLength_);
    }
}

void DeletionMarkReader::giveBack(uint64_t below) {
    if (mapped_ == nullptr || below <= dropped_ + dropStep) {
        return;
    }
    below = std::min<uint64_t>(below, mappedLength_) / page_ * page_;
    // From a little before where the last step ended: a fault maps the pages around it too, and
    // a run read since may have mapped some of those again.
    const uint64_t from = (dropped_ > faultAround ? dropped_ - faultAround : 0) / page_ * page_;
    if (from < below) {
        madvise(mapped_ + from, static_cast<std::size_t>(below - from), MADV_DONTNEED);
    }
    dropped_ = below;
}

DeletionMarks DeletionMarkReader::read(uint64_t offset, uint64_t recordLength,
                                       uint64_t count) const {
    DeletionMarks marks;
    if (count == 0) {
        return marks;
    }
    uint64_t size = 0;
    if (recordLength == 0 || !sizeOf(descriptor_, size) || size <= offset) {
        marks.whole = false;
        return marks;
    }
    Walk walk{};
    walk.recordLength = recordLength;
    walk.count = std::min(count, (size - offset + recordLength - 1) / recordLength);
    walk.whole = std::min(count, (size - offset) / recordLength);
    const uint64_t last = offset + (walk.count - 1) * recordLength; // the last byte read
    // The run lies in the whole mapping, or (the file grew, or could not be mapped whole) in a
    // mapping of its own.
    const bool inWhole = mapped_ != nullptr && last < mappedLength_;
    const uint64_t start = offset / page_ * page_;
    const auto length = static_cast<std::size_t>(last + 1 - start);
    unsigned char *base = mapped_;
    if (!inWhole) {
        void *own =
            mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor_, static_cast<off_t>(start));
        if (own == MAP_FAILED) {
            marks.whole = false;
            return marks;
        }
        base = static_cast<unsigned char *>(own) - start;
    }
    walk.first = base + offset;
    bool read = false;
    {
        BusErrorGuard guard; // the file may be cut under the mapping
        read = runGuarded(&walkMarks, &walk);
    }
    if (inWhole) {
        // Its pages go back right away but for the two it may share with the runs beside it
        // (giveBack takes those, and what faults around them mapped again).
        const uint64_t from = (offset + page_ - 1) / page_ * page_;
        const uint64_t to = (last + 1) / page_ * page_;
        if (from < to) {
            madvise(mapped_ + from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
        }
    } else {
        munmap(base + start, length);
    }
    marks = walk.marks;
    marks.whole = read && (marks.endMark || walk.whole == count);
    return marks;
}

} // namespace zevimport
