// A typed output's value decided once the one-pass writers have written it whole: its bytes in
// the buffer are its text as the format escapes it, and it is kept as it stands, rewritten in
// place into its typed form (typed_value.h), or found null.
//
// The escapes of both formats that use it (JSON strings, COPY text) stand for quotes,
// backslashes and control characters, none of which is part of a typed value or a blank, and
// begin with a backslash, which is not either: a value with one is invalid, as its text is. So
// the escaped bytes can be asked about as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "output/column.h"

namespace zevimport {

// What a column's value becomes, decided per column once.
enum class CellKind : uint8_t {
    text,    // a string unless it is blank
    integer, // whole numbers
    number,  // numbers and currency
    other,   // logicals, dates, timestamps
    none,    // always null: a column the stream carries nothing for, binary fields
};
CellKind cellKindOf(const Column &column);
std::vector<CellKind> cellKindsOf(const std::vector<Column> &columns);

// Whether the text is already the literal typedValue makes of a number, as most stored
// numbers are: -?(0|[1-9][0-9]*), and for a column with decimals (\.[0-9]+)? behind it.
inline bool isCanonicalNumber(const char *at, const char *end, bool integer) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (end - at > 64) {
        return false;
    }
    if (at < end && *at == '-') {
        ++at;
    }
    if (at == end || !digit(*at)) {
        return false;
    }
    if (*at++ != '0') {
        while (at < end && digit(*at)) {
            ++at;
        }
    }
    if (at == end) {
        return true;
    }
    if (integer || *at != '.' || ++at == end) {
        return false;
    }
    while (at < end && digit(*at)) {
        ++at;
    }
    return at == end;
}

// A value of this kind that the writer keeps as it stands without asking typeInPlace: a text
// that does not begin with a blank, a canonical number.
inline bool keptAsItStands(CellKind kind, const char *text, const char *end) {
    switch (kind) {
    case CellKind::text: return text != end && *text != ' ';
    case CellKind::integer:
    case CellKind::number: return isCanonicalNumber(text, end, kind == CellKind::integer);
    default: return false;
    }
}

// The value [text, end) of `column` in place: the end of its typed form, which may be up to
// four bytes longer than the text (room must be there), or nullptr when it is null. `invalid`
// counts a value that was not of its kind.
char *typeInPlace(const Column &column, CellKind kind, char *text, char *end, uint64_t &invalid);

} // namespace zevimport
