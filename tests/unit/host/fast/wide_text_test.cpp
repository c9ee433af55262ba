// The wide-text kernels, each one this CPU runs, against the plain byte loop (each byte's UTF-8
// from the code page, TSV-escaped for TSV, as in a JSON string for JSON, whose DEL stops a run):
// every code page table the build ships and the passed-through form, CSV, TSV and JSON, runs of
// every length up to 100 at every alignment, ending at a token or at the end of the input, over
// text of every byte value, memo-like text, text of the bytes whose outputs are two bytes long,
// and text full of commas, quotes, backslashes and DELs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "encoding/codepage.h"
#include "fast/wide_text.h"
#include "filter_api.h"
#include "output/json_text.h"
#include "output/writers.h"

namespace zevimport {
namespace {

constexpr uint8_t lineBreak = 18; // the token as the kernels may convert it

// The writers whose tables the kernels run on.
enum class Style { csv, tsv, json };
constexpr Style everyStyle[] = {Style::csv, Style::tsv, Style::json};

// Each byte's output as DelimitedStream or JsonLinesStream makes it (the line-break token's that
// of a line break; passed-through bytes from 128 on as they are, in JSON too), and the bytes
// that stop a run (JSON's DEL, whose escape the table cannot hold).
struct Outputs {
    std::string name;
    std::array<std::string, 256> bytes;
    std::array<uint32_t, 256> packed{};
    std::string stops;
    bool usable = true; // no byte the kernels may meet has an output longer than three bytes
};

std::string writtenAs(Style style, const std::string &value, bool passedThroughHigh) {
    std::string written;
    switch (style) {
    case Style::csv: written = value; break;
    case Style::tsv: appendTsvValue(written, value); break;
    case Style::json:
        if (passedThroughHigh) return value;
        appendJsonText(written, value);
        written = written.substr(1, written.size() - 2);
        break;
    }
    return written;
}

Outputs outputsOf(const std::string &name, const Utf8Converter &converter, Style style) {
    Outputs outputs;
    outputs.name = name + (style == Style::csv ? " csv" : style == Style::tsv ? " tsv" : " json");
    outputs.stops = style == Style::json ? "\x7F" : "";
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        const std::string value =
            converter.isPassThrough()
                ? std::string(1, static_cast<char>(byte))
                : std::string(converter.utf8Of(byte).data(), converter.lengthOf(byte));
        std::string written = writtenAs(style, value, converter.isPassThrough() && b >= 128);
        outputs.bytes[b] = written;
        if (b == lineBreak) {
            written = outputs.bytes['\n']; // the token converts as the writers write a line break
            outputs.bytes[b] = written;
        }
        const bool met = (b >= 32 || b == lineBreak) &&
                         outputs.stops.find(static_cast<char>(b)) == std::string::npos;
        outputs.usable = outputs.usable && !(met && written.size() > 3);
        uint32_t packed = static_cast<uint32_t>(written.size() < 3 ? written.size() : 3) << 24;
        for (std::size_t k = 0; k < written.size() && k < 3; ++k) {
            packed |= static_cast<uint32_t>(static_cast<uint8_t>(written[k])) << (8 * k);
        }
        outputs.packed[b] = packed;
    }
    return outputs;
}

std::vector<Outputs> everyTable() {
    std::vector<Outputs> all;
    for (const Style style : everyStyle) {
        all.push_back(outputsOf("passed through", Utf8Converter::passThrough(), style));
    }
    std::vector<std::filesystem::path> paths;
    for (const auto &entry : std::filesystem::directory_iterator(zevtest::cstBuildDir())) {
        if (entry.path().extension() == ".cst") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto &path : paths) {
        const auto table = loadCharsetTable(path.string());
        if (!table) continue;
        const Utf8Converter converter(*table);
        for (const Style style : everyStyle) {
            Outputs outputs = outputsOf(path.filename().string(), converter, style);
            // A table shipped under two names is tried once; one the writers keep from the
            // kernels (JSON's \u2028 of a byte) not at all.
            if (outputs.usable && std::none_of(all.begin(), all.end(), [&](const Outputs &o) {
                    return o.packed == outputs.packed && o.stops == outputs.stops;
                })) {
                all.push_back(std::move(outputs));
            }
        }
    }
    return all;
}

// What the kernels report of the first `read` bytes.
uint8_t seenIn(const uint8_t *data, std::size_t read) {
    uint8_t seen = 0;
    for (std::size_t i = 0; i < read; ++i) {
        const uint8_t byte = data[i];
        if (byte == lineBreak) seen |= WideText::sawLineBreak;
        if (byte == ',' || byte == '"') seen |= WideText::sawCommaOrQuote;
        if (byte == '"') seen |= WideText::sawQuote;
        if (byte >= 128) seen |= WideText::sawHigh;
    }
    return seen;
}

struct Expected {
    std::string text;
    uint8_t seen = 0;
};

// The plain loop over the first `read` bytes.
Expected plainLoop(const Outputs &outputs, const uint8_t *data, std::size_t read) {
    Expected expected;
    for (std::size_t i = 0; i < read; ++i) expected.text += outputs.bytes[data[i]];
    expected.seen = seenIn(data, read);
    return expected;
}

// Texts without tokens but the line-break token, 400 bytes or more each.
std::vector<std::string> texts(const Outputs &outputs, std::mt19937 &random) {
    std::string everyByte;
    for (int round = 0; round < 2; ++round) {
        for (int b = 32; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    }
    // The bytes from `from` on (to 255) whose outputs are two bytes long.
    const auto twoByteFrom = [&](int from) {
        std::string found;
        for (int b = from; b < 256; ++b) {
            if (outputs.bytes[static_cast<std::size_t>(b)].size() == 2) {
                found.push_back(static_cast<char>(b));
            }
        }
        return found.empty() ? std::string("\xE9") : found;
    };
    const std::string twoByte = twoByteFrom(128);
    std::string lowerHalf = twoByte.substr(0, twoByte.find_first_of(twoByteFrom(0xC0)));
    if (lowerHalf.empty()) lowerHalf = twoByte;
    const auto pick = [&](const std::string &from) { return from[random() % from.size()]; };
    const std::string letters = "abcdefghijklmnopqrstuvwxyz ABCDEFG";
    // Letters beyond ASCII every 4-8 bytes, now and then one of three bytes (1252's euro).
    const auto memoLike = [&](const std::string &accents) {
        std::string text;
        while (text.size() < 400) {
            const std::size_t plain = 3 + random() % 6;
            for (std::size_t k = 0; k < plain; ++k) text += pick(letters);
            text += pick(accents);
            if (random() % 40 == 0) text += '\x80';
            if (random() % 60 == 0) text += '\x7F'; // JSON's DEL, a stop
            if (random() % 8 == 0) text += static_cast<char>(lineBreak);
        }
        return text;
    };
    std::string twoBytesOnly, specials, anyHigh;
    while (twoBytesOnly.size() < 400) twoBytesOnly += pick(twoByte);
    while (specials.size() < 400) specials += pick(",\"\\ ab\xE9\xFC\\\\\"\"\x12\x7F");
    while (anyHigh.size() < 400) anyHigh += static_cast<char>(128 + random() % 128);
    // The letters of one half of the upper half (0x80-0xBF, 0xC0-0xFF) alone, as most text in
    // one code page has them.
    return {everyByte,
            memoLike(twoByte),
            memoLike(twoByteFrom(0xC0)),
            memoLike(lowerHalf),
            twoBytesOnly,
            specials,
            anyHigh};
}

// Whether the plain loop over the first `read` bytes of `data` writes [out, end) and sees `seen`
// (the quick test of checkRun, which builds no strings).
bool asThePlainLoop(const Outputs &outputs, const uint8_t *data, std::size_t read, const char *out,
                    const char *end, uint8_t seen) {
    for (std::size_t i = 0; i < read; ++i) {
        const std::string &piece = outputs.bytes[data[i]];
        if (static_cast<std::size_t>(end - out) < piece.size() ||
            std::memcmp(out, piece.data(), piece.size()) != 0) {
            return false;
        }
        out += piece.size();
    }
    return out == end && seen == seenIn(data, read);
}

// One run through `kernel`: the output and what it saw as the plain loop has it, the stop where
// the contract puts it, nothing written outside [at, at + 3 * count + 4).
void checkRun(const WideText &wide, uint8_t converted, const Outputs &outputs, const uint8_t *data,
              std::size_t count) {
    constexpr std::size_t guard = 64;
    std::array<char, 640> out;
    ASSERT_LE(guard + 3 * count + 4 + guard, out.size());
    const auto outEnd = out.begin() + static_cast<std::ptrdiff_t>(guard + 3 * count + 4 + guard);
    std::fill(out.begin(), outEnd, '\x5A');
    char *at = out.data() + guard;
    const WideText::Converted run = wide.convert(data, count, at);
    ASSERT_LE(run.read, count);
    const auto isStop = [&](uint8_t b) {
        return (b < 32 && (b != lineBreak || converted == 0)) ||
               (b >= 32 && outputs.stops.find(static_cast<char>(b)) != std::string::npos);
    };
    ASSERT_LE(run.read, std::find_if(data, data + count, isStop) - data);
    const uint8_t *word = data + run.read;
    ASSERT_TRUE(count - run.read < 8 ||
                std::any_of(word, word + 8, [&](uint8_t b) { return b < 32 || isStop(b); }))
        << "stopped at " << run.read << " of " << count;
    if (!asThePlainLoop(outputs, data, run.read, at, run.at, run.seen)) {
        const Expected expected = plainLoop(outputs, data, run.read);
        ASSERT_EQ(std::string(at, run.at), expected.text) << "read " << run.read;
        ASSERT_EQ(run.seen, expected.seen);
    }
    ASSERT_TRUE(std::all_of(out.begin(), out.begin() + guard, [](char c) { return c == '\x5A'; }));
    ASSERT_TRUE(std::all_of(outEnd - guard, outEnd, [](char c) { return c == '\x5A'; }));
}

// Runs of every length up to 100 at every alignment, alone and with a token and more text
// behind them, each from one of the texts in turn (every text meets every length and every
// alignment, though not in every pair).
void checkRuns(const WideText &wide, uint8_t converted, const Outputs &outputs,
               const std::vector<std::string> &texts) {
    for (std::size_t length = 0; length <= 100; ++length) {
        for (std::size_t align = 0; align < 32; ++align) {
            const std::string &text = texts[(length + align) % texts.size()];
            alignas(32) uint8_t buffer[32 + 100 + 1 + 48];
            uint8_t *data = buffer + align;
            std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(align + length), length, data);
            checkRun(wide, converted, outputs, data, length);
            data[length] = static_cast<uint8_t>(1 + (length + align) % 31);
            std::copy_n(text.begin(), 40, data + length + 1);
            checkRun(wide, converted, outputs, data, length + 41);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(WideText, EveryKernelAsThePlainLoopOverEveryCodePage) {
    const std::vector<Outputs> tables = everyTable();
    ASSERT_GT(tables.size(), 40u);
    std::mt19937 random(20261222);
    for (const Outputs &outputs : tables) {
        const std::vector<std::string> all = texts(outputs, random);
        for (const WideText::Kernel kernel : WideText::runnable()) {
            // The line-break token converted, and a stop.
            for (const uint8_t converted : {lineBreak, uint8_t{0}}) {
                SCOPED_TRACE(outputs.name + ", " + std::string(WideText::name(kernel)) +
                             (converted != 0 ? ", line breaks converted" : ""));
                const WideText wide(outputs.packed, converted, kernel, outputs.stops);
                ASSERT_EQ(wide.kernel(), kernel);
                checkRuns(wide, converted, outputs, all);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// The one-pass writers' short blocks of Latin letters (a name, a word in front of its field
// break): for every table and kernel, blocks of every length up to sixteen whose bytes from 128
// on are 0xC0-0xFF come out as the plain loop has them where the table gives those letters as
// Latin-1 does, and are refused where it does not or a byte is 0x80-0xBF; nothing is written
// behind the 32 bytes.
TEST(WideText, ShortLatinBlocksAsThePlainLoop) {
    std::mt19937 random(20261223);
    std::size_t written = 0;
    for (const Outputs &outputs : everyTable()) {
        bool latin = outputs.bytes[0xC0].size() == 2;
        for (std::size_t b = 0xC0; b < 256; ++b) {
            const std::string &out = outputs.bytes[b];
            latin = latin && out.size() == 2 && out[0] == outputs.bytes[0xC0][0] &&
                    static_cast<uint8_t>(out[1]) == (0x80 | (b & 0x3F));
        }
        for (const WideText::Kernel kernel : WideText::runnable()) {
            SCOPED_TRACE(outputs.name + ", " + std::string(WideText::name(kernel)));
            const WideText wide(outputs.packed, 0, kernel, outputs.stops);
            for (int round = 0; round < 200; ++round) {
                uint8_t block[16];
                for (uint8_t &b : block) {
                    b = static_cast<uint8_t>(random() % 3 == 0 ? 0xC0 + random() % 64
                                                               : 'a' + random() % 26);
                }
                const bool lowHalf = round % 10 == 0;
                if (lowHalf) block[random() % 16] = static_cast<uint8_t>(0x80 + random() % 64);
                const auto length = static_cast<uint32_t>(round % 17);
                uint32_t highs = 0;
                bool anyLow = false;
                for (uint32_t k = 0; k < length; ++k) {
                    highs |= block[k] >= 128 ? 1U << k : 0;
                    anyLow = anyLow || (block[k] >= 0x80 && block[k] < 0xC0);
                }
                std::array<char, 64> out;
                out.fill('Z');
                char *end = wide.convertLatinBlock(block, length, highs, out.data());
                const bool expected = latin && !anyLow && kernel != WideText::Kernel::table;
                ASSERT_EQ(end != nullptr, expected) << round;
                ASSERT_TRUE(
                    std::all_of(out.begin() + 32, out.end(), [](char c) { return c == '\x5A'; }));
                if (end != nullptr) {
                    ASSERT_EQ(std::string(out.data(), end), plainLoop(outputs, block, length).text);
                    ++written;
                }
            }
        }
    }
    if (WideText::runnable().size() > 1) {
        EXPECT_GT(written, 1000u); // without SSE4.1 (the i386 build) every block is refused
    }
}

// The kernels leave nothing to the caller that they could take: a long run goes through to its
// token, and without a token to the last whole word.
TEST(WideText, LongRunsStopAtTheTokenOrTheLastWord) {
    const Outputs outputs = outputsOf("1252-like", Utf8Converter([] {
                                          CharsetTable table;
                                          for (uint16_t b = 0; b < 256; ++b) table.toCommon[b] = b;
                                          table.toCommon[0x80] = 0x20AC;
                                          return table;
                                      }()),
                                      Style::csv);
    std::string text;
    for (int i = 0; text.size() < 3000; ++i) text += i % 7 == 0 ? "caf\xE9 \x80 " : "cr\xE8me, ";
    for (const WideText::Kernel kernel : WideText::runnable()) {
        SCOPED_TRACE(std::string(WideText::name(kernel)));
        const WideText wide(outputs.packed, 0, kernel);
        std::vector<char> out(3 * text.size() + 4);
        const auto *data = reinterpret_cast<const uint8_t *>(text.data());
        const WideText::Converted whole = wide.convert(data, text.size(), out.data());
        EXPECT_EQ(whole.read, text.size() / 8 * 8);
        EXPECT_TRUE(std::string(out.data(), whole.at) == plainLoop(outputs, data, whole.read).text);
        std::string withToken = text;
        withToken[2001] = '\x0D';
        const WideText::Converted cut = wide.convert(
            reinterpret_cast<const uint8_t *>(withToken.data()), withToken.size(), out.data());
        EXPECT_GE(cut.read, 2001u - 7);
        EXPECT_LE(cut.read, 2001u);
    }
}

} // namespace
} // namespace zevimport
