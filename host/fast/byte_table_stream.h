// The one-pass core of the writers that go straight from the token stream into the output
// buffer (CSV and TSV: delimited_stream.h, typed JSON Lines: json_lines_stream.h, the COPY rows
// of -f sql: copy_stream.h). Each chunk is converted to UTF-8 and escaped in one pass: a
// table gives every byte's output (its UTF-8 form, or its escape in the format) and what it
// tells the writer, and plain ASCII is copied sixteen bytes at a time where the processor has
// SSE2 (fast/text_blocks.h: a value and the token behind it mostly lie in one such block), eight
// elsewhere and near a chunk's end. Nothing is held per value but where it begins in the
// buffer, so that the writer can decide what a value becomes once it is whole and rewrite it in
// place (a memo may be continued over many chunks; the buffer keeps an unfinished value and
// grows for one larger than itself).
//
// `Writer` (the derived class) decides what the tokens do: openValue, closeValue and
// closeRecord, each taking the write position and giving the new one, and the word tests of its
// format (unplainBytes, unpackable, markWord) and, if it likes, a quickBreak (see below).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/codepage.h"
#include "fast/part_writer.h"
#include "fast/text_blocks.h"
#include "fast/wide_text.h"
#include "output/byte_scan.h"
#include "output/output_buffer.h"
#include "zev/host_abi.h"

namespace zevimport {

// Where the values of a record go, as RecordAssembler places them: columns the filter sends
// nothing for get none, and a value behind the last column goes into the next one free (a
// column without values at the end, then the surplus places from `columns` on).
struct ValuePlaces {
    void setUp(const std::vector<bool> &receives) {
        columns = receives.size();
        nextReceiving.assign(columns + 1, columns);
        quick = columns;
        for (std::size_t c = columns; c-- > 0;) {
            nextReceiving[c] = receives[c] ? c : nextReceiving[c + 1];
            quick = receives[c] ? quick : 0;
        }
    }
    // The next value goes into the next column (every column receives, and one is left).
    bool nextIsNextColumn() const { return slot + 1 < quick; }
    // Ends the value and places the next one there.
    void stepToNextColumn() {
        valueEnded();
        slot = filled;
    }
    // Ends the record and places the next one's first value in the first column (every column
    // receives).
    void stepToNextRecord() {
        recordEnded();
        slot = 0;
    }
    // The place of the next value.
    std::size_t place() {
        if (nextColumn < columns) {
            nextColumn = nextReceiving[nextColumn];
        }
        slot = nextColumn < columns ? nextColumn : filled;
        return slot;
    }
    void valueEnded() {
        filled = slot + 1;
        nextColumn = slot + 1;
    }
    void recordEnded() {
        filled = 0;
        nextColumn = 0;
    }

    std::vector<std::size_t> nextReceiving; // per column: the first from it on that receives
    std::size_t columns = 0;
    std::size_t filled = 0;     // places of the record written
    std::size_t nextColumn = 0; // where the next value goes
    std::size_t slot = 0;       // the place of the open value
    std::size_t quick = 0;      // the columns, when every one receives values; else 0
};

template <class Writer> class ByteTableStream : public PartWriter {
public:
    void text(const uint8_t *bytes, std::size_t count) override;
    void token(uint8_t byte) override { commit(control(byte, writePosition())); }
    void recordBegun() override { started_ = true; }
    void streamEnd() override {
        if (started_) {
            commit(self().closeRecord(writePosition()));
        }
    }
    std::size_t chunk(std::span<const uint8_t> buffer) override {
        const auto *start = buffer.data();
        const auto *nul = static_cast<const uint8_t *>(std::memchr(start, 0, buffer.size()));
        const std::size_t length =
            nul == nullptr ? buffer.size() : static_cast<std::size_t>(nul - start);
        commit(convert(start, length, writePosition()));
        return length;
    }

    // For writers that each take a part of the stream that begins with a record (DelimitedPool):
    // endRecord() does what the record break behind a part does to the record before it, and
    // afterRecordBreak() puts a writer into the state that break leaves.
    void endRecord() override { commit(self().closeRecord(writePosition())); }
    void afterRecordBreak() override { started_ = true; }
    // Hands what is finished to the output buffer's destination; an unfinished value stays.
    void handOver() override {
        const std::size_t keep = valueOpen_ ? out_.size() - valueStart_ : 0;
        out_.release(keep);
        if (valueOpen_) {
            valueStart_ = 0;
        }
    }

protected:
    // What one byte of text becomes inside a value.
    struct Piece {
        char bytes[8];
        uint8_t length;
        uint8_t flags; // the writer's, and notAscii
    };
    // Passed-through UTF-8, checked at the value's end (the writers' own flags are below it).
    static constexpr uint8_t notAscii = 0x80;

    ByteTableStream(OutputBuffer &out, const Utf8Converter &converter)
        : out_(out), passThrough_(converter.isPassThrough()) {}

    // The table: byte `b` as its value holds it (converted, or raw when passed through), for
    // the writer to escape; then settle() once every piece is set.
    std::string_view heldAs(const Utf8Converter &converter, uint8_t b) const {
        if (passThrough_) {
            return {reinterpret_cast<const char *>(&heldBytes_[b]), 1};
        }
        return {converter.utf8Of(b).data(), converter.lengthOf(b)};
    }
    void setPiece(uint8_t b, std::string_view written, uint8_t flags);
    // `unplain` are the bytes 32-127 that unplainBytes flags (copied otherwise as they are,
    // with markWord's flags); `unpacked` those that unpackable keeps off the packed path.
    // `flagged` are the bytes 32-127 that markWord flags (CSV's commas and quotes), at which the
    // blocks stop too, for the byte path to take their flags.
    void settle(std::string_view unplain, std::string_view unpacked, std::string_view flagged = {});

    // Every function that writes takes the write position and gives the new one; the buffer's
    // size is set from it only before the buffer may move.
    char *room(char *at, std::size_t count) {
        if (static_cast<std::size_t>(out_.data() + out_.capacity() - at) >= count) {
            return at;
        }
        return makeRoom(at, count);
    }
    char *makeRoom(char *at, std::size_t count) {
        commit(at);
        const std::size_t keep = valueOpen_ ? out_.size() - valueStart_ : 0;
        out_.makeRoom(count, keep);
        if (valueOpen_) {
            valueStart_ = out_.size() - keep;
        }
        return writePosition();
    }
    char *writePosition() { return out_.data() + out_.size(); }
    // The open value's text begins at `at`, its own bytes `lead` bytes before (an opening quote).
    char *valueBegins(char *at, std::size_t lead) {
        valueStart_ = static_cast<std::size_t>(at - out_.data()) - lead;
        valueOpen_ = true;
        started_ = true;
        flags_ = 0;
        return at;
    }
    void commit(char *at) { out_.setSize(static_cast<std::size_t>(at - out_.data())); }
    char *put(char *at, std::string_view bytes) {
        at = room(at, bytes.size());
        std::memcpy(at, bytes.data(), bytes.size());
        return at + bytes.size();
    }
    // Makes the passed-through bytes of the open value from `from` (an offset into the buffer)
    // on well-formed UTF-8, each byte of a malformed sequence becoming U+FFFD.
    char *repairUtf8(char *at, std::size_t from);

    // The default word tests: text bytes below 32 are tokens, and nothing is marked.
    static bool unpackable(uint64_t word) { return bytes::hasControl(word); }
    // A flag in the top bit of the bytes of the word that are not copied as they are: those
    // below 32, from 128 on, and `special` repeated over the word (0: none). The lowest flag is
    // always a true one: a borrow runs only upwards, from a flagged byte.
    static uint64_t unplainOrSpecial(uint64_t word, uint64_t special) {
        return (((word - bytes::ones * 32) | word) & bytes::highs) |
               bytes::zeroBytes(word ^ special);
    }
    void markWord(uint64_t, uint64_t, uint8_t &) const {}
    // The same for what the wide-text kernel saw in a run (WideText's bits).
    void markSeen(uint8_t, uint8_t &) const {}
    // A field break in the middle of a record that the writer ends and follows with the next
    // value's opening itself, inside the loop (false: the general way, closeValue and
    // openValue). `flags` are the open value's. It may move the position by up to
    // quickBreakGrowth bytes more than the break's own room (widest_): the core makes room for
    // that many breaks at once.
    bool quickBreak(char *&, uint8_t) { return false; }
    // The same for a record break: the record ended and the next one's first value opened.
    bool quickRecordBreak(char *&, uint8_t) { return false; }
    static constexpr std::size_t quickBreakGrowth = 0;

    OutputBuffer &out_;
    bool passThrough_;
    std::array<Piece, 256> pieces_{};
    std::size_t widest_ = 3;             // the longest piece of a byte from 32 on
    bool copyWords_ = false;             // bytes 32-127 but the unplain ones come out as they are
    bool packedWords_ = false;           // packed_ may convert a word of text without tokens
    uint8_t highFlags_ = 0;              // the flags of every byte from 128 on
    std::array<uint32_t, 256> packed_{}; // a byte's output, its length in the top byte
    bool wideRuns_ = false;              // runs of text without tokens go to wide_
    WideText wide_;                      // packed_ for runs of text, many bytes at a time
#if ZEV_TEXT_BLOCKS
    bool blocks_ = false; // the plain bytes of a value are found sixteen at a time
    TextBlocks textBlocks_;
#endif

    bool valueOpen_ = false;     // the writer has begun a value at valueStart_
    bool started_ = false;       // a record has begun
    std::size_t valueStart_ = 0; // where the open value begins in the buffer
    uint8_t flags_ = 0;          // of the open value's bytes so far

private:
    Writer &self() { return static_cast<Writer &>(*this); }
    char *convert(const uint8_t *data, std::size_t count, char *at);
    [[gnu::always_inline]] inline bool block(const uint8_t *data, std::size_t count, std::size_t &i,
                                             char *&at, uint8_t &flags);
    char *control(uint8_t byte, char *at);
    std::size_t wideRun(const uint8_t *data, std::size_t count, std::size_t i, char *&at,
                        uint8_t &flags);

    std::array<uint8_t, 256> heldBytes_ = [] {
        std::array<uint8_t, 256> all{};
        for (std::size_t b = 0; b < 256; ++b) all[b] = static_cast<uint8_t>(b);
        return all;
    }();
    std::string scratch_; // the rare repair of malformed UTF-8
    std::string repaired_;
};

template <class Writer>
void ByteTableStream<Writer>::setPiece(uint8_t b, std::string_view written, uint8_t flags) {
    Piece &piece = pieces_[b];
    piece.length = static_cast<uint8_t>(written.size() < 8 ? written.size() : 8);
    std::memcpy(piece.bytes, written.data(), piece.length);
    if (passThrough_ && b >= 0x80) {
        flags |= notAscii;
    }
    piece.flags = flags;
}

template <class Writer>
void ByteTableStream<Writer>::settle(std::string_view unplain, std::string_view unpacked,
                                     [[maybe_unused]] std::string_view flagged) {
    widest_ = 3;
    for (std::size_t b = 32; b < 256; ++b) {
        widest_ = pieces_[b].length > widest_ ? pieces_[b].length : widest_;
    }
    // A word of bytes 32-127 is copied as it is when the table says so for each of them but the
    // unplain ones (a word with one takes the byte path); the marked ones (CSV's commas and
    // quotes) are looked for beside the copy.
    copyWords_ = true;
    for (std::size_t b = 32; b < 128; ++b) {
        const Piece &piece = pieces_[b];
        const bool same = piece.length == 1 && static_cast<uint8_t>(piece.bytes[0]) == b;
        uint8_t marked = 0;
        self().markWord(bytes::ones * b, bytes::highs, marked);
        if (unplain.find(static_cast<char>(b)) == std::string_view::npos &&
            !(same && piece.flags == marked)) {
            copyWords_ = false;
        }
    }
    // The table once more, each byte's output and its length in one word, for words of text
    // with letters beyond ASCII; usable when no output the packed path meets is longer than
    // three bytes and every byte from 128 on has the same flags, which a word then takes at once.
    packedWords_ = copyWords_;
    highFlags_ = pieces_[128].flags;
    for (std::size_t b = 0; b < 256; ++b) {
        const Piece &piece = pieces_[b];
        const bool met = b >= 32 && unpacked.find(static_cast<char>(b)) == std::string_view::npos;
        if ((met && piece.length > 3) || (b >= 128 && piece.flags != highFlags_)) {
            packedWords_ = false;
        }
        uint32_t packed = static_cast<uint32_t>(piece.length < 3 ? piece.length : 3) << 24;
        for (std::size_t k = 0; k < piece.length && k < 3; ++k) {
            packed |= static_cast<uint32_t>(static_cast<uint8_t>(piece.bytes[k])) << (8 * k);
        }
        packed_[b] = packed;
    }
    // Runs of text for the wide-text kernel, with the line breaks in them as control() writes
    // them; a byte that must stay off the packed path (JSON's DEL) stops a run, and the byte
    // path writes it.
    wideRuns_ = packedWords_ && unpacked.size() <= WideText::maxStops;
    if (wideRuns_) {
        std::array<uint32_t, 256> runs = packed_;
        runs[ZEV_TOKEN_LINE_BREAK] = packed_['\n'];
        wide_ = WideText(runs, ZEV_TOKEN_LINE_BREAK, WideText::fastest(), unpacked);
    }
#if ZEV_TEXT_BLOCKS
    // Blocks stop where a word has an unplain byte: at a token, an unplain byte 32-127, and a
    // byte from 128 on unless the packed table converts it; and at a flagged byte.
    const std::string stops = std::string(unplain) + std::string(flagged);
    blocks_ = copyWords_ && stops.size() <= TextBlocks::maxStops;
    if (blocks_) {
        textBlocks_ = TextBlocks(reinterpret_cast<const uint8_t *>(stops.data()), stops.size(),
                                 !packedWords_);
    }
#endif
}

template <class Writer> char *ByteTableStream<Writer>::repairUtf8(char *at, std::size_t from) {
    const char *start = out_.data() + from;
    const auto length = static_cast<std::size_t>(at - start);
    const std::size_t valid = validUtf8Prefix(reinterpret_cast<const uint8_t *>(start), length);
    if (valid == length) {
        return at;
    }
    scratch_.assign(start + valid, length - valid);
    repaired_.clear();
    appendValidUtf8(repaired_, reinterpret_cast<const uint8_t *>(scratch_.data()), scratch_.size());
    at = room(out_.data() + from + valid, repaired_.size());
    std::memcpy(at, repaired_.data(), repaired_.size());
    return at + repaired_.size();
}

template <class Writer> char *ByteTableStream<Writer>::control(uint8_t byte, char *at) {
    switch (byte) {
    case ZEV_TOKEN_FIELD_BREAK: started_ = true; return self().closeValue(at);
    case ZEV_TOKEN_RECORD_BREAK:
        // The first record may have been all empty values: the break still ends it.
        at = self().closeRecord(at);
        started_ = true;
        return at;
    case ZEV_TOKEN_LINE_BREAK: {
        started_ = true;
        if (!valueOpen_) {
            at = self().openValue(at);
        }
        at = room(at, sizeof(Piece::bytes));
        const Piece &piece = pieces_['\n'];
        std::memcpy(at, piece.bytes, sizeof piece.bytes);
        flags_ |= piece.flags;
        return at + piece.length;
    }
    default: return at; // no other byte below 32 belongs to the delimited form
    }
}

// Text without tokens from `i` on, two words of it at least, through the wide-text kernel
// (fast/wide_text.h), which converts it, line breaks too, up to the next other token, a byte the
// writer keeps off the packed path or the chunk's last word, many bytes at a time where the CPU
// can, and takes at least the first word. Its marked bytes count as in a plain word (the table's
// ASCII is plain). Gives where the input goes on.
template <class Writer>
std::size_t ByteTableStream<Writer>::wideRun(const uint8_t *data, std::size_t count, std::size_t i,
                                             char *&at, uint8_t &flags) {
    const WideText::Converted run = wide_.convert(data + i, count - i, at);
    at = run.at;
    i += run.read;
    self().markSeen(run.seen, flags);
    if ((run.seen & WideText::sawHigh) != 0) {
        flags |= highFlags_;
    }
    if ((run.seen & WideText::sawLineBreak) != 0) {
        flags |= pieces_['\n'].flags;
    }
    if (i < count && data[i] == ZEV_TOKEN_LINE_BREAK) {
        // A line break inside the text (memos have one every line), as control() writes it
        // into the open value, within the room made for the chunk.
        const Piece &piece = pieces_['\n'];
        std::memcpy(at, piece.bytes, sizeof piece.bytes);
        at += piece.length;
        flags |= piece.flags;
        ++i;
    }
    return i;
}

#if ZEV_TEXT_BLOCKS
// The sixteen bytes from `i` on: the plain ones in front of the first stop copied, or put through
// the packed table when some are from 128 on; sixteen without a stop begin a run for the
// wide-text kernel. True when `i` is left on a stop, which the byte path then takes.
template <class Writer>
bool ByteTableStream<Writer>::block(const uint8_t *data, std::size_t count, std::size_t &i,
                                    char *&at, uint8_t &flags) {
    const TextBlocks::Bits bits = textBlocks_.bitsAt(data + i);
    if (bits.length == TextBlocks::width && wideRuns_) {
        i = wideRun(data, count, i, at, flags);
        return false;
    }
    if (bits.highs == 0) {
        TextBlocks::copy(at, data + i);
        at += bits.length;
    } else if (char *written = wide_.convertLatinBlock(data + i, bits.length, bits.highs, at);
               written != nullptr) {
        // Letters of Latin-1's upper quarter, as names and words of 1252 and 8859-x have them.
        at = written;
        flags |= highFlags_;
    } else {
        // Through the table eight at a time, as the word path does, whole groups of eight
        // whose bytes from the stop on write what the next output overwrites (the position
        // moves by the bytes in front of the stop only); all sixteen are inside the chunk.
        const uint32_t *table = packed_.data();
        for (std::size_t k = 0; k < bits.length; k += 8) {
#pragma GCC unroll 8
            for (std::size_t j = k; j < k + 8; ++j) {
                const uint32_t packed = table[data[i + j]];
                std::memcpy(at, &packed, 4);
                at += j < bits.length ? packed >> 24 : 0;
            }
        }
        flags |= highFlags_;
    }
    i += bits.length;
    return bits.length < TextBlocks::width;
}
#endif

template <class Writer>
char *ByteTableStream<Writer>::convert(const uint8_t *data, std::size_t count, char *at) {
    // Every byte gives at most `widest_`, and a block copy, a word copy or a piece writes at most
    // sixteen behind the position: room for all of the chunk at once, renewed behind every token,
    // which may have moved the buffer.
    constexpr std::size_t slack = 16;
    constexpr bool littleEndian = std::endian::native == std::endian::little;
    if (count > 0 && data[0] >= 32 && !valueOpen_) {
        at = self().openValue(at);
    }
    const std::size_t widest = widest_;
    // The quick breaks the room made covers, for a writer whose quick breaks write more than
    // their byte (a key behind each value): room for a batch of them is made with the room for
    // the chunk's bytes and renewed when they are used up.
    std::size_t quickLeft = 0;
    const auto roomFor = [&](std::size_t bytes) {
        std::size_t extra = 0;
        if constexpr (Writer::quickBreakGrowth != 0) {
            constexpr std::size_t batch = 1024;
            quickLeft = bytes < batch ? bytes : batch;
            extra = quickLeft * Writer::quickBreakGrowth;
        }
        return widest * bytes + slack + extra;
    };
    at = room(at, roomFor(count));
    uint8_t flags = flags_;
    std::size_t i = 0;
    while (i < count) {
#if ZEV_TEXT_BLOCKS
        const bool useWords = !blocks_ || i + TextBlocks::width > count;
        if (!useWords && !block(data, count, i, at, flags)) {
            continue;
        }
#else
        constexpr bool useWords = true;
#endif
        if (useWords && littleEndian && copyWords_ && i + 8 <= count) {
            const uint64_t word = bytes::load(data + i);
            const bool packable = packedWords_ && !self().unpackable(word);
            if (packable && wideRuns_ && i + 16 <= count &&
                !self().unpackable(bytes::load(data + i + 8))) {
                i = wideRun(data, count, i, at, flags);
                continue;
            }
            if (packable) {
                // A word without tokens (and a run of less than two, too short to be worth the
                // kernel's call) goes through the table whole. Text with letters beyond ASCII has
                // one every few bytes, and a test per word of whether it has one costs more in
                // missed branches than the table costs ASCII. Its marked bytes are found as in a
                // plain word (the table's ASCII is plain).
                const uint32_t *table = packed_.data();
#pragma GCC unroll 8
                for (std::size_t k = 0; k < 8; ++k) {
                    const uint32_t packed = table[data[i + k]];
                    std::memcpy(at, &packed, 4);
                    at += packed >> 24;
                }
                self().markWord(word, ~uint64_t{0}, flags);
                if ((word & bytes::highs) != 0) {
                    flags |= highFlags_;
                }
                i += 8;
                continue;
            }
            // Eight bytes go out as they are; the position then moves past the plain ones.
            const uint64_t unplain = self().unplainBytes(word);
            std::memcpy(at, data + i, 8);
            const uint64_t before = unplain == 0 ? ~uint64_t{0} : (unplain & (0 - unplain)) - 1;
            self().markWord(word, before, flags);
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
            std::memcpy(at, piece.bytes, sizeof piece.bytes);
            at += piece.length;
            flags |= piece.flags;
            ++i;
            continue;
        }
        if constexpr (Writer::quickBreakGrowth != 0) {
            if (quickLeft == 0) {
                at = room(at, roomFor(count - i));
            }
        }
        if ((byte == ZEV_TOKEN_FIELD_BREAK && self().quickBreak(at, flags)) ||
            (byte == ZEV_TOKEN_RECORD_BREAK && self().quickRecordBreak(at, flags))) {
            if constexpr (Writer::quickBreakGrowth != 0) {
                --quickLeft;
            }
            flags = 0;
            ++i;
            continue;
        }
        flags_ = flags;
        at = control(byte, at);
        ++i;
        if (i < count && data[i] >= 32 && !valueOpen_) {
            at = self().openValue(at);
        }
        flags = flags_;
        at = room(at, roomFor(count - i));
    }
    flags_ = flags;
    return at;
}

template <class Writer>
void ByteTableStream<Writer>::text(const uint8_t *bytes, std::size_t count) {
    started_ = true;
    if (count == 0) {
        return;
    }
    char *at = writePosition();
    if (!valueOpen_) {
        at = self().openValue(at);
    }
    at = room(at, widest_ * count + 16);
    for (std::size_t i = 0; i < count; ++i) {
        const Piece &piece = pieces_[bytes[i]];
        std::memcpy(at, piece.bytes, sizeof piece.bytes);
        at += piece.length;
        flags_ |= piece.flags;
    }
    commit(at);
}

} // namespace zevimport
