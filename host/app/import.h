// zevimport after the command line: one import, in four stages that run in this order.
//
//   setUpImport   the code page, the date and number settings, the selection and its dialog,
//                 the services the filter calls, and the filter library itself
//   openImport    the parameter list, OpenImportFilter, the field-name list it answers with,
//                 the output file and the writer of the chosen format
//   pumpTokens    GetFilterToken until the end, every chunk into the writer
//   finishImport  CloseImportFilter, the writer's end, the output flushed and closed
//
// Each stage gives an exit code; the next runs only after exitOk (finishImport always runs once
// the pump has begun, so that what was written is kept).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/atomic_output.h"
#include "app/concurrency.h"
#include "app/filter_module.h"
#include "app/locations.h"
#include "app/parameter_list.h"
#include "app/progress.h"
#include "app/slice_plan.h"
#include "cli/options.h"
#include "encoding/code_page_choice.h"
#include "output/column.h"
#include "output/database_writer.h"
#include "output/decoded_text.h"
#include "output/output_buffer.h"
#include "output/token_decoder.h"
#include "serve/dialog.h"
#include "serve/file_services.h"
#include "serve/host_services.h"
#include "serve/table_stream.h"
#include "table/table_info.h"

namespace zevimport {

class DelimitedPool;

// What the stages hand on to each other, in the order they fill it.
struct Import {
    Import(const Options &options, Locations where);
    Import(const Import &) = delete;
    Import &operator=(const Import &) = delete;

    // Known before the first stage.
    const Options &options;
    const Locations where;
    const std::string tableName;         // for messages
    std::unique_ptr<TableStream> stream; // a table from a pipe, a FIFO or '-': read once
    std::optional<TableInfo> info;       // the host's own reading of the header, when it opens
    int tableError = 0;                  // errno when it does not
    Concurrency concurrency;

    // setUpImport.
    ImportCodePage codePage;
    bool interactive = false; // standard input and error are a terminal: the dialog can be asked
    Selection selection;
    std::vector<DialogField> dialogFields;
    std::unique_ptr<FileServicesHost> files;
    std::unique_ptr<HostServicesHost> host;
    FileSettings fileSettings; // what files and host were made from: each slice gets its own
    HostSettings hostSettings;
    FilterModule filter;

    // openImport.
    std::vector<uint8_t> tokenBuffer;
    std::vector<std::string> rawNames; // the field-name list, in the table's code page
    AtomicOutput atomicOutput;         // -o FILE: written beside it, renamed into place when whole
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> outFile{nullptr, &std::fclose};
    std::unique_ptr<OutputBuffer> output;
    std::unique_ptr<RecordWriter> writer; // JSON Lines: the records' writer behind the sink
    std::unique_ptr<TokenSink> sink;
    const DecodedTextSink *decodedText = nullptr; // inside sink, for double-byte and UTF-8 text
    // The columns, settled once right after the open (app/import_columns.h); every writer is made
    // from them and receives a record's values one per entry of `columns`, in their order (the
    // chosen ones it writes are picked by `choice`).
    std::vector<Column> columns;       // the fields the stream carries a place for, header order
    std::vector<std::size_t> choice;   // --fields: indices into columns, in the asked order
    std::vector<Column> outputColumns; // what is written: columns, or the chosen ones in order
    bool isoDates = true;              // the dates arrive as yyyy-MM-dd (plainCell's isoDates)
    std::function<std::vector<std::string>()> invalidNotes; // after the stream: invalid values
    DatabaseWriter *database = nullptr; // -f sql and -f sqlite: run.writer, seen as what it is
    DelimitedPool *pool = nullptr;      // inside sink, for the one-pass writers
    std::optional<SlicePlan> slices;    // the import runs as slices (app/slice_plan.h)

    // pumpTokens.
    uint64_t streamBytes = 0; // bytes of the stream behind the field-name list
    std::optional<ProgressBar> progress;
    std::vector<std::string> slicedDamagedMemos; // a sliced import's, numbered in the whole import
};

int setUpImport(Import &run);
int openImport(Import &run);
int pumpTokens(Import &run);
int finishImport(Import &run, int exitCode);

// What pumpTokens says and gives when the import ends early: the filter refused to open (a
// slice of it), the user interrupted it, or GetFilterToken failed with `status`.
int reportOpenFailure(Import &run, uint16_t status, int openError);
int reportInterrupt(Import &run);
int reportTokenFailure(Import &run, uint16_t status, uint64_t tableBytesRead, int readError);
// After the pump: names the records whose memos the memo file cut short, and turns a clean end
// into exitDamagedMemos unless --ignore-damage.
int noteDamagedMemos(const Import &run, int exitCode);

// The whole program after the command line; returns the exit code.
int runZevimport(const Options &options);

} // namespace zevimport
