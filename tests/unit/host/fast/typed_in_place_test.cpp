// The short cut of the typed one-pass writers: a number they keep as it stands must be the
// literal typedValue makes of it, and the word-at-a-time test must say what the byte loop says.
// Every text of up to six bytes over the bytes that matter to a number.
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

// Longer numbers, as N(12,2) and wider fields store them, read as one block: the same answers as
// the byte loop for numbers of seven to seventeen bytes, canonical ones and ones with any byte
// at any place changed, and a sign or point in every place.
TEST(TypedInPlace, LongNumbersReadAsABlockAgreeWithTheByteLoop) {
    std::mt19937 random(19);
    std::size_t canonical = 0;
    const auto agree = [&canonical](const std::string &text) {
        for (const char *behind : {"77777777", ".-x.-x.-"}) { // room behind, bytes to mislead
            const std::string buffer = text + behind;
            const char *end = buffer.data() + text.size();
            for (const bool integer : {true, false}) {
                const bool byBytes = isCanonicalNumberByBytes(buffer.data(), end, integer);
                canonical += byBytes ? 1 : 0;
                if (isCanonicalNumber(buffer.data(), end, integer) != byBytes) {
                    return false;
                }
            }
        }
        return true;
    };
    for (std::size_t length = 7; length <= 17; ++length) {
        for (int n = 0; n < 2000; ++n) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i) {
                text.push_back(static_cast<char>('0' + random() % 10));
            }
            if (n % 2 == 1) {
                text[length - 3 - random() % 3] = '.';
            }
            if (n % 3 == 1) {
                text[0] = '-';
            }
            if (n % 5 == 0) {
                text[random() % length] = static_cast<char>(random() % 256);
            }
            if (n % 7 == 0) {
                text[random() % length] = "0.-"[random() % 3];
            }
            ASSERT_TRUE(agree(text)) << text;
        }
    }
    for (const std::string number : {"123456789.01", "-98765432.10", "1000000000000000"}) {
        for (std::size_t at = 0; at < number.size(); ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string changed = number;
                changed[at] = static_cast<char>(byte);
                ASSERT_TRUE(agree(changed)) << changed;
            }
        }
    }
    EXPECT_GT(canonical, 5000u);
}

} // namespace
} // namespace zevimport
