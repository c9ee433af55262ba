// Files read out of their mappings: the bytes as they are, across windows and the pages given
// back behind the reader; a file cut under the mapping, which must end as a short read and never
// a crash, on any thread; a file that grows; a bus error anywhere else, which still ends the
// program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/parameter_list.h"
#include "dbf_builder.h"
#include "filter_api.h"
#include "import_fixture.h"
#include "serve/file_services.h"
#include "serve/guarded_copy.h"
#include "serve/host_services.h"
#include "serve/mapped_file.h"
#include "temp_folder.h"
#include "test_host.h"

namespace zevimport {
namespace {

namespace fs = std::filesystem;

const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

std::string patterned(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + seed) >> 5);
    return bytes;
}

struct MappedFolder : zevtest::TempFolder {};

// A file of `pages` pages mapped whole, then cut to `kept` bytes.
struct CutMapping {
    int descriptor = -1;
    uint8_t *base = nullptr;
    std::size_t length = 0;
    CutMapping(const std::string &path, std::size_t pages, std::size_t kept)
        : length(pages * page) {
        descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(descriptor, 0);
        EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(length)), 0);
        void *mapped = mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
        EXPECT_NE(mapped, MAP_FAILED);
        base = static_cast<uint8_t *>(mapped);
        EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(kept)), 0);
    }
    ~CutMapping() {
        munmap(base, length);
        ::close(descriptor);
    }
};

TEST_F(MappedFolder, AFaultInTheCopyIsAFailedCopyOnEveryThread) {
    write("cut", patterned(3 * page, 1));
    CutMapping cut((dir / "cut").string(), 3, page + 10);
    struct sigaction before {};
    sigaction(SIGBUS, nullptr, &before);
    {
        BusErrorGuard guard;
        std::vector<uint8_t> out(2 * page, 0xAA);
        EXPECT_TRUE(copyOutOfMapping(out.data(), cut.base, page));
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(page)),
                  patterned(3 * page, 1).substr(0, page));
        // The page the new end lies in reads on as zeros behind it; the pages past it fault.
        EXPECT_TRUE(copyOutOfMapping(out.data(), cut.base + page, page));
        EXPECT_EQ(out[10], 0);
        EXPECT_FALSE(copyOutOfMapping(out.data(), cut.base + 2 * page, 16));
        EXPECT_FALSE(copyOutOfMapping(out.data(), cut.base + page, 2 * page)); // again, and across
        {
            BusErrorGuard nested; // a second guard, and its end, leave the first one's handler
        }
        bool onThread = true;
        std::thread([&] {
            onThread = copyOutOfMapping(out.data(), cut.base + 2 * page, 1);
        }).join();
        EXPECT_FALSE(onThread);
        EXPECT_TRUE(copyOutOfMapping(out.data(), cut.base, 16));
    }
    struct sigaction after {};
    sigaction(SIGBUS, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler); // the action there was is back
}

TEST_F(MappedFolder, ABusErrorOutsideTheCopyStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write("cut", patterned(3 * page, 2));
    const std::string path = (dir / "cut").string();
    EXPECT_DEATH(
        {
            BusErrorGuard guard;
            CutMapping cut(path, 3, page);
            std::printf("%d\n", static_cast<volatile uint8_t *>(cut.base)[2 * page]);
        },
        "");
    EXPECT_DEATH(
        {
            BusErrorGuard guard;
            raise(SIGBUS);
        },
        "");
}

// Reads at every kind of place against the file: inside one window, across windows, longer
// than a window, behind the pages given back, past the end; windows of 16 pages, pages given
// back every 4.
TEST_F(MappedFolder, ReadsAcrossWindowsGiveTheFileAsItIs) {
    const std::string bytes = patterned(70 * page + 123, 3);
    const int descriptor = ::open(write("file", bytes).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    auto mapped = MappedFile::open(descriptor, 16 * page, 4 * page);
    ASSERT_NE(mapped, nullptr);
    std::mt19937 random(19);
    std::vector<uint8_t> buffer(40 * page);
    uint64_t position = 0;
    for (int i = 0; i < 3000; ++i) {
        switch (random() % 4) {
        case 0: position = random() % (bytes.size() + 2 * page); break; // a seek anywhere
        case 1: position = position > 9 * page ? position - random() % (9 * page) : 0; break;
        default: break; // on from where the last read ended
        }
        const std::size_t count = random() % 10 == 0 ? random() % buffer.size() : random() % 5000;
        std::size_t got = 99;
        ASSERT_TRUE(mapped->read(position, buffer.data(), count, got));
        const std::size_t expected =
            position >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - position);
        ASSERT_EQ(got, expected) << position << " " << count;
        ASSERT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got)),
                  bytes.substr(std::min<std::size_t>(position, bytes.size()), got))
            << position << " " << count;
        position += got;
    }
    mapped.reset();
    ::close(descriptor);
    // Nothing to map: no regular file, or one that is empty.
    EXPECT_EQ(MappedFile::open(::open(dir.c_str(), O_RDONLY | O_CLOEXEC), 16 * page), nullptr);
    const int empty = ::open(write("empty", "").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(MappedFile::open(empty, 16 * page), nullptr);
    ::close(empty);
}

// How a table is read: out of mappings of its own, with pread, or out of a mapping of the whole
// file that another object holds (as the slices of an import share one).
enum class Reading { mapped, pread, wholeMapping };

// A FileServicesHost over the table at `path`, opened.
struct OpenedTable {
    int descriptor;
    WholeMapping whole;
    FileServicesHost host;
    FileObject table;
    ZevReadFile read;
    ZevSeekFile seek;
    FileSettings settingsFor(const std::string &path, Reading reading) const {
        FileSettings settings;
        settings.tablePath = path;
        settings.mapFiles = reading == Reading::mapped;
        settings.tableMapping = reading == Reading::wholeMapping ? &whole : nullptr;
        return settings;
    }
    OpenedTable(const std::string &path, Reading reading)
        : descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), whole(descriptor),
          host(settingsFor(path, reading)),
          table(reinterpret_cast<FileObject>(host.slots()[ZEV_FILE_INPUT])),
          read(reinterpret_cast<ZevReadFile>(host.slots()[ZEV_FILE_READ])),
          seek(reinterpret_cast<ZevSeekFile>(host.slots()[ZEV_FILE_SEEK])) {
        EXPECT_EQ(reinterpret_cast<ZevOpenFile>(host.slots()[ZEV_FILE_OPEN])(table, ZEV_MODE_TABLE),
                  0);
    }
    ~OpenedTable() { ::close(descriptor); }
    OpenedTable(const OpenedTable &) = delete;
    OpenedTable &operator=(const OpenedTable &) = delete;
};

// The table's reads through FileServices when the file changes between them: cut behind the
// reader (in a page, at a page's start, inside the read), the reads behind the cut are short or
// empty, never a fault, and they go on with pread; grown, the new bytes are read.
TEST_F(MappedFolder, TableChangedBetweenReads) {
    struct Case {
        const char *what;
        std::size_t kept;     // the file cut to this many bytes after the first read
        uint32_t at, count;   // the read then
        std::size_t expected; // bytes it gives
    };
    const std::size_t mib = std::size_t{1} << 20;
    const Case cases[] = {
        {"read past the new end", mib, 2 * mib, 4096, 0},
        {"read that the new end cuts", mib + 100, mib + 50, 8192, 50},
        {"read that the new end cuts, in its page", mib + 100, mib + 50, 1000, 50},
        {"read behind the new end, in its page", mib + 100, mib + 200, 100, 0},
        {"read ending at the new end", mib + 100, mib + 100 - 4096 * 2, 4096 * 2, 4096 * 2},
        {"read that ends past the new end by pages", mib, mib - 10, 3 * 4096, 10},
        {"cut to nothing", 0, 4096, 4096, 0},
    };
    const std::string bytes = patterned(3 * mib, 4);
    for (const Reading reading : {Reading::mapped, Reading::pread, Reading::wholeMapping}) {
        const bool mapped = reading != Reading::pread;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", reading " + std::to_string(int(reading)));
            const std::string path = write("t.dbf", bytes);
            OpenedTable opened(path, reading);
            const auto [read, seek, table] = std::tuple(opened.read, opened.seek, opened.table);
            std::vector<char> buffer(4 * mib);
            uint32_t got = 0;
            ASSERT_EQ(read(table, buffer.data(), 4096, &got), 0);
            fs::resize_file(path, c.kept);
            ASSERT_EQ(seek(table, c.at, ZEV_SEEK_START), 0);
            ASSERT_EQ(read(table, buffer.data(), c.count, &got), 0);
            // Read with pread, the window read before the cut still serves what it holds.
            const bool served = !mapped && c.at + c.count <= mib;
            const std::size_t expected = served ? c.count : c.expected;
            ASSERT_EQ(got, expected);
            EXPECT_EQ(std::string(buffer.data(), got), bytes.substr(c.at, got));
            // Back at the file's start, which is there unless the file was cut to nothing (and
            // a window read before the cut still holds it).
            ASSERT_EQ(seek(table, 0, ZEV_SEEK_START), 0);
            ASSERT_EQ(read(table, buffer.data(), 4096, &got), 0);
            EXPECT_EQ(got, served ? 4096 : std::min<std::size_t>(4096, c.kept));
            EXPECT_EQ(opened.host.counters().readError, 0);
            EXPECT_EQ(opened.host.counters().tableBytesRead, 4096 + expected + got);
        }
        SCOPED_TRACE("grown, reading " + std::to_string(int(reading)));
        const std::string path = write("t.dbf", bytes.substr(0, 5000));
        OpenedTable opened(path, reading);
        const auto [read, table] = std::pair(opened.read, opened.table);
        std::vector<char> buffer(3 * mib);
        uint32_t got = 0;
        ASSERT_EQ(read(table, buffer.data(), 4096, &got), 0);
        ASSERT_EQ(read(table, buffer.data(), 4096, &got), 0);
        EXPECT_EQ(got, 5000u - 4096);
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes.substr(5000, 2 * mib);
        ASSERT_EQ(read(table, buffer.data(), static_cast<uint32_t>(buffer.size()), &got), 0);
        ASSERT_EQ(got, 2 * mib);
        EXPECT_EQ(std::string(buffer.data(), got), bytes.substr(5000, 2 * mib));
    }
}

// A whole import by the filter over zevimport's FileServices, the table or the memo file cut
// (to a page's start, or inside a page) while the filter reads it.
struct CutWhileRead {
    ZevReadFile original = nullptr;
    HostFile::Role role = HostFile::Role::table;
    int afterReads = 0;
    std::string path;
    std::size_t kept = 0;
    int reads = 0;
};
CutWhileRead *cutting = nullptr;

uint16_t readThenCut(FileObject object, void *buffer, uint32_t count, uint32_t *bytesRead) {
    CutWhileRead &cut = *cutting;
    if (static_cast<HostFile *>(object)->role == cut.role && ++cut.reads == cut.afterReads) {
        fs::resize_file(cut.path, cut.kept);
    }
    return cut.original(object, buffer, count, bytesRead);
}

struct CutImport {
    zevtest::ImportRun run;
    FileCounters counters;
    std::vector<std::string> damagedMemos;
};

CutImport importCutWhileRead(const std::string &table, CutWhileRead cut) {
    FileSettings files;
    files.tablePath = table;
    files.cstDir = zevtest::cstBuildDir();
    FileServicesHost fileHost(files);
    HostServicesHost host(HostSettings{}, nullptr);
    ZevSlot slots[ZEV_FILE_SERVICES_SLOTS];
    std::copy(fileHost.slots(), fileHost.slots() + ZEV_FILE_SERVICES_SLOTS, slots);
    cut.original = reinterpret_cast<ZevReadFile>(slots[ZEV_FILE_READ]);
    slots[ZEV_FILE_READ] = reinterpret_cast<ZevSlot>(&readThenCut);
    cutting = &cut;
    const std::vector<uint8_t> list = buildParameterList(slots, host.slots(), -1, Selection{});
    CutImport result;
    result.run = zevtest::runImport(zevtest::linkedFilter(), list);
    cutting = nullptr;
    result.counters = fileHost.counters();
    result.damagedMemos = host.damagedMemoRecords();
    return result;
}

TEST_F(MappedFolder, TableCutWhileTheFilterReadsIt) {
    zevgen::DbfBuilder builder(zevgen::dbase3);
    builder.field("ID", 'C', 6).field("N", 'N', 7);
    for (int r = 0; r < 40000; ++r) builder.record({"r" + std::to_string(r), std::to_string(r)});
    const std::string path = (dir / "t.dbf").string();
    const auto expected = builder.expectedRecords();
    const std::size_t header = zevgen::encodeHeader(builder.options(), builder.fields(), 0).size();
    for (const std::size_t kept : {64 * page, 64 * page + 5, 64 * page + page - 1}) {
        SCOPED_TRACE("cut to " + std::to_string(kept));
        builder.writeFiles(path);
        const CutImport cut =
            importCutWhileRead(path, {nullptr, HostFile::Role::table, 3, path, kept});
        ASSERT_EQ(cut.run.openStatus, ZEV_OPEN_OK);
        // Ended as a cut table (unless the cut fell between records: 64 pages and 5 bytes):
        // the host's read failed in nothing, the filter's read came short.
        const bool inRecord = (kept - header) % 14 != 0;
        EXPECT_EQ(cut.run.statuses.back(), inRecord ? ZEV_TOKEN_READ_ERROR : ZEV_TOKEN_END);
        EXPECT_EQ(cut.counters.readError, 0);
        // The records before the cut arrive, the one it goes through does not.
        const auto values = zevtest::valuesOf(cut.run);
        const std::size_t whole = (kept - header) / 14;
        ASSERT_EQ(values.size(), whole);
        EXPECT_TRUE(std::equal(values.begin(), values.end(), expected.begin()));
    }
}

TEST_F(MappedFolder, MemoFileCutWhileTheFilterReadsIt) {
    zevgen::DbfBuilder builder(zevgen::dbase3);
    builder.field("ID", 'C', 6).field("NOTES", 'M', 10);
    for (int r = 0; r < 3000; ++r) {
        builder.record({"r" + std::to_string(r), std::string(600 + r % 300, 'a' + r % 26)});
    }
    const std::string path = (dir / "t.dbf").string();
    const std::string memo = (dir / "t.dbt").string();
    // Memo r takes blocks 1 + 2r and 2 + 2r: the cuts go through memo 999 at its second block's
    // start (a page's start) and through memo 1500 300 bytes in (inside a page: the rest of that
    // page reads as zeros, which must not pass for the memo's end).
    const std::pair<std::size_t, std::size_t> cuts[] = {{999, 250 * page},
                                                        {1500, (1 + 2 * 1500) * 512 + 300}};
    for (const auto &[through, kept] : cuts) {
        SCOPED_TRACE("memo file cut to " + std::to_string(kept));
        // What the filter gives when the memo file was cut before the import.
        builder.writeFiles(path);
        fs::resize_file(memo, kept);
        const CutImport before =
            importCutWhileRead(path, {nullptr, HostFile::Role::memo, 0, memo, 0});
        ASSERT_EQ(before.run.statuses.back(), ZEV_TOKEN_END);
        ASSERT_EQ(before.damagedMemos, std::vector<std::string>{std::to_string(through + 1)});

        builder.writeFiles(path);
        const CutImport cut =
            importCutWhileRead(path, {nullptr, HostFile::Role::memo, 20, memo, kept});
        ASSERT_EQ(cut.run.openStatus, ZEV_OPEN_OK);
        EXPECT_EQ(cut.run.statuses.back(), ZEV_TOKEN_END);
        EXPECT_EQ(cut.counters.readError, 0);
        EXPECT_EQ(zevtest::valuesOf(cut.run), zevtest::valuesOf(before.run));
        EXPECT_EQ(cut.damagedMemos, before.damagedMemos);
    }
}

} // namespace
} // namespace zevimport
