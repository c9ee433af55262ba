// Text of a single-byte code page into UTF-8 many bytes at a time: the step of the delimited
// writers for a run of text between tokens. A block of plain ASCII is copied whole; a block whose
// bytes from 128 on all become two UTF-8 bytes (the accented letters of 1252, 850, 8859-x) has
// their two bytes looked up with byte shuffles in sixteen-entry pieces (only the four of one half
// of the upper half when they all lie in it, none when every output of that half begins with one
// byte, as 1252's letters do) and is spread into place with shuffles; a line-break token in the
// block is converted in the same pass. Any other block (1252's euro, three bytes; TSV's escaped
// backslash, JSON's quote and backslash: a few such bytes 32-127 are each looked for with a
// compare; an odd code page) goes through the byte table a byte at a time, as all text does
// where the CPU lacks the instructions (and in the i386 build). A run may also stop in front of
// a byte from 32 on whose output the table cannot hold (JSON's DEL, six bytes), as in front of a
// token. The kernel is chosen at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zevimport {

// What a kernel works from, made once per code page and format (plain data, so that the
// kernels, each compiled for its instruction set, share nothing else with the rest).
struct WideTextTables {
    uint32_t packed[256] = {}; // a byte's output, up to three bytes, and its length in the top byte
    // For each byte from 128 on whose output is two bytes, those bytes; 0 for the others.
    alignas(32) uint8_t leads[128] = {};
    alignas(32) uint8_t trails[128] = {};
    // For 128-191 and 192-255: the first byte of every output when all are two bytes long and
    // begin with the same, else 0; and whether their second bytes are 0x80 | (byte & 0x3F).
    uint8_t halfLeads[2] = {};
    bool halfLowTrails[2] = {};
    // The bytes 32-127 whose outputs are not themselves and which are no stops (TSV's \; JSON's
    // " and \), the first repeated over the places left; 0 for none.
    uint8_t specials[4] = {};
    // Bytes from 32 on in front of which a run stops, the first repeated; 0 for none.
    uint8_t stops[2] = {};
    uint64_t stopWords[2] = {}; // each stop repeated over a word (0: none)
    bool moreTests = false;     // more than one special, or a stop: the kernels test for them all
    uint8_t lineBreak = 0;      // the token converted as text (its output in packed), or 0
    uint8_t lineBreakBytes[2] = {};
    uint32_t breaksOn = 0;      // all ones when the line-break token is converted, not a stop
    uint32_t twoByteBreaks = 0; // ... into two bytes
    bool highAsIs = false;      // every byte from 128 on comes out as it is (passed-through text)
    bool blocksUsable = false;  // bytes 32-127 come out as they are, but for the specials
};

class WideText {
public:
    enum class Kernel : uint8_t { table, sse41, avx2 };
    // What a run held, as bits of Converted::seen.
    static constexpr uint8_t sawCommaOrQuote = 1;
    static constexpr uint8_t sawQuote = 2;
    static constexpr uint8_t sawHigh = 4;      // a byte from 128 on
    static constexpr uint8_t sawLineBreak = 8; // the line-break token
    struct Converted {                         // two registers
        char *at;                              // behind the output
        uint32_t read;                         // input bytes converted
        uint8_t seen;
    };
    static constexpr std::size_t longestRun = std::size_t{1} << 30; // read at one call at most
    static constexpr std::size_t maxSpecials = 4; // more, and every block goes through the table
    static constexpr std::size_t maxStops = 2;
    using KernelFunction = Converted (*)(const WideTextTables &, const uint8_t *, std::size_t,
                                         char *);
    using LatinFunction = char *(*)(const WideTextTables &, const uint8_t *, uint32_t, uint32_t,
                                    char *);

    WideText() : WideText(std::array<uint32_t, 256>{}) {}
    // `packed` as WideTextTables::packed (bytes below 32 are never looked up, but for
    // `lineBreak`, a token below 32 that the kernels may convert as text into its entry of one
    // or two bytes: 0 for none); `kernel` one of runnable(), the fastest by default; `stops` up
    // to maxStops bytes from 32 on (not looked up either) that end a run as the tokens do.
    explicit WideText(const std::array<uint32_t, 256> &packed, uint8_t lineBreak = 0,
                      Kernel kernel = fastest(), std::string_view stops = {});

    // Converts text from `data` on. It stops at a byte below 32 but the line-break token or at a
    // stop, or in front of the word that holds one (or the line-break token), when fewer than
    // eight of the `count` bytes are left, or after longestRun bytes; it takes all of the first
    // eight when none of them is one. Writes only into [at, at + 3 * count + 4).
    Converted convert(const uint8_t *data, std::size_t count, char *at) const {
        return function_(tables_, data, count < longestRun ? count : longestRun, at);
    }
    // The `length` bytes at `data` in front of a stop (up to sixteen, the sixteen readable),
    // none below 32 and each from 32 to 127 one the table leaves as it is, `highs` the bits of
    // those from 128 on: written, where the output ends given, when all of those are 0xC0-0xFF
    // and the table gives each as Latin-1 does (one first byte, then 0x80 | its low six bits),
    // as the letters of 1252 and 8859-x are. Nullptr, nothing written that counts, for another
    // block, for another table and without SSE4.1. Writes only into [at, at + 32).
    char *convertLatinBlock(const uint8_t *data, uint32_t length, uint32_t highs, char *at) const {
        return latin_ == nullptr ? nullptr : latin_(tables_, data, length, highs, at);
    }
    Kernel kernel() const { return kernel_; }

    static Kernel fastest();
    static std::vector<Kernel> runnable(); // on this CPU, the table first
    static std::string_view name(Kernel kernel);

private:
    WideTextTables tables_;
    Kernel kernel_ = Kernel::table;
    KernelFunction function_ = nullptr;
    LatinFunction latin_ = nullptr;
};

} // namespace zevimport
