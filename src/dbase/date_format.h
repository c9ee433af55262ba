// Dates in the host's short-date order.
//
// dBase stores a date as YYYYMMDD. The host's short-date pattern ("M/d/yy", "dd.MM.yyyy", ...)
// gives the order of the parts, the width of the year and whether month and day keep a leading
// zero; the host's separator goes between the parts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "tokens/byte_words.h"
#include "zev/host_abi.h"

namespace zev {

enum DatePart : std::int16_t { kNoPart = 0, kYear = 1, kMonth = 2, kDay = 3 };

// Where the parts of the stored YYYYMMDD go in the text, when every part has its width whatever
// the date (no leading zero dropped): part i is the stored word shifted down by `shift[i]` bits
// and cut to `mask[i]` (its bytes), at `to[i]`.
struct DateLayout {
    std::uint64_t mask[3];
    std::uint8_t shift[3];
    std::uint8_t to[3];
    std::uint8_t separatorAt[2];
    std::uint8_t length; // of the text; 0: the widths depend on the date
};

struct DateSettings {
    char datePattern[32]; // lower-cased
    char dateSeparator[2];
    std::int16_t dateOrder[3];
    std::uint8_t fourDigitYear;
    std::uint8_t monthTwoDigits;
    std::uint8_t dayTwoDigits;
    char dateText[11];      // the last converted date
    std::uint16_t dateSeen; // a date has been converted in this import
    DateLayout layout;
};

// Fetches the pattern and separator from the host (defaults "M/d/yy" and "/") and parses them.
void setUpDates(DateSettings &dates, const ZevSlot *hostServices);

void parseDatePattern(DateSettings &dates);

// The width of a stored date, YYYYMMDD; a date field of any other width goes out as stored.
constexpr std::uint8_t kDateLength = 8;

// Rearranges the kDateLength stored bytes YYYYMMDD into dateText; they end at their first
// NUL, and null stands for an empty date. The characters are not tested for being digits:
// whatever is stored is moved. Returns the length of dateText.
std::size_t convertDate(DateSettings &dates, const unsigned char *stored);

// What convertDate makes of the kDateLength bytes at `stored`, made with a word store per part
// straight into `out`, which must have room for 16 bytes: its length. 0, with nothing written
// that counts, when the layout depends on the date, a NUL cuts the date, or the machine is not
// little-endian; convertDate does those.
inline std::size_t writeFixedDate(DateSettings &dates, const unsigned char *stored,
                                  unsigned char *out) {
    const DateLayout &layout = dates.layout;
    if constexpr (std::endian::native != std::endian::little) return 0;
    const words::Word date = words::load(stored);
    if (layout.length == 0 || words::hasZero(date) != 0) return 0;
        // Each part's word ends in zeros, which the next part, stored behind it, overwrites.
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
        words::store(out + layout.to[i], (date >> layout.shift[i]) & layout.mask[i]);
    out[layout.separatorAt[0]] = static_cast<unsigned char>(dates.dateSeparator[0]);
    out[layout.separatorAt[1]] = static_cast<unsigned char>(dates.dateSeparator[0]);
    dates.dateSeen = 1;
    return layout.length;
}

} // namespace zev
