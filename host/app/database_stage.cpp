// -f sql and -f sqlite in the stages; see database_stage.h.
#include "app/database_stage.h"

#include <cstdio>

#include "app/interrupt.h"
#include "fast/copy_rows_stream.h"
#include "fast/copy_stream.h"
#include "fast/delimited_pool.h"
#include "output/database_writer.h"
#include "output/record_relay.h"
#include "output/sql_names.h"

namespace zevimport {
namespace {

void say(const Import &run, const std::string &text) {
    std::fprintf(stderr, "zevimport: %s: %s\n", run.tableName.c_str(), text.c_str());
}

SqlTableOptions tableOptions(const Options &options) {
    SqlTableOptions table;
    table.table = options.sqlTable.empty() ? defaultTableName(options.table) : options.sqlTable;
    table.drop = options.drop;
    table.create = !options.noCreate;
    table.rows = !options.schemaOnly;
    return table;
}

} // namespace

std::unique_ptr<TokenSink> makeDatabaseSink(Import &run, const Utf8Converter &converter) {
    WrittenColumns written{run.outputColumns, run.columns.size(), run.choice};
    std::unique_ptr<DatabaseWriter> writer =
        run.options.format == Format::sql
            ? std::make_unique<DatabaseWriter>(std::move(written), *run.output,
                                               tableOptions(run.options))
            : std::make_unique<DatabaseWriter>(std::move(written), run.options.output,
                                               tableOptions(run.options));
    run.database = writer.get();
    if (run.options.format == Format::sql) {
        // The COPY rows are typed and escaped by the writer threads, a part of the stream each;
        // in one pass as many as CSV has, record by record as many as JSON Lines has.
        run.writer = std::move(writer);
        DatabaseWriter *database = run.database;
        auto pool = std::make_unique<DelimitedPool>(
            *run.output,
            [&run, &converter, database](OutputBuffer &part, bool) -> std::unique_ptr<PartWriter> {
                if (run.choice.empty() && database->copiesRows()) {
                    return std::make_unique<CopyStream>(part, converter, run.columns,
                                                        database->countsOfPart());
                }
                return std::make_unique<CopyRowsStream>(part, converter, run.columns, *database);
            },
            run.choice.empty() ? run.concurrency.writerThreads
                               : run.concurrency.typedWriterThreads);
        run.pool = pool.get();
        return pool;
    }
    if (run.concurrency.filterThread) {
        // SQLite inserts on a thread of its own while this one assembles the next records.
        run.writer = std::make_unique<RecordRelay>(std::move(writer));
    } else {
        run.writer = std::move(writer);
    }
    return std::make_unique<RecordAssembler>(converter, *run.writer, run.columns);
}

int openDatabase(Import &run) {
    catchInterrupts();
    if (!run.database->open()) {
        say(run, run.database->error());
        return exitWriteError;
    }
    return exitOk;
}

int finishDatabase(Import &run, int exitCode) {
    // Damaged memos still make a whole import (what the memo file holds of them was written), as
    // in the other formats; anything else keeps nothing.
    const auto whole = [&exitCode] { return exitCode == exitOk || exitCode == exitDamagedMemos; };
    if (const int signal = interruptSignal(); signal != 0 && whole()) {
        exitCode = exitInterrupted + signal;
    }
    const bool kept = run.database->end(whole() && !run.database->failed());
    if (whole() && !kept) {
        say(run, run.database->error() + "; nothing was imported");
        exitCode = exitWriteError;
    }
    if (whole() && !run.options.quiet) {
        for (const std::string &note : run.database->notes()) {
            say(run, note);
        }
    }
    return exitCode;
}

} // namespace zevimport
