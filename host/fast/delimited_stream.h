// CSV and TSV straight from the token stream, on the one-pass core (byte_table_stream.h): the
// table gives every byte's output (up to three UTF-8 bytes, or its escape) and what it means for
// quoting, so that a CSV value can be put in quotes once it is whole.
//
// The columns come from the table's header (output/columns.h): the header line is their unique
// names, and each value ends under the cell rules of plainCell (a blank, a date skeleton, an
// overflowed number, a logical '?' and an invalid ISO date give an empty cell; a one-cell empty
// CSV row is `""`). The output is byte for byte that of RecordAssembler and PlainRowsWriter
// together (output/record_writers.h), the header line, columns without values, surplus values
// and the UTF-8 check of passed-through text included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "fast/byte_table_stream.h"
#include "output/column.h"
#include "output/output_buffer.h"
#include "output/typed_value.h"
#include "output/writers.h"

namespace zevimport {

class DelimitedStream : public ByteTableStream<DelimitedStream> {
public:
    // `format` is csv or tsv; `columns` the table's columns as the stream carries them (their
    // `delivered` flags as for RecordAssembler); `isoDates` as for plainCell.
    DelimitedStream(OutputBuffer &out, const Utf8Converter &converter, Format format, bool header,
                    std::vector<Column> columns, bool isoDates = true);

    void fieldNames(const std::vector<std::string> &rawNames) override;
    // For each column, the values that were no calendar dates and were left empty.
    std::vector<uint64_t> invalidCounts() const override { return invalid_; }

private:
    friend class ByteTableStream<DelimitedStream>;
    static constexpr uint8_t needsQuotes = 1; // CSV: the value goes in quotes
    static constexpr uint8_t hasQuote = 2;    // CSV: ... and has quotes to double

    // The core's word tests: TSV's backslash is unplain; CSV's commas and quotes are copied and
    // marked.
    uint64_t unplainBytes(uint64_t word) const { return unplainOrSpecial(word, special_); }
    void markWord(uint64_t word, uint64_t mask, uint8_t &flags) const {
        constexpr uint64_t quoteWord = bytes::ones * '"';
        constexpr uint64_t commaWord = bytes::ones * ',';
        if (quoting_) {
            const uint64_t quote = bytes::zeroBytes(word ^ quoteWord) & mask;
            if ((quote | (bytes::zeroBytes(word ^ commaWord) & mask)) != 0) {
                flags |= quote != 0 ? needsQuotes | hasQuote : needsQuotes;
            }
        }
    }
    void markSeen(uint8_t seen, uint8_t &flags) const {
        if (quoting_ && (seen & WideText::sawCommaOrQuote) != 0) {
            flags |= (seen & WideText::sawQuote) != 0 ? needsQuotes | hasQuote : needsQuotes;
        }
    }
    // The common case: a value that plainCell keeps as it is and that needs no quotes, ended
    // and the next one opened in the next column, when every column receives values.
    bool quickBreak(char *&at, uint8_t flags) {
        const std::size_t slot = places_.slot;
        if (!valueOpen_ || flags != 0 || !places_.nextIsNextColumn()) {
            return false;
        }
        const char *start = out_.data() + valueStart_;
        if (at != start && !keptAsItStands(slot, start, at)) {
            return false;
        }
        places_.stepToNextColumn();
        *at++ = separator_;
        valueStart_ = static_cast<std::size_t>(at - out_.data());
        return true;
    }
    // The same at a record break: the last column's value, not empty, kept as it stands and
    // needing no quotes, ended with the line, and the next record's first value opened.
    bool quickRecordBreak(char *&at, uint8_t flags) {
        const std::size_t slot = places_.slot;
        if (!valueOpen_ || flags != 0 || slot + 1 != places_.quick) {
            return false;
        }
        const char *start = out_.data() + valueStart_;
        if (at == start || !keptAsItStands(slot, start, at)) {
            return false;
        }
        places_.stepToNextRecord();
        *at++ = '\n';
        valueStart_ = static_cast<std::size_t>(at - out_.data());
        return true;
    }
    // A number whose text begins with this byte is neither blank nor overflowed (asterisks,
    // points and commas): plainCell keeps it.
    static bool keptAsNumber(char first) { return first > '.' || first == '-'; }
    // Whether plainCell keeps the column's value [start, at), which is not empty, as it stands:
    // without a blank at its ends, told cheaply for the common cases (false: ask plainCell).
    bool keptAsItStands(std::size_t slot, const char *start, const char *at) const {
        if (*start == ' ' || at[-1] == ' ') {
            return false;
        }
        switch (rules_[slot]) {
        case blanksOnly: return true;
        case numberCell: return keptAsNumber(*start);
        case logicalCell: return at - start == 1 && *start != '?';
        case isoDateCell:
            return isCalendarDate(std::string_view(start, static_cast<std::size_t>(at - start)));
        case wholeCell: break;
        }
        return false;
    }
    char *openValue(char *at);
    char *closeValue(char *at);
    char *closeRecord(char *at);
    char *quoteValue(char *at);
    char *applyCellRule(char *at);

    Format format_;
    bool header_;
    char separator_;
    bool quoting_;         // CSV
    uint64_t special_ = 0; // TSV's backslash, repeated over a word (CSV: 0, no other test)

    // What a column's ended value is checked for: text only when a blank stands at its ends,
    // a number only when it does not begin as a kept one does, a logical when it is not one
    // letter, an ISO date when it is no calendar date; every other kind (and a column the
    // stream carries nothing for) through plainCell.
    enum Rule : uint8_t { blanksOnly, numberCell, logicalCell, isoDateCell, wholeCell };
    std::vector<Column> columnList_;
    bool isoDates_;
    std::vector<bool> receives_;
    std::vector<Rule> rules_;
    std::vector<uint64_t> invalid_;
    ValuePlaces places_;
};

} // namespace zevimport
