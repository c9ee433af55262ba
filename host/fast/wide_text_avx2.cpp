// The wide-text kernel in blocks of 32 bytes (AVX2 and POPCNT); see wide_text.h.
#include "fast/wide_text_spread.h"

namespace zevimport::wide {
namespace {

// lookupHigh over 32 bytes, each sixteen-entry piece in both halves.
inline __m256i lookupHigh32(const uint8_t *table, __m256i x) {
    const __m256i index = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
    const auto piece = [&](int k) {
        return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_load_si128(
                                       reinterpret_cast<const __m128i *>(table + 16 * k))),
                                   index);
    };
    const __m256i bit4 = _mm256_slli_epi16(x, 3); // each byte's bit 4 in its top bit
    const __m256i bit5 = _mm256_slli_epi16(x, 2);
    const __m256i bit6 = _mm256_slli_epi16(x, 1);
    const __m256i low = _mm256_blendv_epi8(_mm256_blendv_epi8(piece(0), piece(1), bit4),
                                           _mm256_blendv_epi8(piece(2), piece(3), bit4), bit5);
    const __m256i high = _mm256_blendv_epi8(_mm256_blendv_epi8(piece(4), piece(5), bit4),
                                            _mm256_blendv_epi8(piece(6), piece(7), bit4), bit5);
    return _mm256_blendv_epi8(low, high, bit6);
}

inline uint32_t maskOf(__m256i bytes) { return static_cast<uint32_t>(_mm256_movemask_epi8(bytes)); }

// As spreadBlock of the sixteen-byte kernel, for 32 bytes: the halves of the unpacked pairs hold
// bytes 0-7 and 16-23 (low), 8-15 and 24-31 (high).
inline bool spreadBlock(const WideTextTables &tables, __m256i x, uint32_t highs, char *&at,
                        std::size_t length) {
    const __m256i lead = lookupHigh32(tables.leads, x);
    if ((maskOf(_mm256_cmpeq_epi8(lead, _mm256_setzero_si256())) & highs) != 0) {
        return false;
    }
    const __m256i trail = lookupHigh32(tables.trails, x);
    const __m256i first = _mm256_blendv_epi8(x, lead, x);
    const __m256i low = _mm256_unpacklo_epi8(first, trail);
    const __m256i high = _mm256_unpackhi_epi8(first, trail);
    char *next = spreadGroup(at, _mm256_castsi256_si128(low), highs & 0xFF);
    next = spreadGroup(next, _mm256_castsi256_si128(high), highs >> 8 & 0xFF);
    next = spreadGroup(next, _mm256_extracti128_si256(low, 1), highs >> 16 & 0xFF);
    spreadGroup(next, _mm256_extracti128_si256(high, 1), highs >> 24);
    at += length + static_cast<std::size_t>(__builtin_popcount(highs));
    return true;
}

} // namespace

Converted convertAvx2(const WideTextTables &tables, const uint8_t *data, std::size_t count,
                      char *at) {
    std::size_t i = 0;
    uint32_t commaOrQuote = 0;
    uint32_t quote = 0;
    uint32_t high = 0;
    if (tables.blocksUsable) {
        const __m256i below = _mm256_set1_epi8(31);
        const __m256i comma = _mm256_set1_epi8(',');
        const __m256i quoteByte = _mm256_set1_epi8('"');
        const __m256i special = _mm256_set1_epi8(static_cast<char>(tables.special));
        while (i + 32 <= count) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
            const uint32_t stops = maskOf(_mm256_cmpeq_epi8(_mm256_min_epu8(x, below), x));
            const uint32_t valid = stops == 0 ? ~uint32_t{0} : (stops & (0 - stops)) - 1;
            const std::size_t length =
                stops == 0 ? 32 : static_cast<std::size_t>(__builtin_ctz(stops));
            const uint32_t highs = maskOf(x) & valid;
            const uint32_t quotes = maskOf(_mm256_cmpeq_epi8(x, quoteByte)) & valid;
            commaOrQuote |= quotes | (maskOf(_mm256_cmpeq_epi8(x, comma)) & valid);
            quote |= quotes;
            high |= highs;
            const uint32_t specials = maskOf(_mm256_cmpeq_epi8(x, special)) & valid;
            if (specials == 0 && (highs == 0 || tables.highAsIs)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), x);
                at += length;
            } else if (specials != 0 || !spreadBlock(tables, x, highs, at, length)) {
                at = tableBytes(tables, data + i, length, at);
            }
            i += length;
            if (stops != 0) {
                return {i, at, seenOf(commaOrQuote, quote, high)};
            }
        }
    }
    return tableWords(tables, data, count, i, at, seenOf(commaOrQuote, quote, high));
}

} // namespace zevimport::wide
