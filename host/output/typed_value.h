// What a cell's text means for a typed output, and the plain form CSV and TSV write of it.
//
// The text is UTF-8 as the token stream gives it in zevimport's conventions: '.' as decimal
// separator, dates in the ISO pattern (a blank date arrives as its skeleton "    -  -": the
// pattern's separators with blanks between, trailing blanks dropped), timestamps as
// "YYYY-MM-DD hh:mm:ss" or with a 'T'.
//
// Number canonical forms: blanks around go, a leading '+' goes, leading zeros of the whole part
// go ("007" gives "7"), a bare point gets its zero ("-.5" gives "-0.5", "5." gives "5"); the
// digits behind the point stay as stored ("1.50" stays "1.50", the field's scale), as does an
// exponent ("8.4281e+02"): every form is a JSON number and a PostgreSQL numeric literal. An
// integer column takes a whole number only; a fraction of zeros goes ("12.00" gives "12"), any
// other fraction is invalid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/column.h"

namespace zevimport {

TypedValue typedValue(const Column &column, std::string_view utf8Text);

// "YYYY-MM-DD", a day that exists (years 1 to 9999): a date typedValue keeps.
bool isCalendarDate(std::string_view text);
// A logical's one letter as typedValue writes it: "true", "false", or empty for any other. The
// eight bytes from a word's data() can be read (a fixed copy of eight writes it).
std::string_view logicalWordOf(char letter);

// The text CSV and TSV write for a cell: the value as it came, except that a blank value, a date
// skeleton, a number that overflowed its width, a logical '?' and a column the stream carries
// nothing for give an empty cell, and so does a date that is no calendar date when the dates are
// ISO (`isoDates`; under another pattern a date's text is kept as it came). `invalid` marks that
// last case, for the note on stderr.
struct PlainCell {
    std::string_view text;
    bool invalid = false;
};
PlainCell plainCell(const Column &column, std::string_view utf8Text, bool isoDates = true);

// The sentence for stderr about `count` invalid values of a column ("3 values of BORN are not
// dates and were left empty"); `became` says what they became: "left empty", "written as null".
std::string invalidValuesNote(const Column &column, uint64_t count, std::string_view became);
// The notes for all columns with invalid values (counts[i] of columns[i]), in column order.
std::vector<std::string> invalidValuesNotes(const std::vector<Column> &columns,
                                            const std::vector<uint64_t> &counts,
                                            std::string_view became);

} // namespace zevimport
