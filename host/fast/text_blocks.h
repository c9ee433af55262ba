// Sixteen bytes of a chunk looked at in one step, with the SSE2 that every x86-64 processor has:
// where the first byte lies that the one-pass core (byte_table_stream.h) must look at by itself
// (a token, or one of up to three bytes of the writer's format), and which bytes in front of it
// come from 128 on. Values are short (a name, a number, a date), and a value and the token behind
// it mostly lie in one block. Elsewhere (the i386 build among them) the core goes by words of
// eight bytes only.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZEV_TEXT_BLOCKS 1
#else
#define ZEV_TEXT_BLOCKS 0
#endif

namespace zevimport {

#if ZEV_TEXT_BLOCKS
class TextBlocks {
public:
    static constexpr std::size_t width = 16;
    static constexpr std::size_t maxStops = 3;

    struct Bits {
        uint32_t length; // the bytes in front of the first stop (16: none)
        uint32_t highs;  // the bytes from 128 on among them, as bits
    };

    TextBlocks() = default;
    // `stops`: up to maxStops bytes from 32 on that end a block's plain bytes as tokens do;
    // `highsStop`: the bytes from 128 on do too.
    TextBlocks(const uint8_t *stops, std::size_t count, bool highsStop) {
        uint8_t repeated[maxStops] = {}; // 0 is a token: an unused stop finds nothing more
        for (std::size_t k = 0; k < count && k < maxStops; ++k) repeated[k] = stops[k];
        for (std::size_t k = 0; k < maxStops; ++k) {
            stops_[k] = _mm_set1_epi8(static_cast<char>(repeated[k]));
        }
        highsStop_ = highsStop ? 0xFFFF : 0;
    }

    // Reads the sixteen bytes at `at`.
    Bits bitsAt(const uint8_t *at) const {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(31)), x);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, stops_[0]), _mm_cmpeq_epi8(x, stops_[1])),
                         _mm_cmpeq_epi8(x, stops_[2]));
        const auto highs = static_cast<uint32_t>(_mm_movemask_epi8(x));
        const auto stops = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(below, special))) |
                           (highs & highsStop_) | (uint32_t{1} << width);
        const auto length = static_cast<uint32_t>(__builtin_ctz(stops));
        return {length, highs & ((uint32_t{1} << length) - 1)};
    }

    // The sixteen bytes at `from` to `to` as they are (the caller moves on by the plain ones).
    static void copy(char *to, const uint8_t *from) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
    }

private:
    __m128i stops_[maxStops] = {};
    uint32_t highsStop_ = 0;
};
#endif

} // namespace zevimport
