// A table read as one stream from its start: standard input ('-'), a pipe (<(cat t.dbf)), a FIFO.
//
// Such a table can be read only once, so the host does not open it twice: it reads the head
// (the header, as far as 64 KB go) for its own description of the table and keeps it, and the
// filter's readFile is served those kept bytes first and then the rest of the stream. The
// filter never seeks in the table, so nothing else is needed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "table/table_info.h"

namespace zevimport {

struct TableStream {
    TableStream() = default;
    ~TableStream();
    TableStream(const TableStream &) = delete;
    TableStream &operator=(const TableStream &) = delete;

    int descriptor = -1;       // reads on behind the head; handed to the table's HostFile
    std::vector<uint8_t> head; // the first bytes of the table
    // All that the stream holds, where that is known before it is read through: a regular file
    // behind standard input says it, and a head that reached the stream's end is all of it.
    std::optional<uint64_t> size;
};

// Opens the stream (a duplicate of standard input for '-') and reads its head; null with errno
// set when it cannot be opened or read.
std::unique_ptr<TableStream> openTableStream(const std::string &path);

// The host's description of the table: from the kept head of a stream (opened into `stream`),
// or read from a regular file. Nothing when the table cannot be opened (errno tells why).
std::optional<TableInfo> describeTableOrStream(const std::string &path,
                                               std::unique_ptr<TableStream> &stream);

} // namespace zevimport
