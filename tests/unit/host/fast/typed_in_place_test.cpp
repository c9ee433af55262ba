// The short cut of the typed one-pass writers: a number they keep as it stands must be the
// literal typedValue makes of it, and the word-at-a-time test must say what the byte loop says.
// Every text of up to six bytes over the bytes that matter to a number.
#include <gtest/gtest.h>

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

} // namespace
} // namespace zevimport
