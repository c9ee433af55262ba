// The deletion bytes of a run of records, which tell a sliced import how many records each slice
// delivered and where the table ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "serve/deletion_marks.h"

namespace zevimport {
namespace {

// The records (four bytes each, behind a head of 8 bytes) in a file of their own.
DeletionMarks marksOf(const std::string &records, uint64_t first, uint64_t count) {
    const std::string bytes = std::string(8, 'h') + records;
    std::FILE *file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    const WholeMapping whole(fileno(file));
    const DeletionMarks marks = DeletionMarkReader(whole).read(8 + first * 4, 4, count);
    std::fclose(file);
    return marks;
}

TEST(DeletionMarks, CountTheLiveRecordsUpToTheEndMark) {
    struct Case {
        const char *what;
        std::string records;
        uint64_t first, count;
        uint64_t live;
        bool endMark, whole;
    };
    const Case cases[] = {
        {"live and deleted", " aaa*bbb ccc", 0, 3, 2, false, true},
        {"a run inside the file", " aaa*bbb ccc ddd", 1, 2, 1, false, true},
        {"nothing asked", " aaa", 0, 0, 0, false, true},
        {"the end mark closes the table",
         " aaa\x1A"
         "bbb ccc",
         0, 3, 1, true, true},
        {"the end mark alone at the file's end", " aaa\x1A", 0, 3, 1, true, true},
        {"a file shorter than the run", " aaa bbb", 0, 3, 2, false, false},
        {"a record cut short is not delivered", " aaa bb", 0, 2, 1, false, false},
        {"a run behind the file's end", " aaa", 4, 2, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DeletionMarks marks = marksOf(c.records, c.first, c.count);
        EXPECT_EQ(marks.live, c.live);
        EXPECT_EQ(marks.endMark, c.endMark);
        EXPECT_EQ(marks.whole, c.whole);
    }
}

// Records behind the end the file had when the reader mapped it are read from a mapping of their
// own.
TEST(DeletionMarks, AFileThatGrewIsReadToItsNewEnd) {
    std::FILE *file = std::tmpfile();
    std::fwrite("hhhhhhhh aaa", 1, 12, file);
    std::fflush(file);
    const WholeMapping whole(fileno(file));
    const DeletionMarkReader reader(whole);
    std::fwrite("*bbb ccc\x1A", 1, 9, file);
    std::fflush(file);
    const DeletionMarks grown = reader.read(8, 4, 4);
    std::fclose(file);
    EXPECT_EQ(grown.live, 2u);
    EXPECT_TRUE(grown.endMark);
    EXPECT_TRUE(grown.whole);
}

TEST(DeletionMarks, NoRegularFileIsNoWholeRun) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const WholeMapping pipeMapping(pipeEnds[0]);
    EXPECT_FALSE(DeletionMarkReader(pipeMapping).read(0, 4, 1).whole);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    const WholeMapping none(-1);
    EXPECT_FALSE(DeletionMarkReader(none).read(0, 4, 1).whole);
}

} // namespace
} // namespace zevimport
