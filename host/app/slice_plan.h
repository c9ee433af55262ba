// Whether an import runs as slices, and how its records are cut into them.
//
// A sliced import opens the filter once more for each slice of the table's records, on a thread
// of its own (item 67), each time over a view of the table that holds the header and the slice's
// records alone (FileSettings::slice). Each slice is then read, converted and written into its own
// part of the output on one processor: the table's bytes come from the page cache, and what the
// filter delivers is read where it was written. The parts are written in the order of the slices,
// so the bytes come out as one import over the whole table writes them.
//
// Only what a slice can do alone is sliced: a table in a regular file, of a layout whose records
// all have the length the fields add up to, written by one of the one-pass writers (CSV, TSV,
// JSON Lines, the COPY rows of -f sql), with every value in a single-byte code page (a character
// of two bytes could span two slices' decoders), at least two columns (so that an empty stream
// means no record), and the fields chosen without the dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zevimport {

struct Import;

struct SlicePlan {
    uint64_t headerLength = 0;
    uint64_t recordLength = 0;
    uint32_t headerCount = 0;  // the records the header says the table has
    uint64_t sliceRecords = 0; // records of every slice but the last
    uint64_t slices = 0;
    std::size_t workers = 0;

    uint64_t firstRecordOf(uint64_t slice) const { return slice * sliceRecords; }
    bool isLast(uint64_t slice) const { return slice + 1 == slices; }
    // The records the view of `slice` says it has: the last one all that the header counts
    // behind its first record, so that a table cut short or closed by its end mark ends there as
    // it does for the whole table.
    uint32_t recordCountOf(uint64_t slice) const;
};

// The records of a slice: what keeps its part of the output small (about sliceTableBytes: its
// records, their share of the memo file, in JSON Lines the names each record repeats), but enough
// of them that the filter's open (the header, the character set, the memo file) is paid for many
// records.
inline constexpr uint64_t sliceTableBytes = uint64_t{512} << 10;
inline constexpr uint64_t fewestSliceRecords = 64;

// For a run whose columns are settled (before its sink is made), with `workers` threads for slices
// (0: none).
std::optional<SlicePlan> planSlices(const Import &run, std::size_t workers);

} // namespace zevimport
