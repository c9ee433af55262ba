// The wide-text kernel in blocks of sixteen bytes (SSE4.1 and POPCNT); see wide_text.h.
#include "fast/wide_text_spread.h"

namespace zevimport::wide {
namespace {

// A block whose bytes from 128 on (`highs`, those before its first token) all give two bytes:
// their pairs looked up and spread into place. False, and nothing written, for any other.
inline bool spreadBlock(const WideTextTables &tables, __m128i x, uint32_t highs, char *&at,
                        std::size_t length) {
    const __m128i lead = lookupHigh(tables.leads, x);
    const auto others =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lead, _mm_setzero_si128())));
    if ((others & highs) != 0) {
        return false;
    }
    const __m128i trail = lookupHigh(tables.trails, x);
    const __m128i first = _mm_blendv_epi8(x, lead, x);
    char *next = spreadGroup(at, _mm_unpacklo_epi8(first, trail), highs & 0xFF);
    spreadGroup(next, _mm_unpackhi_epi8(first, trail), highs >> 8);
    at += length + static_cast<std::size_t>(__builtin_popcount(highs));
    return true;
}

} // namespace

Converted convertSse41(const WideTextTables &tables, const uint8_t *data, std::size_t count,
                       char *at) {
    std::size_t i = 0;
    uint32_t commaOrQuote = 0;
    uint32_t quote = 0;
    uint32_t high = 0;
    if (tables.blocksUsable) {
        const __m128i below = _mm_set1_epi8(31);
        const __m128i comma = _mm_set1_epi8(',');
        const __m128i quoteByte = _mm_set1_epi8('"');
        const __m128i special = _mm_set1_epi8(static_cast<char>(tables.special));
        while (i + 16 <= count) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const auto stops =
                static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, below), x)));
            // The bytes in front of the first token, all of them without one.
            const auto length =
                static_cast<std::size_t>(__builtin_ctzll(uint64_t{stops} | uint64_t{1} << 16));
            const auto valid = static_cast<uint32_t>((uint64_t{1} << length) - 1);
            const uint32_t highs = static_cast<uint32_t>(_mm_movemask_epi8(x)) & valid;
            const uint32_t quotes =
                static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, quoteByte))) & valid;
            commaOrQuote |=
                quotes |
                (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, comma))) & valid);
            quote |= quotes;
            high |= highs;
            const uint32_t specials =
                static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, special))) & valid;
            if (specials == 0 && (highs == 0 || tables.highAsIs)) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(at), x);
                at += length;
            } else if (specials != 0 || !spreadBlock(tables, x, highs, at, length)) {
                at = tableBytes(tables, data + i, length, at);
            }
            i += length;
            if (stops != 0) {
                return {at, static_cast<uint32_t>(i), seenOf(commaOrQuote, quote, high)};
            }
        }
    }
    return tableWords(tables, data, count, i, at, seenOf(commaOrQuote, quote, high));
}

} // namespace zevimport::wide
