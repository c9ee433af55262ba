// FileServices over real files. A FileObject is a HostFile on the heap: its path, and once opened
// its stream (or, for a table the host makes itself, bytes in memory). The table object (slot 0)
// belongs to the host; objects from siblingFile and findFile are freed by releaseFile.
//
// The functions in the table have no context argument, so they serve the host current on the
// calling thread: the one the thread has for itself (FileSettings::threadBound), else the one
// current for the whole process. An import the filter serves in its one session uses the latter
// (opened on one thread, its tokens taken on another); several imports at once, one per thread,
// each use one of their thread's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <memory>
#include <optional>

#include "serve/held_files.h"
#include "serve/mapped_file.h"
#include "serve/read_ahead.h"
#include "serve/table_slice.h"
#include "serve/whole_mapping.h"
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
    // A slice's window reads stop here (the end of the header, of the slice's records): the
    // bytes behind it are another slice's, read by another thread.
    uint64_t windowFillEnd = 0;
    // A regular table or memo file (FileSettings::mapFiles) is read out of mappings instead of
    // the window and the read ahead, until a mapping can serve no more (the file cut under it).
    std::unique_ptr<MappedFile> mapped;
    const std::vector<uint8_t> *head =
        nullptr; // a stream's first bytes, served before the descriptor
    // A table served as a slice of its records (FileSettings::slice): seeks and reads are in the
    // view's positions (viewPosition), `position` stays the file's.
    std::optional<SliceView> slice;
    uint64_t viewPosition = 0;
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
    // The host serves the calls of the thread it is constructed on, and of no other, and leaves
    // the host current for the process alone: one of several imports at once, one per thread.
    bool threadBound = false;
    // The table served as a slice of its records (see table_slice.h). Only a file read at a
    // position: a table from a pipe is served whole.
    std::optional<TableSlice> slice;
    // The table mapped whole for all the slices of an import (it outlives this host): the table
    // is read out of it, through a descriptor duplicated from the mapping's, whatever mapFiles
    // says.
    const WholeMapping *tableMapping = nullptr;
    // Character-set tables read before (holdFiles), served from memory where findFile's path
    // names one of them.
    std::shared_ptr<const HeldFiles> heldCharsets;
};

struct FileCounters {
    // Bytes of the table read. For a slice: the position in the file the reads have reached (a
    // read ending at a view position counts as the file's position it stands for), so that a
    // progress bar and the text of a cut table read as for the whole table.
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

    // The host the slot functions serve on the calling thread (null when there is none).
    static FileServicesHost *current();

private:
    friend struct FileServicesSlots;
    FileSettings settings_;
    FileCounters counters_;
    HostFile *table_;
    ZevSlot slots_[ZEV_FILE_SERVICES_SLOTS]{};
    // Where this host made itself current (the process's or its thread's), and what was current
    // there before: put back when it goes. A thread-bound host is destroyed on its thread.
    FileServicesHost **installedIn_;
    FileServicesHost *previous_;
};

} // namespace zevimport
