// DelimitedStream against the plain reference (delimited_oracle.h) on long runs of text beyond
// ASCII, which it converts many bytes at a time (fast/wide_text.h): memo-like lines in shipped
// code pages (1252 with its three-byte euro, 850, 866), between line breaks, field and record
// breaks, with commas, quotes, backslashes and blanks at the ends, cut into chunks anywhere and
// passed whole.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "delimited_oracle.h"
#include "fast/delimited_stream.h"
#include "filter_api.h"
#include "zev/host_abi.h"

namespace zevimport::oracle {
namespace {

Column textColumn(std::string name) {
    Column c;
    c.name = name;
    c.rawName = std::move(name);
    c.type = 'C';
    c.kind = ColumnKind::text;
    return c;
}

// Records of three values: a name, a memo of lines and a short one, in the code page's bytes.
std::string memoStream(std::mt19937 &random, const std::string &accents, std::size_t records) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz     ";
    const std::string marks = ",\"\\";
    std::string stream;
    for (std::size_t r = 0; r < records; ++r) {
        for (int value = 0; value < 3; ++value) {
            const std::size_t length = value == 1 ? random() % 3000 : random() % 40;
            std::string text;
            while (text.size() < length) {
                const std::size_t plain = 3 + random() % 6; // a letter beyond ASCII every 4-8
                for (std::size_t k = 0; k < plain; ++k) text += letters[random() % letters.size()];
                text += accents[random() % accents.size()];
                if (random() % 30 == 0) text += marks[random() % marks.size()];
                if (value == 1 && random() % 8 == 0)
                    text += static_cast<char>(ZEV_TOKEN_LINE_BREAK);
            }
            if (random() % 10 == 0) text += ' ';
            stream += text;
            if (value < 2) stream += static_cast<char>(ZEV_TOKEN_FIELD_BREAK);
        }
        stream += static_cast<char>(ZEV_TOKEN_RECORD_BREAK);
    }
    return stream;
}

TEST(DelimitedStream, LongRunsBeyondAsciiInShippedCodePages) {
    struct CodePage {
        const char *file;
        std::string accents;
    };
    const std::vector<CodePage> codePages = {
        {"zev1252.cst", "\xE9\xE8\xFC\xF6\xE4\xDF\xE7\xF1\xC9\xA9\x80"}, // 0x80: the euro
        {"zev850.cst", "\x82\x8A\x81\x94\x84\xE1\x87\xA4\x90\xB5\xC9"},
        {"zev866.cst", "\xA0\xA1\xA2\xE0\xE1\xEF\x80\x9F\xB0\xDB"},
    };
    std::mt19937 random(1222);
    const std::vector<Column> columns = {textColumn("NAME"), textColumn("NOTES"),
                                         textColumn("CODE")};
    for (const CodePage &codePage : codePages) {
        const auto table = loadCharsetTable(zevtest::cstBuildDir() + "/" + codePage.file);
        ASSERT_TRUE(table) << codePage.file;
        const Utf8Converter converter(*table);
        for (const Format format : {Format::csv, Format::tsv}) {
            SCOPED_TRACE(std::string(codePage.file) + (format == Format::tsv ? " tsv" : " csv"));
            const Case c{&converter, format, true, columns, true, {"NAME", "NOTES", "CODE"}};
            for (int round = 0; round < 4; ++round) {
                const std::string stream = memoStream(random, codePage.accents, 12);
                std::vector<std::string> chunks;
                for (std::size_t at = 0; at < stream.size();) {
                    const std::size_t length = 1 + random() % 2048;
                    chunks.push_back(stream.substr(at, length));
                    at += length;
                }
                const std::string expected = throughRecords(c, {stream});
                for (const auto &cut : {std::vector<std::string>{stream}, chunks}) {
                    for (const std::size_t capacity : {std::size_t{64}, std::size_t{1} << 20}) {
                        const std::string written =
                            through(c, cut, capacity, false, [&](OutputBuffer &out) {
                                return std::make_unique<DelimitedStream>(out, converter, format,
                                                                         true, columns);
                            });
                        ASSERT_TRUE(written == expected)
                            << cut.size() << " chunks, capacity " << capacity;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace zevimport::oracle
