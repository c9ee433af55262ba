// The short cut of the typed one-pass writers: a number they keep as it stands must be the
// literal typedValue makes of it, and the word-at-a-time test must say what the byte loop says.
// Every text of up to six bytes over the bytes that matter to a number, and texts of seven to
// seventeen bytes (one word, two words, past them) drawn from them.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fast/typed_in_place.h"
#include "output/typed_value.h"

namespace zevimport {
namespace {

TEST(TypedInPlace, CanonicalNumbersAreWhatTypedValueMakes) {
    const std::string alphabet = "019-.e +";
    Column integer;
    integer.kind = ColumnKind::integer;
    Column number;
    number.kind = ColumnKind::number;
    std::string text;
    std::size_t kept = 0;
    for (std::size_t length = 1; length <= 6; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i) combinations *= alphabet.size();
        for (std::size_t n = 0; n < combinations; ++n) {
            text.clear();
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= alphabet.size()) {
                text.push_back(alphabet[rest % alphabet.size()]);
            }
            const std::string buffer = text + std::string(8, 'x'); // room behind the value
            const char *end = buffer.data() + text.size();
            for (const Column *column : {&integer, &number}) {
                const bool isInteger = column == &integer;
                const bool canonical = isCanonicalNumber(buffer.data(), end, isInteger);
                ASSERT_EQ(canonical, isCanonicalNumberByBytes(buffer.data(), end, isInteger))
                    << text;
                if (canonical) {
                    const TypedValue value = typedValue(*column, text);
                    ASSERT_FALSE(value.null) << text;
                    ASSERT_EQ(value.text, text);
                    ++kept;
                }
            }
        }
    }
    EXPECT_GT(kept, 1000u);
}

TEST(TypedInPlace, LongerNumbersAsTheByteLoopSaysInTwoWords) {
    Column number;
    number.kind = ColumnKind::number;
    std::mt19937 random(20261223);
    const std::string digits = "0123456789";
    const std::string others = "-.e +x";
    std::size_t kept = 0;
    for (int n = 0; n < 300000; ++n) {
        const std::size_t length = 7 + random() % 11;
        std::string text(length, '0');
        for (char &c : text) c = digits[random() % digits.size()];
        // A sign, a point, now and then another byte, anywhere: most texts are numbers, the others
        // differ from one in a byte or two.
        if (random() % 2 == 0) text[0] = '-';
        if (random() % 2 == 0) text[random() % length] = '.';
        if (random() % 4 == 0) text[random() % length] = others[random() % others.size()];
        if (random() % 4 == 0) text[text[0] == '-' ? 1 : 0] = '0';
        const std::string buffer = text + std::string(8, 'x');
        const char *end = buffer.data() + text.size();
        for (const bool integer : {true, false}) {
            const bool canonical = isCanonicalNumber(buffer.data(), end, integer);
            ASSERT_EQ(canonical, isCanonicalNumberByBytes(buffer.data(), end, integer))
                << text << (integer ? " as an integer" : "");
            if (canonical && !integer) {
                ASSERT_EQ(typedValue(number, text).text, text);
                ++kept;
            }
        }
    }
    EXPECT_GT(kept, 10000u);
}

} // namespace
} // namespace zevimport
