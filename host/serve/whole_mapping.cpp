// A regular file mapped whole once; see whole_mapping.h.
#include "serve/whole_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>

namespace zevimport {
namespace {

// giveBack's step. The mapping asks for no huge pages: the system would map a file's folios of
// 2 MB whole at the first touch of any of their pages, and four slices under way with the header
// each slice reads would hold 8 MB of the file resident, where they read 2.5 MB.
constexpr uint64_t dropStep = uint64_t{1} << 20;

} // namespace

WholeMapping::WholeMapping(int descriptor) : descriptor_(descriptor) {
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size <= 0 ||
        static_cast<uint64_t>(status.st_size) > std::numeric_limits<std::size_t>::max()) {
        return;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void *mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    if (mapped != MAP_FAILED) {
        base_ = static_cast<unsigned char *>(mapped);
        length_ = size;
        madvise(base_, length_, MADV_NOHUGEPAGE);
    }
}

WholeMapping::~WholeMapping() {
    if (base_ != nullptr) {
        munmap(base_, length_);
    }
}

void WholeMapping::giveBack(uint64_t below) {
    below = std::min<uint64_t>(below, length_) / dropStep * dropStep;
    if (base_ == nullptr || below <= dropped_) {
        return;
    }
    // From the start: a read behind the pages given back (each slice reads the header) maps
    // them, and the pages around them, again. Giving back what is no longer mapped costs next to
    // nothing.
    madvise(base_, static_cast<std::size_t>(below), MADV_DONTNEED);
    dropped_ = below;
}

} // namespace zevimport
