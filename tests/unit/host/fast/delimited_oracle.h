// The plain reference of CSV and TSV (RecordAssembler and PlainRowsWriter: a record at a time,
// each value put through plainCell and escaped by itself), and the streams both fast writers,
// DelimitedStream and DelimitedPool, are held to it with, byte for byte: hand-written and generated
// streams cut into chunks anywhere, the filter's own streams of a built table, and of the real
// tables when they are there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "output/column.h"
#include "output/output_buffer.h"
#include "output/token_decoder.h"
#include "output/writers.h"

namespace zevimport::oracle {

using Bytes = std::vector<uint8_t>;

// What the output file receives, through an OutputBuffer of the given size.
class Captured {
public:
    Captured() : file_(open_memstream(&data_, &size_)) {}
    ~Captured() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(data_);
    }
    std::FILE *file() { return file_; }
    std::string text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE *file_;
};

struct Case {
    const Utf8Converter *converter;
    Format format;
    bool header;
    std::vector<Column> columns; // from the header: names, kinds, which ones the stream carries
    bool isoDates = true;
    std::vector<std::string> names; // the stream's field-name list (the writers go by the columns)
    bool typed = false; // the columns' kinds are the test: a typed writer's test keeps them
};

// Each chunk as the filter leaves it: a NUL behind, and bytes behind the NUL never read.
// A chunk as the filter leaves it in the token buffer: its NUL, and a byte behind that no
// writer may read as part of it.
Bytes terminated(const std::string &chunk);
// What the reference writes for the case's names and the chunks.
std::string throughRecords(const Case &c, const std::vector<std::string> &chunks);
// The same for typed JSON Lines (RecordAssembler and TypedJsonLinesWriter, all columns).
std::string throughJsonRecords(const Case &c, const std::vector<std::string> &chunks);

// What `sink` writes through an OutputBuffer of `capacity` bytes for the case's names and the
// chunks; byTokens: through decodeChunk's text and token calls instead of the sink's own scan.
template <typename MakeSink>
std::string through(const Case &c, const std::vector<std::string> &chunks, std::size_t capacity,
                    bool byTokens, MakeSink makeSink) {
    Captured captured;
    {
        OutputBuffer out(captured.file(), capacity);
        auto sink = makeSink(out);
        sink->fieldNames(c.names);
        for (const std::string &chunk : chunks) {
            if (byTokens) {
                decodeChunk(terminated(chunk), *sink);
            } else {
                sink->chunk(terminated(chunk));
            }
        }
        sink->streamEnd();
        out.flush();
    }
    return captured.text();
}

// The chunks with their control bytes shown, for a failure's message.
std::string visible(const std::vector<std::string> &chunks);

// Compares a fast writer's output for the case and chunks with throughRecords.
using Check = void (*)(const Case &c, const std::vector<std::string> &chunks);

// Each runs `check` over its streams, for cases over three code pages (ASCII passed through, a
// Latin one, and an awkward one whose bytes become the formats' special characters), both
// formats, with and without a header, and column layouts with and without values.
void handWrittenStreams(Check check);
void generatedStreamsCutAnywhere(Check check);
void everyCutOfASmallStream(Check check);
void filterStreamsOfABuiltTable(Check check);
void filterStreamsOfRealTables(Check check); // skips the test without the real tables
// For the typed writers: one column of every kind (short and long names), and in each record
// one value in all of them: typed forms and their nulls, numbers canonical and not, escapes.
void typedValuesOfEveryKind(Check check);
// Memo-like text beyond ASCII in 1252 (with its three-byte euro), 850 and 866, and passed-through
// UTF-8 (U+2028 and U+2029, malformed sequences), which the writers convert many bytes at a time:
// long lines between line breaks, field and record breaks, with commas, quotes, backslashes,
// DELs and blanks at the ends, whole and cut into chunks anywhere.
void longRunsBeyondAscii(Check check);

} // namespace zevimport::oracle
