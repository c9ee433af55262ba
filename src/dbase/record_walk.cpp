#include "dbase/record_walk.h"

#include <cstring>

#include "dbase/date_format.h"
#include "dbase/field_descriptor.h"
#include "dbase/memo_file.h"
#include "filter/host_tables.h"
#include "filter/token_writer.h"

namespace zev {
namespace {

constexpr std::uint8_t kDateLength = 8;

bool emit(FieldConversion &conversion, char *text) {
    TextContext context{conversion.translator, conversion.textCodePage, conversion.dates.dateValue != 0,
                        false};
    return writeText(conversion.writer, conversion.walk.markers, context, text);
}

} // namespace

void setUpNumbers(RecordWalk &walk, const ZevSlot *hostServices) {
    walk.decimalSeparatorChar[0] = '\0';
    host::decimalSeparator(hostServices, walk.decimalSeparatorChar, sizeof walk.decimalSeparatorChar);
    if (walk.decimalSeparatorChar[0] == '\0') walk.decimalSeparatorChar[0] = '.';
    walk.decimalSeparatorChar[1] = '\0';
}

void copyFixed(std::uint8_t n, const unsigned char *source, char *destination) {
    std::size_t copied = 0;
    if (source != nullptr) {
        const void *nul = std::memchr(source, 0, n);
        copied = nul != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - source) : n;
        std::memcpy(destination, source, copied);
    }
    std::memset(destination + copied, 0, static_cast<std::size_t>(n) - copied + 1);
}

void applyDecimalSeparator(char *text, char separator) {
    if (char *point = std::strchr(text, '.')) *point = separator;
}

bool acceptField(RecordWalk &walk, const char *text, const FieldDescriptor &field) {
    if (isDeletionMark(field)) {
        auto mark = static_cast<unsigned char>(text[0]);
        if (mark == kDeletedRecord || mark == kEndOfTableMark) {
            // Counted back here, counted up again when the walk passes the end of the record.
            walk.markers.recordIndex -= 1;
            walk.skipRecord = 1;
            return false;
        }
        walk.skipRecord = 0;
    }
    return field.selectionIndex != 0 && !walk.skipRecord;
}

void convertField(FieldConversion &conversion, const FieldDescriptor &field, const unsigned char *stored) {
    RecordWalk &walk = conversion.walk;
    copyFixed(field.length, stored, walk.fieldText);
    walk.markers.previousFieldIndex = walk.markers.currentFieldIndex;
    walk.markers.currentFieldIndex = field.selectionIndex;
    if (!acceptField(walk, walk.fieldText, field)) return;

    switch (field.type) {
    case 'N':
    case 'F': {
        std::uint8_t count = field.length;
        const unsigned char *digits = stored;
        while (count > 0 && digits != nullptr && *digits == ' ') ++digits, --count;
        copyFixed(count, digits, walk.fieldText);
        if (field.type == 'N') applyDecimalSeparator(walk.fieldText, walk.decimalSeparatorChar[0]);
        emit(conversion, walk.fieldText);
        break;
    }
    case 'C':
    case 'L':
        emit(conversion, walk.fieldText);
        break;
    case 'D':
        // Only an eight-character date can be rearranged; any other width goes out as stored.
        if (field.length == kDateLength) {
            convertDate(conversion.dates, walk.fieldText);
            emit(conversion, conversion.dates.dateText);
        } else {
            emit(conversion, walk.fieldText);
        }
        break;
    case 'M':
        emitMemo(conversion, walk.fieldText, field.length);
        break;
    default:
        break; // a type this filter does not convert yields nothing, not even a separator
    }
}

} // namespace zev
