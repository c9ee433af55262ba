// A host for tests: in-memory files behind FileServices, scripted HostServices, a record of
// every call with its arguments, and faults on demand (the n-th call of a kind fails, reads
// come in small pieces).
//
// The host's functions are plain C function pointers without a context, so one TestHost is
// "current" at a time: the one constructed last and not yet destroyed. A host made with
// ThisThread serves the calls of the thread that made it instead, and of that thread only, for
// as long as it lives, and leaves the current host of every other thread alone: one such host
// per thread lets several imports of threads of their own run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filter_api.h"
#include "zev/host_abi.h"

namespace zevtest {

using Bytes = std::vector<std::uint8_t>;

struct ShownMessage {
    std::string text;
    std::string title;
    std::uint32_t owner;
    std::uint32_t id;
    std::uint32_t style;
};

// Asks for a host of the constructing thread's own.
struct ThisThread {};

class TestHost {
public:
    TestHost();
    explicit TestHost(ThisThread);
    ~TestHost();
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    // ---- Files ---------------------------------------------------------------------------
    void addFile(const std::string &name, Bytes bytes);
    void removeFile(const std::string &name);
    bool hasFile(const std::string &name) const;
    // The table the import reads: FileServices slot 0 becomes an object for this name.
    void setInput(const std::string &name);
    // A .cst table whose common code of byte b is b (0 for bytes below 32 is not done: all 256
    // map to themselves), under the first catalogue name of the id.
    void addIdentityCharset(std::int16_t id);
    // The .cst files that the build compiled, as far as they exist (false when none).
    bool addBuiltCharsets();

    // ---- Host settings and scripts -------------------------------------------------------
    std::string datePattern = "M/d/yy";   // what dateFormat writes (truncated to the size given)
    int dateSeparator = '/';              // what dateSeparatorOf returns
    std::string decimal = ".";            // what decimalSeparator writes
    std::string directory = "/host/dir/"; // what getDirectory writes
    std::function<void(CommandPacket *)> onCommand; // runCommand; records the call either way
    std::vector<ShownMessage> messages;

    // ---- Faults --------------------------------------------------------------------------
    // Call number `nth` (1-based, counted from now) of the calls whose recorded line starts
    // with `call`, and `repeat` - 1 after it, fail (repeat 0: all from nth on). For example
    // "readFile" (any read) or "readFile table.dbt" (reads of the memo file). Calls that can
    // fail: openFile, readFile, seekFile, siblingFile, findFile, allocate, newItemList.
    void failCall(const std::string &call, int nth, int repeat = 1);
    // readFile hands out at most this many bytes per call (0: as many as asked).
    std::uint32_t maxReadPiece = 0;
    // Called by every readFile before it reads, with the file's name and bytes, which it may
    // change: a file that shrinks or grows while it is read.
    std::function<void(const std::string &name, Bytes &bytes)> beforeRead;
    // Slots to leave null, as a host that does not serve them.
    void clearFileSlot(int slot) { fileServices[slot] = 0; }
    void clearHostSlot(int slot) { hostServices[slot] = 0; }

    // ---- What happened -------------------------------------------------------------------
    // Every call as one line: "openFile table.dbf 40", "readFile table.dbf 4096",
    // "seekFile memo.dbt 3584", "findFile 2 zev850.cst", "closeFile table.dbf", ...
    std::vector<std::string> calls;
    int countCalls(const std::string &prefix) const;
    std::vector<std::string> callsStartingWith(const std::string &prefix) const;
    void clearCalls() { calls.clear(); }
    int liveFileObjects() const; // objects made by siblingFile/findFile and not released
    int liveHostBlocks() const;  // blocks from allocate/newItemList not released
    int openFiles() const;       // objects opened and not closed (the input file included)

    // ---- Tables handed to the filter -----------------------------------------------------
    ZevSlot fileServices[ZEV_FILE_SERVICES_SLOTS] = {};
    ZevSlot hostServices[ZEV_HOST_SERVICES_SLOTS] = {};

    struct File;
    struct Object;

    // The hooks behind the slots (public for the C thunks).
    std::uint16_t doOpen(Object *object, std::uint32_t mode);
    std::uint16_t doClose(Object *object);
    std::uint16_t doSeek(Object *object, std::uint32_t offset, std::uint32_t origin);
    std::uint16_t doRead(Object *object, void *buffer, std::uint32_t count,
                         std::uint32_t *bytesRead);
    Object *doSibling(Object *object, const char *extension);
    Object *doFind(std::uint32_t kind, const char *name);
    void doReleaseFile(Object *object);
    void doGetDirectory(char *buffer);
    std::uint16_t doRunCommand(CommandPacket *packet);
    std::uint16_t doShowMessage(std::uint32_t owner, const char *text, const char *title,
                                std::uint32_t id, std::uint32_t style);
    void *doAllocate(std::uint32_t size);
    void doRelease(void *block);
    int doDateSeparatorOf(const char *pattern);
    void doDateFormat(char *buffer, std::uint32_t size);
    void doDecimalSeparator(char *buffer, std::uint32_t size);
    ItemList *doNewItemList();
    void doDeleteItemList(ItemList *list);

private:
    void fillSlots();
    bool shouldFail(const std::string &call);
    Object *makeObject(const std::string &name, bool releasable);
    std::string nameOf(const Object *object) const;

    std::map<std::string, Bytes> files_;
    std::vector<std::unique_ptr<Object>> objects_;
    struct Fault {
        int nth;
        int repeat;
        int seen;
    };
    std::map<std::string, Fault> faults_;
    std::map<void *, std::uint32_t> hostBlocks_;
    Object *input_ = nullptr;
    TestHost *previous_ = nullptr;
    bool threadBound_ = false;
};

// Builds a parameter list item by item; `bytes()` ends it with the tag 0.
class ParameterList {
public:
    ParameterList &fileServices(const ZevSlot *table);
    ParameterList &hostServices(const ZevSlot *table);
    ParameterList &codePage(std::int16_t codePage);
    ParameterList &flag(std::uint8_t tag); // items 2, 3, 10, 24, 33
    ParameterList &named(const std::string &name, const std::vector<std::string> &values = {});
    ParameterList &fieldList(const std::string &text); // item 37
    ParameterList &raw(const Bytes &bytes);            // anything, as it stands
    // Items 13, 14 and 19 of a host.
    static ParameterList standard(const TestHost &host, std::int16_t codePage = 850);
    Bytes bytes() const;

private:
    ParameterList &address(std::uint8_t tag, const void *pointer);
    Bytes bytes_;
};

// One import driven to its end: the open's status, and the chunks with the status of each call.
struct ImportRun {
    std::uint16_t openStatus = 0xFFFF;
    std::string afterOpen;           // the token buffer after the open, up to the list's end
    std::vector<std::string> chunks; // each chunk up to its NUL
    std::vector<std::uint16_t> statuses;
    bool overran = false;       // a call wrote past the token buffer's size
    bool unterminated = false;  // a chunk had no NUL within the buffer
    std::string stream() const; // the chunks joined
};

// Opens with the list, calls GetFilterToken until it returns ZEV_TOKEN_END (or anything other
// than ZEV_TOKEN_CHUNK, or `maxCalls` calls), then calls it once more to see the end repeat,
// and closes. With `close` false the import is left open. The token buffer holds `bufferSize`
// bytes (a list with item 68 may say so), guarded behind them.
ImportRun runImport(const FilterApi &api, const Bytes &parameterList, int maxCalls = 1000000,
                    bool close = true, std::size_t bufferSize = ZEV_TOKEN_BUFFER_SIZE);

// The values of a token stream: records split at 2, values at 9.
std::vector<std::vector<std::string>> splitRecords(const std::string &stream);

// Shows token bytes below 32 as <n>, for readable failure messages.
std::string visible(const std::string &bytes);

} // namespace zevtest
