// A table served as a slice of its records: its header, with the record count it gives replaced
// by the slice's, followed by the slice's records. An import of each slice, one per thread, makes
// the import of the whole table.
//
// The view a slice serves, in its own positions:
//   [0, headerLength)                the file's header there, bytes 4..7 (the record count,
//                                    little-endian) replaced by recordCount;
//   [headerLength, end)              the file from headerLength + firstRecord * recordLength on;
//                                    end is headerLength + recordCount * recordLength, or, for the
//                                    last slice, the file's end (so that an end-of-file byte or a
//                                    record cut short is met as the whole table's import meets it).
// Sums that would overflow are held at a position no file reaches: what lies there reads as the
// file's end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zevimport {

struct TableSlice {
    uint64_t headerLength;
    uint64_t recordLength;
    uint64_t firstRecord;
    uint32_t recordCount;
    bool last;
};

class SliceView {
public:
    explicit SliceView(const TableSlice &slice);

    // The first piece of a read of `count` bytes at view position `at` that lies in one run of
    // the file: where it lies there and how long it is (0 at or past the view's end). A read
    // that crosses from the header into the records is two pieces.
    struct Piece {
        uint64_t filePosition;
        std::size_t length;
    };
    Piece pieceAt(uint64_t at, std::size_t count) const;

    // The file's position that a read ending at view position `at` has reached (for the
    // counters): the header's end counts as the header's end, not as the records' start.
    uint64_t filePosition(uint64_t at) const;

    // Replaces the record count's bytes among the `count` bytes read at view position `at`.
    void patchHeader(uint64_t at, uint8_t *bytes, std::size_t count) const;

private:
    uint64_t headerLength_;
    uint64_t recordsStart_; // in the file
    uint64_t viewEnd_;      // past the records served; unbounded for the last slice
    uint8_t count_[4];
};

} // namespace zevimport
