// The token stream written into the host's token buffer.
//
// A chunk holds whole values in the order of the record walk: translated text, the record
// break 2 in front of the first value of every record but the import's first, the field break
// 9 in front of every other value and for a tab inside a value, the line break 18 for a
// carriage return (and its line feed) inside a value, and a NUL behind the last byte. A value
// that does not fit is not written at all; the caller produces it again in the next call.
// Only memo text, which comes in pieces of at most 512 bytes, spreads over several calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev {

struct CharsetTranslator;
struct RecordMarkers;
struct TextByteMap;

// The bounded output. Invariant: tokenBuffer <= writeCursor <= tokenBuffer + bytesWritten
// (a piece of translated text moves both alike; the trailing NUL is not counted), and
// bytesWritten + 1 <= capacity after every write, so a call never writes more than capacity
// bytes.
struct TokenWriter {
    unsigned char *tokenBuffer;
    unsigned char *writeCursor;
    std::int32_t bytesWritten;
    std::int32_t capacity; // what a call may write: kTokenBufferSize, or the host's larger buffer
    std::uint8_t stopCall; // the writer had no room; the call must return
    std::uint8_t atStart;  // no value has been written yet in this import
    std::uint32_t lastWrittenRecord;
    std::uint8_t mergePrefix;
    std::uint8_t lineFeedPending; // a memo piece ended with a carriage return
    // A memo piece in a double-byte code page ended with a lead byte, held back here to be
    // written in front of the next piece, where its trail byte is; 0 when none is held.
    std::uint8_t heldLeadByte;
};

// The least token buffer, which every host has: a call writes no more unless the host said its
// buffer is larger; the field-name list is kept within it whatever the buffer.
constexpr std::int32_t kTokenBufferSize = 2048;

// What the writer needs to know of the rest of the import.
struct TextContext {
    CharsetTranslator *translator;
    std::int16_t textCodePage;
    bool dateSeen;      // a date field has been converted in this import
    bool memoContinues; // the text is a piece of a memo that goes on behind it
};

void startImportOutput(TokenWriter &writer, unsigned char *tokenBuffer, std::uint8_t mergePrefix,
                       std::int32_t capacity = kTokenBufferSize);
void startChunk(TokenWriter &writer); // cursor to the start, count 0, NUL at the start

// Writes one value, or one piece of a memo, with its separator: `length` bytes, no NUL among
// them and none needed behind them. The text is only read, never changed (its trailing blanks
// are cut by length), so callers hand over stored bytes without copying them. False when
// there was no room: nothing was written, stopCall is set, and the markers are as they were.
bool writeValue(TokenWriter &writer, RecordMarkers &markers, const TextContext &context,
                const unsigned char *text, std::size_t length);

// The same for a field's stored bytes as they lie in the input buffer: the value is the
// `width` bytes up to their first NUL. The NUL is looked for while the bytes are written, not
// in a pass of its own.
bool writeStoredValue(TokenWriter &writer, RecordMarkers &markers, const TextContext &context,
                      const unsigned char *stored, std::size_t width);

// Whether the NUL or 0x1A at offset `at` of a memo's text ends the memo.
using MemoEndTest = bool (*)(const unsigned char *text, std::size_t at);

// A piece of memo text as read, not yet searched for its memo's end: `length` bytes, which end
// the memo at the first NUL or 0x1A for which `endsHere` says so, or at their end when `ended`
// comes in set. When the piece passes the room test with all its bytes (and its text is not in
// a double-byte code page), writes what writeValue writes for the text up to that end, sets `ended`
// when the memo ended in it, and returns true; the search for the end is made by the walk that
// writes the text. Otherwise writes nothing and returns false, with stopCall as it was: the
// caller then searches for the end and writes the text with writeValue.
bool writeUnsearchedMemoText(TokenWriter &writer, RecordMarkers &markers,
                             const TextContext &context, const unsigned char *text,
                             std::size_t length, MemoEndTest endsHere, bool &ended);

// The most room the room test can ask of a value of `length` bytes with index `fieldIndex`
// (after a date has been seen, unless `datesConverted` says that the import converts none): a
// value passes it whenever this is below the room left.
std::int64_t mostRoomNeeded(std::size_t length, std::uint16_t fieldIndex, bool datesConverted);

// For a caller that has made sure a value passes the room test and has chosen its separator:
// writes the separator (none when 0), the value without its trailing blanks, in pieces as
// writeValue does, and the NUL behind it. With `nulPossible` the value ends at the first NUL of
// the `length` bytes, as in writeStoredValue. The text is not a piece of a memo; `map` is its
// byte map in a single-byte code page (textByteMap); in a double-byte code page the value takes
// the double-byte walk, which finds its map itself.
void writeFittingValue(TokenWriter &writer, const TextContext &context, const TextByteMap &map,
                       unsigned char separator, const unsigned char *text, std::size_t length,
                       bool nulPossible);

} // namespace zev
