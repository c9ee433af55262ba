// Typed JSON Lines as a writer of a DelimitedPool: a RecordAssembler and a TypedJsonLinesWriter
// over one writer's buffer, so that the records of separate parts of the stream are assembled
// and written on several threads. The lines are those of the two on one thread, byte for byte.
// zevimport runs it for a choice of columns; all columns go through the one-pass
// JsonLinesStream (json_lines_stream.h), which the tests hold to the record path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encoding/codepage.h"
#include "fast/assembled_part.h"
#include "output/column.h"
#include "output/output_buffer.h"
#include "output/record_writers.h"

namespace zevimport {

class TypedJsonStream : public AssembledPart<TypedJsonLinesWriter> {
public:
    // `tableColumns` as the stream carries them; `written`, `choice` as for TypedJsonLinesWriter.
    TypedJsonStream(OutputBuffer &out, const Utf8Converter &converter,
                    const std::vector<Column> &tableColumns, std::vector<Column> written,
                    std::vector<std::size_t> choice = {})
        : AssembledPart(out, converter, tableColumns, out, std::move(written), tableColumns.size(),
                        std::move(choice)) {}

    std::vector<uint64_t> invalidCounts() const override { return writer().json().invalidCounts(); }
};

} // namespace zevimport
