// FileServices over real files; see file_services.h.
#include "serve/file_services.h"
#include "serve/window_pool.h"

#include "serve/table_stream.h"
#include "table/file_kind.h"
#include "table/sibling_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace zevimport {

namespace {

// The host current for the process, and the one the calling thread has for itself. The former is
// a plain global: an import in the filter's one session is opened on one thread and its tokens
// are taken on another, both served by it.
FileServicesHost *processHost = nullptr;
thread_local FileServicesHost *threadHost = nullptr;

FileServicesHost *currentHost() { return threadHost != nullptr ? threadHost : processHost; }

// Texts from the filter are bounded: no name it passes is longer than this.
constexpr std::size_t nameLimit = 260;

std::string boundedText(const char *text) {
    if (text == nullptr) {
        return {};
    }
    return std::string(text, strnlen(text, nameLimit));
}

HostFile *asFile(FileObject object) { return static_cast<HostFile *>(object); }

// A mapped window: large enough that mapping it is rare, small enough for i386's address space
// (the reader's resident pages are bounded by MappedFile's steps, not by this).
constexpr std::size_t mappedWindowSize = std::size_t{16} << 20;

std::size_t windowSizeFor(HostFile::Role role) {
    switch (role) {
    case HostFile::Role::table: return std::size_t{1} << 20;
    case HostFile::Role::memo: return std::size_t{256} << 10;
    default: return std::size_t{64} << 10;
    }
}

// One read at the file's position, repeated when a signal cuts it short; -1 with errno set.
ssize_t readAt(HostFile &file, void *buffer, std::size_t count) {
    for (;;) {
        const ssize_t got =
            file.seekable ? pread(file.descriptor, buffer, count, static_cast<off_t>(file.position))
                          : read(file.descriptor, buffer, count);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// What a window read at the file's position takes: the whole window, or for a slice no more than
// the run of the file its view reads there (its header, its records), to the next page.
std::size_t windowFill(const HostFile &file) {
    constexpr uint64_t page = 4096;
    if (file.windowFillEnd <= file.position) {
        return file.windowCapacity;
    }
    const uint64_t run = (file.windowFillEnd - file.position + page - 1) / page * page;
    return static_cast<std::size_t>(std::min<uint64_t>(run, file.windowCapacity));
}

// Reads up to `count` bytes (fewer only at the end of the file); false with errno on a failure.
bool readThroughWindow(HostFile &file, uint8_t *buffer, std::size_t count, std::size_t &got) {
    got = 0;
    while (got < count) {
        if (file.position >= file.windowStart &&
            file.position - file.windowStart < file.windowLength) {
            const auto offset = static_cast<std::size_t>(file.position - file.windowStart);
            const std::size_t part = std::min(count - got, file.windowLength - offset);
            std::memcpy(buffer + got, file.window.get() + offset, part);
            got += part;
            file.position += part;
            continue;
        }
        const std::size_t wanted = count - got;
        const bool direct = file.window == nullptr || wanted >= file.windowCapacity;
        if (!direct && file.ahead != nullptr &&
            file.ahead->take(file.position, file.window, file.windowStart, file.windowLength)) {
            file.ahead->request(file.windowStart + file.windowLength);
            continue;
        }
        const ssize_t read = direct ? readAt(file, buffer + got, wanted)
                                    : readAt(file, file.window.get(), windowFill(file));
        if (read < 0) {
            return false;
        }
        if (read == 0) {
            break; // the end of the file
        }
        if (direct) {
            got += static_cast<std::size_t>(read);
            file.position += static_cast<uint64_t>(read);
        } else {
            file.windowStart = file.position;
            file.windowLength = static_cast<std::size_t>(read);
            if (file.ahead != nullptr && file.windowLength == file.windowCapacity) {
                file.ahead->request(file.windowStart + file.windowLength);
            }
        }
    }
    return true;
}

// The window, and with `readAhead` the window read ahead, of a file read with pread or read.
void prepareWindow(HostFile &file, bool readAhead) {
    file.windowStart = 0;
    file.windowLength = 0;
    file.windowCapacity = windowSizeFor(file.role);
    file.window = takeWindow(file.windowCapacity);
    if (readAhead && file.seekable && file.window != nullptr) {
        file.ahead = std::make_unique<ReadAhead>(file.descriptor, file.windowCapacity);
        if (!file.ahead->usable()) {
            file.ahead.reset();
        }
    }
}

// readThroughWindow for a file read out of its mappings while they serve: when one can serve no
// more (a window that cannot be mapped, the file cut under it), the rest is read through a
// window, as a file that was never mapped, and meets what pread meets.
bool readFromFile(HostFile &file, uint8_t *buffer, std::size_t count, std::size_t &got) {
    if (file.mapped == nullptr) {
        return readThroughWindow(file, buffer, count, got);
    }
    if (file.mapped->read(file.position, buffer, count, got)) {
        file.position += got;
        return true;
    }
    file.position += got;
    file.mapped.reset();
    prepareWindow(file, false);
    std::size_t more = 0;
    const bool read = readThroughWindow(file, buffer + got, count - got, more);
    got += more;
    return read;
}

// readFromFile for a table served as a slice of its records: each piece of the view read where
// it lies in the file, the header's record count replaced.
bool readSlice(HostFile &file, uint8_t *buffer, std::size_t count, std::size_t &got) {
    got = 0;
    while (got < count) {
        const uint64_t at = file.viewPosition;
        const SliceView::Piece piece = file.slice->pieceAt(at, count - got);
        if (piece.length == 0) {
            break; // the view's end
        }
        file.position = piece.filePosition;
        const SliceView::Piece run = file.slice->pieceAt(at, SIZE_MAX);
        file.windowFillEnd = run.filePosition + run.length;
        std::size_t part = 0;
        const bool read = readFromFile(file, buffer + got, piece.length, part);
        file.slice->patchHeader(at, buffer + got, part);
        got += part;
        file.viewPosition += part;
        if (!read) {
            return false;
        }
        if (part < piece.length) {
            break; // the file's end
        }
    }
    return true;
}

} // namespace

struct FileServicesSlots {
    // The whole mapping the table is read out of; none where it could not be mapped (then the
    // table is opened at its path, as without one).
    static const WholeMapping *tableMappingFor(const FileServicesHost &host, const HostFile &file) {
        const WholeMapping *whole = host.settings_.tableMapping;
        return file.role == HostFile::Role::table && whole != nullptr && whole->base() != nullptr
                   ? whole
                   : nullptr;
    }

    // The table's bytes read; for a slice, the furthest position in the file the reads reached.
    static void countTableBytes(const HostFile &file, std::size_t got) {
        FileServicesHost *host = currentHost();
        if (host == nullptr) {
            return;
        }
        uint64_t &counted = host->counters_.tableBytesRead;
        if (!file.slice) {
            counted += got;
        } else if (got > 0) {
            counted = std::max(counted, file.slice->filePosition(file.viewPosition));
        }
    }

    static uint16_t openFile(FileObject object, uint32_t mode) {
        HostFile *file = asFile(object);
        FileServicesHost *host = currentHost();
        if (file == nullptr || host == nullptr) {
            return 1;
        }
        if (mode == ZEV_MODE_CHARSET_MORE) {
            return 0; // a second open of a table already open: nothing to do
        }
        if (mode == ZEV_MODE_MEMO && file->role == HostFile::Role::memo) {
            host->counters_.memoAsked = true;
            host->counters_.memoPath = file->path;
        }
        if (file->open) {
            return 0;
        }
        if (file->memory != nullptr) {
            file->memoryPosition = 0;
            file->open = true;
            return 0;
        }
        if (file->role == HostFile::Role::memo) {
            // The filter seeks in a memo file: a directory or a FIFO cannot serve (and opening
            // a FIFO would wait for a writer), so it is not opened.
            if (auto reason = notAFileReason(file->path)) {
                host->counters_.memoOpenFailed = true;
                host->counters_.memoRefusal = std::move(*reason);
                return 1;
            }
        }
        TableStream *stream =
            file->role == HostFile::Role::table ? host->settings_.tableStream : nullptr;
        errno = 0;
        if (stream != nullptr) {
            // The stream opens once: its descriptor passes to the table's file.
            file->descriptor = stream->descriptor;
            stream->descriptor = -1;
            file->head = &stream->head;
            if (file->descriptor < 0) errno = EBADF;
        } else if (const WholeMapping *whole = tableMappingFor(*host, *file)) {
            file->descriptor = fcntl(whole->descriptor(), F_DUPFD_CLOEXEC, 0);
        } else {
            file->descriptor =
                file->path.empty() ? -1 : ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (file->descriptor < 0) {
            const int error = errno != 0 ? errno : ENOENT;
            if (file->role == HostFile::Role::table) {
                host->counters_.tableOpenError = error;
            } else if (file->role == HostFile::Role::memo) {
                host->counters_.memoOpenFailed = true;
                host->counters_.memoOpenError = error;
            }
            return 1;
        }
        struct stat status {};
        if (file->role == HostFile::Role::memo && fstat(file->descriptor, &status) == 0 &&
            S_ISDIR(status.st_mode)) {
            // A folder opens, but no read of it would give a memo.
            ::close(file->descriptor);
            file->descriptor = -1;
            host->counters_.memoOpenFailed = true;
            host->counters_.memoOpenError = EISDIR;
            return 1;
        }
        file->open = true;
        file->seekable = lseek(file->descriptor, 0, SEEK_CUR) != -1;
        file->position = 0;
        if (file->role == HostFile::Role::table && host->settings_.slice && stream == nullptr &&
            file->seekable) {
            file->slice.emplace(*host->settings_.slice);
            file->viewPosition = 0;
        }
        const bool large =
            file->role == HostFile::Role::table || file->role == HostFile::Role::memo;
        if (const WholeMapping *whole = tableMappingFor(*host, *file)) {
            file->mapped = MappedFile::borrow(file->descriptor, *whole);
        } else if (host->settings_.mapFiles && large && stream == nullptr) {
            file->mapped = MappedFile::open(file->descriptor, mappedWindowSize);
        }
        if (file->mapped == nullptr) {
            prepareWindow(*file, host->settings_.readAhead && large);
        }
        if (file->role == HostFile::Role::charset) {
            host->counters_.charsetsServed.push_back(file->path);
        }
        return 0;
    }

    static uint16_t closeFile(FileObject object) {
        HostFile *file = asFile(object);
        if (file == nullptr) {
            return 1;
        }
        file->ahead.reset(); // before the descriptor it reads goes
        file->mapped.reset();
        if (file->descriptor >= 0) {
            ::close(file->descriptor);
            file->descriptor = -1;
        }
        keepWindow(std::move(file->window), file->windowCapacity);
        file->windowLength = 0;
        file->slice.reset();
        file->open = false;
        return 0;
    }

    static uint16_t seekFile(FileObject object, uint32_t offset, uint32_t origin) {
        HostFile *file = asFile(object);
        if (file == nullptr || !file->open || origin != ZEV_SEEK_START) {
            return 1;
        }
        if (file->memory != nullptr) {
            file->memoryPosition = offset;
            return 0;
        }
        if (file->slice) {
            file->viewPosition = offset;
            return 0;
        }
        if (!file->seekable && offset != file->position) {
            return 1; // a pipe reads on from where it stands
        }
        file->position = offset;
        return 0;
    }

    static uint16_t readFile(FileObject object, void *buffer, uint32_t count, uint32_t *bytesRead) {
        HostFile *file = asFile(object);
        if (bytesRead != nullptr) {
            *bytesRead = 0;
        }
        if (file == nullptr || !file->open || (buffer == nullptr && count > 0)) {
            return 1;
        }
        std::size_t got = 0;
        if (file->memory != nullptr) {
            const std::size_t size = file->memory->size();
            if (file->memoryPosition < size) {
                got = std::min<std::size_t>(count, size - file->memoryPosition);
                std::memcpy(buffer, file->memory->data() + file->memoryPosition, got);
                file->memoryPosition += got;
            }
        } else {
            if (file->head != nullptr && file->position < file->head->size()) {
                const auto at = static_cast<std::size_t>(file->position);
                got = std::min<std::size_t>(count, file->head->size() - at);
                std::memcpy(buffer, file->head->data() + at, got);
                file->position += got;
            }
            errno = 0;
            std::size_t more = 0;
            auto *rest = static_cast<uint8_t *>(buffer) + got;
            const bool read =
                got == count || (file->slice ? readSlice(*file, rest, count - got, more)
                                             : readFromFile(*file, rest, count - got, more));
            got += more;
            if (!read) {
                if (FileServicesHost *host = currentHost()) {
                    host->counters_.readError = errno != 0 ? errno : EIO;
                }
                return 1;
            }
        }
        if (bytesRead != nullptr) {
            *bytesRead = static_cast<uint32_t>(got);
        }
        if (file->role == HostFile::Role::table) {
            countTableBytes(*file, got);
        }
        return 0;
    }

    static FileObject siblingFile(FileObject object, const char *extension) {
        HostFile *file = asFile(object);
        FileServicesHost *host = currentHost();
        if (file == nullptr || host == nullptr) {
            return nullptr;
        }
        const std::string ext = boundedText(extension);
        auto *sibling = new HostFile;
        // The memo file of a dBase table (.dbt) or of a FoxPro one (.fpt).
        if (equalsIgnoringCase(ext, ".dbt") || equalsIgnoringCase(ext, ".fpt")) {
            sibling->role = HostFile::Role::memo;
            sibling->path = host->settings_.memoPath.empty() ? findSiblingPath(file->path, ext)
                                                             : host->settings_.memoPath;
        } else {
            sibling->path = findSiblingPath(file->path, ext);
        }
        return sibling;
    }

    static FileObject findFile(uint32_t kind, const char *name) {
        FileServicesHost *host = currentHost();
        if (host == nullptr) {
            return nullptr;
        }
        auto *file = new HostFile;
        file->role = HostFile::Role::charset;
        const std::string wanted = boundedText(name);
        // Only plain names of the character-set folder; anything else opens nothing.
        if (kind != ZEV_FIND_CHARSET || wanted.empty() || wanted.find('/') != std::string::npos ||
            wanted == "." || wanted == "..") {
            return file;
        }
        const bool tableText = wanted == "zev65535.cst" || wanted == "zevw3ans.cst";
        if (tableText && host->settings_.tableTextCharset.empty() &&
            !host->settings_.tableTextCharsetBytes.empty()) {
            file->memory = &host->settings_.tableTextCharsetBytes;
            file->path = "(memory)/" + wanted;
        } else if (tableText && !host->settings_.tableTextCharset.empty()) {
            file->path = host->settings_.tableTextCharset;
        } else {
            file->path = host->settings_.cstDir + "/" + wanted;
        }
        if (const HeldFiles *held = host->settings_.heldCharsets.get();
            file->memory == nullptr && held != nullptr) {
            if (auto found = held->find(file->path); found != held->end()) {
                file->memory = &found->second;
            }
        }
        return file;
    }

    static void releaseFile(FileObject object) {
        HostFile *file = asFile(object);
        const FileServicesHost *host = currentHost();
        if (file == nullptr || (host != nullptr && file == host->table_)) {
            return; // the table object is the host's own
        }
        closeFile(file);
        delete file;
    }

    static void getDirectory(char *buffer) {
        if (buffer == nullptr) {
            return;
        }
        buffer[0] = '\0';
        const FileServicesHost *host = currentHost();
        if (host == nullptr) {
            return;
        }
        // The filter appends "zevdbasw.xsk" (12 characters) and a NUL behind what we write.
        const std::string &dir = host->settings_.scriptDir;
        if (dir.size() + 13 <= ZEV_DIRECTORY_SIZE) {
            std::memcpy(buffer, dir.c_str(), dir.size() + 1);
        }
    }
};

FileServicesHost::FileServicesHost(FileSettings settings)
    : settings_(std::move(settings)), table_(new HostFile),
      installedIn_(settings_.threadBound ? &threadHost : &processHost), previous_(*installedIn_) {
    table_->path = settings_.tablePath;
    table_->role = HostFile::Role::table;
    if (!settings_.scriptDir.empty() && settings_.scriptDir.back() != '/') {
        settings_.scriptDir.push_back('/');
    }
    slots_[ZEV_FILE_INPUT] = reinterpret_cast<ZevSlot>(static_cast<FileObject>(table_));
    slots_[ZEV_FILE_OPEN] = reinterpret_cast<ZevSlot>(&FileServicesSlots::openFile);
    slots_[ZEV_FILE_CLOSE] = reinterpret_cast<ZevSlot>(&FileServicesSlots::closeFile);
    slots_[ZEV_FILE_SEEK] = reinterpret_cast<ZevSlot>(&FileServicesSlots::seekFile);
    slots_[ZEV_FILE_READ] = reinterpret_cast<ZevSlot>(&FileServicesSlots::readFile);
    slots_[ZEV_FILE_SIBLING] = reinterpret_cast<ZevSlot>(&FileServicesSlots::siblingFile);
    slots_[ZEV_FILE_FIND] = reinterpret_cast<ZevSlot>(&FileServicesSlots::findFile);
    slots_[ZEV_FILE_RELEASE] = reinterpret_cast<ZevSlot>(&FileServicesSlots::releaseFile);
    slots_[ZEV_FILE_DIRECTORY] = reinterpret_cast<ZevSlot>(&FileServicesSlots::getDirectory);
    *installedIn_ = this;
}

FileServicesHost::~FileServicesHost() {
    FileServicesSlots::closeFile(table_);
    delete table_;
    *installedIn_ = previous_;
}

FileServicesHost *FileServicesHost::current() { return currentHost(); }

} // namespace zevimport
