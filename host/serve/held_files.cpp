// Small files read once; see held_files.h.
#include "serve/held_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zevimport {
namespace {

// The whole file at `path`, read to its end; false for anything else.
bool readWhole(const std::string &path, std::vector<uint8_t> &bytes) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat status {};
    bool whole = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                 status.st_size >= 0 && static_cast<uint64_t>(status.st_size) <= heldFileLimit;
    // One byte more than the size told: a file that grew since is not held.
    bytes.resize(whole ? static_cast<std::size_t>(status.st_size) + 1 : 0);
    std::size_t got = 0;
    while (whole && got < bytes.size()) {
        const ssize_t read = ::read(descriptor, bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            whole = read == 0;
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    ::close(descriptor);
    whole = whole && got < bytes.size();
    bytes.resize(whole ? got : 0);
    return whole;
}

} // namespace

std::shared_ptr<const HeldFiles> holdFiles(const std::vector<std::string> &paths) {
    auto held = std::make_shared<HeldFiles>();
    for (const std::string &path : paths) {
        std::vector<uint8_t> bytes;
        if (held->count(path) == 0 && readWhole(path, bytes)) {
            held->emplace(path, std::move(bytes));
        }
    }
    return held;
}

} // namespace zevimport
