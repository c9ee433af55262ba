// A typed output's value decided once the one-pass writers have written it whole: its bytes in
// the buffer are its text as the format escapes it, and it is kept as it stands, rewritten in
// place into its typed form (typed_value.h), or found null.
//
// The escapes of both formats that use it (JSON strings, COPY text) stand for quotes,
// backslashes and control characters, none of which is part of a typed value or a blank, and
// begin with a backslash, which is not either: a value with one is invalid, as its text is. So
// the escaped bytes can be asked about as they are.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "output/byte_scan.h"
#include "output/column.h"
#include "output/typed_value.h"

namespace zevimport {

// What a column's value becomes, decided per column once.
enum class CellKind : uint8_t {
    text,    // a string unless it is blank
    integer, // whole numbers
    number,  // numbers and currency
    logical, // true or false
    date,    // ISO dates
    other,   // timestamps
    none,    // always null: a column the stream carries nothing for, binary fields
};
CellKind cellKindOf(const Column &column);
std::vector<CellKind> cellKindsOf(const std::vector<Column> &columns);

// Whether the text is already the literal typedValue makes of a number, as most stored
// numbers are: -?(0|[1-9][0-9]*), and for a column with decimals (\.[0-9]+)? behind it. A text
// of up to eight bytes is read as one word: the eight bytes from `at` must be readable (the
// one-pass writers have room behind every value); one of nine to sixteen as two, the second
// ending where the text does.
bool isCanonicalNumberByBytes(const char *at, const char *end, bool integer);

namespace canonical {

// Per byte, exactly (no carry crosses a byte): the top bit of each byte of `word` that is a digit.
inline uint64_t digitBits(uint64_t word) {
    const uint64_t low = word & ~bytes::highs;
    return (low + bytes::ones * 0x50) & ~(low + bytes::ones * 0x46) & ~word & bytes::highs;
}

// The rules behind the sign, once the bytes that are no digit are known: none, or one point
// that neither opens nor ends the number, in a column with decimals; no leading zero but a lone
// one in front of the point. `point` is the first byte that is no digit (length when none),
// `onlyOne` whether it is the only one.
inline bool wellFormed(std::size_t length, std::size_t sign, std::size_t point, bool onlyOne,
                       char pointByte, char first, bool integer) {
    if (length == sign) {
        return false;
    }
    if (point != length &&
        (integer || !onlyOne || pointByte != '.' || point == sign || point == length - 1)) {
        return false;
    }
    return first != '0' || point - sign == 1;
}

} // namespace canonical

inline bool isCanonicalNumber(const char *at, const char *end, bool integer) {
    const auto length = static_cast<std::size_t>(end - at);
    if (std::endian::native != std::endian::little || length - 1 >= 16) {
        return isCanonicalNumberByBytes(at, end, integer);
    }
    const auto *bytesAt = reinterpret_cast<const uint8_t *>(at);
    const uint64_t word = bytes::load(bytesAt);
    const std::size_t sign = (word & 0xFF) == '-' ? 1 : 0;
    const uint64_t signBit = sign != 0 ? uint64_t{0x80} : 0;
    const auto byteAt = [word](std::size_t i) { return static_cast<char>(word >> (8 * i)); };
    if (length <= 8) {
        const uint64_t lanes = bytes::highs >> (8 * (8 - length));
        const uint64_t others = lanes & ~canonical::digitBits(word) & ~signBit;
        const std::size_t point =
            others != 0 ? static_cast<std::size_t>(std::countr_zero(others) / 8) : length;
        return canonical::wellFormed(length, sign, point, (others & (others - 1)) == 0,
                                     byteAt(point & 7), byteAt(sign), integer);
    }
    // Two words: the first eight bytes and the last eight, which overlap where the text is
    // shorter than sixteen. The last word's lanes stand for bytes length - 8 on.
    const std::size_t back = length - 8;
    const uint64_t last = bytes::load(bytesAt + back);
    const uint64_t front = ~canonical::digitBits(word) & ~signBit & bytes::highs;
    const uint64_t behind = ~canonical::digitBits(last) & bytes::highs;
    std::size_t point = length;
    if (front != 0) {
        point = static_cast<std::size_t>(std::countr_zero(front) / 8);
    } else if (behind != 0) {
        point = back + static_cast<std::size_t>(std::countr_zero(behind) / 8);
    }
    // The point's bit in each word, where the word holds it; any other is a second byte that is
    // no digit.
    const uint64_t inFront = point < 8 ? uint64_t{0x80} << (8 * point) : 0;
    const uint64_t inBehind =
        point >= back && point < length ? uint64_t{0x80} << (8 * (point - back)) : 0;
    const bool onlyOne = (front & ~inFront) == 0 && (behind & ~inBehind) == 0;
    const char pointByte = point < length ? at[point] : '\0';
    return canonical::wellFormed(length, sign, point, onlyOne, pointByte, byteAt(sign), integer);
}

// A value of this kind that the writer keeps as it stands without asking typeInPlace: a text
// that does not begin with a blank, a canonical number, a calendar date.
inline bool keptAsItStands(CellKind kind, const char *text, const char *end) {
    switch (kind) {
    case CellKind::text: return text != end && *text != ' ';
    case CellKind::integer:
    case CellKind::number: return isCanonicalNumber(text, end, kind == CellKind::integer);
    case CellKind::date:
        return isCalendarDate(std::string_view(text, static_cast<std::size_t>(end - text)));
    default: return false;
    }
}

// The value [text, end) of `column` in place: the end of its typed form, which may be up to
// four bytes longer than the text (room must be there), or nullptr when it is null. `invalid`
// counts a value that was not of its kind.
char *typeInPlace(const Column &column, CellKind kind, char *text, char *end, uint64_t &invalid);

} // namespace zevimport
