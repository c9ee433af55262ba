// The COPY rows of -f sql straight from the token stream, on the one-pass core
// (byte_table_stream.h): the table gives every byte's output in COPY's text format (its UTF-8
// form, or \\ \t \n \r \b \f \v), values are separated by tabs and decided once they are whole:
// a blank text, a number, a logical, a date or a timestamp is rewritten in place into its typed
// form (typed_in_place.h) or into \N.
//
// The rows are byte for byte those of RecordAssembler and one DatabaseWriter together (all
// columns in the table's order): columns without a value are \N, surplus values are left out
// and their records counted, invalid values are \N and counted (into the RowCounts the writer
// hands out for a part), passed-through UTF-8 is checked at the value's end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "fast/byte_table_stream.h"
#include "fast/typed_in_place.h"
#include "output/column.h"
#include "output/database_writer.h"
#include "output/output_buffer.h"

namespace zevimport {

class CopyStream : public ByteTableStream<CopyStream> {
public:
    // `columns` the table's columns as the stream carries them, all of them written (and a COPY
    // block there to write them into); the invalid values and surplus records count into
    // `counts`.
    CopyStream(OutputBuffer &out, const Utf8Converter &converter, std::vector<Column> columns,
               RowCounts &counts);

    void fieldNames(const std::vector<std::string> &rawNames) override;
    // The invalid values join DatabaseWriter::notes() instead.
    std::vector<uint64_t> invalidCounts() const override { return {}; }

private:
    friend class ByteTableStream<CopyStream>;

    // The core's word test: backslashes are escaped.
    static uint64_t unplainBytes(uint64_t word) {
        return unplainOrSpecial(word, bytes::ones * '\\');
    }
    // The common case: a text that is not blank, a number that is canonical or a logical, ended
    // and the next value opened behind its tab, when every column receives values. A logical's
    // word is four bytes longer than its letter: the letter and the break had room for six.
    bool quickBreak(char *&at, uint8_t flags) {
        if (!valueOpen_ || flags != 0 || !places_.nextIsNextColumn()) {
            return false;
        }
        char *end = typedQuickly(kinds_[places_.slot], out_.data() + valueStart_, at);
        if (end == nullptr) {
            return false;
        }
        at = end;
        places_.stepToNextColumn();
        *at++ = '\t';
        valueStart_ = static_cast<std::size_t>(at - out_.data());
        return true;
    }
    // The same at a record break behind the last column's value: the row ended and the next
    // record's first value opened.
    bool quickRecordBreak(char *&at, uint8_t flags) {
        if (!valueOpen_ || flags != 0 || places_.slot + 1 != places_.quick) {
            return false;
        }
        char *end = typedQuickly(kinds_[places_.slot], out_.data() + valueStart_, at);
        if (end == nullptr) {
            return false;
        }
        at = end;
        places_.stepToNextRecord();
        *at++ = '\n';
        valueStart_ = static_cast<std::size_t>(at - out_.data());
        return true;
    }
    // \N for the columns [from, to), each behind its tab.
    char *putNulls(char *at, std::size_t from, std::size_t to);
    char *openValue(char *at);
    char *closeValue(char *at);
    char *closeRecord(char *at);

    std::vector<Column> columnList_;
    std::vector<CellKind> kinds_;
    RowCounts &counts_;
    ValuePlaces places_;
};

} // namespace zevimport
