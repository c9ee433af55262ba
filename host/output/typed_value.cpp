// What a cell's text means; see typed_value.h.
#include "output/typed_value.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace zevimport {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// Nothing but the given bytes (and at least one byte).
bool onlyOf(std::string_view text, std::string_view bytes) {
    return !text.empty() && text.find_first_not_of(bytes) == std::string_view::npos;
}

std::size_t digitsFrom(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) {
        ++end;
    }
    return end - at;
}

// A number wider than its field is stored as asterisks (with its point, or comma, in place).
bool overflowed(std::string_view text) {
    return text.find('*') != std::string_view::npos && onlyOf(text, "*.,");
}

TypedValue nullValue() {
    TypedValue value;
    value.null = true;
    return value;
}

TypedValue invalidValue() {
    TypedValue value = nullValue();
    value.invalid = true;
    return value;
}

TypedValue textValue(std::string_view text) {
    TypedValue value;
    value.text = text;
    return value;
}

// The pieces of a decimal literal: sign, whole digits, fraction digits, exponent (with its 'e').
struct Literal {
    bool negative = false;
    std::string_view whole, fraction, exponent;
};

bool parseLiteral(std::string_view text, Literal &literal) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        literal.negative = text[at] == '-';
        ++at;
    }
    literal.whole = text.substr(at, digitsFrom(text, at));
    at += literal.whole.size();
    if (at < text.size() && text[at] == '.') {
        literal.fraction = text.substr(at + 1, digitsFrom(text, at + 1));
        at += 1 + literal.fraction.size();
    }
    if (literal.whole.empty() && literal.fraction.empty()) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t digitsAt = at + 1;
        if (digitsAt < text.size() && (text[digitsAt] == '+' || text[digitsAt] == '-')) {
            ++digitsAt;
        }
        const std::size_t digits = digitsFrom(text, digitsAt);
        if (digits == 0) {
            return false;
        }
        literal.exponent = text.substr(at, digitsAt + digits - at);
        at = digitsAt + digits;
    }
    return at == text.size();
}

TypedValue numberValue(std::string_view text, bool integer) {
    text = trimBlanks(text);
    if (text.empty() || overflowed(text)) {
        return nullValue(); // blank, or overflowed its width
    }
    Literal literal;
    if (!parseLiteral(text, literal)) {
        return invalidValue();
    }
    if (integer && (!literal.exponent.empty() ||
                    literal.fraction.find_first_not_of('0') != std::string_view::npos)) {
        return invalidValue();
    }
    std::string_view whole = literal.whole;
    while (whole.size() > 1 && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    char canonical[TypedValue::storageSize];
    std::size_t length = 0;
    const auto put = [&](std::string_view piece) {
        if (length + piece.size() <= sizeof canonical) {
            piece.copy(canonical + length, piece.size());
        }
        length += piece.size();
    };
    put(literal.negative ? "-" : "");
    put(whole.empty() ? "0" : whole);
    if (!integer && !literal.fraction.empty()) {
        put(".");
        put(literal.fraction);
    }
    put(literal.exponent);
    TypedValue value;
    if (length > sizeof canonical || !value.store(std::string_view(canonical, length))) {
        return invalidValue(); // longer than any numeric field
    }
    return value;
}

} // namespace

std::string_view logicalWordOf(char letter) {
    // Each word with room to be copied as eight bytes.
    static constexpr char words[2][8] = {"true", "false"};
    switch (letter) {
    case 'T':
    case 't':
    case 'Y':
    case 'y': return {words[0], 4};
    case 'F':
    case 'f':
    case 'N':
    case 'n': return {words[1], 5};
    default: return {};
    }
}

namespace {

TypedValue logicalValue(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty() || text == "?") {
        return nullValue();
    }
    const std::string_view word = text.size() == 1 ? logicalWordOf(text[0]) : std::string_view{};
    return word.empty() ? invalidValue() : textValue(word);
}

unsigned number(std::string_view text, std::size_t at, std::size_t width) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

// The dates most often met, told with a few word operations: digits and dashes in their places,
// a year from 1, a month of the year and a day up to the 28th, which every month has. False
// leaves the question to the whole check.
bool isCommonCalendarDate(const char *text) {
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    }
    uint64_t head; // "YYYY-MM-"
    uint16_t tail; // "DD"
    std::memcpy(&head, text, sizeof head);
    std::memcpy(&tail, text + 8, sizeof tail);
    // Each byte's distance from what its place holds: a digit's value, 0 for a dash. A byte is
    // wrong when its distance is over 9 (over 0 for a dash): adding 0x76 (0x7F) to its low
    // seven bits sets the top bit then, and no sum carries into the next byte.
    const uint64_t places = head ^ 0x2D30302D30303030ULL;
    const uint64_t wrongPlaces =
        (((places & 0x7F7F7F7F7F7F7F7FULL) + 0x7F76767F76767676ULL) | places);
    const auto days = static_cast<uint16_t>(tail ^ 0x3030U);
    const auto wrongDays = static_cast<uint16_t>(((days & 0x7F7FU) + 0x7676U) | days);
    if ((wrongPlaces & 0x8080808080808080ULL) != 0 || (wrongDays & 0x8080U) != 0 ||
        (places & 0xFFFFFFFFU) == 0) {
        return false;
    }
    const auto month =
        static_cast<unsigned>(((places >> 40) & 0xFF) * 10 + ((places >> 48) & 0xFF));
    const auto day = static_cast<unsigned>((days & 0xFF) * 10 + (days >> 8));
    return month - 1 < 12 && day - 1 < 28;
}

} // namespace

bool isCalendarDate(std::string_view text) {
    if (text.size() != 10) {
        return false;
    }
    if (isCommonCalendarDate(text.data())) {
        return true;
    }
    if (text[4] != '-' || text[7] != '-') {
        return false;
    }
    // Each digit's value, or a large one for any other byte; tested all at once, without a
    // branch for each of them.
    const auto digit = [text](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(text[at])) - '0';
    };
    const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3);
    const unsigned m0 = digit(5), m1 = digit(6), d0 = digit(8), d1 = digit(9);
    const bool digits = (y0 <= 9) & (y1 <= 9) & (y2 <= 9) & (y3 <= 9) & (m0 <= 9) & (m1 <= 9) &
                        (d0 <= 9) & (d1 <= 9);
    const unsigned year = y0 * 1000 + y1 * 100 + y2 * 10 + y3;
    const unsigned month = m0 * 10 + m1;
    const unsigned day = d0 * 10 + d1;
    if (!digits || year == 0 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    static constexpr uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= days[month - 1] + (month == 2 && leap ? 1U : 0U);
}

namespace {

// "hh:mm:ss", a time of day.
bool isTimeOfDay(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':' || digitsFrom(text, 0) != 2 ||
        digitsFrom(text, 3) != 2 || digitsFrom(text, 6) != 2) {
        return false;
    }
    return number(text, 0, 2) < 24 && number(text, 3, 2) < 60 && number(text, 6, 2) < 60;
}

// What a blank date or timestamp arrives as: its pattern's separators with blanks between.
bool isSkeleton(std::string_view text) { return text.empty() || onlyOf(text, " -./:T"); }

TypedValue dateValue(std::string_view text) {
    if (isSkeleton(text)) {
        return nullValue();
    }
    return isCalendarDate(text) ? textValue(text) : invalidValue();
}

TypedValue timestampValue(std::string_view text) {
    text = trimBlanks(text);
    if (isSkeleton(text)) {
        return nullValue();
    }
    if (text.size() != 19 || (text[10] != 'T' && text[10] != ' ') ||
        !isCalendarDate(text.substr(0, 10)) || !isTimeOfDay(text.substr(11))) {
        return invalidValue();
    }
    if (text[10] == 'T') {
        return textValue(text);
    }
    char canonical[19];
    text.copy(canonical, sizeof canonical);
    canonical[10] = 'T';
    TypedValue value;
    value.store(std::string_view(canonical, sizeof canonical));
    return value;
}

} // namespace

TypedValue typedValue(const Column &column, std::string_view utf8Text) {
    if (!column.delivered || trimBlanks(utf8Text).empty()) {
        return nullValue();
    }
    switch (column.kind) {
    case ColumnKind::text: return textValue(utf8Text);
    case ColumnKind::integer: return numberValue(utf8Text, true);
    case ColumnKind::number:
    case ColumnKind::currency: return numberValue(utf8Text, false);
    case ColumnKind::logical: return logicalValue(utf8Text);
    case ColumnKind::date: return dateValue(utf8Text);
    case ColumnKind::timestamp: return timestampValue(utf8Text);
    case ColumnKind::binary: break;
    }
    return nullValue();
}

PlainCell plainCell(const Column &column, std::string_view utf8Text, bool isoDates) {
    if (!column.delivered || trimBlanks(utf8Text).empty()) {
        return {};
    }
    switch (column.kind) {
    case ColumnKind::integer:
    case ColumnKind::number:
    case ColumnKind::currency:
        // Under another decimal separator the text is no literal of ours: only the overflow goes.
        return overflowed(trimBlanks(utf8Text)) ? PlainCell{} : PlainCell{utf8Text};
    case ColumnKind::logical:
        return trimBlanks(utf8Text) == "?" ? PlainCell{} : PlainCell{utf8Text};
    case ColumnKind::date:
    case ColumnKind::timestamp:
        if (isSkeleton(utf8Text)) {
            return {};
        }
        if (isoDates && typedValue(column, utf8Text).invalid) {
            return {{}, true};
        }
        return {utf8Text};
    default: return {utf8Text};
    }
}

std::string invalidValuesNote(const Column &column, uint64_t count, std::string_view became) {
    const char *one = "a value of its type";
    const char *many = "values of their type";
    switch (column.kind) {
    case ColumnKind::integer:
        one = "a whole number";
        many = "whole numbers";
        break;
    case ColumnKind::number:
    case ColumnKind::currency:
        one = "a number";
        many = "numbers";
        break;
    case ColumnKind::logical:
        one = "a logical value";
        many = "logical values";
        break;
    case ColumnKind::date:
        one = "a date";
        many = "dates";
        break;
    case ColumnKind::timestamp:
        one = "a timestamp";
        many = "timestamps";
        break;
    default: break;
    }
    if (count == 1) {
        return "1 value of " + column.name + " is not " + one + " and was " + std::string(became);
    }
    return std::to_string(count) + " values of " + column.name + " are not " + many + " and were " +
           std::string(became);
}

std::vector<std::string> invalidValuesNotes(const std::vector<Column> &columns,
                                            const std::vector<uint64_t> &counts,
                                            std::string_view became) {
    std::vector<std::string> notes;
    for (std::size_t c = 0; c < columns.size() && c < counts.size(); ++c) {
        if (counts[c] > 0) {
            notes.push_back(invalidValuesNote(columns[c], counts[c], became));
        }
    }
    return notes;
}

} // namespace zevimport
