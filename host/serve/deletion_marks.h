// The deletion bytes of runs of records, read by the host itself: how many of the records the
// filter delivers (all but the deleted ones, marked '*'), and whether the end mark (0x1A) stands
// where one of them would begin, which closes the table there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "serve/whole_mapping.h"

namespace zevimport {

struct DeletionMarks {
    uint64_t live = 0;    // records before the end mark that are not deleted
    bool endMark = false; // the end mark stands in place of one of the records
    bool whole = true;    // every record of the run lay in the file and could be read
};

// Reads the runs of a file out of its whole mapping (which stays the caller's), from any thread;
// a run that lies beyond it (the file grew, or could not be mapped whole) out of a mapping of its
// own. A file shorter than a run, or cut under the reading, gives what could be read, and `whole`
// false. The pages read stay for the slice's import to read (the mapping's giveBack takes them).
class DeletionMarkReader {
public:
    explicit DeletionMarkReader(const WholeMapping &file) : file_(file) {}

    // The `count` records of `recordLength` bytes from `offset` on.
    DeletionMarks read(uint64_t offset, uint64_t recordLength, uint64_t count) const;

private:
    const WholeMapping &file_;
};

} // namespace zevimport
