// CSV and TSV straight from the token stream; see delimited_stream.h.
#include "fast/delimited_stream.h"

#include <bit>
#include <cstring>

#include "output/byte_scan.h"
#include "output/columns.h"
#include "output/plain_rows.h"
#include "output/typed_value.h"
#include "zev/host_abi.h"

namespace zevimport {

DelimitedStream::DelimitedStream(OutputBuffer &out, const Utf8Converter &converter, Format format,
                                 bool header, std::vector<Column> columns, bool isoDates)
    : out_(out), format_(format == Format::tsv ? Format::tsv : Format::csv), header_(header),
      separator_(format_ == Format::tsv ? '\t' : ','), passThrough_(converter.isPassThrough()),
      columnList_(std::move(columns)), isoDates_(isoDates) {
    receives_ = deliveredFlags(columnList_);
    for (const Column &column : columnList_) {
        rules_.push_back(column.delivered && column.kind == ColumnKind::text ? blanksOnly
                                                                             : wholeCell);
    }
    invalid_.assign(columnList_.size(), 0);
    // Each byte as RecordAssembler holds it in a value (converted, or raw when passed through),
    // then as the writer puts it out.
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        std::string value;
        if (passThrough_) {
            value.push_back(static_cast<char>(byte));
        } else {
            value.assign(converter.utf8Of(byte).data(), converter.lengthOf(byte));
        }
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
        if (passThrough_ && byte >= 0x80) {
            flags |= notAscii;
        }
        Piece &piece = pieces_[b];
        piece.length = static_cast<uint8_t>(written.size() < 4 ? written.size() : 4);
        std::memcpy(piece.bytes, written.data(), piece.length);
        piece.flags = flags;
    }
    // A word of bytes 32-127 is copied as it is when the table says so for each of them: for
    // TSV every one but the backslash (a word with one takes the byte path), for CSV all, with
    // commas and quotes looked for beside the copy.
    const uint8_t special = format_ == Format::tsv ? '\\' : 0;
    special_ = bytes::ones * special;
    copyWords_ = true;
    for (std::size_t b = 32; b < 128; ++b) {
        const Piece &piece = pieces_[b];
        const bool same = piece.length == 1 && static_cast<uint8_t>(piece.bytes[0]) == b;
        const bool commaOrQuote = b == ',' || b == '"';
        const bool expected = format_ == Format::csv && commaOrQuote
                                  ? piece.flags == (b == '"' ? needsQuotes | hasQuote : needsQuotes)
                                  : piece.flags == 0;
        if (b != special && !(same && expected)) {
            copyWords_ = false;
        }
    }
    // The table once more, each byte's output and its length in one word, for words of text
    // with letters beyond ASCII; usable when no output is longer than three bytes and every
    // byte from 128 on has the same flags, which a word then takes at once.
    packedWords_ = copyWords_;
    highFlags_ = pieces_[128].flags;
    for (std::size_t b = 0; b < 256; ++b) {
        const Piece &piece = pieces_[b];
        if (piece.length > 3 || (b >= 128 && piece.flags != highFlags_)) {
            packedWords_ = false;
        }
        uint32_t packed = static_cast<uint32_t>(piece.length) << 24;
        for (std::size_t k = 0; k < piece.length && k < 3; ++k) {
            packed |= static_cast<uint32_t>(static_cast<uint8_t>(piece.bytes[k])) << (8 * k);
        }
        packed_[b] = packed;
    }
    // Runs of text for the wide-text kernel, with the line breaks in them as control() writes
    // them.
    std::array<uint32_t, 256> runs = packed_;
    runs[ZEV_TOKEN_LINE_BREAK] = packed_['\n'];
    wide_ = WideText(runs, ZEV_TOKEN_LINE_BREAK);
}

// The names come from the columns, which the header gave: the stream's list may be cut short.
void DelimitedStream::fieldNames(const std::vector<std::string> &) {
    columns_ = columnList_.size();
    nextReceiving_.assign(columns_ + 1, columns_);
    for (std::size_t c = columns_; c-- > 0;) {
        nextReceiving_[c] = receives_[c] ? c : nextReceiving_[c + 1];
    }
    if (header_) {
        std::string line;
        appendPlainHeader(line, format_ == Format::tsv, columnList_);
        out_.append(line);
    }
}

void DelimitedStream::handOver() {
    const std::size_t keep = valueOpen_ ? out_.size() - valueStart_ : 0;
    out_.release(keep);
    if (valueOpen_) {
        valueStart_ = 0;
    }
}

char *DelimitedStream::makeRoom(char *at, std::size_t count) {
    commit(at);
    const std::size_t keep = valueOpen_ ? out_.size() - valueStart_ : 0;
    out_.makeRoom(count, keep);
    if (valueOpen_) {
        valueStart_ = out_.size() - keep;
    }
    return writePosition();
}

char *DelimitedStream::openValue(char *at) {
    // Columns the filter sends nothing for stay empty; a value behind the last column goes
    // into the next one free, as RecordAssembler places it.
    if (nextColumn_ < columns_) {
        nextColumn_ = nextReceiving_[nextColumn_];
    }
    slot_ = nextColumn_ < columns_ ? nextColumn_ : filled_;
    const std::size_t separators = slot_ - filled_ + (filled_ > 0 ? 1 : 0);
    at = room(at, separators);
    std::memset(at, separator_, separators);
    at += separators;
    valueStart_ = static_cast<std::size_t>(at - out_.data());
    valueOpen_ = true;
    started_ = true;
    flags_ = 0;
    return at;
}

char *DelimitedStream::repairUtf8(char *at) {
    const char *start = out_.data() + valueStart_;
    const auto length = static_cast<std::size_t>(at - start);
    const std::size_t valid = validUtf8Prefix(reinterpret_cast<const uint8_t *>(start), length);
    if (valid == length) {
        return at;
    }
    scratch_.assign(start + valid, length - valid);
    repaired_.clear();
    appendValidUtf8(repaired_, reinterpret_cast<const uint8_t *>(scratch_.data()), scratch_.size());
    at = out_.data() + valueStart_ + valid;
    at = room(at, repaired_.size());
    std::memcpy(at, repaired_.data(), repaired_.size());
    return at + repaired_.size();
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

char *DelimitedStream::endValue(char *at) {
    if (!valueOpen_) {
        at = openValue(at);
    }
    if ((flags_ & notAscii) != 0) {
        at = repairUtf8(at);
    }
    if (slot_ < columns_) {
        at = applyCellRule(at);
    }
    if (format_ == Format::csv) {
        const char *start = out_.data() + valueStart_;
        if ((flags_ & needsQuotes) != 0 || (at > start && (*start == ' ' || at[-1] == ' '))) {
            at = quoteValue(at);
        }
    }
    filled_ = slot_ + 1;
    nextColumn_ = slot_ + 1;
    valueOpen_ = false;
    return at;
}

// The value's bytes as they stand before quoting are its text (TSV's escapes decide nothing:
// the bytes they stand for are no digit, blank or separator either), and plainCell keeps a cell
// whole or empties it.
char *DelimitedStream::applyCellRule(char *at) {
    char *start = out_.data() + valueStart_;
    if (at == start || (rules_[slot_] == blanksOnly && *start != ' ' && at[-1] != ' ')) {
        return at;
    }
    const PlainCell cell =
        plainCell(columnList_[slot_], std::string_view(start, static_cast<std::size_t>(at - start)),
                  isoDates_);
    if (cell.invalid) {
        ++invalid_[slot_];
    }
    if (cell.text.empty()) {
        flags_ = 0;
        return start;
    }
    return at;
}

char *DelimitedStream::endRecord(char *at) {
    at = endValue(at);
    const std::size_t used = filled_ > columns_ ? filled_ : columns_;
    if (used == 1 && format_ == Format::csv && at == out_.data() + valueStart_) {
        at = room(at, 3);
        *at++ = '"';
        *at++ = '"'; // a row of one empty cell, which readers would skip as a blank line
    }
    const std::size_t separators = used - filled_;
    at = room(at, separators + 1);
    std::memset(at, separator_, separators);
    at += separators;
    *at++ = '\n';
    filled_ = 0;
    nextColumn_ = 0;
    started_ = false;
    return at;
}

char *DelimitedStream::control(uint8_t byte, char *at) {
    switch (byte) {
    case ZEV_TOKEN_FIELD_BREAK: started_ = true; return endValue(at);
    case ZEV_TOKEN_RECORD_BREAK:
        // The first record may have been all empty values: the break still ends it.
        at = endRecord(at);
        started_ = true;
        return at;
    case ZEV_TOKEN_LINE_BREAK: {
        if (!valueOpen_) {
            at = openValue(at);
        }
        at = room(at, 4);
        const Piece &piece = pieces_['\n'];
        std::memcpy(at, piece.bytes, 4);
        flags_ |= piece.flags;
        return at + piece.length;
    }
    default: return at; // no other byte below 32 belongs to the delimited form
    }
}

char *DelimitedStream::convert(const uint8_t *data, std::size_t count, char *at) {
    // Every byte gives at most three (an escape two), and a word copy or a piece writes at most
    // eight or four behind the position: room for all of the chunk at once, renewed behind
    // every token, which may have moved the buffer.
    constexpr std::size_t slack = 16;
    constexpr bool littleEndian = std::endian::native == std::endian::little;
    if (count > 0 && data[0] >= 32 && !valueOpen_) {
        at = openValue(at);
    }
    at = room(at, 3 * count + slack);
    uint8_t flags = flags_;
    const bool quoting = format_ == Format::csv;
    constexpr uint64_t quoteWord = bytes::ones * '"';
    constexpr uint64_t commaWord = bytes::ones * ',';
    std::size_t i = 0;
    while (i < count) {
        if (littleEndian && copyWords_ && i + 8 <= count) {
            const uint64_t word = bytes::load(data + i);
            if (packedWords_ && !bytes::hasControl(word)) {
                // Text without tokens goes to the wide-text kernel (fast/wide_text.h), which
                // converts it, line breaks too, up to the next other token or the chunk's last
                // word, many bytes at a time where the CPU can, and takes at least this word; a
                // run shorter than two words goes through the table a word at a time. Its commas
                // and quotes decide the quotes as in a plain word (the table's ASCII is plain).
                const WideText::Converted run =
                    i + 16 <= count && !bytes::hasControl(bytes::load(data + i + 8))
                        ? wide_.convert(data + i, count - i, at)
                        : wide_.convertWord(data + i, word, at);
                at = run.at;
                i += run.read;
                if (quoting && (run.seen & WideText::sawCommaOrQuote) != 0) {
                    flags |= static_cast<uint8_t>((run.seen & WideText::sawQuote) != 0
                                                      ? needsQuotes | hasQuote
                                                      : needsQuotes);
                }
                if ((run.seen & WideText::sawHigh) != 0) {
                    flags |= highFlags_;
                }
                if ((run.seen & WideText::sawLineBreak) != 0) {
                    flags |= pieces_['\n'].flags;
                }
                if (i < count && data[i] == ZEV_TOKEN_LINE_BREAK) {
                    // A line break inside the text (memos have one every line), as control()
                    // writes it into the open value, within the room made for the chunk.
                    const Piece &piece = pieces_['\n'];
                    std::memcpy(at, piece.bytes, 4);
                    at += piece.length;
                    flags |= piece.flags;
                    ++i;
                }
                continue;
            }
            // Eight bytes go out as they are; the position then moves past the plain ones.
            const uint64_t unplain = unplainBytes(word);
            std::memcpy(at, data + i, 8);
            // Commas and quotes are written as they are; they only decide the quotes.
            const uint64_t before = unplain == 0 ? ~uint64_t{0} : (unplain & (0 - unplain)) - 1;
            if (quoting) {
                const uint64_t quote = bytes::zeroBytes(word ^ quoteWord) & before;
                if ((quote | (bytes::zeroBytes(word ^ commaWord) & before)) != 0) {
                    flags |= quote != 0 ? needsQuotes | hasQuote : needsQuotes;
                }
            }
            if (unplain == 0) {
                at += 8;
                i += 8;
                continue;
            }
            const auto plain = static_cast<std::size_t>(std::countr_zero(unplain) / 8);
            at += plain;
            i += plain;
        }
        const uint8_t byte = data[i];
        if (byte >= 32) {
            const Piece &piece = pieces_[byte];
            std::memcpy(at, piece.bytes, 4);
            at += piece.length;
            flags |= piece.flags;
            ++i;
            continue;
        }
        flags_ = flags;
        at = control(byte, at);
        ++i;
        if (i < count && data[i] >= 32 && !valueOpen_) {
            at = openValue(at);
        }
        flags = flags_;
        at = room(at, 3 * (count - i) + slack);
    }
    flags_ = flags;
    return at;
}

std::size_t DelimitedStream::chunk(std::span<const uint8_t> buffer) {
    const auto *start = buffer.data();
    const auto *nul = static_cast<const uint8_t *>(std::memchr(start, 0, buffer.size()));
    const std::size_t length =
        nul == nullptr ? buffer.size() : static_cast<std::size_t>(nul - start);
    commit(convert(start, length, writePosition()));
    return length;
}

void DelimitedStream::text(const uint8_t *bytes, std::size_t count) {
    started_ = true;
    if (count == 0) {
        return;
    }
    char *at = writePosition();
    if (!valueOpen_) {
        at = openValue(at);
    }
    at = room(at, 3 * count + 16);
    for (std::size_t i = 0; i < count; ++i) {
        const Piece &piece = pieces_[bytes[i]];
        std::memcpy(at, piece.bytes, 4);
        at += piece.length;
        flags_ |= piece.flags;
    }
    commit(at);
}

void DelimitedStream::token(uint8_t byte) { commit(control(byte, writePosition())); }

void DelimitedStream::streamEnd() {
    if (started_) {
        commit(endRecord(writePosition()));
    }
}

} // namespace zevimport
