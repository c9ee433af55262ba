// The records of an import written into a database, as the PostgreSQL script or through
// libsqlite3: each value typed for its column (typed_value.h) and handed on as one row.
//
// A record's values arrive one per table column, as RecordAssembler gives them from the header's
// columns; the writer keeps the written ones (all, or a --fields choice in its order: see
// record_writers.h). A record with more values than columns (a tab inside a value arrives as a
// field break) loses its surplus ones, which a database table has no place for: they are counted
// for a note on stderr.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "output/cache_line.h"
#include "output/column.h"
#include "output/output_buffer.h"
#include "output/record_writers.h"
#include "output/sql_script.h"
#include "output/token_decoder.h"

namespace zevimport {

class SqliteOutput;

// What the rows written so far held that a note on stderr tells of. On cache lines of its own:
// each part writer counts into one on its thread, for every record.
struct alignas(cacheLine) RowCounts {
    std::vector<uint64_t> invalid; // per written column: values that were not of its type
    uint64_t surplusRecords = 0;   // records with more values than columns
};

// Which columns a database writer writes, and how they sit among the record's values.
struct WrittenColumns {
    std::vector<Column> columns;     // the written ones, in their order
    std::size_t tableColumns = 0;    // how many values a record carries (one per table column)
    std::vector<std::size_t> choice; // --fields: indices into the table's columns; empty: all
};

// Types one record's values for the written columns, counting what the notes tell of.
class RowTyper {
public:
    // `written` and `counts` must outlive the typer.
    RowTyper(const WrittenColumns &written, RowCounts &counts);
    // One cell per written column; valid until the next call.
    std::span<const TypedValue> type(const std::vector<std::string> &values);

private:
    const std::vector<Column> &columns_;
    ChosenValues chosen_;
    RowCounts &counts_;
    std::vector<TypedValue> cells_;
};

// The COPY rows of the script, a record at a time, into `out` (the part of the stream a writer of
// a pool converts: fast/copy_rows_stream.h). Nothing when `copies` is false (no COPY block).
class CopyRowsWriter : public RecordWriter {
public:
    CopyRowsWriter(OutputBuffer &out, const WrittenColumns &written, RowCounts &counts,
                   bool copies);
    void begin(const std::vector<std::string> &) override {}
    void record(const std::vector<std::string> &values) override;
    void finish() override {}

private:
    OutputBuffer &out_;
    const std::vector<Column> &columns_;
    RowTyper typer_;
    bool copies_;
};

class DatabaseWriter : public RecordWriter {
public:
    // The script, into `out`.
    DatabaseWriter(WrittenColumns written, OutputBuffer &out, SqlTableOptions options);
    // The SQLite database at `path` (only where zevimport is built with libsqlite3).
    DatabaseWriter(WrittenColumns written, std::string path, SqlTableOptions options);
    ~DatabaseWriter() override;

    // Opens the transaction and creates the table; false with error() set when it cannot.
    bool open();
    void begin(const std::vector<std::string> &names) override;
    void record(const std::vector<std::string> &values) override;
    void finish() override;
    // A row could not be written: the import must stop. Safe to ask from another thread than
    // the one that writes the rows (record_relay.h); error() and notes() are not.
    bool failed() const { return failed_.load(std::memory_order_relaxed); }
    // Commits when `keep`, else rolls back; false with error() set when the commit fails (then
    // everything is rolled back).
    bool end(bool keep);
    const std::string &error() const { return error_; }

    // The notes for stderr once the rows are written: invalid values, surplus values.
    std::vector<std::string> notes() const;

    // For the COPY rows of the parts of the stream that the writers of a pool convert at once
    // (fast/copy_rows_stream.h: a CopyRowsWriter each): together, in the order of the parts, they
    // are the rows record() writes. Each part counts into a RowCounts of its own, which joins
    // notes(); ask for it before the rows begin, on one thread.
    const WrittenColumns &written() const { return written_; }
    bool copiesRows() const { return copiesRows_; }
    RowCounts &countsOfPart() { return partCounts_.emplace_back(); }

private:
    WrittenColumns written_;
    std::unique_ptr<SqlScriptWriter> script_;
    std::unique_ptr<SqliteOutput> sqlite_;
    bool copiesRows_ = false; // the script has a COPY block
    RowCounts counts_;
    RowTyper typer_;
    std::deque<RowCounts> partCounts_; // one for each part writer, which counts on its own thread
    std::string error_;
    std::atomic<bool> failed_{false};
};

} // namespace zevimport
