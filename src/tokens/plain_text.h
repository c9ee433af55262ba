// Plain text through a byte map, a word at a time: what the token writer does to nearly every
// value, kept inline so that the record walk can do it without a call per value.
//
// Plain text is text without the bytes that end a piece of a value (tab, carriage return and
// 0x8D, which becomes a soft line break with a line feed behind it); text that has them goes
// through the token writer's piece walk.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "charset/translate.h"
#include "tokens/byte_blocks.h"
#include "tokens/byte_words.h"
#include "zev/host_abi.h"

namespace zev {

inline constexpr unsigned char kCarriageReturn = 0x0D;
inline constexpr unsigned char kLineFeed = 0x0A;
inline constexpr unsigned char kTab = 0x09;
inline constexpr unsigned char kSoftReturn = 0x8D; // with a line feed behind it: a soft line break

// Tells whether a byte may end a piece: tab, carriage return, or the first byte of a soft
// line break. Everything else is plain text.
struct PieceEnds {
    bool table[256];
    constexpr PieceEnds() : table{} {
        table[kCarriageReturn] = table[kTab] = table[kSoftReturn] = true;
    }
};
inline constexpr PieceEnds kPieceEnds;

// The same with NUL and 0x1A among them, for stored bytes that have not been searched for a NUL
// yet, and for memo text that has not been searched for its end: the walk stops there. A stored
// value is then written again with its true length (a 0x1A in it is text like any other byte);
// the memo reader looks at what it stopped at and goes on.
inline constexpr unsigned char kEndMark = 0x1A;
struct PieceEndsOrNul : PieceEnds {
    constexpr PieceEndsOrNul() { table[0] = table[kEndMark] = true; }
};
inline constexpr PieceEndsOrNul kPieceEndsOrNul;

inline const bool *pieceEnds(bool nulPossible) {
    return nulPossible ? kPieceEndsOrNul.table : kPieceEnds.table;
}

// Nonzero when the word holds a tab, a carriage return or 0x8D: a byte that may end a piece.
constexpr words::Word hasPieceEnd(words::Word word) {
    return words::hasByte(word, kTab) | words::hasByte(word, kCarriageReturn) |
           words::hasByte(word, kSoftReturn);
}

inline void mapWord(const unsigned char *map, const unsigned char *from, unsigned char *to) {
#pragma GCC unroll 8
    for (std::size_t k = 0; k < words::kWordBytes; ++k) to[k] = map[from[k]];
}

// Nonzero when the word holds a byte that a map keeping `keeps` may change; such a word goes
// through the map, any other is copied as it is. Control bytes are never kept, and tab and
// carriage return are control bytes; 0x8D is tested for or lies in a class not kept, so a
// word that may end a piece is never copied.
template <KeptBytes keeps> words::Word mayChange(words::Word word) {
    const words::Word control = words::hasBelow(word, ' ');
    if constexpr (keeps == KeptBytes::all) return control | words::hasByte(word, kSoftReturn);
    // A byte whose low seven bits lie below 0x20: control (0x00 to 0x1F) or C1 (0x80 to 0x9F).
    if constexpr (keeps == KeptBytes::outsideC1)
        return words::hasBelow(word & ~words::kHighs, 0x20);
    if constexpr (keeps == KeptBytes::ascii) return control | (word & words::kHighs);
    return ~words::Word{0};
}

// The same for a 16-byte block: a bit for every byte the map may change.
template <KeptBytes keeps> unsigned blockMayChange(blocks::Block block) {
    if constexpr (keeps == KeptBytes::all)
        return blocks::below(block, ' ') | blocks::matches(block, kSoftReturn);
    if constexpr (keeps == KeptBytes::outsideC1) return blocks::controlOrC1(block);
    if constexpr (keeps == KeptBytes::ascii)
        return blocks::controlOrC1(block) | blocks::high(block);
    return 0xFFFF;
}

// A bit for every byte of the block that may end a piece (and, with `nulPossible`, every NUL
// and 0x1A).
inline unsigned blockPieceEnds(blocks::Block block, bool nulPossible) {
    return blocks::matches(block, kTab) | blocks::matches(block, kCarriageReturn) |
           blocks::matches(block, kSoftReturn) |
           (nulPossible ? blocks::matches(block, 0) | blocks::matches(block, kEndMark) : 0);
}

// Nonzero when the word holds a NUL or 0x1A: where a text not yet searched for its end may end.
constexpr words::Word hasNulOrEndMark(words::Word word) {
    return words::hasZero(word) | words::hasByte(word, kEndMark);
}

inline void mapBlock(const unsigned char *map, const unsigned char *from, unsigned char *to) {
    mapWord(map, from, to);
    mapWord(map, from + words::kWordBytes, to + words::kWordBytes);
}

// std::popcount(bits) > 3. Without -mpopcnt GCC makes std::popcount a call into its runtime;
// clearing the three lowest set bits and looking at what is left costs three ands.
constexpr bool moreThanThreeBits(unsigned bits) {
    bits &= bits - 1;
    bits &= bits - 1;
    bits &= bits - 1;
    return bits != 0;
}
static_assert(!moreThanThreeBits(0b10101) && moreThanThreeBits(0b11011) && !moreThanThreeBits(0));

// A block written as it stands (`block` is the 16 bytes at `from`), with the bytes that `changes`
// names then taken through the map. In text such bytes are few (a line break, a letter outside
// the kept class now and then): a lookup for each of them costs less than sixteen. Where more
// than three are named the whole block goes through the map.
inline void writeChangedBlock(const unsigned char *map, const unsigned char *from,
                              blocks::Block block, unsigned changes, unsigned char *to) {
    if (moreThanThreeBits(changes)) {
        mapBlock(map, from, to);
        return;
    }
    blocks::store(to, block);
    for (; changes != 0; changes &= changes - 1) {
        const std::size_t k = blocks::first(changes);
        to[k] = map[from[k]];
    }
}

// Calls `body` with the map's class of kept bytes as a compile-time constant, so that the word
// loops inside it are made once for each class.
template <typename Body> decltype(auto) withKeptBytes(KeptBytes keeps, Body &&body) {
    switch (keeps) {
    case KeptBytes::all: return body(std::integral_constant<KeptBytes, KeptBytes::all>{});
    case KeptBytes::outsideC1:
        return body(std::integral_constant<KeptBytes, KeptBytes::outsideC1>{});
    case KeptBytes::ascii: return body(std::integral_constant<KeptBytes, KeptBytes::ascii>{});
    case KeptBytes::none: break;
    }
    return body(std::integral_constant<KeptBytes, KeptBytes::none>{});
}

// The text [i, length), at least one word long, translated a word at a time into `out` when
// no byte of it may end a piece. Where the length is not a multiple of eight the last word
// overlaps the one before it; the overlapping bytes are written again with the same values.
// Returns false as soon as a word holds a byte that may end a piece (or, with `nulPossible`,
// a NUL or 0x1A); what was written by then is overwritten by the byte walk, which starts again
// at i. NUL and 0x1A are control bytes, so a copied word never holds one.
template <KeptBytes keeps>
bool writeWords(const unsigned char *map, const unsigned char *bytes, std::size_t i,
                std::size_t length, unsigned char *out, bool nulPossible) {
    const std::size_t last = length - words::kWordBytes;
    for (;;) {
        const words::Word word = words::load(bytes + i);
        if (mayChange<keeps>(word) == 0) {
            words::store(out, word);
        } else {
            if ((hasPieceEnd(word) | (nulPossible ? hasNulOrEndMark(word) : 0)) != 0) return false;
            mapWord(map, bytes + i, out);
        }
        if (i == last) return true;
        const std::size_t step = last - i < words::kWordBytes ? last - i : words::kWordBytes;
        i += step;
        out += step;
    }
}

// A word run at a block or word whose byte at `before` may end a piece (the block or word has
// been written through the map at `to`). A carriage return with a line feed behind it inside
// the text is written as the line break, and the run goes on behind the pair (true); any other
// byte ends the run (false). `i` and `to` move to where the run goes on or ends.
inline bool passLineBreak(const unsigned char *bytes, std::size_t length, std::size_t before,
                          std::size_t &i, unsigned char *&to) {
    const std::size_t at = i + before;
    if (bytes[at] != kCarriageReturn || at + 1 >= length || bytes[at + 1] != kLineFeed) {
        i = at;
        to += before;
        return false;
    }
    to[before] = ZEV_TOKEN_LINE_BREAK;
    to += before + 1;
    i = at + 2;
    return true;
}

// The text from i on, 32 bytes at a time, as long as each span of 32 is plain or plain but for
// one line break (a carriage return and its line feed, both in the span) and another span
// follows it; returns where the first other span starts, `to` moved alike. In memo text nearly
// every span is so, with a line break every span or two: such a span goes through without a
// branch that depends on the text, which the machine would often guess wrong. The span is
// written as it stands with the break's token over the carriage return, and the 32 bytes behind
// the line feed are written behind the token; the next span's bytes among them are written
// again by the next span.
//
// So each span writes up to 64 bytes ahead of `to`, past the bytes it accounts for. That room
// is the text's own: `to` must have room for the length - i bytes of the rest of the text
// (which the value's room test has made sure of), the output never runs ahead of the input
// (a line break takes two bytes in and one out), and a span is only taken while 64 bytes of
// input are left.
template <KeptBytes keeps>
std::size_t writeLineBlocks(const unsigned char *bytes, std::size_t i, std::size_t length,
                            unsigned char *&to) {
    constexpr std::size_t kSpan = 2 * blocks::kBlockBytes;
    unsigned char *at = to;
    [[maybe_unused]] const unsigned char *const roomStart = to;
    [[maybe_unused]] const std::size_t room = length - i;
    while (length - i >= 2 * kSpan) {
        assert(static_cast<std::size_t>(at - roomStart) + 2 * kSpan <= room);
        const unsigned char *in = bytes + i;
        const blocks::Block low = blocks::load(in);
        const blocks::Block high = blocks::load(in + blocks::kBlockBytes);
        const std::uint64_t changes = blockMayChange<keeps>(low) | blockMayChange<keeps>(high)
                                                                       << blocks::kBlockBytes;
        // Written as arithmetic, not as choices, so that the compiler makes no branch of them.
        // Two marks behind the span stand for a line break at 33 (a plain span): the span is
        // plain or holds one line break exactly when the changed bytes are those of the break
        // that comes first, and the break is a carriage return with its line feed inside the span.
        const std::uint64_t marked = changes | std::uint64_t{3} << (kSpan + 1);
        const std::size_t cr = static_cast<std::size_t>(std::countr_zero(marked));
        const std::size_t plain = cr >> 5; // 1 for the marks at 33, 0 for a break inside the span
        const std::size_t shaped =
            marked == (std::uint64_t{3} << cr | std::uint64_t{3} << (kSpan + 1));
        const std::size_t step =
            (in[cr] == kCarriageReturn) & (in[cr + 1] == kLineFeed) & (plain ^ 1);
        if ((shaped & (step | plain)) == 0) break;
        // A plain span writes its byte at 1 over itself, a broken one the token over its carriage
        // return.
        const std::size_t token = cr & (kSpan - 1);
        const unsigned char stored = in[token];
        blocks::store(at, low);
        blocks::store(at + blocks::kBlockBytes, high);
        at[token] =
            static_cast<unsigned char>(stored ^ ((stored ^ ZEV_TOKEN_LINE_BREAK) & (0u - step)));
        const std::size_t behind = kSpan + ((token + 2 - kSpan) & (0 - step));
        blocks::store(at + behind - step, blocks::load(in + behind));
        blocks::store(at + behind - step + blocks::kBlockBytes,
                      blocks::load(in + behind + blocks::kBlockBytes));
        i += kSpan;
        at += kSpan - step;
    }
    to = at;
    return i;
}

// The text from i on through the map a word at a time, up to the first byte that may end a
// piece (or, with `nulPossible`, a NUL or 0x1A; on a big-endian machine possibly a little earlier)
// or to the last whole word. A carriage return with its line feed does not stop it: the pair
// becomes the line break token, as the piece walk writes it, and the run goes on behind it. Returns
// where it stopped; `out` has moved alike. A block or word that holds the stopping byte is
// written whole, but only its bytes before that one count: the rest lies within the room of
// the text, and what goes on from there overwrites it.
template <KeptBytes keeps>
std::size_t writeWordRun(const unsigned char *map, const unsigned char *bytes, std::size_t i,
                         std::size_t length, unsigned char *&out, bool nulPossible) {
    // `to` in place of `out` inside the loops: a byte stored through it could be `out` itself.
    unsigned char *to = out;
    if constexpr (blocks::kHaveBlocks) {
        while (length - i >= blocks::kBlockBytes) {
            i = writeLineBlocks<keeps>(bytes, i, length, to);
            if (length - i < blocks::kBlockBytes) break;
            const blocks::Block block = blocks::load(bytes + i);
            const unsigned changes = blockMayChange<keeps>(block);
            if (changes == 0) {
                blocks::store(to, block);
                i += blocks::kBlockBytes;
                to += blocks::kBlockBytes;
                continue;
            }
            const unsigned stops = blockPieceEnds(block, nulPossible);
            // Only the bytes in front of the first stop count: the rest is written again.
            writeChangedBlock(map, bytes + i, block,
                              stops == 0 ? changes : changes & ((stops & (0u - stops)) - 1), to);
            if (stops == 0) {
                i += blocks::kBlockBytes;
                to += blocks::kBlockBytes;
                continue;
            }
            if (!passLineBreak(bytes, length, blocks::first(stops), i, to)) {
                out = to;
                return i;
            }
        }
    }
    while (length - i >= words::kWordBytes) {
        const words::Word word = words::load(bytes + i);
        if (mayChange<keeps>(word) == 0) {
            words::store(to, word);
            i += words::kWordBytes;
            to += words::kWordBytes;
            continue;
        }
        mapWord(map, bytes + i, to);
        const words::Word stops = hasPieceEnd(word) | (nulPossible ? hasNulOrEndMark(word) : 0);
        if (stops == 0) {
            i += words::kWordBytes;
            to += words::kWordBytes;
            continue;
        }
        if (!passLineBreak(bytes, length, words::firstFlaggedByte(stops), i, to)) {
            out = to;
            return i;
        }
    }
    out = to;
    return i;
}

// The whole text (`length` bytes) through the map into `out`, when it is plain; false, with
// whatever written into `out` meaning nothing, when a byte of it may end a piece (or, with
// `nulPossible`, is a NUL or 0x1A).
template <KeptBytes keeps>
bool writePlainText(const unsigned char *map, const unsigned char *text, std::size_t length,
                    unsigned char *out, bool nulPossible) {
    if (length >= words::kWordBytes)
        return writeWords<keeps>(map, text, 0, length, out, nulPossible);
    const bool *ends = pieceEnds(nulPossible);
    for (std::size_t i = 0; i < length; ++i) {
        if (ends[text[i]]) return false;
        out[i] = map[text[i]];
    }
    return true;
}

} // namespace zev
