// The SSE steps both block kernels share (wide_text_sse41.cpp, wide_text_avx2.cpp, each compiled
// for its instruction set); internal linkage, as in wide_text_kernels.h.
#pragma once

#include <immintrin.h>

#include "fast/wide_text_kernels.h"

namespace zevimport::wide {
namespace {

// The output of eight input bytes, which stand in `pairs` as (byte or first output byte, second
// output byte); `twos` has a bit for each that gives two bytes. Stores sixteen bytes.
inline char *spreadGroup(char *at, __m128i pairs, unsigned twos) {
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i *>(spreadShuffles.rows[twos]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_shuffle_epi8(pairs, shuffle));
    return at + 8 + __builtin_popcount(twos);
}

// The entry of a 128-entry table (bytes 128-255) for each byte of `x` from 128 on: eight
// sixteen-entry pieces looked up by the low four bits, the piece chosen by bits 4-6.
inline __m128i lookupHigh(const uint8_t *table, __m128i x) {
    const __m128i index = _mm_and_si128(x, _mm_set1_epi8(0x0F));
    const auto piece = [&](int k) {
        return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(table + 16 * k)),
                                index);
    };
    const __m128i bit4 = _mm_slli_epi16(x, 3); // each byte's bit 4 in its top bit
    const __m128i bit5 = _mm_slli_epi16(x, 2);
    const __m128i bit6 = _mm_slli_epi16(x, 1);
    const __m128i low = _mm_blendv_epi8(_mm_blendv_epi8(piece(0), piece(1), bit4),
                                        _mm_blendv_epi8(piece(2), piece(3), bit4), bit5);
    const __m128i high = _mm_blendv_epi8(_mm_blendv_epi8(piece(4), piece(5), bit4),
                                         _mm_blendv_epi8(piece(6), piece(7), bit4), bit5);
    return _mm_blendv_epi8(low, high, bit6);
}

} // namespace
} // namespace zevimport::wide
