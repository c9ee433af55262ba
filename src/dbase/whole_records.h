// Records converted whole.
//
// The record walk hands out one field at a time, so that a value that does not fit into the
// token buffer can be handed out again in the next call. Most records need none of that: they
// lie whole in the input buffer, and the token buffer has room for all their values. Such a
// record is converted in one pass over a plan made at the open (where each imported field lies
// in the record and how it is converted), with one room test for the whole record instead of
// one per value. The stream and the walk's markers come out exactly as the field-by-field walk
// leaves them; a record that crosses the end of the input buffer is first made whole at its
// front (holdWholeRecord, as the walk does before a record), and every other record (the one
// that may not fit, the one the file cuts short) takes that walk. Text in a double-byte code page
// goes value by value through the token writer's double-byte walk.
//
// In a table with an imported memo field the pass converts the fields in front of the first
// such field and leaves the walk standing at it, as though it had walked there: the memo and
// what follows it are the walk's.
#pragma once

#include <cstdint>

namespace zev {

struct CharsetTranslator;
struct FieldConversion;
struct FieldDescriptor;
struct InputBuffer;
struct TableHeader;

enum class PlannedConversion : std::uint8_t {
    stored,          // character, logical: as stored
    number,          // numeric and float: without leading blanks, as stored
    numberWithComma, // numeric with a host decimal separator other than "."
    date,            // an eight-character date, in the host's order
};

// How the record pass makes a field's value with word operations.
enum class WordValue : std::uint8_t {
    none,    // a field of no bytes: the byte loops
    oneWord, // a field of 1 to 8 bytes, in one word
    words,   // a field wider than a word, a word at a time
    date,    // an eight-character date, in a layout of fixed widths
    blocks,  // text of 9 to 64 bytes or a number of 9 to 16, in blocks of sixteen (SSE2)
};

struct PlannedField {
    std::uint16_t offset; // from the record's deletion byte
    std::uint8_t length;
    PlannedConversion conversion;
    WordValue inWords;
    std::uint8_t leadBits; // oneWord: 0x38 for a number, whose leading blanks are cut; 0 for text
    // oneWord: the mask of the word's bytes that are the field's; blocks: a bit for each of them
    std::uint64_t keep;
};

// Where the pass leaves a live record to the walk: at the field `field`, `length` bytes into the
// record, with the markers as the walk leaves them in front of that field.
struct RecordHandOver {
    FieldDescriptor *field; // the first imported memo field; null: the pass converts it all
    std::uint16_t length;
    std::uint16_t lastOffset; // of the last field with bytes in front of it
    std::uint16_t currentIndex;
    std::uint16_t previousIndex;
};

// Where the pass may leave a record to the walk in front of a planned value, near the end of a
// chunk: there while the token buffer holds `limit` bytes or more, which the value, however wide
// it comes out, might not fit behind.
struct PlannedStop {
    RecordHandOver at;
    std::int32_t limit;
};

struct RecordPlan {
    PlannedField *fields; // the imported fields that yield a value, in record order, up to handOver
    PlannedStop *stops;   // one for each of fields; null: records past roomLimit are the walk's
    FieldDescriptor *firstField; // the header's, where the walk stands at a record's start
    std::uint16_t fieldCount;
    std::int32_t recordLength; // the deletion byte and every field, imported or not
    // A record is converted whole only while the token buffer holds fewer bytes than this: then
    // every one of its values passes the room test, however wide it comes out.
    std::int32_t roomLimit;
    std::uint16_t lastOffset; // of the last field with bytes: what lastBlock points at
    std::uint16_t wordReach;  // how far from a record's start the words loaded for its values reach
    std::uint16_t endCurrentIndex;      // the markers as the walk leaves them behind a record
    std::uint16_t endPreviousIndex;     // ... in which the last field yielded a value
    std::uint16_t deletedPreviousIndex; // ... that was deleted (or whose last field yields nothing)
    RecordHandOver handOver;
    std::uint8_t usable;
};

// Makes the plan for the selected fields of `header`, converted with `decimalSeparator`, for
// chunks of up to `capacity` bytes (the token writer's). Leaves
// the plan unusable (and the walk to do everything) for records longer than the input buffer,
// records with no value in front of their first memo, or when the heap has no room for the
// plan.
void planWholeRecords(RecordPlan &plan, TableHeader &header, const CharsetTranslator *translator,
                      char decimalSeparator, std::int32_t capacity);

void releaseRecordPlan(RecordPlan &plan);

// Converts records from the one that starts at the input buffer's position, for as long as one
// lies whole in the buffer (after holdWholeRecord) and fits into the token buffer; the walk must
// stand at a record's start. Past roomLimit each value is tested before it is written, and the
// walk takes over in front of the first one that might not fit. Stops at the end mark (and sets
// endOfTable, as the walk does), and behind the values in front of a memo field, where the walk
// goes on.
void convertWholeRecords(FieldConversion &conversion, const RecordPlan &plan, InputBuffer &input);

// Where the walk stands inside a live record, in front of a planned value behind the first (as
// it does after the value that opened a chunk), converts the rest of the record in the pass,
// each value tested as near the end of a chunk; the walk takes over again in front of the first
// that might not fit. Anywhere else it leaves everything as it is.
void continueWholeRecord(FieldConversion &conversion, const RecordPlan &plan, InputBuffer &input);

} // namespace zev
