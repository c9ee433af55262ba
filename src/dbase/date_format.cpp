#include "dbase/date_format.h"

#include <cstring>

#include "hostcalls/host_tables.h"
#include "tokens/byte_words.h"

namespace zev {

void setUpDates(DateSettings &dates, const ZevSlot *hostServices) {
    dates.datePattern[0] = '\0';
    host::dateFormat(hostServices, dates.datePattern, sizeof dates.datePattern);
    if (dates.datePattern[0] == '\0') std::strcpy(dates.datePattern, "M/d/yy");
    int separator = host::dateSeparatorOf(hostServices, dates.datePattern);
    dates.dateSeparator[0] = separator != 0 ? static_cast<char>(separator) : '/';
    dates.dateSeparator[1] = '\0';
    for (char *c = dates.datePattern; *c != '\0'; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    dates.dateSeen = 0;
    parseDatePattern(dates);
}

namespace {

// The layout of the text convertDate writes, when its widths are fixed. A part the pattern
// leaves out is written as the day, as convertDate writes it.
void setDateLayout(DateSettings &dates) {
    DateLayout layout{};
    std::uint8_t at = 0;
    for (int i = 0; i < 3; ++i) {
        bool dropsZero = false;
        std::uint8_t from = 6; // the day's bytes
        std::uint8_t width = 2;
        if (dates.dateOrder[i] == kYear) {
            from = dates.fourDigitYear ? 0 : 2;
            width = dates.fourDigitYear ? 4 : 2;
        } else if (dates.dateOrder[i] == kMonth) {
            from = 4;
            dropsZero = dates.monthTwoDigits == 0;
        } else {
            dropsZero = dates.dayTwoDigits == 0;
        }
        if (dropsZero) {
            dates.layout = DateLayout{};
            return;
        }
        layout.shift[i] = static_cast<std::uint8_t>(8 * from);
        layout.mask[i] = words::firstBytesMask(width);
        layout.to[i] = at;
        at = static_cast<std::uint8_t>(at + width);
        if (i < 2) layout.separatorAt[i] = at++;
    }
    layout.length = at;
    dates.layout = layout;
}

} // namespace

void parseDatePattern(DateSettings &dates) {
    dates.dateOrder[0] = dates.dateOrder[1] = dates.dateOrder[2] = kNoPart;
    dates.fourDigitYear = dates.monthTwoDigits = dates.dayTwoDigits = 0;
    int taken = 0;
    const char *c = dates.datePattern;
    const char *end = dates.datePattern + sizeof dates.datePattern;
    while (c < end && *c != '\0') {
        char letter = *c;
        if (letter != 'y' && letter != 'm' && letter != 'd') {
            ++c;
            continue;
        }
        int run = 0;
        while (c < end && *c == letter) ++c, ++run;
        std::int16_t part = kDay;
        if (letter == 'y') {
            part = kYear;
            if (run > 2) dates.fourDigitYear = 1;
        } else if (letter == 'm') {
            part = kMonth;
            if (run > 1) dates.monthTwoDigits = 1;
        } else if (run > 1) {
            dates.dayTwoDigits = 1;
        }
        if (taken < 3) dates.dateOrder[taken++] = part;
    }
    setDateLayout(dates);
}

namespace {

// Appends the part of the date at [from, to), cut at `end` (the date's first NUL), without its
// leading zero when `dropLeadingZero`.
char *appendPart(char *out, const unsigned char *stored, std::size_t from, std::size_t to,
                 std::size_t end, bool dropLeadingZero) {
    if (to > end) to = end;
    if (from >= to) return out;
    if (dropLeadingZero && stored[from] == '0') ++from;
    for (; from < to; ++from) *out++ = static_cast<char>(stored[from]);
    return out;
}

} // namespace

std::size_t convertDate(DateSettings &dates, const unsigned char *stored) {
    dates.dateSeen = 1;
    // A short or damaged date may hold a NUL: the date ends there, and every part behind it
    // is cut or empty.
    const std::size_t end = stored != nullptr ? words::lengthBeforeNul(stored, kDateLength) : 0;
    char *out = dates.dateText;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) *out++ = dates.dateSeparator[0];
        if (dates.dateOrder[i] == kYear)
            out = dates.fourDigitYear ? appendPart(out, stored, 0, 4, end, false)
                                      : appendPart(out, stored, 2, 4, end, false);
        else if (dates.dateOrder[i] == kMonth)
            out = appendPart(out, stored, 4, 6, end, dates.monthTwoDigits == 0);
        else out = appendPart(out, stored, 6, 8, end, dates.dayTwoDigits == 0);
    }
    *out = '\0';
    return static_cast<std::size_t>(out - dates.dateText);
}

} // namespace zev
