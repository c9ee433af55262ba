// The wide-text kernels (host/fast/wide_text.h) against the byte table they replace (the
// `table` kernel: the word-at-a-time loop DelimitedStream had), over 64 KiB of text in code page
// 1252 as the delimited writer meets it: memo-like lines of words with a letter beyond ASCII every
// 4-8 bytes and a line-break token every 40-70 bytes, the same lines in plain ASCII, and short
// values (5-30 bytes) between field breaks. Bytes per second of input. The kernels convert the
// line breaks too; the table stops at them. The `_json` forms run JSON Lines' table (quotes and
// backslashes escaped, DEL a stop) over the same text with a quote or backslash now and then and
// a DEL now and again.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "fast/wide_text.h"
#include "filter_api.h"
#include "output/json_text.h"
#include "zev/host_abi.h"

namespace {

using zevimport::WideText;

constexpr std::size_t textSize = 64 * 1024;

enum class Shape { memoLike, ascii, shortValues };

std::string makeText(Shape shape, bool json) {
    std::mt19937 random(7);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const std::string accented = "\xE9\xE8\xFC\xF6\xE4\xDF\xE7\xF1\xEE\xEF\xE0\xFB";
    std::string text;
    std::size_t nextToken = 40 + random() % 31;
    while (text.size() < textSize) {
        if (shape == Shape::memoLike) {
            const std::size_t plain = 3 + random() % 5;
            for (std::size_t k = 0; k < plain; ++k) text += letters[random() % letters.size()];
            text += accented[random() % accented.size()];
        } else {
            text += random() % 6 == 0 ? ' ' : letters[random() % letters.size()];
        }
        if (json && random() % 12 == 0) text += random() % 2 == 0 ? '"' : '\\';
        if (json && random() % 200 == 0) text += '\x7F';
        if (text.size() >= nextToken) {
            text += static_cast<char>(shape == Shape::shortValues ? ZEV_TOKEN_FIELD_BREAK
                                                                  : ZEV_TOKEN_LINE_BREAK);
            nextToken = text.size() +
                        (shape == Shape::shortValues ? 5 + random() % 26 : 40 + random() % 31);
        }
    }
    text.resize(textSize);
    return text;
}

// A byte's output in 1252, as it stands in a JSON string when `json`, packed for the kernels.
std::array<uint32_t, 256> packed1252(bool json) {
    const auto table = zevimport::loadCharsetTable(zevtest::cstBuildDir() + "/zev1252.cst");
    if (!table) {
        std::fprintf(stderr, "no zev1252.cst in %s; build charset_tables\n",
                     zevtest::cstBuildDir().c_str());
        std::exit(1);
    }
    const zevimport::Utf8Converter converter(*table);
    std::array<uint32_t, 256> packed{};
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        std::string written(converter.utf8Of(byte).data(), converter.lengthOf(byte));
        if (json) {
            std::string quoted;
            zevimport::appendJsonText(quoted, written);
            written = quoted.substr(1, quoted.size() - 2);
        }
        const std::size_t length = written.size() < 3 ? written.size() : 3;
        packed[b] = static_cast<uint32_t>(length) << 24;
        for (std::size_t k = 0; k < length; ++k) {
            packed[b] |= static_cast<uint32_t>(static_cast<uint8_t>(written[k])) << (8 * k);
        }
    }
    packed[ZEV_TOKEN_LINE_BREAK] = packed['\n']; // as the writers have it
    return packed;
}

// The writers' loop around the kernel: a line break is written, another token passed over, a
// byte that is not in a whole word without tokens (or DELs, for JSON) goes through the table
// (DEL as its escape), everything else through the kernel.
void wideTextBench(benchmark::State &state, Shape shape, bool json = false) {
    const auto kernels = WideText::runnable();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= kernels.size()) {
        state.SkipWithError("this CPU lacks the instructions");
        return;
    }
    const std::array<uint32_t, 256> packed = packed1252(json);
    const WideText wide(packed, ZEV_TOKEN_LINE_BREAK, kernels[index], json ? "\x7F" : "");
    const uint64_t stopWord = json ? 0x7F7F7F7F7F7F7F7FULL : 0;
    state.SetLabel(std::string(WideText::name(kernels[index])));
    const std::string text = makeText(shape, json);
    const auto *data = reinterpret_cast<const uint8_t *>(text.data());
    std::vector<char> out(3 * textSize + 64);
    for (auto _ : state) {
        char *at = out.data();
        std::size_t i = 0;
        while (i < textSize) {
            uint64_t word = 0;
            if (i + 8 <= textSize) std::memcpy(&word, data + i, 8);
            const auto hasBelow = [](uint64_t w, uint64_t below) {
                return ((w - below) & ~w & 0x8080808080808080ULL) != 0;
            };
            const bool wholeWord = i + 8 <= textSize && !hasBelow(word, 0x2020202020202020ULL) &&
                                   !(json && hasBelow(word ^ stopWord, 0x0101010101010101ULL));
            if (wholeWord) {
                const WideText::Converted run = wide.convert(data + i, textSize - i, at);
                at = run.at;
                i += run.read;
            } else if (data[i] == ZEV_TOKEN_LINE_BREAK) {
                *at++ = '\n';
                ++i;
            } else if (data[i] < 32) {
                ++i;
            } else if (json && data[i] == 0x7F) {
                std::memcpy(at, "\\u007f", 6);
                at += 6;
                ++i;
            } else {
                const uint32_t piece = packed[data[i++]];
                std::memcpy(at, &piece, 4);
                at += piece >> 24;
            }
        }
        benchmark::DoNotOptimize(at);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(textSize));
}

} // namespace

BENCHMARK_CAPTURE(wideTextBench, memo_like, Shape::memoLike)->DenseRange(0, 2);
BENCHMARK_CAPTURE(wideTextBench, ascii, Shape::ascii)->DenseRange(0, 2);
BENCHMARK_CAPTURE(wideTextBench, short_values, Shape::shortValues)->DenseRange(0, 2);
BENCHMARK_CAPTURE(wideTextBench, memo_like_json, Shape::memoLike, true)->DenseRange(0, 2);
BENCHMARK_CAPTURE(wideTextBench, short_values_json, Shape::shortValues, true)->DenseRange(0, 2);
