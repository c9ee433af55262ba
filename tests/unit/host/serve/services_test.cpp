// FileServices and HostServices of zevimport: item lists, command packets of the dialog, files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "serve/file_services.h"
#include "serve/host_services.h"
#include "serve/item_list.h"
#include "table/sibling_files.h"
#include "temp_folder.h"

namespace zevimport {
namespace {

namespace fs = std::filesystem;

// A packet as the filter lays it out: lists from newItemList's layout, inline arguments.
struct Packet {
    // Zeroed first, so packet fields that the constructor leaves alone start from a known value.
    CommandPacket packet{};
    explicit Packet(uint16_t kind) {
        packet.kind = kind;
        for (ItemList *list : {&packet.arguments, &packet.results}) {
            // newItemList hands back a heap block whose area and offsets are allocations of their
            // own. The struct copy below takes over those pointers, so the packet owns them from
            // then on.
            ItemList *fresh = newItemList();
            *list = *fresh;
            // Frees just the outer block. deleteItemList would also free the area and the offsets,
            // which the copy in the packet now points to.
            std::free(fresh);
        }
    }
    // The lists themselves are members, so just their parts are freed. A Packet must not be
    // copied: both copies would free the same parts.
    ~Packet() {
        freeItemListParts(packet.arguments);
        freeItemListParts(packet.results);
    }
    // Writes straight into the inline slot at index count, so the order of the chained calls is
    // the order of the arguments. The tests put the command code first and its text second. There
    // is no bound check here, so callers must stay within the inline slots.
    Packet &shortArgument(uint16_t value) {
        ItemList &list = packet.arguments;
        list.inlineItems[list.count] = InlineItem{ZEV_ITEM_SHORT, value, 0};
        ++list.count;
        return *this;
    }
    // Goes through appendStringItem, which may grow the area. A failed append is recorded as a
    // test failure, but the chain carries on.
    Packet &stringArgument(std::string_view text) {
        EXPECT_TRUE(appendStringItem(packet.arguments, text));
        return *this;
    }
};

TEST(ItemLists, NewListHasTheExpectedLayout) {
    ItemList *list = newItemList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->areaUsed, 0);
    // These starting sizes matter to the growth test below, which has to exceed both the 32 bytes
    // and the 6 offset slots.
    EXPECT_EQ(list->areaSize, 32);
    EXPECT_EQ(list->offsetSlots, 6);
    EXPECT_NE(list->area, nullptr);
    EXPECT_NE(list->offsets, nullptr);
    EXPECT_EQ(list->overflow, nullptr);
    for (const InlineItem &item : list->inlineItems) {
        EXPECT_EQ(item.type, 0);
    }
    list->overflow = newItemList(); // the chain is freed with it
    deleteItemList(list);
}

// Twelve strings go in: the 300 characters outgrow the 32-byte area, and the twelve items outgrow
// the 6 offset slots. Earlier items must still read back after both have grown.
TEST(ItemLists, StringsGrowTheAreaAndKeepTheInvariants) {
    ItemList *list = newItemList();
    const std::string longText(300, 'n');
    ASSERT_TRUE(appendStringItem(*list, "button"));
    ASSERT_TRUE(appendStringItem(*list, longText));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(appendStringItem(*list, "x"));
    }
    EXPECT_LE(list->areaUsed, list->areaSize);
    EXPECT_LE(list->areaSize, ZEV_ITEM_AREA_LIMIT);
    EXPECT_GE(list->offsetSlots, list->count);
    EXPECT_EQ(readStringItem(*list, 0), "button");
    EXPECT_EQ(readStringItem(*list, 1), longText);
    // The last of the twelve items: "button" is 0, the long text is 1, and the ten "x" strings are
    // 2 to 11.
    EXPECT_EQ(readStringItem(*list, 11), "x");
    // The layout of a string item: type 3, n + 1, the characters, NUL, even size.
    EXPECT_EQ(list->area[0], 3);
    // "button" has 6 characters, and the stored length counts the NUL as well, hence 7.
    EXPECT_EQ(list->area[2], 7);
    // Item 0 takes 2 bytes of type, 2 of length, 6 characters and a NUL. That makes 11, rounded up
    // to 12, where item 1 starts.
    EXPECT_EQ(list->offsets[1], 12);
    // An index equal to count gives no value, and neither does asking for a short where a string
    // is stored.
    EXPECT_FALSE(readStringItem(*list, 12));
    EXPECT_FALSE(readShortItem(*list, 0));
    deleteItemList(list);
}

TEST(ItemLists, ReadingIsBoundedByTheList) {
    ItemList *list = newItemList();
    ASSERT_TRUE(appendStringItem(*list, "abc"));
    // Together with the next line this makes the little-endian length 0x7FFF, or 32767, in an area
    // of 32 bytes. The text must still come back as "abc".
    list->area[2] = 0xFF; // a length beyond the area
    list->area[3] = 0x7F;
    EXPECT_EQ(readStringItem(*list, 0), "abc");
    // The one item uses 8 bytes of the area: 2 of type, 2 of length, "abc" and its NUL. An offset
    // of 200 is therefore refused outright instead of being shortened.
    list->offsets[0] = 200; // an offset beyond what is used
    EXPECT_FALSE(readStringItem(*list, 0));
    // Index 7 is now below count but beyond the 6 offset slots, so a reader that checks the index
    // against count alone would run off the offsets.
    list->count = 9; // offsets it does not have
    EXPECT_FALSE(readStringItem(*list, 7));
    deleteItemList(list);
}

TEST(ItemLists, OverflowListsAreFollowed) {
    ItemList *list = newItemList();
    // The first list gets an inline item, filled in by hand, so that the string and the short end
    // up in different lists of the chain.
    list->inlineItems[0] = InlineItem{ZEV_ITEM_SHORT, 95, 0};
    list->count = 1;
    list->overflow = newItemList();
    ASSERT_TRUE(appendStringItem(*list, "fields")); // goes to the overflow list
    // The append left the first list alone. Indexes run on through the chain: with one item here,
    // index 1 is item 0 of the overflow list.
    EXPECT_EQ(list->count, 1);
    EXPECT_EQ(readShortItem(*list, 0), 95);
    EXPECT_EQ(readStringItem(*list, 1), "fields");
    deleteItemList(list);
}

struct DialogHost : ::testing::Test {
    // Each path the host passes to the dialog callback, in order. It is declared before host, as
    // is answer, so both exist before the callback that uses them.
    std::vector<std::string> paths;
    // The status of the run, then the values that the host later returns for "button" and
    // "fields".
    DialogValues answer{1, "selected", "NAME,AGE"};
    // The callback reads answer when it is called, so a test can replace it at any time before it
    // sends the run command.
    HostServicesHost host{HostSettings{}, [this](const std::string &path) {
                              paths.push_back(path);
                              return answer;
                          }};
};

TEST_F(DialogHost, AnswersTheNinePackets) {
    Packet run(ZEV_PACKET_KIND_QUERY);
    run.shortArgument(commandRunScript).stringArgument("/opt/zev/zevdbasw.xsk");
    // Running the script calls the callback at once, and the host keeps its answer. The later
    // packets are served from that answer through the same host.
    host.runCommand(run.packet);
    ASSERT_EQ(paths, std::vector<std::string>{"/opt/zev/zevdbasw.xsk"});
    // The status comes back as an inline pair whose first half is the 1 from answer.
    const InlineItem &status = run.packet.results.inlineItems[0];
    EXPECT_EQ(status.type, ZEV_ITEM_PAIR);
    EXPECT_EQ(status.first, 1);
    EXPECT_EQ(run.packet.results.count, 1);

    // Packets of the simple kind get no result item.
    for (uint16_t code : {101, 57}) {
        Packet frame(ZEV_PACKET_KIND_SIMPLE);
        frame.shortArgument(1).shortArgument(code);
        host.runCommand(frame.packet);
        EXPECT_EQ(frame.packet.results.count, 0);
    }
    Packet button(ZEV_PACKET_KIND_QUERY);
    button.shortArgument(commandGetValue).stringArgument("button");
    host.runCommand(button.packet);
    EXPECT_EQ(readStringItem(button.packet.results, 0), "selected");

    // Dropping one value must leave the others: "fields" is still answered afterwards.
    Packet dropButton(ZEV_PACKET_KIND_QUERY);
    dropButton.shortArgument(commandDropValue).stringArgument("button");
    host.runCommand(dropButton.packet);

    Packet fields(ZEV_PACKET_KIND_QUERY);
    fields.shortArgument(commandGetValue).stringArgument("fields");
    host.runCommand(fields.packet);
    EXPECT_EQ(readStringItem(fields.packet.results, 0), "NAME,AGE");
    // One run of the dialog served the whole sequence; asking for values does not open it again.
    EXPECT_EQ(host.dialogRuns(), 1u);
}

TEST_F(DialogHost, CancelledDialogReportsStatusZero) {
    // A default DialogValues stands for a dialog that was cancelled. It has to be set before the
    // run command, which is when the callback returns it.
    answer = DialogValues{};
    Packet run(ZEV_PACKET_KIND_QUERY);
    run.shortArgument(commandRunScript).stringArgument("x");
    host.runCommand(run.packet);
    EXPECT_EQ(run.packet.results.inlineItems[0].first, 0);
    Packet button(ZEV_PACKET_KIND_QUERY);
    button.shortArgument(commandGetValue).stringArgument("button");
    host.runCommand(button.packet);
    EXPECT_EQ(readStringItem(button.packet.results, 0), "");
}

TEST(HostSlots, LocaleSettingsAndMessages) {
    HostSettings settings;
    settings.datePattern = "dd.MM.yyyy";
    settings.decimalSeparator = ',';
    CharsetTable table = identityCharsetTable();
    // One byte is remapped before the converter is built: 0x81 becomes U+00FC, which is C3 BC in
    // UTF-8. The message check below relies on this.
    table.toCommon[0x81] = 0x00FC;
    settings.messageConverter = Utf8Converter(table);
    // No dialog callback is needed, as this test sends no command packet.
    HostServicesHost host(settings, nullptr);
    std::vector<std::string> shown;
    host.onMessage = [&](const std::string &text) { shown.push_back(text); };
    const ZevSlot *slots = host.slots();

    char pattern[32];
    reinterpret_cast<ZevDateFormat>(slots[ZEV_HOST_DATE_FORMAT])(pattern, sizeof pattern);
    EXPECT_STREQ(pattern, "dd.MM.yyyy");
    // Too small for the pattern on purpose: four characters fit beside the NUL, so "dd.MM.yyyy" is
    // cut to "dd.M".
    char small[5];
    reinterpret_cast<ZevDateFormat>(slots[ZEV_HOST_DATE_FORMAT])(small, sizeof small);
    EXPECT_STREQ(small, "dd.M");
    // The separator is taken from the pattern passed in, here the full one read above.
    EXPECT_EQ(reinterpret_cast<ZevDateSeparatorOf>(slots[ZEV_HOST_DATE_SEPARATOR_OF])(pattern),
              '.');
    char decimal[2];
    reinterpret_cast<ZevDecimalSeparator>(slots[ZEV_HOST_DECIMAL_SEPARATOR])(decimal,
                                                                             sizeof decimal);
    EXPECT_STREQ(decimal, ",");
    // The text arrives in the table's charset and reaches onMessage as UTF-8. The title is not
    // part of what onMessage receives.
    reinterpret_cast<ZevShowMessage>(slots[ZEV_HOST_SHOW_MESSAGE])(
        0, "K\x81HL - Is not a valid field", "dBase Import", 0, 16);
    EXPECT_EQ(shown, std::vector<std::string>{"K\xC3\xBCHL - Is not a valid field"});
    void *block = reinterpret_cast<ZevAllocate>(slots[ZEV_HOST_ALLOCATE])(16);
    EXPECT_NE(block, nullptr);
    // Memory from the allocate slot goes back through the host's own release slot.
    reinterpret_cast<ZevRelease>(slots[ZEV_HOST_RELEASE])(block);
    for (int slot = 0; slot < ZEV_HOST_SERVICES_SLOTS; ++slot) {
        // Slots outside this list must stay zero, so serving another one means adding its number
        // here.
        const bool served = slot == 0 || slot == 18 || slot == 19 || slot == 20 || slot == 21 ||
                            slot == 26 || slot == 32 || slot == 39 || slot == 40;
        EXPECT_EQ(slots[slot] != 0, served) << slot;
    }
}

// Gives the tests a suite name of their own on top of the shared temporary folder.
struct Folder : zevtest::TempFolder {};

// The FileServices slots of a host, as the filter calls them.
struct FileCalls {
    explicit FileCalls(const ZevSlot *slots)
        : open(reinterpret_cast<ZevOpenFile>(slots[ZEV_FILE_OPEN])),
          read(reinterpret_cast<ZevReadFile>(slots[ZEV_FILE_READ])),
          seek(reinterpret_cast<ZevSeekFile>(slots[ZEV_FILE_SEEK])),
          find(reinterpret_cast<ZevFindFile>(slots[ZEV_FILE_FIND])),
          release(reinterpret_cast<ZevReleaseFile>(slots[ZEV_FILE_RELEASE])),
          sibling(reinterpret_cast<ZevSiblingFile>(slots[ZEV_FILE_SIBLING])),
          table(reinterpret_cast<FileObject>(slots[ZEV_FILE_INPUT])) {}
    // The order of these members is part of the interface: a test below unpacks them by position
    // with a structured binding, so moving one would silently rename the others or break the
    // build.
    ZevOpenFile open;
    ZevReadFile read;
    ZevSeekFile seek;
    ZevFindFile find;
    ZevReleaseFile release;
    ZevSiblingFile sibling;
    // An object rather than a function: the input table itself, passed as first argument to open,
    // read, seek and sibling.
    FileObject table;
};

TEST_F(Folder, SiblingFoundWhateverTheCaseOfItsName) {
    write("table.dbf", "x");
    write("TABLE.DBT", "memo");
    EXPECT_EQ(findSiblingPath((dir / "table.dbf").string(), ".dbt"), (dir / "TABLE.DBT").string());
    // No memo file exists for this table. The path returned then follows the case of the table's
    // own extension, so .DBF gives .DBT.
    write("other.DBF", "x");
    EXPECT_EQ(findSiblingPath((dir / "other.DBF").string(), ".dbt"), (dir / "other.DBT").string());
    // With no extension to replace, the requested one is appended as given.
    EXPECT_EQ(findSiblingPath((dir / "noext").string(), ".dbt"), (dir / "noext.dbt").string());
}

TEST_F(Folder, FileServicesReadTheTableAndServeTheTableTextSet) {
    write("t.dbf", "0123456789");
    write("zev850.cst", "code page 850");
    write("zev437.cst", "code page 437");
    FileSettings settings;
    settings.tablePath = (dir / "t.dbf").string();
    settings.cstDir = dir.string();
    settings.scriptDir = "/usr/share/zev";
    settings.tableTextCharset = (dir / "zev850.cst").string();
    FileServicesHost host(settings);
    const ZevSlot *slots = host.slots();
    const auto [open, read, seek, find, release, sibling, table] = FileCalls(slots);

    ASSERT_EQ(open(table, ZEV_MODE_TABLE), 0);
    char buffer[16] = {};
    // A value no read here can return, so the check shows that read really stored its count.
    uint32_t got = 99;
    ASSERT_EQ(read(table, buffer, 4, &got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Two of the ten bytes are left after offset 8, so a request for 16 succeeds with 2.
    ASSERT_EQ(seek(table, 8, ZEV_SEEK_START), 0);
    ASSERT_EQ(read(table, buffer, 16, &got), 0);
    EXPECT_EQ(got, 2u);
    ASSERT_EQ(read(table, buffer, 16, &got), 0);
    EXPECT_EQ(got, 0u); // the end: success with nothing read
    // The three reads delivered 4, 2 and 0 bytes.
    EXPECT_EQ(host.counters().tableBytesRead, 6u);

    // The init capture copies the function pointer, since a lambda may not capture a structured
    // binding directly before C++20.
    const auto readAll = [readFile = read](FileObject file) {
        char text[64] = {};
        uint32_t count = 0;
        readFile(file, text, sizeof text, &count);
        return std::string(text, count);
    };
    // Neither name exists in the folder, yet both must deliver the file chosen as
    // tableTextCharset.
    for (const char *name : {"zev65535.cst", "zevw3ans.cst"}) {
        FileObject set = find(ZEV_FIND_CHARSET, name);
        ASSERT_EQ(open(set, ZEV_MODE_CHARSET), 0);
        // Opening the object again while it is open succeeds, and the text still reads from its
        // start.
        EXPECT_EQ(open(set, ZEV_MODE_CHARSET_MORE), 0);
        EXPECT_EQ(readAll(set), "code page 850") << name;
        release(set);
    }
    // A charset file that does exist under cstDir is served as itself, not replaced by the chosen
    // one.
    FileObject other = find(ZEV_FIND_CHARSET, "zev437.cst");
    ASSERT_EQ(open(other, ZEV_MODE_CHARSET), 0);
    EXPECT_EQ(readAll(other), "code page 437");
    release(other);
    for (const char *bad : {"../t.dbf", "zev999.cst"}) {
        // find returns an object even for a name it cannot serve. The failure shows at open, and
        // the object still has to be released.
        FileObject missing = find(ZEV_FIND_CHARSET, bad);
        EXPECT_NE(open(missing, ZEV_MODE_CHARSET), 0) << bad;
        release(missing);
    }

    // The folder has no memo file. As with find, sibling gives an object anyway, and the failed
    // open is what sets memoOpenFailed.
    FileObject memo = sibling(table, ".dbt");
    EXPECT_NE(open(memo, ZEV_MODE_MEMO), 0);
    EXPECT_TRUE(host.counters().memoOpenFailed);
    release(memo);

    char directory[ZEV_DIRECTORY_SIZE];
    reinterpret_cast<ZevGetDirectory>(slots[ZEV_FILE_DIRECTORY])(directory);
    // The slash at the end is added by the host; scriptDir was given without one.
    EXPECT_STREQ(directory, "/usr/share/zev/");
}

TEST_F(Folder, MemoOptionOverridesTheSibling) {
    write("t.dbf", "x");
    write("notes.bin", "memo text");
    FileSettings settings;
    settings.tablePath = (dir / "t.dbf").string();
    // The name shares neither stem nor extension with the table, so a successful open can come
    // from this setting alone.
    settings.memoPath = (dir / "notes.bin").string();
    FileServicesHost host(settings);
    const ZevSlot *slots = host.slots();
    auto table = reinterpret_cast<FileObject>(slots[ZEV_FILE_INPUT]);
    FileObject memo = reinterpret_cast<ZevSiblingFile>(slots[ZEV_FILE_SIBLING])(table, ".dbt");
    EXPECT_EQ(reinterpret_cast<ZevOpenFile>(slots[ZEV_FILE_OPEN])(memo, ZEV_MODE_MEMO), 0);
    EXPECT_FALSE(host.counters().memoOpenFailed);
    reinterpret_cast<ZevReleaseFile>(slots[ZEV_FILE_RELEASE])(memo);
}

TEST_F(Folder, TableThatCannotBeOpenedKeepsItsReason) {
    FileSettings settings;
    settings.tablePath = (dir / "absent.dbf").string();
    FileServicesHost host(settings);
    auto table = reinterpret_cast<FileObject>(host.slots()[ZEV_FILE_INPUT]);
    EXPECT_NE(reinterpret_cast<ZevOpenFile>(host.slots()[ZEV_FILE_OPEN])(table, ZEV_MODE_TABLE), 0);
    // The open slot just reports failure, while the counters keep the errno behind it.
    EXPECT_EQ(host.counters().tableOpenError, ENOENT);
}

} // namespace
} // namespace zevimport

namespace zevimport {
namespace {

// Reads of a file larger than the table's window, at positions and of sizes that start inside,
// end inside, straddle and exceed the window, and reach past the end, against the file itself;
// then a pipe, which reads on and cannot seek elsewhere, and a folder, whose read fails with its
// reason.
TEST_F(Folder, ReadsThroughTheWindowGiveTheFileAsItIs) {
    std::string bytes(3 * (1 << 20) + 777, '\0');
    // Neighbouring bytes differ (0, 247, 238, 230 and so on), so data shifted by a byte or two
    // does not compare equal.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
    write("big.dbf", bytes);
    // Out of the file's mappings, and read with pread both with the next window read ahead on a
    // thread of its own and without.
    for (const int way : {0, 1, 2}) {
        const bool mapped = way == 0;
        const bool readAhead = way == 2;
        SCOPED_TRACE(mapped ? "mapped" : readAhead ? "read ahead" : "read in place");
        FileSettings settings;
        settings.tablePath = (dir / "big.dbf").string();
        settings.mapFiles = mapped;
        settings.readAhead = readAhead;
        // A new host for each way, so no position or buffered data carries over from the one
        // before.
        FileServicesHost host(settings);
        const FileCalls calls(host.slots());
        const auto open = calls.open;
        const auto read = calls.read;
        const auto seek = calls.seek;
        const auto table = calls.table;
        ASSERT_EQ(open(table, ZEV_MODE_TABLE), 0);
        const uint32_t mib = 1 << 20;
        // The file has 3146505 bytes. The read at 2 MiB + 5 is cut to 1049348, the one 3 bytes
        // before the end gives 3, and the one beyond the end succeeds with 0. The order matters
        // too, as it jumps back and forth between distant positions.
        const std::pair<uint32_t, uint32_t> reads[] = {
            {0, 4096},
            {4096, 4096},
            {mib - 10, 20},
            {100, 3 * mib},
            {5, 1},
            {mib, 0},
            {2 * mib + 5, 2 * mib},
            {static_cast<uint32_t>(bytes.size()) - 3, 10},
            {static_cast<uint32_t>(bytes.size()) + 100, 10},
            {512, 512},
            {1024, 512},
            {0, 1}};
        std::vector<char> buffer(4 * mib);
        for (const auto &[offset, count] : reads) {
            ASSERT_EQ(seek(table, offset, ZEV_SEEK_START), 0);
            uint32_t got = 99;
            ASSERT_EQ(read(table, buffer.data(), count, &got), 0) << offset;
            // The first case keeps the unsigned subtraction from wrapping when the offset lies
            // beyond the end.
            const std::size_t expected =
                offset >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - offset);
            ASSERT_EQ(got, expected) << offset << " " << count;
            // substr throws for a start beyond the size, so the offset is clamped for the read
            // past the end.
            EXPECT_EQ(std::string(buffer.data(), got),
                      bytes.substr(std::min<std::size_t>(offset, bytes.size()), got))
                << offset << " " << count;
        }
        // Without a seek, a read goes on where the last one ended.
        ASSERT_EQ(seek(table, 10, ZEV_SEEK_START), 0);
        uint32_t got = 0;
        ASSERT_EQ(read(table, buffer.data(), 5, &got), 0);
        ASSERT_EQ(read(table, buffer.data() + 5, 5, &got), 0);
        EXPECT_EQ(std::string(buffer.data(), 10), bytes.substr(10, 10));
        // As the filter reads memos: 512 bytes at a time from the start to the end, a seek in
        // front of every memo, now and then past a few blocks, and back to the start twice.
        std::mt19937 random(8);
        // The generator has a fixed seed and is created anew for each way, so all three ways see
        // the same reads. The second pass draws on from the first and so takes other jumps.
        for (int pass = 0; pass < 2; ++pass) {
            for (uint64_t offset = 0; offset < bytes.size();) {
                // This seek goes to where the file already stands, so reads with and without it
                // must give the same bytes.
                if (random() % 3 == 0) {
                    ASSERT_EQ(seek(table, static_cast<uint32_t>(offset), ZEV_SEEK_START), 0);
                }
                ASSERT_EQ(read(table, buffer.data(), 512, &got), 0);
                ASSERT_EQ(std::string(buffer.data(), got), bytes.substr(offset, 512)) << offset;
                offset += got;
                if (random() % 50 == 0) {
                    // Skips 0 to 599 blocks, at most 306688 bytes. A skip beyond the end still has
                    // to seek successfully, and then ends the pass.
                    offset += 512 * (random() % 600);
                    ASSERT_EQ(seek(table, static_cast<uint32_t>(offset), ZEV_SEEK_START), 0);
                }
            }
            ASSERT_EQ(seek(table, 0, ZEV_SEEK_START), 0);
        }
    }
    uint32_t got = 0;

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Qualified with :: because the fixture's own write would be found first. The eight bytes wait
    // in the pipe, and closing the writing end lets the reader meet the end of the data.
    ASSERT_EQ(::write(pipeEnds[1], "abcdefgh", 8), 8);
    ::close(pipeEnds[1]);
    FileSettings piped;
    // The host opens its table by path, and on Linux this path leads to the pipe's reading end.
    // That descriptor therefore stays open until the host is gone.
    piped.tablePath = "/proc/self/fd/" + std::to_string(pipeEnds[0]);
    {
        FileServicesHost pipeHost(piped);
        const ZevSlot *pipeSlots = pipeHost.slots();
        auto pipeTable = reinterpret_cast<FileObject>(pipeSlots[ZEV_FILE_INPUT]);
        ASSERT_EQ(
            reinterpret_cast<ZevOpenFile>(pipeSlots[ZEV_FILE_OPEN])(pipeTable, ZEV_MODE_TABLE), 0);
        auto pipeRead = reinterpret_cast<ZevReadFile>(pipeSlots[ZEV_FILE_READ]);
        auto pipeSeek = reinterpret_cast<ZevSeekFile>(pipeSlots[ZEV_FILE_SEEK]);
        char text[8] = {};
        // A seek to the current position is accepted even on a pipe, as nothing has to move.
        ASSERT_EQ(pipeSeek(pipeTable, 0, ZEV_SEEK_START), 0);
        ASSERT_EQ(pipeRead(pipeTable, text, 3, &got), 0);
        EXPECT_EQ(std::string(text, got), "abc");
        // Three bytes are consumed, so the start is out of reach. The next seek, to 3, shows that
        // the refused one left the position as it was.
        EXPECT_NE(pipeSeek(pipeTable, 0, ZEV_SEEK_START), 0);
        ASSERT_EQ(pipeSeek(pipeTable, 3, ZEV_SEEK_START), 0);
        // Eight bytes are asked for and the five that remain are delivered.
        ASSERT_EQ(pipeRead(pipeTable, text, 8, &got), 0);
        EXPECT_EQ(std::string(text, got), "defgh");
    }
    ::close(pipeEnds[0]);

    fs::create_directory(dir / "folder.dbf");
    FileSettings folder;
    folder.tablePath = (dir / "folder.dbf").string();
    FileServicesHost folderHost(folder);
    const ZevSlot *folderSlots = folderHost.slots();
    auto folderTable = reinterpret_cast<FileObject>(folderSlots[ZEV_FILE_INPUT]);
    // Opening a folder for reading succeeds on Linux; it is the read that fails, with EISDIR.
    ASSERT_EQ(
        reinterpret_cast<ZevOpenFile>(folderSlots[ZEV_FILE_OPEN])(folderTable, ZEV_MODE_TABLE), 0);
    char text[8];
    EXPECT_NE(reinterpret_cast<ZevReadFile>(folderSlots[ZEV_FILE_READ])(folderTable, text, 8, &got),
              0);
    // got still held 5 from the pipe, so this shows that a failed read sets the count to zero as
    // well.
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(folderHost.counters().readError, EISDIR);
}

} // namespace
} // namespace zevimport
