// The token writer (see token_writer.h).
#include "tokens/token_writer.h"

#include <cstring>

#include "charset/translate.h"
#include "tokens/byte_words.h"
#include "tokens/double_byte_blocks.h"
#include "tokens/plain_text.h"
#include "tokens/record_markers.h"
#include "zev/host_abi.h"

namespace zev {
namespace {

// The room a value needs beyond its own bytes: the highest field index it could carry, a
// margin for its tokens, and the date-format group that the cell form writes after a date.
constexpr std::int32_t kRoomMargin = 15;
constexpr std::int32_t kDateGroupRoom = 12;

// Field indices of tables with more than 255 fields are counted as 255: every value (at most
// 255 bytes) and every memo piece (512) then still fits into an empty buffer, so every call
// makes progress.
constexpr std::int32_t kLargestCountedIndex = 255;

std::int64_t roomNeed(std::size_t length, std::uint16_t fieldIndex, bool dateSeen) {
    std::int32_t index = fieldIndex < kLargestCountedIndex ? fieldIndex : kLargestCountedIndex;
    return static_cast<std::int64_t>(length) + index + kRoomMargin +
           (dateSeen ? kDateGroupRoom : 0);
}

bool fits(const TokenWriter &writer, std::size_t length, std::uint16_t fieldIndex, bool dateSeen) {
    return writer.bytesWritten <= writer.capacity &&
           roomNeed(length, fieldIndex, dateSeen) < writer.capacity - writer.bytesWritten;
}

void put(TokenWriter &writer, unsigned char token) {
    *writer.writeCursor++ = token;
    writer.bytesWritten += 1;
}

constexpr TextByteMap kMapNotFetched{nullptr, KeptBytes::none};
constexpr std::size_t kLongestFieldValue = 255;

// After a block whose bytes from `at` on are not copied: a tab or a carriage return with its
// line feed at `at` (a byte that is no trail byte, so no character is cut there) is written as
// its token here, and true given, so that the next block follows at once; `i` and `out` move
// on behind it. False for any other byte, which the byte walk takes.
[[gnu::always_inline]] inline bool passBreakInDoubleByteText(const unsigned char *bytes,
                                                             std::size_t &i, std::size_t length,
                                                             unsigned char *&out) {
    if (bytes[i] == kTab) {
        *out++ = ZEV_TOKEN_FIELD_BREAK;
        i += 1;
        return true;
    }
    if (bytes[i] == kCarriageReturn && i + 1 < length && bytes[i + 1] == kLineFeed) {
        *out++ = ZEV_TOKEN_LINE_BREAK;
        i += 2;
        return true;
    }
    return false;
}

// The text of a value in a double-byte code page, in one pass: a lead byte and the trail byte
// behind it are copied as they are (a trail byte, which may be 0x8D, never ends a piece); tabs,
// carriage returns and soft line breaks become tokens as in a single-byte code page; every other
// byte, a lead byte whose next byte cannot follow it included, is translated alone (a lone lead
// byte is copied as it is, or held back when it ends a memo's piece and the memo goes on).
// Up to two blocks of bytes that all come out as they are go at once (double_byte_blocks.h), the
// last of a text tested as the block that ends with it. The single-byte map (and with it the text
// table) is fetched at the first byte it translates or the first block tried, whichever comes
// first.
//
// With `nulPossible` the text ends at its first NUL, where the walk stops (a block stops at it
// as at any control byte); the blanks in front of it, written as blanks, are taken back.
[[gnu::always_inline]] inline void
writeDoubleBytePieces(TokenWriter &writer, const TextContext &context, const unsigned char *bytes,
                      std::size_t i, std::size_t length, bool nulPossible = false) {
    const std::size_t start = i;
    CharsetTranslator *translator = context.translator;
    const std::uint8_t *classes = doubleByteClasses(translator->codePage).of;
    const unsigned char *map =
        translator->cachedCodePage == context.textCodePage ? translator->byteMap : nullptr;
    DoubleByteBlocks test{classes, translator->unchangedBytes, leadByteRanges(translator->codePage),
                          map != nullptr && translator->byteMapKeeps != KeptBytes::none};
    unsigned char *out = writer.writeCursor;
    std::size_t walkUpTo = 0; // the byte walk goes on to here before a block is tried again
    while (i < length) {
        // `i` is where a character starts.
        if (i >= walkUpTo && map == nullptr && length - i > kDoubleByteBlock) {
            map = singleByteMapOfDoubleByteText(translator, context.textCodePage);
            test.asciiKept = translator->byteMapKeeps != KeptBytes::none;
        }
        if (i >= walkUpTo && map != nullptr) {
            const std::size_t from = i;
            std::size_t stop = 0;
            std::size_t span = 0;
            const std::size_t copied = copyUnchanged(test, bytes, i, length, out, stop, span);
            i += copied;
            out += copied;
            // Two blocks came out as they are, and more follows; a lead byte at their end opens
            // the next test.
            if (stop == 2 * kDoubleByteBlock) continue;
            if (copied == stop && stop < span && passBreakInDoubleByteText(bytes, i, length, out))
                continue;
            walkUpTo = from + stop + 1;
        }
        if (i >= length) break;
        const unsigned char c = bytes[i++];
        if ((classes[c] & kLeadClass) != 0) {
            if (i < length && (classes[bytes[i]] & kTrailClass) != 0) {
                *out++ = c;
                *out++ = bytes[i++];
            } else if (c == kSoftReturn && i < length && bytes[i] == kLineFeed) {
                ++i; // a soft line break (0x8D opens a character too, but a line feed cannot end
                     // one)
            } else if (i == length && context.memoContinues) {
                writer.heldLeadByte = c; // its trail byte opens the memo's next piece
            } else {
                *out++ = c;
            }
        } else if (c == kTab) {
            *out++ = ZEV_TOKEN_FIELD_BREAK;
        } else if (c == kCarriageReturn) {
            *out++ = ZEV_TOKEN_LINE_BREAK;
            // Only a line feed belongs to the carriage return; any other byte is text.
            if (i < length && bytes[i] == kLineFeed) ++i;
            else if (i == length && context.memoContinues) writer.lineFeedPending = 1;
        } else {
            if (c == 0 && nulPossible) {
                out -= i - 1 - start -
                       words::lengthWithoutTrailingBlanks(bytes + start, i - 1 - start);
                break;
            }
            if (map == nullptr) {
                map = singleByteMapOfDoubleByteText(translator, context.textCodePage);
                test.asciiKept = translator->byteMapKeeps != KeptBytes::none;
            }
            *out++ = map[c];
        }
    }
    writer.bytesWritten += static_cast<std::int32_t>(out - writer.writeCursor);
    writer.writeCursor = out;
}

// The walk made once out of line, for memo text; a field value (writeFittingValue) has it inline.
[[gnu::noinline]] void writeDoubleBytePiecesOutOfLine(TokenWriter &writer,
                                                      const TextContext &context,
                                                      const unsigned char *bytes, std::size_t i,
                                                      std::size_t length) {
    writeDoubleBytePieces(writer, context, bytes, i, length);
}

// A text in a double-byte code page, a memo's pieces joined where a piece boundary fell between
// a lead byte and its trail byte: a lead byte held back from the piece before goes out first
// (with its trail byte when this piece starts with one); the walk holds back the lead byte that
// ends a piece while the memo goes on.
void writeDoubleByteText(TokenWriter &writer, const TextContext &context,
                         const unsigned char *bytes, std::size_t i, std::size_t length) {
    if (writer.heldLeadByte != 0) {
        const unsigned char lead = writer.heldLeadByte;
        writer.heldLeadByte = 0;
        put(writer, lead);
        if (i < length && isDoubleByteCharacter(context.translator, lead, bytes[i]))
            put(writer, bytes[i++]);
    }
    writeDoubleBytePiecesOutOfLine(writer, context, bytes, i, length);
}

// The pieces of a text in a single-byte code page. Plain bytes are copied through the byte map
// until a byte of the special class (tab, carriage return, 0x8D), which is then dealt with in
// place: the same output as translating piece by piece, in one pass. A text of a word or more
// without such a byte (nearly every field value) goes a word at a time.
//
// With `nulPossible` the text may hold a NUL or 0x1A, at which the walk stops: what came before
// it is written and counted, and its offset is returned; otherwise, and without `nulPossible`,
// the length. A caller that meets such a byte in a stored value puts the writer back and writes
// the value again with its true length.
//
// `map` is the text's byte map when the caller has it; with a null map it is fetched at the first
// byte that is translated, so that the text table is loaded no earlier than a translation would
// load it.
std::size_t writeSingleBytePieces(TokenWriter &writer, const TextContext &context, TextByteMap map,
                                  const unsigned char *bytes, std::size_t i, std::size_t length,
                                  bool nulPossible) {
    const bool *ends = pieceEnds(nulPossible);
    unsigned char *out = writer.writeCursor;
    // A value of a field (at most 255 bytes) is nearly always plain, and goes through in one try;
    // a longer text (a memo piece) nearly always has a line break, at which the try would be
    // given up and started again by the walk below, whose stretches go a word at a time too.
    if (length - i >= words::kWordBytes && length - i <= kLongestFieldValue && !ends[bytes[i]]) {
        if (map.map == nullptr) map = textByteMap(context.translator, context.textCodePage);
        if (withKeptBytes(map.keeps, [&](auto keeps) {
                return writeWords<keeps.value>(map.map, bytes, i, length, out, nulPossible);
            })) {
            out += length - i;
            i = length;
        }
    }
    while (i < length) {
        if (!ends[bytes[i]]) {
            if (map.map == nullptr) map = textByteMap(context.translator, context.textCodePage);
            // A long text (a memo) has its special bytes far apart: the stretches between them go
            // a word at a time too.
            i = withKeptBytes(map.keeps, [&](auto keeps) {
                return writeWordRun<keeps.value>(map.map, bytes, i, length, out, nulPossible);
            });
            while (i < length && !ends[bytes[i]]) *out++ = map.map[bytes[i++]];
            if (i == length) break;
        }
        const unsigned char c = bytes[i++];
        if (c == 0 || c == kEndMark) { // only met with nulPossible
            length = i - 1;
            break;
        }
        if (c == kTab) {
            *out++ = ZEV_TOKEN_FIELD_BREAK;
        } else if (c == kCarriageReturn) {
            *out++ = ZEV_TOKEN_LINE_BREAK;
            // Only a line feed belongs to the carriage return; any other byte is text.
            if (i < length && bytes[i] == kLineFeed) ++i;
            else if (i == length && context.memoContinues) writer.lineFeedPending = 1;
        } else if (i < length && bytes[i] == kLineFeed) {
            ++i; // a soft line break: the lines join with nothing between
        } else {
            // 0x8D without a line feed behind it is text like any other byte.
            if (map.map == nullptr) map = textByteMap(context.translator, context.textCodePage);
            *out++ = map.map[c];
        }
    }
    writer.bytesWritten += static_cast<std::int32_t>(out - writer.writeCursor);
    writer.writeCursor = out;
    return length;
}

// Where the writer stands, to put it back there.
struct WriterPlace {
    unsigned char *cursor;
    std::int32_t written;
    void restore(TokenWriter &writer) const {
        writer.writeCursor = cursor;
        writer.bytesWritten = written;
    }
};

} // namespace

void startImportOutput(TokenWriter &writer, unsigned char *tokenBuffer, std::uint8_t mergePrefix,
                       std::int32_t capacity) {
    writer.tokenBuffer = writer.writeCursor = tokenBuffer;
    writer.bytesWritten = 0;
    writer.capacity = capacity;
    writer.stopCall = 0;
    writer.atStart = 1;
    writer.lastWrittenRecord = 0;
    writer.mergePrefix = mergePrefix;
    writer.lineFeedPending = 0;
    writer.heldLeadByte = 0;
}

void startChunk(TokenWriter &writer) {
    writer.writeCursor = writer.tokenBuffer;
    writer.bytesWritten = 0;
    writer.stopCall = 0;
    writer.tokenBuffer[0] = 0;
}

namespace {

// The separator in front of a value: the record break in front of the first value of a record
// (but the import's first), the field break in front of any other value but a memo's next
// piece. True when the value got one, or opens the import.
bool writeSeparator(TokenWriter &writer, RecordMarkers &markers) {
    bool separated = false;
    // A lead byte held back from a memo's piece belongs to that memo, also when no piece of it
    // follows (the memo file failed): it goes out alone, in front of the next value's separator.
    if (writer.heldLeadByte != 0 && !writer.atStart &&
        (markers.recordIndex != writer.lastWrittenRecord ||
         markers.currentFieldIndex != markers.previousFieldIndex)) {
        put(writer, writer.heldLeadByte);
        writer.heldLeadByte = 0;
    }
    if (!writer.atStart) {
        if (markers.recordIndex != writer.lastWrittenRecord) {
            put(writer, ZEV_TOKEN_RECORD_BREAK);
            writer.atStart = 1;
            separated = true;
        } else if (markers.currentFieldIndex != markers.previousFieldIndex) {
            put(writer, ZEV_TOKEN_FIELD_BREAK);
            separated = true;
        }
    }
    if (writer.atStart) {
        writer.lastWrittenRecord = markers.recordIndex;
        writer.atStart = 0;
        separated = true;
    }
    // Whatever separator the value got, the pieces that continue it (a memo) get none, also
    // when it opened its record.
    valueWritten(markers);
    return separated;
}

// Where the text of a value starts: behind the line feed of a carriage return that ended the
// memo piece before, when it continues that piece.
std::size_t textStart(TokenWriter &writer, bool separated, const unsigned char *text,
                      std::size_t length) {
    const std::size_t i =
        writer.lineFeedPending && !separated && length > 0 && text[0] == kLineFeed ? 1 : 0;
    writer.lineFeedPending = 0;
    return i;
}

// writeValue and writeStoredValue: with `nulPossible` the value ends at the first NUL of the
// `length` bytes, which is searched for only where it matters. The room test is made with all
// the bytes first: a value that fits with them fits with fewer. Trailing blanks are cut from the
// end of all the bytes; a NUL, if there is one, lies before the blanks, and the word and byte
// walks stop at it, after which the value is written again with its true length.
bool writeChecked(TokenWriter &writer, RecordMarkers &markers, const TextContext &context,
                  const unsigned char *text, std::size_t length, bool nulPossible) {
    if (!fits(writer, length, markers.currentFieldIndex, context.dateSeen)) {
        if (nulPossible) length = words::lengthBeforeNul(text, length);
        nulPossible = false;
        if (!fits(writer, length, markers.currentFieldIndex, context.dateSeen)) {
            writer.stopCall = 1;
            return false;
        }
    }

    const bool separated = writeSeparator(writer, markers);

    if (!context.memoContinues) length = words::lengthWithoutTrailingBlanks(text, length);
    // The true length, once a NUL has been met (or could be, for the double-byte walk).
    auto withoutNul = [&] {
        length = words::lengthBeforeNul(text, length);
        if (!context.memoContinues) length = words::lengthWithoutTrailingBlanks(text, length);
        nulPossible = false;
    };
    const std::size_t i = textStart(writer, separated, text, length);

    if (usesDoubleBytes(context.translator)) {
        if (nulPossible) withoutNul();
        writeDoubleByteText(writer, context, text, i < length ? i : length, length);
    } else if (const WriterPlace place{writer.writeCursor, writer.bytesWritten};
               writeSingleBytePieces(writer, context, kMapNotFetched, text, i, length,
                                     nulPossible) < length) {
        place.restore(writer);
        withoutNul();
        writeSingleBytePieces(writer, context, kMapNotFetched, text, i < length ? i : length,
                              length, false);
    }
    *writer.writeCursor = 0;
    return true;
}

} // namespace

bool writeValue(TokenWriter &writer, RecordMarkers &markers, const TextContext &context,
                const unsigned char *text, std::size_t length) {
    return writeChecked(writer, markers, context, text, length, false);
}

bool writeStoredValue(TokenWriter &writer, RecordMarkers &markers, const TextContext &context,
                      const unsigned char *stored, std::size_t width) {
    return writeChecked(writer, markers, context, stored, stored != nullptr ? width : 0, true);
}

bool writeUnsearchedMemoText(TokenWriter &writer, RecordMarkers &markers,
                             const TextContext &context, const unsigned char *text,
                             std::size_t length, MemoEndTest endsHere, bool &ended) {
    if (!fits(writer, length, markers.currentFieldIndex, context.dateSeen) ||
        usesDoubleBytes(context.translator))
        return false;
    const std::size_t start = textStart(writer, writeSeparator(writer, markers), text, length);
    // The carriage return that ends the piece leaves its line feed to the next piece only while
    // the memo goes on.
    TextContext walk = context;
    walk.memoContinues = !ended;
    std::size_t from = start;
    for (;;) {
        const std::size_t stop =
            writeSingleBytePieces(writer, walk, kMapNotFetched, text, from, length, true);
        if (stop == length) break;
        if (endsHere(text, stop)) {
            ended = true;
            length = stop;
            break;
        }
        // A 0x1A that does not end the memo is text.
        from = writeSingleBytePieces(writer, walk, kMapNotFetched, text, stop, stop + 1, false);
    }
    if (ended) {
        // The memo's last piece loses its trailing blanks, each of which was written as one byte.
        const std::size_t blanks =
            length - words::lengthWithoutTrailingBlanks(text + from, length - from) - from;
        writer.writeCursor -= blanks;
        writer.bytesWritten -= static_cast<std::int32_t>(blanks);
    }
    *writer.writeCursor = 0;
    return true;
}

std::int64_t mostRoomNeeded(std::size_t length, std::uint16_t fieldIndex, bool datesConverted) {
    return roomNeed(length, fieldIndex, datesConverted);
}

void writeFittingValue(TokenWriter &writer, const TextContext &context, const TextByteMap &map,
                       unsigned char separator, const unsigned char *text, std::size_t length,
                       bool nulPossible) {
    if (separator != 0) put(writer, separator);
    if (usesDoubleBytes(context.translator)) {
        writeDoubleBytePieces(writer, context, text, 0,
                              words::lengthWithoutTrailingBlanks(text, length), nulPossible);
        *writer.writeCursor = 0;
        return;
    }
    length = words::lengthWithoutTrailingBlanks(text, length);
    // Nearly every value of a word or more is plain text that goes a word at a time; the piece
    // walk is for the rest.
    if (withKeptBytes(map.keeps, [&](auto keeps) {
            return writePlainText<keeps.value>(map.map, text, length, writer.writeCursor,
                                               nulPossible);
        })) {
        writer.writeCursor += length;
        writer.bytesWritten += static_cast<std::int32_t>(length);
    } else if (const WriterPlace place{writer.writeCursor, writer.bytesWritten};
               writeSingleBytePieces(writer, context, map, text, 0, length, nulPossible) < length) {
        place.restore(writer);
        length = words::lengthWithoutTrailingBlanks(text, words::lengthBeforeNul(text, length));
        writeSingleBytePieces(writer, context, map, text, 0, length, false);
    }
    *writer.writeCursor = 0;
}

} // namespace zev
