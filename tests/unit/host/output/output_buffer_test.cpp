// The output buffer: whatever way the bytes come in (appended, put, written in place with kept
// tails, written large past the buffer), the file or the part receives them whole and in order,
// and a failed write is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "output/output_buffer.h"

namespace zevimport {
namespace {

struct MemoryFile {
    MemoryFile() : file(open_memstream(&data, &size)) {}
    ~MemoryFile() {
        std::fclose(file);
        std::free(data);
    }
    std::string text() {
        std::fflush(file);
        return std::string(data, size);
    }
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *file;
};

// Round `i` of bytes in every way there is; gives what the output should receive of them.
std::string everyWayIn(OutputBuffer &out, int i) {
    const std::string small = "value " + std::to_string(i) + ",";
    out.append(small);
    out.put('\n');
    const std::string large(static_cast<std::size_t>(16 << 10) + static_cast<std::size_t>(i) * 1000,
                            static_cast<char>('a' + i % 26));
    out.write(large);
    out.write(small); // small: through the buffer
    // In place: a value of 100 bytes, the last 10 kept while room is made.
    out.makeRoom(100, 0);
    std::string value(100, static_cast<char>('A' + i % 26));
    std::copy(value.begin(), value.end(), out.data() + out.size());
    out.setSize(out.size() + value.size());
    out.makeRoom(50, 10);
    out.release(3);
    return small + "\n" + large + small + value;
}

TEST(OutputBuffer, EveryWayInKeepsTheOrder) {
    for (const std::size_t capacity : {std::size_t{64}, std::size_t{1} << 20}) {
        SCOPED_TRACE(capacity);
        MemoryFile file;
        std::string expected;
        {
            OutputBuffer out(file.file, capacity);
            for (int i = 0; i < 50; ++i) {
                expected += everyWayIn(out, i);
            }
            EXPECT_TRUE(out.flush());
        }
        EXPECT_TRUE(file.text() == expected);
    }
}

// A part's bytes are taken the way the slices' writers hand them over: after a release that
// keeps an unfinished tail (copied behind what the part holds), after one that keeps nothing
// (the block itself, when the part holds nothing), with a larger room given to the part first
// or none, and the part taken away, or left to collect more.
TEST(OutputBuffer, APartReceivesEveryByteInOrderWhicheverWayItIsHandedOver) {
    for (const std::size_t capacity : {std::size_t{64}, std::size_t{1} << 16}) {
        SCOPED_TRACE(capacity);
        OutputPart part;
        OutputPart spare;
        std::string taken;
        std::string expected;
        {
            OutputBuffer out(part, capacity);
            for (int i = 0; i < 40; ++i) {
                expected += everyWayIn(out, i);
                out.release(i % 3 == 0 ? 0 : 5);
                if (i % 4 == 1) {
                    continue; // the part collects the next round's bytes behind these
                }
                if (i % 5 == 2) {
                    spare.append(std::string(std::size_t{1} << 18, 'x'));
                    spare.clear();
                    part.swap(spare); // an empty part with a larger room
                    taken += spare.view();
                    spare.clear();
                    out.release(0);
                }
                taken += part.view();
                part.clear();
            }
            out.flush();
        }
        taken += part.view();
        EXPECT_TRUE(taken == expected);
    }
}

TEST(OutputBuffer, AFailedWriteIsKept) {
    std::FILE *readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    {
        OutputBuffer out(readOnly, 64);
        out.write(std::string(std::size_t{32} << 10, 'x'));
        EXPECT_TRUE(out.failed());
        EXPECT_NE(out.error(), 0);
        out.append("more");
        EXPECT_FALSE(out.flush());
    }
    std::fclose(readOnly);
}

// zevimport closes its output file once the buffer is finished, and the buffer is destroyed
// later: it must not write to (or flush) the closed file then.
TEST(OutputBuffer, AFinishedBufferLetsGoOfItsFile) {
    MemoryFile file;
    {
        OutputBuffer out(file.file, 64);
        out.append("written");
        EXPECT_TRUE(out.finish());
        EXPECT_EQ(file.text(), "written");
        out.append(" after the end");
        EXPECT_TRUE(out.flush());
    }
    EXPECT_EQ(file.text(), "written");
}

} // namespace
} // namespace zevimport
