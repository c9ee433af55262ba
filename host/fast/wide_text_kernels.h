// The kernels behind WideText (wide_text.h), each in a file of its own compiled for its
// instruction set, and the byte-table steps they share. Only those files and wide_text.cpp
// include this. Everything defined here has internal linkage and uses no library templates: a
// copy compiled for AVX2 must never be the one the linker keeps for code that runs anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fast/wide_text.h"

namespace zevimport::wide {

using Converted = WideText::Converted;

// Each kernel in two forms: `moreTests` as WideTextTables::moreTests (the other spares the
// delimited formats the compares they do not need), each defined in the kernel's own file.
template <bool moreTests>
Converted convertByTable(const WideTextTables &tables, const uint8_t *data, std::size_t count,
                         char *at);
#if defined(__x86_64__)
template <bool moreTests>
Converted convertSse41(const WideTextTables &tables, const uint8_t *data, std::size_t count,
                       char *at);
template <bool moreTests>
Converted convertAvx2(const WideTextTables &tables, const uint8_t *data, std::size_t count,
                      char *at);
// WideText::convertLatinBlock, compiled with each kernel's instructions.
char *latinBlockSse41(const WideTextTables &tables, const uint8_t *data, uint32_t length,
                      uint32_t highs, char *at);
char *latinBlockAvx2(const WideTextTables &tables, const uint8_t *data, uint32_t length,
                     uint32_t highs, char *at);
#endif

// For eight input bytes whose outputs stand as pairs (byte, second byte) in sixteen bytes: the
// shuffle that keeps the second byte of each pair whose bit in the index is set (a two-byte
// output) and drops the others.
struct SpreadShuffles {
    alignas(16) uint8_t rows[256][16];
};
extern const SpreadShuffles spreadShuffles;

namespace {

// One word (`word`, the eight bytes at `data`) without a byte below 32 or a stop through the
// byte table; what it holds added to `seen` (WideText's bits).
inline char *tableWord(const WideTextTables &tables, const uint8_t *data, uint64_t word, char *at,
                       uint8_t &seen) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const auto hasZero = [](uint64_t w) { return ((w - ones) & ~w & highs) != 0; };
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 8; ++k) {
        const uint32_t packed = tables.packed[data[k]];
        std::memcpy(at, &packed, 4);
        at += packed >> 24;
    }
    const bool quote = hasZero(word ^ (ones * '"'));
    if (quote || hasZero(word ^ (ones * ','))) {
        seen |= quote ? WideText::sawCommaOrQuote | WideText::sawQuote : WideText::sawCommaOrQuote;
    }
    if ((word & highs) != 0) {
        seen |= WideText::sawHigh;
    }
    return at;
}

// `count` bytes through the table, each one's output stored as four bytes and the position
// moved by its length.
inline char *tableBytes(const WideTextTables &tables, const uint8_t *data, std::size_t count,
                        char *at) {
    for (std::size_t k = 0; k < count; ++k) {
        const uint32_t packed = tables.packed[data[k]];
        std::memcpy(at, &packed, 4);
        at += packed >> 24;
    }
    return at;
}

// From `i` on, whole words without a byte below 32 (or a stop, when `moreTests`) through the
// table, until a word has one or fewer than eight bytes are left.
template <bool moreTests>
inline Converted tableWords(const WideTextTables &tables, const uint8_t *data, std::size_t count,
                            std::size_t i, char *at, uint8_t seen) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const auto hasZero = [](uint64_t w) { return ((w - ones) & ~w & highs) != 0; };
    while (i + 8 <= count) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        // Some byte is below 32.
        if (((word - ones * 32) & ~word & highs) != 0) {
            break;
        }
        if constexpr (moreTests) {
            if (hasZero(word ^ tables.stopWords[0]) || hasZero(word ^ tables.stopWords[1])) {
                break;
            }
        }
        at = tableWord(tables, data + i, word, at, seen);
        i += 8;
    }
    return {at, static_cast<uint32_t>(i), seen};
}

// The bits of a block's byte masks (comma or quote, quote, from 128 on) as Converted::seen.
inline uint8_t seenOf(uint32_t commaOrQuote, uint32_t quote, uint32_t high) {
    return static_cast<uint8_t>((commaOrQuote != 0 ? WideText::sawCommaOrQuote : 0) |
                                (quote != 0 ? WideText::sawQuote : 0) |
                                (high != 0 ? WideText::sawHigh : 0));
}

} // namespace
} // namespace zevimport::wide
