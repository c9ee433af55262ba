// The wide-text kernel in blocks of 32 bytes (AVX2 and POPCNT); see wide_text.h.
#include "fast/wide_text_spread.h"

namespace zevimport::wide {
namespace {

// lookupHigh over 32 bytes, each sixteen-entry piece in both halves, from the 4 or all 8 pieces
// of the table at `pieces` (chosen by bits 4-5 or 4-6 of the bytes).
template <int pieceCount> inline __m256i lookupHigh32(const uint8_t *pieces, __m256i x) {
    const __m256i index = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
    const auto piece = [&](int k) {
        return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_load_si128(
                                       reinterpret_cast<const __m128i *>(pieces + 16 * k))),
                                   index);
    };
    const __m256i bit4 = _mm256_slli_epi16(x, 3); // each byte's bit 4 in its top bit
    const __m256i bit5 = _mm256_slli_epi16(x, 2);
    const __m256i four = _mm256_blendv_epi8(_mm256_blendv_epi8(piece(0), piece(1), bit4),
                                            _mm256_blendv_epi8(piece(2), piece(3), bit4), bit5);
    if constexpr (pieceCount == 4) {
        return four;
    } else {
        const __m256i upper =
            _mm256_blendv_epi8(_mm256_blendv_epi8(piece(4), piece(5), bit4),
                               _mm256_blendv_epi8(piece(6), piece(7), bit4), bit5);
        return _mm256_blendv_epi8(four, upper, _mm256_slli_epi16(x, 1));
    }
}

inline uint32_t maskOf(__m256i bytes) { return static_cast<uint32_t>(_mm256_movemask_epi8(bytes)); }

// As spreadBlock of the sixteen-byte kernel, for 32 bytes: the halves of the unpacked pairs hold
// bytes 0-7 and 16-23 (low), 8-15 and 24-31 (high).
template <int pieceCount>
inline bool spreadBlockOf(const WideTextTables &tables, std::size_t piece, __m256i x,
                          uint32_t highs, char *&at, std::size_t length) {
    const __m256i lead = lookupHigh32<pieceCount>(tables.leads + 16 * piece, x);
    if ((maskOf(_mm256_cmpeq_epi8(lead, _mm256_setzero_si256())) & highs) != 0) {
        return false;
    }
    const __m256i trail = lookupHigh32<pieceCount>(tables.trails + 16 * piece, x);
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

// Text in one code page mostly uses one half of its upper half (the letters of 1252 and 8859-x
// are 0xC0-0xFF, those of 850 0x80-0xA5): where all of the block's bytes from 128 on lie in one,
// only its four pieces are looked up. (A choice among quarters was slower: it is missed too often.)
inline bool spreadBlock(const WideTextTables &tables, __m256i x, uint32_t highs, char *&at,
                        std::size_t length) {
    const uint32_t bit6 = maskOf(_mm256_slli_epi16(x, 1)) & highs;
    if (bit6 == highs || bit6 == 0) {
        return spreadBlockOf<4>(tables, bit6 != 0 ? 4 : 0, x, highs, at, length);
    }
    return spreadBlockOf<8>(tables, 0, x, highs, at, length);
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
            // The bytes in front of the first token, all of them without one.
            const auto length =
                static_cast<std::size_t>(__builtin_ctzll(uint64_t{stops} | uint64_t{1} << 32));
            const auto valid = static_cast<uint32_t>((uint64_t{1} << length) - 1);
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
                return {at, static_cast<uint32_t>(i), seenOf(commaOrQuote, quote, high)};
            }
        }
    }
    return tableWords(tables, data, count, i, at, seenOf(commaOrQuote, quote, high));
}

} // namespace zevimport::wide
