// Records converted whole (see whole_records.h).
#include "dbase/whole_records.h"

#include <bit>
#include <cstring>

#include "charset/translate.h"
#include "dbase/date_format.h"
#include "dbase/field_descriptor.h"
#include "dbase/input_buffer.h"
#include "dbase/record_walk.h"
#include "platform/heap.h"
#include "tokens/byte_blocks.h"
#include "tokens/byte_words.h"
#include "tokens/plain_text.h"
#include "tokens/token_writer.h"
#include "zev/host_abi.h"

namespace zev {
namespace {

// What a converted date can take: dateText without its NUL.
constexpr std::size_t kLongestDate = sizeof(DateSettings::dateText) - 1;

bool yieldsValue(const FieldDescriptor &field) {
    if (field.selectionIndex == 0) return false;
    switch (field.type) {
    case 'C':
    case 'L':
    case 'N':
    case 'F':
    case 'D': return true;
    default: return false; // memo fields are the walk's; other types yield nothing
    }
}

PlannedConversion conversionOf(const FieldDescriptor &field, char decimalSeparator) {
    switch (field.type) {
    case 'N':
        return decimalSeparator == '.' ? PlannedConversion::number
                                       : PlannedConversion::numberWithComma;
    case 'F': return PlannedConversion::number;
    case 'D':
        return field.length == kDateLength ? PlannedConversion::date : PlannedConversion::stored;
    default: return PlannedConversion::stored;
    }
}

// The most bytes a value of the field can come out as.
std::size_t widestValue(const FieldDescriptor &field, PlannedConversion conversion) {
    return conversion == PlannedConversion::date ? kLongestDate : field.length;
}

constexpr words::Word kBlanks = words::kOnes * ' ';

// The widest text and number the blocks take: four blocks, and one.
constexpr std::size_t kWidestBlockText = 4 * blocks::kBlockBytes;
constexpr std::size_t kWidestBlockNumber = blocks::kBlockBytes;

WordValue wordValueOf(const FieldDescriptor &field, PlannedConversion conversion) {
    if (conversion == PlannedConversion::date) return WordValue::date;
    if (field.length == 0) return WordValue::none;
    if (field.length <= words::kWordBytes) return WordValue::oneWord;
    if constexpr (blocks::kHaveBlocks) {
        if ((conversion == PlannedConversion::stored && field.length <= kWidestBlockText) ||
            (conversion == PlannedConversion::number && field.length <= kWidestBlockNumber))
            return WordValue::blocks;
    }
    return WordValue::words;
}

bool tableAllowsPlan(const TableHeader &header, const CharsetTranslator *translator) {
    (void)translator; // every code page has the plan; double-byte text goes value by value
    if (header.firstField == nullptr || header.firstField->next == nullptr || header.hiddenFields)
        return false;
    std::int32_t recordLength = 0;
    for (const FieldDescriptor *field = header.firstField; field != nullptr; field = field->next) {
        // The binary values of the later dialects, and their nulls, are the walk's.
        if (field->kind != FieldKind::classic || field->bits.nullBit != kNoFlagBit) return false;
        recordLength += field->length;
    }
    return recordLength <= kInputBufferSize;
}

bool isImportedMemo(const FieldDescriptor &field) {
    return field.type == 'M' && field.selectionIndex != 0;
}

// A value's bytes as the field-by-field walk hands them to the writer: stored bytes still end
// at their first NUL, which the writer finds as it goes; a copy has been cut there.
struct Value {
    const unsigned char *text;
    std::size_t length;
    bool nulPossible;
};

Value valueOf(FieldConversion &conversion, const PlannedField &field, const unsigned char *record,
              char decimalSeparator) {
    const unsigned char *stored = record + field.offset;
    switch (field.conversion) {
    case PlannedConversion::stored: return {stored, field.length, true};
    case PlannedConversion::number: {
        const std::size_t blanks = words::leadingBlanks(stored, field.length);
        return {stored + blanks, field.length - blanks, true};
    }
    case PlannedConversion::numberWithComma: {
        const std::size_t blanks = words::leadingBlanks(stored, field.length);
        char *text = conversion.walk.fieldText;
        const std::size_t length =
            copyFixed(static_cast<std::uint8_t>(field.length - blanks), stored + blanks, text);
        applyDecimalSeparator(text, decimalSeparator);
        return {reinterpret_cast<const unsigned char *>(text), length, false};
    }
    case PlannedConversion::date: {
        const std::size_t length = convertDate(conversion.dates, stored);
        return {reinterpret_cast<const unsigned char *>(conversion.dates.dateText), length, false};
    }
    }
    return {stored, 0, false};
}

// The byte map of the table's text when the translator already has it; without it the walk
// goes field by field, which loads the text table at the first byte it translates, and says so
// when that fails.
bool cachedTextByteMap(const FieldConversion &conversion, TextByteMap &map) {
    const CharsetTranslator *translator = conversion.translator;
    if (translator != nullptr && translator->cachedCodePage != conversion.textCodePage)
        return false;
    // Double-byte text goes value by value through the writer's double-byte walk.
    if (usesDoubleBytes(translator)) map = TextByteMap{translator->byteMap, KeptBytes::none};
    else map = textByteMap(conversion.translator, conversion.textCodePage);
    return map.map != nullptr;
}

} // namespace

void planWholeRecords(RecordPlan &plan, TableHeader &header, const CharsetTranslator *translator,
                      char decimalSeparator, std::int32_t capacity) {
    releaseRecordPlan(plan);
    if (!tableAllowsPlan(header, translator)) return;

    std::size_t planned = 0;
    for (const FieldDescriptor *field = header.firstField;
         field != nullptr && !isImportedMemo(*field); field = field->next)
        if (yieldsValue(*field)) ++planned;
    plan.firstField = header.firstField;
    plan.fields = static_cast<PlannedField *>(
        heapAllocate((planned > 0 ? planned : 1) * sizeof(PlannedField)));
    if (plan.fields == nullptr) return; // the walk does it all, only slower
    // Without the stops the records near a chunk's end are the walk's, only slower.
    plan.stops =
        static_cast<PlannedStop *>(heapAllocate((planned > 0 ? planned : 1) * sizeof(PlannedStop)));

    // Only a date converted makes the room test ask for more (anywhere in the record: the walk
    // converts what lies behind a memo).
    bool dates = false;
    for (const FieldDescriptor *field = header.firstField; field != nullptr; field = field->next)
        if (yieldsValue(*field) &&
            conversionOf(*field, decimalSeparator) == PlannedConversion::date)
            dates = true;
    // Every value, written after the ones before it, must pass the room test; each of those
    // takes at most its widest value and one separator.
    std::int64_t before = 0;
    std::int64_t limit = capacity;
    std::uint16_t offset = 0;
    std::uint16_t lastOffset = 0;
    // The markers as the walk moves them over a live record, and over a deleted one (whose
    // fields yield no value).
    RecordMarkers live{};
    RecordMarkers deleted{};
    for (FieldDescriptor *field = header.firstField; field != nullptr; field = field->next) {
        if (plan.handOver.field == nullptr && isImportedMemo(*field)) {
            // The walk takes over here, with the markers as the field in front of it left them.
            plan.handOver = RecordHandOver{field, offset, lastOffset, live.currentFieldIndex,
                                           live.previousFieldIndex};
        }
        if (field->length > 0) lastOffset = offset;
        if (plan.handOver.field == nullptr && yieldsValue(*field)) {
            const PlannedConversion conversion = conversionOf(*field, decimalSeparator);
            const std::size_t widest = widestValue(*field, conversion);
            const std::int64_t need = mostRoomNeeded(widest, field->selectionIndex, dates);
            if (plan.stops != nullptr) {
                const RecordHandOver at{field, offset, lastOffset, live.currentFieldIndex,
                                        live.previousFieldIndex};
                plan.stops[plan.fieldCount] =
                    PlannedStop{at, static_cast<std::int32_t>(capacity - need)};
            }
            const WordValue inWords = wordValueOf(*field, conversion);
            std::uint64_t keep = 0;
            if (inWords == WordValue::oneWord) keep = words::firstBytesMask(field->length);
            if (inWords == WordValue::blocks)
                keep = field->length >= kWidestBlockText ? ~std::uint64_t{0}
                                                         : (std::uint64_t{1} << field->length) - 1;
            const std::uint8_t leadBits = conversion == PlannedConversion::stored ? 0 : 0x38;
            plan.fields[plan.fieldCount++] =
                PlannedField{offset, field->length, conversion, inWords, leadBits, keep};
            // A value's last word may start at its last byte; its blocks reach up to fifteen
            // bytes behind it (a number's is loaded from its first digit on).
            const std::size_t reach =
                offset + field->length +
                (inWords == WordValue::blocks ? blocks::kBlockBytes : words::kWordBytes) - 1;
            if (reach > plan.wordReach) plan.wordReach = static_cast<std::uint16_t>(reach);
            const std::int64_t room = capacity - before - need;
            if (room < limit) limit = room;
            before += 1 + static_cast<std::int64_t>(widest);
        }
        enterField(live, field->selectionIndex);
        if (yieldsValue(*field)) valueWritten(live);
        enterField(deleted, field->selectionIndex);
        offset = static_cast<std::uint16_t>(offset + field->length);
    }
    plan.endCurrentIndex = live.currentFieldIndex;
    plan.endPreviousIndex = live.previousFieldIndex;
    plan.deletedPreviousIndex = deleted.previousFieldIndex;
    plan.lastOffset = lastOffset;
    plan.recordLength = offset;
    plan.roomLimit = static_cast<std::int32_t>(limit);
    // A plan without values would have to leave the writer's start alone; the walk does that.
    plan.usable = limit > 0 && plan.fieldCount > 0 ? 1 : 0;
}

void releaseRecordPlan(RecordPlan &plan) {
    heapRelease(plan.fields);
    heapRelease(plan.stops);
    plan = RecordPlan{};
}

namespace {

// Moves the writer on to `out`, to which the whole-record pass has written.
void advanceWriter(TokenWriter &writer, unsigned char *out) {
    writer.bytesWritten += static_cast<std::int32_t>(out - writer.writeCursor);
    writer.writeCursor = out;
}

// The first '.' of `word` (the lowest byte flagged is one; a flag above a true match may be
// false) made the host's separator.
inline words::Word withSeparator(words::Word word, char decimalSeparator) {
    const words::Word points = words::hasByte(word, '.');
    if (points == 0) return word;
    const auto change = static_cast<unsigned char>('.' ^ decimalSeparator);
    return word ^ (words::Word{change} << (static_cast<unsigned>(std::countr_zero(points)) & ~7u));
}

// Whether a map keeping `keeps` keeps every byte of the word (and none may end a piece). With
// `asciiFirst` the test for plain ASCII comes first, which holds for nearly every number and
// costs less than the test of a map that keeps all bytes; the test of the other maps costs about
// what it does.
template <KeptBytes keeps, bool asciiFirst = keeps == KeptBytes::all>
[[gnu::always_inline]] inline bool keptWord(words::Word word) {
    if constexpr (asciiFirst)
        return words::hasNonAsciiOrControl(word) == 0 || mayChange<keeps>(word) == 0;
    return mayChange<keeps>(word) == 0;
}

// The value of a oneWord field whose stored bytes start at `stored`, made from the word loaded
// there, its bytes behind the field made blanks: the leading blanks of a number and the trailing
// blanks of any value cut with a count of zero bits (an all-blank word counts 64 of them both
// ways, and comes out empty), the first '.' of a number with a host separator replaced on the
// word. Written as the byte loops write it when the map keeps every byte of it; false, with
// nothing written that counts, when some byte may change or end the value (a NUL, 0x1A, a
// control byte): the byte loops take those. The word is stored whole: the value's room covers
// the bytes behind it.
template <KeptBytes keeps>
[[gnu::always_inline]] inline bool writeValueInWord(const PlannedField &field,
                                                    const unsigned char *stored,
                                                    char decimalSeparator, unsigned char *&out) {
    words::Word word = (words::load(stored) & field.keep) | (kBlanks & ~field.keep);
    if (field.conversion == PlannedConversion::numberWithComma)
        word = withSeparator(word, decimalSeparator);
    if (!keptWord<keeps, true>(word)) return false;
    const words::Word marks = word ^ kBlanks; // a byte that is not a blank is not zero
    const unsigned lead = static_cast<unsigned>(std::countr_zero(marks)) & field.leadBits;
    const unsigned end = 64 - (static_cast<unsigned>(std::countl_zero(marks)) & ~7u);
    words::store(out, word >> lead);
    out += (end - lead) / 8;
    return true;
}

// The same for a field wider than a word: the leading blanks of a number and the trailing blanks
// found a word at a time, then the value's words stored as they are, the last one overlapping
// the one before it where the length is no multiple of eight (one word, filled with blanks,
// for a value shorter than a word). With a host separator the first '.' is replaced behind them.
template <KeptBytes keeps>
[[gnu::always_inline]] inline bool writeValueInWords(const PlannedField &field,
                                                     const unsigned char *stored,
                                                     char decimalSeparator, unsigned char *&out) {
    std::size_t lead = 0;
    if (field.conversion != PlannedConversion::stored)
        lead = words::leadingBlanks(stored, field.length);
    const unsigned char *text = stored + lead;
    const std::size_t length = words::lengthWithoutTrailingBlanks(text, field.length - lead);
    const bool comma = field.conversion == PlannedConversion::numberWithComma;
    if (length < words::kWordBytes) {
        if (length == 0) return true;
        const words::Word keep = words::firstBytesMask(length);
        words::Word word = (words::load(text) & keep) | (kBlanks & ~keep);
        if (comma) word = withSeparator(word, decimalSeparator);
        if (!keptWord<keeps>(word)) return false;
        words::store(out, word);
        out += length;
        return true;
    }
    const std::size_t last = length - words::kWordBytes;
    std::size_t point = length; // of the first '.'
    for (std::size_t i = 0;;) {
        const words::Word word = words::load(text + i);
        if (!keptWord<keeps>(word)) return false;
        words::store(out + i, word);
        if (comma && point == length) {
            if (const words::Word points = words::hasByte(word, '.'); points != 0)
                point = i + words::firstFlaggedByte(points);
        }
        if (i == last) break;
        i = last - i < words::kWordBytes ? last : i + words::kWordBytes;
    }
    if (point < length) {
        const auto separator = static_cast<unsigned char>(decimalSeparator);
        if (!keptWord<keeps>(kBlanks ^ (separator ^ ' '))) return false;
        out[point] = separator;
    }
    out += length;
    return true;
}

// The same in blocks of sixteen, `count` of them from `stored` on (read up to fifteen bytes behind
// the field, whose bytes `inField` has): the masks of its blanks and of the bytes the map may
// change gathered from them, and the value ending behind its last byte that is no blank. A
// text's blocks are stored as they are read (up to fifteen bytes behind the value, within its
// room); a number begins at its first byte that is no blank and is loaded again from there.
template <KeptBytes keeps, std::size_t count, bool number>
[[gnu::always_inline]] inline bool writeBlocks(const unsigned char *stored, std::uint64_t inField,
                                               unsigned char *&out) {
    std::uint64_t marks = 0;   // bytes that are no blank
    std::uint64_t changes = 0; // bytes the map may change
#pragma GCC unroll 4
    for (std::size_t k = 0; k < count; ++k) {
        const blocks::Block block = blocks::load(stored + k * blocks::kBlockBytes);
        if constexpr (!number) blocks::store(out + k * blocks::kBlockBytes, block);
        const unsigned shift = static_cast<unsigned>(k * blocks::kBlockBytes);
        marks |= std::uint64_t{~blocks::matches(block, ' ') & 0xFFFFu} << shift;
        changes |= std::uint64_t{blockMayChange<keeps>(block)} << shift;
    }
    marks &= inField;
    if (marks == 0) return true; // all blanks: an empty value
    // A blank is never changed: the blanks around the value need not be told from it here.
    if ((changes & inField) != 0) return false;
    const auto end = static_cast<std::size_t>(64 - std::countl_zero(marks));
    if constexpr (number) {
        const auto lead = static_cast<std::size_t>(std::countr_zero(marks));
        blocks::store(out, blocks::load(stored + lead));
        out += end - lead;
    } else {
        out += end;
    }
    return true;
}

template <KeptBytes keeps>
[[gnu::always_inline]] inline bool
writeValueInBlocks(const PlannedField &field, const unsigned char *stored, unsigned char *&out) {
    if (field.conversion != PlannedConversion::stored)
        return writeBlocks<keeps, 1, true>(stored, field.keep, out);
    switch ((field.length + blocks::kBlockBytes - 1) / blocks::kBlockBytes) {
    case 1: return writeBlocks<keeps, 1, false>(stored, field.keep, out);
    case 2: return writeBlocks<keeps, 2, false>(stored, field.keep, out);
    case 3: return writeBlocks<keeps, 3, false>(stored, field.keep, out);
    default: return writeBlocks<keeps, 4, false>(stored, field.keep, out);
    }
}

// A date of a fixed layout, made by writeFixedDate; false as above.
template <KeptBytes keeps>
[[gnu::always_inline]] inline bool
writeDateInWords(DateSettings &dates, const unsigned char *stored, unsigned char *&out) {
    const std::size_t length = writeFixedDate(dates, stored, out);
    if (length == 0 || (mayChange<keeps>(words::load(out)) |
                        mayChange<keeps>(words::load(out + length - words::kWordBytes))) != 0)
        return false;
    out += words::lengthWithoutTrailingBlanks(out, length);
    return true;
}

// The value of `field` made with word operations where it can be, from the record's bytes at
// `values`, which have a block behind the record. False when the byte loops must make it; what
// was written then counts for nothing.
template <KeptBytes keeps>
[[gnu::always_inline]] inline bool
writeInWords(FieldConversion &conversion, const PlannedField &field, const unsigned char *values,
             char decimalSeparator, unsigned char *&out) {
    const unsigned char *stored = values + field.offset;
    // Tests, not a table of jumps: the kinds come in the same order record after record.
    if (field.inWords == WordValue::oneWord)
        return writeValueInWord<keeps>(field, stored, decimalSeparator, out);
    if (field.inWords == WordValue::words)
        return writeValueInWords<keeps>(field, stored, decimalSeparator, out);
    if (field.inWords == WordValue::date)
        return writeDateInWords<keeps>(conversion.dates, stored, out);
    if constexpr (blocks::kHaveBlocks) {
        if (field.inWords == WordValue::blocks)
            return writeValueInBlocks<keeps>(field, stored, out);
    }
    return false;
}

// A value that the word operations leave to the byte loops (every value in a double-byte code
// page): through the byte map a byte at a time, or through the token writer's piece walk.
// Returns where the value ends. Kept out of the record's loop, which it would only crowd.
template <KeptBytes keeps>
[[gnu::noinline]] unsigned char *writeByBytes(FieldConversion &conversion, const TextByteMap &map,
                                              const PlannedField &field,
                                              const unsigned char *values, unsigned char *out) {
    const Value value = valueOf(conversion, field, values, conversion.walk.decimalSeparatorChar[0]);
    const std::size_t length = words::lengthWithoutTrailingBlanks(value.text, value.length);
    const bool doubleBytes = keeps == KeptBytes::none && usesDoubleBytes(conversion.translator);
    if (!doubleBytes && writePlainText<keeps>(map.map, value.text, length, out, value.nulPossible))
        return out + length;
    TokenWriter &writer = conversion.writer;
    const TextContext context{conversion.translator, conversion.textCodePage, false, false};
    advanceWriter(writer, out);
    writeFittingValue(writer, context, map, 0, value.text, length, value.nulPossible);
    return writer.writeCursor;
}

// The values of one live record, read from `values` (its bytes and a block behind them: valuesOf):
// plain text goes straight into the token buffer, anything else
// through the token writer's piece walk. Untested, every value passes the room test (the token
// buffer holds less than roomLimit); tested, near the end of a chunk, each value is tested before
// it is written. Gives the number of values written: all of them (fieldCount), or those in front
// of the first that might not fit, for which the walk makes the exact test.
// From `first` on, behind values of the record that are written already, each value gets a field
// break.
template <KeptBytes keeps, bool tested>
std::uint16_t writeRecord(FieldConversion &conversion, const RecordPlan &plan,
                          const TextByteMap &map, const unsigned char *values,
                          std::uint16_t first = 0) {
    TokenWriter &writer = conversion.writer;
    const char decimalSeparator = conversion.walk.decimalSeparatorChar[0];
    if constexpr (tested) {
        if (writer.bytesWritten >= plan.stops[first].limit) return first;
    }
    unsigned char *out = writer.writeCursor;
    if (first > 0) *out++ = ZEV_TOKEN_FIELD_BREAK;
    else if (!writer.atStart) *out++ = ZEV_TOKEN_RECORD_BREAK;
    writer.atStart = 0;
    // In locals: the stores into the token buffer might, for all the compiler knows, change the
    // plan.
    const PlannedField *const fields = plan.fields;
    const std::uint16_t count = plan.fieldCount;
    const PlannedStop *const stops = plan.stops;
    const unsigned char *const start = writer.writeCursor;
    const std::int32_t written = writer.bytesWritten;
    for (std::uint16_t k = first; k < count; ++k) {
        if constexpr (tested) {
            if (k > first && written + (out - start) >= stops[k].limit) {
                *out = 0;
                advanceWriter(writer, out);
                return k;
            }
        }
        if (k > first) *out++ = ZEV_TOKEN_FIELD_BREAK;
        if constexpr (keeps != KeptBytes::none && std::endian::native == std::endian::little) {
            if (writeInWords<keeps>(conversion, fields[k], values, decimalSeparator, out)) continue;
        }
        out = writeByBytes<keeps>(conversion, map, fields[k], values, out);
    }
    *out = 0;
    advanceWriter(writer, out);
    return plan.fieldCount;
}

// Leaves the live record at `record`, whose values in front of `at` are written, to the walk,
// as though it had walked up to `at`.
void handOverTo(FieldConversion &conversion, InputBuffer &input, const RecordPlan &plan,
                const unsigned char *record, const RecordHandOver &at) {
    RecordMarkers &markers = conversion.walk.markers;
    input.position -= plan.recordLength - at.length;
    input.lastBlock = record + at.lastOffset;
    conversion.walk.currentField = at.field;
    markers.previousFieldIndex = at.previousIndex;
    markers.currentFieldIndex = at.currentIndex;
    conversion.writer.lastWrittenRecord = markers.recordIndex;
    conversion.writer.lineFeedPending = 0;
}

// Room for a record and the block behind it, for the record near the input buffer's end.
struct PaddedRecord {
    unsigned char bytes[kInputBufferSize + blocks::kBlockBytes];
};

// The bytes of the record at `record` with the bytes that the words loaded for its values reach:
// in place, or near the input buffer's end copied into `padded`, blanks behind them.
const unsigned char *valuesOf(const InputBuffer &input, const RecordPlan &plan,
                              const unsigned char *record, PaddedRecord &padded) {
    if (input.data + kInputBufferSize - record >= plan.wordReach) return record;
    std::memcpy(padded.bytes, record, static_cast<std::size_t>(plan.recordLength));
    std::memset(padded.bytes + plan.recordLength, ' ', blocks::kBlockBytes);
    return padded.bytes;
}

template <KeptBytes keeps>
void convertRecords(FieldConversion &conversion, const RecordPlan &plan, InputBuffer &input,
                    const TextByteMap &map) {
    RecordWalk &walk = conversion.walk;
    TokenWriter &writer = conversion.writer;
    RecordMarkers &markers = walk.markers;
    const unsigned char *lastRecord = nullptr;
    PaddedRecord padded;

    for (;;) {
        const bool roomForAll = writer.bytesWritten < plan.roomLimit;
        if (!roomForAll && plan.stops == nullptr) break;
        if (input.fill - input.position < plan.recordLength) {
            // The record crosses the end of the buffered data: the rest goes to the front and the
            // buffer reads on behind it, as the walk would have it before the record's first value.
            // A file that ends inside the record, a read error, the end mark and the table's end
            // are the walk's to meet.
            if (lastRecord != nullptr) input.lastBlock = lastRecord + plan.lastOffset;
            lastRecord = nullptr;
            if (!holdWholeRecord(input, plan.recordLength) ||
                input.fill - input.position < plan.recordLength)
                return;
        }
        const unsigned char *record = input.data + input.position;
        if (record[0] == kEndOfTableMark) {
            // As the walk does: the end mark is taken as the deletion byte, and the table ends.
            input.position += 1;
            input.lastBlock = record;
            input.endOfTable = 1;
            return;
        }
        input.position += plan.recordLength;
        lastRecord = record;
        if (record[0] == kDeletedRecord) {
            walk.skipRecord = 1;
            markers.previousFieldIndex = plan.deletedPreviousIndex;
            markers.currentFieldIndex = plan.endCurrentIndex;
            continue;
        }
        walk.skipRecord = 0;
        const unsigned char *values = valuesOf(input, plan, record, padded);
        if (roomForAll) {
            writeRecord<keeps, false>(conversion, plan, map, values);
        } else if (const std::uint16_t written =
                       writeRecord<keeps, true>(conversion, plan, map, values);
                   written < plan.fieldCount) {
            if (written == 0) {
                // Nothing of the record is written: the walk takes it from its deletion byte.
                input.position -= plan.recordLength;
                input.lastBlock =
                    lastRecord != nullptr ? lastRecord + plan.lastOffset : input.lastBlock;
            } else {
                handOverTo(conversion, input, plan, record, plan.stops[written].at);
            }
            return;
        }
        writer.lastWrittenRecord = markers.recordIndex;
        writer.lineFeedPending = 0;
        if (plan.handOver.field != nullptr) {
            // The walk goes on at the memo field, as though it had walked up to it.
            handOverTo(conversion, input, plan, record, plan.handOver);
            return;
        }
        markers.previousFieldIndex = plan.endPreviousIndex;
        markers.currentFieldIndex = plan.endCurrentIndex;
        markers.recordIndex += 1;
    }
    if (lastRecord != nullptr) input.lastBlock = lastRecord + plan.lastOffset;
}

// The rest of the live record that the walk has converted up to the planned value `first`.
template <KeptBytes keeps>
void finishRecord(FieldConversion &conversion, const RecordPlan &plan, InputBuffer &input,
                  const TextByteMap &map, std::uint16_t first) {
    RecordMarkers &markers = conversion.walk.markers;
    const unsigned char *record = input.data + input.position - plan.stops[first].at.length;
    PaddedRecord padded;
    input.position = static_cast<std::int32_t>(record - input.data) + plan.recordLength;
    const std::uint16_t written = writeRecord<keeps, true>(
        conversion, plan, map, valuesOf(input, plan, record, padded), first);
    if (written < plan.fieldCount) {
        handOverTo(conversion, input, plan, record, plan.stops[written].at);
        return;
    }
    if (plan.handOver.field != nullptr) {
        handOverTo(conversion, input, plan, record, plan.handOver);
        return;
    }
    conversion.writer.lastWrittenRecord = markers.recordIndex;
    conversion.writer.lineFeedPending = 0;
    input.lastBlock = record + plan.lastOffset;
    conversion.walk.currentField = plan.firstField;
    markers.previousFieldIndex = plan.endPreviousIndex;
    markers.currentFieldIndex = plan.endCurrentIndex;
    markers.recordIndex += 1;
}

} // namespace

void continueWholeRecord(FieldConversion &conversion, const RecordPlan &plan, InputBuffer &input) {
    if (!plan.usable || plan.stops == nullptr || conversion.walk.skipRecord != 0 ||
        (input.redeliver | input.readFailed | input.fileCut) != 0)
        return;
    std::uint16_t first = 1;
    while (first < plan.fieldCount && plan.stops[first].at.field != conversion.walk.currentField)
        ++first;
    if (first >= plan.fieldCount ||
        input.fill - input.position < plan.recordLength - plan.stops[first].at.length)
        return;
    TextByteMap map{};
    if (!cachedTextByteMap(conversion, map)) return;
    withKeptBytes(map.keeps, [&](auto keeps) {
        finishRecord<keeps.value>(conversion, plan, input, map, first);
    });
}

void convertWholeRecords(FieldConversion &conversion, const RecordPlan &plan, InputBuffer &input) {
    if (!plan.usable || (input.redeliver | input.readFailed | input.fileCut) != 0) return;
    TextByteMap map{};
    if (!cachedTextByteMap(conversion, map)) return;
    withKeptBytes(map.keeps,
                  [&](auto keeps) { convertRecords<keeps.value>(conversion, plan, input, map); });
}

} // namespace zev
