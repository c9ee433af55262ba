// Hosts bound to a thread: several threads, each with a file and a host services host of its own,
// call the slot functions at the same time as the filter would, while a host current for the
// whole process lives too. Each thread must see its own files, directory, character-set folder,
// messages and counters, and nothing of the others'; a thread without hosts of its own, and the
// process's host, must see none of theirs. Run under ThreadSanitizer too (the tsan preset).
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "serve/file_services.h"
#include "serve/host_services.h"
#include "served_calls.h"
#include "temp_folder.h"

namespace zevimport {
namespace {

namespace fs = std::filesystem;
using served::FileCalls;
using served::HostCalls;

struct ThreadFolder : zevtest::TempFolder {};

// Bytes that differ from thread to thread and from place to place.
std::string contentsOf(int thread, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(thread) * 17) >> 3);
    }
    return bytes;
}

FileSettings settingsFor(const std::string &table, const std::string &tag, bool threadBound) {
    FileSettings files;
    files.tablePath = table;
    files.cstDir = (fs::path(table).parent_path() / ("cst-" + tag)).string();
    files.scriptDir = "/script/" + tag + "/";
    files.threadBound = threadBound;
    return files;
}

HostSettings hostSettingsFor(const std::string &tag, bool threadBound) {
    HostSettings settings;
    settings.datePattern = "dd." + tag;
    settings.threadBound = threadBound;
    return settings;
}

// What one thread saw through the slot functions, with its hosts' records after them.
struct Seen {
    std::string table, memo, directory, datePattern, charsetPath, charset;
    bool blockKept = false;
    FileCounters counters;
    std::vector<std::string> messages, damaged;
    bool globalAfterwards = false;
};

// One thread's import-like use of its own hosts: the table read in pieces and with seeks back,
// its memo file through siblingFile, a character-set table through findFile, blocks, messages.
void useOwnHosts(int thread, const std::string &table, std::barrier<> &together, Seen &seen,
                 const FileServicesHost *global) {
    const std::string tag = "t" + std::to_string(thread);
    {
        FileSettings settings = settingsFor(table, tag, true);
        settings.mapFiles = thread % 2 == 0; // the others read with pread, some of them ahead
        settings.readAhead = thread % 4 == 1;
        FileServicesHost files(std::move(settings));
        HostServicesHost host(hostSettingsFor(tag, true), nullptr);
        together.arrive_and_wait(); // every thread's hosts live from here on
        const FileCalls file(files.slots());
        const HostCalls calls(host.slots());
        ASSERT_EQ(FileServicesHost::current(), &files);
        ASSERT_EQ(HostServicesHost::current(), &host);
        ASSERT_EQ(file.open(file.table, ZEV_MODE_TABLE), 0);
        for (int round = 0; round < 20; ++round) {
            seen.table = file.readAt(file.table, 0, 100);
            seen.table += file.readRest(file.table, 4093);
            calls.message(tag + " round " + std::to_string(round));
        }
        FileObject memo = file.sibling(file.table, ".dbt");
        ASSERT_NE(memo, nullptr);
        ASSERT_EQ(file.open(memo, ZEV_MODE_MEMO), 0);
        seen.memo = file.readRest(memo, 512);
        file.release(memo);
        FileObject charset = file.find(ZEV_FIND_CHARSET, "zev850.cst");
        seen.charsetPath = static_cast<HostFile *>(charset)->path;
        EXPECT_EQ(file.open(charset, ZEV_MODE_CHARSET), 0);
        seen.charset = file.readRest(charset, 100);
        file.release(charset);
        seen.directory = file.directoryText();
        seen.datePattern = calls.datePattern();
        auto *block = static_cast<char *>(calls.allocate(64));
        std::memcpy(block, tag.c_str(), tag.size() + 1);
        together.arrive_and_wait(); // every thread holds a block
        seen.blockKept = tag == block;
        calls.release(block);
        calls.damagedMemo(std::to_string(thread));
        file.close(file.table);
        together.arrive_and_wait(); // no thread's hosts go before all are done
        seen.counters = files.counters();
        seen.messages = host.messages();
        seen.damaged = host.damagedMemoRecords();
    }
    seen.globalAfterwards = FileServicesHost::current() == global && global != nullptr;
}

TEST_F(ThreadFolder, EachThreadIsServedByItsOwnHosts) {
    FileServicesHost global(
        settingsFor(write("global.dbf", "the process's table"), "global", false));
    HostServicesHost globalHost(hostSettingsFor("global", false), nullptr);
    constexpr int threads = 6;
    std::vector<std::string> tables, memos;
    for (int t = 0; t < threads; ++t) {
        // Tables of a few windows of pread (odd sizes), and some read out of mappings.
        tables.push_back(write("t" + std::to_string(t) + ".dbf",
                               contentsOf(t, (std::size_t{1} << 20) * (1 + t % 3) + 777 * t)));
        memos.push_back(contentsOf(100 + t, 3000 + 512 * t));
        write("t" + std::to_string(t) + ".dbt", memos.back());
        fs::create_directory(dir / ("cst-t" + std::to_string(t)));
        write("cst-t" + std::to_string(t) + "/zev850.cst", "the set of t" + std::to_string(t));
    }
    std::barrier together(threads + 1);
    std::vector<Seen> seen(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back(useOwnHosts, t, tables[t], std::ref(together), std::ref(seen[t]),
                             &global);
    }
    together.arrive_and_wait();
    // While they run: a thread of no hosts of its own, as the token pump's, is served by the
    // process's hosts; so is this one.
    std::string otherDirectory;
    std::thread([&] {
        otherDirectory = FileCalls(global.slots()).directoryText();
        HostCalls(globalHost.slots()).message("from a thread of its own");
    }).join();
    EXPECT_EQ(otherDirectory, "/script/global/");
    const FileCalls file(global.slots());
    ASSERT_EQ(file.open(file.table, ZEV_MODE_TABLE), 0);
    EXPECT_EQ(file.readRest(file.table, 5), "the process's table");
    together.arrive_and_wait();
    together.arrive_and_wait();
    for (std::thread &thread : running) {
        thread.join();
    }

    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        const std::string tag = "t" + std::to_string(t);
        const Seen &s = seen[t];
        std::ifstream in(tables[t], std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(s.table == expected) << s.table.size() << " bytes of " << expected.size();
        EXPECT_TRUE(s.memo == memos[t]);
        EXPECT_EQ(s.directory, "/script/" + tag + "/");
        EXPECT_EQ(s.datePattern, "dd." + tag);
        const std::string charsetPath = (dir / ("cst-" + tag) / "zev850.cst").string();
        EXPECT_EQ(s.charsetPath, charsetPath);
        EXPECT_EQ(s.charset, "the set of " + tag);
        EXPECT_TRUE(s.blockKept);
        EXPECT_EQ(s.counters.tableBytesRead, 20 * expected.size());
        EXPECT_TRUE(s.counters.memoAsked);
        EXPECT_EQ(s.counters.memoPath, (dir / (tag + ".dbt")).string());
        EXPECT_EQ(s.counters.charsetsServed, std::vector<std::string>{charsetPath});
        ASSERT_EQ(s.messages.size(), 20u);
        EXPECT_EQ(s.messages.back(), tag + " round 19");
        EXPECT_EQ(s.damaged, std::vector<std::string>{std::to_string(t)});
        EXPECT_TRUE(s.globalAfterwards); // the thread's own host gone, the process's serves it
    }
    // The process's hosts saw only what was theirs.
    EXPECT_EQ(global.counters().tableBytesRead, 19u);
    EXPECT_FALSE(global.counters().memoAsked);
    EXPECT_EQ(globalHost.messages(), std::vector<std::string>{"from a thread of its own"});
    EXPECT_TRUE(globalHost.damagedMemoRecords().empty());
    EXPECT_EQ(FileServicesHost::current(), &global);
    EXPECT_EQ(HostServicesHost::current(), &globalHost);
}

// A thread-bound host made while another of the thread's own lives serves until it goes, then
// the one before serves again; the process's host is not touched by either.
TEST_F(ThreadFolder, ThreadBoundHostsNestOnTheirThread) {
    FileServicesHost global(settingsFor(write("g.dbf", "g"), "global", false));
    std::thread([&] {
        FileServicesHost outer(settingsFor(write("o.dbf", "o"), "outer", true));
        {
            FileServicesHost inner(settingsFor(write("i.dbf", "i"), "inner", true));
            EXPECT_EQ(FileServicesHost::current(), &inner);
            EXPECT_EQ(FileCalls(inner.slots()).directoryText(), "/script/inner/");
        }
        EXPECT_EQ(FileServicesHost::current(), &outer);
        EXPECT_EQ(FileCalls(outer.slots()).directoryText(), "/script/outer/");
    }).join();
    EXPECT_EQ(FileServicesHost::current(), &global);
    {
        // A host for the process made while it lives: it serves every thread, then the first.
        FileServicesHost second(settingsFor(write("s.dbf", "s"), "second", false));
        std::string seen;
        std::thread([&] { seen = FileCalls(second.slots()).directoryText(); }).join();
        EXPECT_EQ(seen, "/script/second/");
    }
    EXPECT_EQ(FileServicesHost::current(), &global);
}

} // namespace
} // namespace zevimport
