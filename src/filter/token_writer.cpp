// The token writer (see token_writer.h).
#include "filter/token_writer.h"

#include <cstring>

#include "charset/translate.h"
#include "dbase/field_descriptor.h"
#include "dbase/record_markers.h"
#include "zev/host_abi.h"

namespace zev {
namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kSoftReturn = 0x8D; // with a line feed behind it: a soft line break

// The room a value needs beyond its own bytes: the highest field index it could carry, a
// margin for its tokens, and the date-format group that the cell form writes after a date.
constexpr std::int32_t kRoomMargin = 15;
constexpr std::int32_t kDateGroupRoom = 12;

// Field indices of tables with more than 255 fields are counted as 255: every value (at most
// 255 bytes) and every memo piece (512) then still fits into an empty buffer, so every call
// makes progress.
constexpr std::int32_t kLargestCountedIndex = 255;

bool fits(const TokenWriter &writer, std::size_t length, std::uint16_t fieldIndex, bool dateSeen) {
    std::int32_t index = fieldIndex < kLargestCountedIndex ? fieldIndex : kLargestCountedIndex;
    std::int64_t need = static_cast<std::int64_t>(length) + index + kRoomMargin + (dateSeen ? kDateGroupRoom : 0);
    return writer.bytesWritten <= kTokenBufferSize && need < kTokenBufferSize - writer.bytesWritten;
}

void put(TokenWriter &writer, unsigned char token) {
    *writer.writeCursor++ = token;
    writer.bytesWritten += 1;
}

// Tells whether a byte may end a piece: tab, carriage return, or the first byte of a soft
// line break. Everything else is plain text.
struct PieceEnds {
    bool table[256];
    constexpr PieceEnds() : table{} {
        table[kCarriageReturn] = table[kTab] = table[kSoftReturn] = true;
    }
};
constexpr PieceEnds kPieceEnds;

void translatePiece(TokenWriter &writer, const TextContext &context, const unsigned char *piece,
                    std::size_t length) {
    translateBytes(context.translator, context.textCodePage, writer.writeCursor, piece, length);
    writer.writeCursor += length;
    writer.bytesWritten += static_cast<std::int32_t>(length);
}

// Where the piece that starts at `from` ends. Double-byte characters are kept whole, so their
// second byte never ends a piece.
std::size_t pieceEnd(const TextContext &context, const unsigned char *text, std::size_t from,
                     std::size_t length, bool doubleByte) {
    std::size_t i = from;
    if (!doubleByte) {
        while (i < length && !(kPieceEnds.table[text[i]] &&
                               (text[i] != kSoftReturn || (i + 1 < length && text[i + 1] == kLineFeed))))
            ++i;
        return i;
    }
    while (i < length) {
        unsigned char c = text[i];
        if (c == kCarriageReturn || c == kTab) return i;
        if (c == kSoftReturn && i + 1 < length && text[i + 1] == kLineFeed) return i;
        i += (isLeadByte(context.translator, c) && i + 1 < length) ? 2 : 1;
    }
    return i;
}

} // namespace

void startImportOutput(TokenWriter &writer, unsigned char *tokenBuffer, std::uint8_t mergePrefix) {
    writer.tokenBuffer = writer.writeCursor = tokenBuffer;
    writer.bytesWritten = 0;
    writer.stopCall = 0;
    writer.atStart = 1;
    writer.lastWrittenRecord = 0;
    writer.mergePrefix = mergePrefix;
    writer.lineFeedPending = 0;
}

void startChunk(TokenWriter &writer) {
    writer.writeCursor = writer.tokenBuffer;
    writer.bytesWritten = 0;
    writer.stopCall = 0;
    writer.tokenBuffer[0] = 0;
}

bool writeText(TokenWriter &writer, RecordMarkers &markers, const TextContext &context, char *text) {
    std::size_t length = std::strlen(text);
    if (!fits(writer, length, markers.currentFieldIndex, context.dateSeen)) {
        writer.stopCall = 1;
        return false;
    }

    bool separated = false;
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
    markers.previousFieldIndex = markers.currentFieldIndex;

    if (!context.memoContinues) {
        while (length > 0 && text[length - 1] == ' ') --length;
    }

    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    std::size_t i = 0;
    // A memo piece that ended with a carriage return leaves its line feed to this piece.
    if (writer.lineFeedPending && !separated && length > 0 && bytes[0] == kLineFeed) i = 1;
    writer.lineFeedPending = 0;

    const bool doubleByte = context.translator != nullptr && isLeadByte(context.translator, 0x81);
    while (i < length) {
        std::size_t end = pieceEnd(context, bytes, i, length, doubleByte);
        translatePiece(writer, context, bytes + i, end - i);
        if (end >= length) break;
        unsigned char c = bytes[end];
        i = end + 1;
        if (c == kTab) {
            put(writer, ZEV_TOKEN_FIELD_BREAK);
        } else if (c == kCarriageReturn) {
            put(writer, ZEV_TOKEN_LINE_BREAK);
            // Only a line feed belongs to the carriage return; any other byte is text.
            if (i < length && bytes[i] == kLineFeed) ++i;
            else if (i == length && context.memoContinues) writer.lineFeedPending = 1;
        } else {
            ++i; // the line feed of a soft line break: the lines join with nothing between
        }
    }
    *writer.writeCursor = 0;
    return true;
}

void writeFieldNames(const TokenWriter &writer, const TableHeader &header) {
    unsigned char *p = writer.tokenBuffer;
    if (writer.mergePrefix) {
        *p++ = ZEV_TOKEN_MERGE_PREFIX;
        *p++ = 0;
    }
    p[0] = ZEV_TOKEN_NAME_LIST;
    unsigned char *names = p + 3;
    const unsigned char *end = writer.tokenBuffer + kTokenBufferSize;
    std::size_t written = 0;
    for (const FieldDescriptor *field = header.firstField ? header.firstField->next : nullptr;
         field != nullptr; field = field->next) {
        if (field->selectionIndex == 0) continue;
        std::size_t length = strnlen(field->name, sizeof field->name);
        if (names + written + length + 1 > end) break;
        std::memcpy(names + written, field->name, length);
        written += length;
        names[written++] = ZEV_TOKEN_NAME_END;
    }
    p[1] = static_cast<unsigned char>(written & 0xFF);
    p[2] = static_cast<unsigned char>(written >> 8);
}

} // namespace zev
