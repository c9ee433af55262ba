// How many threads an import uses beside the main one, decided once before it starts.
//
// Where the table and the format allow it, the import runs as slices (app/slice_plan.h): up to
// three threads (two for a table without memos) each import a slice of the records whole, from the
// table's bytes to the output's, and the main thread writes their parts in order. Nothing is handed
// from one processor to another but the finished output, so a slice costs what the one-thread
// import of its records costs. The threads below are for the imports that cannot be sliced.
//
// The filter's thread (GetFilterToken on a worker, TokenPump) lets the filter walk the table
// while the main thread converts and writes; it pays from two processors on. Writer threads
// (DelimitedPool: CSV, TSV, JSON Lines and the COPY rows of -f sql, each in one pass) keep up
// with the filter on memo text: three from six processors on, two from four; a --fields choice
// for JSON Lines or -f sql, whose records are assembled one by one and cost about twice as much
// to write, has twice as many. Reading the next window of a file ahead (ReadAhead, a thread per
// file) takes a processor of its own, so only from six on, and only for files that are read,
// not mapped (a table from a pipe, a file that could not be mapped).
//
// Each thread pays for itself in wall time where processors are free, none in CPU time: what it
// is handed was written on another processor (bench/README.md, "what the threads and the
// hand-overs cost").
//
// None of it changes a byte of the output: `--threads 1` runs everything on the main thread,
// and any other count gives the same bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace zevimport {

struct Concurrency {
    bool filterThread = false;          // GetFilterToken on a thread of its own
    bool readAhead = false;             // the table's and memo file's next window read on threads
    std::size_t writerThreads = 0;      // CSV/TSV writers beside the main thread (0: it converts)
    std::size_t typedWriterThreads = 0; // the same for a --fields choice of JSON Lines, -f sql
    // Threads that each import slices of the table whole (app/slice_plan.h), where the table
    // and the format allow it; they then take the place of all the threads above.
    std::size_t sliceWorkers = 0;
};

// For `--threads N` (the processors to plan for; 1: no thread beside the main one), or without
// it for the `processors` the import may run on. One processor gets no thread beside the main
// one (a thread there would only take turns with it, and copy what it hands over); a machine
// that does not say (0) gets the filter's thread.
Concurrency decideConcurrency(std::optional<unsigned> threads, unsigned processors);

// The plan for a table once its columns are known. Memo text costs the filter more than the
// one-pass writers, which convert it many bytes at a time: their threads would only wait for
// the filter and spend processor time on the hand-over, so a table that delivers a memo field
// gets none (a --fields choice, assembled record by record, keeps its own). A table without
// memos gets at most two slice workers.
Concurrency planForColumns(Concurrency plan, bool deliversMemo);

// The processors this process may run on (`taskset`, a container's CPU set), which may be fewer
// than the machine has; what the machine says when that cannot be told.
unsigned processorsToRunOn();

// Of the `processors` this process may run on, those the machine's other tasks leave free now:
// its `online` processors less the tasks runnable beside this one, which /proc/loadavg gives in
// its fourth field ("3/219": three runnable, this one among them). At least one; all of them
// when `loadavg` does not say.
unsigned processorsLeftFree(unsigned processors, unsigned online, std::string_view loadavg);

// What an import without --threads plans for: processorsToRunOn, less the processors the machine
// is busy with when it starts. Threads cost CPU time to hand their work over; where processors
// are taken (many tables converted at once, `xargs -P`) they would only take turns with the
// other imports, and each import does best on one.
unsigned processorsFreeToRunOn();

} // namespace zevimport
