// Stored dates in the host's short-date order: the parts moved as they are stored, leading
// zeros dropped where the pattern has one letter, and a date that a NUL ends early cut there.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>

#include "dbase/date_format.h"

namespace {

std::string converted(const char *pattern, const char *separator, std::string stored) {
    zev::DateSettings dates{};
    std::strncpy(dates.datePattern, pattern, sizeof dates.datePattern - 1);
    dates.dateSeparator[0] = separator[0];
    zev::parseDatePattern(dates);
    stored.resize(zev::kDateLength, '\0');
    const std::size_t length =
        zev::convertDate(dates, reinterpret_cast<const unsigned char *>(stored.data()));
    EXPECT_EQ(length, std::strlen(dates.dateText));
    EXPECT_EQ(dates.dateSeen, 1);
    return dates.dateText;
}

TEST(DateFormat, PartsInTheHostsOrder) {
    struct Case {
        const char *pattern;
        const char *separator;
        const char *stored;
        const char *expected;
    } cases[] = {
        {"m/d/yy", "/", "20010305", "3/5/01"},
        {"mm/dd/yyyy", "/", "20010305", "03/05/2001"},
        {"dd.mm.yyyy", ".", "19991231", "31.12.1999"},
        {"yyyy-mm-dd", "-", "20240229", "2024-02-29"},
        {"d.m.yy", ".", "20101010", "10.10.10"},
        {"m/d/yy", "/", "        ", "  /  /  "}, // blank dates are moved as they are
        {"m/d/yy", "/", "2001AB0C", "AB/C/01"},  // nor are digits checked
        {"yyyy-mm-dd", "-", "2001", "2001--"},   // a NUL ends the date early
        {"m/d/yyyy", "/", "200103", "3//2001"},
        {"m/d/yy", "/", "200100", "0//01"},  // month 00 keeps one of its zeros
        {"m/d/yy", "/", "2001050", "5//01"}, // the day's zero was its leading one
        {"dd.mm.yyyy", ".", "20", "..20"},
        {"m/d/yy", "/", "", "//"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.stored);
        EXPECT_EQ(converted(c.pattern, c.separator, c.stored), c.expected);
    }
}

TEST(DateFormat, NoStoredBytesIsAnEmptyDate) {
    zev::DateSettings dates{};
    std::strcpy(dates.datePattern, "m/d/yy");
    dates.dateSeparator[0] = '/';
    zev::parseDatePattern(dates);
    EXPECT_EQ(zev::convertDate(dates, nullptr), 2u);
    EXPECT_STREQ(dates.dateText, "//");
}

// The word stores of a fixed layout write what convertDate writes, for every pattern whose parts
// keep their widths (the others, and dates a NUL cuts, are left to convertDate), over stored
// bytes of digits, blanks and other bytes.
TEST(DateFormat, FixedLayoutsWriteWhatConvertDateWrites) {
    if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "words only";
    struct Case {
        const char *pattern;
        bool fixed;
    } cases[] = {{"yyyy-mm-dd", true}, {"dd.mm.yyyy", true}, {"mm/dd/yy", true},
                 {"yy.dd.mm", true},   {"yyyy", false},      {"mm", false},
                 {"dd-mm", true},      {"m/d/yy", false},    {"mm/d/yyyy", false},
                 {"", false},          {"yyyymmdd", true},   {"dd/yyyy/mm", true}};
    std::mt19937 random(31);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        zev::DateSettings dates{};
        std::strncpy(dates.datePattern, c.pattern, sizeof dates.datePattern - 1);
        dates.dateSeparator[0] = '.';
        zev::parseDatePattern(dates);
        for (int round = 0; round < 300; ++round) {
            unsigned char stored[zev::kDateLength];
            for (unsigned char &b : stored)
                b = static_cast<unsigned char>(round % 3 == 0
                                                   ? "0123456789 \t\x8d\xe4x"[random() % 15]
                                                   : "0123456789"[random() % 10]);
            if (round % 10 == 0) stored[random() % zev::kDateLength] = 0;
            unsigned char out[16];
            std::memset(out, 0xA5, sizeof out);
            const std::size_t length = zev::writeFixedDate(dates, stored, out);
            const std::size_t expected = zev::convertDate(dates, stored);
            if (!c.fixed || std::memchr(stored, 0, sizeof stored) != nullptr) {
                EXPECT_EQ(length, 0u);
                continue;
            }
            ASSERT_EQ(std::string(reinterpret_cast<const char *>(out), length),
                      std::string(dates.dateText, expected));
        }
    }
}

} // namespace
