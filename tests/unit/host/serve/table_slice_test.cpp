// A table served as a slice of its records: the bytes the slot functions give are the header with
// the slice's record count and then the slice's records, whatever the reads' sizes and seeks, read
// out of mappings or with pread; the counters are in the file's positions; a table from a pipe is
// served whole; and the filter importing a slice gives exactly the slice's part of the whole
// table's token stream.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/parameter_list.h"
#include "dbf_builder.h"
#include "filter_api.h"
#include "serve/file_services.h"
#include "serve/host_services.h"
#include "serve/table_stream.h"
#include "served_calls.h"
#include "test_host.h"

namespace zevimport {
namespace {

namespace fs = std::filesystem;
using served::FileCalls;

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What a slice serves, written out plainly.
std::string servedView(const std::string &file, const TableSlice &slice) {
    std::string view = file.substr(0, std::min<std::size_t>(slice.headerLength, file.size()));
    for (std::size_t i = 4; i < 8 && i < view.size(); ++i) {
        view[i] = static_cast<char>(slice.recordCount >> (8 * (i - 4)));
    }
    const uint64_t start = slice.headerLength + slice.firstRecord * slice.recordLength;
    if (view.size() < slice.headerLength || start >= file.size()) {
        return view;
    }
    return view + file.substr(start, slice.last ? std::string::npos
                                                : slice.recordCount * slice.recordLength);
}

// The file's position a read ending at view position `at` reached.
uint64_t filePositionOf(uint64_t at, const TableSlice &slice) {
    return at <= slice.headerLength ? at
                                    : slice.headerLength + slice.firstRecord * slice.recordLength +
                                          (at - slice.headerLength);
}

// wholeMapping: out of one mapping of the whole table that all slices share.
enum class Reading { mapped, pread, readAhead, wholeMapping };

FileSettings settingsFor(const std::string &path, std::optional<TableSlice> slice,
                         Reading reading) {
    FileSettings files;
    files.tablePath = path;
    files.cstDir = zevtest::cstBuildDir();
    files.slice = slice;
    files.mapFiles = reading == Reading::mapped;
    files.readAhead = reading == Reading::readAhead;
    return files;
}

// A table of 10000 records of 208 bytes (a few of them deleted), two megabytes: a slice in its
// middle lies past the first windows read with pread.
struct SlicedTable : ::testing::Test {
    static constexpr uint32_t records = 10000;
    fs::path dir;
    std::string path;
    uint64_t headerLength = 0;
    uint64_t recordLength = 0;
    std::vector<bool> deleted;

    void SetUp() override {
        char name[] = "/tmp/zevimport-slice-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        path = (dir / "t.dbf").string();
        zevgen::DbfBuilder builder(zevgen::dbase3);
        builder.field("ID", 'C', 200).field("N", 'N', 7);
        for (uint32_t r = 0; r < records; ++r) {
            const zevgen::ValueList values{"record " + std::to_string(r), std::to_string(r)};
            deleted.push_back(r % 97 == 5);
            deleted.back() ? builder.deletedRecord(values) : builder.record(values);
        }
        builder.writeFiles(path);
        headerLength = zevgen::encodeHeader(builder.options(), builder.fields(), 0).size();
        recordLength = zevgen::recordLength(builder.fields());
    }
    void TearDown() override { fs::remove_all(dir); }

    TableSlice slice(uint64_t first, uint32_t count, bool last) const {
        return TableSlice{headerLength, recordLength, first, count, last};
    }
};

struct SliceCase {
    const char *what;
    uint64_t first;
    uint32_t count;
    bool last;
    std::optional<uint64_t> cutTo; // records and bytes of the one cut: the file's size
};

// The view read in pieces of every size, checked read by read against the plain view, with the
// counter after each; then reads across the header's end and seeks anywhere, into the header too.
TEST_F(SlicedTable, ServesTheHeaderWithItsCountAndTheSlicesRecords) {
    const SliceCase cases[] = {
        {"the first slice", 0, 3000, false, {}},
        {"a middle slice", 3000, 4000, false, {}},
        {"the last slice, with the end-of-file byte", 7000, 3000, true, {}},
        {"the last slice of a table cut inside a record", 9000, 1000, true, 9500 * 208 + 57},
        {"a slice longer than what the file holds", 9000, 2000, false, {}},
        {"a slice whose records lie past the file's end", 12000, 100, false, {}},
        {"the last slice, past the file's end", 12000, 100, true, {}},
        {"no records", 5000, 0, false, {}},
    };
    std::mt19937 random(67);
    for (const SliceCase &c : cases) {
        for (const Reading reading :
             {Reading::mapped, Reading::pread, Reading::readAhead, Reading::wholeMapping}) {
            SCOPED_TRACE(std::string(c.what) + ", reading " + std::to_string(int(reading)));
            if (c.cutTo) fs::resize_file(path, headerLength + *c.cutTo);
            const std::string file = fileBytes(path);
            const TableSlice s = slice(c.first, c.count, c.last);
            const std::string view = servedView(file, s);
            const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const WholeMapping whole(descriptor);
            FileSettings settings = settingsFor(path, s, reading);
            if (reading == Reading::wholeMapping) settings.tableMapping = &whole;
            FileServicesHost host(std::move(settings));
            const FileCalls calls(host.slots());
            ASSERT_EQ(calls.open(calls.table, ZEV_MODE_TABLE), 0);

            std::string read;
            for (;;) {
                const uint32_t piece = random() % 4 == 0 ? random() % 70000 : random() % 300;
                const std::string part = calls.readAt(calls.table, read.size(), piece);
                read += part;
                ASSERT_EQ(host.counters().tableBytesRead, filePositionOf(read.size(), s))
                    << read.size();
                if (part.size() < piece) break;
            }
            ASSERT_EQ(read.size(), view.size());
            ASSERT_TRUE(read == view);
            // The count, as the filter reads it.
            const std::string count = calls.readAt(calls.table, 4, 4);
            EXPECT_EQ(static_cast<uint8_t>(count[0]) | static_cast<uint8_t>(count[1]) << 8,
                      c.count);

            for (int i = 0; i < 300; ++i) {
                const auto at = static_cast<uint32_t>(i % 3 == 0 ? headerLength - random() % 40
                                                                 : random() % (view.size() + 1000));
                const uint32_t length = random() % 3000;
                ASSERT_EQ(calls.readAt(calls.table, at, length),
                          view.substr(std::min<std::size_t>(at, view.size()), length))
                    << at << " " << length;
            }
            EXPECT_EQ(host.counters().readError, 0);
            ::close(descriptor);
            if (c.cutTo) SetUp(); // the whole table again
        }
    }
}

// Positions that would overflow are beyond any file: an empty read, not a failed one.
TEST_F(SlicedTable, ASliceBeyondAnyFileReadsAsItsEnd) {
    const uint64_t huge = uint64_t{1} << 40;
    for (const bool last : {false, true}) {
        FileServicesHost host(settingsFor(
            path, TableSlice{headerLength, huge, huge, 4000000000u, last}, Reading::pread));
        const FileCalls calls(host.slots());
        ASSERT_EQ(calls.open(calls.table, ZEV_MODE_TABLE), 0);
        EXPECT_EQ(calls.readAt(calls.table, 0, static_cast<uint32_t>(headerLength + 100)).size(),
                  headerLength);
        EXPECT_EQ(calls.readAt(calls.table, static_cast<uint32_t>(headerLength) + 5, 100), "");
        EXPECT_EQ(host.counters().readError, 0);
    }
}

// A table from a pipe is read once from its start: a slice does not apply to it.
TEST_F(SlicedTable, ATableFromAPipeIsServedWhole) {
    std::string bytes(3000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], bytes.data() + 100, bytes.size() - 100),
              static_cast<ssize_t>(bytes.size() - 100));
    ::close(ends[1]);
    TableStream stream;
    stream.descriptor = ends[0];
    stream.head.assign(bytes.begin(), bytes.begin() + 100);
    FileSettings files = settingsFor(path, TableSlice{32, 10, 5, 2, false}, Reading::mapped);
    files.tableStream = &stream;
    FileServicesHost host(files);
    const FileCalls calls(host.slots());
    ASSERT_EQ(calls.open(calls.table, ZEV_MODE_TABLE), 0);
    EXPECT_TRUE(calls.readRest(calls.table, 777) == bytes);
    EXPECT_EQ(host.counters().tableBytesRead, bytes.size());
}

// An import by the real filter of the table, or of a slice of it, over the host's services.
struct SliceImport {
    zevtest::ImportRun run;
    uint64_t tableBytesRead = 0;
};

SliceImport importOf(const std::string &path, std::optional<TableSlice> slice) {
    FileSettings files = settingsFor(path, slice, Reading::mapped);
    files.threadBound = true; // as the driver has it; the calls come on this thread
    FileServicesHost fileHost(files);
    HostSettings settings;
    settings.threadBound = true;
    HostServicesHost host(settings, nullptr);
    const std::vector<uint8_t> list =
        buildParameterList(fileHost.slots(), host.slots(), -1, Selection{});
    SliceImport result;
    result.run = zevtest::runImport(zevtest::loadedFilter(), list);
    result.tableBytesRead = fileHost.counters().tableBytesRead;
    return result;
}

// The whole table's stream cut at its record breaks: the live records among [first, end).
std::string streamOfRecords(const std::string &whole, const std::vector<bool> &deleted,
                            uint64_t first, uint64_t end) {
    std::vector<std::string> pieces{""};
    for (const char c : whole) {
        if (c == ZEV_TOKEN_RECORD_BREAK) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    std::string stream;
    bool any = false;
    std::size_t piece = 0;
    for (uint64_t r = 0; r < end && r < deleted.size() && piece < pieces.size(); ++r) {
        if (deleted[r]) continue;
        if (r >= first) {
            stream += any ? std::string(1, ZEV_TOKEN_RECORD_BREAK) + pieces[piece] : pieces[piece];
            any = true;
        }
        ++piece;
    }
    return stream;
}

TEST_F(SlicedTable, TheFilterImportsASliceAsItsPartOfTheWholeTable) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the table cut inside record 9501" : "the whole table");
        if (cut) fs::resize_file(path, headerLength + 9500 * recordLength + 57);
        const SliceImport whole = importOf(path, std::nullopt);
        ASSERT_EQ(whole.run.openStatus, ZEV_OPEN_OK);
        const std::string wholeStream = whole.run.stream();
        const struct {
            uint64_t first;
            uint32_t count;
            bool last;
        } slices[] = {{0, 3000, false}, {3000, 4000, false}, {7000, 0, false}, {7000, 3000, true}};
        for (const auto &part : slices) {
            SCOPED_TRACE("records from " + std::to_string(part.first));
            const SliceImport sliced = importOf(path, slice(part.first, part.count, part.last));
            ASSERT_EQ(sliced.run.openStatus, ZEV_OPEN_OK);
            EXPECT_EQ(sliced.run.afterOpen, whole.run.afterOpen); // the field names
            const uint64_t end = part.last ? records : part.first + part.count;
            EXPECT_TRUE(sliced.run.stream() ==
                        streamOfRecords(wholeStream, deleted, part.first, end));
            if (part.last) {
                // Met as the whole table's import meets its end: the same status, the same
                // position reached (the text of a cut table names it).
                EXPECT_EQ(sliced.run.statuses.back(), whole.run.statuses.back());
                EXPECT_EQ(sliced.tableBytesRead, whole.tableBytesRead);
            } else {
                EXPECT_EQ(sliced.run.statuses.back(), ZEV_TOKEN_END);
            }
        }
        EXPECT_EQ(whole.run.statuses.back(), cut ? ZEV_TOKEN_READ_ERROR : ZEV_TOKEN_END);
    }
}

} // namespace
} // namespace zevimport
