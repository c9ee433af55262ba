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
#include <cstring>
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
// of up to eight bytes is read as one word, one of nine to sixteen as one SSE2 block: the eight
// bytes from `end` on must be readable (the one-pass writers have room behind every value).
bool isCanonicalNumberByBytes(const char *at, const char *end, bool integer);
// The same for nine to sixteen bytes, the sixteen from `at` readable; the byte loop without SSE2.
bool isCanonicalNumberInBlock(const char *at, std::size_t length, bool integer);
inline bool isCanonicalNumber(const char *at, const char *end, bool integer) {
    const auto length = static_cast<std::size_t>(end - at);
    if (std::endian::native != std::endian::little || length - 1 >= 8) {
        if (length - 9 < 8) {
            return isCanonicalNumberInBlock(at, length, integer);
        }
        return isCanonicalNumberByBytes(at, end, integer);
    }
    // Per byte, exactly (no carry crosses a byte): the top bit of each digit.
    const uint64_t word = bytes::load(reinterpret_cast<const uint8_t *>(at));
    const uint64_t lanes = bytes::highs >> (8 * (8 - length));
    const uint64_t low = word & ~bytes::highs;
    const uint64_t digits =
        ((low + bytes::ones * 0x50) & ~(low + bytes::ones * 0x46) & ~word) & bytes::highs & lanes;
    const std::size_t sign = (word & 0xFF) == '-' ? 1 : 0;
    const uint64_t others = lanes & ~digits & ~(sign != 0 ? uint64_t{0x80} : 0);
    const auto byteAt = [word](std::size_t i) { return static_cast<char>(word >> (8 * i)); };
    if (length == sign) {
        return false;
    }
    std::size_t whole = length - sign; // digits of the whole part
    if (others != 0) {
        const auto point = static_cast<std::size_t>(std::countr_zero(others) / 8);
        if (integer || (others & (others - 1)) != 0 || byteAt(point) != '.' || point == sign ||
            point == length - 1) {
            return false;
        }
        whole = point - sign;
    }
    return byteAt(sign) != '0' || whole == 1;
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

// What the writers do with a value at a break without asking typeInPlace: they keep it as it
// stands, or write a logical's letter as its word in place (the seven bytes behind `end` must be
// room). The end of its typed form, or nullptr for typeInPlace to decide.
inline char *typedQuickly(CellKind kind, char *text, char *end) {
    if (keptAsItStands(kind, text, end)) {
        return end;
    }
    const std::string_view word =
        kind == CellKind::logical && end - text == 1 ? logicalWordOf(*text) : std::string_view{};
    if (word.empty()) {
        return nullptr;
    }
    std::memcpy(text, word.data(), 8);
    return text + word.size();
}

// The value [text, end) of `column` in place: the end of its typed form, which may be up to
// four bytes longer than the text (room must be there), or nullptr when it is null. `invalid`
// counts a value that was not of its kind.
char *typeInPlace(const Column &column, CellKind kind, char *text, char *end, uint64_t &invalid);

} // namespace zevimport
