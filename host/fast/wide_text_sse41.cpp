// The wide-text kernel in blocks of sixteen bytes (SSE4.1 and POPCNT); see wide_text.h.
#include "fast/wide_text_blocks.h"

namespace zevimport::wide {
namespace {

// Gives the shared kernel its operations on sixteen bytes and instantiates it with them in both
// forms. The operations are static and keep no state: convertBlocks loads a block through them,
// tests it for stops, breaks and specials, and stores it as it stands or spread. Text is loaded
// and stored unaligned, but lookup16 loads aligned, so each table piece must stand on a
// sixteen-byte boundary.
struct SseBlock {
    using Vec = __m128i;
    static constexpr unsigned width = 16;
    static Vec load(const uint8_t *at) {
        return _mm_loadu_si128(reinterpret_cast<const Vec *>(at));
    }
    static void store(char *at, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec *>(at), v); }
    static Vec set1(uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
    static Vec zero() { return _mm_setzero_si128(); }
    static uint32_t mask(Vec v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
    static Vec equal(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec either(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec min(Vec a, Vec b) { return _mm_min_epu8(a, b); }
    static Vec blend(Vec a, Vec b, Vec top) { return _mm_blendv_epi8(a, b, top); }
    // The shift runs over 16-bit lanes, so bits of a lower byte move into its upper neighbour.
    // With shifts up to 7 each byte's top bit still comes from that byte, and blend reads nothing
    // else.
    static Vec shiftLeft(Vec v, int bits) { return _mm_slli_epi16(v, bits); }
    static Vec both(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec lowNibbles(Vec v) { return _mm_and_si128(v, _mm_set1_epi8(0x0F)); }
    static Vec lookup16(const uint8_t *piece, Vec index) {
        return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const Vec *>(piece)), index);
    }
    // The second group starts where the first one's output ends: with the low two bits of `twos`
    // set, at + 10.
    static void spread(char *at, Vec first, Vec second, uint32_t twos) {
        at = spreadGroup(at, _mm_unpacklo_epi8(first, second), twos & 0xFF);
        spreadGroup(at, _mm_unpackhi_epi8(first, second), twos >> 8);
    }
};

} // namespace

char *latinBlockSse41(const WideTextTables &tables, const uint8_t *data, uint32_t length,
                      uint32_t highs, char *at) {
    return latinBlock(tables, data, length, highs, at);
}

template <bool moreTests>
Converted convertSse41(const WideTextTables &tables, const uint8_t *data, std::size_t count,
                       char *at) {
    return convertBlocks<SseBlock, moreTests>(tables, data, count, at);
}
template Converted convertSse41<false>(const WideTextTables &, const uint8_t *, std::size_t,
                                       char *);
template Converted convertSse41<true>(const WideTextTables &, const uint8_t *, std::size_t, char *);

} // namespace zevimport::wide
