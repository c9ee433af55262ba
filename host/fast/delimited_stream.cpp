// CSV and TSV straight from the token stream; see delimited_stream.h.
#include "fast/delimited_stream.h"

#include <cstring>

#include "output/columns.h"
#include "output/plain_rows.h"
#include "output/typed_value.h"

namespace zevimport {

DelimitedStream::DelimitedStream(OutputBuffer &out, const Utf8Converter &converter, Format format,
                                 bool header, std::vector<Column> columns, bool isoDates)
    : ByteTableStream(out, converter), format_(format == Format::tsv ? Format::tsv : Format::csv),
      header_(header), separator_(format_ == Format::tsv ? '\t' : ','),
      quoting_(format_ == Format::csv), columnList_(std::move(columns)), isoDates_(isoDates) {
    receives_ = deliveredFlags(columnList_);
    for (const Column &column : columnList_) {
        const bool number = column.kind == ColumnKind::integer ||
                            column.kind == ColumnKind::number ||
                            column.kind == ColumnKind::currency;
        const bool isoDate = column.kind == ColumnKind::date && isoDates_;
        rules_.push_back(!column.delivered                    ? wholeCell
                         : column.kind == ColumnKind::text    ? blanksOnly
                         : number                             ? numberCell
                         : column.kind == ColumnKind::logical ? logicalCell
                         : isoDate                            ? isoDateCell
                                                              : wholeCell);
    }
    invalid_.assign(columnList_.size(), 0);
    // Each byte as RecordAssembler holds it in a value, then as the writer puts it out.
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        const std::string_view value = heldAs(converter, byte);
        std::string written;
        uint8_t flags = 0;
        if (format_ == Format::tsv) {
            appendTsvValue(written, value);
        } else {
            written = value;
            if (value.find_first_of(std::string_view(",\"\r\n", 4)) != std::string::npos) {
                flags |= needsQuotes;
            }
            if (value.find('"') != std::string::npos) {
                flags |= hasQuote;
            }
        }
        setPiece(byte, written, flags);
    }
    const char special = format_ == Format::tsv ? '\\' : 0;
    special_ = bytes::ones * static_cast<uint8_t>(special);
    settle(std::string_view(&special, format_ == Format::tsv ? 1 : 0), {},
           quoting_ ? std::string_view(",\"") : std::string_view());
}

// The names come from the columns, which the header gave: the stream's list may be cut short.
void DelimitedStream::fieldNames(const std::vector<std::string> &) {
    places_.setUp(receives_);
    if (header_) {
        std::string line;
        appendPlainHeader(line, format_ == Format::tsv, columnList_);
        out_.append(line);
    }
}

char *DelimitedStream::openValue(char *at) {
    const std::size_t filled = places_.filled;
    const std::size_t separators = places_.place() - filled + (filled > 0 ? 1 : 0);
    at = room(at, separators);
    std::memset(at, separator_, separators);
    at += separators;
    return valueBegins(at, 0);
}

char *DelimitedStream::quoteValue(char *at) {
    std::size_t quotes = 0;
    if ((flags_ & hasQuote) != 0) {
        for (const char *c = out_.data() + valueStart_; c < at; ++c) {
            quotes += *c == '"' ? 1 : 0;
        }
    }
    const std::size_t extra = 2 + quotes;
    at = room(at, extra);
    // From the back, so that every byte moves once: the closing quote, the pieces between the
    // quotes of the value with each quote doubled, the opening quote.
    char *start = out_.data() + valueStart_;
    char *end = at;
    char *to = at + extra;
    *--to = '"';
    for (; quotes > 0; --quotes) {
        char *quote = end;
        while (*--quote != '"') {
        }
        const auto tail = static_cast<std::size_t>(end - (quote + 1));
        to -= tail;
        std::memmove(to, quote + 1, tail);
        *--to = '"';
        *--to = '"';
        end = quote;
    }
    const auto head = static_cast<std::size_t>(end - start);
    to -= head;
    std::memmove(to, start, head);
    *--to = '"';
    return at + extra;
}

char *DelimitedStream::closeValue(char *at) {
    if (!valueOpen_) {
        at = openValue(at);
    }
    if ((flags_ & notAscii) != 0) {
        at = repairUtf8(at, valueStart_);
    }
    if (places_.slot < places_.columns) {
        at = applyCellRule(at);
    }
    if (quoting_) {
        const char *start = out_.data() + valueStart_;
        if ((flags_ & needsQuotes) != 0 || (at > start && (*start == ' ' || at[-1] == ' '))) {
            at = quoteValue(at);
        }
    }
    places_.valueEnded();
    valueOpen_ = false;
    return at;
}

// The value's bytes as they stand before quoting are its text (TSV's escapes decide nothing:
// the bytes they stand for are no digit, blank or separator either), and plainCell keeps a cell
// whole or empties it.
char *DelimitedStream::applyCellRule(char *at) {
    char *start = out_.data() + valueStart_;
    const std::size_t slot = places_.slot;
    if (at == start || keptAsItStands(slot, start, at)) {
        return at;
    }
    const PlainCell cell =
        plainCell(columnList_[slot], std::string_view(start, static_cast<std::size_t>(at - start)),
                  isoDates_);
    if (cell.invalid) {
        ++invalid_[slot];
    }
    if (cell.text.empty()) {
        flags_ = 0;
        return start;
    }
    return at;
}

char *DelimitedStream::closeRecord(char *at) {
    at = closeValue(at);
    const std::size_t filled = places_.filled;
    const std::size_t used = filled > places_.columns ? filled : places_.columns;
    if (used == 1 && quoting_ && at == out_.data() + valueStart_) {
        at = room(at, 3);
        *at++ = '"';
        *at++ = '"'; // a row of one empty cell, which readers would skip as a blank line
    }
    const std::size_t separators = used - filled;
    at = room(at, separators + 1);
    std::memset(at, separator_, separators);
    at += separators;
    *at++ = '\n';
    places_.recordEnded();
    started_ = false;
    return at;
}

} // namespace zevimport
