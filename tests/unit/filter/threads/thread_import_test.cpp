// Imports of a thread's own (item 67): several at once on threads of their own, beside the
// library's one session, each stream byte for byte the stream of the same table imported alone
// in the library's session; and the life of such a session (close, reopen, failed opens).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "dated_table.h"
#include "dbf_builder.h"
#include "filter/filter_session.h"
#include "filter/pointer_hold.h"
#include "import_fixture.h"
#include "platform/heap.h"
#include "platform/pointer.h"
#include "two_records.h"

namespace {

// The next nothrow operator new (what the filter makes a thread's session with) fails.
std::atomic<bool> failNextNothrowNew{false};

} // namespace

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    if (failNextNothrowNew.exchange(false)) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using zevgen::DbfBuilder;
using zevtest::Bytes;
using zevtest::ImportFixture;
using zevtest::ImportRun;
using zevtest::ParameterList;
using zevtest::ThisThread;
using zevtest::twoRecordTable;
namespace platform = zev::platform;

const Bytes kThreadImportItem{ZEV_TAG_THREAD_IMPORT, 1};

// Four small tables of different layouts, each long enough to take many chunks.
DbfBuilder plainTable() {
    DbfBuilder table(zevgen::dbase3);
    table.field("NAME", 'C', 10).field("AGE", 'N', 3);
    for (int i = 0; i < 400; ++i)
        table.record({"name" + std::to_string(i), std::to_string(i % 1000)});
    return table;
}

DbfBuilder memoTable() {
    DbfBuilder table(zevgen::dbase3Memo);
    table.field("NAME", 'C', 8).field("NOTES", 'M', 10).field("WHEN", 'D', 8);
    for (int i = 0; i < 60; ++i)
        table.record(
            {"n" + std::to_string(i), std::string(300 + 17 * i, char('a' + i % 26)),
             "2020" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "15"});
    return table;
}

DbfBuilder wideTable() {
    DbfBuilder table(zevgen::dbase3);
    table.field("TEXT", 'C', 200).field("MORE", 'C', 120).field("N", 'N', 5);
    for (int i = 0; i < 120; ++i)
        table.record(
            {std::string(150 + i % 50, 't'), std::string(i % 120, 'u'), std::to_string(i)});
    return table;
}

std::vector<DbfBuilder> tables() {
    return {plainTable(), memoTable(), zevtest::datedTable(300), wideTable()};
}

ParameterList allFields(const ImportFixture &fixture) {
    return fixture.list().flag(ZEV_TAG_FIELD_NAMES).flag(ZEV_TAG_ALL_FIELDS);
}

// The table imported alone, in the library's session, with the process's current host.
ImportRun aloneTheOldWay(const DbfBuilder &table) {
    ImportFixture fixture(table);
    return fixture.import(allFields(fixture));
}

void expectSameImport(const ImportRun &run, const ImportRun &expected) {
    EXPECT_EQ(run.openStatus, ZEV_OPEN_OK);
    EXPECT_EQ(run.afterOpen, expected.afterOpen);
    EXPECT_TRUE(run.stream() == expected.stream()) << "the stream differs";
    EXPECT_EQ(run.statuses, expected.statuses);
    EXPECT_FALSE(run.overran);
}

// An import driven call by call into a buffer of its own, for two imports open at once on
// one thread. The stream is the chunks, without the field-name list of the open.
struct OpenImport {
    std::vector<unsigned char> buffer = std::vector<unsigned char>(ZEV_TOKEN_BUFFER_SIZE);
    std::string stream;

    std::uint16_t open(const Bytes &list) {
        std::copy(list.begin(), list.end(), buffer.begin());
        std::uint32_t hostValue = 0;
        return OpenImportFilter(0, &hostValue, buffer.data());
    }
    std::uint16_t next() {
        std::uint16_t status = GetFilterToken();
        if (status != ZEV_TOKEN_END) stream += reinterpret_cast<const char *>(buffer.data());
        return status;
    }
    void drain() {
        while (next() == ZEV_TOKEN_CHUNK) {
        }
    }
};

// Four threads, each with a table of its own, all starting at once; each imports its table a
// few times in a row (open, read, close), through `api`.
void expectEachThreadGetsTheStreamOfItsTable(const zevtest::FilterApi &api) {
    const std::vector<DbfBuilder> all = tables();
    std::vector<ImportRun> expected;
    for (const DbfBuilder &table : all) expected.push_back(aloneTheOldWay(table));

    constexpr int kRounds = 3;
    std::vector<std::vector<ImportRun>> runs(all.size());
    std::vector<int> openFilesAfter(all.size(), -1);
    std::latch start(static_cast<std::ptrdiff_t>(all.size()));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < all.size(); ++t) {
        threads.emplace_back([&, t] {
            ImportFixture fixture(ThisThread{}, all[t]);
            fixture.host.maxReadPiece = 97 + 31 * static_cast<std::uint32_t>(t); // many reads
            const Bytes list = allFields(fixture).raw(kThreadImportItem).bytes();
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                runs[t].push_back(zevtest::runImport(api, list));
            openFilesAfter[t] = fixture.host.openFiles();
        });
    }
    for (std::thread &thread : threads) thread.join();

    for (std::size_t t = 0; t < all.size(); ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        ASSERT_EQ(runs[t].size(), static_cast<std::size_t>(kRounds));
        for (const ImportRun &run : runs[t]) expectSameImport(run, expected[t]);
        EXPECT_EQ(openFilesAfter[t], 0);
    }
}

TEST(ThreadImport, SeveralThreadsAtOnceEachGetTheStreamOfTheirTableAlone) {
    const std::int64_t liveBefore = zev::heapStats().live;
    expectEachThreadGetsTheStreamOfItsTable(zevtest::linkedFilter());
    EXPECT_EQ(zev::heapStats().live, liveBefore) << "every session gave back what it made";
    EXPECT_EQ(zev::session.importOpen, 0) << "the library's session was never touched";
}

// The library loaded with dlopen, as the host loads it: its thread-local state is reached
// through the loader.
TEST(ThreadImport, SeveralThreadsAtOnceThroughTheLoadedModule) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer (GCC 12's) stops this program, which links the filter too, at the loaded
    // library's thread-local storage: it asks for shadow memory of hundreds of terabytes. The
    // same threads run under it through the linked filter above, and zevimport's slices through
    // the loaded one in the end-to-end tests.
    GTEST_SKIP() << "ThreadSanitizer stops at the loaded library's thread-local storage here";
#endif
    expectEachThreadGetsTheStreamOfItsTable(zevtest::loadedFilter());
}

TEST(ThreadImport, TheLibrarySessionRunsBesideThem) {
    const std::vector<DbfBuilder> all = tables();
    const ImportRun mainExpected = aloneTheOldWay(memoTable());
    std::vector<ImportRun> expected;
    for (const DbfBuilder &table : all) expected.push_back(aloneTheOldWay(table));

    std::vector<ImportRun> runs(all.size());
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    std::latch start(static_cast<std::ptrdiff_t>(all.size()) + 1);
    for (std::size_t t = 0; t < all.size(); ++t) {
        threads.emplace_back([&, t] {
            ImportFixture fixture(ThisThread{}, all[t]);
            start.arrive_and_wait();
            // Until the main thread is done, so that the two kinds overlap all the time.
            do runs[t] = fixture.import(allFields(fixture).raw(kThreadImportItem));
            while (!stop.load() && runs[t].stream() == expected[t].stream());
        });
    }
    // The main thread's host is the process's current one: the library's session uses it.
    ImportFixture mainFixture(memoTable());
    mainFixture.host.maxReadPiece = 61;
    start.arrive_and_wait();
    std::vector<ImportRun> mainRuns;
    for (int round = 0; round < 5; ++round)
        mainRuns.push_back(mainFixture.import(allFields(mainFixture)));
    stop.store(true);
    for (std::thread &thread : threads) thread.join();

    for (const ImportRun &run : mainRuns) expectSameImport(run, mainExpected);
    for (std::size_t t = 0; t < all.size(); ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        expectSameImport(runs[t], expected[t]);
    }
}

TEST(ThreadImport, OnTheThreadOfAnOpenLibraryImportTheOwnOneComesBetween) {
    const ImportRun expectedPlain = aloneTheOldWay(plainTable());
    const ImportRun expectedMemo = aloneTheOldWay(memoTable());

    // The library's import, with the process's current host, read halfway.
    ImportFixture outer(plainTable());
    OpenImport library;
    ASSERT_EQ(library.open(allFields(outer).bytes()), ZEV_OPEN_OK);
    for (int call = 0; call < 3; ++call) ASSERT_EQ(library.next(), ZEV_TOKEN_CHUNK);
    {
        // While this host lives, the thread's calls reach it.
        ImportFixture inner(ThisThread{}, memoTable());
        OpenImport own;
        ASSERT_EQ(own.open(allFields(inner).raw(kThreadImportItem).bytes()), ZEV_OPEN_OK);
        EXPECT_EQ(zev::session.importOpen, 1) << "the library's import is still open";
        own.drain();
        EXPECT_EQ(CloseImportFilter(), 0);
        EXPECT_EQ(inner.host.openFiles(), 0);
        EXPECT_TRUE(own.stream == expectedMemo.stream());
    }
    // The close ended the thread's own import only: the library's goes on where it stood.
    EXPECT_EQ(zev::session.importOpen, 1);
    library.drain();
    CloseImportFilter();
    EXPECT_TRUE(library.stream == expectedPlain.stream());
    EXPECT_EQ(outer.host.openFiles(), 0);
}

TEST(ThreadImport, CloseFreesItAndTheThreadOpensAgain) {
    const ImportRun expected = aloneTheOldWay(twoRecordTable());
    const std::int64_t liveBefore = zev::heapStats().live;
    std::thread([&] {
        {
            // A table that is not a table: the open fails, and the close is harmless.
            ImportFixture bad(ThisThread{}, twoRecordTable());
            bad.host.addFile("table.dbf", Bytes{0x77, 1, 2, 3});
            ImportRun run = bad.import(allFields(bad).raw(kThreadImportItem));
            EXPECT_EQ(run.openStatus, ZEV_OPEN_UNKNOWN_VERSION);
            EXPECT_EQ(bad.host.openFiles(), 0);
            EXPECT_EQ(GetFilterToken(), ZEV_TOKEN_END);
            EXPECT_EQ(CloseImportFilter(), 0) << "a second close is harmless too";
        }
        ImportFixture fixture(ThisThread{}, twoRecordTable());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Left open, the import is the thread's: the library's session stays closed.
            ImportRun run = zevtest::runImport(zevtest::linkedFilter(),
                                               allFields(fixture).raw(kThreadImportItem).bytes(),
                                               1000000, false);
            EXPECT_EQ(zev::session.importOpen, 0);
            EXPECT_GT(zev::heapStats().live, liveBefore);
            CloseImportFilter();
            expectSameImport(run, expected);
            EXPECT_EQ(zev::heapStats().live, liveBefore);
        }
        // Closed, the thread's next import without the item is the library's again.
        zevtest::runImport(zevtest::linkedFilter(), allFields(fixture).bytes(), 1000000, false);
        EXPECT_EQ(zev::session.importOpen, 1);
        CloseImportFilter();
        EXPECT_EQ(zev::session.importOpen, 0);
    }).join();
}

TEST(ThreadImport, NoMemoryForTheSessionLeavesTheLibraryImportAlone) {
    const ImportRun expected = aloneTheOldWay(plainTable());
    ImportFixture fixture(plainTable());
    OpenImport library;
    ASSERT_EQ(library.open(allFields(fixture).bytes()), ZEV_OPEN_OK);
    ASSERT_EQ(library.next(), ZEV_TOKEN_CHUNK);

    failNextNothrowNew.store(true);
    OpenImport own;
    EXPECT_EQ(own.open(allFields(fixture).raw(kThreadImportItem).bytes()), ZEV_OPEN_NO_MEMORY);
    EXPECT_FALSE(failNextNothrowNew.load()) << "the session was asked for";
    EXPECT_EQ(GetFilterToken(), ZEV_TOKEN_END) << "there is no import of the thread's own";
    EXPECT_EQ(CloseImportFilter(), 0);

    // The failed open and its close did not touch the library's import.
    library.drain();
    CloseImportFilter();
    EXPECT_TRUE(library.stream == expected.stream());
    EXPECT_EQ(fixture.host.openFiles(), 0);
}

TEST(ThreadImport, ThePointerComesBackWhenTheLastDialogEnds) {
    const platform::HPOINTER before = platform::currentPointer();
    const platform::HPOINTER wait =
        platform::WinQuerySysPointer(platform::HWND_DESKTOP, platform::SPTR_WAIT, false);
    // Two imports whose dialogs overlap: the first one's close must not bring back a pointer
    // while the second still shows the wait pointer, nor the second one's the wait pointer.
    zev::beginPointerHold();
    platform::WinSetPointer(platform::HWND_DESKTOP, wait);
    zev::beginPointerHold();
    zev::endPointerHold();
    EXPECT_EQ(platform::currentPointer(), wait);
    zev::endPointerHold();
    EXPECT_EQ(platform::currentPointer(), before);
}

} // namespace
