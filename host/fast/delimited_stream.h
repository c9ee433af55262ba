// CSV and TSV straight from the token stream. Each chunk is converted to UTF-8, escaped and
// written into the output buffer in one pass: a table gives every byte's output (up to three
// UTF-8 bytes, or its escape) and what it means for quoting, and words of plain ASCII are copied
// eight bytes at a time. Nothing is held per value but where it begins in the buffer, so that a
// CSV value can be put in quotes once it is whole (a memo may be continued over many chunks; the
// buffer keeps an unfinished value and grows for one larger than itself).
//
// The columns come from the table's header (output/columns.h): the header line is their unique
// names, and each value ends under the cell rules of plainCell (a blank, a date skeleton, an
// overflowed number, a logical '?' and an invalid ISO date give an empty cell; a one-cell empty
// CSV row is `""`). The output is byte for byte that of RecordAssembler and PlainRowsWriter
// together (output/record_writers.h), the header line, columns without values, surplus values
// and the UTF-8 check of passed-through text included.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "fast/part_writer.h"
#include "fast/wide_text.h"
#include "output/byte_scan.h"
#include "output/column.h"
#include "output/output_buffer.h"
#include "output/token_decoder.h"
#include "output/writers.h"

namespace zevimport {

class DelimitedStream : public PartWriter {
public:
    // `format` is csv or tsv; `columns` the table's columns as the stream carries them (their
    // `delivered` flags as for RecordAssembler); `isoDates` as for plainCell.
    DelimitedStream(OutputBuffer &out, const Utf8Converter &converter, Format format, bool header,
                    std::vector<Column> columns, bool isoDates = true);

    void fieldNames(const std::vector<std::string> &rawNames) override;
    void text(const uint8_t *bytes, std::size_t count) override;
    void token(uint8_t byte) override;
    void recordBegun() override { started_ = true; }
    void streamEnd() override;
    std::size_t chunk(std::span<const uint8_t> buffer) override;

    // For writers that each take a part of the stream that begins with a record (DelimitedPool):
    // endRecord() does what the record break behind a part does to the record before it (the
    // last value's end, the columns that got none, the line end), and afterRecordBreak() puts a
    // writer into the state that break leaves, so that the next part can go on behind its break.
    void endRecord() override { commit(endRecord(writePosition())); }
    void afterRecordBreak() override { started_ = true; }
    // Hands what is finished to the output buffer's destination; an unfinished value stays.
    void handOver() override;
    // For each column, the values that were no calendar dates and were left empty.
    std::vector<uint64_t> invalidCounts() const override { return invalid_; }

private:
    // What one byte of text becomes inside a value.
    struct Piece {
        char bytes[4];
        uint8_t length;
        uint8_t flags;
    };
    static constexpr uint8_t needsQuotes = 1; // CSV: the value goes in quotes
    static constexpr uint8_t hasQuote = 2;    // CSV: ... and has quotes to double
    static constexpr uint8_t notAscii = 4;    // passed-through UTF-8 to check at the value's end

    // Every function that writes takes the write position and gives the new one; the buffer's
    // size is set from it only before the buffer may move.
    char *room(char *at, std::size_t count) {
        if (static_cast<std::size_t>(out_.data() + out_.capacity() - at) >= count) {
            return at;
        }
        return makeRoom(at, count);
    }
    char *makeRoom(char *at, std::size_t count);
    char *convert(const uint8_t *data, std::size_t count, char *at);
    // A flag in the top bit of the bytes of the word that are not copied as they are: those
    // below 32, from 128 on, and the format's special byte (the lowest flag is always a true
    // one: a borrow runs only upwards, from a flagged byte).
    uint64_t unplainBytes(uint64_t word) const {
        return (((word - bytes::ones * 32) | word) & bytes::highs) |
               bytes::zeroBytes(word ^ special_);
    }
    char *control(uint8_t byte, char *at);
    char *openValue(char *at);
    char *endValue(char *at);
    char *endRecord(char *at);
    char *quoteValue(char *at);
    char *applyCellRule(char *at);
    char *repairUtf8(char *at);
    char *writePosition() { return out_.data() + out_.size(); }
    void commit(char *at) { out_.setSize(static_cast<std::size_t>(at - out_.data())); }

    OutputBuffer &out_;
    Format format_;
    bool header_;
    char separator_;
    bool passThrough_;
    bool copyWords_ = false; // bytes 32-127 but the specials below come out as they are
    uint64_t special_ = 0;   // TSV's backslash, repeated over a word (CSV: 0, no other test)
    std::array<Piece, 256> pieces_{};
    bool packedWords_ = false;           // packed_ may convert a word of text without tokens
    uint8_t highFlags_ = 0;              // the flags of every byte from 128 on
    std::array<uint32_t, 256> packed_{}; // a byte's output, its length in the top byte
    WideText wide_;                      // packed_ for runs of text, many bytes at a time

    // What a column's ended value is checked for: text only when a blank stands at its ends;
    // every other kind (and a column the stream carries nothing for) through plainCell.
    enum Rule : uint8_t { blanksOnly, wholeCell };
    std::vector<Column> columnList_;
    bool isoDates_;
    std::vector<bool> receives_;
    std::vector<Rule> rules_;
    std::vector<uint64_t> invalid_;
    std::vector<std::size_t> nextReceiving_; // per column: the first from it on that receives
    std::size_t columns_ = 0;
    std::size_t filled_ = 0;     // columns of the record written
    std::size_t nextColumn_ = 0; // where the next value goes
    std::size_t slot_ = 0;       // the column of the open value
    bool valueOpen_ = false;     // its separators are written and valueStart_ is set
    bool started_ = false;       // a record has begun
    std::size_t valueStart_ = 0; // where the open value begins in the buffer
    uint8_t flags_ = 0;          // of the open value's bytes so far
    std::string scratch_;        // the rare repair of malformed UTF-8
    std::string repaired_;
};

} // namespace zevimport
