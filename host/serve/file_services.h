// FileServices over real files. A FileObject is a HostFile on the heap: its path, and once opened
// its stream (or, for a table the host makes itself, bytes in memory). The table object (slot 0)
// belongs to the host; objects from siblingFile and findFile are freed by releaseFile.
//
// The functions in the table have no context argument, so one FileServicesHost is current at a
// time, as the filter serves one import at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "serve/mapped_file.h"
#include "serve/read_ahead.h"
#include "zev/host_abi.h"

namespace zevimport {

struct HostFile {
    enum class Role { table, memo, charset, other };
    std::string path;
    Role role = Role::other;
    const std::vector<uint8_t> *memory = nullptr; // served from memory instead of a path
    std::size_t memoryPosition = 0;
    bool open = false;
    // A file from a path is read through a window of its own: a seek only moves the position,
    // and a read is served from the window whenever it lies there, so that the table reaches the
    // system a megabyte at a time and the memo file's seek to every block (mostly to where the
    // previous one ended) costs nothing.
    int descriptor = -1;
    bool seekable = true;  // reads at a position (pread); a pipe reads on from where it is
    uint64_t position = 0; // where the next read begins
    std::unique_ptr<uint8_t[]> window;
    std::size_t windowCapacity = 0;
    uint64_t windowStart = 0;
    std::size_t windowLength = 0;
    std::unique_ptr<ReadAhead> ahead; // with FileSettings::readAhead: the next window, read ahead
    // A regular table or memo file (FileSettings::mapFiles) is read out of mappings instead of
    // the window and the read ahead, until a mapping can serve no more (the file cut under it).
    std::unique_ptr<MappedFile> mapped;
    const std::vector<uint8_t> *head =
        nullptr; // a stream's first bytes, served before the descriptor
};

struct TableStream;

struct FileSettings {
    std::string tablePath;
    std::string memoPath;         // --memo: the memo file whatever the table is called
    std::string cstDir;           // the .cst tables
    std::string scriptDir;        // where zevdbasw.xsk lies, ending in '/'
    std::string tableTextCharset; // served under zev65535.cst / zevw3ans.cst ...
    std::vector<uint8_t> tableTextCharsetBytes; // ... or these bytes, when the path is empty
    bool readAhead = false; // the table and memo file's next window read on a thread
    bool mapFiles = true; // a regular table or memo file read out of mappings (then no read ahead)
    TableStream *tableStream = nullptr; // a table from a pipe: its kept head and its descriptor
};

struct FileCounters {
    uint64_t tableBytesRead = 0;
    int tableOpenError = 0; // errno of a failed table open
    int readError = 0;      // errno of a failed read
    bool memoAsked = false; // the filter opened (or tried to open) the memo file
    bool memoOpenFailed = false;
    std::string memoRefusal; // why the memo file was not opened when it is no regular file
    int memoOpenError = 0;   // errno of the failed memo open (EISDIR for a folder)
    std::string memoPath;    // the memo file the filter was given
    std::vector<std::string> charsetsServed; // paths opened for findFile
};

class FileServicesHost {
public:
    explicit FileServicesHost(FileSettings settings);
    ~FileServicesHost();
    FileServicesHost(const FileServicesHost &) = delete;
    FileServicesHost &operator=(const FileServicesHost &) = delete;

    // ZEV_FILE_SERVICES_SLOTS entries; slot 0 is the table's FileObject.
    const ZevSlot *slots() const { return slots_; }
    const FileCounters &counters() const { return counters_; }
    const FileSettings &settings() const { return settings_; }

    static FileServicesHost *current();

private:
    friend struct FileServicesSlots;
    FileSettings settings_;
    FileCounters counters_;
    HostFile *table_;
    ZevSlot slots_[ZEV_FILE_SERVICES_SLOTS]{};
    FileServicesHost *previous_;
};

} // namespace zevimport
