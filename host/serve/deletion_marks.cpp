// The deletion bytes of runs of records; see deletion_marks.h.
#include "serve/deletion_marks.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "serve/guarded_copy.h"

namespace zevimport {
namespace {

constexpr unsigned char deletedMark = '*';
constexpr unsigned char endMark = 0x1A;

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

DeletionMarks DeletionMarkReader::read(uint64_t offset, uint64_t recordLength,
                                       uint64_t count) const {
    DeletionMarks marks;
    if (count == 0) {
        return marks;
    }
    uint64_t size = 0;
    if (recordLength == 0 || !sizeOf(file_.descriptor(), size) || size <= offset) {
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
    const bool inWhole = file_.base() != nullptr && last < file_.length();
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t start = offset / page * page;
    const auto length = static_cast<std::size_t>(last + 1 - start);
    const unsigned char *base = file_.base();
    if (!inWhole) {
        void *own = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file_.descriptor(),
                         static_cast<off_t>(start));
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
    if (!inWhole) {
        munmap(const_cast<unsigned char *>(base) + start, length);
    }
    marks = walk.marks;
    marks.whole = read && (marks.endMark || walk.whole == count);
    return marks;
}

} // namespace zevimport
