// Eight bytes at a time: the tests that the token writer and the record walk make on text,
// done on a whole 64-bit word where the text is long enough, so that a value costs a few
// word operations instead of a loop step (and a mispredicted loop end) per byte.
//
// Every test is exact about whether some byte of the word matches; none says which one.
// Words are loaded with memcpy, so any alignment is fine, and only from bytes that exist.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zev::words {

using Word = std::uint64_t;
constexpr std::size_t kWordBytes = sizeof(Word);
constexpr Word kOnes = ~Word{0} / 255; // 0x0101...01
constexpr Word kHighs = kOnes * 0x80;  // 0x8080...80

inline Word load(const unsigned char *bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

inline void store(unsigned char *bytes, Word word) { std::memcpy(bytes, &word, sizeof word); }

// Nonzero when some byte of the word is 0.
constexpr Word hasZero(Word word) { return (word - kOnes) & ~word & kHighs; }

// Nonzero when some byte of the word is `byte`.
constexpr Word hasByte(Word word, unsigned char byte) { return hasZero(word ^ (kOnes * byte)); }

// Nonzero when some byte of the word is below `limit` (at most 128).
constexpr Word hasBelow(Word word, unsigned char limit) {
    return (word - kOnes * limit) & ~word & kHighs;
}

// Nonzero when some byte of the word is below 0x20 or above 0x7F.
constexpr Word hasNonAsciiOrControl(Word word) { return ((word - kOnes * 0x20) | word) & kHighs; }

// A word whose first `n` bytes in memory (1 to 8) are all ones, the rest zero. Only for a
// little-endian machine, as the word tricks of the record pass are.
constexpr Word firstBytesMask(std::size_t n) { return ~Word{0} >> (64 - 8 * n); }

// Where in memory the first byte lies whose high bit a test above set; `flags` must not be 0.
// A test flags every matching byte, and may flag others only on the far side of one from the
// word's low end: on a little-endian machine this is the first match, on a big-endian one it may
// lie before it, never behind it.
inline std::size_t firstFlaggedByte(Word flags) {
    int bits = std::endian::native == std::endian::little ? std::countr_zero(flags)
                                                          : std::countl_zero(flags);
    return static_cast<std::size_t>(bits) / 8;
}

// How many of the word's last bytes in memory (its highest addresses) are `byte`; 8 when all.
inline std::size_t trailingBytesEqual(Word word, unsigned char byte) {
    Word different = word ^ (kOnes * byte);
    int bits = std::endian::native == std::endian::little ? std::countl_zero(different)
                                                          : std::countr_zero(different);
    return static_cast<std::size_t>(bits) / 8;
}

// How many of the word's first bytes in memory (its lowest addresses) are `byte`; 8 when all.
inline std::size_t leadingBytesEqual(Word word, unsigned char byte) {
    Word different = word ^ (kOnes * byte);
    int bits = std::endian::native == std::endian::little ? std::countr_zero(different)
                                                          : std::countl_zero(different);
    return static_cast<std::size_t>(bits) / 8;
}

// The length of `bytes` up to the first NUL, at most `n`. From eight bytes on, whole words,
// the last one overlapping the one before; only a word that holds a NUL is looked into.
inline std::size_t lengthBeforeNul(const unsigned char *bytes, std::size_t n) {
    std::size_t i = 0;
    if (n >= kWordBytes) {
        const std::size_t last = n - kWordBytes;
        for (;;) {
            if (hasZero(load(bytes + i)) != 0) break;
            if (i == last) return n;
            i = last - i < kWordBytes ? last : i + kWordBytes;
        }
    }
    while (i < n && bytes[i] != 0) ++i;
    return i;
}

// How many of the first `n` bytes are blanks, from the start.
inline std::size_t leadingBlanks(const unsigned char *bytes, std::size_t n) {
    std::size_t i = 0;
    while (n - i >= kWordBytes) {
        std::size_t blanks = leadingBytesEqual(load(bytes + i), ' ');
        i += blanks;
        if (blanks < kWordBytes) return i;
    }
    while (i < n && bytes[i] == ' ') ++i;
    return i;
}

// The length of `bytes` without its trailing blanks.
inline std::size_t lengthWithoutTrailingBlanks(const unsigned char *bytes, std::size_t length) {
    while (length >= kWordBytes) {
        std::size_t blanks = trailingBytesEqual(load(bytes + length - kWordBytes), ' ');
        length -= blanks;
        if (blanks < kWordBytes) return length;
    }
    while (length > 0 && bytes[length - 1] == ' ') --length;
    return length;
}

} // namespace zev::words
