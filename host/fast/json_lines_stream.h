// Typed JSON Lines straight from the token stream, on the one-pass core (byte_table_stream.h):
// the table gives every byte's output as it stands inside a JSON string (its UTF-8 form, or
// its escape: \" \\ \n \u00XX ...). Each column's `"KEY":` (with the opening quote of a string)
// is made once per table and copied in front of its value, a short one as one store. A value is
// written where it stands and decided once it is whole: a blank text, a number, a logical, a
// date or a timestamp is rewritten in place into its typed form (typed_value.h) or into null.
//
// The lines are byte for byte those of RecordAssembler and TypedJsonLinesWriter together (all
// columns in the table's order): columns without a value are null, surplus values go into the
// "_extra" array, invalid values are null and counted, passed-through UTF-8 is checked at the
// value's end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "fast/byte_table_stream.h"
#include "fast/typed_in_place.h"
#include "output/column.h"
#include "output/output_buffer.h"

namespace zevimport {

class JsonLinesStream : public ByteTableStream<JsonLinesStream> {
public:
    // `columns` the table's columns as the stream carries them, all of them written.
    JsonLinesStream(OutputBuffer &out, const Utf8Converter &converter, std::vector<Column> columns);

    void fieldNames(const std::vector<std::string> &rawNames) override;
    // For each column, the values that were not of its type and were written as null.
    std::vector<uint64_t> invalidCounts() const override { return invalid_; }

private:
    friend class ByteTableStream<JsonLinesStream>;

    // The core's word tests: quotes, backslashes and DEL are escaped (DEL's \u007f is too long
    // for the packed table: it stops the wide-text kernel's runs, and the byte path writes it).
    static uint64_t unplainBytes(uint64_t word) {
        return (((word - bytes::ones * 32) | (word + bytes::ones) | word) & bytes::highs) |
               bytes::zeroBytes(word ^ (bytes::ones * '"')) |
               bytes::zeroBytes(word ^ (bytes::ones * '\\'));
    }
    static bool unpackable(uint64_t word) {
        return (((word - bytes::ones * 32) & ~word & bytes::highs) |
                bytes::zeroBytes(word ^ (bytes::ones * 0x7F))) != 0;
    }
    // The common case: a text that is not blank, a number that is canonical or a logical,
    // ended and the next column's key written behind it, when every column receives values.
    // The core has room for what a quick break writes (quickBreakGrowth, below).
    bool quickBreak(char *&at, uint8_t flags) {
        if (!valueOpen_ || flags != 0 || !places_.nextIsNextColumn()) {
            return false;
        }
        const QuickStep &step = steps_[places_.slot];
        char *end = closeQuickly(step, at);
        if (end == nullptr) {
            return false;
        }
        places_.stepToNextColumn();
        at = openQuickly(step, end);
        return true;
    }
    // The same at a record break behind the last column's value: the record's line ended and
    // the next record's first key written.
    bool quickRecordBreak(char *&at, uint8_t flags) {
        const std::size_t slot = places_.slot;
        if (!valueOpen_ || flags != 0 || slot + 1 != places_.quick) {
            return false;
        }
        const QuickStep &step = steps_[slot];
        char *end = closeQuickly(step, at);
        if (end == nullptr) {
            return false;
        }
        *end++ = '}';
        *end++ = '\n';
        places_.stepToNextRecord();
        at = openQuickly(step, end);
        return true;
    }
    char *openValue(char *at);
    char *closeValue(char *at);
    char *closeRecord(char *at);
    char *typeValue(char *at);
    char *escapeLineSeparators(char *at);

    // Bytes copied in front of a value: up to 16 in one store.
    struct Prefix {
        char bytes[16];
        uint8_t length;
        std::string whole; // a longer one
    };
    static Prefix prefixOf(std::string text);
    char *putPrefix(char *at, const Prefix &prefix);
    char *writeNull(char *start);

    std::vector<Column> columnList_;
    std::vector<CellKind> kinds_;
    std::vector<uint8_t> quoted_;  // the value is a JSON string: its quote opens it
    std::vector<Prefix> prefixes_; // `{"KEY":` or `,"KEY":`, and the quote when quoted
    std::vector<Prefix> nulls_;    // the same with `null` for a column without a value
    // What a quick break behind a column's value needs, in one place: the column's kind (none
    // when the next key is longer: the general way), and the key of the column that follows (the
    // next record's first behind the last column), as one store of up to sixteen bytes, and
    // whether its value is quoted.
    struct QuickStep {
        char key[16];
        uint8_t keyLength;
        uint8_t quoted;
        CellKind kind;
    };
    std::vector<QuickStep> steps_;
    // What a quick break writes beyond its byte: the value's closing quote, a logical's word
    // for its letter, the record's end and the next key.
    static constexpr std::size_t quickBreakGrowth = 1 + 3 + 2 + sizeof(QuickStep::key);
    // The open value, which ends at `at`, ended without asking typeInPlace when it is kept or a
    // logical: its closing quote written (a string's). Where the bytes behind it go, or nullptr
    // for the general way.
    [[gnu::always_inline]] char *closeQuickly(const QuickStep &step, char *at) {
        char *end = typedQuickly(step.kind, out_.data() + valueStart_ + openQuote_, at);
        if (end == nullptr) {
            return nullptr;
        }
        *end = '"';
        return end + openQuote_;
    }
    // The next value opened at `at` behind `step`'s key; where its text goes.
    [[gnu::always_inline]] char *openQuickly(const QuickStep &step, char *at) {
        std::memcpy(at, step.key, sizeof step.key);
        at += step.keyLength;
        openQuote_ = step.quoted;
        valueStart_ = static_cast<std::size_t>(at - out_.data()) - openQuote_;
        return at;
    }
    Prefix firstExtra_; // `,"_extra":["` (or `{` in front when there are no columns)
    std::vector<uint64_t> invalid_;
    ValuePlaces places_;
    uint8_t openQuote_ = 0; // the open value begins with its quote
    std::string scratch_;
};

} // namespace zevimport
