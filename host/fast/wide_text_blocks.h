// The block kernel both instruction sets share, written once over `V`, the operations on one
// block (SseBlock in wide_text_sse41.cpp, sixteen bytes; Avx2Block in wide_text_avx2.cpp, 32),
// and instantiated in each of those files under its own compile options. Internal linkage, as in
// wide_text_kernels.h.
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

// The entry of a 128-entry table (bytes 128-255) for each byte of `x` from 128 on, from the
// sixteen-entry pieces at `pieces`: 4 of them chosen by bits 4-5 of the byte, or all 8 by bits
// 4-6, each looked up by the low four bits.
template <typename V, int pieceCount>
inline typename V::Vec lookupHigh(const uint8_t *pieces, typename V::Vec x) {
    const typename V::Vec index = V::lowNibbles(x);
    const auto piece = [&](int k) { return V::lookup16(pieces + 16 * k, index); };
    const typename V::Vec bit4 = V::shiftLeft(x, 3); // each byte's bit 4 in its top bit
    const typename V::Vec bit5 = V::shiftLeft(x, 2);
    const typename V::Vec four =
        V::blend(V::blend(piece(0), piece(1), bit4), V::blend(piece(2), piece(3), bit4), bit5);
    if constexpr (pieceCount == 4) {
        return four;
    } else {
        const typename V::Vec upper =
            V::blend(V::blend(piece(4), piece(5), bit4), V::blend(piece(6), piece(7), bit4), bit5);
        return V::blend(four, upper, V::shiftLeft(x, 1));
    }
}

// What stays the same over a run: the constants of the tests and of the line break (of the
// specials and stops but the first only when `moreTests`), and of the halves whose outputs all
// begin with one byte. Held here, not made where they are used: the compiler would make them
// again for every block.
template <typename V, bool moreTests> struct BlockConstants {
    static constexpr std::size_t specialCount = moreTests ? WideText::maxSpecials : 1;
    static constexpr std::size_t stopCount = moreTests ? WideText::maxStops : 1;
    explicit BlockConstants(const WideTextTables &tables)
        : below(V::set1(31)), comma(V::set1(',')), quote(V::set1('"')),
          lineBreak(V::set1(tables.lineBreak)), breakFirst(V::set1(tables.lineBreakBytes[0])),
          breakSecond(V::set1(tables.lineBreakBytes[1])),
          withoutBit6(V::set1(0xBF)), halfLeads{V::set1(tables.halfLeads[0]),
                                                V::set1(tables.halfLeads[1])},
          latinUpper(tables.halfLeads[1] != 0 && tables.halfLowTrails[1]) {
        for (std::size_t k = 0; k < specialCount; ++k) specials[k] = V::set1(tables.specials[k]);
        for (std::size_t k = 0; k < stopCount; ++k) stops[k] = V::set1(tables.stops[k]);
    }
    typename V::Vec below, comma, quote, lineBreak, breakFirst, breakSecond;
    typename V::Vec withoutBit6; // a second byte 0x80 | (byte & 0x3F), for a byte from 128 on
    typename V::Vec halfLeads[2];
    typename V::Vec specials[specialCount];
    typename V::Vec stops[stopCount];
    bool latinUpper; // 0xC0-0xFF each one first byte and 0x80 | (byte & 0x3F), as in Latin-1
};

// The bytes of `x` that stop a run (below 32, and the stops when `moreTests`), as all ones.
template <typename V, bool moreTests>
inline typename V::Vec stopsOf(const BlockConstants<V, moreTests> &constants, typename V::Vec x) {
    const typename V::Vec below = V::equal(V::min(x, constants.below), x);
    if constexpr (moreTests) {
        return V::either(
            below, V::either(V::equal(x, constants.stops[0]), V::equal(x, constants.stops[1])));
    } else {
        return below;
    }
}

// The bytes of `x` that are specials (only the first but when `moreTests`), as all ones.
template <typename V, bool moreTests>
inline typename V::Vec specialsOf(const BlockConstants<V, moreTests> &constants,
                                  typename V::Vec x) {
    const typename V::Vec first = V::equal(x, constants.specials[0]);
    if constexpr (moreTests) {
        return V::either(
            V::either(first, V::equal(x, constants.specials[1])),
            V::either(V::equal(x, constants.specials[2]), V::equal(x, constants.specials[3])));
    } else {
        return first;
    }
}

// A block whose bytes from 128 on (`highs`, those in front of its first stop) all give two bytes:
// their pairs looked up and, with the line breaks', spread into place. `first` is the block with
// its line breaks' first bytes in. False, and nothing written, for any other block. Text in one
// code page mostly uses one half of its upper half (the letters of 1252 and 8859-x are
// 0xC0-0xFF, those of 850 0x80-0xA5): where all of the block's bytes from 128 on lie in one, only
// its four pieces are looked up (a choice among quarters was slower: it is missed too often).
// Inlined: with two forms of the kernel, the compiler would otherwise call it per block.
template <typename V, bool moreTests>
[[gnu::always_inline]] inline bool
spreadBlock(const WideTextTables &tables, const BlockConstants<V, moreTests> &constants,
            typename V::Vec x, typename V::Vec first, typename V::Vec isBreak, uint32_t highs,
            uint32_t twos, char *&at, std::size_t length) {
    typename V::Vec trail = V::zero();
    if (highs != 0) {
        const uint32_t bit6 = V::mask(V::shiftLeft(x, 1)) & highs;
        typename V::Vec lead;
        if (bit6 == highs && constants.latinUpper) {
            // The most frequent block of all, tested for first: the letters of 1252 and 8859-x,
            // 0xC0-0xFF, each 0xC3 and the byte without its bit 6.
            lead = constants.halfLeads[1];
            trail = V::both(x, constants.withoutBit6);
        } else {
            const bool half = bit6 == highs || bit6 == 0;
            const std::size_t upper = bit6 != 0 && half ? 1 : 0;
            if (half && tables.halfLeads[upper] != 0) {
                // The half's outputs are all two bytes with one first byte, their second bytes
                // often those of Latin-1 (0x80 | the low six bits: for 0x80-0xBF the byte itself).
                lead = constants.halfLeads[upper];
                trail = tables.halfLowTrails[upper]
                            ? V::both(x, constants.withoutBit6)
                            : lookupHigh<V, 4>(tables.trails + 64 * upper, x);
            } else {
                lead = half ? lookupHigh<V, 4>(tables.leads + 64 * upper, x)
                            : lookupHigh<V, 8>(tables.leads, x);
                if ((V::mask(V::equal(lead, V::zero())) & highs) != 0) {
                    return false;
                }
                trail = half ? lookupHigh<V, 4>(tables.trails + 64 * upper, x)
                             : lookupHigh<V, 8>(tables.trails, x);
            }
        }
        first = V::blend(first, lead, x);
    }
    V::spread(at, first, V::blend(trail, constants.breakSecond, isBreak), twos);
    at += length + static_cast<std::size_t>(__builtin_popcount(twos));
    return true;
}

// One block (`x`, the bytes at `data`) of which the `length` bytes in front of its first stop
// count, `valid` their bits: written as it stands, spread, or through the byte table.
template <typename V, bool moreTests>
[[gnu::always_inline]] inline char *
convertBlock(const WideTextTables &tables, const BlockConstants<V, moreTests> &constants,
             const uint8_t *data, typename V::Vec x, typename V::Vec isBreak, uint32_t breaks,
             uint32_t highs, uint32_t valid, std::size_t length, char *at) {
    const uint32_t specials = V::mask(specialsOf<V, moreTests>(constants, x)) & valid;
    const uint32_t twoByteBreaks = breaks & tables.twoByteBreaks;
    const typename V::Vec first = V::blend(x, constants.breakFirst, isBreak);
    if ((specials | twoByteBreaks) == 0 && (highs == 0 || tables.highAsIs)) {
        V::store(at, first);
        return at + length;
    }
    if (specials != 0 || !spreadBlock<V, moreTests>(tables, constants, x, first, isBreak, highs,
                                                    highs | twoByteBreaks, at, length)) {
        return tableBytes(tables, data, length, at);
    }
    return at;
}

// WideText::convertLatinBlock in sixteen bytes, whichever the kernel's width: the bytes from 128
// on made their first byte and the byte without bit 6, and spread into place.
inline char *latinBlock(const WideTextTables &tables, const uint8_t *data, uint32_t length,
                        uint32_t highs, char *at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data));
    const auto bit6 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(x, 1))) & highs;
    if (bit6 != highs) {
        return nullptr;
    }
    const __m128i first =
        _mm_blendv_epi8(x, _mm_set1_epi8(static_cast<char>(tables.halfLeads[1])), x);
    const __m128i second = _mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xBF)));
    char *const end = at + length + static_cast<uint32_t>(__builtin_popcount(highs));
    at = spreadGroup(at, _mm_unpacklo_epi8(first, second), highs & 0xFF);
    spreadGroup(at, _mm_unpackhi_epi8(first, second), highs >> 8 & 0xFF);
    return end;
}

// The kernel over blocks, in the form `moreTests` (wide_text_kernels.h). What the run held is
// gathered from the whole blocks as bytes, and only from the block a stop ends (the last) as
// bits of the bytes in front of the stop.
template <typename V, bool moreTests>
Converted convertBlocks(const WideTextTables &tables, const uint8_t *data, std::size_t count,
                        char *at) {
    if (!tables.blocksUsable) {
        return tableWords<moreTests>(tables, data, count, 0, at, 0);
    }
    const BlockConstants<V, moreTests> constants(tables);
    typename V::Vec commas = V::zero();
    typename V::Vec quotes = V::zero();
    typename V::Vec highs = V::zero();
    uint32_t breaksSeen = 0;
    const auto seen = [&](uint32_t commaOrQuote, uint32_t quote, uint32_t high) {
        const uint32_t quoted = V::mask(quotes);
        return static_cast<uint8_t>(
            seenOf(commaOrQuote | quoted | V::mask(commas), quote | quoted, high | V::mask(highs)) |
            (breaksSeen != 0 ? WideText::sawLineBreak : 0));
    };
    std::size_t i = 0;
    while (i + V::width <= count) {
        const typename V::Vec x = V::load(data + i);
        const typename V::Vec isBreak = V::equal(x, constants.lineBreak);
        const uint32_t breakBits = V::mask(isBreak) & tables.breaksOn;
        const uint32_t stops = V::mask(stopsOf<V, moreTests>(constants, x)) & ~breakBits;
        if (stops != 0) {
            const auto length = static_cast<std::size_t>(__builtin_ctz(stops));
            const auto valid = static_cast<uint32_t>((uint64_t{1} << length) - 1);
            const uint32_t high = V::mask(x) & valid;
            const uint32_t quote = V::mask(V::equal(x, constants.quote)) & valid;
            const uint32_t comma = V::mask(V::equal(x, constants.comma)) & valid;
            breaksSeen |= breakBits & valid;
            at = convertBlock<V, moreTests>(tables, constants, data + i, x, isBreak,
                                            breakBits & valid, high, valid, length, at);
            return {at, static_cast<uint32_t>(i + length), seen(comma | quote, quote, high)};
        }
        commas = V::either(commas, V::equal(x, constants.comma));
        quotes = V::either(quotes, V::equal(x, constants.quote));
        highs = V::either(highs, x);
        breaksSeen |= breakBits;
        at = convertBlock<V, moreTests>(tables, constants, data + i, x, isBreak, breakBits,
                                        V::mask(x), ~uint32_t{0} >> (32 - V::width), V::width, at);
        i += V::width;
    }
    return tableWords<moreTests>(tables, data, count, i, at, seen(0, 0, 0));
}

} // namespace
} // namespace zevimport::wide
