// A table read as one stream; see table_stream.h.
#include "serve/table_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "table/file_kind.h"

namespace zevimport {

namespace {

// As much of the head as readTableInfo reads of a file: every dBase III header fits.
constexpr std::size_t headLimit = std::size_t{64} << 10;

} // namespace

TableStream::~TableStream() {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

std::unique_ptr<TableStream> openTableStream(const std::string &path) {
    auto stream = std::make_unique<TableStream>();
    stream->descriptor = path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                     : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (stream->descriptor < 0) {
        return nullptr;
    }
    // Standard input may be a regular file, read from where its offset stands.
    struct stat status {};
    const off_t start = lseek(stream->descriptor, 0, SEEK_CUR);
    if (fstat(stream->descriptor, &status) == 0 && S_ISREG(status.st_mode) && start >= 0 &&
        status.st_size >= start) {
        stream->size = static_cast<uint64_t>(status.st_size - start);
    }
    stream->head.resize(headLimit);
    std::size_t got = 0;
    while (got < headLimit) {
        const ssize_t part = read(stream->descriptor, stream->head.data() + got, headLimit - got);
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part < 0) {
            return nullptr;
        }
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    stream->head.resize(got);
    if (got < headLimit) {
        stream->size = got;
    }
    return stream;
}

std::optional<TableInfo> describeTableOrStream(const std::string &path,
                                               std::unique_ptr<TableStream> &stream) {
    if (!isStreamPath(path)) {
        return readTableInfo(path);
    }
    stream = openTableStream(path);
    if (stream == nullptr) {
        return std::nullopt;
    }
    TableInfo info = parseTableHead(stream->head, stream->size.value_or(stream->head.size()));
    info.sizeKnown = stream->size.has_value();
    return info;
}

} // namespace zevimport
