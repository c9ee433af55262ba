// The deletion bytes of runs of records, read by the host itself: how many of the records the
// filter delivers (all but the deleted ones, marked '*'), and whether the end mark (0x1A) stands
// where one of them would begin, which closes the table there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zevimport {

struct DeletionMarks {
    uint64_t live = 0;    // records before the end mark that are not deleted
    bool endMark = false; // the end mark stands in place of one of the records
    bool whole = true;    // every record of the run lay in the file and could be read
};

// Reads the runs of the regular file `descriptor` (which stays the caller's), from any thread.
// The file is mapped whole once where the address space has room for it, else a run at a time.
// A file shorter than a run, or cut under the reading, gives what could be read, and `whole`
// false.
class DeletionMarkReader {
public:
    explicit DeletionMarkReader(int descriptor);
    ~DeletionMarkReader();
    DeletionMarkReader(const DeletionMarkReader &) = delete;
    DeletionMarkReader &operator=(const DeletionMarkReader &) = delete;

    // The `count` records of `recordLength` bytes from `offset` on.
    DeletionMarks read(uint64_t offset, uint64_t recordLength, uint64_t count) const;
    // The pages of the whole mapping before `below`, which no read needs any more, go back (a
    // megabyte at a time), so that the pages read do not stay resident. On one thread.
    void giveBack(uint64_t below);

private:
    int descriptor_;
    unsigned char *mapped_ = nullptr; // the whole file, as long as it was when mapped
    std::size_t mappedLength_ = 0;
    std::size_t page_;
    uint64_t dropped_ = 0; // giveBack gave back the pages before this
};

} // namespace zevimport
