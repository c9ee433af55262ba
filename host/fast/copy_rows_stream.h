// The COPY rows of -f sql as a writer of a DelimitedPool: a RecordAssembler and a CopyRowsWriter
// over one writer's buffer, so that the records of separate parts of the stream are typed and
// escaped on several threads. The rows are those DatabaseWriter writes on one thread, byte for
// byte. zevimport runs it for a choice of columns (and where there is no COPY block); all
// columns go through the one-pass CopyStream (copy_stream.h).
#pragma once

#include <cstdint>
#include <vector>

#include "encoding/codepage.h"
#include "fast/assembled_part.h"
#include "output/column.h"
#include "output/database_writer.h"
#include "output/output_buffer.h"

namespace zevimport {

class CopyRowsStream : public AssembledPart<CopyRowsWriter> {
public:
    // `tableColumns` as the stream carries them; the written ones and the counts from `database`.
    CopyRowsStream(OutputBuffer &out, const Utf8Converter &converter,
                   const std::vector<Column> &tableColumns, DatabaseWriter &database)
        : AssembledPart(out, converter, tableColumns, out, database.written(),
                        database.countsOfPart(), database.copiesRows()) {}

    // The invalid values join DatabaseWriter::notes() instead.
    std::vector<uint64_t> invalidCounts() const override { return {}; }
};

} // namespace zevimport
